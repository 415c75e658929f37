#include "charging/cash_payment.h"
#include "charging/counter_station.h"
#include "tests/printing/window_support.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using namespace ravik;

namespace {

class CashPaymentTest : public test::PrintWindowTest {
protected:
    void SetUp() override
    {
        PrintWindowTest::SetUp();
        db().exec("update BMJL set BMFP='123', BMXJDSP1='500', BMXJZYYH='100'");
    }
    // An unpaid cash bill row of route 3 with a water charge and a sewage fee.
    QVariant addCashBill(const QString& meter, double charge, double sewage = 0, double byxd = 130)
    {
        db().exec("insert into sf (SBBH, YHBH, YHMC, YHDZ, XLBH, WJBH, SKFS, SFBZ, CBBZ, SFDJ, SSSL, SSJE, SYXD, BYXD, "
                  "WSCLF, WSCLFL, BMDM, XFSB) values (:m, :y, '张三', '东街1号', 3, 1, 2, 0, 1, 1, :v, :t, 100, :b, :w, "
                  "0.8, '1', null)",
                  {{":m", meter}, {":y", "2" + meter}, {":v", charge}, {":t", charge + sewage}, {":b", byxd}, {":w", sewage}});
        return db().scalar("select max(rid) from sf");
    }
    ChargeRow bill(const QVariant& rid)
    {
        QSqlQuery q = db().query("select * from sf where rid=:r", {{":r", rid}});
        q.next();
        return ChargeRow::fromRecord(q.record());
    }
    CashPaymentInput input(const QVariant& rid, const QString& tendered = "100000")
    {
        CashPaymentInput in;
        in.bill = bill(rid);
        in.tendered = tendered;
        in.paymentKind = "现金收费";
        in.station = LoadCounterStation(db(), "1", "一号机");
        in.invoiceBox = in.station.invoiceNo;
        in.receiptBox = in.station.receiptNo;
        in.businessDate = QDate(2026, 5, 6);
        in.invoicePrinter = "0";
        in.receiptPrinter = "0";
        in.departmentCode = "1";
        in.operatorName = "王五";
        in.operatorCode = "07";
        in.now = QDateTime(QDate(2026, 5, 6), QTime(9, 30, 15));
        return in;
    }
    QString journal(const QString& column, int month = 5)
    {
        return value(QString("select %1 from xjk%2").arg(column).arg(month));
    }
};

} // namespace

// A cash payment of 25000.00 with sewage due: one journal row with the copied columns and the
// invoice numbers of its three sheets, the bill row paid, both station counters advanced, the
// invoices and the receipt printed.
TEST_P(CashPaymentTest, StoresJournalBillRowAndNumbers)
{
    const QVariant rid = addCashBill("100001", 25000, 30);
    const CashPaymentResult r = PayCash(db(), input(rid));
    EXPECT_TRUE(r.printErrors.isEmpty()) << r.printErrors.join(";").toStdString();
    EXPECT_EQ(value("select count(*) from xjk5"), "1");
    EXPECT_EQ(journal("FPBH || '|' || WSFP || '|' || SKY || '|' || SZCZ || '|' || ZFFS || '|' || ZRYH || '|' || "
                      "SFSJ || '|' || BMDM || '|' || SBBH || '|' || XLBH"),
              "0000123;0000124;0000125|0000500|王五|1|0|100|09:30:15|1|100001|3");
    EXPECT_EQ(journal("SSJE"), "25030");
    EXPECT_EQ(journal("coalesce(XFSB, 'null') || coalesce(SFYX, 'null')"), "nullnull");
    EXPECT_EQ(db().toDate(db().scalar("select SFRQ from xjk5")), QDate(2026, 5, 6));
    EXPECT_EQ(value("select SFBZ || '|' || FPBH from sf where sbbh='100001'"), "2|0000123");
    EXPECT_EQ(value("select BMFP || '|' || BMXJDSP1 from BMJL"), "126|501");
    EXPECT_EQ(r.payment.nextInvoiceNo, "126");
    EXPECT_EQ(r.payment.nextReceiptNo, "501");
    QStringList printed;
    for (const auto& d : printing.printed())
        printed << d.templateName + ":" + d.text(d.templateName == "发票" ? "memo50" : "memo26");
    EXPECT_EQ(printed, QStringList({"发票:10000.00", "发票:10000.00", "发票:5000.00", "代收票:30.00"}));
}

