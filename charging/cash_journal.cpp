#include "charging/cash_journal.h"

#include "charging/counter_station.h"
#include "core/db/db.h"
#include "core/db/schema.h"
#include "core/text/money.h"
#include "printing/document_numbers.h"

namespace ravik {

namespace {

// Copied from the bill row as they stand (NULL stays NULL).
const char* const kCopied[] = {"XLBH", "SBBH", "YHMC", "YHDZ", "YSXZ", "YHXZ", "SFDJ", "FJFL", "WSCLFL", "SZYFL",
                               "AQFL", "BWHF", "ZNJ", "ZNYF", "BYSF", "FJF", "WSCLF", "WSCQF", "WSCZNJ", "CZF",
                               "AQF", "AQQF", "AQZNJ", "SSJE", "SYXD", "BYXD", "BYYS", "QFSL", "SBKJ", "HBSL",
                               "SSSL", "WSF", "WSQF", "WSFL", "WSZNJ", "XFSB", "XFSL", "XFJE", "XFQF"};

} // namespace

bool HasSurcharges(const ChargeRow& b)
{
    const double sum = b.number("WSF") + b.number("WSQF") + b.number("AQF") + b.number("AQQF") + b.number("WSCLF")
        + b.number("WSCQF") + b.number("WSZNJ") + b.number("AQZNJ") + b.number("WSCZNJ");
    return !Money::fromDouble(sum, Rounding::HalfAwayFromZero).isZero();
}

qint64 AppendCashRecord(Db& db, const CashRecord& r)
{
    QStringList columns, params;
    Binds binds;
    auto add = [&](const QString& column, const QVariant& value) {
        columns << column;
        params << QStringLiteral(":p%1").arg(params.size());
        binds.insert(params.last(), value);
    };
    for (const char* c : kCopied) {
        const QString column = QString::fromLatin1(c);
        const QVariant v = r.bill.value(column);
        add(column, v.isValid() && !v.isNull() ? (v.typeId() == QMetaType::QString ? QVariant(v.toString().trimmed()) : v)
                                               : QVariant());
    }
    add(QStringLiteral("FPBH"), r.invoiceNumbers);
    add(QStringLiteral("SKY"), r.operatorName);
    add(QStringLiteral("SZCZ"), r.stationNo.isEmpty() ? QVariant() : QVariant(r.stationNo.toInt()));
    add(QStringLiteral("ZFFS"), r.cheque ? 1 : 0);
    add(QStringLiteral("ZRYH"), r.cashBankCode.isEmpty() ? QVariant() : QVariant(r.cashBankCode));
    add(QStringLiteral("WSFP"), HasSurcharges(r.bill) ? QVariant(PadDocumentNumber(r.receiptNumber, 7)) : QVariant());
    add(QStringLiteral("SFSJ"), r.paidAt.toString(QStringLiteral("HH:mm:ss")));
    add(QStringLiteral("SFRQ"), db.dateValue(r.businessDate));
    add(QStringLiteral("BMDM"), r.departmentCode);
    QSqlQuery q = db.query(QStringLiteral("insert into %1 (%2) values (%3) returning rid")
                               .arg(monthTable(QStringLiteral("xjk"), r.businessDate.month()),
                                    columns.join(QLatin1Char(',')), params.join(QLatin1Char(','))),
                           binds);
    if (!q.next())
        throw DbError(QStringLiteral("收费记录没有写入"));
    return q.value(0).toLongLong();
}

namespace {

// Every text of `column` that holds `number` as one of its parts: the number alone, or a run of
// consecutive numbers ("N;N+1;…", each padded as the payment pads it) that contains it and fits
// the column. These are the forms the journal's writers store, so the journal's index on the
// column finds the rows by exact value instead of reading the month's rows.
QStringList textsHolding(const QString& table, const QString& column, const QString& number)
{
    QStringList texts{number};
    const std::optional<qint64> value = NumberBoxValue(number);
    const TableDef* t = findTable(table);
    const ColumnDef* c = t ? t->column(column) : nullptr;
    if (!value || !c || PadDocumentNumber(QString::number(*value), 7) != number)
        return texts;
    for (int length = 2;; ++length) {
        bool fitted = false;
        for (qint64 first = *value - length + 1; first <= *value; ++first) {
            if (first < 0)
                continue;
            QStringList run;
            for (int k = 0; k < length; ++k)
                run << PadDocumentNumber(QString::number(first + k), 7);
            const QString text = run.join(QLatin1Char(';'));
            if (text.size() > c->width)
                continue;
            texts << text;
            fitted = true;
        }
        if (!fitted)
            return texts;
    }
}

// Who holds `number` in `column` ("N" or "N;N+1;…") in the department's journal of the month:
// the station of the first such row ("二号机"), or the row itself for a row of no station;
// empty when none. A row of `stationNo` itself counts unless it carries `ownFirst`: the
// station's payments without a printed invoice record the number the station issues next
// without issuing it, and its next payment prints it.
QString holderOf(Db& db, const QString& column, const QString& number, const QDate& businessDate, const QString& dept,
                 const QString& stationNo, const QString& ownFirst)
{
    const QDate first(businessDate.year(), businessDate.month(), 1);
    const QString journal = monthTable(QStringLiteral("xjk"), businessDate.month());
    Binds binds{{QStringLiteral(":d"), dept},
                {QStringLiteral(":a"), db.dateValue(first)},
                {QStringLiteral(":b"), db.dateValue(first.addMonths(1))},
                {QStringLiteral(":s"), stationNo.toInt()}};
    QStringList holders;
    for (const QString& text : textsHolding(journal, column, number)) {
        holders << QStringLiteral(":n%1").arg(holders.size());
        binds.insert(holders.last(), text);
    }
    QString own = QStringLiteral("1=1");
    if (number == ownFirst) {
        own = QStringLiteral("(SZCZ is null or SZCZ<>:s or %1<>:own)").arg(column);
        binds.insert(QStringLiteral(":own"), ownFirst);
    }
    QSqlQuery q = db.query(QStringLiteral("select SZCZ, SBBH, SFRQ, SKY from %1 where %2 in (%3) and bmdm=:d and sfrq>=:a and sfrq<:b "
                                          "and %4 order by rid limit 1")
                               .arg(journal, column, holders.join(QLatin1Char(',')), own),
                           binds);
    if (!q.next())
        return {};
    if (!q.value(0).isNull())
        return StationNameOf(QString::number(q.value(0).toInt()));
    return QStringLiteral("水表%1的收费记录（%2，%3）")
        .arg(q.value(1).toString().trimmed(), Db::toDate(q.value(2)).toString(QStringLiteral("yyyy-MM-dd")),
             q.value(3).toString().trimmed());
}

} // namespace

void CheckInvoiceNumbersUnused(Db& db, const QStringList& numbers, const QDate& businessDate, const QString& dept,
                               const QString& stationNo)
{
    for (const QString& number : numbers) {
        const QString holder = holderOf(db, QStringLiteral("FPBH"), number, businessDate, dept, stationNo, numbers.value(0));
        if (!holder.isEmpty())
            throw UserError(QStringLiteral("发票号%1已由%2使用，请改正发票编号！").arg(number, holder));
    }
}

void CheckReceiptNumberUnused(Db& db, const QString& number, const QDate& businessDate, const QString& dept,
                              const QString& stationNo)
{
    const QString holder = holderOf(db, QStringLiteral("WSFP"), number, businessDate, dept, stationNo, number);
    if (!holder.isEmpty())
        throw UserError(QStringLiteral("代收票号%1已由%2使用，请改正代收票号！").arg(number, holder));
}

QString JournalRowCarrying(Db& db, const QString& table, const QString& column, const QString& number, const QDate& day,
                           const QString& dept, const QVariant& exceptRid)
{
    QString exact = number; // the number as itself, never as a pattern
    exact.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('%'), QStringLiteral("\\%")).replace(QLatin1Char('_'), QStringLiteral("\\_"));
    Binds b{{QStringLiteral(":d"), dept},
            {QStringLiteral(":r"), exceptRid},
            {QStringLiteral(":n"), QStringLiteral("%;") + exact + QStringLiteral(";%")}};
    // The table holds its month of every year: the day's year decides, when the row has a day.
    QString month;
    if (day.isValid()) {
        const QDate first(day.year(), day.month(), 1);
        month = QStringLiteral(" and sfrq>=:a and sfrq<:b");
        b.insert(QStringLiteral(":a"), db.dateValue(first));
        b.insert(QStringLiteral(":b"), db.dateValue(first.addMonths(1)));
    }
    QSqlQuery q = db.query(QStringLiteral("select SBBH, SFRQ, SKY from %1 where coalesce(bmdm,'')=:d%2 and rid<>:r "
                                          "and (';' || %3 || ';') like :n escape '\\' order by rid limit 1")
                               .arg(table, month, column),
                           b);
    if (!q.next())
        return {};
    return QStringLiteral("水表%1的收费记录（%2，%3）")
        .arg(q.value(0).toString().trimmed(), Db::toDate(q.value(1)).toString(QStringLiteral("yyyy-MM-dd")),
             q.value(2).toString().trimmed());
}

} // namespace ravik
