#include "collection/collection_store.h"

#include "core/db/counter.h"
#include "core/db/dialect.h"

#include <QSet>
#include <algorithm>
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

QStringList takeCollectionDocumentNumbers(Db& db, const QString& departmentCode, int count)
{
    if (count <= 0)
        return {};
    const auto taken = takeNextNumbers(db, departmentCounter(departmentCode, QStringLiteral("BMWYP")), count);
    if (!taken)
        throw UserError(QStringLiteral("找不到本部门的营业资料，无法编委邮单号！"));
    QStringList numbers;
    for (int i = 0; i < count; ++i) {
        const QString number = collectionDocumentNumber(taken->first + i);
        if (number.size() > 8)
            throw UserError(QStringLiteral("委邮单号%1超过8位，请先调整本部门的委邮单计数！").arg(number));
        numbers << number;
    }
    return numbers;
}

QString takeCollectionDocumentNumber(Db& db, const QString& departmentCode)
{
    return takeCollectionDocumentNumbers(db, departmentCode, 1).first();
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

void insertItemsFromBills(Db& db, const CollectionPeriod& period, const QDate& built,
                          const std::optional<QString>& office, const std::vector<BillItem>& items)
{
    if (items.empty())
        return;
    const QString cols = itemColumnsFromBill().join(QLatin1Char(','));
    // The item keeps the row's state from before it went into collection. A row at 7 here is
    // taken again after the document that held it was built anew (a second bookkeeping run): it
    // came into collection from 0, so both runs leave the same item.
    QStringList values = itemColumnsFromBill();
    for (QString& v : values)
        if (v.compare(QLatin1String("SFBZ"), Qt::CaseInsensitive) == 0)
            v = QStringLiteral("case when SFBZ = 7 then 0 else SFBZ end");
    // One statement for the lot: each row's number and receiving bank picked by its rid, the
    // items appended in the order given.
    Binds b{{":d", db.dateValue(built)}};
    if (office)
        b.insert(":o", *office);
    QString numbers = QStringLiteral("case rid"), banks = QStringLiteral("case rid"), order = QStringLiteral("case rid"),
            rids;
    for (size_t i = 0; i < items.size(); ++i) {
        const QString rid = QString::number(items[i].billRid);
        numbers += QStringLiteral(" when %1 then :w%2").arg(rid).arg(i);
        banks += QStringLiteral(" when %1 then :z%2").arg(rid).arg(i);
        order += QStringLiteral(" when %1 then %2").arg(rid).arg(i);
        rids += (i ? QStringLiteral(",") : QString()) + rid;
        b.insert(QStringLiteral(":w%1").arg(i), items[i].number);
        b.insert(QStringLiteral(":z%1").arg(i), items[i].receivingBank.isEmpty() ? QVariant(QMetaType(QMetaType::QString))
                                                                                   : QVariant(items[i].receivingBank));
    }
    const QString end = QStringLiteral(" end");
    db.exec(QStringLiteral("insert into %1 (WYDH, ZRYH, SFRQ, bmdm, %2) select %3, %4, :d, %5, %6 from sf where rid in (%7) "
                           "order by %8")
                .arg(period.items(), cols, numbers + end, banks + end, office ? QStringLiteral(":o") : QStringLiteral("BMDM"),
                     values.join(QLatin1Char(',')), rids, order + end),
            b);
}

void insertItemFromBill(Db& db, const CollectionPeriod& period, qint64 billRid, const NewItem& item)
{
    insertItemsFromBills(db, period, item.built, item.office, {{billRid, item.number, item.receivingBank}});
}

namespace {
// A bill and its items share the meter, the reading day, the two readings and the volume. The
// reading day alone does not tell two months' bills apart: the month-end keeps it on a row read
// within the month carried, while it moves the readings on and clears the volume.
QString billKey(const QSqlQuery& q, int first)
{
    const QVariant readingDay = q.value(first + 1);
    return q.value(first).toString().trimmed() + QChar(0x1f)
           + (readingDay.isNull() ? QString() : Db::toDateTime(readingDay).toString(Qt::ISODate)) + QChar(0x1f)
           + QString::number(q.value(first + 2).toDouble()) + QChar(0x1f) + QString::number(q.value(first + 3).toDouble())
           + QChar(0x1f) + QString::number(q.value(first + 4).toDouble());
}
} // namespace

namespace {
// ` and SBBH in (...)` over `meters`, its values put into `binds`; empty for every meter.
QString ofMetersCondition(const QStringList& meters, Binds& binds)
{
    if (meters.isEmpty())
        return {};
    QStringList holders;
    for (int i = 0; i < meters.size(); ++i) {
        holders << QStringLiteral(":m%1").arg(i);
        binds.insert(holders.last(), meters[i]);
    }
    return QStringLiteral(" and SBBH in (%1)").arg(holders.join(QLatin1Char(',')));
}

// An item of a month table; `out` when it and its document are both unreturned.
struct ItemOf {
    int month = 0;
    qint64 rid = 0;
    QString number;
    QString document;
    QString bill;
    bool out = false;
};

// The items of every month table (of `meters` only, when given); with `outOnly`, only those out.
std::vector<ItemOf> itemsOf(Db& db, const QStringList& meters, bool outOnly)
{
    Binds binds;
    const QString ofMeters = ofMetersCondition(meters, binds);
    std::vector<ItemOf> items;
    for (int month = 1; month <= 12; ++month) {
        QSet<QString> unreturned;
        {
            QSqlQuery q = db.query(QStringLiteral("select WYDH from %1 where HDRQ is null").arg(monthTable(QStringLiteral("wyda"), month)));
            while (q.next())
                unreturned.insert(q.value(0).toString().trimmed());
        }
        if (outOnly && unreturned.isEmpty())
            continue;
        QSqlQuery q = db.query(QStringLiteral("select WYDH, SBBH, CBRQ, SYXD, BYXD, SSSL, rid, HDRQ from %1 where %2")
                                       .arg(monthTable(QStringLiteral("tsda"), month),
                                            outOnly ? QStringLiteral("HDRQ is null") : QStringLiteral("1 = 1"))
                                   + ofMeters,
                               binds);
        while (q.next()) {
            const QString number = q.value(0).toString().trimmed();
            const QString document = number.left(number.indexOf(QLatin1Char('(')));
            const bool out = q.value(7).isNull() && unreturned.contains(document);
            if (out || !outOnly)
                items.push_back({month, q.value(6).toLongLong(), number, document, billKey(q, 1), out});
        }
    }
    return items;
}

// The bill rows in collection (SFBZ 7) by their bill.
QHash<QString, QList<qint64>> billRowsInCollection(Db& db, const QStringList& meters, bool anyPaymentMethod)
{
    Binds binds;
    const QString ofMeters = ofMetersCondition(meters, binds);
    QHash<QString, QList<qint64>> bills;
    QSqlQuery q = db.query(QStringLiteral("select rid, SBBH, CBRQ, SYXD, BYXD, SSSL from sf where SFBZ = 7")
                               + (anyPaymentMethod ? QString() : QStringLiteral(" and (skfs=3 or skfs=4)")) + ofMeters,
                           binds);
    while (q.next())
        bills[billKey(q, 1)].append(q.value(0).toLongLong());
    return bills;
}
} // namespace

QHash<qint64, QString> billRowsOnUnreturnedDocuments(Db& db, const QStringList& meters, bool anyPaymentMethod)
{
    QHash<qint64, QString> on;
    const QHash<QString, QList<qint64>> bills = billRowsInCollection(db, meters, anyPaymentMethod);
    if (bills.isEmpty())
        return on;
    for (const ItemOf& item : itemsOf(db, meters, true)) {
        const auto bill = bills.constFind(item.bill);
        if (bill == bills.cend())
            continue;
        for (qint64 rid : *bill)
            if (!on.contains(rid))
                on.insert(rid, item.document);
    }
    return on;
}

QList<qint64> deleteItemsReleasingBills(Db& db, const CollectionPeriod& period, const QString& condition, const Binds& binds,
                                        const QString& refusal)
{
    struct Doomed {
        qint64 rid = 0;
        QString number;
        QString bill;
        bool out = false;
    };
    std::vector<Doomed> doomed;
    QStringList meters;
    {
        QSqlQuery q = db.query(QStringLiteral("select WYDH, SBBH, CBRQ, SYXD, BYXD, SSSL, rid, HDRQ from %1 where %2").arg(period.items(), condition),
                               binds);
        while (q.next()) {
            doomed.push_back({q.value(6).toLongLong(), q.value(0).toString().trimmed(), billKey(q, 1), q.value(7).isNull()});
            const QString meter = q.value(1).toString().trimmed();
            if (!q.value(1).isNull() && !meters.contains(meter))
                meters << meter;
        }
    }
    // The meters' bill rows are held until the commit: a month-end carrying one of them on
    // between the look below and the deletion would leave the item's bill held by nothing.
    db.lockRowWrites(QStringLiteral("sf"));
    if (!meters.isEmpty()) {
        Binds b;
        const QString ofMeters = ofMetersCondition(meters, b);
        QSqlQuery lock = db.query(QStringLiteral("select rid from sf where 1 = 1") + ofMeters + db.dialect().rowLockSuffix(), b);
        while (lock.next()) {
        }
    }
    // Any payment method: a row's method may have changed while it stood on the document.
    const QHash<QString, QList<qint64>> bills = meters.isEmpty() ? QHash<QString, QList<qint64>>() : billRowsInCollection(db, meters, true);
    const std::vector<ItemOf> items = meters.isEmpty() ? std::vector<ItemOf>() : itemsOf(db, meters, false);

    // An unreturned item is all that holds what its payer owes once its bill row is no longer
    // in collection with that bill (the month-end carried the row on, or a receipt marked it
    // collected and was undone); an item carried into another month's table is what the next
    // bookkeeping run carries again. Neither is deleted: nothing could put the money back.
    QStringList kept;
    for (const Doomed& d : doomed) {
        if (!d.out)
            continue;
        const bool carried = std::any_of(items.begin(), items.end(), [&](const ItemOf& i) {
            return i.month != period.month && i.number == d.number && i.bill == d.bill;
        });
        if (carried || !bills.contains(d.bill))
            kept << d.number;
    }
    if (!kept.isEmpty())
        throw UserError(refusal.contains(QLatin1String("%1")) ? refusal.arg(kept.join(QStringLiteral("、"))) : refusal);

    db.exec(QStringLiteral("delete from %1 where %2").arg(period.items(), condition), binds);

    // The rows in collection whose bill only the deleted items held go back to unpaid.
    QSet<qint64> gone;
    for (const Doomed& d : doomed)
        gone.insert(d.rid);
    QSet<QString> heldBefore, heldAfter;
    for (const ItemOf& i : items) {
        if (!i.out)
            continue;
        heldBefore.insert(i.bill);
        if (!(i.month == period.month && gone.contains(i.rid)))
            heldAfter.insert(i.bill);
    }
    QList<qint64> list;
    for (auto it = bills.cbegin(); it != bills.cend(); ++it)
        if (heldBefore.contains(it.key()) && !heldAfter.contains(it.key()))
            list << it.value();
    QList<qint64> released;
    if (list.isEmpty())
        return released;
    std::sort(list.begin(), list.end());
    QStringList rids;
    for (qint64 rid : list)
        rids << QString::number(rid);
    // our own keys, never outside input
    QSqlQuery q = db.query(QStringLiteral("update sf set SFBZ = 0 where SFBZ = 7 and rid in (%1) returning rid").arg(rids.join(',')));
    while (q.next())
        released << q.value(0).toLongLong();
    q.finish();
    std::sort(released.begin(), released.end());
    return released;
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

void insertCollectionDocuments(Db& db, const CollectionPeriod& period, const QDate& day,
                               const std::vector<NewDocument>& documents)
{
    // Some forty documents a statement: SQLite finds each named value by a walk along the
    // statement's names, so a statement of thousands of them costs their square.
    constexpr size_t kPerStatement = 40;
    if (documents.size() > kPerStatement) {
        for (size_t from = 0; from < documents.size(); from += kPerStatement)
            insertCollectionDocuments(db, period, day,
                                      std::vector<NewDocument>(documents.begin() + from,
                                                               documents.begin() + std::min(documents.size(), from + kPerStatement)));
        return;
    }
    if (documents.empty())
        return;
    const QVariant nullText{QMetaType(QMetaType::QString)};
    QStringList cols = {"WYDH", "DZZS", "KHQC", "KHYH", "YHZH", "ZRYH", "WYRQ"};
    for (const auto& sum : documents.front().sums)
        cols << sum.first;
    // No name is bound twice: the SQLite driver matches a repeated name to its values by a walk
    // along all of them for each one.
    const QVariant built = db.dateValue(day);
    Binds b;
    QStringList rows;
    for (size_t i = 0; i < documents.size(); ++i) {
        const NewDocument& d = documents[i];
        const QString n = QString::number(i);
        QStringList holders;
        const auto bind = [&](const QString& column, const QVariant& value) {
            holders << QLatin1Char(':') + column + n;
            b.insert(holders.last(), value);
        };
        bind("WYDH", d.number);
        bind("DZZS", d.count);
        bind("KHQC", d.payer.holder.isNull() ? nullText : d.payer.holder);
        bind("KHYH", d.payer.bank.isNull() ? nullText : d.payer.bank);
        bind("YHZH", d.account);
        bind("ZRYH", d.receivingBank.isEmpty() ? nullText : QVariant(d.receivingBank));
        bind("WYRQ", built);
        for (const auto& [column, value] : d.sums)
            bind(column, value);
        rows << QLatin1Char('(') + holders.join(',') + QLatin1Char(')');
    }
    db.exec(QStringLiteral("insert into %1 (%2) values %3").arg(period.documents(), cols.join(','), rows.join(',')), b);
}

void insertCollectionDocument(Db& db, const CollectionPeriod& period, const QString& number, int count,
                              const PayerRows& payer, const QString& account, const QString& receivingBank,
                              const QDate& day, const QList<std::pair<QString, QVariant>>& sums)
{
    insertCollectionDocuments(db, period, day, {{number, count, payer, account, receivingBank, sums}});
}

} // namespace ravik