// The journal table follows the business date; a cheque marks the row 9 and the journal 1; a
// meter not read this month is zeroed after payment; without 打印发票 no number is used.
TEST_P(CashPaymentTest, BusinessDateChequeAndUnreadMeter)
{
    const QVariant rid = addCashBill("100001", 35.6, 0, -1);
    CashPaymentInput in = input(rid, "35.6");
    in.businessDate = QDate(2026, 4, 30);
    in.paymentKind = "现金支票";
    in.printInvoice = false;
    PayCash(db(), in);
    EXPECT_EQ(value("select count(*) from xjk5"), "0");
    EXPECT_EQ(value("select ZFFS || '|' || FPBH || '|' || coalesce(WSFP, 'null') from xjk4"), "1|0000123|null");
    EXPECT_EQ(value("select SFBZ from sf where sbbh='100001'"), "9");
    EXPECT_EQ(db().scalar("select SSJE + SSSL + ZNJ + ZNYF from sf where sbbh='100001'").toDouble(), 0.0);
    EXPECT_EQ(value("select BMFP from BMJL"), "123");
    EXPECT_TRUE(printing.printed().isEmpty());
}

// Whatever refuses the payment refuses it before any write.
TEST_P(CashPaymentTest, RefusedPaymentChangesNothing)
{
    const QVariant rid = addCashBill("100001", 35.6, 5);
    struct Case {
        std::function<void(CashPaymentInput&)> change;
        QString message;
    } cases[] = {
        {[](CashPaymentInput& in) { in.tendered = "35.5"; }, "金额不足！"},
        {[](CashPaymentInput& in) { in.tendered = ""; }, "金额不足！"},
        {[](CashPaymentInput& in) { in.invoiceBox = "12x"; }, "发票编号必须是数字！"},
        {[](CashPaymentInput& in) { in.receiptBox = ""; }, "代收票号必须是数字！"},
        {[](CashPaymentInput& in) { in.invoicePrinter = "9"; }, "发票打印机号“9”不在打印机列表中，请重新输入！"},
        {[](CashPaymentInput& in) { in.station = {}; }, StationNameWarning()},
        {[](CashPaymentInput& in) { in.operatorName = QString(30, QChar(u'名')); }, ""}, // too wide: the driver's message
    };
    for (const Case& c : cases) {
        CashPaymentInput in = input(rid);
        c.change(in);
        try {
            PayCash(db(), in);
            ADD_FAILURE() << c.message.toStdString();
        } catch (const UserError& e) {
            if (!c.message.isEmpty())
                EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(value("select count(*) from xjk5"), "0");
        EXPECT_EQ(value("select SFBZ from sf where sbbh='100001'"), "0");
        EXPECT_EQ(value("select BMFP || '|' || BMXJDSP1 from BMJL"), "123|500");
    }
    printing.removeTemplate("发票.FR3");
    EXPECT_THROW(PayCash(db(), input(rid)), UserError);
    EXPECT_EQ(value("select count(*) from xjk5"), "0");
    EXPECT_TRUE(printing.printed().isEmpty());
}

// A row paid meanwhile by another workstation is refused under its lock; the duplicate check
// looks at the meter's own office only.
TEST_P(CashPaymentTest, SecondPaymentOfTheSameRowIsRefused)
{
    const QVariant rid = addCashBill("100001", 20);
    const CashPaymentInput stale = input(rid);
    PayCash(db(), input(rid));
    try {
        CommitCashPayment(db(), stale);
        ADD_FAILURE();
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), "该用户已收费！");
    }
    EXPECT_EQ(value("select count(*) from xjk5"), "1");
    db().exec("update sf set SFBZ=0 where sbbh='100001'");
    EXPECT_EQ(CheckPayable(db(), bill(rid), true, 5, QDate(2026, 5, 6)), DuplicatePaymentMessage());
    db().exec("update xjk5 set bmdm='2'");
    EXPECT_EQ(CheckPayable(db(), bill(rid), true, 5, QDate(2026, 5, 6)), "");
    db().exec("update xjk5 set bmdm='1', sfyx='注销'");
    EXPECT_EQ(CheckPayable(db(), bill(rid), true, 5, QDate(2026, 5, 6)), "");
}

