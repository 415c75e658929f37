#include "charging/cash_journal.h"
#include "charging/cash_payment.h"
#include "charging/cash_report.h"
#include "core/ui/record_store.h"
#include "charging/counter_station.h"
#include "printing/document_numbers.h"
#include "core/ui/busy_work.h"
#include "tests/printing/window_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QWidget>
#include <QThread>
#include <optional>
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
            if (!c.message.isEmpty()) {
                EXPECT_EQ(e.message(), c.message);
            }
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

// The bill shown at 30 and raised to 45 by another workstation before 确认: refused with the new
// amount and nothing written; confirmed again on the row as it now stands, it is paid at 45.
TEST_P(CashPaymentTest, AmountChangedSinceShownIsRefusedWithTheNewAmount)
{
    const QVariant rid = addCashBill("100001", 30);
    const CashPaymentInput shown = input(rid, "30");
    db().exec("update sf set SSJE=45 where rid=:r", {{":r", rid}});
    ChargeRow now;
    try {
        CommitCashPayment(db(), shown);
        ADD_FAILURE();
    } catch (const AmountChangedError& e) {
        EXPECT_EQ(e.message(), "该用户的收费金额已由30.00变为45.00，请按新的金额收款后再确认！");
        now = e.bill;
    }
    EXPECT_EQ(value("select count(*) from xjk5") + value("select count(*) from zxhy"), "00");
    EXPECT_EQ(value("select SFBZ || '|' || BMFP from sf, BMJL"), "0|123");
    CashPaymentInput again = shown;
    again.bill = now;
    again.tendered = "45";
    CommitCashPayment(db(), again);
    EXPECT_EQ(db().scalar("select SSJE from xjk5").toDouble(), 45.0);
}

// The same with the change made by a second workstation at the same moment: the journal never
// records an amount other than the one shown.
TEST_P(CashPaymentTest, RaceWithAnAmountChangeNeverRecordsAnotherAmount)
{
    for (int round = 0; round < 20; ++round) {
        const QVariant rid = addCashBill(QString::number(100001 + round), 30);
        const CashPaymentInput shown = input(rid, "30");
        std::atomic<int> next{0};
        QString refusal;
        const auto outcome = test::raceTwoConnections(settings(), [&](Db& own) {
            if ((next++ + round) % 2 == 0) { // either may start first
                try {
                    CommitCashPayment(own, shown);
                } catch (const AmountChangedError& e) {
                    refusal = e.message();
                }
            } else {
                own.exec("update sf set SSJE=45 where rid=:r and SFBZ=0", {{":r", rid}});
            }
        });
        SCOPED_TRACE(round);
        EXPECT_EQ(outcome[0], QString());
        EXPECT_EQ(outcome[1], QString());
        const QVariant journal = db().scalar("select SSJE from xjk5 where SBBH=:m", {{":m", shown.bill.text("SBBH")}});
        if (refusal.isEmpty()) {
            EXPECT_EQ(journal.toDouble(), 30.0);
        } else {
            EXPECT_EQ(refusal, "该用户的收费金额已由30.00变为45.00，请按新的金额收款后再确认！");
            EXPECT_FALSE(journal.isValid());
        }
    }
}

