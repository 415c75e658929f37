#include "charging/basket_payment.h"
#include "charging/counter_station.h"
#include "charging/payment_cancellation.h"
#include "core/filter/filter_queries.h"
#include "tests/printing/window_support.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using namespace ravik;

namespace {

class BasketAndCancelTest : public test::PrintWindowTest {
protected:
    void SetUp() override
    {
        PrintWindowTest::SetUp();
        db().exec("update BMJL set BMFP='123', BMXJDSP1='500'");
        ctx.OperatorName = "王五";
    }
    void addCashBill(const QString& meter, double charge, double sanitation = 0)
    {
        db().exec("insert into sf (SBBH, YHBH, YHMC, XLBH, WJBH, SKFS, SFBZ, CBBZ, SFDJ, SSSL, SSJE, WSF, WSFL, BMDM) "
                  "values (:m, :y, '张三', 3, 1, 2, 0, 1, 1, :v, :t, :w, 10, '1')",
                  {{":m", meter}, {":y", "2" + meter}, {":v", charge}, {":t", charge + sanitation}, {":w", sanitation}});
        AddToBasket(db(), "table1", ChargeRow({{"SBBH", meter}, {"SSJE", charge + sanitation}}), "1");
    }
    BasketPaymentInput input()
    {
        BasketPaymentInput in;
        in.tendered = "100000";
        in.basketTotal = CountBasket(db(), "table1", "1").sum.formatPlain();
        in.paymentKind = "现金收费";
        in.station = LoadCounterStation(db(), "1", "一号机");
        in.invoiceBox = in.station.invoiceNo;
        in.receiptBox = in.station.receiptNo;
        in.businessDate = QDate(2026, 5, 6);
        in.departmentCode = "1";
        in.operatorName = "王五";
        in.operatorCode = "07";
        in.now = QDateTime(QDate(2026, 5, 6), QTime(10, 0));
        return in;
    }
    // Makes the journal refuse rows of one meter, as a failing disk or server would.
    void failJournalFor(const QString& meter)
    {
        test::refuseWrites(db(), "xjk5", "insert", QString("new.SBBH='%1'").arg(meter));
    }
};

} // namespace

// Two accounts paid together: two journal rows, consecutive numbers, the basket emptied, BMJL
// holding the next numbers; a receipt only for the account with fees.
TEST_P(BasketAndCancelTest, BasketPaysEachAccountWithConsecutiveNumbers)
{
    addCashBill("100001", 12500);
    addCashBill("100002", 20, 5);
    addBill("100003", 3, 3, 2, 0, 9); // not in the basket
    db().exec("insert into table1 (SBBH, SSJE, bmdm) values ('199999', 1, '1')"); // meter gone from sf
    const BasketPaymentResult r = PayBasket(db(), input());
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.paid, 2);
    EXPECT_EQ(r.passedOver, 1);
    EXPECT_EQ(value("select FPBH from xjk5 where SBBH='100001'"), "0000123;0000124");
    EXPECT_EQ(value("select FPBH || '|' || WSFP from xjk5 where SBBH='100002'"), "0000125|0000500");
    EXPECT_EQ(value("select count(*) from table1"), "1");
    EXPECT_EQ(value("select BMFP || '|' || BMXJDSP1 from BMJL"), "126|501");
    EXPECT_EQ(value("select SFBZ from sf where SBBH='100003'"), "0");
    EXPECT_EQ(r.nextInvoiceNo, "126");
    QStringList printed;
    for (const auto& d : printing.printed())
        printed << d.templateName;
    EXPECT_EQ(printed, QStringList({"发票", "发票", "发票", "代收票"}));
}

// A failure on the second account leaves the first paid and numbered and the second untouched.
TEST_P(BasketAndCancelTest, FailureMidwayKeepsTheFirstAndLeavesTheSecond)
{
    addCashBill("100001", 20);
    addCashBill("100002", 30);
    failJournalFor("100002");
    const BasketPaymentResult r = PayBasket(db(), input());
    EXPECT_EQ(r.paid, 1);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(value("select SFBZ || '|' || FPBH from sf where SBBH='100001'"), "2|0000123");
    EXPECT_EQ(value("select SFBZ || '|' || coalesce(FPBH, 'none') from sf where SBBH='100002'"), "0|none");
    EXPECT_EQ(value("select count(*) from xjk5"), "1");
    EXPECT_EQ(value("select SBBH from table1"), "100002");
    EXPECT_EQ(value("select BMFP from BMJL"), "124");
    EXPECT_THROW(
        [&] {
            BasketPaymentInput in = input();
            in.tendered = "1";
            PayBasket(db(), in);
        }(),
        UserError);
    EXPECT_EQ(BasketChange("35.60", "50")->formatPlain(), "14.4"); // the basket dialog's change
    EXPECT_FALSE(BasketChange("35.60", "35.5"));
}

// A cancellation sets the bill row unpaid and marks every valid journal row of the meter and
// date (any operator's); the list shows only the operator's rows.
TEST_P(BasketAndCancelTest, CancellationRestoresTheBillRowAndMarksTheJournal)
{
    addCashBill("100001", 20);
    PayBasket(db(), input());
    db().exec("insert into xjk5 (SBBH, SSJE, SFRQ, SKY, BMDM) values ('100001', 20, :d, '赵六', '1')",
              {{":d", db().dateValue(QDate(2026, 5, 6))}});
    const ListQuery list = CancellationListQuery(db(), QDate(2026, 5, 6), "王五", "1");
    EXPECT_EQ(db().scalar("select count(*) from (" + list.sql.section(" order by", 0, 0) + ") x", list.binds).toInt(), 1);
    const CancellationCandidates c = LoadCandidates(db(), "1");
    ASSERT_TRUE(c.amountByMeter.contains("100001"));
    EXPECT_EQ(CancelPayments(db(), QDate(2026, 5, 6), "100001", "1"), 2);
    EXPECT_EQ(value("select SFBZ || '|' || FPBH from sf where SBBH='100001'"), "0|0000123");
    EXPECT_EQ(value("select count(*) from xjk5 where SFYX='注销'"), "2");
    EXPECT_EQ(CancelPayments(db(), QDate(2026, 5, 6), "100001", "1"), 0);
    // After a search for route 3 only cash-paid rows are candidates.
    EXPECT_TRUE(LoadCandidates(db(), "1", "3").amountByMeter.isEmpty());
}

// Two workstations cancelling the same payment at the same moment: one cancellation.
TEST_P(BasketAndCancelTest, TwoWorkstationsCancelOnce)
{
    for (int round = 0; round < 20; ++round) {
        const QString meter = QString::number(100001 + round);
        addCashBill(meter, 20);
    }
    PayBasket(db(), input());
    std::atomic<int> cancelled{0};
    auto run = [&] {
        Db own(settings());
        for (int round = 0; round < 20; ++round)
            cancelled += CancelPayments(own, QDate(2026, 5, 6), QString::number(100001 + round), "1");
    };
    std::unique_ptr<QThread> a(QThread::create(run)), b(QThread::create(run));
    a->start();
    b->start();
    a->wait();
    b->wait();
    EXPECT_EQ(cancelled.load(), 20);
    EXPECT_EQ(value("select count(*) from xjk5 where SFYX='注销'"), "20");
}

RAVIK_DB_TEST_SUITE(BasketAndCancelTest);
