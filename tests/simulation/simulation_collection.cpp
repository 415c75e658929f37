// The collection side of the simulated utility: units that pay by collection documents, the
// cooperative's files and the paying units' disk; their steps and the checks of the documents.
#include "tests/simulation/simulation.h"

#include "accounts/manual_reading.h"
#include "charging/cash_payment.h"
#include "collection/collection_adding.h"
#include "collection/collection_bookkeeping.h"
#include "collection/collection_editing.h"
#include "collection/collection_receipt.h"
#include "collection/collection_split.h"
#include "collection/collection_store.h"
#include "collection/coop_collection_files.h"
#include "collection/unit_payment_disk.h"
#include "core/db/counter.h"
#include "core/platform/clock.h"
#include "core/text/gbk.h"
#include "core/ui/record_store.h"
#include "core/util/user_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>
#include <cmath>
#include <map>

namespace ravik::sim {

namespace {

const QStringList kCollectionDepartments{"2", "3"};

// Rounds to whole cents, so that amounts are compared as integers: 19.99 * 100 comes out just
// below 1999 in binary floating point, and a plain cast would give 1998. A null value reads as 0.
qint64 centsOf(const QVariant& v)
{
    return qint64(std::llround(v.toDouble() * 100.0));
}

// The sign is written apart from the digits, since the integer division drops it for amounts under
// one unit: -5 cents gives "-", 5 / 100 = 0 and 5 % 100 = 5, so "-0.05".
QString moneyText(qint64 c)
{
    return QString::asprintf("%s%lld.%02lld", c < 0 ? "-" : "", llabs(c) / 100, llabs(c) % 100);
}

// Stations count from 0 in the code and from 1 in the name, so station 0 is operator 1. The step
// texts add 1 in the same way.
QString operatorOf(int station)
{
    return QStringLiteral("收费员%1").arg(station + 1);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The payers

void Simulation::createCollectionPayers()
{
    Db& d = db(0);
    // The payers draw from a generator of their own, seeded from the run's seed, so one seed gives
    // the same payers again. Adding, dropping or reordering a draw here or in insertPayerRow
    // changes the payers that come after it.
    bench::DatasetRandom r(options_.seed ^ 0x7C7C7C7C);
    Transaction t(d);
    // The credit cooperative: its documents go by file.
    d.exec("insert into BANKCODE (CODE, BANKNAME, ZRYH, ZRZH, SM) values ('501', '农村信用合作社', :z, '88005010', '托收')",
           {{":z", QString::fromLatin1(kCoopReceivingBank)}});
    // The departments' document numbers lie far apart, as their invoice numbers do.
    d.exec("update BMJL set BMWYP='1000' where BMDM='2'");
    d.exec("update BMJL set BMWYP='5000' where BMDM='3'");
    // The fifth of the month the run starts in: for a start on the 20th, -20 + 5 moves back 15
    // days. A start before the fifth moves forward.
    const QDate read = options_.start.addDays(-options_.start.day() + 5);
    const char* const banks[] = {"301", "401", "501"};
    for (const QString& dept : kCollectionDepartments) {
        // Runs on through the department's units and its disk meters without restarting. The meter
        // number, customer number and position are built from it, so a restart would give two
        // payers the same numbers.
        int n = 0;
        // Units paying by collection: one account for two to four meters; one account of each
        // department takes VAT invoices for some of its meters.
        for (int unit = 1; unit <= 4; ++unit) {
            // The second unit always pays through the cooperative, whose documents go by file.
            const QString bank = QString::fromLatin1(unit == 2 ? "501" : banks[r.below(3)]);
            // Twelve digits: "7", the department, then unit * 1117 padded to ten places. Unit 1 of
            // department 2 gets 720000001117. The department digit keeps the two departments'
            // accounts apart.
            const QString account = QStringLiteral("7%1%2").arg(dept).arg(unit * 1117, 10, 10, QLatin1Char('0'));
            const int meters = 2 + r.below(3);
            for (int k = 0; k < meters; ++k) {
                ++n;
                // In unit 1 the odd meters get SKFS 4, the rest get 3. A unit has at least two
                // meters, so k = 1 exists and each department has at least one row of kind 4
                // sharing its account with rows of kind 3.
                const int skfs = unit == 1 && k % 2 == 1 ? 4 : 3;
                insertPayerRow(d, r, dept, n, skfs, bank, account, QStringLiteral("单位%1-%2").arg(dept).arg(unit), read);
            }
        }
        // Meters paid by a paying unit on its disk, all of department 2: the disk settles the rows
        // of every department into the journal of the department that runs it.
        for (int k = 0; k < (dept == QLatin1String("2") ? 5 : 0); ++k)
            insertPayerRow(d, r, dept, ++n, 10, {}, {}, QStringLiteral("交费单位%1").arg(dept), read);
    }
    t.commit();
}

// Inserts one bill row that is read and unpaid (SFBZ 0). A quarter of the draws also give it one
// overdue month with arrears and a late fee. Empty bank, account or holder texts are stored as
// null, which is how the meters settled by disk are told apart from the collection accounts.
void Simulation::insertPayerRow(Db& d, bench::DatasetRandom& r, const QString& dept, int n, int skfs, const QString& bank,
                                const QString& account, const QString& holder, const QDate& read)
{
    // Department 2 with n = 7 gives meter 280007. The customer number below follows the same
    // pattern with seven places: 280000007.
    const QString meter = dept + QStringLiteral("8%1").arg(n, 4, 10, QLatin1Char('0'));
    const double price = r.percent(50) ? 1.5 : 2.8;
    const int last = 100 + r.below(3000);
    const int volume = 5 + r.below(40);
    const int overdue = r.percent(25) ? 1 : 0;
    const int arrears = overdue ? 5 + r.below(20) : 0;
    const int billed = volume + arrears;
    const double lateFee = overdue ? double(100 + r.below(200)) / 100.0 : 0.0;
    // Water and late fee are rounded to cents separately and then added, so the amount due is a
    // whole number of cents. With 10 used, 5 in arrears, price 1.5 and a fee of 1.25 it is 2250 +
    // 125 = 2375, stored as 23.75, while BYSF holds the month's own water only: 15.00.
    const qint64 due = qint64(std::llround(billed * price * 100)) + qint64(std::llround(lateFee * 100));
    // A null that still carries the string type, bound in place of an empty text so that the
    // column holds null and not "". The query for unread collection meters in collectionAdd tests
    // YHZH with "is not null".
    const QVariant none(QMetaType(QMetaType::QString));
    d.exec("insert into sf (YHBH, XLBH, SBBH, WJBH, YHMC, YHDZ, YSXZ, YHXZ, SKFS, KHQC, KHYH, YHZH, SFDJ, ZNJ, ZNYF,"
           " SSJE, SFBZ, SYXD, BYXD, LSGW, SYYS, BYYS, CBRQ, CBBZ, QFSL, SSSL, BYSF, BMDM)"
           " values (:yhbh, :route, :meter, :pos, :name, '西街', '2', 2, :skfs, :khqc, :khyh, :yhzh, :price, :znj,"
           " :znyf, :due, 0, :last, :byxd, 100, 10, :vol, :cbrq, 3, :arrears, :billed, :water, :dept)",
           {{":yhbh", dept + QStringLiteral("8%1").arg(n, 7, 10, QLatin1Char('0'))},
            {":route", 1 + (n - 1) % 4},
            {":meter", meter},
            {":pos", 500 + n},
            {":name", QStringLiteral("%1用户%2").arg(holder, meter)},
            {":skfs", skfs},
            {":khqc", holder.isEmpty() ? none : QVariant(holder)},
            {":khyh", bank.isEmpty() ? none : QVariant(bank)},
            {":yhzh", account.isEmpty() ? none : QVariant(account)},
            {":price", price},
            {":znj", lateFee},
            {":znyf", overdue},
            {":due", double(due) / 100.0},
            {":last", last},
            {":byxd", last + volume},
            {":vol", volume},
            {":cbrq", d.dateValue(read)},
            {":arrears", arrears},
            {":billed", billed},
            {":water", volume * price},
            {":dept", dept}});
}

// ---------------------------------------------------------------------------------------------
// The steps

QString Simulation::refusedChangesNothing(const QString& name, const std::function<QString()>& run)
{
    // The clerk's picks are written before the press; a press refused after them must leave
    // everything as the picks left it.
    const QString picked = everything();
    // A refusal is turned into the returned text here and does not reach the caller as an
    // exception. The caller learns of it through refusedInside_, and a failed comparison is added
    // to failures_ without stopping the run.
    try {
        return run();
    } catch (const DbError& e) {
        // Only a refusal at the commit counts as an expected outcome. Any other database error
        // goes on to the caller, because treating it as a refusal would hide a broken statement.
        if (!refusedAtCommit(e.message()))
            throw; // a failure, not a refusal
        if (everything() != picked)
            failures_ << QStringLiteral("%1 was refused at its commit (%2) but changed the database or the files").arg(name, e.message());
        refusedInside_ = true;
        // Uses current_ as it stands at the moment of the refusal, since the step may have
        // extended it after the name was passed. The name serves only when current_ is empty.
        return (current_.isEmpty() ? name : current_) + QStringLiteral(" → refused: ") + e.message();
    } catch (const UserError& e) {
        if (everything() != picked)
            failures_ << QStringLiteral("%1 was refused (%2) but changed the database or the files").arg(name, e.message());
        refusedInside_ = true;
        return (current_.isEmpty() ? name : current_) + QStringLiteral(" → refused: ") + e.message();
    }
}

// Runs the month's bookkeeping for one department, and with presses above 1 runs it again from the
// other station to show that a repeat changes nothing. The readings are skipped before
// refusedChangesNothing takes its picture, so a refused run is compared with the state after the
// skips.
QString Simulation::collectionBookkeeping(int presses, bool skipAbnormal)
{
    const QString dept = department();
    const int station = below(2);
    current_ = QStringLiteral("bookkeeping st%1 %2%3").arg(station + 1).arg(dept, presses > 1 ? QStringLiteral(" twice") : QString());
    // Now and then the clerk skips the abnormal readings that stop it ("强制跳过此户").
    QStringList skipped;
    // With skipAbnormal set the readings are skipped without a draw; otherwise three of the four
    // possible draws skip them. In the remaining case abnormal readings stay in place and may stop
    // the bookkeeping.
    if (skipAbnormal || below(4) != 0) {
        for (const QVariantMap& row : readRecords(db(station), abnormalReadingsQuery())) {
            skipAbnormalReading(db(station), row.value("rid").toLongLong());
            skipped << row.value("sbbh").toString().trimmed();
        }
    }
    if (!skipped.isEmpty())
        current_ += QStringLiteral(" (skipped %1)").arg(skipped.join(' '));
    return refusedChangesNothing(current_, [&] {
        armLostCommit();
        BookkeepingResult r = RunCollectionBookkeeping(db(station), dept, day_);
        // Set only once the run has returned, so a refused bookkeeping leaves the flag as it was.
        bookkeepingRan_ = true;
        QString text = current_ + QStringLiteral(": %1 documents (%2 continued), %3 items, %4 carried, %5 left on documents")
                                      .arg(r.documents).arg(r.continued).arg(r.items).arg(r.carried).arg(r.leftOnDocuments);
        if (presses > 1) {
            // The second press gives the same result: no money, overdue month or document moves.
            const QString first = collectionState();
            // A refusal of the second press has to be caught here. If it reached
            // refusedChangesNothing, the state would be compared with the one before the first
            // press, and the first run's proper work would be reported as a change made by a
            // refused step. Refused or not, the second press is held to the same result below.
            try {
                r = RunCollectionBookkeeping(db(1 - station), dept, day_);
                text += QStringLiteral("; again: %1 documents").arg(r.documents);
            } catch (const UserError& e) {
                text += QStringLiteral("; again refused: ") + e.message();
            }
            const QString second = collectionState();
            if (first != second)
                failures_ << QStringLiteral("the bookkeeping pressed again changed the result:\n  ") + stateDiff(first, second);
        }
        return text;
    });
}

// Both stations run the same department's bookkeeping on connections of their own. Either may be
// refused; what counts is the state they leave behind, checked by a third run when at least one
// went through.
QString Simulation::collectionBookkeepingRace()
{
    const QString dept = department();
    current_ = QStringLiteral("bookkeeping-race %1 on both stations").arg(dept);
    const QString before = collectionState();
    const auto outcome = test::raceTwoConnections(database_.settings(), [&](Db& own) { RunCollectionBookkeeping(own, dept, day_); });
    // An empty text means the run finished and any other text is its refusal. A connection that
    // gave no outcome becomes "?", which counts as not finished.
    const QString a = outcome[0].value_or("?"), b = outcome[1].value_or("?");
    bookkeepingRan_ = a.isEmpty() || b.isEmpty();
    QString text = current_ + QStringLiteral(": [%1] [%2]").arg(a.isEmpty() ? "done" : a, b.isEmpty() ? "done" : b);
    if (!a.isEmpty() && !b.isEmpty()) {
        // With both runs refused there is no result to repeat, so the check is only that the state
        // is the one from before the race.
        if (collectionState() != before)
            failures_ << QStringLiteral("both bookkeeping runs were refused but something changed");
        return text;
    }
    // Two runs at once give what one run followed by another gives: pressing once more now
    // changes nothing.
    const QString raced = collectionState();
    // The third run is tried even if one of the two was refused. Its own refusal is noted in the
    // text and is no failure, but the state must still equal the one the race left.
    try {
        RunCollectionBookkeeping(db(0), dept, day_);
    } catch (const UserError& e) {
        text += QStringLiteral("; again refused: ") + e.message();
    }
    if (collectionState() != raced)
        failures_ << QStringLiteral("after two bookkeeping runs at once a third changed the result:\n  ") + stateDiff(raced, collectionState());
    return text;
}

CollectionPeriod Simulation::somePeriod()
{
    // Mostly this month's; now and then last month's documents still out.
    const CollectionPeriod now = CollectionPeriod::ofDay(day_);
    // One of the four draws gives the previous month, so steps also meet documents left out across
    // a month-end. The caller must handle an empty list, as either month may have nothing out.
    return below(4) == 0 ? now.previous() : now;
}

QList<QVariantMap> Simulation::unreturnedDocuments(Db& d, const CollectionPeriod& period)
{
    // The dates are needed besides the table name, as a month table can hold documents of several
    // years; checkCollection counts its numbers by year for the same reason.
    return readRecords(d, QStringLiteral("select * from %1 where HDRQ is null and WYRQ >= :a and WYRQ < :b order by rid").arg(period.documents()),
                       {{":a", d.dateValue(period.start)}, {":b", d.dateValue(period.end)}});
}

// Adds a document by hand for one account with some of its meters picked. Should no collection row
// owe anything, it first makes a bill by reading a meter. That reading and the picks are written
// before the guarded press, so a refusal has to leave them in place.
QString Simulation::collectionAdd()
{
    const int station = below(2);
    Db& d = db(station);
    const QString dept = department();
    // An account with rows due; now and then one whose rows are all out on a document already.
    const bool onDocument = below(4) == 0;
    // Lists the accounts with money due on rows in the given state: 0 is owed at the counter, 7 is
    // out on a document. The texts come sorted, so the index drawn later does not depend on the
    // order the database returns.
    const auto accountsIn = [&d](int state) {
        return test::sortedTexts(d, QStringLiteral("select distinct YHZH from sf where (SKFS=3 or SKFS=4) and SSJE>0 and SFBZ=%1").arg(state));
    };
    QStringList accounts = accountsIn(onDocument ? 7 : 0);
    // Falls back to the other state: when the draw asked for accounts already on a document and
    // there are none, those with rows still owed are taken, and the reverse.
    if (accounts.isEmpty()) // the clerk takes what there is
        accounts = accountsIn(onDocument ? 0 : 7);
    QString read;
    if (accounts.isEmpty()) {
        // Everything collected: a collection meter not yet read this month is read first.
        const QList<QVariantMap> unread = readRecords(d, "select * from sf where (SKFS=3 or SKFS=4) and CBBZ=0 and YHZH is not null order by rid");
        if (unread.isEmpty())
            return QStringLiteral("collection-add: no account");
        const QVariantMap row = unread[below(int(unread.size()))];
        // The new reading lies above the last one, so the bill has a volume of at least 1: a last
        // reading of 120 gives 121 to 160 for the 40 possible draws.
        const QString value = QString::number(qint64(row.value("syxd").toDouble()) + 1 + below(40));
        // The reading is noted under "department|meter", the key addCollectionMoney also uses for
        // a payer's money, and before it is saved.
        noteReading(row.value("bmdm").toString().trimmed() + "|" + row.value("sbbh").toString().trimmed(), value.toDouble(), 0, ReadingRule::Manual);
        saveManualReading(d, row, value, QStringLiteral("0"));
        read = QStringLiteral(" (read %1 first)").arg(row.value("sbbh").toString().trimmed());
        // Asked again for state 0, since the row just read should now owe money. If it still gives
        // no account, the step ends here and its text names the meter that was read.
        accounts = accountsIn(0);
        if (accounts.isEmpty())
            return QStringLiteral("collection-add: no account") + read;
    }
    if (accounts.isEmpty())
        return QStringLiteral("collection-add: no account");
    const QString account = accounts[below(int(accounts.size()))];
    const CollectionPeriod period = CollectionPeriod::ofDay(day_);
    // Picks left by an earlier step would otherwise join this document, and toggling a row that is
    // already picked would take it off.
    clearCollectionPicks(d);
    QStringList picked;
    // All rows of the account are offered, whatever their state, and two of three draws pick one.
    // Picked rows that cannot go on the document come back in leftOut and are told in the step's
    // text.
    for (const QVariantMap& row : readRecords(d, "select rid, SBBH from sf where YHZH=:z order by rid", {{":z", account}}))
        if (below(3) != 0) {
            toggleCollectionPick(d, row.value("rid").toLongLong());
            picked << row.value("sbbh").toString().trimmed();
        }
    current_ = QStringLiteral("collection-add st%1 %2 account %3 picked %4%5").arg(station + 1).arg(dept, account, picked.join(' '), read);
    return refusedChangesNothing(current_, [&] {
        const AddedCollection a = AddCollection(d, dept, period, account, day_);
        QString text = current_ + QStringLiteral(": %1 with %2 items").arg(a.number).arg(a.items);
        if (!a.leftOut.empty())
            text += QStringLiteral(", left out ") + leftOutText(a.leftOut).replace('\n', ' ');
        return text;
    });
}

QString Simulation::collectionItemDeleted()
{
    // An item deleted by hand in the receipt window's item list: the document no longer counts
    // it and its bill is owed again at the counter, unless another document still out holds it.
    const int station = below(2);
    Db& d = db(station);
    const CollectionPeriod period = somePeriod();
    const QList<QVariantMap> documents = unreturnedDocuments(d, period);
    if (documents.isEmpty())
        return QStringLiteral("collection-item-deleted: no document out in %1").arg(period.text());
    // This draw is made even if a carried item chooses another document below.
    QVariantMap doc = documents[below(int(documents.size()))];
    // Once in a run, an item carried from last month whose copies are both still out: its bill
    // has moved on, so the item is all that holds the money.
    QString carriedOut;
    // Once a carried item has been taken, the list stays empty and the search is skipped for the
    // rest of the run.
    const std::vector<CollectionItem> standingNow = carriedOutTried_ ? std::vector<CollectionItem>() : collectionItems();
    for (const CollectionItem& c : standingNow) {
        if (c.table != period.month || c.received)
            continue;
        // Looks for the same claim, meaning the same number and meter, in a different month table
        // and not received there either. Only when both copies are out does no receipt account for
        // the money.
        bool otherOut = false;
        for (const CollectionItem& o : standingNow)
            otherOut = otherOut || (o.table != c.table && o.number == c.number && o.meter == c.meter && !o.received);
        // An item number is its document's number followed by a part in brackets, so "1003(2)"
        // belongs to document 1003. A number without a bracket is kept whole, as left() with -1
        // returns the full text.
        const QString holder = c.number.left(c.number.indexOf(QLatin1Char('(')));
        for (const QVariantMap& out : documents)
            if (otherOut && out.value("wydh").toString().trimmed() == holder) {
                doc = out;
                carriedOut = c.number;
            }
        if (!carriedOut.isEmpty())
            break;
    }
    const QString number = doc.value("wydh").toString().trimmed();
    Binds b;
    const QList<QVariantMap> items = readRecords(d, documentItemsQuery(period, number, b), b);
    // The office's usual case: an item standing once whose bill it holds in collection (SFBZ 7).
    QHash<QString, int> standing;
    // Counts each item number over all month tables. A count of 1 means the item was not carried;
    // a carried one stands in two tables and counts 2.
    for (const CollectionItem& i : collectionItems())
        ++standing[i.number];
    QList<QVariantMap> usual = items;
    // Keeps the items that stand once and whose meter still has a row at SFBZ 7. Deleting one of
    // these should return its bill to the counter, which the check after the deletion tests
    // through the row's state.
    usual.removeIf([&](const QVariantMap& i) {
        return standing.value(i.value("wydh").toString().trimmed()) != 1
               || d.scalar("select count(*) from sf where SBBH=:m and SFBZ=7", {{":m", i.value("sbbh").toString().trimmed()}}).toInt() == 0;
    });
    const int usualPick = usual.isEmpty() ? -1 : below(int(usual.size()));
    if (items.isEmpty())
        return QStringLiteral("collection-item-deleted: document %1 holds no item").arg(number);
    // As often, and whenever there is no such item, any other: carried from last month's
    // document (one number in two tables), its bill collected meanwhile, or received; those
    // still out first.
    QList<QVariantMap> others = items;
    // The records are compared whole, rid included, so only the very items in usual are removed
    // and the two lists split the document between them.
    others.removeIf([&](const QVariantMap& i) { return usual.contains(i); });
    QList<QVariantMap> othersOut = others;
    othersOut.removeIf([](const QVariantMap& i) { return !i.value("hdrq").isNull(); });
    // Draws from a separate generator, so these choices do not shift the run's main sequence. It
    // is called only when asUsual is false. Then others cannot be empty: either it was tested, or
    // usual is empty and the document's items, known to exist, are all in others.
    const auto otherPick = [&] {
        const QList<QVariantMap>& from = othersOut.isEmpty() ? others : othersOut;
        return from[itemPickRnd_.below(int(from.size()))];
    };
    // The other kind goes first. With both kinds on offer and nothing tried yet, asUsual is false
    // and the usual item is added as a second pick below. Once both kinds have been taken, a draw
    // decides between them.
    const bool asUsual = usualPick >= 0 && (others.isEmpty() || (otherItemTried_ && (!usualItemDeleted_ || itemPickRnd_.below(2) == 0)));
    QList<QVariantMap> picks{asUsual ? usual[usualPick] : otherPick()};
    // The carried item replaces whatever was picked, and its flag is set only when the item is
    // found on the chosen document. If it is not there, the search goes on in a later step.
    for (const QVariantMap& i : items)
        if (!carriedOut.isEmpty() && i.value("wydh").toString().trimmed() == carriedOut) {
            picks = {i};
            carriedOutTried_ = true;
        }
    // A run takes each kind early: a document that offers the kind not yet taken loses one of
    // those too.
    if (!asUsual && usualPick >= 0 && !usualItemDeleted_)
        picks << usual[usualPick];
    (asUsual ? usualItemDeleted_ : otherItemTried_) = true;
    if (picks.size() > 1)
        usualItemDeleted_ = true;

    QStringList done;
    bool anyRefused = false;
    for (const QVariantMap& item : picks) {
        const QString meter = item.value("sbbh").toString().trimmed();
        const QString itemNumber = item.value("wydh").toString().trimmed();
        int copies = 0;
        std::optional<CollectionItem> otherCopy; // the same item in the other month's table
        for (const CollectionItem& i : collectionItems())
            if (i.number == itemNumber && i.meter == meter) {
                ++copies;
                // Only the neighbouring months can hold the carried copy. Going through the period
                // handles the turn of the year: for January the previous table is 12 and the next
                // is 2, where plain month arithmetic would give 0.
                if (i.table != period.month && (i.table == period.previous().month || i.table == CollectionPeriod::ofDay(period.end).month))
                    otherCopy = i;
            }
        const QVariant was = d.scalar("select SFBZ from sf where SBBH=:m", {{":m", meter}});
        current_ = QStringLiteral("collection-item-deleted st%1 %2 of %3 item %4 水表%5 (row at SFBZ %6%7%8)")
                       .arg(station + 1)
                       .arg(number, period.text(), itemNumber, meter, was.isNull() ? QStringLiteral("null") : was.toString(),
                            copies > 1 ? QStringLiteral(", carried") : QString(),
                            item.value("hdrq").isNull() ? QString() : QStringLiteral(", received"));
        // The lambda returns an empty text on success, so a non-empty result means a refusal. Each
        // deletion gets a guard of its own, since a refused second one must keep the first.
        QString refused = refusedChangesNothing(current_, [&] {
            deleteCollectionItem(d, period, number, item.value("rid").toLongLong());
            return QString();
        });
        QString text = refused.isEmpty() ? current_ + QStringLiteral(": deleted") : refused;
        anyRefused = anyRefused || !refused.isEmpty();
        // A carried item: the clerk deletes the other month's copy as well, as the office would
        // to be rid of it.
        if (otherCopy) {
            const CollectionPeriod other = otherCopy->table == period.previous().month ? period.previous() : CollectionPeriod::ofDay(period.end);
            // The text so far goes into current_ before the second deletion, because a refusal is
            // reported with current_ and would otherwise lose what happened to the first copy.
            current_ = text + QStringLiteral(", then its copy in %1").arg(other.text());
            refused = refusedChangesNothing(current_, [&] {
                // The copy is deleted under the same document number but in the other period's
                // table, with the rid it has there. The rids of the two tables are not
                // interchangeable.
                deleteCollectionItem(d, other, number, otherCopy->rid);
                return QString();
            });
            text = refused.isEmpty() ? current_ + QStringLiteral(": deleted") : refused;
            anyRefused = anyRefused || !refused.isEmpty();
        }
        // Whichever deletions went through, a row left at SFBZ 7 needs an item not yet received
        // for its meter. Without one, no receipt could settle the bill and the counter would not
        // see it as owed. A refused deletion passes, as its item still stands.
        const QVariant state = d.scalar("select SFBZ from sf where SBBH=:m", {{":m", meter}});
        if (!state.isNull() && state.toInt() == 7) {
            bool held = false;
            for (const CollectionItem& i : collectionItems())
                held = held || (i.meter == meter && !i.received);
            if (!held)
                failures_ << QStringLiteral("水表%1 stays in collection (SFBZ 7) on no document still out after its item was deleted").arg(meter);
        }
        done << text + QStringLiteral(", row now at SFBZ %1").arg(state.isNull() ? QStringLiteral("null") : state.toString());
    }
    current_ = done.join(QStringLiteral("; "));
    if (anyRefused)
        refusedInside_ = true;
    return current_;
}

// Splits picked items off a document still out. The picks are set before the guard starts, so a
// refused split must leave them as set.
QString Simulation::collectionSplit()
{
    const int station = below(2);
    Db& d = db(station);
    const QString dept = department();
    const CollectionPeriod period = somePeriod();
    const QList<QVariantMap> documents = unreturnedDocuments(d, period);
    if (documents.isEmpty())
        return QStringLiteral("collection-split: no document out in %1").arg(period.text());
    const QVariantMap doc = documents[below(int(documents.size()))];
    const QString number = doc.value("wydh").toString().trimmed();
    Binds b;
    const QString sql = documentItemsQuery(period, number, b);
    QStringList picked;
    for (const QVariantMap& item : readRecords(d, sql, b)) {
        // The pick a clerk left on an item is flipped off first, as the dialog shows it.
        const bool wanted = below(3) == 0;
        const bool marked = item.value("sele").toString().trimmed() == QLatin1String("1");
        // The call flips the mark, so it is made only when the mark differs from what is wanted.
        // An item already marked and wanted again is left alone; flipping it would take it off the
        // split.
        if (wanted != marked)
            toggleItemPick(d, period, item.value("rid").toLongLong());
        if (wanted)
            picked << item.value("wydh").toString().trimmed();
    }
    current_ = QStringLiteral("collection-split st%1 %2 %3 of %4 picked %5").arg(station + 1).arg(dept, number, period.text(), picked.join(' '));
    return refusedChangesNothing(current_, [&] {
        const SplitResult r = SplitCollectionDocument(d, dept, period, doc.value("rid").toLongLong());
        return current_ + (r.number.isEmpty() ? QStringLiteral(": nothing picked") : QStringLiteral(": %1 with %2 items").arg(r.number).arg(r.items));
    });
}

// Enters the bank's receipt for one document, or for several marked ones. Both ways save the bill
// rows with receiptRows before the receipt and hand them to checkReceipt afterwards; taken later,
// the saved rows would already show the result.
QString Simulation::collectionReceipt(bool several)
{
    const int station = below(2);
    Db& d = db(station);
    const CollectionPeriod period = somePeriod();
    const QList<QVariantMap> documents = unreturnedDocuments(d, period);
    if (documents.isEmpty())
        return QStringLiteral("collection-receipt: no document out in %1").arg(period.text());
    ReceiptInput in;
    // The receipt is dated today or up to two days back, and the fee is a whole number from 0 to
    // 4.
    in.receiptDate = day_.addDays(-below(3));
    in.handlingFee = below(5);
    in.operatorName = operatorOf(station);
    if (!several) {
        const QVariantMap doc = documents[below(int(documents.size()))];
        // A document without a receiving bank gets a fixed one, so that an empty field is not the
        // cause of a refusal in this step.
        in.receivingBank = doc.value("zryh").toString().trimmed();
        if (in.receivingBank.isEmpty())
            in.receivingBank = QStringLiteral("100");
        current_ = QStringLiteral("collection-receipt st%1 %2 of %3 (%4)")
                       .arg(station + 1)
                       .arg(doc.value("wydh").toString().trimmed(), period.text(), moneyText(centsOf(doc.value("ssje"))));
        // The number is passed as the table holds it, without trimming, while the texts show it
        // trimmed.
        const QHash<QString, QString> rows = receiptRows(period, {doc.value("wydh").toString()});
        return refusedChangesNothing(current_, [&] {
            const ReceiptResult r = ReceiveDocument(d, period, doc.value("rid").toLongLong(), in, day_);
            checkReceipt(period, rows, r);
            return current_ + QStringLiteral(": %1 received").arg(r.documents)
                + (r.passedOver.empty() ? QString() : QStringLiteral(", ") + passedOverText(r.passedOver).replace('\n', ' '));
        });
    }
    // Marks left from before would add documents that are not in the list of numbers, and their
    // rows would then go unchecked.
    clearDocumentMarks(d, period, false);
    QStringList marked;
    // A mark falls on about one document in three, so it can happen that none is marked; the
    // receipt is pressed all the same.
    for (const QVariantMap& doc : documents)
        if (below(3) == 0) {
            toggleDocumentMark(d, period, doc.value("rid").toLongLong());
            marked << doc.value("wydh").toString().trimmed();
        }
    in.receivingBank = QStringLiteral("100");
    current_ = QStringLiteral("collection-receipt-marked st%1 %2 of %3").arg(station + 1).arg(marked.join(' '), period.text());
    QStringList numbers;
    for (const QVariantMap& doc : documents)
        if (marked.contains(doc.value("wydh").toString().trimmed()))
            numbers << doc.value("wydh").toString();
    const QHash<QString, QString> rows = receiptRows(period, numbers);
    return refusedChangesNothing(current_, [&] {
        const ReceiptResult r = ReceiveMarkedDocuments(d, period, in, day_);
        checkReceipt(period, rows, r);
        return current_ + QStringLiteral(": %1 received").arg(r.documents)
            + (r.passedOver.empty() ? QString() : QStringLiteral(", ") + passedOverText(r.passedOver).replace('\n', ' '));
    });
}

// Both stations enter the receipt of the same document. One must win: two successes mean the money
// was booked twice and are recorded as a failure.
QString Simulation::collectionReceiptRace()
{
    const CollectionPeriod period = CollectionPeriod::ofDay(day_);
    const QList<QVariantMap> documents = unreturnedDocuments(db(0), period);
    if (documents.isEmpty())
        return QStringLiteral("collection-receipt-race: no document out");
    const QVariantMap doc = documents[below(int(documents.size()))];
    current_ = QStringLiteral("collection-receipt-race %1 on both stations").arg(doc.value("wydh").toString().trimmed());
    // Atomic because the two connections run the lambda at the same time. Each takes its own
    // value, so the receipts carry different operators.
    std::atomic<int> next{0};
    const auto outcome = test::raceTwoConnections(database_.settings(), [&](Db& own) {
        ReceiptInput in;
        in.receiptDate = day_;
        in.receivingBank = QStringLiteral("100");
        in.operatorName = operatorOf(next++);
        ReceiveDocument(own, period, doc.value("rid").toLongLong(), in, day_);
    });
    const QString a = outcome[0].value_or("?"), b = outcome[1].value_or("?");
    const QString text = current_ + QStringLiteral(": [%1] [%2]").arg(a.isEmpty() ? "received" : a, b.isEmpty() ? "received" : b);
    // Both refused counts as a refusal of the whole step and is thrown for the caller to handle,
    // unlike the single steps, which return their refusals as text.
    if (!a.isEmpty() && !b.isEmpty())
        throw UserError(text);
    if (a.isEmpty() && b.isEmpty())
        failures_ << QStringLiteral("两个工作站都录入了%1的回单").arg(doc.value("wydh").toString().trimmed());
    return text;
}

// Takes a picture of the bill rows behind the given documents: meter to "SFBZ|SFRQ|SKFS", for
// example "7|…|3" for a row in collection. checkReceipt builds the same text after the receipt and
// compares field by field, so the two must keep one format.
QHash<QString, QString> Simulation::receiptRows(const CollectionPeriod& period, const QStringList& numbers)
{
    QHash<QString, QString> out;
    const CollectionPeriod now = CollectionPeriod::ofDay(day_);
    // The empty result also switches the check off, because checkReceipt returns at once when it
    // is given no rows.
    if (period.year != now.year || period.month != now.month)
        return out; // an earlier period's receipt marks the archive, not these rows
    for (const QString& number : numbers) {
        Binds b;
        const QString cond = itemsOfDocumentCondition(number, b);
        for (const QString& meter : test::sortedTexts(db(0), QStringLiteral("select distinct SBBH from %1 where %2").arg(period.items(), cond), b)) {
            // One row stands for the meter, the one with the lowest rid. checkReceipt repeats this
            // query, so both pictures show the same row even if a meter has several.
            QSqlQuery q = db(0).query("select SFBZ, SFRQ, SKFS from sf where (SKFS=3 or SKFS=4) and SBBH=:m order by rid limit 1", {{":m", meter}});
            if (q.next())
                out.insert(meter, QStringLiteral("%1|%2|%3")
                                      .arg(q.value(0).isNull() ? QStringLiteral("null") : q.value(0).toString(),
                                           Db::toDateTime(q.value(1)).toString(Qt::ISODate), q.value(2).toString()));
        }
    }
    return out;
}

// Compares the rows before and after a receipt. A row at 7 must move to the state equal to its
// SKFS, so "7|…|3" has to begin with 3 afterwards, and must not be passed over. A row in another
// state was settled elsewhere: it must stay exactly as it was and be named among the passed over.
void Simulation::checkReceipt(const CollectionPeriod& period, const QHash<QString, QString>& before, const ReceiptResult& r)
{
    if (before.isEmpty())
        return;
    QSet<QString> passed;
    for (const PassedOverBill& p : r.passedOver)
        passed.insert(p.meter.trimmed());
    for (auto it = before.begin(); it != before.end(); ++it) {
        const QString meter = it.key().trimmed();
        // The key goes in untrimmed, as receiptRows read it; the trimmed form is only for the set
        // of passed over meters and the messages.
        QSqlQuery q = db(0).query("select SFBZ, SFRQ, SKFS from sf where (SKFS=3 or SKFS=4) and SBBH=:m order by rid limit 1", {{":m", it.key()}});
        // A row that no longer exists has nothing to compare and is left out.
        if (!q.next())
            continue;
        const QString now = QStringLiteral("%1|%2|%3").arg(q.value(0).isNull() ? QStringLiteral("null") : q.value(0).toString(),
                                                          Db::toDateTime(q.value(1)).toString(Qt::ISODate), q.value(2).toString());
        const bool inCollection = it.value().section('|', 0, 0) == QLatin1String("7");
        if (inCollection && passed.contains(meter))
            failures_ << QStringLiteral("the receipt passed over 水表%1, which was in collection (%2)").arg(meter, it.value());
        else if (inCollection && now.section('|', 0, 0) != it.value().section('|', 2, 2))
            failures_ << QStringLiteral("the receipt left 水表%1 at %2, in collection before (%3)").arg(meter, now, it.value());
        else if (!inCollection && now != it.value())
            failures_ << QStringLiteral("水表%1 was no longer in collection (%2, paid meanwhile); the receipt changed it to %3").arg(meter, it.value(), now);
        else if (!inCollection && !passed.contains(meter))
            failures_ << QStringLiteral("水表%1 was no longer in collection (%2, paid meanwhile); the receipt did not tell the clerk of the double payment").arg(meter, it.value());
    }
}

QString Simulation::collectionPaidMeanwhile()
{
    // A bill on a document still out is paid meanwhile another way; then the bank's receipt of
    // the document comes. Two ways lead there: a meter whose document of this month holds two of
    // its items (one carried from last month's document) has the newer one deleted by hand, which
    // gives the row back to the counter, and the counter takes the money; or a document received
    // this month has its receipt undone, its rows staying collected.
    Db& d = db(0);
    // It has to be the current period: receiptRows gives no rows for an earlier one, and the check
    // at the end would then test nothing.
    const CollectionPeriod period = CollectionPeriod::ofDay(day_);
    QHash<QString, int> standing;
    for (const CollectionItem& i : collectionItems())
        ++standing[i.number];
    QVariantMap document;
    QString how;
    for (const QVariantMap& doc : unreturnedDocuments(d, period)) {
        Binds b;
        const QString number = doc.value("wydh").toString().trimmed();
        const QList<QVariantMap> items = readRecords(d, documentItemsQuery(period, number, b), b);
        QHash<QString, int> perMeter;
        for (const QVariantMap& i : items)
            ++perMeter[i.value("sbbh").toString().trimmed()];
        for (const QVariantMap& i : items) {
            const QString meter = i.value("sbbh").toString().trimmed();
            // Three conditions make the deletion free the bill while the receipt still finds it:
            // the meter has a second item on this document, this item was not carried to another
            // table, and the row is still at 7.
            if (perMeter.value(meter) < 2 || standing.value(i.value("wydh").toString().trimmed()) != 1
                || d.scalar("select count(*) from sf where SBBH=:m and SFBZ=7", {{":m", meter}}).toInt() == 0)
                continue;
            deleteCollectionItem(d, period, number, i.value("rid").toLongLong());
            how = QStringLiteral("item %1 of 水表%2 deleted").arg(i.value("wydh").toString().trimmed(), meter);
            // Finds the row the deletion has just put back to the counter. If there is none, no
            // payment is made and the step goes on to the receipt with the row as it is.
            QSqlQuery q = d.query("select * from sf where SBBH=:m and SFBZ=0 and SSJE>0", {{":m", meter}});
            if (q.next()) {
                const QString dept = q.value("BMDM").toString().trimmed();
                try {
                    const CommittedPayment p = CommitCashPayment(d, cashPayment(d, 0, dept, q));
                    how += QStringLiteral(", paid at the counter (invoice %1)").arg(p.journalInvoices);
                } catch (const DbError&) {
                    // A database error must end the step, while a refusal by the counter is one of
                    // its possible courses and is only noted.
                    throw;
                } catch (const UserError& e) {
                    how += QStringLiteral(", the counter refused: ") + e.message(); // owed there still
                }
            }
            // The document is kept even if the counter refused, so the receipt is still tried. The
            // flags then show which state the row was in.
            document = doc;
            break;
        }
        if (!document.isEmpty())
            break;
    }
    ReceiptInput in;
    in.receiptDate = day_;
    in.receivingBank = QStringLiteral("100");
    in.operatorName = operatorOf(0);
    if (document.isEmpty()) {
        QList<QVariantMap> received =
            readRecords(d, QStringLiteral("select * from %1 where HDRQ is not null and WYRQ >= :a and WYRQ < :b order by rid").arg(period.documents()),
                        {{":a", d.dateValue(period.start)}, {":b", d.dateValue(period.end)}});
        // One whose receipt marked a bill row that stays collected.
        received.removeIf([&](const QVariantMap& doc) {
            const QHash<QString, QString> rows = receiptRows(period, {doc.value("wydh").toString()});
            // After a receipt SFBZ equals SKFS, thus 3 or 4, and that is how a collected row is
            // recognised. A document with no rows at all goes out too, since none_of is true for
            // an empty range.
            return std::none_of(rows.begin(), rows.end(), [](const QString& r) { return r.startsWith('3') || r.startsWith('4'); });
        });
        if (!received.isEmpty()) {
            document = received[below(int(received.size()))];
        } else {
            // None yet this month: a document is added for an account and received first.
            QSet<qint64> out;
            // The rids out before the adding are remembered, so the new document can be told from
            // those that were already there. collectionAdd returns only a text.
            for (const QVariantMap& doc : unreturnedDocuments(d, period))
                out.insert(doc.value("rid").toLongLong());
            const QString added = collectionAdd();
            // collectionAdd handles its own refusal and sets the flag and current_. Both are
            // reset, or this step would count as refused and later messages would carry the wrong
            // name.
            refusedInside_ = false; // the adding is this step's preparation, its refusal no refusal of the step
            current_.clear();
            for (const QVariantMap& doc : unreturnedDocuments(d, period))
                if (!out.contains(doc.value("rid").toLongLong()))
                    document = doc;
            // Reached when the adding was refused or found no account. Its text is passed on as
            // the reason.
            if (document.isEmpty())
                return QStringLiteral("collection-paid-meanwhile: no document of %1 to take (%2)").arg(period.text(), added);
            ReceiveDocument(d, period, document.value("rid").toLongLong(), in, day_);
            how = QStringLiteral("added (%1) and received, ").arg(added);
        }
        // Undoing puts the document back among those still out while its bill rows stay settled,
        // so the receipt that follows meets rows already paid.
        UndoReceipt(d, period, document.value("rid").toLongLong());
        how += QStringLiteral("its receipt undone");
    }
    const QString number = document.value("wydh").toString().trimmed();
    current_ = QStringLiteral("collection-paid-meanwhile %1 of %2, %3, received").arg(number, period.text(), how);
    const QHash<QString, QString> rows = receiptRows(period, {document.value("wydh").toString()});
    QStringList states;
    for (auto it = rows.begin(); it != rows.end(); ++it)
        states << it.key().trimmed() + ":" + it.value().section('|', 0, 0);
    // The order of a QHash is arbitrary and can differ between processes; sorting keeps the text
    // of one run equal to that of its repeat.
    states.sort();
    current_ += QStringLiteral(" (%1)").arg(states.join(' '));
    // Runs without refusedChangesNothing, so a refusal here reaches the caller as an exception.
    const ReceiptResult r = ReceiveDocument(d, period, document.value("rid").toLongLong(), in, day_);
    checkReceipt(period, rows, r);
    return current_ + (r.passedOver.empty() ? QStringLiteral(": nothing passed over") : QStringLiteral(": ") + passedOverText(r.passedOver).replace('\n', ' '));
}

QString Simulation::coopSend()
{
    const int station = anyStation();
    current_ = QStringLiteral("coop-send st%1").arg(station + 1);
    const CoopDocuments waiting = coopSendTotals(db(station), CollectionPeriod::ofDay(day_));
    if (waiting.count == 0)
        return QStringLiteral("coop-send: no cooperative document out");
    // Asks for 1 up to one more than are waiting: with 3 documents out the request lies between 1
    // and 4, which covers a request for more than there are.
    const int wanted = 1 + below(waiting.count + 1);
    // Worked out before the file is written, from the documents as the writing will find them.
    const QList<QByteArray> expected = expectedCoopLines(wanted);
    const CoopSendResult r = WriteCoopCollectionFile(db(station), day_, wanted);
    QFile f(r.path);
    f.open(QIODevice::ReadOnly);
    // Keeps the bytes with the period they were sent for. coopReturn builds its answer from them,
    // possibly much later, and posts it to that period.
    coopSent_.append({CollectionPeriod::ofDay(day_).text(), f.readAll()});
    if (textLines(coopSent_.last().bytes) != expected)
        failures_ << QStringLiteral("%1 holds %2 records, the documents out give %3")
                         .arg(r.name)
                         .arg(textLines(coopSent_.last().bytes).size())
                         .arg(expected.size());
    return current_ + QStringLiteral(": %1 with %2 records").arg(r.name).arg(r.records);
}

// Plays the cooperative: turns a kept send file into an answer, writes it to disk and posts it.
// The answer is made once and stored, so posting it again uses the same bytes and meets documents
// already received.
QString Simulation::coopReturn(bool older)
{
    if (coopSent_.isEmpty())
        return QStringLiteral("coop-return: nothing sent");
    // The cooperative answers the latest send file, or the clerk posts an older answer again.
    const int which = older ? below(int(coopSent_.size())) : int(coopSent_.size()) - 1;
    const CoopSent& sent = coopSent_[which];
    // Only the latest file is answered here. Calling the step again for the same file finds the
    // stored answer and draws no new results.
    if (!older && sent.answer.isEmpty()) {
        QStringList lines;
        for (QByteArray line : sent.bytes.split('\n')) {
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.trimmed().isEmpty())
                continue;
            // Decoded before splitting, because the second byte of a GBK character can have the
            // value of '|' and a split of the raw bytes could cut a name in two. Of the ten
            // possible draws eight give "0000" and two give "0001"; a line with fewer than five
            // fields passes unchanged.
            QStringList f = fromGbk(line).split('|');
            // "1" + number, account, holder, amount, " ", "" → the result in the fifth field.
            if (f.size() >= 5)
                f[4] = below(10) < 8 ? QStringLiteral("0000") : QStringLiteral("0001");
            lines << f.join('|');
        }
        coopSent_[which].answer = toGbk(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }
    // An older index can land on a file that was sent but not answered yet, as the choice covers
    // the whole list.
    if (coopSent_[which].answer.isEmpty())
        return QStringLiteral("coop-return: the older file was never answered");
    QDir(folder_).mkpath("in");
    // The step number keeps the answers of different steps in separate files. The path is joined
    // without a separator, so folder_ must end with one.
    const QString path = folder_ + QStringLiteral("in/R%1.TXT").arg(stepNo_);
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(coopSent_[which].answer);
    out.close();
    const int station = below(2);
    // The period comes from the send file and not from today, so an answer that arrives after a
    // month-end is posted to the month its documents belong to. The text was written by coopSend
    // from a period, which is why the result is used without a test.
    const std::optional<CollectionPeriod> period = CollectionPeriod::fromText(coopSent_[which].period);
    current_ = QStringLiteral("coop-return st%1 of %2 for %3%4").arg(station + 1).arg(which).arg(period->text(), older ? " again" : "");
    const QList<ReturnRow> rows = ReadCoopReturnFile(db(station), path);
    const CoopPostResult r = PostCoopReturn(db(station), rows, *period, day_, operatorOf(station));
    return current_ + QStringLiteral(": %1 received%2%3%4")
                          .arg(r.documents)
                          .arg(r.alreadyReceived.isEmpty() ? QString() : QStringLiteral(", already ") + r.alreadyReceived.join(' '))
                          .arg(r.mismatch.isEmpty() ? QString() : QStringLiteral(", mismatch ") + r.mismatch)
                          .arg(r.passedOver.empty() ? QString() : QStringLiteral(", ") + passedOverText(r.passedOver).replace('\n', ' '));
}

// Settles the rows of the paying units, on one station or on both at once. In a race two successes
// are accepted, since either station may find nothing left to settle; only two refusals count as a
// refusal of the step.
QString Simulation::unitPaymentDisk(bool race)
{
    const QString dept = QStringLiteral("2");
    // Read once, so that both stations of a race work with the same moment.
    const QDateTime now = Clock::instance().now();
    if (race) {
        current_ = QStringLiteral("unit-disk-race %1 on both stations").arg(dept);
        std::atomic<int> next{0};
        const auto outcome = test::raceTwoConnections(database_.settings(), [&](Db& own) {
            SettleUnitPayments(own, {dept, operatorOf(next++), day_, now});
        });
        const QString a = outcome[0].value_or("?"), b = outcome[1].value_or("?");
        const QString text = current_ + QStringLiteral(": [%1] [%2]").arg(a.isEmpty() ? "settled" : a, b.isEmpty() ? "settled" : b);
        if (!a.isEmpty() && !b.isEmpty())
            throw UserError(text);
        return text;
    }
    const int station = anyStation();
    current_ = QStringLiteral("unit-disk st%1 %2").arg(station + 1).arg(dept);
    const UnitPaymentResult r = SettleUnitPayments(db(station), {dept, operatorOf(station), day_, now});
    return current_ + QStringLiteral(": %1 rows%2%3").arg(r.rows).arg(r.kept ? QStringLiteral(", kept") : QString(),
                                                                       r.path.isEmpty() ? QString() : QStringLiteral(" in ") + QFileInfo(r.path).fileName());
}

// ---------------------------------------------------------------------------------------------
// Checks

QStringList Simulation::collectionTables()
{
    // One table without a month and three for each of the twelve months, 37 names in all.
    QStringList t{"zhsj"};
    for (int m = 1; m <= 12; ++m)
        t << monthTable("wyda", m) << monthTable("tsda", m) << monthTable("dak", m);
    return t;
}

bool Simulation::isCollectionFile(const QString& fileName)
{
    // The cooperative's send files and the paying units' day files share the folder with the
    // debit files.
    return fileName.startsWith(QLatin1String("S"), Qt::CaseInsensitive) || fileName.startsWith(QLatin1String("JE"), Qt::CaseInsensitive);
}

// The text is the whole basis of the repeat checks: equal texts mean that nothing the bookkeeping
// may not move has moved. A column added to these queries becomes part of what a second press must
// leave alone.
QString Simulation::collectionState()
{
    // What a second bookkeeping must not change: each bill row's money and overdue months, and
    // the month's documents with their items.
    QStringList out;
    QSqlQuery q = db(0).query("select BMDM, SBBH, SFBZ, SSJE, ZNJ, ZNYF from sf order by rid");
    while (q.next())
        out << QStringLiteral("sf %1|%2: %3 %4 %5 %6")
                   .arg(q.value(0).toString().trimmed(), q.value(1).toString().trimmed(), q.value(2).toString())
                   .arg(centsOf(q.value(3)))
                   .arg(centsOf(q.value(4)))
                   .arg(q.value(5).toInt());
    q.finish();
    const CollectionPeriod m = CollectionPeriod::ofDay(day_);
    // Only documents dated from the start of the current month, without an upper limit. Older rows
    // in the same month table stay out of the comparison.
    QSqlQuery w = db(0).query(QStringLiteral("select WYDH, YHZH, DZZS, SSJE from %1 where WYRQ >= :a order by WYDH").arg(m.documents()),
                              {{":a", db(0).dateValue(m.start)}});
    while (w.next())
        out << QStringLiteral("document %1 %2 %3 %4").arg(w.value(0).toString().trimmed(), w.value(1).toString().trimmed()).arg(w.value(2).toInt()).arg(centsOf(w.value(3)));
    w.finish();
    QSqlQuery t = db(0).query(QStringLiteral("select WYDH, SBBH, SSJE from %1 where SFRQ >= :a order by WYDH").arg(m.items()),
                              {{":a", db(0).dateValue(m.start)}});
    while (t.next())
        out << QStringLiteral("item %1 %2 %3").arg(t.value(0).toString().trimmed(), t.value(1).toString().trimmed()).arg(centsOf(t.value(2)));
    // Sorted so that only the content counts and not the order in which rows came back.
    out.sort();
    return out.join('\n');
}

// Shows at most 6 lines found only in the first text and fills up to 12 in total with those found
// only in the second. A changed row appears twice, once with "- " and once with "+ ".
QString Simulation::stateDiff(const QString& a, const QString& b)
{
    const QStringList x = a.split('\n'), y = b.split('\n');
    QStringList diff;
    for (const QString& l : x)
        if (!y.contains(l) && diff.size() < 6)
            diff << "- " + l;
    for (const QString& l : y)
        if (!x.contains(l) && diff.size() < 12)
            diff << "+ " + l;
    return diff.join("\n  ");
}

// The result is built from one kept list per month, and a month is read again only if its table
// changed since the last call. Callers get a copy and may hold it while they delete items, but it
// then shows the state from before the deletion.
std::vector<Simulation::CollectionItem> Simulation::collectionItems()
{
    // Every item of every month table with its document's state. An item carried to the next
    // month keeps its number: one claim on one bill, in two tables.
    std::vector<CollectionItem> out;
    // The flag may already be set by a caller that has read the tables itself. It is saved here
    // and put back at the end, so a nested call does not end the caller's own reading phase.
    const bool read = tablesRead_;
    if (!read) { // the item tables stamped at once; nothing writes while they are read
        QStringList tables;
        for (int m = 1; m <= 12; ++m)
            tables << monthTable("tsda", m);
        readTables(tables);
        tablesRead_ = true;
    }
    for (int m = 1; m <= 12; ++m) {
        std::vector<CollectionItem>& known = itemsOf_[m];
        if (!changedSince(QStringLiteral("items"), {monthTable("tsda", m)})) {
            out.insert(out.end(), known.begin(), known.end());
            continue;
        }
        known.clear();
        QSqlQuery q = db(0).query(QStringLiteral("select t.WYDH, t.SBBH, t.SSJE, t.HDBZ, t.SFRQ, t.SYXD, t.BYXD, t.CBRQ, t.SSSL, t.ZNYF, t.rid"
                                                 " from %1 t order by t.rid")
                                      .arg(monthTable("tsda", m)));
        while (q.next()) {
            CollectionItem i;
            i.table = m;
            i.number = q.value(0).toString().trimmed();
            i.meter = q.value(1).toString().trimmed();
            i.amount = centsOf(q.value(2));
            // Received only when HDBZ is 1; null and any other value count as still out.
            i.received = !q.value(3).isNull() && q.value(3).toInt() == 1;
            i.built = Db::toDate(q.value(4));
            // The identity of a bill: meter, both readings, reading day, volume and overdue
            // months. The amount is left out, so checkCollection recognises one bill on two
            // documents even if the amounts differ.
            i.bill = QStringLiteral("%1|%2|%3|%4|%5|%6")
                         .arg(i.meter, q.value(5).toString(), q.value(6).toString(), Db::toDate(q.value(7)).toString(Qt::ISODate))
                         .arg(q.value(8).toDouble())
                         .arg(q.value(9).toInt());
            // Valid only together with the table number, as each month table has rids of its own.
            i.rid = q.value(10).toLongLong();
            known.push_back(i);
        }
        out.insert(out.end(), known.begin(), known.end());
    }
    tablesRead_ = read;
    return out;
}

void Simulation::addCollectionMoney(Snapshot& s)
{
    // Received items are collected money; items still out hold what their payer owes once the
    // bill row no longer does (a month-end came between). A bill row in collection holds its
    // newest claim itself.
    QHash<QString, QString> deptOf;
    QHash<QString, int> stateOf;
    // A meter with several rows ends up with the department and state of the one with the highest
    // rid, because later inserts replace earlier ones. A null state counts as 0.
    QSqlQuery q = db(0).query("select SBBH, BMDM, SFBZ from sf order by rid");
    while (q.next()) {
        deptOf.insert(q.value(0).toString().trimmed(), q.value(1).toString().trimmed());
        stateOf.insert(q.value(0).toString().trimmed(), q.value(2).isNull() ? 0 : q.value(2).toInt());
    }
    q.finish();
    struct Claim {
        qint64 amount = 0;
        bool received = false;
        QDate built;
        qint64 rid = 0;
    };
    std::map<std::pair<QString, QString>, Claim> claims; // (meter, item number)
    // Joins the copies of a carried item into one claim, so its money counts once. The earliest
    // copy gives the day and rid. A received copy settles the claim for good: if May's copy is out
    // and June's is received, the claim is collected with June's amount, in whichever order they
    // come.
    for (const CollectionItem& i : collectionItems()) {
        Claim& c = claims[{i.meter, i.number}];
        if (!c.built.isValid() || i.built < c.built) {
            c.built = i.built;
            c.rid = i.rid;
        }
        if (i.received) {
            c.received = true;
            c.amount = i.amount;
        } else if (!c.received) {
            c.amount = i.amount;
        }
    }
    // Compared by day first and then by rid, which decides between two claims built on the same
    // day.
    QHash<QString, std::pair<QDate, qint64>> newestOut; // meter -> (built, rid) of its newest unreturned claim
    for (const auto& [key, c] : claims)
        if (!c.received) {
            auto it = newestOut.find(key.first);
            if (it == newestOut.end() || std::make_pair(c.built, c.rid) > it.value())
                newestOut.insert(key.first, {c.built, c.rid});
        }
    for (const auto& [key, c] : claims) {
        // A meter without a bill row is kept under the department "?", so its money shows up in
        // the totals and does not vanish.
        const QString money = deptOf.value(key.first, QStringLiteral("?")) + "|" + key.first;
        // A meter at SFBZ 7 with claims of 30.00 from May and 45.00 from June, both out, adds only
        // the 30.00 to owed: the bill row itself holds the newest claim, and adding it here would
        // count it twice. At any other state both are added.
        if (c.received)
            s.money[money].collected += c.amount;
        else if (!(stateOf.value(key.first) == 7 && newestOut.value(key.first) == std::make_pair(c.built, c.rid)))
            s.money[money].owed += c.amount;
    }
}

Findings Simulation::checkCollection()
{
    Findings f;
    // Every document's total is the sum of its items.
    for (int m = 1; m <= 12; ++m) {
        // Both tables are watched, as a change to either can break the sum. The name "documents"
        // keeps this mark apart from the "items" mark of collectionItems, so neither uses up the
        // other's change.
        if (!changedSince(QStringLiteral("documents"), {monthTable("wyda", m), monthTable("tsda", m)}))
            continue; // as it was when it last passed
        QHash<QString, int> numbers;
        QSqlQuery d = db(0).query(QStringLiteral("select WYDH, SSJE, WYRQ from %1 order by rid").arg(monthTable("wyda", m)));
        QList<std::tuple<QString, qint64, QDate>> documents;
        while (d.next())
            documents.append({d.value(0).toString().trimmed(), centsOf(d.value(1)), Db::toDate(d.value(2))});
        d.finish();
        for (const auto& [number, amount, built] : documents) {
            // The year is part of the key because a month table can hold the same number from
            // different years, which is no duplicate.
            ++numbers[number + "|" + QString::number(built.year())];
            Binds b;
            const QString cond = itemsOfDocumentCondition(number, b);
            // A document without items sums to 0 through coalesce, so it is reported unless its
            // own total is 0 as well.
            const qint64 items = centsOf(db(0).scalar(QStringLiteral("select coalesce(sum(SSJE), 0) from %1 where %2").arg(monthTable("tsda", m), cond), b));
            if (items != amount)
                f << QStringLiteral("委邮单%1 (wyda%2) is for %3, its items add up to %4").arg(number).arg(m).arg(moneyText(amount), moneyText(items));
        }
        for (auto it = numbers.begin(); it != numbers.end(); ++it)
            if (it.value() > 1)
                f << QStringLiteral("委邮单号%1 stands %2 times in wyda%3").arg(it.key().section('|', 0, 0)).arg(it.value()).arg(m);
    }
    // No bill on two documents still out: the same bill (meter, readings, reading day, volume,
    // overdue months) under two document numbers, neither returned.
    QHash<QString, QSet<QString>> outOn; // bill -> document numbers
    QSet<QString> receivedClaims;
    const std::vector<CollectionItem> items = collectionItems();
    // No item number twice in a month table.
    QHash<QString, int> itemNumbers;
    // Reports on the second occurrence only, so a number standing three times gives one finding.
    // The table is part of the key, as a carried item rightly has its number in two tables.
    for (const CollectionItem& i : items)
        if (++itemNumbers[QStringLiteral("%1 (tsda%2)").arg(i.number).arg(i.table)] == 2)
            f << QStringLiteral("托收项号%1 stands twice").arg(QStringLiteral("%1 (tsda%2)").arg(i.number).arg(i.table));
    // Gathered over all tables before the next loop, since a claim received in one month must also
    // silence its copy that is still out in another.
    for (const CollectionItem& i : items)
        if (i.received)
            receivedClaims.insert(i.meter + "|" + i.number);
    // The set holds document numbers, cut at the bracket. Two copies of a carried item, or two
    // items of one document, give a single entry and no finding; 1003(2) and 1010(1) for the same
    // bill give two entries and are reported.
    for (const CollectionItem& i : items)
        if (!i.received && !receivedClaims.contains(i.meter + "|" + i.number))
            outOn[i.bill].insert(i.number.section('(', 0, 0));
    for (auto it = outOn.begin(); it != outOn.end(); ++it)
        if (it.value().size() > 1)
            f << QStringLiteral("水表%1's bill (%2) is on %3 documents still out: %4")
                     .arg(it.key().section('|', 0, 0), it.key())
                     .arg(it.value().size())
                     .arg(QStringList(it.value().values()).join(' '));
    // Keeps the first 8 findings and marks the cut, so that one broken table does not flood the
    // report.
    if (f.size() > 8)
        f = f.mid(0, 8) << QStringLiteral("…");
    return f;
}

} // namespace ravik::sim