// Each station numbers from its own counter: a number another station of the department used
// this month is refused, naming the number and the station; a year-old use, another office's or
// the station's own unprinted record does not count.
TEST_P(CashPaymentTest, InvoiceNumberUsedByTheOtherStationIsRefused)
{
    const auto journalRow = [&](const QString& fpbh, const QVariant& station, const QDate& day, const QString& dept) {
        db().exec("insert into xjk5 (SBBH, FPBH, SZCZ, SFRQ, BMDM) values ('999999', :f, :s, :d, :b)",
                  {{":f", fpbh}, {":s", station}, {":d", db().dateValue(day)}, {":b", dept}});
    };
    journalRow("0000123", 1, QDate(2026, 5, 2), "1");             // this station's own
    journalRow("0000123", 2, QDate(2025, 5, 2), "1");             // a year ago
    journalRow("0000123", 2, QDate(2026, 5, 2), "2");             // another office
    journalRow("0000300;0000301", 2, QDate(2026, 5, 4), "1");     // an invoice in parts
    const QVariant rid = addCashBill("100001", 20);
    EXPECT_EQ(CommitCashPayment(db(), input(rid)).invoiceNumber, "0000123");

    const QVariant second = addCashBill("100002", 20);
    CashPaymentInput in = input(second);
    in.invoiceBox = "301";
    try {
        CommitCashPayment(db(), in);
        ADD_FAILURE();
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), "发票号0000301已由二号机使用，请改正发票编号！");
    }
    EXPECT_EQ(value("select count(*) from xjk5 where SBBH='100002'"), "0");
    EXPECT_EQ(value("select BMFP from BMJL"), "124");
    in.printInvoice = false; // no invoice printed: the number is not used
    EXPECT_NO_THROW(CommitCashPayment(db(), in));

    // Receipt numbers come from a counter of each station too.
    db().exec("insert into xjk5 (SBBH, WSFP, SZCZ, SFRQ, BMDM) values ('999999', '0000900', 2, :d, '1')",
              {{":d", db().dateValue(QDate(2026, 5, 4))}});
    CashPaymentInput withFees = input(addCashBill("100003", 20, 5));
    withFees.printInvoice = false;
    withFees.receiptBox = "900";
    try {
        CommitCashPayment(db(), withFees);
        ADD_FAILURE();
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), "代收票号0000900已由二号机使用，请改正代收票号！");
    }
    EXPECT_EQ(value("select count(*) from xjk5 where SBBH='100003'"), "0");
    withFees.receiptBox = "901";
    EXPECT_NO_THROW(CommitCashPayment(db(), withFees));
}

// The journal's numbers are looked up by exact value: a number is found in every place of
// another station's invoice in parts (up to the longest run the column holds), and a number that
// only shares digits with one is not.
TEST_P(CashPaymentTest, InvoiceNumberIsFoundInEveryPartOfAnotherStationsRun)
{
    QStringList longest;
    for (int n = 400; n <= 410; ++n)
        longest << QString("%1").arg(n, 7, 10, QChar('0'));
    for (const QString& fpbh : {QString("0000300;0000301;0000302"), QString("0000009;0000010"), longest.join(';'),
                                QString("0003010")})
        db().exec("insert into xjk5 (SBBH, FPBH, SZCZ, SFRQ, BMDM) values ('999999', :f, 2, :d, '1')",
                  {{":f", fpbh}, {":d", db().dateValue(QDate(2026, 5, 4))}});
    db().exec("insert into xjk5 (SBBH, WSFP, SZCZ, SFRQ, BMDM) values ('999999', '0000900', 2, :d, '1')",
              {{":d", db().dateValue(QDate(2026, 5, 4))}});
    const struct {
        const char* number;
        bool used;
    } cases[] = {
        {"0000300", true},  {"0000301", true},  {"0000302", true},  {"0000299", false}, {"0000303", false},
        {"0000030", false}, {"0000009", true},  {"0000010", true},  {"0000001", false}, {"0000400", true},
        {"0000405", true},  {"0000410", true},  {"0000411", false}, {"0003010", true},
    };
    for (const auto& c : cases) {
        std::string refusal;
        try {
            CheckInvoiceNumbersUnused(db(), {c.number}, QDate(2026, 5, 6), "1", "1");
        } catch (const UserError& e) {
            refusal = e.message().toStdString();
        }
        EXPECT_EQ(refusal, c.used ? QString("发票号%1已由二号机使用，请改正发票编号！").arg(c.number).toStdString() : "")
            << c.number;
    }
    EXPECT_THROW(CheckReceiptNumberUnused(db(), "0000900", QDate(2026, 5, 6), "1", "1"), UserError);
    EXPECT_NO_THROW(CheckReceiptNumberUnused(db(), "0000090", QDate(2026, 5, 6), "1", "1"));
    // The station's own row carrying the receipt number it is to issue: recorded, not issued.
    EXPECT_NO_THROW(CheckReceiptNumberUnused(db(), "0000900", QDate(2026, 5, 6), "1", "2"));
}

