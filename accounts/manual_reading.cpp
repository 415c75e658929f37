#include "accounts/manual_reading.h"

#include "accounts/reading_charges.h"
#include "core/ui/record_store.h"

namespace ravik {

QList<QVariantMap> rowsForManualEntry(Db& db, int route)
{
    return readRecords(db, QStringLiteral("select * from sf where cbbz=0 and skfs<>7 and skfs<>11 and skfs<>12 and skfs<>9"
                                          " and xlbh=:a order by wjbh nulls first, rid"),
                       {{":a", route}});
}

QVariantMap saveManualReading(Db& db, const QVariantMap& listed, const QString& readingText, const QString& oldMeterText)
{
    if (readingText.isEmpty())
        throw UserError(QStringLiteral("本月行至数为空!"));
    const Money reading = typedNumber(readingText);
    const Money oldVolume = typedNumber(oldMeterText);
    const qint64 rid = listed.value(QStringLiteral("rid")).toLongLong();
    Transaction tx(db);
    QVariantMap row = lockRowAsLoaded(db, listed);
    // As the read-back does: a paid row starts over, owing only the new reading's charges.
    QVariantMap values = startTypedReading(row);
    values.insert(manualEntryCharge(ChargeOperands::of(row), reading, oldVolume).columns());
    values.insert(QStringLiteral("CBBZ"), 3);
    updateRecord(db, QStringLiteral("sf"), rid, values);
    QVariantMap saved = readRecord(db, QStringLiteral("sf"), rid);
    tx.commit();
    return saved;
}

QList<QVariantMap> unreadMeters(Db& db, int route)
{
    return readRecords(db, QStringLiteral("SELECT * FROM SF where BYXD=-1 and skfs<>7 and skfs<>11 and skfs<>12 and xlbh=:a"),
                       {{":a", route}});
}

int unreadMeterCount(Db& db, int route)
{
    return db.scalar(QStringLiteral("SELECT count(*) as sl FROM SF where BYXD=-1 and skfs<>7 and skfs<>11 and skfs<>12 and xlbh=:a"),
                     {{":a", route}})
        .toInt();
}

} // namespace ravik
