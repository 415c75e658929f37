// Money across days: a payment, then a month-end or a reading, then a cancellation. After every
// step each bill row must hold its money in one place: what was billed is still owed or held by a
// valid journal row. The checks read the tables with the test's own SQL.
#include "accounts/fire_meters.h"
#include "accounts/handheld_exchange.h"
#include "accounts/manual_reading.h"
#include "charging/cash_payment.h"
#include "charging/counter_station.h"
#include "charging/payment_cancellation.h"
#include "charging/windows/payment_cancellation_window.h"
#include "core/month_end/month_end.h"
#include "core/ui/record_store.h"
#include "tests/printing/window_support.h"

#include <QComboBox>
#include <QMap>
#include <QTableView>
#include <QPushButton>

#include <atomic>

#include <gtest/gtest.h>

using namespace ravik;

namespace {

class MoneyOverTimeTest : public test::PrintWindowTest {
protected:
    void SetUp() override
    {
        PrintWindowTest::SetUp();
        db().exec("update BMJL set BMFP='1001', BMXJDSP1='500'");
        ctx.OperatorName = "王五";
    }
    // A bill row of department 1 at price 1.00 (read meters carry this month's reading).
    void bill(const QString& meter, QVariantMap more)
    {
        more.insert("SBBH", meter);
        more.insert("YHBH", "2" + meter);
        more.insert("YHMC", "户" + meter.right(1));
        more.insert("XLBH", 3);
        more.insert("WJBH", meter.right(2).toInt());
        more.insert("SKFS", 2);
        more.insert("SFBZ", 0);
        more.insert("SFDJ", 1.0);
        more.insert("BMDM", "1");
        if (!more.contains("CBBZ"))
            more.insert("CBBZ", 0);
        insertRecord(db(), "sf", more);
    }
    // An unread meter owing arrears only: SSSL = QFSL, SSJE = SSSL x SFDJ + ZNJ, as a month-end
    // carries it.
    void unread(const QString& meter, double volume, double lateFee)
    {
        bill(meter, {{"SYXD", 100.0}, {"BYXD", -1.0}, {"QFSL", volume}, {"SSSL", volume}, {"ZNJ", lateFee},
                     {"ZNYF", 2}, {"SSJE", volume + lateFee}});
    }
    // A meter read this month: 11 m³ at 2.00.
    void read(const QString& meter)
    {
        bill(meter, {{"SYXD", 100.0}, {"BYXD", 111.0}, {"BYYS", 11.0}, {"SSSL", 11.0}, {"SFDJ", 2.0}, {"BYSF", 22.0},
                     {"SSJE", 22.0}, {"CBBZ", 3}});
    }
    void pay(const QString& meter, const QDate& day)
    {
        clock.clock().set(QDateTime(day, QTime(10, 0)));
        CashPaymentInput in;
        in.bill = ChargeRow::fromRecord([&] {
            QSqlQuery q = db().query("select * from sf where SBBH=:m", {{":m", meter}});
            q.next();
            return q.record();
        }());
        in.tendered = "100000";
        in.paymentKind = "现金收费";
        in.station = LoadCounterStation(db(), "1", "一号机");
        in.invoiceBox = in.station.invoiceNo;
        in.receiptBox = in.station.receiptNo;
        in.businessDate = day;
        in.departmentCode = "1";
        in.operatorName = "王五";
        in.operatorCode = "07";
        in.now = QDateTime(day, QTime(10, 0));
        CommitCashPayment(db(), in);
    }
    void monthEnd(const QDate& day)
    {
        clock.clock().set(QDateTime(day, QTime(8, 0)));
        CarryForwardMonth(db(), ReadMonthEndSettings(db()), {});
    }
    // Fire meter `meter` apportioned over one attached meter that used water: the fire meter goes
    // to 已分摊收费 and its water to the attached meter.
    void apportion(const QString& meter, const QDate& day)
    {
        read("300098");
        db().exec("update sf set XFSB=:m where SBBH='300098'", {{":m", meter}});
        db().exec("update sf set SELE=1 where SBBH=:m", {{":m", meter}});
        ApportionFireMeters(db(), day);
        ASSERT_EQ(column(meter, "SFBZ"), "10");
    }
    // The handheld read-back of one reading onto the meter's row, through the read-back's own rule.
    void readBack(const QString& meter, double reading)
    {
        const QVariantMap row = readRecords(db(), "select * from sf where SBBH=:m", {{":m", meter}}).first();
        updateRecord(db(), "sf", row.value("rid").toLongLong(),
                     ApplyReading(row, reading, row.value("syxd").toDouble(), 0, clock.clock().today(), db()));
    }
    QString column(const QString& meter, const QString& sql)
    {
        return db().scalar("select " + sql + " from sf where SBBH=:m", {{":m", meter}}).toString();
    }
    // Owed on the bill row and held by valid journal rows, per meter, in cents.
    QMap<QString, qint64> placed()
    {
        QMap<QString, qint64> out;
        QSqlQuery q = db().query("select SBBH, case when SFBZ=0 then SSJE else 0 end from sf");
        while (q.next())
            out[q.value(0).toString().trimmed()] += qRound64(q.value(1).toDouble() * 100);
        for (const char* journal : {"xjk5", "xjk6"}) {
            QSqlQuery j = db().query(QString("select SBBH, SSJE from %1 where SFYX is null").arg(journal));
            while (j.next())
                out[j.value(0).toString().trimmed()] += qRound64(j.value(1).toDouble() * 100);
        }
        return out;
    }
    // The cancellation window on the payments of `day`: the first listed row cancelled, every
    // question answered yes; answers the last warning it showed (empty: none).
    QString cancelInWindow(const QDate& day)
    {
        ctx.BusinessDate = day.toString("yyyy-MM-dd");
        prompter->shown.clear();
        TForm85 w(nullptr);
        w.findChild<QPushButton*>("BitBtn1")->click();
        QString warned;
        for (const auto& shown : prompter->shown)
            if (shown.kind == "warn")
                warned = shown.text;
        return warned;
    }
};

} // namespace

