#include "charging/basket_payment.h"

#include "charging/cash_journal.h"
#include "charging/cash_payment.h"
#include "core/db/counter.h"
#include "core/db/db.h"
#include "core/report/printers.h"
#include "core/report/report.h"
#include "printing/document_numbers.h"
#include "printing/receipts.h"
#include "printing/water_invoice.h"

namespace ravik {

std::optional<Money> BasketChange(const QString& basketTotal, const QString& tendered)
{
    return ChangeFor(Money::parse(basketTotal, Rounding::HalfAwayFromZero).value_or(Money()), tendered);
}

BasketPaymentResult PayBasket(Db& db, const BasketPaymentInput& in)
{
    if (!BasketChange(in.basketTotal, in.tendered))
        throw UserError(InsufficientAmountMessage());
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

    for (const auto& [basketRid, meter] : rows) {
        ChargeRow bill;
        QString invoiceNumber;
        bool receiptDue = false;
        try {
            Transaction t(db);
            QSqlQuery b = db.query(QStringLiteral("select * from sf where sbbh=:a and bmdm=:d order by rid limit 1"),
                                   {{QStringLiteral(":a"), meter}, {QStringLiteral(":d"), in.departmentCode}});
            if (!b.next()) {
                ++r.passedOver; // the meter is gone: its basket row stays
                continue;
            }
            bill = ChargeRow::fromRecord(b.record());
            b.finish();
            const int sheets = int(InvoiceSlices(InvoiceTotal(bill)).size());
            ClaimDocumentNumbers(db, departmentCounter(in.departmentCode, in.station.invoiceColumn()), invoiceBox, sheets);
            const qint64 first = *NumberBoxValue(invoiceBox);
            invoiceNumber = PadDocumentNumber(invoiceBox.trimmed(), 7);
            QStringList numbers{invoiceNumber};
            for (int k = 1; k < sheets; ++k)
                numbers << PadDocumentNumber(QString::number(first + k), 7);
            receiptDue = ReceiptFeeSum(bill) > Money();
            ClaimDocumentNumbers(db, departmentCounter(in.departmentCode, in.station.receiptColumn()), receiptBox,
                                 receiptDue ? 1 : 0);
            const QString receiptNumber = receiptBox.trimmed();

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
            AppendCashRecord(db, record);
            db.exec(QStringLiteral("update sf set SFBZ=:s, SFRQ=:d, FPBH=:f, WSFP=:w where rid=:r"),
                    {{QStringLiteral(":s"), in.paymentKind == QStringLiteral("现金支票") ? 9 : 2},
                     {QStringLiteral(":d"), db.dateValue(in.now.date())}, {QStringLiteral(":f"), invoiceNumber},
                     {QStringLiteral(":w"), receiptNumber}, {QStringLiteral(":r"), bill.value("rid")}});
            if (bill.number("BYXD") == -1)
                db.exec(QStringLiteral("update sf set SSJE=0, QFSL=0, WSQF=0, WSCQF=0, AQQF=0, CZF=0, WSZNJ=0, WSCZNJ=0, "
                                       "AQZNJ=0, XFQF=0, ZNJ=0, SSSL=0, ZNYF=0 where rid=:r"),
                        {{QStringLiteral(":r"), bill.value("rid")}});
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

} // namespace ravik
