#include "collection/collection_store.h"

#include "core/db/counter.h"
#include "core/db/dialect.h"

#include <QSqlQuery>

namespace ravik {

CollectionPeriod CollectionPeriod::ofDay(const QDate& day)
{
    CollectionPeriod p;
    p.year = day.year();
    p.month = day.month();
    p.start = QDate(p.year, p.month, 1);
    p.end = p.start.addMonths(1);
    return p;
}

std::optional<CollectionPeriod> CollectionPeriod::fromText(const QString& yyyymm)
{
    const QString t = yyyymm.trimmed();
    if (t.size() != 6)
        return std::nullopt;
    bool okYear = false, okMonth = false;
    const int year = t.left(4).toInt(&okYear);
    const int month = t.mid(4, 2).toInt(&okMonth);
    if (!okYear || !okMonth || year < 1 || month < 1 || month > 12)
        return std::nullopt;
    return ofDay(QDate(year, month, 1));
}

CollectionPeriod CollectionPeriod::previous() const { return ofDay(start.addMonths(-1)); }

QString CollectionPeriod::text() const
{
    return QStringLiteral("%1%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}

QString collectionDocumentNumber(qint64 counter) { return QStringLiteral("W0") + QString::number(counter); }

QString collectionItemNumber(const QString& document, int sequence)
{
    return document + QLatin1Char('(') + QString::number(sequence) + QLatin1Char(')');
}

QString itemsOfDocumentCondition(const QString& document, Binds& binds, const QString& column)
{
    // An exact prefix comparison rather than LIKE: the number never acts as a pattern.
    const QString prefix = document + QLatin1Char('(');
    binds.insert(QStringLiteral(":itemprefix"), prefix);
    binds.insert(QStringLiteral(":itemprefixlen"), prefix.size());
    return QStringLiteral("substr(%1, 1, :itemprefixlen) = :itemprefix").arg(column);
}

QString takeCollectionDocumentNumber(Db& db, const QString& departmentCode)
{
    const auto taken = takeNextNumbers(db, departmentCounter(departmentCode, QStringLiteral("BMWYP")));
    if (!taken)
        throw UserError(QStringLiteral("找不到本部门的营业资料，无法编委邮单号！"));
    const QString number = collectionDocumentNumber(taken->first);
    if (number.size() > 8)
        throw UserError(QStringLiteral("委邮单号%1超过8位，请先调整本部门的委邮单计数！").arg(number));
    return number;
}

void lockCollectionTables(Db& db, const CollectionPeriod& period)
{
    if (const QString lock = db.dialect().lockTableStatement(period.documents()); !lock.isEmpty())
        db.exec(lock);
}

const QStringList& itemColumnsFromBill()
{
    static const QStringList c = {
        "XLBH", "SBBH",  "YHMC",  "YHDZ",   "YHDH",  "YSXZ", "YHXZ", "SKFS", "JBDS", "KHQC", "KHYH", "YHZH",
        "SFDJ", "FJFL",  "WSCLFL", "SZYFL", "AQFL",  "WSFL", "ZNJ",  "WSZNJ", "ZNYF", "FJF",  "WSCLF", "WSCQF",
        "WSCZNJ", "CZF", "AQF",   "AQQF",   "AQZNJ", "SSJE", "SFBZ", "SYXD", "BYXD", "BYYS", "CBRQ", "SBKJ",
        "CBBZ", "HBSL",  "QFSL",  "SSSL",   "BEZU",  "BYSF", "XFSL", "XFJE", "xfqf"};
    return c;
}

const QStringList& itemColumnsCarried()
{
    static const QStringList c = {
        "WYDH", "FPBH", "XLBH", "SBBH", "YHMC", "YHDZ", "YHDH", "YSXZ", "YHXZ", "SKFS", "JBDS", "KHQC", "KHYH",
        "ZRYH", "YHZH", "SFDJ", "FJFL", "WSCLFL", "SZYFL", "AQFL", "WSFL", "ZNJ", "WSZNJ", "WSF", "WSQF", "ZNYF",
        "FJF", "WSCLF", "WSCQF", "WSCZNJ", "CZF", "AQF", "AQQF", "AQZNJ", "SSJE", "SFBZ", "SYXD", "BYXD", "BYYS",
        "CBRQ", "SBKJ", "CBBZ", "HBSL", "QFSL", "SSSL", "BEZU", "BYSF", "XFJE", "xfqf", "KPBZ", "WPBZ", "WSFP"};
    return c;
}

void insertItemFromBill(Db& db, const CollectionPeriod& period, qint64 billRid, const NewItem& item)
{
    const QString cols = itemColumnsFromBill().join(QLatin1Char(','));
    const QString sql = QStringLiteral("insert into %1 (WYDH, ZRYH, SFRQ, bmdm, %2) select :w, :z, :d, %3, %2 from sf where rid = :r")
                            .arg(period.items(), cols, item.office ? QStringLiteral(":o") : QStringLiteral("BMDM"));
    Binds b{{":w", item.number},
            {":z", item.receivingBank.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(item.receivingBank)},
            {":d", db.dateValue(item.built)},
            {":r", billRid}};
    if (item.office)
        b.insert(":o", *item.office);
    db.exec(sql, b);
}

QString receivingBankOf(Db& db, const QString& code)
{
    if (code.isEmpty())
        return {};
    return db.scalar(QStringLiteral("select ZRYH from BANKCODE where CODE = :c order by rid limit 1"), {{":c", code}})
        .toString();
}

PayerRows readPayerRows(QSqlQuery& query)
{
    PayerRows p;
    while (query.next()) {
        if (p.rows.empty()) {
            p.holder = query.value(1);
            p.bank = query.value(2);
        }
        p.rows.emplace_back(query.value(0).toLongLong(), query.value(2).toString());
    }
    query.finish();
    return p;
}

BillSums sumBillRows(Db& db, const std::vector<qint64>& rids, const QStringList& columns)
{
    BillSums s;
    if (rids.empty())
        return s;
    QStringList list;
    for (qint64 rid : rids)
        list << QString::number(rid);
    QStringList sums;
    for (const QString& c : columns)
        sums << QStringLiteral("sum(%1)").arg(c);
    QSqlQuery q = db.query(QStringLiteral("select count(*), %1 from sf where rid in (%2)").arg(sums.join(','), list.join(',')));
    if (q.next()) {
        s.count = q.value(0).toInt();
        for (int i = 0; i < columns.size(); ++i)
            s.sums.insert(columns[i], q.value(1 + i));
    }
    return s;
}

void insertCollectionDocument(Db& db, const CollectionPeriod& period, const QString& number, int count,
                              const PayerRows& payer, const QString& account, const QString& receivingBank,
                              const QDate& day, const QList<std::pair<QString, QVariant>>& sums)
{
    const QVariant nullText{QMetaType(QMetaType::QString)};
    QStringList cols = {"WYDH", "DZZS", "KHQC", "KHYH", "YHZH", "ZRYH", "WYRQ"};
    Binds b{{":WYDH", number},
            {":DZZS", count},
            {":KHQC", payer.holder.isNull() ? nullText : payer.holder},
            {":KHYH", payer.bank.isNull() ? nullText : payer.bank},
            {":YHZH", account},
            {":ZRYH", receivingBank.isEmpty() ? nullText : QVariant(receivingBank)},
            {":WYRQ", db.dateValue(day)}};
    for (const auto& [column, value] : sums) {
        cols << column;
        b.insert(QLatin1Char(':') + column, value);
    }
    QStringList holders;
    for (const QString& c : cols)
        holders << QLatin1Char(':') + c;
    db.exec(QStringLiteral("insert into %1 (%2) values (%3)").arg(period.documents(), cols.join(','), holders.join(',')), b);
}

} // namespace ravik