// A cancellation whose bill row no longer shows the payment: after a reading of a meter the
// payment found unread the arrears go back beside the new charge; after a month-end, or a reading
// of a read meter, or a fire meter's apportionment after either, the window refuses and says why,
// and nothing changes.
TEST_P(MoneyOverTimeTest, CancellationAfterMonthEndOrReadingKeepsTheMoney)
{
    const QString carried = "水表%1的该笔收费之后已结转，不能注销！收费已计入结转前的账目，如需退款请通知电脑室查核更正。";
    const QString readSince = "水表%1的该笔收费之后已抄表，不能注销！现应收金额已按新读数计算，请通知电脑室查核更正。";
    const QString shared = "水表%1的该笔收费之后已分摊消防水费，不能注销！消防水费已分摊到所属水表，请通知电脑室查核更正。";
    const struct Case {
        const char* meter;
        bool unreadMeter;
        std::function<void()> between;
        QString message;      // empty: cancelled
        const char* billRow;  // after the cancellation: SFBZ|SSJE|QFSL|SSSL|ZNJ|ZNYF|FPBH
    } cases[] = {
        {"600002", true, [&] { monthEnd(QDate(2026, 6, 1)); }, carried.arg("600002"), "0|0|0|0|0|0|-"},
        {"300002", false, [&] { monthEnd(QDate(2026, 6, 1)); }, carried.arg("300002"), "0|0|0|0|0|0|-"},
        {"600005", true, [&] { readBack("600005", 130); }, "", "0|169.9|100|130|39.9|2|-"},
        {"600007", true, [&] { readBack("600007", 130); monthEnd(QDate(2026, 6, 1)); }, carried.arg("600007"),
         "0|30|30|30|0|1|-"},
        {"300007", false, [&] { db().exec("update sf set SFBZ=0, BYXD=150, BYYS=50, SSSL=50, SSJE=100 where SBBH='300007'"); },
         readSince.arg("300007"), "0|100|0|50|0|0|0001001"},
        // Fire meters (39…): read again after the payment, or carried, then apportioned.
        {"390001", false,
         [&] {
             db().exec("update sf set SFBZ=0, BYXD=150, BYYS=50, SSSL=50, SSJE=100 where SBBH='390001'");
             apportion("390001", QDate(2026, 5, 31));
         },
         shared.arg("390001"), "10|100|0|50|0|0|0001001"},
        {"390002", false,
         [&] {
             monthEnd(QDate(2026, 6, 1));
             apportion("390002", QDate(2026, 6, 1));
         },
         carried.arg("390002"), "10|0|0|0|0|0|-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meter);
        for (const char* t : {"sf", "xjk5", "xjk6", "zxhy", "dak5"})
            db().exec(QString("delete from %1").arg(t));
        db().exec("delete from base where SM='已结转月份'");
        db().exec("update BMJL set BMFP='1001'");
        read("300099"); // a meter with water this month, so the month-end runs
        if (c.unreadMeter)
            unread(c.meter, 100, 39.9);
        else
            read(c.meter);
        if (QString(c.meter).startsWith("39"))
            db().exec("update sf set YHXZ=3 where SBBH=:m", {{":m", c.meter}});
        const QMap<QString, qint64> billed = placed();
        pay(c.meter, QDate(2026, 5, 31));
        c.between();
        const qint64 newCharge = placed()[c.meter] - billed[c.meter];
        EXPECT_EQ(cancelInWindow(QDate(2026, 5, 31)), c.message);
        EXPECT_EQ(db().scalar("select count(*) from xjk5 where SFYX is null").toInt(), c.message.isEmpty() ? 0 : 1);
        QStringList row;
        for (const char* name : {"SFBZ", "SSJE", "QFSL", "SSSL", "ZNJ", "ZNYF"})
            row << column(c.meter, QString("coalesce(%1, 0)").arg(name));
        row << column(c.meter, "coalesce(FPBH, '-')");
        EXPECT_EQ(row.join('|'), c.billRow);
        EXPECT_EQ(placed()[c.meter], billed[c.meter] + newCharge);
    }
}

// Guards against a cancellation on a list read before another station cancelled the same payment
// emptying the list without a word: the clerk is told, with the search's candidates or without.
TEST_P(MoneyOverTimeTest, CancelOnAStaleListSaysItWasCancelledMeanwhile)
{
    for (const bool searched : {false, true}) {
        SCOPED_TRACE(searched);
        for (const char* t : {"sf", "xjk5", "zxhy"})
            db().exec(QString("delete from %1").arg(t));
        read("300002");
        pay("300002", QDate(2026, 5, 31));
        ctx.BusinessDate = "2026-05-31";
        TForm85 w(nullptr);
        auto* grid = w.findChild<QTableView*>("DBGrid1");
        ASSERT_EQ(grid->model()->rowCount(), 1);
        if (searched) {
            w.findChild<QComboBox*>("ComboBox1")->setEditText("300002");
            w.findChild<QPushButton*>("BitBtn3")->click();
        }
        EXPECT_EQ(CancelPayments(*testDb_->open(), QDate(2026, 5, 31), "300002", "1"), 1); // the other station
        prompter->shown.clear();
        w.findChild<QPushButton*>("BitBtn1")->click();
        EXPECT_EQ(prompter->texts(), (QStringList{CancelQuestion(),
                                                  "水表300002的这笔收费已经注销（另一台工作站已注销），不用再注销，列表已刷新！"}));
        EXPECT_EQ(grid->model()->rowCount(), 0);
        EXPECT_EQ(column("300002", "SFBZ"), "0");
    }
}

// Putting the arrears back after a read-back is one step: two workstations cancelling the same
// payment at once put them back once, and a refused later statement leaves everything as it was.
TEST_P(MoneyOverTimeTest, ArrearsGoBackOnceAndWhole)
{
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        for (const char* t : {"sf", "xjk5", "zxhy"})
            db().exec(QString("delete from %1").arg(t));
        unread("600005", 100, 39.9);
        pay("600005", QDate(2026, 5, 31));
        readBack("600005", 130);
        if (round == 5) {
            test::refuseWrites(db(), "xjk5", "update");
            const QString before = column("600005", "SSJE || '|' || QFSL || '|' || coalesce(FPBH, '-')");
            EXPECT_THROW(CancelPayments(db(), QDate(2026, 5, 31), "600005", "1"), std::exception);
            EXPECT_EQ(column("600005", "SSJE || '|' || QFSL || '|' || coalesce(FPBH, '-')"), before);
            EXPECT_EQ(db().scalar("select count(*) from xjk5 where SFYX is null").toInt(), 1);
            break;
        }
        std::atomic<int> cancelled{0};
        const auto outcome = test::raceTwoConnections(settings(), [&](Db& own) {
            cancelled += CancelPayments(own, QDate(2026, 5, 31), "600005", "1");
        });
        EXPECT_EQ(outcome[0], QString());
        EXPECT_EQ(outcome[1], QString());
        EXPECT_EQ(cancelled.load(), 1);
        EXPECT_EQ(column("600005", "SSJE"), "169.9");
    }
}

