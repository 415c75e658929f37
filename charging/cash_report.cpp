/*
 * Reports on one month's cash journal and allows small corrections to it. A CashPeriod supplies
 * the table name, the date range and the department. The status functions run their sums at once
 * and return formatted texts, which CashReportVariable later hands to the printed report, while
 * the row functions only build SQL and binds for the caller to run. RefreshCashByType refills the
 * shared table djpb and returns the query that lists it. Journal rows are changed only by
 * SaveJournalNumber, which locks and re-reads before writing, and by DeleteCancelledRow.
 */
#include "charging/cash_report.h"

#include "charging/cash_journal.h"
#include "charging/counter_station.h"
#include "core/db/dialect.h"
#include "core/db/like.h"
#include "core/db/schema.h"
#include "core/export/xls_export.h"
#include "core/filter/filter_queries.h"
#include "core/platform/program_folder.h"
#include "core/text/gbk.h"
#include "core/text/money.h"
#include "core/text/number_format.h"
#include "printing/document_numbers.h"

#include <QDir>

namespace ravik {

namespace {

// Each column has its own coalesce because one null would make the whole row's sum null, and sum()
// would then skip the row: WSF 3.00 with AQF null has to count as 3.00.
const char* const kCollected = "coalesce(WSF,0)+coalesce(WSZNJ,0)+coalesce(WSQF,0)+coalesce(AQF,0)+coalesce(AQQF,0)"
                               "+coalesce(AQZNJ,0)+coalesce(WSCLF,0)+coalesce(WSCQF,0)+coalesce(WSCZNJ,0)";

// The end bind is the day after the period, since periodWhere compares with "<": for an end of 31
// March :b1 is 1 April, so a payment stamped in the afternoon of the 31st still counts. :d is for
// the bmdm condition that each query adds itself.
Binds periodBinds(Db& db, const CashPeriod& p)
{
    return {{QStringLiteral(":a1"), db.dateValue(p.start)}, {QStringLiteral(":b1"), db.dateValue(p.end.addDays(1))},
            {QStringLiteral(":d"), p.departmentCode}};
}

QString periodWhere()
{
    return QStringLiteral("sfrq>=:a1 and sfrq<:b1");
}

// Text that does not parse gives a default Money instead of an error, so a blank status field
// cannot stop a total.
Money parsed(const QString& text)
{
    return Money::parse(text, Rounding::HalfAwayFromZero).value_or(Money());
}

// The sums stay QVariant because SQL returns null, not 0, when no row matches; the callers then
// keep the text CashStatus started with.
struct Figures {
    QString count;
    QVariant collected, amount;
};

// One payment kind's figures (zffs 0 cash, 1 cheque), without cancelled rows. `extra` is SQL that
// must begin with " and " and whose values come in extraBinds. `rounded` decides whether the
// database rounds the ssje sum or the caller's formatting does; the collected sum is never rounded
// here.
Figures figures(Db& db, const CashPeriod& p, int zffs, const QString& extra, const Binds& extraBinds, bool rounded)
{
    Binds b = periodBinds(db, p);
    for (auto it = extraBinds.begin(); it != extraBinds.end(); ++it)
        b.insert(it.key(), it.value());
    // The arg calls fill the lowest free markers in turn: the first takes %1 to %3, zffs %4, the
    // last %5 and %6. Moving one of them puts its text in the wrong clause.
    QSqlQuery q = db.query(QStringLiteral("select count(*), sum(%1), %2 from %3 where zffs=%4 and %5 and sfyx is null and bmdm=:d%6")
                               .arg(QLatin1String(kCollected), rounded ? QStringLiteral("round(sum(ssje),2)") : QStringLiteral("sum(ssje)"),
                                    p.journal())
                               .arg(zffs)
                               .arg(periodWhere(), extra),
                           b);
    Figures f;
    // An aggregate without group by yields one row even when nothing matches, so the count is then
    // "0" while both sums are null.
    if (q.next()) {
        f.count = QString::number(q.value(0).toLongLong());
        f.collected = q.value(1);
        f.amount = q.value(2);
    }
    return f;
}

// Returns a fragment for the `extra` parameters; empty means no condition on szcz, so rows with
// neither 1 nor 2 are included too.
QString stationCondition(StationChoice s)
{
    return s == StationChoice::All ? QString() : s == StationChoice::One ? QStringLiteral(" and szcz=1") : QStringLiteral(" and szcz=2");
}

// Cash has to come before cheque: the cash step assigns s.collected and the cheque step adds to
// it. With 12.30 collected in cash and 4.05 by cheque the text goes from "12.30" to "16.35".
CashStatus summed(Db& db, const CashPeriod& p, const QString& extra, const Binds& extraBinds)
{
    CashStatus s;
    const Figures cash = figures(db, p, 0, extra, extraBinds, true);
    if (!cash.count.isEmpty())
        s.cashCount = cash.count;
    if (!cash.amount.isNull() && cash.amount.isValid())
        s.cashAmount = format00(cash.amount.toDouble());
    if (!cash.collected.isNull() && cash.collected.isValid())
        s.collected = format00(cash.collected.toDouble());
    const Figures cheque = figures(db, p, 1, extra, extraBinds, true);
    if (!cheque.count.isEmpty())
        s.chequeCount = cheque.count;
    if (!cheque.amount.isNull() && cheque.amount.isValid())
        s.chequeAmount = format00(cheque.amount.toDouble());
    if (!cheque.collected.isNull() && cheque.collected.isValid())
        s.collected = (parsed(s.collected) + Money::fromDouble(cheque.collected.toDouble(), Rounding::HalfAwayFromZero)).format00();
    // Added from the two formatted texts, not from the raw sums, so the total agrees to the cent
    // with the amounts shown beside it.
    s.total = (parsed(s.cashAmount) + parsed(s.chequeAmount)).format00();
    return s;
}

// Cancelled rows stay in these lists, as there is no sfyx condition, so a list can hold more rows
// than the status counts. `extra` and `order` become part of the SQL text: pass fixed fragments
// there and put entered values in extraBinds.
ListQuery rows(Db& db, const CashPeriod& p, const QString& extra, const Binds& extraBinds, const QString& order)
{
    ListQuery q;
    q.sql = QStringLiteral("select * from %1 where %2 and bmdm=:d%3 order by %4").arg(p.journal(), periodWhere(), extra, order);
    q.binds = periodBinds(db, p);
    for (auto it = extraBinds.begin(); it != extraBinds.end(); ++it)
        q.binds.insert(it.key(), it.value());
    return q;
}

// Month and day are not padded: 5 March 2024 becomes 2024年3月5日.
QString dateWords(const QDate& d)
{
    return QStringLiteral("%1年%2月%3日").arg(d.year()).arg(d.month()).arg(d.day());
}

} // namespace

// The whole period reads a single table, chosen by month(); the dates only narrow the rows inside
// it.
QString CashPeriod::journal() const
{
    return monthTable(QStringLiteral("xjk"), month());
}

// Any text other than the first two, including an empty one, selects station two.
StationChoice StationChoiceOf(const QString& text)
{
    if (text == QStringLiteral("全部"))
        return StationChoice::All;
    return text == QStringLiteral("一号线") ? StationChoice::One : StationChoice::Two;
}

// The leading 全部 is the entry that OperatorCashStatus and OperatorRows take as "no operator
// condition". The other names are those with at least one uncancelled row in the period.
QStringList CashOperators(Db& db, const CashPeriod& p)
{
    QStringList list{QStringLiteral("全部")};
    QSqlQuery q = db.query(QStringLiteral("select sky from %1 where %2 and sfyx is null and bmdm=:d group by sky order by sky")
                               .arg(p.journal(), periodWhere()),
                           periodBinds(db, p));
    while (q.next())
        list << q.value(0).toString().trimmed();
    return list;
}

// Works like summed() without a filter, except that the ssje sums arrive unrounded and are brought
// to cents by format00 alone. The cash-before-cheque order matters here as well.
CashStatus OpeningCashStatus(Db& db, const CashPeriod& p)
{
    CashStatus s;
    const Figures cash = figures(db, p, 0, {}, {}, false);
    s.cashCount = cash.count.isEmpty() ? s.cashCount : cash.count;
    if (!cash.amount.isNull() && cash.amount.isValid())
        s.cashAmount = format00(cash.amount.toDouble());
    if (!cash.collected.isNull() && cash.collected.isValid())
        s.collected = format00(cash.collected.toDouble());
    const Figures cheque = figures(db, p, 1, {}, {}, false);
    s.chequeCount = cheque.count.isEmpty() ? s.chequeCount : cheque.count;
    if (!cheque.amount.isNull() && cheque.amount.isValid())
        s.chequeAmount = format00(cheque.amount.toDouble());
    if (!cheque.collected.isNull() && cheque.collected.isValid())
        s.collected = (parsed(s.collected) + Money::fromDouble(cheque.collected.toDouble(), Rounding::HalfAwayFromZero)).format00();
    s.total = (parsed(s.cashAmount) + parsed(s.chequeAmount)).format00();
    return s;
}

CashStatus StationCashStatus(Db& db, const CashPeriod& p, StationChoice station)
{
    return summed(db, p, stationCondition(station), {});
}

// An empty operator means everyone, the same as 全部.
CashStatus OperatorCashStatus(Db& db, const CashPeriod& p, const QString& op)
{
    if (op.isEmpty() || op == QStringLiteral("全部"))
        return summed(db, p, {}, {});
    return summed(db, p, QStringLiteral(" and sky=:o"), {{QStringLiteral(":o"), op}});
}

// rid as the last sort key keeps rows with equal or null invoice numbers in a fixed order between
// refreshes.
ListQuery OpeningRows(Db& db, const CashPeriod& p)
{
    return rows(db, p, {}, {}, QStringLiteral("fpbh nulls first, rid"));
}

// The two fragments simply follow each other, e.g. " and zffs=1 and szcz=2" for cheques at station
// two; a kind that is neither cash nor cheque adds nothing and lists both.
ListQuery StationRows(Db& db, const CashPeriod& p, PaymentKindChoice kind, StationChoice station)
{
    const QString k = kind == PaymentKindChoice::Cash ? QStringLiteral(" and zffs=0")
        : kind == PaymentKindChoice::Cheque             ? QStringLiteral(" and zffs=1")
                                                        : QString();
    return rows(db, p, k + stationCondition(station), {}, QStringLiteral("sfrq nulls first, fpbh nulls first, rid"));
}

ListQuery OperatorRows(Db& db, const CashPeriod& p, const QString& op)
{
    if (op.isEmpty() || op == QStringLiteral("全部"))
        return rows(db, p, {}, {}, QStringLiteral("sfrq nulls first, fpbh nulls first, rid"));
    return rows(db, p, QStringLiteral(" and sky=:o"), {{QStringLiteral(":o"), op}},
                QStringLiteral("sfrq nulls first, fpbh nulls first, rid"));
}

// Two aliases reuse column names for sums: wsclf stands for wsclf+wscqf+wscznj and wsf for
// wsf+wsqf+wsznj, so a reader of this result does not get the plain columns. sfyx is selected
// because cancelled rows are listed too.
ListQuery CashDetailRows(Db& db, const CashPeriod& p)
{
    ListQuery q;
    q.sql = QStringLiteral("select sbbh, round(ssje,2) as ssje, fpbh, zffs, round(coalesce(wsclf,0)+coalesce(wscqf,0)+coalesce(wscznj,0),2) as wsclf, "
                           "round(coalesce(wsf,0)+coalesce(wsqf,0)+coalesce(wsznj,0),2) as wsf, wsfp, sky, sfyx from %1 where %2 "
                           "and bmdm=:d order by fpbh nulls first, rid")
                .arg(p.journal(), periodWhere());
    q.binds = periodBinds(db, p);
    return q;
}

// An empty text returns a ListQuery without SQL, which the caller has to recognise before running
// it. The search has no bmdm condition, so it makes its own date binds instead of taking
// periodBinds with its :d.
ListQuery SearchCashRecords(Db& db, const CashPeriod& p, const QString& text)
{
    ListQuery q;
    if (text.isEmpty())
        return q;
    q.binds = {{QStringLiteral(":a1"), db.dateValue(p.start)}, {QStringLiteral(":a2"), db.dateValue(p.end.addDays(1))}};
    bool ok = false;
    const int route = text.toInt(&ok);
    QString match;
    // Comparing with the number written back lets only the plain form count as a route: "7"
    // searches XLBH, while "07" and "15" fall through to the text search.
    if (ok && route >= 1 && route <= 14 && text == QString::number(route)) {
        match = QStringLiteral("XLBH=:c");
        q.binds.insert(QStringLiteral(":c"), route);
    } else {
        // The length is in GBK bytes, where a Chinese character takes two: three characters or six
        // digits make 6 and also search the meter number, three letters or digits make 3 and
        // search the name only, and two characters make 4 and search name and address.
        const int bytes = gbkLength(text);
        match = bytes == 6   ? QStringLiteral("lower(sbbh) like lower(:t) escape '\\' or lower(YHMC) like lower(:t) escape '\\' "
                                              "or lower(yhdz) like lower(:t) escape '\\'")
            : bytes == 3     ? QStringLiteral("lower(YHMC) like lower(:t) escape '\\'")
                             : QStringLiteral("lower(YHMC) like lower(:t) escape '\\' or lower(yhdz) like lower(:t) escape '\\'");
        q.binds.insert(QStringLiteral(":t"), QStringLiteral("%") + likeText(text) + QStringLiteral("%"));
    }
    // The parentheses around the match are needed: "and" binds tighter than "or", so without them
    // the dates would limit only the last alternative.
    q.sql = QStringLiteral("select * from %1 where (%2) and sfrq>=:a1 and sfrq<:a2 order by fpbh nulls first, rid")
                .arg(p.journal(), match);
    return q;
}

// Rebuilds djpb with one row per entry of ysxzk plus a total row. The delete and the inserts share
// a transaction, so other connections do not see a half-filled summary. The returned query reads
// djpb, not the journal, and shows whatever the latest refresh left there.
QString RefreshCashByType(Db& db, const CashPeriod& p)
{
    Transaction t(db);
    // The same lock as every other writer of djpb: one summary at a time.
    const QString lock = db.dialect().lockTableStatement(QStringLiteral("djpb"));
    // An empty statement means the dialect has no table lock to issue.
    if (!lock.isEmpty())
        db.exec(lock);
    db.exec(QStringLiteral("delete from djpb"));
    QList<std::tuple<QString, QString, QVariant>> types; // code, name, price
    QSqlQuery y = db.query(QStringLiteral("select YSXZ, SZHY, SFDJ from ysxzk order by rid"));
    while (y.next())
        types.append({y.value(0).toString().trimmed(), y.value(1).toString().trimmed(), y.value(2)});
    // All types are already copied into the list, so the cursor can be closed before the loop runs
    // its own queries and inserts.
    y.finish();
    const QString insert = QStringLiteral("insert into djpb (YSXZ, YSDJ, BYYS, BYSF, FJF, WSCLF, CZF, ZNJ, WSF, WSZNJ, SSJE, AQF, XFJE) "
                                          "values (:y, :p, :byys, :bysf, 0, :wsclf, :czf, :znj, :wsf, :wsznj, :ssje, :aqf, :xfje)");
    // Null becomes 0, and other values go through the two-decimal text so that the stored double
    // is the one nearest to the cents shown.
    auto money = [](const QVariant& v) { return v.isNull() || !v.isValid() ? QVariant(0.0) : QVariant(format00(v.toDouble()).toDouble()); };
    for (const auto& [code, name, price] : types) {
        Binds b = periodBinds(db, p);
        b.insert(QStringLiteral(":y"), code);
        QSqlQuery s = db.query(QStringLiteral("select sum(sssl), sum(wsf+wsqf+wsznj), round(sum(wsclf+wscznj+wscqf),2), round(sum(czf),2), "
                                              "round(sum(aqf+aqqf+aqznj),2), round(sum(znj),2), round(sum(wsznj),2), round(sum(xfje+xfqf),2), "
                                              "round(sum(ssje),2) from %1 where %2 and sfyx is null and bmdm=:d and ysxz=:y")
                                   .arg(p.journal(), periodWhere()),
                               b);
        // There is a row even for a type nobody paid for; its null sums are stored as zeros and
        // the final query hides it.
        s.next();
        const QVariant byys = s.value(0);
        const double unitPrice = price.isNull() ? 0.0 : price.toDouble();
        // BYSF is computed from the summed volume and the type's price in ysxzk now, not from the
        // amounts charged: 12 at 2.35 gives 28.20.
        db.exec(insert, {{QStringLiteral(":y"), name}, {QStringLiteral(":p"), format00(unitPrice).toDouble()},
                         {QStringLiteral(":byys"), byys.isNull() ? 0.0 : byys.toDouble()},
                         {QStringLiteral(":bysf"), byys.isNull() ? 0.0 : format00(byys.toDouble() * unitPrice).toDouble()},
                         {QStringLiteral(":wsf"), money(s.value(1))}, {QStringLiteral(":wsclf"), money(s.value(2))},
                         {QStringLiteral(":czf"), money(s.value(3))}, {QStringLiteral(":aqf"), money(s.value(4))},
                         {QStringLiteral(":znj"), money(s.value(5))}, {QStringLiteral(":wsznj"), money(s.value(6))},
                         {QStringLiteral(":xfje"), money(s.value(7))}, {QStringLiteral(":ssje"), money(s.value(8))}});
    }
    // Must run once and after the loop, since it sums djpb itself; a total row already present
    // would be counted again. It leaves YSDJ null, which "nulls last" in the returned query uses
    // to put it at the bottom.
    db.exec(QStringLiteral("insert into djpb (YSXZ, BYYS, BYSF, FJF, WSCLF, CZF, ZNJ, WSF, WSZNJ, SSJE, AQF, XFJE) "
                           "select :y, sum(byys), round(sum(bysf),2), 0, round(sum(wsclf),2), round(sum(czf),2), round(sum(znj),2), "
                           "round(sum(wsf),2), round(sum(wsznj),2), round(sum(ssje),2), round(sum(aqf),2), round(sum(xfje),2) from djpb"),
            {{QStringLiteral(":y"), QStringLiteral("合计")}});
    t.commit();
    return QStringLiteral("select * from djpb where ssje>0 order by ysdj desc nulls last, rid");
}

// Latin names match in any case. An unknown name gives an empty string, not an error.
QString CashReportVariable(const QString& name, const CashPeriod& p, const CashStatus& s, const QString& title)
{
    const QString n = name.toUpper();
    if (n == QLatin1String("TJSD"))
        return dateWords(p.start) + QStringLiteral("至") + dateWords(p.end);
    if (name == QStringLiteral("报表标题"))
        return title;
    if (n == QLatin1String("SL"))
        return s.cashCount;
    if (n == QLatin1String("JE"))
        return parsed(s.cashAmount).format00();
    if (n == QLatin1String("SL1"))
        return s.chequeCount;
    if (n == QLatin1String("JE1"))
        return parsed(s.chequeAmount).format00();
    if (n == QLatin1String("JE2"))
        return s.collected;
    // Recomputed from the two amounts, so it does not depend on s.total having been filled in.
    if (n == QLatin1String("JE3"))
        return (parsed(s.cashAmount) + parsed(s.chequeAmount)).format00();
    return {};
}

// Exports the period's rows of the journal without a department condition; cancelled ones are
// included, with their mark in the 备注 column.
QString ExportCashList(Db& db, const CashPeriod& p, const QString& programFolder)
{
    QSqlQuery q = db.query(QStringLiteral("select sbbh as 水表编号, yhmc as 用户名称, znj as 违约金, wsclf+wscqf as 污水处理费, czf as 拆装费, "
                                          "sfrq as 收费日期, fpbh as 发票号码, sssl*sfdj as 应收水费, sky as 收费员, sfyx as 备注, "
                                          "zffs as 现金或支票, wsf+wsqf as 卫生费, wsfp as 代收票号, xfje+xfqf as 消防水费, ssje as 应收金额 "
                                          "from %1 where sfrq>=:a1 and sfrq<:b1")
                               .arg(p.journal()),
                           {{QStringLiteral(":a1"), db.dateValue(p.start)}, {QStringLiteral(":b1"), db.dateValue(p.end.addDays(1))}});
    // "txt" is appended directly, so programFolder has to end with a separator for it to name a
    // subfolder.
    const QString path = writableFolder(programFolder + QStringLiteral("txt")) + QStringLiteral("/现金清单导出.xls");
    QueryRowSource rows(q);
    // These names must match the aliases in the select above; rename both together.
    for (const char* money : {"违约金", "污水处理费", "拆装费", "应收水费", "卫生费", "消防水费", "应收金额"})
        rows.roundToCents(QString::fromUtf8(money));
    ExportDataSetToXls(path, true, rows);
    return path;
}

// Changes the invoice or receipt number of one journal row. `loaded` is the row as the list showed
// it, keyed by lower-case column names. The order is fixed: lock the station's counter, lock the
// journal, re-read and compare the row, check each number, then update. Every refusal is thrown
// before the update, so the old number stays.
void SaveJournalNumber(Db& db, const QString& journal, const QVariantMap& loaded, const QString& column, const QString& text)
{
    const QString caption = column.compare(QLatin1String("FPBH"), Qt::CaseInsensitive) == 0   ? QStringLiteral("发票编号")
                          : column.compare(QLatin1String("WSFP"), Qt::CaseInsensitive) == 0 ? QStringLiteral("代收发票")
                                                                                              : QString();
    // The column name goes into the SQL as text, so it is accepted only if it is one of the two
    // captions' columns and the table definition knows it.
    const TableDef* table = findTable(journal);
    const ColumnDef* def = table ? table->column(column) : nullptr;
    if (caption.isEmpty() || !def)
        throw UserError(QStringLiteral("%1 的 %2 不能在此修改").arg(journal, column));
    if (def->width > 0 && text.size() > def->width)
        throw UserError(QStringLiteral("%1“%2”超过 %3 个字符，未保存！").arg(caption, text).arg(def->width));

    const bool invoice = caption == QStringLiteral("发票编号");
    Transaction t(db);
    // The counter of the row's station first, under its lock, as a payment takes it: a payment
    // issuing the number meanwhile either committed (and its row is seen below) or waits.
    QVariant station, stationDept;
    {
        // This read takes no row lock; it only finds out which counter to lock. Station and
        // department are compared again once the row is locked.
        QSqlQuery r = db.query(QStringLiteral("select SZCZ, BMDM from %1 where rid=:r").arg(journal),
                               {{QStringLiteral(":r"), loaded.value(QStringLiteral("rid"))}});
        if (r.next()) {
            station = r.value(0);
            stationDept = r.value(1);
        }
    }
    // Stays empty when the row has no station 1 or 2 or the counter holds no usable number; the
    // test against numbers still to be issued is then skipped.
    std::optional<qint64> next;
    QString stationName;
    if (!station.isNull() && (station.toInt() == 1 || station.toInt() == 2)) {
        CounterStation s;
        s.stationNo = QString::number(station.toInt());
        stationName = StationNameOf(s.stationNo);
        // Keep this ahead of the journal lock: taken the other way round, this function and a
        // payment could each hold what the other waits for.
        const QVariant counter = db.scalar(QStringLiteral("select %1 from BMJL where BMDM=:d and BMSM=:m order by rid limit 1%2")
                                               .arg(invoice ? s.invoiceColumn() : s.receiptColumn(), db.dialect().rowLockSuffix()),
                                           {{QStringLiteral(":d"), stationDept.toString().trimmed()}, {QStringLiteral(":m"), QStringLiteral("营业")}});
        if (counter.isValid() && !counter.isNull())
            next = NumberBoxValue(counter.toString().trimmed());
    }
    // Two clerks giving two rows the same number at once: the second waits here, then finds it taken.
    db.lockTable(journal);
    QSqlQuery q = db.query(QStringLiteral("select * from %1 where rid=:r%2").arg(journal, db.dialect().rowLockSuffix()),
                           {{QStringLiteral(":r"), loaded.value(QStringLiteral("rid"))}});
    if (!q.next())
        throw UserError(QStringLiteral("这条收费记录已被删除，%1未保存！").arg(caption));
    // Amounts and the cancellation mark as the list showed them; another workstation may have
    // changed them since.
    const QDate day = Db::toDate(q.value(QStringLiteral("SFRQ")));
    const QString dept = q.value(QStringLiteral("BMDM")).toString().trimmed();
    // Null is compared separately from the value because a null station also converts to 0. A
    // changed station or department would mean that the counter locked above is the wrong one.
    bool same = q.value(QStringLiteral("SFYX")).toString().trimmed() == loaded.value(QStringLiteral("sfyx")).toString().trimmed()
             && q.value(QStringLiteral("SZCZ")).isNull() == station.isNull() && q.value(QStringLiteral("SZCZ")).toInt() == station.toInt()
             && dept == stationDept.toString().trimmed();
    // Exact comparison of doubles is right here, as both values were read from the same column;
    // null and 0 count as different. Changes in non-amount columns, such as a name, do not block
    // the save.
    for (const ColumnDef& c : table->columns) {
        if (c.type != ColumnType::Float)
            continue;
        const QVariant now = q.value(c.name);
        const QVariant then = loaded.value(c.name.toLower());
        same = same && now.isNull() == then.isNull() && (now.isNull() || now.toDouble() == then.toDouble());
    }
    q.finish();
    if (!same)
        throw UserError(QStringLiteral("这条收费记录的金额或状态已被改动，%1未保存，请重新查询后再改！").arg(caption));
    // A number another row of the month carries, as the payment refuses it: each document number
    // stands on one journal row. The numbers are kept seven digits long, so "1001" is 0001001.
    // Nor a number the row's station is still to issue: its payments record the next number
    // without looking at their own station's rows, so it would stand on two rows.
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString number = part.trimmed();
        // Short numbers are looked up both as typed and padded: "1001" is also sought as
        // "0001001".
        QStringList forms{number};
        bool digits = !number.isEmpty();
        for (const QChar c : number)
            digits = digits && c.isDigit();
        if (digits && number.size() < 7)
            forms << number.rightJustified(7, QLatin1Char('0'));
        // The next number itself is already refused: with 0001005 due next, 1004 passes and 1005
        // does not. Text that is not all digits skips this test and is only checked for another
        // holder.
        if (const std::optional<qint64> value = digits ? NumberBoxValue(number) : std::nullopt; value && next && *value >= *next) {
            const QString padded = PadDocumentNumber(QString::number(*value), 7);
            const QString nextText = PadDocumentNumber(QString::number(*next), 7);
            throw UserError(invoice ? QStringLiteral("发票号%1是%2还要开出的号码（下一张是%3），请改正发票编号！").arg(padded, stationName, nextText)
                                    : QStringLiteral("代收票号%1是%2还要开出的号码（下一张是%3），请改正代收票号！").arg(padded, stationName, nextText));
        }
        for (const QString& form : forms) {
            const QString holder = JournalRowCarrying(db, journal, def->name, form, day, dept, loaded.value(QStringLiteral("rid")));
            if (!holder.isEmpty())
                throw UserError(invoice ? QStringLiteral("发票号%1已由%2使用，请改正发票编号！").arg(form, holder)
                                        : QStringLiteral("代收票号%1已由%2使用，请改正代收票号！").arg(form, holder));
        }
    }
    // The text is stored as typed, without padding, and an empty text clears the column to null;
    // it has no parts, so the loop above checked nothing.
    db.exec(QStringLiteral("update %1 set %2=:v where rid=:r").arg(journal, def->name),
            {{QStringLiteral(":v"), text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text)},
             {QStringLiteral(":r"), loaded.value(QStringLiteral("rid"))}});
    t.commit();
}

// The mark is tested inside the delete itself, so a row that is not cancelled at that moment
// survives even if the list showed otherwise. False means nothing was deleted, whether the row is
// gone or not cancelled.
bool DeleteCancelledRow(Db& db, const CashPeriod& p, const QVariant& rid)
{
    return db.exec(QStringLiteral("delete from %1 where rid=:r and sfyx=:y").arg(p.journal()),
                   {{QStringLiteral(":r"), rid}, {QStringLiteral(":y"), QStringLiteral("注销")}})
        > 0;
}

} // namespace ravik
