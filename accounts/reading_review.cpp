/*
 * Finds suspicious readings in the bill table sf, takes reviewed rows off the lists and recomputes
 * the charges of a row edited there. The lists for a window show rows whose sfpj is null;
 * confirming writes 0 there and restoring writes null back, so that column carries the review
 * state between calls. Conditions and sort order differ from one moment to the next, so a row can
 * show in one list and not in another. Only the edit opens a transaction of its own, and it leaves
 * the arithmetic to the rule in reading_charges.
 */
#include "accounts/reading_review.h"

#include "accounts/reading_charges.h"
#include "core/ui/record_store.h"

namespace ravik {

namespace {

QList<QVariantMap> list(Db& db, const char* sql, int route)
{
    return readRecords(db, QString::fromUtf8(sql), {{":a", route}});
}

} // namespace

QList<QVariantMap> reviewListOnOpen(Db& db, ReviewKind kind)
{
    if (kind == ReviewKind::Abnormal)
        return readRecords(db, QStringLiteral("select * from sf where byys>lsgw and xlbh=1 and sfpj is null order by wjbh nulls first, rid"));
    // byxd>=0 keeps out a reading of -1, which the recalculation treats as a meter not read this
    // month; hbsl=0 drops rows that already have an old-meter volume.
    return readRecords(db, QStringLiteral("select * from sf where byxd<syxd AND BYXD>=0 and xlbh=1 and skfs<>7 and sfpj is null and hbsl=0 order by rid"));
}

QList<QVariantMap> reviewListForRoute(Db& db, ReviewKind kind, int route)
{
    // The bound is inclusive here: with lsgw 30 a byys of 30 is listed, while the lists on opening
    // and after a confirmation start above 30.
    if (kind == ReviewKind::Abnormal)
        return list(db, "select * from sf where byys>=lsgw and xlbh=:a and sfpj is null order by YHbh nulls first, rid", route);
    return list(db, "select * from sf where byxd<syxd and byxd>=0 and skfs<>7 and skfs<>11 and skfs<>12 and xlbh=:a"
                    " and sfpj is null and hbsl=0 order by yhbh nulls first, rid", route);
}

QList<QVariantMap> reviewListAfterConfirm(Db& db, ReviewKind kind, int route)
{
    if (kind == ReviewKind::Abnormal)
        return list(db, "select * from sf where byys>lsgw and xlbh=:a and sfpj is null order by wjbh nulls first, rid", route);
    return list(db, "select * from sf where byxd<syxd and byxd>=0 and skfs<>7 and skfs<>11 and skfs<>12 and xlbh=:a"
                    " and sfpj is null and hbsl=0 order by rid", route);
}

QList<QVariantMap> reviewListAfterRestore(Db& db, ReviewKind kind, int route)
{
    if (kind == ReviewKind::Abnormal)
        return list(db, "select * from sf where byys>=lsgw and xlbh=:a and sfpj is null order by YHbh nulls first, rid", route);
    // No hbsl=0 here, so rows whose old-meter volume is already entered come back too, matching
    // the rows restoreReviewMarks clears.
    return list(db, "select * from sf where byxd<syxd and byxd>=0 and skfs<>7 and skfs<>11 and skfs<>12 and xlbh=:a"
                    " and sfpj is null order by yhbh nulls first, rid", route);
}

void confirmReviewed(Db& db, qint64 rid) { db.exec(QStringLiteral("update sf set sfpj=0 where rid=:r"), {{":r", rid}}); }

void restoreReviewMarks(Db& db, ReviewKind kind, int route)
{
    // A reviewed row that no longer meets the condition keeps its mark, for instance one edited to
    // a reading at or above the previous one.
    if (kind == ReviewKind::Abnormal)
        db.exec(QStringLiteral("update sf set sfpj=null where xlbh=:a and byys>=lsgw"), {{":a", route}});
    else
        db.exec(QStringLiteral("update sf set sfpj=null where byxd<syxd and byxd>=0 and skfs<>7 and skfs<>11 and skfs<>12 and xlbh=:a"),
                {{":a", route}});
}

QVariantMap saveReviewEdit(Db& db, const QVariantMap& listed, const QString& readingText, const QString& volumeText)
{
    // Both boxes are parsed before the transaction opens, so a bad number ends the save without a
    // lock being taken.
    const Money reading = typedNumber(readingText);
    const Money volume = typedNumber(volumeText);
    const qint64 rid = listed.value(QStringLiteral("rid")).toLongLong();
    Transaction tx(db);
    // From here on only the locked row counts: the paid check and the charge operands must not
    // come from `listed`, which may be out of date.
    const QVariantMap row = lockRowAsLoaded(db, listed);
    refusePaidRowEdit(row);
    updateRecord(db, QStringLiteral("sf"), rid, reviewEditCharge(ChargeOperands::of(row), reading, volume).columns());
    // Read back before the commit, so the caller gets the row as this edit left it.
    QVariantMap saved = readRecord(db, QStringLiteral("sf"), rid);
    tx.commit();
    return saved;
}

QList<QVariantMap> abnormalReportRows(Db& db, int route)
{
    return list(db, "select * from sf where byys>=lsgw and xlbh=:a order by YHbh nulls first, rid", route);
}

} // namespace ravik
