// Searches with a typed backslash find the same rows on both back ends: "\" is a plain character,
// "%" and "_" stay wildcards.
#include "accounts/customer_search.h"
#include "charging/cash_report.h"
#include "charging/payment_cancellation.h"
#include "core/change_log/change_log.h"
#include "core/filter/query_condition.h"
#include "tests/support/fixtures.h"

#include <QSqlQuery>
#include <algorithm>
#include <functional>

using namespace ravik;

namespace {

// Stores the same five texts as customer names, cash journal names and change log notes, then runs
// four typed texts through five searches and compares the rows each one finds. Every search is
// wrapped in a function from typed text to sorted names, so one nested loop and one table of
// expected rows serve them all. The rows must be in place before the searches run, and the meter
// number ties a bill row to its journal row.
class LikeEscapeTest : public test::DbTest {
protected:
    QStringList found(const QString& sql, const Binds& binds) { return test::sortedTexts(db(), sql, binds); }
};

RAVIK_DB_TEST_SUITE(LikeEscapeTest);

// Each name with a backslash has a twin without it, so a backslash read as an escape shows up as a
// wrong match: "\xyz" would then find "qxyz" too. "axbc" shows that "_" takes one arbitrary
// character.
const QStringList kNames{"a\\bc", "abc", "axbc", "q\\xyz", "qxyz"};

// Guards against PostgreSQL reading the backslash as its escape ("a\bc" found "abc" there and
// "a\bc" on SQLite), in every search box that matches with LIKE.
TEST_P(LikeEscapeTest, BackslashIsAPlainCharacterAndWildcardsStay)
{
    int n = 0;
    for (const QString& name : kNames) {
        // The meter number is the name's position counted from 1, padded to six digits: "a\bc"
        // gets 000001 and "qxyz" gets 000005.
        const QString meter = QStringLiteral("%1").arg(++n, 6, 10, QLatin1Char('0'));
        db().exec("insert into sf (SBBH, YHMC, YHDZ, BMDM, SFBZ, SSJE) values (:m, :n, '地址', '2', 2, 1)", {{":m", meter}, {":n", name}});
        db().exec("insert into xjk5 (SBBH, YHMC, YHDZ, SFRQ, BMDM) values (:m, :n, '地址', :d, '2')",
                  {{":m", meter}, {":n", name}, {":d", db().dateValue(QDate(2026, 5, 6))}});
        db().exec("insert into rizhi (d_ate, bz) values (:d, :n)", {{":d", db().dateValue(QDate(2026, 5, 6))}, {":n", name}});
    }
    const FilterField* name = nullptr;
    const QList<FilterField> fields = customerFilterFields();
    for (const FilterField& f : fields)
        if (f.column.compare(QLatin1String("YHMC"), Qt::CaseInsensitive) == 0)
            name = &f;
    // The query filter below dereferences this pointer, so the test has to stop here if no field
    // has the column YHMC.
    ASSERT_TRUE(name);

    const struct {
        const char* search;
        std::function<QStringList(const QString&)> run;
    } searches[] = {
        {"customer search",
         [&](const QString& t) {
             const auto q = customerSearchQuery(db(), SearchVariant::Maintenance, t, "2");
             return found(QStringLiteral("select YHMC from (%1) s").arg(q->sql), q->binds);
         }},
        {"cash journal search",
         [&](const QString& t) {
             const ListQuery q = SearchCashRecords(db(), {QDate(2026, 5, 6), QDate(2026, 5, 6), "2"}, t);
             return found(QStringLiteral("select YHMC from (%1) s").arg(q.sql), q.binds);
         }},
        {"payment cancellation",
         [&](const QString& t) {
             QStringList names;
             const ListQuery q = CancellationCandidates("2", t);
             QSqlQuery meters = db().query("select distinct sbbh from (" + q.sql + ") c", q.binds);
             // Turns the meter back into its name: 000004 gives index 3, "q\xyz". A number outside
             // the list gives an empty text, which fails the comparison instead of reading past
             // the end.
             while (meters.next())
                 names << kNames.value(meters.value(0).toString().trimmed().toInt() - 1);
             // The expected rows are listed in character order, where the backslash comes before
             // "x".
             std::sort(names.begin(), names.end());
             return names;
         }},
        {"change log",
         [&](const QString& t) {
             const ListQuery q = changeLogLike(t);
             return found(QStringLiteral("select bz from (%1) s").arg(q.sql), q.binds);
         }},
        {"query filter",
         [&](const QString& t) {
             QueryCondition c;
             c.field = *name;
             c.op = QStringLiteral("包含");
             c.value = t;
             const BuiltQuery q = buildCondition({c}, db());
             return found(QStringLiteral("select YHMC from sf where ") + q.condition, q.binds);
         }},
    };
    const struct {
        const char* text;
        QStringList rows;
    } cases[] = {
        {"a\\bc", {"a\\bc"}},
        {"a_bc", {"a\\bc", "axbc"}},
        {"\\xyz", {"q\\xyz"}}, // three letters in a row: the text index narrows the customer search first
        {"%\\%", {"a\\bc", "q\\xyz"}},
    };
    for (const auto& s : searches)
        for (const auto& c : cases)
            EXPECT_EQ(s.run(QString::fromUtf8(c.text)), c.rows) << s.search << " " << c.text;
}

} // namespace
