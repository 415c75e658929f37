// The water sales report reads the month's bill rows and journals once each; these tests hold it
// to the figures of the plain computation (one statement per figure and month) on a varied data
// set: every age of arrears, types without rows, rows without a type, past and current periods.
#include "core/db/schema.h"
#include "reports/water_sales.h"
#include "tests/reports/report_test_support.h"
#include "tests/reports/water_sales_reference.h"

#include <QRandomGenerator>

using namespace ravik;
using namespace ravik::test;

namespace {

const QDate kToday(2009, 3, 20);

class WaterSalesPassesTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db().exec("delete from sf");
        put(db(), "YSXZK", {{"YSXZ", "2"}, {"SZHY", "非居民"}, {"SFDJ", 2.85}, {"SM", "经营用水"}, {"SH", 0.0}});
        put(db(), "YSXZK", {{"YSXZ", "3"}, {"SZHY", "特种"}, {"SFDJ", 4.35}, {"SM", "特种用水"}, {"SH", 12.0}});
        put(db(), "YSXZK", {{"YSXZ", "5"}, {"SZHY", "无用户"}, {"SFDJ", 1.1}, {"SM", "无用户"}, {"SH", 13.0}});
        QRandomGenerator rnd(20090320);
        const auto money = [&](int cents) { return QVariant(double(rnd.bounded(cents)) / 100.0); };
        // Codes 1 to 3 have types, 4 has none, and some rows have no code at all.
        const QVariant codes[] = {"1", "2", "3", "4", QVariant(QMetaType::fromType<QString>())};
        int meter = 0;
        const auto bill = [&](const QString& table, const QDate& read) {
            QVariantMap row{{"SBBH", QString::number(++meter).rightJustified(6, '0')}, {"BMDM", rnd.bounded(3) ? "2" : "3"},
                            {"YSXZ", codes[rnd.bounded(5)]}, {"BYYS", money(6000)},
                            {"SSSL", money(9000)}, {"SFDJ", money(500)}, {"WSCLF", money(900)}, {"WSCQF", money(900)},
                            {"WSF", money(1200)}, {"WSQF", money(1200)}, {"XFJE", money(300)}, {"XFQF", money(300)},
                            {"ZNJ", money(400)}, {"CZF", money(200)}, {"SFBZ", rnd.bounded(3) ? 0 : 2},
                            {"SSJE", rnd.bounded(5) ? money(20000) : QVariant(0.0)}, {"ZNYF", rnd.bounded(20)}, {"CBRQ", read}};
            put(db(), table, row);
        };
        for (int i = 0; i < 60; ++i) {
            bill("sf", QDate(2009, 3, 5));
            bill("dak1", QDate(2009, 1, 1 + rnd.bounded(28)));
            bill("dak2", QDate(rnd.bounded(4) ? 2009 : 2008, 2, 1 + rnd.bounded(28)));
            bill("dak3", QDate(2008, 3, 10));
        }
        const auto paid = [&](const QString& family, int month, const QString& dateColumn, QVariantMap extra) {
            QVariantMap row{{"BMDM", rnd.bounded(3) ? "2" : "3"}, {"YSXZ", codes[rnd.bounded(5)]}, {"SSSL", money(9000)},
                            {"SFDJ", money(500)}, {"WSCLF", money(900)}, {"WSCQF", money(900)}, {"WSF", money(1200)},
                            {"WSQF", money(1200)}, {"XFJE", money(300)}, {"XFQF", money(300)}, {"ZNJ", money(400)},
                            {"CZF", money(200)}, {"SSJE", money(20000)},
                            {dateColumn, QDate(2009, month, 1 + rnd.bounded(28))}};
            for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
                row.insert(it.key(), it.value());
            put(db(), monthTable(family, month), row);
        };
        for (int month = 1; month <= 3; ++month) {
            for (int i = 0; i < 25; ++i) {
                paid("yhht", month, "SFRQ", {});
                paid("xjk", month, "SFRQ", rnd.bounded(6) ? QVariantMap{} : QVariantMap{{"SFYX", "1"}});
                paid("tsda", month, "HDRQ", rnd.bounded(4) ? QVariantMap{{"HDBZ", 1}} : QVariantMap{});
            }
        }
    }

    // Every column of kspb, floats to the given significant digits.
    QStringList kspb(int digits)
    {
        QStringList rows;
        QSqlQuery q = db().query("select sm,sfdj,cbsl,bysf,bncbsl,bnsf,byssje,bysssl,bnssje,bnsssl,bnqfje,snqfje,wnqfje,qbqfje,"
                                 "ysxz,bmdm,sh from kspb order by sh, rid");
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < 17; ++i)
                cells << (q.value(i).isNull() ? QStringLiteral("-")
                          : q.value(i).typeId() == QMetaType::Double ? QString::number(q.value(i).toDouble(), 'g', digits)
                                                                     : q.value(i).toString().trimmed());
            rows << cells.join('|');
        }
        return rows;
    }
};

RAVIK_DB_TEST_SUITE(WaterSalesPassesTest);

// Guards against the one-pass computation drifting from the step-by-step figures: a sum taken over
// the wrong rows, an age, month or journal mixed up, or a rounding or addition done in another order.
TEST_P(WaterSalesPassesTest, SameFiguresAsOneStatementPerFigure)
{
    // To the last bit on SQLite. The server's hash aggregation hands the groups over, and may add a
    // group's rows, in an order of its own plan, which moves a plain sum of doubles in its last bits.
    const int digits = GetParam() == Backend::Sqlite ? 17 : 12;
    for (const char* period : {"200903", "200902", "200901"}) {
        for (const char* office : {"2", ""}) {
            WaterSalesOneQueryPerFigure(db(), office, period, kToday);
            const QStringList expected = kspb(digits);
            ASSERT_GT(expected.size(), 8) << period << office;
            WaterSalesReportCompute(db(), office, period, kToday);
            EXPECT_EQ(kspb(digits), expected) << period << " office " << office;
        }
    }
}

} // namespace