// Guards against a number issued twice by one station: a journal row of the station (typed in the
// cash report, or any row of no station) carrying a number the station is still to issue made its
// next payment issue it again (invoice 0000124 on two valid rows). A payment refuses a number any
// row carries, the station's own included, but for the one number its unprinted payments record
// without issuing it; the cash report refuses a number the row's station is still to issue.
TEST_P(CashPaymentTest, NoNumberIsIssuedTwiceByOneStation)
{
    const auto journalRow = [&](const QVariant& fpbh, const QVariant& wsfp, const QVariant& station) {
        db().exec("insert into xjk5 (SBBH, FPBH, WSFP, SZCZ, SFRQ, SKY, BMDM, SSJE) values ('999999', :f, :w, :s, :d, '赵六', '1', 20)",
                  {{":f", fpbh}, {":w", wsfp}, {":s", station}, {":d", db().dateValue(QDate(2026, 5, 2))}});
    };
    const struct {
        const char* what;
        QVariant fpbh, station;
        QStringList numbers; // the payment's invoices
        QString refusal;     // empty: issued
    } payments[] = {
        {"own unprinted record", "0000123", 1, {"0000123"}, ""},
        {"own later number", "0000124", 1, {"0000123", "0000124"}, "发票号0000124已由一号机使用，请改正发票编号！"},
        {"own printed run", "0000123;0000124", 1, {"0000123"}, "发票号0000123已由一号机使用，请改正发票编号！"},
        {"row of no station", "0000130", QVariant(), {"0000130"},
         "发票号0000130已由水表999999的收费记录（2026-05-02，赵六）使用，请改正发票编号！"},
    };
    for (const auto& c : payments) {
        SCOPED_TRACE(c.what);
        db().exec("delete from xjk5");
        journalRow(c.fpbh, QVariant(), c.station);
        QString refusal;
        try {
            CheckInvoiceNumbersUnused(db(), c.numbers, QDate(2026, 5, 6), "1", "1");
        } catch (const UserError& e) {
            refusal = e.message();
        }
        EXPECT_EQ(refusal, c.refusal);
    }

    // The cash report: the row's station is to issue invoice 0000123 and receipt 0000500 next.
    const struct {
        const char* column;
        const char* typed;
        QString refusal;
    } edits[] = {
        {"FPBH", "0000123", "发票号0000123是一号机还要开出的号码（下一张是0000123），请改正发票编号！"},
        {"FPBH", "200", "发票号0000200是一号机还要开出的号码（下一张是0000123），请改正发票编号！"},
        {"FPBH", "0000100;0000130", "发票号0000130是一号机还要开出的号码（下一张是0000123），请改正发票编号！"},
        {"WSFP", "0000500", "代收票号0000500是一号机还要开出的号码（下一张是0000500），请改正代收票号！"},
        {"FPBH", "0000122", ""},
        {"WSFP", "D0500", ""},
    };
    for (const auto& c : edits) {
        SCOPED_TRACE(c.typed);
        db().exec("delete from xjk5");
        journalRow("0000100", QVariant(), 1);
        const QVariantMap row = readRecords(db(), "select * from xjk5").first();
        QString refusal;
        try {
            SaveJournalNumber(db(), "xjk5", row, c.column, QString::fromUtf8(c.typed));
        } catch (const UserError& e) {
            refusal = e.message();
        }
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(value(QString("select coalesce(%1, '-') from xjk5").arg(c.column)),
                  c.refusal.isEmpty() ? QString::fromUtf8(c.typed) : QString(c.column == std::string("FPBH") ? "0000100" : "-"));
    }

    // A clerk typing the station's next number while the station issues it: whichever comes
    // first, the number stands on one row, and the payment goes through.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        db().exec("delete from xjk5");
        db().exec("update BMJL set BMFP='123'");
        journalRow("0000100", QVariant(), 1);
        const QVariantMap row = readRecords(db(), "select * from xjk5").first();
        const CashPaymentInput in = input(addCashBill(QString::number(200001 + round), 20));
        std::atomic<int> next{0};
        const auto outcome = test::raceTwoConnections(settings(), [&](Db& own) {
            if (next++ == round % 2)
                CommitCashPayment(own, in);
            else
                SaveJournalNumber(own, "xjk5", row, "FPBH", "0000123");
        });
        EXPECT_EQ(value("select count(*) from xjk5 where FPBH='0000123'"), "1");
        EXPECT_EQ(value("select count(*) from xjk5 where SBBH='" + QString::number(200001 + round) + "'"), "1");
        EXPECT_EQ(int(outcome[0] == QString()) + int(outcome[1] == QString()), 1);
    }
}

