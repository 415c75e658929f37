#include "core/month_end/month_end.h"

#include "core/db/db.h"
#include "core/db/dialect.h"
#include "core/db/schema.h"
#include "core/platform/clock.h"
#include "core/text/decimal.h"
#include "core/util/user_error.h"

#include <QMap>
#include <QSqlQuery>
#include <algorithm>

namespace ravik {

namespace {

const QString kYes = QStringLiteral("是");

// A meter not read this month takes last month's reading, and reading dates before the archived
// month become its 10th (:first is the month's 1st, :tenth its 10th). Both are written as the
// values the archive copy and the carry read, not as updates of their own: each row of sf then
// gets one new version in the run, not up to three.
const char* const kReadBYXD = "(case when BYXD=-1 then SYXD else BYXD end)";
const char* const kReadCBRQ = "(case when CBRQ<:first then :tenth else CBRQ end)";

// Which rows are carried (step "open the rows to carry") and which are reset plainly; rows
// that are neither (no paid flag, or a credit) only take the two values above.
const char* const kCarriedRows = "SFBZ=0 and SSJE>0 and (case when BYXD=-1 then SYXD else BYXD end)<>-1";
const char* const kResetRows = "SFBZ<>0 or (SFBZ=0 and SSJE=0)";
const char* const kOtherRows =
    "(SFBZ is null or (SFBZ=0 and (SSJE<0 or (SSJE>0 and (case when BYXD=-1 then SYXD else BYXD end)=-1))))";

Money percentToRate(const QString& text)
{
    const auto dec = parseDecimal(text);
    if (!dec)
        throw UserError(QStringLiteral("“%1”不是有效的滞纳金率").arg(text));
    // text / 100 in ten-thousandths is text x 100, rounded half away from zero on the decimal value.
    const std::string digits = roundedScaledDigits(*dec, 2, Rounding::HalfAwayFromZero);
    if (digits.size() > 15) // "1e30" parses, but no rate of that size fits money
        throw UserError(QStringLiteral("“%1”不是有效的滞纳金率").arg(text));
    const qint64 raw = std::stoll(digits);
    return Money::fromRaw(dec->negative ? -raw : raw);
}

void report(const MonthEndOptions& options, int percent)
{
    if (options.progress)
        options.progress(percent);
}

// The carry of one unpaid row, as one set-based update. Every right-hand side reads the row's
// values before the update, so the later steps are written out in terms of the earlier ones.
QString carryStatement(const MonthEndSettings& s)
{
    QMap<QString, QString> e; // the value of a column after the carry steps, before the reset
    e["QFSL"] = "QFSL+BYYS";
    e["ZNJ"] = s.waterLateFee
        ? "case when SSSL>0 then round(ZNJ+case when SSSL*SFDJ*:rate<1 then 1 else SSSL*SFDJ*:rate end,2) else ZNJ end"
        : "ZNJ";
    e["WSCZNJ"] = s.sewageLateFee
        ? "case when SSSL>0 and SSSL*WSCLFL*:rate<1 and WSCLFL>0 then round(WSCZNJ+1,2)"
          " when SSSL>0 and SSSL*WSCLFL*:rate>=1 then round(WSCZNJ+SSSL*WSCLFL*:rate,2) else WSCZNJ end"
        : "WSCZNJ";
    e["WSCQF"] = "case when WSCLFL>0 then (QFSL+BYYS)*WSCLFL else WSCQF end";
    e["WSCLF"] = "case when WSCLFL>0 then 0 else WSCLF end";
    e["WSQF"] = "case when WSQF+WSF>0 then WSQF+WSF else WSQF end";
    e["WSF"] = "case when WSQF+WSF>0 then 0 else WSF end";
    e["WSZNJ"] = s.sanitationLateFee ? "case when WSQF+WSF>0 then WSZNJ+1 else WSZNJ end" : "WSZNJ";
    e["AQQF"] = "case when AQQF+AQF>0 then AQQF+AQF else AQQF end";
    e["AQF"] = "case when AQQF+AQF>0 then 0 else AQF end";
    e["AQZNJ"] = s.securityLateFee ? "case when AQQF+AQF>0 then AQZNJ+1 else AQZNJ end" : "AQZNJ";

    QStringList dueTerms{"SSSL*SFDJ"};
    for (const char* c : {"ZNJ", "AQF", "AQQF", "AQZNJ", "WSCLF", "WSCQF", "WSCZNJ", "WSF", "WSQF", "WSZNJ"})
        dueTerms << "(" + e[c] + ")";
    dueTerms << "CZF" << "FJF" << "XFQF" << "XFJE";

    QStringList set;
    for (const char* c : {"QFSL", "ZNJ", "WSCZNJ", "WSCQF", "WSQF", "WSZNJ", "AQQF", "AQZNJ"})
        set << QString::fromLatin1(c) + "=" + e[c];
    set << "ZNYF=coalesce(ZNYF,0)+1";
    set << "SSJE=" + dueTerms.join('+');
    // Debit-flag history, from this month's values before they are cleared.
    set << "QYZZBZ=case when SYZZBZ is not null then SYZZBZ else QYZZBZ end";
    set << "SYZZBZ=case when ZZBZ is not null then ZZBZ else SYZZBZ end";
    // This month's values start again.
    set << "BYSF=0" << "FJF=0" << "WSCLF=0" << "AQF=0" << "WSF=0" << "KPBZ=0" << "WSPZ=0" << "CBBZ=0" << "HBSL=0";
    set << "ZZBZ=''" << "BEZU=NULL" << "WSFP=NULL" << "FPBH=NULL" << "SELE=0" << "SFBZ=0";
    // Readings: removed meters (7, 11, 12) keep theirs.
    set << "SYYS=BYYS" << "BYYS=0" << QStringLiteral("SYXD=%1").arg(kReadBYXD)
        << QStringLiteral("BYXD=case when SKFS in (7,11,12) then %1 else -1 end").arg(kReadBYXD);
    set << QStringLiteral("CBRQ=%1").arg(kReadCBRQ);
    set << "CPH=NULL" << "SFPJ=NULL" << "XFQF=XFQF+XFJE" << "XFJE=0" << "XFSL=0";
    return "update sf set " + set.join(',') + " where " + QString::fromLatin1(kCarriedRows);
}

} // namespace

MonthEndSettings ReadMonthEndSettings(Db& db)
{
    MonthEndSettings s;
    auto firstMt = [&db](const QString& kind) -> QVariant {
        QSqlQuery q = db.query(QStringLiteral("select mt from base where sm=:a order by rid limit 1"), {{":a", kind}});
        return q.next() ? q.value(0) : QVariant();
    };
    const QVariant rate = firstMt(QStringLiteral("滞纳金率"));
    if (rate.isValid() && !rate.isNull())
        s.rate = percentToRate(rate.toString());
    // "是" switches on, "否" off; a missing row or any other value leaves the switch off.
    s.waterLateFee = firstMt(QStringLiteral("水费滞纳金")).toString() == kYes;
    s.sewageLateFee = firstMt(QStringLiteral("排污费滞纳金")).toString() == kYes;
    s.sanitationLateFee = firstMt(QStringLiteral("卫生费滞纳金")).toString() == kYes;
    s.securityLateFee = firstMt(QStringLiteral("治安费滞纳金")).toString() == kYes;
    return s;
}

ArchiveMonth archiveMonthFor(const QDate& today)
{
    QDate d(today.year(), today.month(), 1);
    if (today.day() < 15)
        d = d.addMonths(-1);
    return {d.year(), d.month()};
}

namespace {

const QString kCarriedMonthRow = QStringLiteral("已结转月份");

// The bill rows as stretches of keys, each about kStretchRows rows (at least 32 stretches, or
// one per row when there are fewer): a long statement of the carry runs once per stretch.
const char* const kStretch = "rid>=:lo and rid<:hi";
constexpr qint64 kStretchRows = 10000;

struct Stretches {
    qint64 first = 0;
    qint64 width = 1;
    int count = 0;
};

Stretches stretchesOf(Db& db)
{
    QSqlQuery q = db.query(QStringLiteral("select min(rid), max(rid), count(*) from sf"));
    Stretches s;
    if (!q.next() || q.value(2).toLongLong() == 0)
        return s;
    const qint64 rows = q.value(2).toLongLong();
    s.first = q.value(0).toLongLong();
    const qint64 span = q.value(1).toLongLong() - s.first + 1;
    const qint64 wanted = std::max(std::min<qint64>(rows, 32), rows / kStretchRows);
    s.width = (span + wanted - 1) / wanted;
    s.count = int((span + s.width - 1) / s.width);
    return s;
}

QString monthText(const ArchiveMonth& m)
{
    return QStringLiteral("%1-%2").arg(m.year, 4, 10, QLatin1Char('0')).arg(m.month, 2, 10, QLatin1Char('0'));
}

void recordCarriedMonth(Db& db, const ArchiveMonth& m)
{
    const Binds b{{":s", kCarriedMonthRow}, {":m", monthText(m)}};
    if (db.exec(QStringLiteral("update base set MT=:m where SM=:s"), b) == 0)
        db.exec(QStringLiteral("insert into base (SM, MT) values (:s, :m)"), b);
}

} // namespace

bool MonthAlreadyCarried(Db& db)
{
    const QVariant sum = db.scalar(QStringLiteral("select sum(bysf) as bysf from sf"));
    if (sum.isNull() || sum.toDouble() == 0.0)
        return true;
    const QVariant carried =
        db.scalar(QStringLiteral("select MT from base where SM=:s order by rid limit 1"), {{":s", kCarriedMonthRow}});
    return carried.isValid() && carried.toString().trimmed() == monthText(archiveMonthFor(Clock::instance().today()));
}

QString RowsOutAtTheBank(Db& db)
{
    QSqlQuery q = db.query(QStringLiteral("select KHYH, count(*) from sf where SFBZ=6 group by KHYH order by KHYH nulls first"));
    QList<std::pair<QString, int>> perBank;
    int total = 0;
    while (q.next()) {
        perBank.append({q.value(0).toString().trimmed(), q.value(1).toInt()});
        total += q.value(1).toInt();
    }
    q.finish();
    if (total == 0)
        return {};
    QStringList banks;
    for (const auto& [code, count] : perBank) {
        const QVariant name = db.scalar(QStringLiteral("select BANKNAME from BANKCODE where CODE=:c order by rid limit 1"), {{":c", code}});
        const QString shown = name.isValid() && !name.toString().trimmed().isEmpty() ? name.toString().trimmed()
                              : code.isEmpty()                                  ? QStringLiteral("未填银行")
                                                                                : QStringLiteral("银行") + code;
        banks << QStringLiteral("%1%2户").arg(shown).arg(count);
    }
    return QStringLiteral("还有%1户已送银行划款、等待银行返回（%2），不能结转！请先回盘（返回扣款文件），"
                          "或在“制划款文件”中用“数据全部返回”取回后再结转。")
        .arg(total)
        .arg(banks.join(QStringLiteral("、")));
}

void CarryForwardMonth(Db& db, const MonthEndSettings& settings, const MonthEndOptions& options)
{
    const ArchiveMonth m = archiveMonthFor(Clock::instance().today());
    const QString archive = monthTable(QStringLiteral("dak"), m.month);
    const QString columns = businessColumns(QStringLiteral("sf")).join(',');

    // The stations that wait for the run meanwhile say what they wait for. The mark is held by
    // this connection: a run killed midway leaves none.
    db.markMonthEnd(true);
    struct Unmark {
        Db& db;
        ~Unmark()
        {
            try {
                db.markMonthEnd(false);
            } catch (const UserError&) {
            }
        }
    } unmark{db};
    Transaction t(db);
    // Checked again under the transaction: another workstation may have carried meanwhile. The
    // lock makes a second run wait for this one and then find the month carried.
    db.lockTable(QStringLiteral("sf"));
    if (MonthAlreadyCarried(db))
        throw UserError(month_end_text::kAlreadyCarried);
    // The carry resets every row with SFBZ other than 0: rows out at a bank would lose their debt
    // and could never take their return.
    if (const QString out = RowsOutAtTheBank(db); !out.isEmpty())
        throw UserError(out);

    const Binds days{{":tenth", db.dateValue(QDate(m.year, m.month, 10))},
                     {":first", db.dateValue(QDate(m.year, m.month, 1))}};
    report(options, 0);

    // Every bill row goes into the archive, whatever its route, in bill-row order. The archive has
    // the bill row's columns and widths, so rows that passed sf's checks are not checked again.
    const bool sameWidths = [&] {
        const TableDef* from = findTable(QStringLiteral("sf"));
        const TableDef* to = findTable(archive);
        if (!from || !to || from->columns.size() != to->columns.size())
            return false;
        for (int i = 0; i < from->columns.size(); ++i)
            if (from->columns[i].name.compare(to->columns[i].name, Qt::CaseInsensitive) != 0
                || from->columns[i].width != to->columns[i].width || from->columns[i].type != to->columns[i].type)
                return false;
        return true;
    }();
    const QString skipChecks = sameWidths ? db.dialect().skipCheckedCopyStatement(true) : QString();
    QStringList read = businessColumns(QStringLiteral("sf"));
    for (QString& c : read) {
        if (c.compare(QStringLiteral("BYXD"), Qt::CaseInsensitive) == 0)
            c = QString::fromLatin1(kReadBYXD);
        else if (c.compare(QStringLiteral("CBRQ"), Qt::CaseInsensitive) == 0)
            c = QString::fromLatin1(kReadCBRQ);
    }
    const QString archiveCopy =
        QStringLiteral("insert into %1 (%2) select %3 from sf where %4 order by rid").arg(archive, columns, read.join(','), kStretch);
    const QString otherRows = QStringLiteral("update sf set BYXD=%1, CBRQ=%2 where (BYXD=-1 or CBRQ<:first) and %3 and %4")
                                  .arg(kReadBYXD, kReadCBRQ, kOtherRows, kStretch);
    const QString carry = carryStatement(settings) + QStringLiteral(" and ") + kStretch;
    // Paid rows and rows with nothing due start the new month from zero.
    const QString reset = QStringLiteral(
        "UPDATE SF SET ZNJ=0,ZNYF=0,WSQF=0,WSZNJ=0,AQQF=0,AQZNJ=0,WSCQF=0,WSCZNJ=0,QFSL=0,SSJE=0,CZF=0,SSSL=0,BYSF=0,"
        "FJF=0,WSCLF=0,AQF=0,WSF=0,ZZBZ=NULL,KPBZ=0,WSPZ=0,CBBZ=0,HBSL=0,BEZU=NULL,WSFP=NULL,FPBH=NULL,"
        "SYZZBZ=NULL,QYZZBZ=NULL,SELE=0,SFBZ=0,SYXD=%1,BYXD=-1,SYYS=BYYS,BYYS=0,CPH=NULL,SFPJ=NULL,XFJE=0,XFQF=0,"
        "XFSL=0,CBRQ=%2 WHERE (%3) and %4").arg(kReadBYXD, kReadCBRQ, kResetRows, kStretch);
    Binds carryBinds = days;
    carryBinds.insert(QStringLiteral(":rate"), settings.rate.toDouble());

    // Repricing: later code rows of the same type win, as when each row was applied in turn. The
    // code rows are read whole first: the connection runs one statement at a time.
    QList<QVariantList> waterPrices, sewagePrices;
    if (options.reprice) {
        auto readAll = [&db](const QString& sql, int width) {
            QList<QVariantList> rows;
            QSqlQuery q = db.query(sql);
            while (q.next()) {
                QVariantList r;
                for (int i = 0; i < width; ++i)
                    r << q.value(i);
                rows << r;
            }
            return rows;
        };
        waterPrices = readAll(QStringLiteral("select SFDJ, WSCLFL, AQFL, YSXZ from YSXZK order by rid"), 4);
        sewagePrices = readAll(QStringLiteral("select WSFL, WFXZ from WFXZK order by rid"), 2);
    }

    // Each row's steps read and write that row alone, so the run takes the rows a stretch of keys
    // at a time, every step in turn: the gauge moves with the work, the window gets its moments
    // between the statements, and it is still one transaction.
    const Stretches stretches = stretchesOf(db);
    // The last per cent is the commit's.
    for (int i = 0; i < stretches.count; ++i) {
        const qint64 lo = stretches.first + qint64(i) * stretches.width;
        Binds range = days;
        range.insert(QStringLiteral(":lo"), lo);
        range.insert(QStringLiteral(":hi"), lo + stretches.width);
        // Rows the carry and the reset below leave alone take the unread meter's reading and the
        // reading date now; the others take them as part of that one update.
        db.exec(otherRows, range);
        if (!skipChecks.isEmpty())
            db.exec(skipChecks);
        try {
            db.exec(archiveCopy, range);
        } catch (...) {
            if (!skipChecks.isEmpty())
                db.exec(db.dialect().skipCheckedCopyStatement(false));
            throw;
        }
        if (!skipChecks.isEmpty())
            db.exec(db.dialect().skipCheckedCopyStatement(false));
        Binds carryRange = carryBinds;
        carryRange.insert(QStringLiteral(":lo"), lo);
        carryRange.insert(QStringLiteral(":hi"), lo + stretches.width);
        db.exec(carry, carryRange);
        db.exec(reset, range);
        if (options.reprice) {
            const Binds keys{{":lo", lo}, {":hi", lo + stretches.width}};
            for (const QVariantList& r : waterPrices)
                db.exec(QStringLiteral("update sf set SFDJ=:b,WSCLFL=:d,AQFL=:e where YSXZ=:c and ") + kStretch,
                        {{":b", r[0]}, {":d", r[1]}, {":e", r[2]}, {":c", r[3]}, {":lo", lo}, {":hi", lo + stretches.width}});
            for (const QVariantList& r : sewagePrices)
                db.exec(QStringLiteral("update sf set WSFL=:b where WFXZ=:c and ") + kStretch,
                        {{":b", r[0]}, {":c", r[1]}, {":lo", lo}, {":hi", lo + stretches.width}});
            db.exec(QStringLiteral("update sf set WSCQF=WSCLFL*QFSL,SSJE=WSCLFL*QFSL+SFDJ*QFSL+AQQF+WSQF+WSCZNJ+AQZNJ+WSZNJ+ZNJ+CZF "
                                   "where SSJE<>0 and ")
                        + kStretch,
                    keys);
        }
        report(options, int(qint64(i + 1) * 99 / stretches.count));
    }
    recordCarriedMonth(db, m);
    if (options.saving)
        options.saving();
    t.commit(); // the mark goes after it, with unmark
    report(options, 100);
}

} // namespace ravik
