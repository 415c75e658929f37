#include "core/change_log/change_log.h"

#include "core/db/like.h"

namespace ravik {

ListQuery changeLogForMeter(const QString& meterNo)
{
    return {"select d_ate, bz from rizhi where bz like :c escape '\\' order by d_ate nulls first, rid",
            {{":c", QStringLiteral("%表号:") + likeText(meterNo) + QStringLiteral("%")}}};
}

ListQuery changeLogOfDay(const Db& db, const QDate& day)
{
    return {"select d_ate, bz from rizhi where d_ate>=:a and d_ate<:b order by rid",
            {{":a", db.dateValue(day)}, {":b", db.dateValue(day.addDays(1))}}};
}

std::optional<ListQuery> changeLogOfRange(const Db& db, const QDate& first, const QDate& last, const QString& changeType)
{
    // Both ends included: the rows from the first day up to the end of the last day.
    Binds binds{{":a", db.dateValue(first)}, {":b", db.dateValue(last.addDays(1))}};
    if (changeType == QStringLiteral("全部"))
        return ListQuery{"select d_ate, bz from rizhi where d_ate>=:a and d_ate<:b order by d_ate nulls first, rid", binds};
    static const QList<QPair<QString, QString>> kinds{{QStringLiteral("用水性质"), QStringLiteral("%用水性质%")},
                                                      {QStringLiteral("水表口径"), QStringLiteral("%表径%")},
                                                      {QStringLiteral("删除水表"), QStringLiteral("%删除水表%")},
                                                      {QStringLiteral("新增水表"), QStringLiteral("%新增水表%")}};
    for (const auto& k : kinds) {
        if (k.first == changeType) {
            binds.insert(":c", k.second);
            return ListQuery{"select d_ate, bz from rizhi where d_ate>=:a and d_ate<:b and (bz like :c escape '\\') "
                             "order by d_ate nulls first, rid",
                             binds};
        }
    }
    return std::nullopt;
}

ListQuery changeLogLike(const QString& text)
{
    return {"select d_ate, bz from rizhi where (lower(bz) like lower(:c) escape '\\') order by d_ate nulls first, rid",
            {{":c", QStringLiteral("%") + likeText(text) + QStringLiteral("%")}}};
}

} // namespace ravik