// Two stations whose counters stand at the same number paying at the same moment: one prints
// the number, the other is refused naming it; no number is recorded twice.
TEST_P(CashPaymentTest, TwoStationsNeverPrintTheSameInvoiceNumber)
{
    for (int round = 0; round < 20; ++round) {
        const QString number = QString::number(1000 + round);
        db().exec("update BMJL set BMFP=:n, BMFP1=:n, BMXJDSP2='900'", {{":n", number}});
        std::array<CashPaymentInput, 2> inputs{input(addCashBill(QString::number(100001 + 2 * round), 20)),
                                               input(addCashBill(QString::number(100002 + 2 * round), 20))};
        inputs[1].station = LoadCounterStation(db(), "1", "二号机");
        inputs[1].receiptBox = inputs[1].station.receiptNo;
        for (CashPaymentInput& in : inputs)
            in.invoiceBox = number;
        std::atomic<int> next{0};
        const auto outcome = test::raceTwoConnections(settings(), [&](Db& own) {
            CommitCashPayment(own, inputs[size_t(next++)]);
        });
        SCOPED_TRACE(round);
        const QString padded = PadDocumentNumber(number, 7);
        EXPECT_EQ(int(outcome[0] == QString()) + int(outcome[1] == QString()), 1);
        for (const auto& o : outcome)
            if (o != QString()) {
                EXPECT_TRUE(*o == QString("发票号%1已由一号机使用，请改正发票编号！").arg(padded)
                            || *o == QString("发票号%1已由二号机使用，请改正发票编号！").arg(padded))
                    << o->toStdString();
            }
        EXPECT_EQ(db().scalar("select count(*) from xjk5 where FPBH=:f", {{":f", padded}}).toInt(), 1);
    }
}

