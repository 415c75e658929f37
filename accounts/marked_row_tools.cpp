#include "accounts/marked_row_tools.h"

#include "core/export/xls_export.h"
#include "core/platform/program_folder.h"
#include "core/text/money.h"
#include "core/ui/record_store.h"
#include "core/util/user_error.h"

#include <QDir>
#include <QSqlQuery>
#include <algorithm>

namespace ravik {

namespace {

Money number(const QString& text)
{
    const auto m = Money::parse(text, Rounding::HalfAwayFromZero);
    if (!m)
        throw UserError(QStringLiteral("“%1”不是有效的数值").arg(text));
    return *m;
}

// Writes the new numbers by rid, every one checked before the first write.
int rewrite(Db& db, const QList<QPair<qint64, QString>>& numbers)
{
    for (const auto& [rid, no] : numbers)
        checkColumnValue(QStringLiteral("sf"), QStringLiteral("YHBH"), no, QStringLiteral("用户编号"));
    Transaction t(db);
    for (const auto& [rid, no] : numbers)
        db.exec(QStringLiteral("update sf set YHBH = :n where rid = :r"), {{":n", no}, {":r", rid}});
    t.commit();
    return int(numbers.size());
}

QList<QPair<qint64, QString>> markedNumbers(Db& db)
{
    QList<QPair<qint64, QString>> rows;
    QSqlQuery r = db.query(QStringLiteral("select rid, YHBH from sf where SELE = 1 order by XLBH nulls first, WJBH nulls first, rid"));
    while (r.next())
        rows.append({r.value(0).toLongLong(), r.value(1).toString().trimmed()});
    return rows;
}

} // namespace

ListQuery markedRowsQuery()
{
    return {QStringLiteral("select * from sf where SELE = 1 order by XLBH nulls first, WJBH nulls first, rid"), {}};
}

QStringList runningNumbers(const QString& prefix, const QString& first, const QString& step, int count)
{
    Money n = number(first);
    const Money by = number(step);
    QString text = first; // the first number as typed, leading zeros kept
    QStringList out;
    for (int i = 0; i < count; ++i) {
        out << prefix + text;
        n += by;
        text = n.formatPlain();
        while (text.size() < first.size())
            text.prepend(QLatin1Char('0'));
    }
    return out;
}

int RenumberRunning(Db& db, const QString& prefix, const QString& first, const QString& step)
{
    number(first);
    number(step);
    QList<QPair<qint64, QString>> rows = markedNumbers(db);
    const QStringList numbers = runningNumbers(prefix, first, step, int(rows.size()));
    for (int i = 0; i < rows.size(); ++i)
        rows[i].second = numbers[i];
    return rewrite(db, rows);
}

int RenumberPrefix(Db& db, const QString& prefix)
{
    QList<QPair<qint64, QString>> rows = markedNumbers(db);
    for (auto& row : rows)
        row.second = prefix + row.second.mid(prefix.size());
    return rewrite(db, rows);
}

ListQuery openingDateQuery(const QDate& from, const QDate& to, const QString& department, const Db& db)
{
    return {QStringLiteral("select * from sf where LHRQ >= :b3 and LHRQ < :b4 and BMDM = :b5 order by LHRQ, SBBH, rid"),
            {{":b3", db.dateValue(from)}, {":b4", db.dateValue(to.addDays(1))}, {":b5", department}}};
}

ListQuery volumeRangeQuery(const QString& period, const QString& useCode, const QString& lower, const QString& upper,
                           const QDate& today, const Db& db)
{
    bool yearOk = false, monthOk = false;
    const int y = period.left(4).toInt(&yearOk), m = period.mid(4, 2).toInt(&monthOk);
    if (period.size() != 6 || !yearOk || !monthOk || m < 1 || m > 12)
        throw UserError(QStringLiteral("“%1”不是有效的月份").arg(period));
    const Money low = number(lower), high = number(upper);
    const QString columns = QStringLiteral(
        "select sele,yhbh,sbbh,xlbh,yhmc,yhdz,syxd,byxd,byys,sssl,qfsl,ssje,sfdj,czf,znj,znyf,sbkj,rid from ");
    Binds b{{":a", useCode}, {":c", low.toDouble()}, {":d", high.toDouble()}};
    // The current rows hold this month of this year only; any other period is in its archive.
    if (y == today.year() && m == today.month())
        return {columns + QStringLiteral("sf where YSXZ = :a and BYYS >= :c and BYYS <= :d order by XLBH nulls first, WJBH nulls first, rid"), b};
    const QDate start(y, m, 1);
    b.insert(":e1", db.dateValue(start));
    b.insert(":e2", db.dateValue(start.addMonths(1)));
    return {columns + monthTable(QStringLiteral("dak"), m)
                + QStringLiteral(" where YSXZ = :a and BYYS >= :c and BYYS <= :d and CBRQ >= :e1 and CBRQ < :e2"
                                 " order by XLBH nulls first, WJBH nulls first, rid"),
            b};
}

const QList<ExportColumn>& exportColumns()
{
    static const QList<ExportColumn> c = {
        {"用户地址", "sf.YHDZ", "地址"},          {"银行账号", "sf.YHZH", "银行账号"},
        {"用户电话", "sf.YHDH", "电话"},          {"水表编号", "sf.SBBH", "表号"},
        {"本月行度", "sf.BYXD", "本月行度"},      {"上月行度", "sf.SYXD", "上月行度"},
        {"换表水量", "sf.HBSL", "换表度数"},      {"本月用水", "sf.BYYS", "本月用水"},
        {"欠费水量", "sf.QFSL", "欠费水量"},      {"用户手机", "sf.sjhm", "手机"},
        {"用水单价", "sf.SFDJ", "单价"},          {"水表口径", "sf.SBKJ", "表径"},
        {"用水性质", "ysxzk.SZHY", "性质"},       {"卫 生 费", "sf.WSF+sf.WSQF", "卫生费"},
        {"污 水 费", "sf.WSCLF+sf.WSCQF", "污水费"}, {"应收水量", "sf.SSSL", "应收水量"},
        {"本月水费", "sf.BYSF", "本月水费"},      {"应收金额", "sf.SSJE", "应收金额"},
        {"线路编号", "sf.XLBH", "线路"},          {"用户编号", "sf.YHBH", "用户编号"},
        {"开户全称", "sf.KHQC", "开户全称"},      {"开户银行", "bankcode.BANKNAME", "开户银行"},
        {"违约月数", "sf.ZNYF", "违约月数"}};
    return c;
}

QString columnExportSql(const QList<int>& ticked, bool bankFlag)
{
    QString sql = QStringLiteral("select sf.yhmc as 用户名称");
    for (int i = 0; i < exportColumns().size(); ++i)
        if (ticked.contains(i))
            sql += QStringLiteral(",%1 as %2").arg(QString::fromUtf8(exportColumns()[i].expression),
                                                  QString::fromUtf8(exportColumns()[i].header));
    sql += bankFlag ? QStringLiteral(" from sf,ysxzk,bankcode where sf.khyh=bankcode.code and sf.ysxz=ysxzk.ysxz and sf.sele=:a"
                                     " order by sf.xlbh nulls first,sf.yhbh nulls first, sf.rid")
                    : QStringLiteral(" from sf,ysxzk where sf.ysxz=ysxzk.ysxz and sf.sele=:a order by sf.xlbh nulls first,sf.yhbh nulls first, sf.rid");
    return sql;
}

QString ExportMarkedColumns(Db& db, const QList<int>& ticked, bool bankFlag)
{
    QSqlQuery q = db.query(columnExportSql(ticked, bankFlag), {{":a", 1}});
    const QString path = programPath(QStringLiteral("txt/选定数据导出.xls"));
    ExportDataSetToXls(path, true, q);
    return path;
}

} // namespace ravik
