#include "core/filter/filter_queries.h"

#include "core/db/schema.h"
#include "core/text/number_format.h"
#include "core/util/user_error.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace ravik {

namespace {

const QString kSavedKind = QStringLiteral("自定义查询");
const QString kListOrder = QStringLiteral(" order by xlbh,wjbh");

// A number column in its shortest decimal form (1.38, 2); a text column as it is stored, so that
// codes such as bank "0102" or office "02" keep their leading zeros.
QString codeText(const QVariant& v, const QString& table, const QString& column)
{
    const TableDef* t = findTable(table);
    const ColumnDef* c = t ? t->column(column) : nullptr;
    const bool text = !c || c->type == ColumnType::VarChar || c->type == ColumnType::Char || c->type == ColumnType::Text;
    if (text || v.isNull())
        return v.toString().trimmed();
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? formatPlain(d) : v.toString().trimmed();
}

} // namespace

QList<QPair<QString, QString>> codeListFor(Db& db, const QString& label)
{
    // Table, the column shown in brackets, the code column, and the statement.
    QString table, number, code, sql;
    if (label == QStringLiteral("用水性质"))
        table = "YSXZK", number = "SFDJ", code = "YSXZ", sql = "select SZHY, SFDJ, YSXZ from YSXZK order by YSXZ";
    else if (label == QStringLiteral("部门代码"))
        table = "BMJL", number = code = "BMDM", sql = "select BMMC, BMDM, BMDM from BMJL where BMSM = '营业' order by BMDM";
    else if (label == QStringLiteral("开户银行"))
        table = "BANKCODE", number = code = "CODE", sql = "select BANKNAME, CODE, CODE from BANKCODE order by rid";
    else if (label == QStringLiteral("收款方式"))
        table = "SKFSK", number = code = "SKFS", sql = "select FSHY, SKFS, SKFS from SKFSK order by SKFS";
    else if (label == QStringLiteral("收费状态"))
        table = "SFBZK", number = code = "SFBZ", sql = "select BZHY, SFBZ, SFBZ from SFBZK order by SFBZ";
    else
        return {};
    QList<QPair<QString, QString>> items;
    QSqlQuery q = db.query(sql);
    while (q.next() && items.size() < 151) {
        items.append({q.value(0).toString().trimmed() + QLatin1Char('(') + codeText(q.value(1), table, number) + QLatin1Char(')'),
                      codeText(q.value(2), table, code)});
    }
    return items;
}

QStringList fixedQueryCaptions()
{
    return {QStringLiteral("收费金额不合理查询"), QStringLiteral("代收金额不合理查询"), QStringLiteral("没用水收代收费查询"),
            QStringLiteral("滞纳金不合理查询"), QStringLiteral("资料中有空格查询"), QStringLiteral("托收开户行不合理查询")};
}

PagedListQuery pagedList(const QString& select, const QString& from, const QString& where, const Binds& binds,
                         const QString& orderBy)
{
    PagedListQuery q;
    q.select = select;
    q.from = from;
    q.where = where;
    q.orderBy = orderBy;
    q.binds = binds;
    q.sql = QStringLiteral("select %1, rid from %2 where %3 order by %4rid")
                .arg(select, from, where, orderBy.isEmpty() ? QString() : orderBy + QStringLiteral(" nulls first, "));
    return q;
}

