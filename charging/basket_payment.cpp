#include "charging/basket_payment.h"

#include "charging/cash_journal.h"
#include "charging/cash_payment.h"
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

Money basketMoney(const QString& text)
{
    return Money::parse(text, Rounding::HalfAwayFromZero).value_or(Money());
}

Money storedMoney(const QVariant& v)
{
    return Money::fromDouble(v.isNull() ? 0.0 : v.toDouble(), Rounding::HalfAwayFromZero);
}

} // namespace

std::optional<Money> BasketChange(const QString& basketTotal, const QString& tendered)
{
    return ChangeFor(basketMoney(basketTotal), tendered);
}

BasketPaymentResult PayBasket(Db& db, const BasketPaymentInput& in)
{
    if (const QString refusal = TenderedRefusal(basketMoney(in.basketTotal), in.tendered); !refusal.isEmpty())
        throw UserError(refusal);
    if (!in.station.valid())
        throw UserError(StationNameWarning());
    if (!NumberBoxValue(in.invoiceBox))
        throw UserError(QStringLiteral("发票编号必须是数字！"));
    if (!NumberBoxValue(in.receiptBox))
        throw UserError(QStringLiteral("代收票号必须是数字！"));
    LoadTemplateOrThrow(QStringLiteral("发票"));
    LoadTemplateOrThrow(QStringLiteral("代收票"));
    for (int index : {in.invoicePrinter, in.receiptPrinter})
        if (index < 0 || index >= PrinterNames().size())
            throw UserError(QStringLiteral("打印机号%1不在打印机列表中！").arg(index));

    const BankNames banks = LoadBankNames(db);
    BasketPaymentResult r;
    QString invoiceBox = in.invoiceBox, receiptBox = in.receiptBox;
    const QString basket = in.station.basketTable();
    QList<std::pair<QVariant, QString>> rows; // basket rid, meter
    QSqlQuery q = db.query(QStringLiteral("select rid, SBBH from %1 where bmdm=:d order by rid").arg(basket),
                           {{QStringLiteral(":d"), in.departmentCode}});
    while (q.next())
        rows.append({q.value(0), q.value(1).toString().trimmed()});
    q.finish();

    const QString lock = db.dialect().rowLockSuffix();
    for (const auto& [basketRid, meter] : rows) {
        // Another counter waiting to take a payment gets in between two rows.
        db.giveWritersTheirTurn();
        ChargeRow bill;
        QString invoiceNumber;
        bool receiptDue = false;
        try {
            Transaction t(db);
            // A month-end holding the bill rows whole is waited for first, saying so.
            db.lockRowWrites(QStringLiteral("sf"));
            const auto passOver = [&](const QString& reason) {
                ++r.passedOver;
                r.passedOverReasons << QStringLiteral("水表%1：%2").arg(meter, reason);
            };
            // The basket row and then its bill row, each under its lock: a second workstation
            // paying the same basket or the same account waits here, then finds it paid.
            QSqlQuery kept = db.query(QStringLiteral("select SSJE from %1 where rid=:r%2").arg(basket, lock),
                                      {{QStringLiteral(":r"), basketRid}});
            if (!kept.next()) {
                passOver(QStringLiteral("已不在多户收费表中"));
                continue;
            }
            const Money shown = storedMoney(kept.value(0));
            kept.finish();
            QSqlQuery b = db.query(QStringLiteral("select * from sf where sbbh=:a and bmdm=:d order by rid limit 1%1").arg(lock),
                                   {{QStringLiteral(":a"), meter}, {QStringLiteral(":d"), in.departmentCode}});
            if (!b.next()) {
                passOver(QStringLiteral("该用户的资料已不存在")); // the meter is gone: its basket row stays
                continue;
            }
            bill = ChargeRow::fromRecord(b.record());
            b.finish();
            if (const QString refusal = CheckPayable(db, bill, false, in.now.date().month(), in.now.date());
                !refusal.isEmpty()) {
                passOver(refusal);
                continue;
            }
            // The clerk took the basket's total: a row whose amount changed since it was added is
            // not taken at another amount.
            if (const Money current = storedMoney(bill.value("SSJE")); current != shown) {
                passOver(QStringLiteral("收费金额已由%1变为%2").arg(shown.format00(), current.format00()));
                continue;
            }
            const int sheets = int(InvoiceSlices(InvoiceTotal(bill)).size());
            ClaimDocumentNumbers(db, departmentCounter(in.departmentCode, in.station.invoiceColumn()), invoiceBox, sheets);
            const qint64 first = *NumberBoxValue(invoiceBox);
            invoiceNumber = PadDocumentNumber(invoiceBox.trimmed(), 7);
            QStringList numbers{invoiceNumber};
            for (int k = 1; k < sheets; ++k)
                numbers << PadDocumentNumber(QString::number(first + k), 7);
            CheckInvoiceNumbersUnused(db, numbers, in.businessDate, in.departmentCode, in.station.stationNo);
            receiptDue = ReceiptFeeSum(bill) > Money();
            ClaimDocumentNumbers(db, departmentCounter(in.departmentCode, in.station.receiptColumn()), receiptBox,
                                 receiptDue ? 1 : 0);
            const QString receiptNumber = receiptBox.trimmed();
            if (receiptDue)
                CheckReceiptNumberUnused(db, PadDocumentNumber(receiptNumber, 7), in.businessDate,
                                         in.departmentCode, in.station.stationNo);

            CashRecord record;
            record.bill = bill;
            record.businessDate = in.businessDate;
            record.paidAt = in.now.time();
            record.invoiceNumbers = numbers.join(QLatin1Char(';'));
            record.receiptNumber = receiptNumber;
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
            marks.invoiceNumber = invoiceNumber;
            marks.receiptNumber = receiptNumber;
            MarkBillRowPaid(db, bill, marks);
            db.exec(QStringLiteral("delete from %1 where rid=:r").arg(basket), {{QStringLiteral(":r"), basketRid}});
            t.commit();
            invoiceBox = QString::number(first + sheets);
            if (receiptDue)
                receiptBox = AdvanceNumberText(receiptBox);
            r.nextInvoiceNo = invoiceBox;
            r.nextReceiptNo = receiptBox;
            ++r.paid;
            r.lastMeter = meter;
        } catch (const UserError& e) {
            r.error = e.message();
            break;
        }
        // Printed after the row is safely paid; a failed print stops the loop and is reported.
        try {
            WaterInvoiceOptions o = WaterInvoiceOptions::cash(in.now.date(), in.station.deptPhone, in.operatorCode,
                                                              banks, in.invoicePrinter);
            o.bankName = WaterInvoiceOptions::BankName::ClearThenFill; // the bank name stays on this invoice
            o.customPaper = false;
            QString box = invoiceNumber;
            FillWaterInvoice(bill, o, box);
            if (receiptDue)
                PrintReceipt(CounterReceiptHost(bill, in.now, in.station, in.operatorCode, in.receiptPrinter), false);
        } catch (const UserError& e) {
            r.error = QStringLiteral("收费已保存，但打印未完成：") + e.message();
            break;
        }
    }
    if (r.nextInvoiceNo.isEmpty()) {
        r.nextInvoiceNo = invoiceBox;
        r.nextReceiptNo = receiptBox;
    }
    return r;
}

QString BasketPaymentReport(const BasketPaymentResult& r)
{
    QStringList lines;
    if (!r.passedOverReasons.isEmpty())
        lines << QStringLiteral("以下用户没有收费：") << r.passedOverReasons;
    if (!r.error.isEmpty())
        lines << r.error;
    return lines.join(QLatin1Char('\n'));
}

} // namespace ravik
