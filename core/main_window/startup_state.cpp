/*
 * Supplies start-up values and texts without needing a window. The date, rights and stamp helpers
 * depend on their arguments alone, while the title is stored on the application object and the
 * clipboard lines come from a file. The settings reader makes two passes over table base, one for
 * single settings and one for the numbered fee names, and writes into the caller's context.
 */
#include "core/main_window/startup_state.h"

#include "core/db/db.h"
#include "core/text/gbk.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSqlQuery>

namespace ravik {

namespace {
const char* const kTitleProperty = "ravikApplicationTitle";
}

// The title lives in a dynamic property of the application object, so it needs a running
// QCoreApplication: before one exists, setting does nothing and reading gives an empty string.
void setApplicationTitle(const QString& title)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->setProperty(kTitleProperty, title);
}

QString applicationTitle()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app ? app->property(kTitleProperty).toString() : QString();
}

QString monthStartText(const QDate& today)
{
    return QStringLiteral("%1-%2-01").arg(today.year()).arg(today.month());
}

QString nextMonthStartText(const QDate& today)
{
    // December needs its own case, since month + 1 would give 13; the year moves on instead.
    if (today.month() < 12)
        return QStringLiteral("%1-%2-01").arg(today.year()).arg(today.month() + 1);
    return QStringLiteral("%1-1-01").arg(today.year() + 1);
}

// Indexes count from 0, so "101" sets flags[0] and flags[2]. A short string leaves the remaining
// flags off, and characters after the fifteenth are ignored.
std::array<bool, 15> rightFlagsFrom(const QString& rightsString)
{
    std::array<bool, 15> flags{};
    const int n = std::min<int>(15, int(rightsString.size()));
    for (int k = 0; k < n; ++k)
        flags[size_t(k)] = rightsString.at(k) == QLatin1Char('1');
    return flags;
}

QStringList readClipboardLines(const QString& path)
{
    QStringList lines;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        while (lines.size() < 30 && !f.atEnd()) {
            QByteArray line = f.readLine();
            // Strips the line end in either style before decoding; an empty line in the file still
            // takes its place among the 30.
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            lines << fromGbk(line);
        }
    }
    while (lines.size() < 30)
        lines << QString();
    return lines;
}

QString clockStatusText(const QDateTime& at)
{
    static const char* const weekdays[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
    const QDate d = at.date();
    const QTime t = at.time();
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the minus 1; the date must be
    // valid.
    return QStringLiteral("当前日期：%1年%2月%3日%4点%5分").arg(d.year()).arg(d.month()).arg(d.day()).arg(t.hour()).arg(t.minute())
        + QString::fromUtf8(weekdays[d.dayOfWeek() - 1]);
}

QString operatorStampText(const QDateTime& at)
{
    return at.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(':') + at.time().toString(QStringLiteral("H:mm:ss"));
}

QString readStartupSettings(Db& db, AppContext& ctx)
{
    // The first row of each kind (lowest rid), whatever its department.
    QHash<QString, QVariant> first;
    QSqlQuery q = db.query(QStringLiteral("select sm, mt from base where sm is not null order by rid"));
    while (q.next()) {
        const QString sm = q.value(0).toString();
        if (!first.contains(sm))
            first.insert(sm, q.value(1));
    }

    // The minimum fee is cleared first, so a missing row means zero. A missing rate row instead
    // leaves LateFeeRate as it was.
    ctx.MinLateFee = Money();
    if (first.contains(QStringLiteral("滞纳金率"))) {
        // A percentage: "5" charges 5 % of the arrears' water charge a day.
        const auto percent = Money::parse(first.value(QStringLiteral("滞纳金率")).toString(), Rounding::HalfAwayFromZero);
        // "0.5" becomes 0.005; text that is not a number gives a rate of zero.
        ctx.LateFeeRate = percent ? percent->dividedBy(100, Rounding::HalfAwayFromZero) : Money();
    }
    if (first.contains(QStringLiteral("最少滞纳金"))) {
        const auto fee = Money::parse(first.value(QStringLiteral("最少滞纳金")).toString(), Rounding::HalfAwayFromZero);
        ctx.MinLateFee = fee.value_or(Money());
    }
    QString company;
    if (first.contains(QStringLiteral("单位名称")))
        company = first.value(QStringLiteral("单位名称")).toString();
    if (first.contains(QStringLiteral("启用ID卡"))) {
        // Any text other than these two keeps the value the context already had.
        const QString v = first.value(QStringLiteral("启用ID卡")).toString();
        if (v == QStringLiteral("是"))
            ctx.IdCardRequired = true;
        else if (v == QStringLiteral("否"))
            ctx.IdCardRequired = false;
    }
    if (first.contains(QStringLiteral("关机时间")) && !first.value(QStringLiteral("关机时间")).isNull())
        ctx.ShutdownTime = first.value(QStringLiteral("关机时间")).toString();

    // This kind has several rows told apart by st, so the map above, which keeps one row per kind,
    // cannot serve it.
    QSqlQuery fees = db.query(QStringLiteral("select st, mt from base where sm=:a order by rid"),
                              {{QStringLiteral(":a"), QStringLiteral("附加费")}});
    std::array<bool, 4> taken{};
    while (fees.next()) {
        const double st = fees.value(0).toDouble();
        for (int n = 1; n <= 4; ++n) {
            // The first row for each number wins: with two rows of st 2, the lower rid fills
            // FeeNames[1]. A null st, 2.5 or 5 matches no place and is skipped.
            if (!fees.value(0).isNull() && st == n && !taken[size_t(n - 1)]) {
                ctx.FeeNames[size_t(n - 1)] = fees.value(1).toString();
                taken[size_t(n - 1)] = true;
            }
        }
    }
    return company;
}

} // namespace ravik
