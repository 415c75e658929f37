#include "charging/cash_payment.h"

#include "charging/cash_journal.h"
#include "core/db/counter.h"
#include "core/db/db.h"
#include "core/db/dialect.h"
#include "core/report/printers.h"
#include "core/report/report.h"
#include "printing/document_numbers.h"
#include "printing/receipts.h"
#include "printing/water_invoice.h"

namespace ravik {

namespace {

bool receiptFeesDue(const ChargeRow& b)
{
    return !ReceiptFeeSum(b).isZero();
}

int printerIndex(const QString& text, const char* what)
{
    bool ok = false;
    const int i = text.trimmed().toInt(&ok);
    if (!ok || i < 0 || i >= PrinterNames().size())
        throw UserError(QStringLiteral("%1打印机号“%2”不在打印机列表中，请重新输入！").arg(QString::fromUtf8(what), text));
    return i;
}

} // namespace

QString InsufficientAmountMessage()
{
    return QStringLiteral("金额不足！");
}

Money AmountDue(const ChargeRow& bill)
{
    return Money::fromDouble(bill.number("SSJE"), Rounding::HalfAwayFromZero).roundedTo(2, Rounding::HalfAwayFromZero);
}

std::optional<Money> ChangeFor(const ChargeRow& bill, const QString& tendered)
{
    return ChangeFor(AmountDue(bill), tendered);
}

std::optional<Money> ChangeFor(Money due, const QString& tendered)
{
    const std::optional<Money> paid = Money::parse(tendered, Rounding::HalfAwayFromZero);
    if (!paid || *paid < due)
        return std::nullopt;
    return *paid - due;
}

QString TenderedRefusal(Money due, const QString& tendered)
{
    if (tendered.trimmed().isEmpty())
        return InsufficientAmountMessage();
    const std::optional<Money> paid = Money::parse(tendered, Rounding::HalfAwayFromZero);
    if (!paid)
        return QStringLiteral("客支金额“%1”不是数字，请重新输入！").arg(tendered);
    return *paid < due ? InsufficientAmountMessage() : QString();
}

void KeepRowForCancellation(Db& db, int journalMonth, qint64 journalRid, const QVariant& billRid)
{
    // Copied by the database itself, so the cancellation puts back exactly what was stored.
    if (db.exec(QStringLiteral("insert into zxhy (XJYF, XJRID, SFRID, SFBZ, SFRQ, FPBH, WSFP) "
                               "select :m, :j, rid, SFBZ, SFRQ, FPBH, WSFP from sf where rid=:r"),
                {{QStringLiteral(":m"), journalMonth}, {QStringLiteral(":j"), journalRid}, {QStringLiteral(":r"), billRid}})
        != 1)
        throw UserError(QStringLiteral("该用户的资料已不存在，请重新查询！"));
}

void MarkBillRowPaid(Db& db, const ChargeRow& bill, const PaidMarks& m)
{
    const QVariant rid = bill.value("rid");
    KeepRowForCancellation(db, m.journalMonth, m.journalRid, rid);
    Binds b{{QStringLiteral(":s"), m.sfbz},
            {QStringLiteral(":d"), db.dateValue(m.paidOn)},
            {QStringLiteral(":f"), m.invoiceNumber},
            {QStringLiteral(":r"), rid}};
    QString wsfp;
    if (m.receiptNumber) {
        wsfp = QStringLiteral(", WSFP=:w");
        b.insert(QStringLiteral(":w"), *m.receiptNumber);
    }
    if (db.exec(QStringLiteral("update sf set SFBZ=:s, SFRQ=:d, FPBH=:f%1 where rid=:r").arg(wsfp), b) != 1)
        throw UserError(QStringLiteral("该用户的资料已不存在，请重新查询！"));
    if (bill.number("BYXD") == -1)
        db.exec(QStringLiteral("update sf set SSJE=0, QFSL=0, WSQF=0, WSCQF=0, AQQF=0, CZF=0, WSZNJ=0, WSCZNJ=0, "
                               "AQZNJ=0, XFQF=0, ZNJ=0, SSSL=0, ZNYF=0 where rid=:r"),
                {{QStringLiteral(":r"), rid}});
}

Money ReceiptFeeSum(const ChargeRow& b)
{
    const double six = b.number("WSF") + b.number("WSQF") + b.number("WSCLF") + b.number("WSCQF") + b.number("AQF")
        + b.number("AQQF");
    return Money::fromDouble(six, Rounding::HalfAwayFromZero);
}

void CheckCashPrinting(const CashPaymentInput& in)
{
    const ScopedPrinterList once;
    if (in.printInvoice) {
        LoadTemplateOrThrow(QStringLiteral("发票"));
        printerIndex(in.invoicePrinter, "发票");
    }
    if (in.printReceipt && receiptFeesDue(in.bill)) {
        LoadTemplateOrThrow(QStringLiteral("代收票"));
        printerIndex(in.receiptPrinter, "代收票");
    }
}

CommittedPayment CommitCashPayment(Db& db, const CashPaymentInput& in)
{
    if (!in.station.valid())
        throw UserError(StationNameWarning());
    if (const QString refusal = TenderedRefusal(AmountDue(in.bill), in.tendered); !refusal.isEmpty())
        throw UserError(refusal);
    if (!NumberBoxValue(in.invoiceBox))
        throw UserError(QStringLiteral("发票编号必须是数字！"));
    if ((HasSurcharges(in.bill) || receiptFeesDue(in.bill)) && !NumberBoxValue(in.receiptBox))
        throw UserError(QStringLiteral("代收票号必须是数字！"));
    if (!in.businessDate.isValid())
        throw UserError(QStringLiteral("汇总月份不是有效的日期！"));

    CommittedPayment p;
    Transaction t(db);
    // A month-end holding the bill rows whole is waited for here, before the row is locked:
    // taking the row first and meeting it at the update would be a deadlock.
    db.lockRowWrites(QStringLiteral("sf"));
    // The row under its lock: a second workstation paying it waits here and is then refused.
    QSqlQuery q = db.query(QStringLiteral("select * from sf where rid=:r%1").arg(db.dialect().rowLockSuffix()),
                           {{QStringLiteral(":r"), in.bill.value("rid")}});
    if (!q.next())
        throw UserError(QStringLiteral("该用户的资料已不存在，请重新查询！"));
    p.bill = ChargeRow::fromRecord(q.record());
    q.finish();
    QString refusal = PayabilityMessage(p.bill, true);
    if (refusal.isEmpty() && PaidToday(db, p.bill, in.now.date().month(), in.now.date()))
        refusal = DuplicatePaymentMessage();
    if (!refusal.isEmpty())
        throw UserError(refusal);
    // The money in the till is what the dialog showed: a row changed meanwhile is not taken.
    if (AmountDue(p.bill) != AmountDue(in.bill))
        throw AmountChangedError(QStringLiteral("该用户的收费金额已由%1变为%2，请按新的金额收款后再确认！")
                                     .arg(AmountDue(in.bill).format00(), AmountDue(p.bill).format00()),
                                 p.bill);

    const int sheets = in.printInvoice ? int(InvoiceSlices(InvoiceTotal(p.bill)).size()) : 0;
    QString invoiceBox = in.invoiceBox;
    ClaimDocumentNumbers(db, departmentCounter(in.departmentCode, in.station.invoiceColumn()), invoiceBox, sheets);
    p.invoiceNumber = PadDocumentNumber(invoiceBox.trimmed(), 7);
    QStringList numbers{p.invoiceNumber};
    const qint64 first = *NumberBoxValue(invoiceBox);
    for (int k = 1; k < sheets; ++k)
        numbers << PadDocumentNumber(QString::number(first + k), 7);
    if (sheets > 0)
        CheckInvoiceNumbersUnused(db, numbers, in.businessDate, in.departmentCode, in.station.stationNo);
    p.journalInvoices = numbers.join(QLatin1Char(';'));
    p.nextInvoiceNo = sheets > 0 ? QString::number(first + sheets) : invoiceBox;

    p.receiptDue = in.printReceipt && receiptFeesDue(p.bill);
    QString receiptBox = in.receiptBox;
    if (NumberBoxValue(receiptBox))
        ClaimDocumentNumbers(db, departmentCounter(in.departmentCode, in.station.receiptColumn()), receiptBox,
                             p.receiptDue ? 1 : 0);
    p.receiptNumber = receiptBox.trimmed();
    if (p.receiptDue)
        CheckReceiptNumberUnused(db, PadDocumentNumber(p.receiptNumber, 7), in.businessDate, in.departmentCode,
                                 in.station.stationNo);
    p.nextReceiptNo = p.receiptDue ? AdvanceNumberText(receiptBox) : receiptBox;

    CashRecord record;
    record.bill = p.bill;
    record.businessDate = in.businessDate;
    record.paidAt = in.now.time();
    record.invoiceNumbers = p.journalInvoices;
    record.receiptNumber = p.receiptNumber;
    record.cheque = in.paymentKind != QStringLiteral("现金收费");
    record.operatorName = in.operatorName;
    record.stationNo = in.station.stationNo;
    record.cashBankCode = in.station.cashBankCode;
    record.departmentCode = in.departmentCode;
    PaidMarks marks;
    marks.journalRid = AppendCashRecord(db, record);
    marks.journalMonth = in.businessDate.month();
    marks.sfbz = in.paymentKind == QStringLiteral("现金支票") ? 9 : 2;
    marks.paidOn = in.now.date();
    marks.invoiceNumber = p.invoiceNumber;
    if (p.bill.number("WSF") != 0)
        marks.receiptNumber = p.receiptNumber;
    MarkBillRowPaid(db, p.bill, marks);
    t.commit();
    return p;
}

QStringList PrintCashDocuments(const CashPaymentInput& in, const CommittedPayment& p)
{
    const ScopedPrinterList once;
    QStringList errors;
    if (in.printInvoice) {
        try {
            QString box = p.invoiceNumber;
            FillWaterInvoice(p.bill,
                             WaterInvoiceOptions::cash(in.now.date(), in.station.deptPhone, in.operatorCode, {},
                                                       in.invoicePrinter.trimmed().toInt()),
                             box);
        } catch (const UserError& e) {
            errors << e.message();
        }
    }
    if (p.receiptDue) {
        try {
            PrintReceipt(CounterReceiptHost(p.bill, in.now, in.station, in.operatorCode, in.receiptPrinter.trimmed().toInt()), true);
        } catch (const UserError& e) {
            errors << e.message();
        }
    }
    return errors;
}

CashPaymentResult PayCash(Db& db, const CashPaymentInput& in)
{
    CheckCashPrinting(in);
    CashPaymentResult r;
    r.payment = CommitCashPayment(db, in);
    r.printErrors = PrintCashDocuments(in, r.payment);
    return r;
}

} // namespace ravik
