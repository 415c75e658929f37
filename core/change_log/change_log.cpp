#include "core/change_log/change_log.h"

#include "core/db/like.h"

namespace ravik {

namespace {

const QString kColumns = QStringLiteral("d_ate, bz");
const QString kLog = QStringLiteral("rizhi");
const QString kByDate = QStringLiteral("d_ate");

} // namespace

PagedListQuery changeLogForMeter(const QString& meterNo)
{
    return pagedList(kColumns, kLog, QStringLiteral("bz like :c escape '\\'"),
                     {{":c", QStringLiteral("%表号:") + likeText(meterNo) + QStringLiteral("%")}}, kByDate);
}

PagedListQuery changeLogOfDay(const Db& db, const QDate& day)
{
    // By date, then rid: a day's rows share their date, so this is the order they were written
    // in, and each page is a range of the date index (in rid order alone SQLite read and sorted
    // the whole day for every page).
    return pagedList(kColumns, kLog, QStringLiteral("d_ate>=:a and d_ate<:b"),
                     {{":a", db.dateValue(day)}, {":b", db.dateValue(day.addDays(1))}}, kByDate);
}

std::optional<PagedListQuery> changeLogOfRange(const Db& db, const QDate& first, const QDate& last, const QString& changeType)
{
    // Both ends included: the rows from the first day up to the end of the last day.
    Binds binds{{":a", db.dateValue(first)}, {":b", db.dateValue(last.addDays(1))}};
    if (changeType == QStringLiteral("全部"))
        return pagedList(kColumns, kLog, QStringLiteral("d_ate>=:a and d_ate<:b"), binds, kByDate);
    static const QList<QPair<QString, QString>> kinds{{QStringLiteral("用水性质"), QStringLiteral("%用水性质%")},
                                                      {QStringLiteral("水表口径"), QStringLiteral("%表径%")},
                                                      {QStringLiteral("删除水表"), QStringLiteral("%删除水表%")},
                                                      {QStringLiteral("新增水表"), QStringLiteral("%新增水表%")}};
    for (const auto& k : kinds) {
        if (k.first == changeType) {
            binds.insert(":c", k.second);
            return pagedList(kColumns, kLog, QStringLiteral("d_ate>=:a and d_ate<:b and (bz like :c escape '\\')"), binds, kByDate);
        }
    }
    return std::nullopt;
}

PagedListQuery changeLogLike(const QString& text)
{
    return pagedList(kColumns, kLog, QStringLiteral("(lower(bz) like lower(:c) escape '\\')"),
                     {{":c", QStringLiteral("%") + likeText(text) + QStringLiteral("%")}}, kByDate);
}

} // namespace ravik