// A later statement of the payment refused by the database leaves the bill row, the journal and
// the counters as they were.
TEST_P(CashPaymentTest, RefusedLaterStatementChangesNothing)
{
    const struct {
        const char* meter;
        const char* table;
        const char* event;
        const char* condition;
    } cases[] = {
        {"100001", "zxhy", "insert", "new.XJYF=5"},
        {"100002", "sf", "update", "old.SBBH='100002'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meter);
        const QVariant rid = addCashBill(c.meter, 20, 5);
        test::refuseWrites(db(), c.table, c.event, c.condition);
        EXPECT_THROW(PayCash(db(), input(rid)), UserError);
        EXPECT_EQ(value("select count(*) from xjk5") + value("select count(*) from zxhy"), "00");
        EXPECT_EQ(value("select SFBZ || '|' || coalesce(FPBH, 'none') from sf where rid=" + rid.toString()), "0|none");
        EXPECT_EQ(value("select BMFP || '|' || BMXJDSP1 from BMJL"), "123|500");
        EXPECT_TRUE(printing.printed().isEmpty());
    }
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

// A tendered text that is no number is told so, not "金额不足！"; the amount due is the one
// 收费金额 shows, to two decimals.
TEST(CashChange, TenderedRefusalSaysWhatIsWrong)
{
    const struct {
        double ssje;
        const char* tendered;
        QString refusal;
    } cases[] = {
        {35.6, "", "金额不足！"},
        {35.6, "35.5", "金额不足！"},
        {35.6, "abc", "客支金额“abc”不是数字，请重新输入！"},
        {35.6, "3.5.6", "客支金额“3.5.6”不是数字，请重新输入！"},
        {35.6, "35.6", ""},
        {354.115, "354.12", ""},
        {354.115, "354.115", "金额不足！"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TenderedRefusal(AmountDue(ChargeRow({{"SSJE", c.ssje}})), c.tendered), c.refusal) << c.tendered;
}

RAVIK_DB_TEST_SUITE(CashPaymentTest);

// While another station's month-end holds the bill rows, a payment waits with its window painted
// and saying what it waits for, gives up after the set wait with a plain message (never the
// database's own words), and changes nothing.
TEST_P(CashPaymentTest, APaymentWaitingForAMonthEndSaysSoAndGivesUpChangingNothing)
{
    const QVariant rid = addCashBill("100001", 30);
    const auto state = [&] {
        return value("select SFBZ || '|' || coalesce(FPBH, '-') || '|' || SSJE from sf where sbbh='100001'") + "/"
               + value("select BMFP || '|' || BMXJDSP1 from BMJL") + "/" + value("select count(*) from xjk5");
    };
    const QString before = state();
    const test::ScopedLockWaitLimit waitLimit(400);

    Db monthEnd(settings());
    monthEnd.markMonthEnd(true);
    std::optional<Transaction> held(std::in_place, monthEnd);
    monthEnd.lockTable("sf");

    QWidget window;
    window.resize(500, 300);
    window.show();
    QCoreApplication::processEvents();
    // Delivered at each moment the wait gives the event loop (a slow statement before the wait
    // gives one too), it sees what the window says then.
    struct Probe : QObject {
        QWidget* window = nullptr;
        QString shown;
        bool event(QEvent* e) override
        {
            if (e->type() != QEvent::User)
                return QObject::event(e);
            if (auto* l = window->findChild<QLabel*>("WaitNotice"); l && l->isVisible())
                shown = l->text();
            else if (shown.isEmpty())
                QCoreApplication::postEvent(this, new QEvent(QEvent::User)); // the next moment
            return true;
        }
    } probe;
    probe.window = &window;
    QCoreApplication::postEvent(&probe, new QEvent(QEvent::User));

    QElapsedTimer waited;
    waited.start();
    QString refusal;
    {
        const WaitingWork waiting(&window);
        try {
            CommitCashPayment(db(), input(rid));
        } catch (const LockWaitError& e) {
            refusal = e.message();
        }
    }
    EXPECT_GE(waited.elapsed(), 400);
    EXPECT_EQ(probe.shown, "另一台工作站正在月末结转，请稍候…");
    EXPECT_TRUE(refusal.contains("月末结转") && refusal.contains("所做的修改均未保存")) << refusal.toStdString();
    EXPECT_FALSE(refusal.contains("locked", Qt::CaseInsensitive));
    auto* notice = window.findChild<QLabel*>("WaitNotice");
    EXPECT_TRUE(!notice || !notice->isVisible());

    held.reset();
    monthEnd.markMonthEnd(false);
    EXPECT_EQ(state(), before);
    // With the month-end over, the same payment goes through.
    EXPECT_NO_THROW(CommitCashPayment(db(), input(rid)));
    EXPECT_EQ(value("select SFBZ from sf where sbbh='100001'"), "2");
}
