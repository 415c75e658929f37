#include "collection/collection_bookkeeping.h"

#include "core/db/db.h"
#include "core/db/dialect.h"
#include "core/text/money.h"
#include "core/text/number_format.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <vector>

namespace ravik {

const char* const kAbnormalReadingsRefusal = "有异常表或换表未处理完！不能做账！";
const char* const kAlreadyReceiptedRefusal = "本月托收单已有回单或已打印，不能重新做账！";

namespace {

double asStored00(double v) { return format00(v).toDouble(); }

struct Group {
    QString account;
    QVariant bank;
};

struct OpenDocument {
    QString number;
    QString account;
    QString bank;
    int count = 0;
    QVariant amount;
    bool used = false;
};

// The month whose late fees have been counted is kept in one base row, so a second run of the
// month (or two at once, which the lock serialises) counts a bill row's overdue month once.
const char* const kLateFeeMonthKind = "托收做账月份";

bool lateFeesCounted(Db& db, const CollectionPeriod& m)
{
    return db.scalar(QStringLiteral("select MT from base where SM = :s order by rid limit 1"),
                     {{":s", QString::fromUtf8(kLateFeeMonthKind)}})
               .toString()
        == m.text();
}

void markLateFeesCounted(Db& db, const CollectionPeriod& m)
{
    const Binds b{{":s", QString::fromUtf8(kLateFeeMonthKind)}, {":m", m.text()}};
    if (db.exec(QStringLiteral("update base set MT = :m where SM = :s"), b) == 0)
        db.exec(QStringLiteral("insert into base (SM, MT) values (:s, :m)"), b);
}

QString payerKey(const QString& account, const QString& bank) { return account + QChar(0x1f) + bank; }

// Where the gauge stands after each part of the run; the documents take most of the time.
constexpr int kChecked = 2, kLateFeesEnd = 10, kGroupsRead = 12, kDocumentsStart = 15, kDocumentsEnd = 92,
              kCarried = 95, kEnclosuresEnd = 99;
// Bill rows written by one statement (two named values each).
constexpr size_t kRowsPerStatement = 400;
constexpr qsizetype kMetersNamed = 400;

// The run's gauge: it only rises, stays below 100 while anything is left, and reaches 100 once
// the run is saved.
class RunGauge {
public:
    explicit RunGauge(const std::function<void(int)>& report) : report_(report) {}
    void to(int value)
    {
        value = std::min(value, 99);
        if (value <= last_)
            return;
        last_ = value;
        if (report_)
            report_(value);
    }
    void done()
    {
        if (report_)
            report_(100);
    }

private:
    const std::function<void(int)>& report_;
    int last_ = -1;
};

int between(int from, int to, qint64 done, qint64 all) { return all <= 0 ? to : from + int((to - from) * done / all); }

// A continued document's new items go on after the highest number its items carry: a split or
// the VAT count may have lowered DZZS below it, and two items of one number are one too many.
int nextItemSequence(Db& db, const CollectionPeriod& p, const QString& number, int dzzs)
{
    Binds b;
    const QString cond = itemsOfDocumentCondition(number, b);
    QSqlQuery q = db.query(QStringLiteral("select WYDH from %1 where %2").arg(p.items(), cond), b);
    int highest = dzzs;
    const int from = int(number.size()) + 1;
    while (q.next()) {
        const QString item = q.value(0).toString().trimmed();
        highest = std::max(highest, item.mid(from, item.size() - from - 1).toInt());
    }
    return highest + 1;
}

} // namespace

QString abnormalReadingsQuery()
{
    return QStringLiteral(
        "select * from sf where (byys>=lsgw and sfpj is null) or (byxd<syxd and sfpj is null  and byxd>=0 and "
        "skfs<>7 and skfs<>11 and skfs<>12 ) order by XLBH nulls first, rid");
}

int abnormalReadingCount(Db& db)
{
    return db.scalar(QStringLiteral("select count(*) from sf where (byys>=lsgw and sfpj is null) or (byxd<syxd and "
                                    "sfpj is null and byxd>=0 and skfs<>7 and skfs<>11 and skfs<>12)"))
        .toInt();
}

void skipAbnormalReading(Db& db, qint64 billRid)
{
    db.exec(QStringLiteral("update sf set SFPJ = 1 where rid = :r"), {{":r", billRid}});
}

QStringList documentsToRebuild(Db& db, const QDate& today)
{
    const CollectionPeriod m = CollectionPeriod::ofDay(today);
    QSqlQuery q = db.query(QStringLiteral("select WYDH from %1 where WYRQ >= :c order by rid").arg(m.documents()),
                           {{":c", db.dateValue(today.addDays(-60))}});
    QStringList numbers;
    while (q.next())
        numbers << q.value(0).toString();
    return numbers;
}

double collectionLateFee(double itemZnj, double itemSssl, double itemSfdj)
{
    return asStored00(itemZnj + itemSssl * itemSfdj * 0.0003 * 15);
}

BookkeepingResult RunCollectionBookkeeping(Db& db, const QString& departmentCode, const QDate& today,
                                           const std::function<void(int)>& progress, const std::function<void()>& saving)
{
    const CollectionPeriod m = CollectionPeriod::ofDay(today);
    const CollectionPeriod p = m.previous();
    const CollectionPeriod& lastMonth = p; // the planning below names its documents p
    const QDate cut = today.addDays(-60);
    // The month tables hold every year's rows of their month: last month's rows are those
    // written from its first day on; carried items keep their first build day, so they are
    // taken back to eleven months before it.
    const QDate carriedFrom = p.start.addMonths(-11);

    BookkeepingResult result;
    RunGauge gauge(progress);
    gauge.to(0);
    Transaction tx(db);
    lockCollectionTables(db, m);

    if (abnormalReadingCount(db) > 0)
        throw UserError(QString::fromUtf8(kAbnormalReadingsRefusal));
    // The run deletes this month's recent documents and items before it builds them again;
    // receipted or printed ones would be lost with their receipt and print marks.
    const int touched =
        db.scalar(QStringLiteral("select count(*) from %1 where WYRQ >= :c and (HDBZ = 1 or KPBZ = 1)").arg(m.documents()),
                  {{":c", db.dateValue(cut)}})
            .toInt()
        + db.scalar(QStringLiteral("select count(*) from %1 where SFRQ >= :c and (HDBZ = 1 or KPBZ = 1 or WPBZ = 1)")
                        .arg(m.items()),
                    {{":c", db.dateValue(std::max(cut, m.start))}})
              .toInt();
    if (touched > 0)
        throw UserError(QString::fromUtf8(kAlreadyReceiptedRefusal));

    // Last month's documents still out, which this month's documents continue.
    std::vector<OpenDocument> open;
    QSet<QString> lastMonthNumbers;
    {
        QSqlQuery q = db.query(QStringLiteral("select WYDH, YHZH, KHYH, DZZS, SSJE, HDRQ from %1 where WYRQ >= :a and "
                                              "WYRQ < :b order by rid")
                                   .arg(p.documents()),
                               {{":a", db.dateValue(p.start)}, {":b", db.dateValue(m.end)}});
        while (q.next()) {
            lastMonthNumbers.insert(q.value(0).toString());
            if (q.value(5).isNull())
                open.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt(),
                                q.value(4), false});
        }
    }
    // The numbers an earlier run of this month gave each payer account and bank are given
    // again, so a rebuild hands out no new numbers. Numbers of last month's documents are
    // only taken by continuing them.
    QHash<QString, QString> earlierNumbers;
    {
        QSqlQuery q = db.query(QStringLiteral("select WYDH, YHZH, KHYH from %1 where WYRQ >= :c order by rid").arg(m.documents()),
                               {{":c", db.dateValue(cut)}});
        while (q.next()) {
            const QString number = q.value(0).toString();
            const QString key = payerKey(q.value(1).toString(), q.value(2).toString());
            if (!number.isEmpty() && !lastMonthNumbers.contains(number) && !earlierNumbers.contains(key))
                earlierNumbers.insert(key, number);
        }
    }

    // 1. Deletion. Copies carried by an earlier run keep their old build day, so they are
    // found by their number among what this run carries again.
    const QString carriedCondition = QStringLiteral(
        "(HDRQ is null and SFRQ >= :cf and SFRQ < :me) or (HDRQ >= :ms and HDRQ < :me)");
    {
        Binds b{{":cf", db.dateValue(carriedFrom)}, {":ms", db.dateValue(m.start)}, {":me", db.dateValue(m.end)}};
        b.insert(":c", db.dateValue(cut));
        const QString deleted = QStringLiteral("SFRQ >= :c or (WYDH in (select WYDH from %1 where %2))").arg(p.items(), carriedCondition);
        // The bill rows the deleted items held leave collection with them; the rows below take
        // back those still collected. A row whose payment method or account changed meanwhile
        // is owed at the counter again, not left in collection with no item to collect it.
        QStringList meters;
        {
            QSqlQuery q = db.query(QStringLiteral("select distinct SBBH from %1 where %2").arg(m.items(), deleted), b);
            while (q.next())
                meters << q.value(0).toString();
        }
        // Many meters are looked at whole rather than named one by one in the statements.
        const QStringList named = meters.size() > kMetersNamed ? QStringList() : meters;
        const QHash<qint64, QString> heldBefore =
            meters.isEmpty() ? QHash<qint64, QString>() : billRowsOnUnreturnedDocuments(db, named, true);
        db.exec(QStringLiteral("delete from %1 where %2").arg(m.items(), deleted), b);
        if (!heldBefore.isEmpty()) {
            const QHash<qint64, QString> heldAfter = billRowsOnUnreturnedDocuments(db, named, true);
            QStringList released;
            for (auto it = heldBefore.cbegin(); it != heldBefore.cend(); ++it)
                if (!heldAfter.contains(it.key()))
                    released << QString::number(it.key());
            if (!released.isEmpty())
                db.exec(QStringLiteral("update sf set SFBZ = 0 where SFBZ = 7 and rid in (%1)").arg(released.join(',')));
        }
    }
    db.exec(QStringLiteral("delete from %1 where WYRQ >= :c").arg(m.documents()), {{":c", db.dateValue(cut)}});
    gauge.to(kChecked);

    // 2. Late fee on the bill rows of last month's unreturned items, once a month: a bill row
    // is taken under its lock and passed over once it has been paid.
    if (!lateFeesCounted(db, m)) {
        QSqlQuery q = db.query(QStringLiteral("select SBBH, ZNJ, SSSL, SFDJ from %1 where HDRQ is null and SFRQ >= :a and "
                                              "SFRQ < :b order by rid")
                                   .arg(p.items()),
                               {{":a", db.dateValue(p.start)}, {":b", db.dateValue(m.start)}});
        struct Item { QString meter; double znj, sssl, sfdj; };
        std::vector<Item> items;
        while (q.next())
            items.push_back({q.value(0).toString(), q.value(1).toDouble(), q.value(2).toDouble(), q.value(3).toDouble()});
        q.finish();
        qint64 counted = 0;
        for (const Item& it : items) {
            gauge.to(between(kChecked, kLateFeesEnd, counted++, qint64(items.size())));
            QSqlQuery bill = db.query(
                QStringLiteral("select rid, AQF, AQQF, AQZNJ, WSF, WSQF, WSZNJ, WSCLFL, BYYS, QFSL, WSCZNJ, CZF, XFJE, "
                               "XFQF, SSSL, SFDJ from sf where SBBH = :s and (skfs=3 or skfs=4) and sfbz<>1 and sfbz<>2 "
                               "order by rid limit 1")
                    + db.dialect().rowLockSuffix(),
                {{":s", it.meter}});
            if (!bill.next())
                continue;
            auto v = [&](int i) { return bill.value(i).toDouble(); };
            const double znj = collectionLateFee(it.znj, it.sssl, it.sfdj);
            const double ssje = asStored00(v(1) + v(2) + v(3) + v(4) + v(5) + v(6) + v(7) * v(8) + v(7) * v(9) + v(10)
                                           + znj + v(11) + v(12) + v(13) + v(14) * v(15));
            const qint64 rid = bill.value(0).toLongLong();
            bill.finish();
            // A month count never set counts as 0.
            db.exec(QStringLiteral("update sf set ZNYF = coalesce(ZNYF, 0) + 1, ZNJ = :z, SSJE = :j where rid = :r and "
                                   "sfbz<>1 and sfbz<>2"),
                    {{":z", znj}, {":j", ssje}, {":r", rid}});
        }
        markLateFeesCounted(db, m);
    }
    gauge.to(kLateFeesEnd);

    // 3. Documents: one per payer account and bank.
    std::vector<Group> groups;
    {
        // Rows without an account cannot be collected and are left out.
        QSqlQuery q = db.query(QStringLiteral("select yhzh, khyh from sf where (skfs=3 or skfs=4) and ssje>0 and "
                                              "(sfbz=0 or sfbz=7) and yhzh is not null and yhzh<>'' "
                                              "group by yhzh, khyh order by khyh nulls first, yhzh"));
        while (q.next()) {
            Group g;
            g.account = q.value(0).toString();
            g.bank = q.value(1);
            groups.push_back(std::move(g));
        }
    }
    gauge.to(kGroupsRead);

    // Every row the documents take, locked at once: a row paid at the counter meanwhile is
    // neither summed nor put on a document, and payments of other rows go on. An account's rows
    // of a bank and of none (a Null or empty bank) make one document, the first group's.
    QHash<QString, PayerRows> rowsOfPayer;
    {
        QSqlQuery q = db.query(QStringLiteral("select rid, KHQC, KHYH, YHZH from sf where (skfs=3 or skfs=4) and ssje>0 "
                                              "and (sfbz=0 or sfbz=7) and yhzh is not null and yhzh<>'' "
                                              "order by skfs nulls first, rid")
                                   + db.dialect().rowLockSuffix());
        while (q.next()) {
            PayerRows& p = rowsOfPayer[payerKey(q.value(3).toString(), q.value(2).toString())];
            if (p.rows.empty()) {
                p.holder = q.value(1);
                p.bank = q.value(2);
            }
            p.rows.emplace_back(q.value(0).toLongLong(), q.value(2).toString());
        }
    }

    QHash<QString, QString> receivingBanks;
    const auto receivingBank = [&](const QString& code) {
        auto it = receivingBanks.find(code);
        if (it == receivingBanks.end())
            it = receivingBanks.insert(code, receivingBankOf(db, code));
        return *it;
    };

    // Rows still out on a document this run does not build again (last month's before the
    // month-end, one added by hand) stay there: a second document would collect them twice.
    const QHash<qint64, QString> onDocuments = billRowsOnUnreturnedDocuments(db);
    QSet<qint64> leftOn;
    struct Planned {
        NewDocument document;
        int firstItem = 1;
        OpenDocument* continued = nullptr;
    };
    std::vector<Planned> planned;
    int newNumbers = 0;
    for (const Group& group : groups) {
        const QString key = payerKey(group.account, group.bank.toString());
        const auto found = rowsOfPayer.find(key);
        if (found == rowsOfPayer.end())
            continue; // taken by the account's earlier group of the same bank
        PayerRows payer = std::move(*found);
        rowsOfPayer.erase(found);
        std::erase_if(payer.rows, [&](const auto& row) {
            if (!onDocuments.contains(row.first))
                return false;
            leftOn.insert(row.first);
            return true;
        });
        if (payer.rows.empty())
            continue;
        const QString bank = group.bank.toString();
        Planned p;
        p.document.account = group.account;
        p.document.count = int(payer.rows.size());
        p.document.receivingBank = receivingBank(payer.bank.toString());
        p.document.payer = std::move(payer);
        // An account's document still out at the bank is continued under its number (per bank,
        // so two banks of one account never share a number). A document from before bank codes
        // were kept has none and continues the account's group.
        for (OpenDocument& d : open)
            if (!d.used && d.account == group.account && d.bank == bank) {
                p.continued = &d;
                break;
            }
        if (!p.continued)
            for (OpenDocument& d : open)
                if (!d.used && d.account == group.account && d.bank.trimmed().isEmpty()) {
                    p.continued = &d;
                    break;
                }
        if (p.continued) {
            p.continued->used = true;
            p.document.number = p.continued->number;
            p.document.count += p.continued->count;
            p.firstItem = nextItemSequence(db, lastMonth, p.document.number, p.continued->count);
            ++result.continued;
        } else if (const auto earlier = earlierNumbers.constFind(key); earlier != earlierNumbers.cend()) {
            p.document.number = *earlier;
            earlierNumbers.erase(earlier);
        } else {
            ++newNumbers; // handed out below, in this order
        }
        planned.push_back(std::move(p));
    }
    result.leftOnDocuments = int(leftOn.size());
    const QStringList numbers = takeCollectionDocumentNumbers(db, departmentCode, newNumbers);
    int nextNumber = 0;
    for (Planned& p : planned)
        if (p.document.number.isEmpty())
            p.document.number = numbers.at(nextNumber++);
    gauge.to(kDocumentsStart);

    // Written some hundred rows at a time: a statement per document and per row would cost the
    // run a round trip to the server each. Each document sums exactly the rows it carries.
    const QStringList& sumColumns = documentSumColumns();
    QStringList sumList;
    for (const QString& c : sumColumns)
        sumList << QStringLiteral("sum(%1)").arg(c);
    size_t done = 0;
    while (done < planned.size()) {
        std::vector<Planned*> batch;
        std::vector<qint64> rids;
        for (; done < planned.size() && rids.size() < kRowsPerStatement; ++done) {
            batch.push_back(&planned[done]);
            for (const auto& row : planned[done].document.payer.rows)
                rids.push_back(row.first);
        }
        QStringList ridList;
        for (qint64 rid : rids)
            ridList << QString::number(rid);
        QHash<QString, QList<std::pair<QString, QVariant>>> sumsOf;
        {
            QSqlQuery q = db.query(QStringLiteral("select yhzh, coalesce(khyh, ''), %1 from sf where rid in (%2) group by yhzh, "
                                                  "coalesce(khyh, '')")
                                       .arg(sumList.join(','), ridList.join(',')));
            while (q.next()) {
                QList<std::pair<QString, QVariant>> sums;
                for (int c = 0; c < sumColumns.size(); ++c)
                    sums.append({sumColumns[c], q.value(2 + c)});
                sumsOf.insert(payerKey(q.value(0).toString(), q.value(1).toString()), sums);
            }
        }
        std::vector<NewDocument> documents;
        std::vector<BillItem> items;
        for (Planned* p : batch) {
            NewDocument d = p->document;
            d.sums = sumsOf.value(payerKey(d.account, d.payer.bank.toString()));
            if (p->continued && !p->continued->amount.isNull())
                for (auto& [column, value] : d.sums)
                    if (column == QLatin1String("SSJE"))
                        value = (Money::fromDouble(value.toDouble(), Rounding::HalfAwayFromZero)
                                 + Money::fromDouble(p->continued->amount.toDouble(), Rounding::HalfAwayFromZero))
                                    .toDouble();
            int n = p->firstItem;
            for (const auto& [rid, rowBank] : d.payer.rows)
                items.push_back({rid, collectionItemNumber(d.number, n++), receivingBank(rowBank)});
            documents.push_back(std::move(d));
        }
        insertCollectionDocuments(db, m, today, documents);
        insertItemsFromBills(db, m, today, std::nullopt, items);
        db.exec(QStringLiteral("update sf set SFBZ = 7 where rid in (%1)").arg(ridList.join(',')));
        result.documents += int(documents.size());
        result.items += int(items.size());
        gauge.to(between(kDocumentsStart, kDocumentsEnd, qint64(done), qint64(planned.size())));
    }

    // 4. Last month's items still out, then those receipted this month, carried over.
    {
        const QString cols = itemColumnsCarried().join(QLatin1Char(','));
        result.carried += db.exec(QStringLiteral("insert into %1 (%2, SFRQ, bmdm) select %2, SFRQ, '2' from %3 where HDRQ "
                                                 "is null and SFRQ >= :cf and SFRQ < :me order by rid")
                                      .arg(m.items(), cols, p.items()),
                                  {{":cf", db.dateValue(carriedFrom)}, {":me", db.dateValue(m.end)}});
        result.carried += db.exec(QStringLiteral("insert into %1 (%2, HDRQ, SFRQ, bmdm) select %2, HDRQ, SFRQ, '2' from %3 "
                                                 "where HDRQ >= :ms and HDRQ < :me order by rid")
                                      .arg(m.items(), cols, p.items()),
                                  {{":ms", db.dateValue(m.start)}, {":me", db.dateValue(m.end)}});
    }
    gauge.to(kCarried);

    // 5. The VAT-invoice items of an account travel as one enclosure.
    {
        QSqlQuery q = db.query(QStringLiteral("select count(*) as sl, yhzh, khyh from %1 where sfrq>=:a and sfrq<:b and "
                                              "skfs=4 and yhzh is not null group by yhzh, khyh")
                                   .arg(m.items()),
                               {{":a", db.dateValue(m.start)}, {":b", db.dateValue(m.end)}});
        std::vector<std::tuple<int, QString, QString>> counts;
        while (q.next())
            counts.emplace_back(q.value(0).toInt(), q.value(1).toString(), q.value(2).toString());
        q.finish();
        // Each account's enclosure goes on the month's first document of its account and bank,
        // else of its account; the documents are read once and written some hundred at a time,
        // as a lookup a group would cost the run a round trip each.
        QHash<QString, qint64> firstOfPayer, firstOfAccount;
        if (!counts.empty()) {
            QSqlQuery d = db.query(QStringLiteral("select rid, yhzh, coalesce(khyh, '') from %1 where yhzh is not null and "
                                                  "WYRQ >= :a and WYRQ < :b order by rid")
                                       .arg(m.documents()),
                                   {{":a", db.dateValue(m.start)}, {":b", db.dateValue(m.end)}});
            while (d.next()) {
                const qint64 rid = d.value(0).toLongLong();
                const QString account = d.value(1).toString();
                const QString payer = payerKey(account, d.value(2).toString());
                if (!firstOfPayer.contains(payer))
                    firstOfPayer.insert(payer, rid);
                if (!firstOfAccount.contains(account))
                    firstOfAccount.insert(account, rid);
            }
        }
        std::vector<std::pair<qint64, int>> lowered; // document rid, items less one, in first-seen order
        QHash<qint64, size_t> loweredAt;
        for (const auto& [sl, account, bank] : counts) {
            // A Null bank matches no document's bank, only the account.
            qint64 rid = bank.isNull() ? -1 : firstOfPayer.value(payerKey(account, bank), -1);
            if (rid < 0)
                rid = firstOfAccount.value(account, -1);
            if (rid < 0)
                continue;
            const auto at = loweredAt.constFind(rid);
            if (at == loweredAt.cend()) {
                loweredAt.insert(rid, lowered.size());
                lowered.emplace_back(rid, sl - 1);
            } else {
                lowered[*at].second += sl - 1;
            }
        }
        for (size_t from = 0; from < lowered.size(); from += kRowsPerStatement) {
            const size_t to = std::min(lowered.size(), from + kRowsPerStatement);
            QString by = QStringLiteral("case rid"), rids;
            for (size_t i = from; i < to; ++i) {
                by += QStringLiteral(" when %1 then %2").arg(lowered[i].first).arg(lowered[i].second);
                rids += (i > from ? QStringLiteral(",") : QString()) + QString::number(lowered[i].first);
            }
            db.exec(QStringLiteral("update %1 set DZZS = DZZS - (%2 end) where rid in (%3)").arg(m.documents(), by, rids));
            gauge.to(between(kCarried, kEnclosuresEnd, qint64(to), qint64(lowered.size())));
        }
    }

    gauge.to(kEnclosuresEnd);
    // The commit gives the window no moment: the clerk is told before it starts.
    if (saving)
        saving();
    tx.commit();
    gauge.done();
    return result;
}

} // namespace ravik