ListQuery runFixedQuery(Db& db, const QString& caption)
{
    const QStringList c = fixedQueryCaptions();
    if (caption == c[0])
        return {"select * from sf where round(ssje,2)<>round(aqf+aqqf+aqznj+wsclf+wscqf+wscznj+wsf+wsqf+wsznj+znj+czf+xfje+xfqf+sssl*sfdj,2) and skfs<>7", {}};
    if (caption == c[1])
        return {"select * from sf where (WSFL=0 AND WSF+WSZNJ+WSQF>0)OR(AQFL=0 AND AQF+AQQF+AQZNJ>0)OR(WSCLFL=0 AND WSCZNJ+WSCLF+WSCQF>0)", {}};
    if (caption == c[2])
        return {"select * from sf where BYYS=0 AND (AQF>0 OR WSF>0 OR WSCLF>0)", {}};
    if (caption == c[3])
        return {"select * from sf where ((wsqf=0 and wsznj>0)or(wscqf=0 and wscznj>0)or(aqqf=0 and aqznj>0)or(qfsl=0 and znj>0))and skfs<>7 and skfs<>3 and skfs<>4", {}};
    if (caption == c[4]) {
        const QString blank = QStringLiteral("% %");
        return {"select * from sf where (sbbh LIKE :b escape '\\')or(YHMC LIKE :c escape '\\')or(yhdz like :d escape '\\')"
                "OR(KHQC like :e escape '\\')or(yhzh like :f escape '\\')or(yhbh like :g escape '\\')",
                {{":b", blank}, {":c", blank}, {":d", blank}, {":e", blank}, {":f", blank}, {":g", blank}}};
    }
    if (caption == c[5]) {
        Transaction t(db);
        QSqlQuery q = db.query("select yhzh,khyh from sf where (skfs=3 or skfs=4) group by yhzh,khyh order by yhzh nulls first");
        QStringList accounts;
        QVariant previous;
        bool first = true, marked = false;
        while (q.next()) {
            const QVariant account = q.value(0);
            if (!first && account == previous) {
                if (!marked)
                    accounts << account.toString();
                marked = true;
            } else {
                marked = false;
            }
            previous = account;
            first = false;
        }
        for (const QString& a : accounts)
            db.exec("update sf set sele=1 where yhzh=:a", {{":a", a}});
        t.commit();
        return {"select * from sf where (skfs=3 or skfs=4) and sele=1 order by yhzh nulls first", {}};
    }
    throw UserError(QStringLiteral("没有此查询：%1").arg(caption));
}

ListQuery conditionListQuery(const QList<QueryCondition>& conditions, const Db& db)
{
    const BuiltQuery b = buildCondition(conditions, db);
    return {QStringLiteral("select * from sf where ") + b.condition + kListOrder, b.binds};
}

void markMatchingRows(Db& db, const QList<QueryCondition>& conditions)
{
    const BuiltQuery b = buildCondition(conditions, db);
    db.exec(QStringLiteral("update sf set sele=1 where ") + b.condition, b.binds);
}

ListQuery applyAcceptedConditions(Db& db, const QList<QueryCondition>& conditions, bool selectRows, bool saveRequested,
                                  const QString& saveName, const QString& department)
{
    if (selectRows)
        markMatchingRows(db, conditions);
    const ListQuery list = conditionListQuery(conditions, db);
    if (saveRequested)
        saveQuery(db, department, saveName, conditions);
    return list;
}

QStringList savedQueryNames(Db& db, const QString& department)
{
    QStringList names;
    QSqlQuery q = db.query("select MT from base where SM=:s and bmdm=:d order by rid", {{":s", kSavedKind}, {":d", department}});
    while (q.next())
        names << q.value(0).toString();
    return names;
}

void saveQuery(Db& db, const QString& department, const QString& name, const QList<QueryCondition>& conditions)
{
    db.exec("insert into base (SM, MT, BZ, bmdm) values (:s, :m, :b, :d)",
            {{":s", kSavedKind}, {":m", name}, {":b", storedQueryText(conditions)}, {":d", department}});
}

void deleteSavedQuery(Db& db, const QString& department, const QString& name)
{
    // The first saved row of that description goes, as the run button finds it; a second row of
    // the same description stays.
    const QVariant rid = db.scalar("select rid from base where SM=:s and bmdm=:d and MT=:m order by rid",
                                   {{":s", kSavedKind}, {":d", department}, {":m", name}});
    if (rid.isValid() && !rid.isNull())
        db.exec("delete from base where rid=:r", {{":r", rid}});
}

std::optional<ListQuery> savedQuery(Db& db, const QString& department, const QString& name, bool mark)
{
    const QVariant stored = db.scalar("select BZ from base where SM=:s and bmdm=:d and MT=:m order by rid",
                                      {{":s", kSavedKind}, {":d", department}, {":m", name}});
    if (!stored.isValid())
        return std::nullopt;
    const auto conditions = parseStoredQuery(stored.toString(), customerFilterFields());
    if (!conditions)
        throw UserError(QStringLiteral("保存的查询条件无法识别，未执行：%1").arg(name));
    if (mark)
        markMatchingRows(db, *conditions);
    return conditionListQuery(*conditions, db);
}

QPair<QString, QString> queryMonthBounds(const QString& period)
{
    bool yearOk = false, monthOk = false;
    const int year = period.left(4).toInt(&yearOk);
    const int month = period.mid(4).toInt(&monthOk);
    if (period.size() != 6 || !yearOk || !monthOk || month < 1 || month > 12)
        return {};
    const auto text = [](int y, int m) { return QStringLiteral("%1-%2-01").arg(y).arg(m); };
    return {text(year, month), month == 12 ? text(year + 1, 1) : text(year, month + 1)};
}

} // namespace ravik
