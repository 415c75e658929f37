/*
 * Finds the counter payments of a day that a clerk may cancel, and cancels them for one meter. It
 * works on the month's journal table (xjk), the bill rows (sf) and zxhy, whose rows hold a bill
 * row's fields from before a payment. The query and message helpers serve the dialog's list and
 * its questions; they read without row locks, so CancelPayments checks everything again under its
 * own. It returns 0 when no valid journal row is left, throws UserError to refuse, and otherwise
 * commits bill rows, journal marks and zxhy deletions together.
 */
#include "charging/payment_cancellation.h"

#include "core/db/db.h"
#include "core/db/dialect.h"
#include "core/db/like.h"
#include "core/filter/filter_queries.h"
#include "core/text/gbk.h"
#include "core/text/money.h"

#include <algorithm>

namespace ravik {

// The date range is half-open, from the date up to but excluding the next day, so a payment
// stamped with a time of day still falls on its date. The date's month also picks the journal
// table.
PagedListQuery CancellationListQuery(Db& db, const QDate& date, const QString& operatorName, const QString& dept)
{
    return pagedList(QStringLiteral("FPBH, SBBH, YHMC, SSJE, SYXD, BYXD, SSSL, WSFP, BYYS, SFYX, SKY, sfsj, ZNJ, ZNYF, CZF, "
                                    "WSCLF, AQF, WSF, XLBH, wsqf, SBKJ, SFRQ"),
                     monthTable(QStringLiteral("xjk"), date.month()),
                     QStringLiteral("sfrq>=:a and sfrq<:a2 and sfyx is null and sky=:b and bmdm=:c"),
                     {{QStringLiteral(":a"), db.dateValue(date)}, {QStringLiteral(":a2"), db.dateValue(date.addDays(1))},
                      {QStringLiteral(":b"), operatorName}, {QStringLiteral(":c"), dept}});
}

// The search text picks one of three statements: empty lists the cancellable states, a route
// number matches XLBH exactly, and anything else is a substring search. The two searches narrow to
// SFBZ 2. Each branch adds only the binds its own statement names.
ListQuery CancellationCandidates(const QString& dept, const QString& text)
{
    QString sql;
    Binds b{{QStringLiteral(":d"), dept}};
    const QString like = QStringLiteral("%") + likeText(text) + QStringLiteral("%");
    bool routeOk = false;
    const int route = text.toInt(&routeOk);
    if (text.isEmpty()) {
        sql = QStringLiteral("select sbbh, ssje from sf where (sfbz<>1 and sfbz<>3 and sfbz<>4 and skfs<>7 and sfbz<>6 "
                             "and sfbz<>7) and bmdm=:d");
    } else if (routeOk && route >= 1 && route <= 14 && text == QString::number(route)) {
        // Only the plain spelling of 1 to 14 is a route: "7" gets here, while "07" and "15" go on
        // to the text search.
        sql = QStringLiteral("select sbbh, ssje from sf where XLBH=:c and sfbz=2 and bmdm=:d");
        b.insert(QStringLiteral(":c"), route);
    } else {
        const int bytes = gbkLength(text);
        // The length in GBK bytes decides which number column joins name and address in the
        // search: 6 bytes take sbbh, 9 take yhbh, any other length takes yhzh. Three Chinese
        // characters are also 6 bytes, which is why the name is searched in both forms.
        const QString first = bytes == 6 ? QStringLiteral("sbbh") : bytes == 9 ? QStringLiteral("yhbh") : QString();
        sql = first.isEmpty()
            ? QStringLiteral("select sbbh, ssje from sf where (lower(YHMC) like lower(:b) escape '\\' or lower(yhdz) like "
                             "lower(:b) escape '\\' or lower(yhzh) like lower(:b) escape '\\') and sfbz=2 and bmdm=:d")
            : QStringLiteral("select sbbh, ssje from sf where (lower(%1) like lower(:b) escape '\\' or lower(YHMC) like "
                             "lower(:b) escape '\\' or lower(yhdz) like lower(:b) escape '\\') and sfbz=2 and bmdm=:d")
                  .arg(first);
        b.insert(QStringLiteral(":b"), like);
    }
    return {sql, b};
}

// Wraps the candidate statement as a subquery and filters it by meter, so the candidate rules stay
// in one place. The extra bind has a long name of its own because it joins the binds the inner
// statement already uses.
std::optional<double> CandidateAmount(Db& db, const ListQuery& candidates, const QString& meter)
{
    Binds b = candidates.binds;
    b.insert(QStringLiteral(":candidatemeter"), meter.trimmed());
    QSqlQuery q = db.query(QStringLiteral("select ssje from (%1) c where sbbh=:candidatemeter limit 1").arg(candidates.sql), b);
    if (!q.next())
        return std::nullopt;
    return q.value(0).toDouble();
}

std::optional<double> BillAmountNow(Db& db, const QString& meter, const QString& dept)
{
    const QVariant v = db.scalar(QStringLiteral("select ssje from sf where sbbh=:m and bmdm=:d order by rid limit 1"),
                                 {{QStringLiteral(":m"), meter}, {QStringLiteral(":d"), dept}});
    // An invalid value means there is no row; a row whose SSJE is null counts as owing 0.
    if (!v.isValid())
        return std::nullopt;
    return v.isNull() ? 0.0 : v.toDouble();
}

bool AmountMovedSincePayment(double billAmountNow, const QVariant& paidSsje, const QVariant& paidByxd)
{
    // BYXD -1 marks a payment that left 0 on the bill. Paid 35.20 with BYXD -1 and a bill now at 0
    // has not moved; paid 35.20 with BYXD 12 is compared with 35.20, so a bill at 47.70 has. Both
    // sides are rounded to Money first, so noise in the doubles does not count as a change.
    const bool unread = !paidByxd.isNull() && paidByxd.toDouble() == -1;
    const Money left = unread ? Money() : Money::fromDouble(paidSsje.toDouble(), Rounding::HalfAwayFromZero);
    return Money::fromDouble(billAmountNow, Rounding::HalfAwayFromZero) != left;
}

QString CancelledMeanwhileMessage(Db& db, const QDate& date, const QVariant& journalRid, const QString& meter)
{
    // A row that was cancelled and one that was removed both count 0 here and give the same
    // message. The date must be the listed row's own, as it selects the table in which the rid is
    // looked up.
    const int valid = db.scalar(QStringLiteral("select count(*) from %1 where rid=:r and sfyx is null").arg(monthTable(QStringLiteral("xjk"), date.month())),
                                {{QStringLiteral(":r"), journalRid}})
                          .toInt();
    if (valid > 0)
        return {};
    return QStringLiteral("水表%1的这笔收费已经注销（另一台工作站已注销），不用再注销，列表已刷新！").arg(meter);
}

QString CancelQuestion()
{
    return QStringLiteral("选择确认注销此水表号的全部记录或取消退出！");
}

QString AmountDiffersQuestion()
{
    return QStringLiteral("注销金额已与客户现应收金额不符，注销后请通知电脑室查核更正，确认注销或取消退出！");
}

namespace {

// The states a counter payment can no longer be cancelled from, as the bill row now stands.
const char* const kCancellable = "(sfbz<>1 and sfbz<>3 and sfbz<>4 and skfs<>7 and sfbz<>6 and sfbz<>7)";

// SKFS 7 is tested first and so wins over any SFBZ. A null SFBZ or SKFS makes the condition in
// kCancellable null, which also leaves the row not cancellable; the default text answers when
// neither column names a reason.
QString notCancellableReason(const QVariant& sfbz, const QVariant& skfs)
{
    if (!skfs.isNull() && skfs.toInt() == 7)
        return QStringLiteral("欠费已拆表");
    switch (sfbz.isNull() ? -1 : sfbz.toInt()) {
    case 1:
        return QStringLiteral("银行已划款");
    case 3:
    case 4:
        return QStringLiteral("托收已回");
    case 6:
        return QStringLiteral("已送银行划款");
    case 7:
        return QStringLiteral("托收未回");
    default:
        return QStringLiteral("收费状态已改变");
    }
}

// The columns a payment of a meter not read this month zeroes; its journal row holds them as
// they were.
const char* const kZeroedColumns[] = {"SSJE", "QFSL", "WSQF", "WSCQF", "AQQF", "CZF", "WSZNJ",
                                      "WSCZNJ", "AQZNJ", "XFQF", "ZNJ", "SSSL", "ZNYF"};

} // namespace

// The order matters: locks first, then every check on the rows as locked, then the bill rows, then
// the journal. Any throw leaves before the commit, so a refusal met halfway through the rows keeps
// nothing of the earlier updates.
int CancelPayments(Db& db, const QDate& date, const QString& meter, const QString& dept)
{
    const int month = date.month();
    const QString journal = monthTable(QStringLiteral("xjk"), month);
    const Binds b{{QStringLiteral(":a"), db.dateValue(date)}, {QStringLiteral(":a2"), db.dateValue(date.addDays(1))},
                  {QStringLiteral(":b"), meter}, {QStringLiteral(":c"), dept}};
    const QString where = QStringLiteral(" where sfrq>=:a and sfrq<:a2 and sfyx is null and sbbh=:b and bmdm=:c");
    const QString lock = db.dialect().rowLockSuffix();
    Transaction t(db);
    // A month-end holding the bill rows whole is waited for first, saying so; meeting it at the
    // bill row's lock below would be a deadlock.
    db.lockRowWrites(QStringLiteral("sf"));
    // The valid rows under their locks; a second cancellation waits here, then finds none.
    QList<QVariant> rids;
    // The ascending order also makes rids.first() the earliest payment of the day, on which the
    // restore below relies.
    QSqlQuery q = db.query(QStringLiteral("select rid from %1%2 order by rid%3").arg(journal, where, lock), b);
    while (q.next())
        rids << q.value(0);
    q.finish();
    if (rids.isEmpty())
        return 0;

    // The bill row as it stands now, under its lock: the dialog's candidates were read earlier.
    struct Bill {
        QVariant rid, sfbz, skfs;
        bool cancellable;
    };
    QList<Bill> bills;
    QSqlQuery s = db.query(QStringLiteral("select rid, SFBZ, SKFS, case when %1 then 1 else 0 end from sf "
                                          "where sbbh=:m and bmdm=:d order by rid%2")
                               .arg(QLatin1String(kCancellable), lock),
                           {{QStringLiteral(":m"), meter}, {QStringLiteral(":d"), dept}});
    while (s.next())
        bills.append({s.value(0), s.value(1), s.value(2), s.value(3).toInt() == 1});
    s.finish();
    if (bills.isEmpty())
        throw UserError(QStringLiteral("水表%1的资料已不存在，不能注销！").arg(meter));
    // One cancellable row is enough to go on; the others are skipped in the loop below. When there
    // is none, the row with the lowest rid supplies the reason.
    if (std::none_of(bills.begin(), bills.end(), [](const Bill& x) { return x.cancellable; }))
        throw UserError(QStringLiteral("水表%1%2，不能注销！").arg(meter, notCancellableReason(bills[0].sfbz, bills[0].skfs)));

    // What the first of these payments changed on its bill row. A row paid again since (after
    // month-end) shows the later payment, which this cancellation must not undo.
    QVariant restore, restoredBill, restoredJournal;
    qint64 newestKept = 0;
    for (const QVariant& rid : rids) {
        // The journal is split into a table per month, so a rid needs its month XJYF beside it to
        // identify a payment.
        QSqlQuery h = db.query(QStringLiteral("select rid, SFRID from zxhy where XJRID=:j and XJYF=:m order by rid"),
                               {{QStringLiteral(":j"), rid}, {QStringLiteral(":m"), month}});
        while (h.next()) {
            newestKept = std::max(newestKept, h.value(0).toLongLong());
            // Only the first zxhy row found is restored, since it shows the bill before the
            // earliest payment; the later ones only raise newestKept. With rows 40 and 57, row 40
            // is restored and newestKept is 57.
            if (!restore.isValid()) {
                restore = h.value(0);
                restoredBill = h.value(1);
                restoredJournal = rid;
            }
        }
    }
    // A zxhy row of the same bill row above newestKept belongs to a payment outside this
    // cancellation: with newestKept 57, a row 60 refuses. Without any zxhy row there is nothing to
    // compare and the check is skipped.
    if (restore.isValid()
        && db.scalar(QStringLiteral("select count(*) from zxhy where SFRID=:s and rid>:h"),
                     {{QStringLiteral(":s"), restoredBill}, {QStringLiteral(":h"), newestKept}})
                   .toInt()
            > 0)
        throw UserError(QStringLiteral("水表%1在此之后已再次收费，请先注销后面的收费！").arg(meter));

    // The first journal row's amounts and its first invoice number: what the bill row shows of it.
    const QVariant payingJournal = restoredJournal.isValid() ? restoredJournal : rids.first();
    // FPBH may hold several numbers separated by semicolons: "1001;1002" gives "1001". An empty
    // result never counts as shown on the bill row below.
    const QString paymentInvoice =
        db.scalar(QStringLiteral("select FPBH from %1 where rid=:j").arg(journal), {{QStringLiteral(":j"), payingJournal}})
            .toString()
            .section(QLatin1Char(';'), 0, 0)
            .trimmed();
    const bool paidUnread = db.scalar(QStringLiteral("select count(*) from %1 where rid=:j and BYXD=-1").arg(journal),
                                      {{QStringLiteral(":j"), payingJournal}})
                                .toInt()
        > 0;

    for (const Bill& bill : bills) {
        if (!bill.cancellable)
            continue;
        const int state = bill.sfbz.isNull() ? -1 : bill.sfbz.toInt();
        // States 2 and 9 are handled as still showing the payment, 0 and 10 as owing again. The
        // comparison with restoredBill keeps one bill row's old values from being written to
        // another row of the same meter.
        const bool paid = state == 2 || state == 9;
        int changed = 0;
        if (restore.isValid() && paid && bill.rid.toLongLong() == restoredBill.toLongLong()) {
            changed = db.exec(QStringLiteral("update sf set SFBZ=(select SFBZ from zxhy where rid=:h), "
                                             "SFRQ=(select SFRQ from zxhy where rid=:h), "
                                             "FPBH=(select FPBH from zxhy where rid=:h), "
                                             "WSFP=(select WSFP from zxhy where rid=:h) where rid=:r"),
                              {{QStringLiteral(":h"), restore}, {QStringLiteral(":r"), bill.rid}});
            QStringList columns;
            // The paying units' disk keeps no fire arrears in its journal row (and does not take
            // them): the bill's own stay, as the column admits no empty value.
            for (const char* c : kZeroedColumns)
                columns << (qstrcmp(c, "XFQF") == 0 ? QStringLiteral("%1=coalesce((select %1 from %2 where rid=:j), %1)")
                                                    : QStringLiteral("%1=(select %1 from %2 where rid=:j)"))
                               .arg(QLatin1String(c), journal);
            // The exists test makes this a no-op unless the payment was made with BYXD -1; other
            // payments left the amounts on the bill. Its row count may therefore be 0 and is not
            // put in changed.
            db.exec(QStringLiteral("update sf set %1 where rid=:r and exists (select 1 from %2 where rid=:j and BYXD=-1)")
                        .arg(columns.join(QStringLiteral(", ")), journal),
                    {{QStringLiteral(":j"), restoredJournal}, {QStringLiteral(":r"), bill.rid}});
        } else if ((state == 0 || state == 10) && (!restore.isValid() || bill.rid.toLongLong() == restoredBill.toLongLong())) {
            // The row owes again (a month-end or a reading came after the payment): setting it
            // unpaid would cancel the money without putting it anywhere. Only a reading of a meter
            // that the payment found unread is undone exactly: the reading charged the new water
            // alone, so the arrears the payment took are added back beside it. A fire meter that
            // owed again and was then apportioned has its water charged to its attached meters:
            // setting it unpaid would charge that water twice.
            QSqlQuery now = db.query(QStringLiteral("select FPBH, CBBZ from sf where rid=:r"), {{QStringLiteral(":r"), bill.rid}});
            now.next();
            const QVariant fpbh = now.value(0);
            const bool read = !now.value(1).isNull() && now.value(1).toInt() != 0;
            now.finish();
            const bool showsInvoice = !paymentInvoice.isEmpty() && fpbh.toString().trimmed() == paymentInvoice;
            // The refusals run from the most specific to the general one, so that the clerk gets
            // the matching reason. A blank invoice number is taken as a month-end since the
            // payment, then state 10 as an apportioned fire meter.
            if (fpbh.isNull() || fpbh.toString().trimmed().isEmpty())
                throw UserError(QStringLiteral("水表%1的该笔收费之后已结转，不能注销！收费已计入结转前的账目，"
                                               "如需退款请通知电脑室查核更正。")
                                    .arg(meter));
            if (state == 10)
                throw UserError(QStringLiteral("水表%1的该笔收费之后已分摊消防水费，不能注销！消防水费已分摊到所属水表，"
                                               "请通知电脑室查核更正。")
                                    .arg(meter));
            // Going on needs all three: the bill still shows this payment's invoice, CBBZ says the
            // meter has been read, and the payment was made with BYXD -1.
            if (!showsInvoice || !read || !paidUnread)
                throw UserError(QStringLiteral("水表%1的该笔收费之后已抄表，不能注销！现应收金额已按新读数计算，"
                                               "请通知电脑室查核更正。")
                                    .arg(meter));
            QStringList columns;
            // Here the amounts are added, not replaced as in the branch above: a new charge of
            // 12.50 and a paid 35.20 give 47.70. Nulls on either side count as 0, since a null
            // operand would make the whole sum null.
            for (const char* c : kZeroedColumns)
                columns << QStringLiteral("%1=coalesce(%1,0)+coalesce((select %1 from %2 where rid=:j),0)").arg(QLatin1String(c), journal);
            changed = db.exec(QStringLiteral("update sf set %1 where rid=:r").arg(columns.join(QStringLiteral(", "))),
                              {{QStringLiteral(":j"), payingJournal}, {QStringLiteral(":r"), bill.rid}});
            // SFBZ is left out because the row is already in state 0. Without a zxhy row the date
            // and the numbers stay as they are.
            if (restore.isValid())
                db.exec(QStringLiteral("update sf set SFRQ=(select SFRQ from zxhy where rid=:h), "
                                       "FPBH=(select FPBH from zxhy where rid=:h), "
                                       "WSFP=(select WSFP from zxhy where rid=:h) where rid=:r"),
                        {{QStringLiteral(":h"), restore}, {QStringLiteral(":r"), bill.rid}});
        } else {
            // This takes the rows with no old values to put back, such as a paid row without a
            // zxhy row: only the charge state changes.
            changed = db.exec(QStringLiteral("update sf set SFBZ=0 where rid=:r"), {{QStringLiteral(":r"), bill.rid}});
        }
        // Checked before any journal row is marked; a count other than 1 means the rid no longer
        // names exactly one row.
        if (changed != 1)
            throw UserError(QStringLiteral("水表%1的资料已改变，注销没有完成，请重新查询！").arg(meter));
    }
    for (const QVariant& rid : rids) {
        if (db.exec(QStringLiteral("update %1 set SFYX=:y where rid=:r and sfyx is null").arg(journal),
                    {{QStringLiteral(":y"), QStringLiteral("注销")}, {QStringLiteral(":r"), rid}})
            != 1)
            throw UserError(QStringLiteral("水表%1的收费记录已改变，注销没有完成，请重新查询！").arg(meter));
        // This must come after the bill updates, which read their old values from these rows. It
        // also lets an earlier payment be cancelled next: a leftover row would still look like a
        // later payment and refuse it.
        db.exec(QStringLiteral("delete from zxhy where XJRID=:j and XJYF=:m"),
                {{QStringLiteral(":j"), rid}, {QStringLiteral(":m"), month}});
    }
    t.commit();
    return int(rids.size());
}

} // namespace ravik
