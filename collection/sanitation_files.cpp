/*
 * Writes two comma-separated text lists of customers in department 2, a fee list grouped by
 * payment state and a customer list, and offers a copy on a removable disk. The two export
 * functions drive the work: they delete the old file, show a count, ask, write, then ask again
 * before copying. Each count shares its table, base filter and binds with the matching writer, so
 * a changed condition reaches both. The fee list reads either the live table or the previous
 * month's table.
 */
#include "collection/sanitation_files.h"

#include "collection/bank_text_files.h"
#include "core/app_context.h"
#include "core/db/db.h"
#include "core/platform/clock.h"
#include "core/text/money.h"
#include "core/ui/prompter.h"

#include <QFile>
#include <QSqlQuery>

namespace ravik {

namespace {

// Appended straight after a table name, hence the leading space; later conditions must start with
// " and". A row with a NULL WSFL fails the comparisons and is left out.
const char* const kCustomers = " where BMDM='2' and WSFL>0 and WSFL<>13 and WSFL<>9";

// The binds must match the placeholders in extra: both are empty for the current month.
struct Source {
    QString table;
    QString extra;
    Binds binds;
};

Source sourceOf(Db& db, SanitationMonth month, const QDate& today)
{
    if (month == SanitationMonth::Current)
        return {QStringLiteral("sf"), {}, {}};
    // January wraps to 12. The number carries no year, so the date condition is what shuts out
    // rows dated a year earlier: on 15 March 2024 the month is 2 and cbrq or sfrq must be 15
    // January 2024 or later.
    const int previous = today.month() == 1 ? 12 : today.month() - 1;
    const QVariant since = db.dateValue(today.addDays(-60));
    return {monthTable(QStringLiteral("dak"), previous), QStringLiteral(" and (cbrq>=:a or sfrq>=:b)"),
            {{":a", since}, {":b", since}}};
}

Money amount(const QVariant& v)
{
    // A NULL field converts to 0, so a missing fee adds nothing to a sum.
    return Money::fromDouble(v.toDouble(), Rounding::HalfAwayFromZero);
}

} // namespace

int CountSanitationCustomers(Db& db, SanitationMonth month, const QDate& today)
{
    const Source s = sourceOf(db, month, today);
    // Counts by the base filter alone, before the fee list divides customers by payment state.
    return db.scalar(QStringLiteral("select count(*) from ") + s.table + QString::fromLatin1(kCustomers) + s.extra, s.binds).toInt();
}

QString WriteSanitationFeeList(Db& db, SanitationMonth month, const QDate& today)
{
    const Source s = sourceOf(db, month, today);
    OutputTextFile out(OutputTextFile::txtPath(QStringLiteral("XZ.TXT")));
    struct Section {
        const char* condition;
        const char* status;
        bool flatFee; // the amount is WSFL instead of WSF + WSQF
        int count = 0;
        Money sum;
    };
    // The totals line reads these entries by index, so their order must stay paid, unpaid, no
    // water used.
    Section sections[] = {
        {" and SFBZ<>0", "已收费", false, 0, {}},
        {" and SFBZ=0 and SSJE>0", "未收费", false, 0, {}},
        {" and SSJE=0", "无用水不收费", true, 0, {}},
    };
    for (Section& sec : sections) {
        QSqlQuery q = db.query(QStringLiteral("select SBBH, YHMC, YHDZ, WSF, WSQF, WSFL from ") + s.table
                                   + QString::fromLatin1(kCustomers) + s.extra + QString::fromLatin1(sec.condition)
                                   + QStringLiteral(" order by rid"),
                               s.binds);
        while (q.next()) {
            // With WSF 12.50 and WSQF 3.00 the value is 15.50; in the flat-fee section WSFL alone
            // is used.
            const Money value = sec.flatFee ? amount(q.value(5)) : amount(q.value(3)) + amount(q.value(4));
            out.writeLine(q.value(0).toString() + QLatin1Char(',') + q.value(1).toString() + QLatin1Char(',')
                          + q.value(2).toString() + QLatin1Char(',') + value.format00() + QLatin1Char(',')
                          + QString::fromUtf8(sec.status));
            sec.count += 1;
            sec.sum += value;
        }
    }
    // An empty section counts 0 and sums "0.00".
    out.writeLine(QStringLiteral("已收费户数:%1;已收费金额:%2;未收费户数:%3;未收费金额:%4;不收费户数:%5;不收费金额:%6")
                      .arg(sections[0].count)
                      .arg(sections[0].sum.format00())
                      .arg(sections[1].count)
                      .arg(sections[1].sum.format00())
                      .arg(sections[2].count)
                      .arg(sections[2].sum.format00()));
    out.writeLine(QByteArray("\x10"));
    // A query that throws leaves before this point, so no path is returned and the caller never
    // reaches the copy.
    out.commit();
    return out.path();
}

namespace {

const char* const kNewCustomers = " from sf where SFDJ<>1.17 and BMDM='2' and LHRQ>:a";

Binds newCustomerBinds(Db& db)
{
    // The comparison is strict: an LHRQ of exactly 1 January 2007 does not qualify.
    return {{":a", db.dateValue(QDate(2007, 1, 1))}};
}

} // namespace

int CountNewSanitationCustomers(Db& db)
{
    return db.scalar(QStringLiteral("select count(*)") + QString::fromLatin1(kNewCustomers), newCustomerBinds(db)).toInt();
}

QString WriteSanitationCustomerList(Db& db)
{
    OutputTextFile out(OutputTextFile::txtPath(QStringLiteral("XZ1.TXT")));
    QSqlQuery q = db.query(QStringLiteral("select SBBH, YHBH, YHMC, SFDJ, YHDZ, WSF, WSQF") + QString::fromLatin1(kNewCustomers)
                               + QStringLiteral(" order by rid"),
                           newCustomerBinds(db));
    while (q.next()) {
        // A NULL price stays an empty field, distinct from a price of 0, while NULL fees below
        // count as 0.
        const QString price = q.value(3).isNull() ? QString() : amount(q.value(3)).formatPlain();
        out.writeLine(q.value(0).toString() + QLatin1Char(',') + q.value(1).toString() + QLatin1Char(',')
                      + q.value(2).toString() + QLatin1Char(',') + price + QLatin1Char(',') + q.value(4).toString()
                      + QLatin1Char(',') + (amount(q.value(5)) + amount(q.value(6))).format00());
    }
    out.commit();
    return out.path();
}

void ExportSanitationFeeList(QWidget* parent)
{
    const QString target = OutputTextFile::txtPath(QStringLiteral("XZ.TXT"));
    QFile::remove(target); // also when the clerk cancels: the office never gets a stale list
    const QString choice = appContext().MunicipalFileMonth;
    // Any other setting ends the export without a message, after the old file has been removed.
    if (choice != QLatin1String("0") && choice != QLatin1String("1"))
        return;
    const SanitationMonth month = choice == QLatin1String("0") ? SanitationMonth::Current : SanitationMonth::Previous;
    // Read once, so the count and the list use the same month and date limit even if midnight
    // passes while a question is open.
    const QDate today = Clock::instance().today();
    try {
        Db db(appContext().Connection);
        info(QStringLiteral("总户数：") + QString::number(CountSanitationCustomers(db, month, today)), parent);
        if (!confirm(QStringLiteral("选择确认生成磁盘或取消退出！"), parent))
            return;
        const QString path = WriteSanitationFeeList(db, month, today);
        // The list is already written here; declining skips only the removable copy.
        if (confirm(QStringLiteral("请放入软盘，选择确认生成磁盘或取消退出！"), parent))
            reportRemovableCopy(copyToRemovableDisk(path, QStringLiteral("XZ.TXT")), parent);
    } catch (const UserError& e) {
        warn(e.message(), parent);
    }
}

void ExportSanitationCustomerList(QWidget* parent)
{
    // Done before the database is opened, so a failed connection or a cancelled question does not
    // leave an earlier list to be mistaken for a new one.
    QFile::remove(OutputTextFile::txtPath(QStringLiteral("XZ1.TXT")));
    try {
        Db db(appContext().Connection);
        info(QStringLiteral("总户数：") + QString::number(CountNewSanitationCustomers(db)), parent);
        if (!confirm(QStringLiteral("选择确认生成磁盘或取消退出！"), parent))
            return;
        const QString path = WriteSanitationCustomerList(db);
        if (confirm(QStringLiteral("请放入软盘，选择确认生成磁盘或取消退出！"), parent))
            reportRemovableCopy(copyToRemovableDisk(path, QStringLiteral("XZ1.TXT")), parent);
    } catch (const UserError& e) {
        warn(e.message(), parent);
    }
}

} // namespace ravik
