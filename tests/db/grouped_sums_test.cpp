// SumGroups gives what the grouped select gives, to the last bit, on both back ends.
#include "core/db/grouped_sums.h"
#include "core/text/money.h"
#include "tests/support/fixtures.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <algorithm>

using namespace ravik;

namespace {

class GroupedSumsTest : public test::DbTest {};

RAVIK_DB_TEST_SUITE(GroupedSumsTest);

// "key|key|sum|sum" per group, sorted; numbers to `digits` significant digits, with their type.
QStringList texts(const QList<SummedGroup>& groups, int digits)
{
    QStringList out;
    for (const SummedGroup& g : groups) {
        QStringList cells;
        for (const QVariant& v : g.keys + g.sums) {
            if (v.isNull())
                cells << QStringLiteral("null");
            else if (v.typeId() == QMetaType::Double)
                cells << QStringLiteral("d") + QString::number(v.toDouble(), 'g', digits);
            else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
                cells << QStringLiteral("i") + QString::number(v.toLongLong());
            else
                cells << v.toString().trimmed();
        }
        out << cells.join(QLatin1Char('|'));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Guards against the one-pass sums adding a row into the wrong group, in another order, or
// finishing differently from sum() and round(): Null over no value, an integer sum while every
// value is an integer, halves rounded on their decimal value (2.675 rounds up), a condition's rows
// only, Null where a condition never held.
TEST_P(GroupedSumsTest, SameGroupsAndSumsAsTheGroupedSelect)
{
    // To the last bit on SQLite; the server adds its sums in an order of its own plan.
    const int digits = GetParam() == Backend::Sqlite ? 17 : 12;
    QRandomGenerator rnd(7);
    const char* const offices[] = {"2", "3", "4"};
    const QVariant noBank(QMetaType::fromType<QString>());
    for (int i = 0; i < 400; ++i) {
        const int k = rnd.bounded(4);
        db().exec("insert into xjk1 (BMDM, ZRYH, SSSL, SFDJ, WSF, ZNJ, SSJE) values (:o, :b, :s, :p, :w, :z, :j)",
                  {{":o", k == 3 ? QVariant(QMetaType::fromType<QString>()) : QVariant(offices[k])},
                   {":b", rnd.bounded(3) ? QVariant(QStringLiteral("99%1").arg(rnd.bounded(3))) : noBank},
                   {":s", double(rnd.bounded(10000)) / 100}, {":p", double(rnd.bounded(1000)) / 1000},
                   {":w", rnd.bounded(5) ? QVariant(2.675) : QVariant(QMetaType::fromType<double>())},
                   {":z", rnd.bounded(7) ? QVariant(QMetaType::fromType<double>()) : QVariant(double(rnd.bounded(500)) / 100)},
                   {":j", double(rnd.bounded(100000)) / 1000}});
    }
    const QList<GroupedSum> sums{{"SSSL", false},
                                 {"SSSL*SFDJ", true},
                                 {"WSF", true},
                                 {"ZNJ", true},
                                 {"cast(SSSL as integer)", false},
                                 {"SSJE", false},
                                 {"SSJE", true},
                                 {"WSF", false},
                                 {"1", false, "ZNJ>1"},
                                 {"SSJE", true, "ZNJ>1"},
                                 {"SSSL*SFDJ", false, "ZNJ>1 and SFDJ<:x"},
                                 {"WSF", true, "SFDJ<0"}};
    const QStringList keys[] = {{"BMDM"}, {"BMDM", "ZRYH"}, {"case BMDM when :a then 0 when :b then 1 end"}};
    for (const QStringList& k : keys) {
        Binds binds{{":x", 5.0}};
        if (k.first().contains(":a"))
            binds.insert({{":a", "2"}, {":b", "3"}});
        QStringList select = k;
        QStringList by;
        for (int i = 1; i <= k.size(); ++i)
            by << QString::number(i);
        for (const GroupedSum& s : sums) {
            const QString e = s.when.isEmpty() ? s.expression : QStringLiteral("case when %1 then %2 end").arg(s.when, s.expression);
            select << (s.cents ? QStringLiteral("round(sum(%1),2)") : QStringLiteral("sum(%1)")).arg(e);
        }
        QSqlQuery q = db().query(QStringLiteral("select %1 from xjk1 where SSSL>:x group by %2").arg(select.join(','), by.join(',')),
                                 binds);
        QList<SummedGroup> expected;
        while (q.next()) {
            SummedGroup g;
            for (int i = 0; i < k.size() + sums.size(); ++i)
                (i < k.size() ? g.keys : g.sums) << q.value(i);
            expected << g;
        }
        ASSERT_GT(expected.size(), 2);
        EXPECT_EQ(texts(SumGroups(db(), k, sums, "xjk1", "SSSL>:x", binds), digits), texts(expected, digits)) << k.join(',').toStdString();
    }
    EXPECT_TRUE(SumGroups(db(), {"BMDM"}, sums, "xjk2", QString(), {{":x", 5.0}}).isEmpty());
}

// round(x, 2) rounds alike on both back ends, half away from zero of the decimal value the double
// stands for, as Money does: a sum of twelve amounts that comes to 281.4749999999999 is 281.475 and
// gives 281.48, where SQLite's own round gave 281.47 and the server 281.48.
TEST_P(GroupedSumsTest, RoundsHalvesOfTheDecimalValueAsMoneyDoes)
{
    const double values[] = {281.4749999999999, 330.0649999999999, 171.96499999999995, 532.355, 2.675, 1.005, -0.125,
                             -2.675, 0.004, -0.004, 1234567.895, 0.35 * 3.5, 0.1 + 0.2, 436.5, 0.0, 100.0 / 3, 9.995};
    for (const double v : values) {
        const QVariant rounded = db().scalar("select round(cast(:v as double precision),2)", {{":v", v}});
        EXPECT_EQ(rounded.toDouble(), Money::fromDouble(v, 2, Rounding::HalfAwayFromZero).toDouble()) << v;
    }
    EXPECT_TRUE(db().scalar("select round(cast(:v as double precision),2)", {{":v", QVariant(QMetaType::fromType<double>())}}).isNull());
    // The sum in the statement and in one pass over the rows.
    for (const double v : {49.404, 20.668, 48.068, 29.656, 1.76, 0.772, 12.265, 8.386, 34.096, 4.045, 26.152, 46.203})
        db().exec("insert into xjk1 (BMDM, SSJE) values ('2', :v)", {{":v", v}});
    EXPECT_EQ(db().scalar("select round(sum(SSJE),2) from xjk1").toDouble(), 281.48);
    const QList<SummedGroup> groups = SumGroups(db(), {"BMDM"}, {{"SSJE", true}}, "xjk1", QString(), {});
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].sums[0].toDouble(), 281.48);
}

} // namespace