// One set of accounts over a few days: pay → month-end → cancel, pay → read-back → cancel and
// pay → manual reading. After every step, for every bill row, what was billed (the opening amount
// plus the charges of the readings since) is still owed or in a valid journal row.
TEST_P(MoneyOverTimeTest, EveryStepKeepsTheMoneyInOnePlace)
{
    unread("600002", 300, 30.22);
    read("300002");
    unread("600005", 100, 39.9);
    unread("600006", 20, 0);
    QMap<QString, qint64> billed = placed();
    ASSERT_EQ(billed.value("600002"), 33022);
    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(placed(), billed);
    };

    pay("600002", QDate(2026, 5, 31));
    pay("300002", QDate(2026, 5, 31));
    check("pay on 05-31");
    monthEnd(QDate(2026, 6, 1));
    check("month-end on 06-01");
    for (const char* meter : {"600002", "300002"})
        EXPECT_THROW(CancelPayments(db(), QDate(2026, 5, 31), meter, "1"), UserError) << meter;
    check("cancel the payments of 05-31 on 06-01");

    pay("600005", QDate(2026, 6, 2));
    check("pay 600005");
    readBack("600005", 130);
    billed["600005"] += 3000;
    check("read-back of 30 m³");
    EXPECT_EQ(CancelPayments(db(), QDate(2026, 6, 2), "600005", "1"), 1);
    check("cancel the payment of 600005");
    EXPECT_EQ(column("600005", "SSJE"), "169.9");

    pay("600006", QDate(2026, 6, 2));
    check("pay 600006");
    const QVariantMap listed = readRecords(db(), "select * from sf where SBBH='600006'").first();
    saveManualReading(db(), listed, "125", "0");
    billed["600006"] += 2500;
    check("manual reading of 25 m³");
}

RAVIK_DB_TEST_SUITE(MoneyOverTimeTest);