// Two workstations of the same station paying different rows at the same time never record the
// same invoice or receipt number.
TEST_P(CashPaymentTest, TwoWorkstationsNeverShareANumber)
{
    constexpr int kPairs = 200;
    QList<QVariant> rids;
    for (int i = 0; i < 2 * kPairs; ++i)
        rids << addCashBill(QString::number(100001 + i), 10, 1);
    QList<CashPaymentInput> inputs;
    for (const QVariant& rid : rids)
        inputs << input(rid);
    std::atomic<int> failures{0};
    auto run = [&](int parity) {
        Db own(settings());
        QString invoice = "123", receipt = "500"; // each works from its own copy of the station's numbers
        for (int i = parity; i < inputs.size(); i += 2) {
            CashPaymentInput in = inputs[i];
            in.invoiceBox = invoice;
            in.receiptBox = receipt;
            try {
                const CommittedPayment p = CommitCashPayment(own, in);
                invoice = p.nextInvoiceNo;
                receipt = p.nextReceiptNo;
            } catch (const UserError&) {
                ++failures;
            }
        }
    };
    std::unique_ptr<QThread> a(QThread::create(run, 0)), b(QThread::create(run, 1));
    a->start();
    b->start();
    a->wait();
    b->wait();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(value("select count(*) from xjk5"), QString::number(2 * kPairs));
    EXPECT_EQ(value("select count(distinct FPBH) from xjk5"), QString::number(2 * kPairs));
    EXPECT_EQ(value("select count(distinct WSFP) from xjk5"), QString::number(2 * kPairs));
    EXPECT_EQ(value("select BMFP || '|' || BMXJDSP1 from BMJL"), QString("%1|%2").arg(123 + 2 * kPairs).arg(500 + 2 * kPairs));
}

// The payability check's every step, in its order.
TEST(Payability, RefusesInTheFixedOrder)
{
    struct Case {
        int sfbz, skfs, cbbz;
        double ssje;
        bool single;
        QString message;
    } cases[] = {
        {9, 2, 1, 5, true, "该用户已收费！"},
        {2, 2, 1, 5, true, "该用户已收费！"},
        {0, 2, 0, 0, true, "该用户未抄表！"},
        {6, 1, 1, 5, true, "该用户已送银行划款！"},
        {7, 3, 1, 5, true, "该用户托收未回！"},
        {3, 3, 1, 5, true, "该用户托收已回！"},
        {4, 4, 1, 5, true, "该用户托收已回！"},
        {10, 2, 1, 5, true, "该用户系消防表已分摊收费！"},
        {5, 5, 1, 5, true, "托收已回！"},
        {1, 1, 1, 5, true, "银行已划款！"},
        {0, 7, 1, 5, true, "欠费已拆表！"},
        {0, 11, 1, 5, true, "销户拆表！"},
        {0, 11, 1, 5, false, ""},
        {0, 12, 1, 5, true, "用户要求拆表！"},
        {0, 2, 3, 0, true, "金额为零！"},
        {0, 9, 1, 0, true, "金额为零！"},
        {0, 9, 1, 5, true, "暂缓收费！"},
        {8, 2, 1, 5, true, ""},
        {0, 2, 1, 5, true, ""},
    };
    for (const Case& c : cases) {
        const ChargeRow row({{"SFBZ", c.sfbz}, {"SKFS", c.skfs}, {"CBBZ", c.cbbz}, {"SSJE", c.ssje}});
        EXPECT_EQ(PayabilityMessage(row, c.single), c.message) << c.sfbz << "/" << c.skfs << "/" << c.single;
    }
}

TEST(CashChange, TenderedAgainstDue)
{
    const ChargeRow row({{"SSJE", 35.6}});
    EXPECT_EQ(ChangeFor(row, "50")->formatPlain(), "14.4");
    EXPECT_EQ(ChangeFor(row, "35.6")->formatPlain(), "0");
    EXPECT_FALSE(ChangeFor(row, "35.5"));
    EXPECT_FALSE(ChangeFor(row, "abc"));
}

RAVIK_DB_TEST_SUITE(CashPaymentTest);
