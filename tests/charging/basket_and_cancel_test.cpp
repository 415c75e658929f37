#include "charging/basket_payment.h"
#include "charging/cash_payment.h"
#include "charging/counter_station.h"
#include "charging/payment_cancellation.h"
#include "core/db/schema.h"
#include "charging/windows/payment_cancellation_window.h"
#include "core/filter/filter_queries.h"
#include "tests/printing/window_support.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableView>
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
    CashPaymentInput cashInput(const QString& meter, const QString& kind = "现金收费")
    {
        QSqlQuery q = db().query("select * from sf where SBBH=:m", {{":m", meter}});
        q.next();
        CashPaymentInput in;
        in.bill = ChargeRow::fromRecord(q.record());
        in.tendered = "100000";
        in.paymentKind = kind;
        in.station = LoadCounterStation(db(), "1", "一号机");
        in.invoiceBox = in.station.invoiceNo;
        in.receiptBox = in.station.receiptNo;
        in.businessDate = QDate(2026, 5, 6);
        in.invoicePrinter = "0";
        in.receiptPrinter = "0";
        in.departmentCode = "1";
        in.operatorName = "王五";
        in.operatorCode = "07";
        in.now = QDateTime(QDate(2026, 5, 6), QTime(10, 0));
        return in;
    }
    // Every column of the meter's bill row, NULL shown as such.
    QString billRow(const QString& meter)
    {
        const QStringList columns = businessColumns("sf");
        QSqlQuery q = db().query("select " + columns.join(',') + " from sf where SBBH=:m", {{":m", meter}});
        if (!q.next())
            return "gone";
        QStringList parts;
        for (int i = 0; i < columns.size(); ++i)
            parts << columns[i] + "=" + (q.isNull(i) ? QString("NULL") : q.value(i).toString());
        return parts.join('|');
    }
    QString count(const QString& sql, const QString& meter)
    {
        return db().scalar(sql, {{":m", meter}}).toString();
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
    ASSERT_TRUE(CandidateAmount(db(), CancellationCandidates("1"), "100001"));
    EXPECT_EQ(CancelPayments(db(), QDate(2026, 5, 6), "100001", "1"), 2);
    EXPECT_EQ(value("select SFBZ || '|' || coalesce(FPBH, 'none') from sf where SBBH='100001'"), "0|none");
    EXPECT_EQ(value("select count(*) from xjk5 where SFYX='注销'"), "2");
    EXPECT_EQ(CancelPayments(db(), QDate(2026, 5, 6), "100001", "1"), 0);
    // After a search for route 3 only cash-paid rows are candidates.
    const ListQuery route3 = CancellationCandidates("1", "3");
    EXPECT_EQ(db().scalar("select count(*) from (" + route3.sql + ") c", route3.binds).toInt(), 0);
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

// Basket rows are paid as they stand at payment time, through the single payment's checks: a
// row paid, sent to the bank, debited, paid today or changed since it was added is passed over,
// stays in the basket, and the clerk is told which and why; the others are paid and numbered.
TEST_P(BasketAndCancelTest, BasketPassesOverRowsNoLongerPayable)
{
    const struct Case {
        const char* meter;
        std::function<void()> meanwhile;
        QString reason;
    } cases[] = {
        {"100001", [&] { db().exec("update sf set SFBZ=2 where SBBH='100001'"); }, "该用户已收费！"},
        {"100002", [&] { db().exec("update sf set SFBZ=6 where SBBH='100002'"); }, "该用户已送银行划款！"},
        {"100003", [&] { db().exec("update sf set SFBZ=1 where SBBH='100003'"); }, "银行已划款！"},
        {"100004", [&] { db().exec("update sf set SSJE=45 where SBBH='100004'"); }, "收费金额已由20.00变为45.00"},
        {"100005",
         [&] {
             db().exec("insert into xjk5 (SBBH, SSJE, SFRQ, BMDM) values ('100005', 20, :d, '1')",
                       {{":d", db().dateValue(QDate(2026, 5, 6))}});
         },
         DuplicatePaymentMessage()},
        {"100006", [] {}, ""},
    };
    for (const Case& c : cases)
        addCashBill(c.meter, 20);
    for (const Case& c : cases)
        c.meanwhile();
    const BasketPaymentResult r = PayBasket(db(), input());
    QStringList expected;
    for (const Case& c : cases)
        if (!c.reason.isEmpty())
            expected << QString("水表%1：%2").arg(c.meter, c.reason);
    EXPECT_EQ(r.passedOverReasons, expected);
    EXPECT_EQ(r.paid, 1);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(BasketPaymentReport(r), "以下用户没有收费：\n" + expected.join('\n'));
    EXPECT_EQ(value("select count(*) from table1"), "5");
    EXPECT_EQ(value("select count(*) from table1 where SBBH='100006'"), "0");
    EXPECT_EQ(value("select count(*) from xjk5 where FPBH is not null"), "1");
    EXPECT_EQ(value("select FPBH from xjk5 where SBBH='100006'"), "0000123");
    EXPECT_EQ(value("select SFBZ from sf where SBBH='100002'"), "6");
    EXPECT_EQ(value("select BMFP from BMJL"), "124");
}

// Two workstations pressing 多户收费 on baskets that hold the same accounts, as one station
// (one basket) or as two: every account is paid once, on one invoice number.
TEST_P(BasketAndCancelTest, TwoWorkstationsPayEachBasketAccountOnce)
{
    db().exec("update BMJL set BMFP1='5000', BMXJDSP2='9000'");
    for (int round = 0; round < 20; ++round) {
        db().exec("delete from table1");
        db().exec("delete from table2");
        const QStringList meters{QString::number(100001 + 2 * round), QString::number(100002 + 2 * round)};
        for (const QString& m : meters)
            addCashBill(m, 20, 5);
        const bool twoStations = round % 2 == 1;
        std::array<BasketPaymentInput, 2> inputs{input(), input()};
        if (twoStations) {
            for (const QString& m : meters)
                AddToBasket(db(), "table2", ChargeRow({{"SBBH", m}, {"SSJE", 25}}), "1");
            inputs[1].station = LoadCounterStation(db(), "1", "二号机");
            inputs[1].invoiceBox = inputs[1].station.invoiceNo;
            inputs[1].receiptBox = inputs[1].station.receiptNo;
        }
        std::atomic<int> next{0};
        std::array<BasketPaymentResult, 2> results;
        const auto outcome = test::raceTwoConnections(settings(), [&](Db& own) {
            const int i = next++;
            results[size_t(i)] = PayBasket(own, inputs[size_t(i)]);
        });
        SCOPED_TRACE(round);
        EXPECT_EQ(outcome[0], QString());
        EXPECT_EQ(outcome[1], QString());
        EXPECT_EQ(results[0].error + results[1].error, "");
        EXPECT_EQ(results[0].paid + results[1].paid, 2);
        for (const QString& m : meters)
            EXPECT_EQ(count("select count(*) from xjk5 where SBBH=:m", m), "1") << m.toStdString();
    }
    EXPECT_EQ(value("select count(distinct FPBH) from xjk5"), "40");
    EXPECT_EQ(value("select count(distinct WSFP) from xjk5"), "40");
}

// A statement of the payment refused by the database leaves the account as it was: unpaid, in
// the basket, no journal row, the numbers not taken.
TEST_P(BasketAndCancelTest, RefusedLaterStatementLeavesTheAccountAsItWas)
{
    const struct Case {
        const char* meter;
        const char* table;
        const char* event;
        const char* condition;
    } cases[] = {
        {"100001", "zxhy", "insert", "new.XJYF=5"},
        {"100002", "sf", "update", "old.SBBH='100002'"},
        {"100003", "table1", "delete", "old.SBBH='100003'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meter);
        db().exec("delete from table1");
        addCashBill(c.meter, 20, 5);
        const QString before = billRow(c.meter);
        test::refuseWrites(db(), c.table, c.event, c.condition);
        const BasketPaymentResult r = PayBasket(db(), input());
        EXPECT_EQ(r.paid, 0);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_EQ(billRow(c.meter), before);
        EXPECT_EQ(value("select count(*) from xjk5") + value("select count(*) from zxhy"), "00");
        EXPECT_EQ(value("select count(*) from table1"), "1");
        EXPECT_EQ(value("select BMFP || '|' || BMXJDSP1 from BMJL"), "123|500");
    }
}

// Paying and cancelling leaves the bill row exactly as it was: charge state, payment date,
// invoice and receipt numbers, and the arrears a payment of an unread meter zeroes.
TEST_P(BasketAndCancelTest, PayThenCancelLeavesTheBillRowAsItWas)
{
    const struct Case {
        const char* meter;
        const char* how;
        const char* setup;
    } cases[] = {
        {"100001", "现金收费",
         "update sf set BYXD=-1, SFBZ=8, QFSL=100, SSSL=100, ZNJ=5.5, ZNYF=2, WSQF=3, WSCQF=4, AQQF=6, CZF=7, "
         "WSZNJ=0.1, WSCZNJ=0.2, AQZNJ=0.3, XFQF=8, SSJE=330.22, FPBH='0000077', WSFP='88', "
         "SFRQ='2026-04-03 00:00:00' where SBBH='100001'"},
        {"100002", "现金支票", "update sf set BYXD=-1, QFSL=12, SSJE=24.5, ZNYF=null where SBBH='100002'"},
        {"100003", "多户收费", "update sf set BYXD=-1, QFSL=12, ZNJ=1.25, SSJE=31.5, FPBH='0000009' where SBBH='100003'"},
        {"100004", "多户收费", "update sf set WSF=5, SSJE=25 where SBBH='100004'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meter);
        db().exec("delete from table1");
        addCashBill(c.meter, 20);
        db().exec(c.setup);
        db().exec("update table1 set SSJE=(select SSJE from sf where SBBH=table1.SBBH)");
        const QString before = billRow(c.meter);
        if (QString(c.how) == "多户收费") {
            EXPECT_EQ(PayBasket(db(), input()).paid, 1);
        } else {
            CashPaymentInput in = cashInput(c.meter, c.how);
            in.station = LoadCounterStation(db(), "1", "一号机");
            in.invoiceBox = in.station.invoiceNo;
            PayCash(db(), in);
        }
        ASSERT_NE(billRow(c.meter), before);
        EXPECT_EQ(CancelPayments(db(), QDate(2026, 5, 6), c.meter, "1"), 1);
        EXPECT_EQ(billRow(c.meter), before);
        EXPECT_EQ(count("select count(*) from xjk5 where SBBH=:m and SFYX='注销'", c.meter), "1");
    }
    EXPECT_EQ(value("select count(*) from zxhy"), "0");
}

// A payment whose bill row left the cancellable states while the dialog was open (a bank
// return, a debit file, a collection, a removal, the row gone) is not cancelled: nothing
// changes and the clerk is told why.
TEST_P(BasketAndCancelTest, CancellationOfARowThatMovedOnSaysWhy)
{
    const struct Case {
        const char* meter;
        const char* meanwhile;
        QString message;
    } cases[] = {
        {"100001", "update sf set SFBZ=1 where SBBH='100001'", "水表100001银行已划款，不能注销！"},
        {"100002", "update sf set SFBZ=6 where SBBH='100002'", "水表100002已送银行划款，不能注销！"},
        {"100003", "update sf set SFBZ=7 where SBBH='100003'", "水表100003托收未回，不能注销！"},
        {"100004", "update sf set SKFS=7 where SBBH='100004'", "水表100004欠费已拆表，不能注销！"},
        {"100005", "delete from sf where SBBH='100005'", "水表100005的资料已不存在，不能注销！"},
    };
    for (const Case& c : cases)
        addCashBill(c.meter, 20);
    PayBasket(db(), input());
    const ListQuery candidates = CancellationCandidates("1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meter);
        ASSERT_TRUE(CandidateAmount(db(), candidates, c.meter));
        db().exec(c.meanwhile);
        const QString before = billRow(c.meter);
        try {
            CancelPayments(db(), QDate(2026, 5, 6), c.meter, "1");
            ADD_FAILURE();
        } catch (const UserError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(billRow(c.meter), before);
        EXPECT_EQ(count("select count(*) from xjk5 where SBBH=:m and SFYX is null", c.meter), "1");
    }
    EXPECT_EQ(value("select count(*) from zxhy"), "5");
}

// A cancellation whose later statement the database refuses changes nothing: the row stays
// paid, the journal row valid, and what restores the row is kept.
TEST_P(BasketAndCancelTest, CancellationWithARefusedWriteChangesNothing)
{
    addCashBill("100001", 20);
    addCashBill("100002", 20);
    PayBasket(db(), input());
    test::refuseWrites(db(), "xjk5", "update", "old.SBBH='100001'");
    test::refuseWrites(db(), "zxhy", "delete", QString("old.SFRID=%1").arg(value("select rid from sf where SBBH='100002'")));
    for (const char* meter : {"100001", "100002"}) {
        SCOPED_TRACE(meter);
        const QString before = billRow(meter);
        EXPECT_THROW(CancelPayments(db(), QDate(2026, 5, 6), meter, "1"), UserError);
        EXPECT_EQ(billRow(meter), before);
        EXPECT_EQ(count("select count(*) from xjk5 where SBBH=:m and SFYX is null", meter), "1");
        EXPECT_EQ(count("select count(*) from zxhy where SFRID=(select rid from sf where SBBH=:m)", meter), "1");
    }
}

// A payment of a row paid again since (after month-end, in the next month) is not cancelled:
// that would undo the later payment's mark while its journal row stays valid.
TEST_P(BasketAndCancelTest, CancellingAPaymentOfARowPaidAgainSinceIsRefused)
{
    addCashBill("100001", 20);
    PayBasket(db(), input());
    db().exec("update sf set SFBZ=0, SSJE=30 where SBBH='100001'"); // month-end, then June's charge
    AddToBasket(db(), "table1", ChargeRow({{"SBBH", "100001"}, {"SSJE", 30}}), "1");
    BasketPaymentInput june = input();
    june.businessDate = QDate(2026, 6, 2);
    june.now = QDateTime(QDate(2026, 6, 2), QTime(9, 0));
    ASSERT_EQ(PayBasket(db(), june).paid, 1);
    const QString before = billRow("100001");
    try {
        CancelPayments(db(), QDate(2026, 5, 6), "100001", "1");
        ADD_FAILURE();
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), "水表100001在此之后已再次收费，请先注销后面的收费！");
    }
    EXPECT_EQ(billRow("100001"), before);
    EXPECT_EQ(CancelPayments(db(), QDate(2026, 6, 2), "100001", "1"), 1);
    EXPECT_EQ(value("select SFBZ from sf where SBBH='100001'"), "0");
    EXPECT_EQ(db().scalar("select SSJE from sf where SBBH='100001'").toDouble(), 30.0);
}

// The question before a cancellation warns only when the amount due moved since the payment: the
// payment of a meter not read this month zeroes the amount it took, which is no move.
TEST_P(BasketAndCancelTest, CancellationWarnsOnlyWhenTheAmountMovedSincePayment)
{
    addCashBill("100001", 20);
    addCashBill("100002", 30);
    db().exec("update sf set BYXD=-1, QFSL=20 where SBBH='100001'");
    for (const char* meter : {"100001", "100002"})
        PayCash(db(), cashInput(meter));
    const auto moved = [&](const QString& meter) {
        QSqlQuery q = db().query("select SSJE, BYXD from xjk5 where SBBH=:m and SFYX is null", {{":m", meter}});
        EXPECT_TRUE(q.next());
        return AmountMovedSincePayment(BillAmountNow(db(), meter, "1").value(), q.value(0), q.value(1));
    };
    EXPECT_EQ(db().scalar("select SSJE from sf where SBBH='100001'").toDouble(), 0);
    EXPECT_FALSE(moved("100001"));
    EXPECT_FALSE(moved("100002"));
    db().exec("update sf set SSJE=SSJE+0.01");
    EXPECT_TRUE(moved("100001"));
    EXPECT_TRUE(moved("100002"));
}

// In the window the clerk is asked about the amount only where it moved since the payment: the
// unread meter paid a minute ago is cancelled after the one usual question.
TEST_P(BasketAndCancelTest, CancellationWindowAsksAboutTheAmountOnlyWhenItMoved)
{
    ctx.BusinessDate = "2026-05-06";
    addCashBill("100001", 20);
    addCashBill("100002", 30);
    db().exec("update sf set BYXD=-1, QFSL=20 where SBBH='100001'");
    for (const char* meter : {"100001", "100002"})
        PayCash(db(), cashInput(meter));
    db().exec("update sf set SSJE=31 where SBBH='100002'"); // moved by another workstation
    TForm85 w(nullptr);
    auto* grid = w.findChild<QTableView*>("DBGrid1");
    ASSERT_EQ(grid->model()->rowCount(), 2);
    for (int i = 0; i < 2; ++i) {
        prompter->shown.clear();
        grid->selectRow(0);
        const QString meter = i == 0 ? "100001" : "100002"; // the list keeps the valid payments in order
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (b->text() == "注销")
                b->click();
        QStringList asked;
        for (const auto& m : prompter->shown)
            asked << m.text;
        if (meter == "100001")
            EXPECT_EQ(asked, QStringList{CancelQuestion()});
        else
            EXPECT_EQ(asked, (QStringList{CancelQuestion(), AmountDiffersQuestion()}));
        EXPECT_EQ(count("select count(*) from xjk5 where SBBH=:m and SFYX='注销'", meter), "1") << meter.toStdString();
    }
}

// The day's payments are read a page at a time: a payment far down the list, reached by
// scrolling, hands its own meter and amounts to the cancellation, and a search still decides
// which meters a cancellation finds.
TEST_P(BasketAndCancelTest, CancellationWindowCancelsAPaymentPastTheFirstPage)
{
    ctx.BusinessDate = "2026-05-06";
    constexpr int kPayments = 300;
    {
        Transaction t(db());
        for (int i = 0; i < kPayments; ++i) {
            const QString meter = QString::number(100001 + i);
            db().exec("insert into sf (SBBH, YHMC, XLBH, SKFS, SFBZ, SSJE, BMDM) values (:m, '张三', 3, 2, 2, 20, '1')", {{":m", meter}});
            db().exec("insert into xjk5 (SBBH, SSJE, BYXD, SFRQ, SKY, BMDM) values (:m, 20, 5, :d, '王五', '1')",
                      {{":m", meter}, {":d", db().dateValue(QDate(2026, 5, 6))}});
        }
        t.commit();
    }
    TForm85 w(nullptr);
    auto* grid = w.findChild<QTableView*>("DBGrid1");
    while (grid->model()->canFetchMore({}))
        grid->model()->fetchMore({});
    ASSERT_EQ(grid->model()->rowCount(), kPayments);
    const int row = 280;
    EXPECT_EQ(grid->model()->index(row, 1).data().toString(), "100281");
    EXPECT_EQ(grid->model()->index(row, 3).data().toString(), "20.00");
    // After a search for another route the meter is no candidate: nothing is cancelled.
    w.findChild<QComboBox*>("ComboBox1")->setEditText("5");
    w.search();
    grid->selectRow(row);
    w.cancelCurrent();
    EXPECT_EQ(value("select count(*) from xjk5 where SFYX='注销'"), "0");
    w.findChild<QComboBox*>("ComboBox1")->setEditText("3");
    w.search();
    grid->selectRow(row);
    prompter->shown.clear();
    w.cancelCurrent();
    EXPECT_EQ(prompter->shown.size(), 1); // the amount did not move: only the first question
    EXPECT_EQ(value("select SBBH from xjk5 where SFYX='注销'"), "100281");
    EXPECT_EQ(value("select SFBZ from sf where SBBH='100281'"), "0");
    EXPECT_EQ(grid->model()->rowCount(), 256); // read again from its first page, without the cancelled row
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), "100001");
}

RAVIK_DB_TEST_SUITE(BasketAndCancelTest);
