// The collection searches read a typed backslash as a plain character on both back ends; "%" and
// "_" stay wildcards.
#include "collection/collection_adding.h"
#include "collection/collection_lists.h"
#include "tests/support/fixtures.h"

#include <QSqlQuery>
#include <algorithm>
#include <functional>

using namespace ravik;

namespace {

// Runs the collection bill search and the document search over the same three names and compares
// the names found. The test puts each name into both sf and the period's document table, so one
// expected list fits both searches. Each search's SQL is wrapped as a subquery that picks one name
// column, which found() returns as sorted texts.
class CollectionLikeEscapeTest : public test::DbTest {
protected:
    QStringList found(const QString& sql, const Binds& binds) { return test::sortedTexts(db(), sql, binds); }
};

RAVIK_DB_TEST_SUITE(CollectionLikeEscapeTest);

// Guards against PostgreSQL reading the backslash as its escape ("a\bc" found "abc" there and
// "a\bc" on SQLite).
TEST_P(CollectionLikeEscapeTest, BackslashIsAPlainCharacterAndWildcardsStay)
{
    const CollectionPeriod period = CollectionPeriod::ofDay(QDate(2026, 5, 6));
    int n = 0;
    for (const char* name : {"a\\bc", "abc", "axbc"}) {
        // Pads the counter to six digits, giving the meters 000001, 000002 and 000003.
        const QString meter = QStringLiteral("%1").arg(++n, 6, 10, QLatin1Char('0'));
        db().exec("insert into sf (SBBH, YHMC, YHDZ, SKFS) values (:m, :n, '地址', 3)", {{":m", meter}, {":n", QString::fromUtf8(name)}});
        db().exec(QStringLiteral("insert into %1 (KHQC, WYRQ) values (:n, :d)").arg(period.documents()),
                  {{":n", QString::fromUtf8(name)}, {":d", db().dateValue(period.start)}});
    }
    const struct {
        const char* search;
        std::function<QStringList(const QString&)> run;
    } searches[] = {
        {"collection bill search",
         [&](const QString& t) {
             const BillSearch q = collectionBillSearch(t);
             return found(QStringLiteral("select YHMC from (%1) s").arg(q.sql), q.binds);
         }},
        {"document search",
         [&](const QString& t) {
             const ListQuery q = documentSearch(period, t);
             return found(QStringLiteral("select KHQC from (%1) s").arg(q.sql), q.binds);
         }},
    };
    const struct {
        const char* text;
        // "_" takes exactly one character, so "a_bc" finds a\bc and axbc but not abc. The rows
        // stand in sorted order, backslash before x, because found() sorts.
        QStringList rows;
    } cases[] = {{"a\\bc", {"a\\bc"}}, {"a_bc", {"a\\bc", "axbc"}}};
    for (const auto& s : searches)
        for (const auto& c : cases)
            EXPECT_EQ(s.run(QString::fromUtf8(c.text)), c.rows) << s.search << " " << c.text;
}

} // namespace
