#include "charging/payment_cancellation.h"

#include "core/db/db.h"
#include "core/db/dialect.h"
#include "core/db/like.h"
#include "core/filter/filter_queries.h"
#include "core/text/gbk.h"

namespace ravik {

ListQuery CancellationListQuery(Db& db, const QDate& date, const QString& operatorName, const QString& dept)
{
    ListQuery q;
    q.sql = QStringLiteral("select * from %1 where sfrq>=:a and sfrq<:a2 and sfyx is null and sky=:b and bmdm=:c order by rid")
                .arg(monthTable(QStringLiteral("xjk"), date.month()));
    q.binds = {{QStringLiteral(":a"), db.dateValue(date)}, {QStringLiteral(":a2"), db.dateValue(date.addDays(1))}, {QStringLiteral(":b"), operatorName},
               {QStringLiteral(":c"), dept}};
    return q;
}

CancellationCandidates LoadCandidates(Db& db, const QString& dept, const QString& text)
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
        sql = QStringLiteral("select sbbh, ssje from sf where XLBH=:c and sfbz=2 and bmdm=:d");
        b.insert(QStringLiteral(":c"), route);
    } else {
        const int bytes = gbkLength(text);
        const QString first = bytes == 6 ? QStringLiteral("sbbh") : bytes == 9 ? QStringLiteral("yhbh") : QString();
        sql = first.isEmpty()
            ? QStringLiteral("select sbbh, ssje from sf where (lower(YHMC) like lower(:b) escape '\\' or lower(yhdz) like "
                             "lower(:b) escape '\\' or lower(yhzh) like lower(:b) escape '\\') and sfbz=2 and bmdm=:d")
            : QStringLiteral("select sbbh, ssje from sf where (lower(%1) like lower(:b) escape '\\' or lower(YHMC) like "
                             "lower(:b) escape '\\' or lower(yhdz) like lower(:b) escape '\\') and sfbz=2 and bmdm=:d")
                  .arg(first);
        b.insert(QStringLiteral(":b"), like);
    }
    CancellationCandidates c;
    QSqlQuery q = db.query(sql, b);
    while (q.next()) {
        const QString meter = q.value(0).toString().trimmed();
        if (!c.amountByMeter.contains(meter))
            c.amountByMeter.insert(meter, q.value(1).toDouble());
    }
    return c;
}

QString CancelQuestion()
{
    return QStringLiteral("选择确认注销此水表号的全部记录或取消退出！");
}

QString AmountDiffersQuestion()
{
    return QStringLiteral("注销金额已与客户现应收金额不符，注销后请通知电脑室查核更正，确认注销或取消退出！");
}

int CancelPayments(Db& db, const QDate& date, const QString& meter, const QString& dept)
{
    const QString journal = monthTable(QStringLiteral("xjk"), date.month());
    const Binds b{{QStringLiteral(":a"), db.dateValue(date)}, {QStringLiteral(":a2"), db.dateValue(date.addDays(1))},
                  {QStringLiteral(":b"), meter}, {QStringLiteral(":c"), dept}};
    const QString where = QStringLiteral(" where sfrq>=:a and sfrq<:a2 and sfyx is null and sbbh=:b and bmdm=:c");
    Transaction t(db);
    // The valid rows under their locks; a second cancellation waits here, then finds none.
    QList<QVariant> rids;
    QSqlQuery q = db.query(QStringLiteral("select rid from %1%2%3").arg(journal, where, db.dialect().rowLockSuffix()), b);
    while (q.next())
        rids << q.value(0);
    q.finish();
    if (rids.isEmpty())
        return 0;
    db.exec(QStringLiteral("update sf set SFBZ=0 where sbbh=:m and bmdm=:d and (sfbz<>1 and sfbz<>3 and sfbz<>4 "
                           "and skfs<>7 and sfbz<>6 and sfbz<>7)"),
            {{QStringLiteral(":m"), meter}, {QStringLiteral(":d"), dept}});
    for (const QVariant& rid : rids)
        db.exec(QStringLiteral("update %1 set SFYX=:y where rid=:r").arg(journal),
                {{QStringLiteral(":y"), QStringLiteral("注销")}, {QStringLiteral(":r"), rid}});
    t.commit();
    return int(rids.size());
}

} // namespace ravik
