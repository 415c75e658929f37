/*
 * Turns the dialog's column values into checked writes on BMJL and, where a department's name
 * matters, on the operator rows of base. The column, group and input tables are built once and
 * drive both the window and the error labels. On save, the bank name is first resolved to a code,
 * then the whole map is checked, and only then does a write start. Rename and delete touch two
 * tables and so run inside a transaction that is committed last.
 */
#include "core/departments/departments.h"

#include "core/db/db.h"
#include "core/ui/record_store.h"

#include <QSqlQuery>

namespace ravik {

namespace {

const QString kTable = QStringLiteral("BMJL");
const QString kOperator = QStringLiteral("操作员");

// Falls back to the column's own name when no input carries it, so a check still has something to
// call the value. For example, "bmmc" gives "部门名称：".
QString labelOf(const QString& column)
{
    for (const InputSpec& s : departmentInputs())
        if (s.column.compare(column, Qt::CaseInsensitive) == 0)
            return s.label;
    return column;
}

void checkValues(const QVariantMap& values)
{
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        checkColumnValue(kTable, it.key(), it.value(), labelOf(it.key()));
}

// Drops any code already in the map first, so the bank name alone decides it; an unknown name
// leaves the key absent rather than keeping an old code.
void putBank(Db& db, QVariantMap& values, const QString& bankName)
{
    values.remove(QStringLiteral("BMXJZYYH"));
    if (const auto code = BankCodeOfName(db, bankName))
        values.insert(QStringLiteral("BMXJZYYH"), *code);
}

} // namespace

const QList<ListColumn>& departmentColumns()
{
    // The order matters beyond display: TFORMBM retitles indexes 4 to 6 by position, so a column
    // inserted before BMDSDH1 would move the fee titles onto the wrong columns.
    static const QList<ListColumn> columns = {
        {"BMDM", "部门代码"},      {"BMMC", "部门名称"},      {"BMDH", "部门电话"},      {"BMDZ", "部门地址"},
        {"BMDSDH1", "污水费电话"}, {"BMDSDH2", "卫生费电话"}, {"BMDSDH3", "治安费电话"}, {"BMSBH", "水表编号"},
        {"BMFP", "现金发票号1"},   {"BMXJDSP1", "现金代收票1"}, {"BMXJDSP2", "现金代收票2"}, {"BMFP1", "现金发票号2"},
        {"BMKKFP", "划款发票号"},  {"BMKKDSP", "划款代收票号"}, {"BMXJZYYH", "现金转入银行"}, {"BMPGBH", "派工编号"},
        {"BMDYBH", "打印编号"},    {"BMWYP", "委邮编号"},     {"BMWYFP", "委邮发票号"},  {"BMWYDSP", "委邮代收票号"},
    };
    return columns;
}

const QStringList& departmentGroups()
{
    static const QStringList groups = {"部门资料", "部门电话", "流水线号"};
    return groups;
}

const QList<InputSpec>& departmentInputs()
{
    using K = InputKind;
    const QStringList numbers = {"水表编号", "用户编号"};
    static const QList<InputSpec> inputs = {
        {"部门代码：", K::Text, "BMDM", {}, {}, {}, {}, 0},
        {"部门名称：", K::Text, "BMMC", {}, {}, {}, {}, 0},
        {"部门地址：", K::Text, "BMDZ", {}, {}, {}, {}, 0},
        {"现金转入银行：", K::Pick, "BMXJZYYH", {}, {}, {}, {}, 0, 0, true, false},
        {"部门类别：", K::Pick, "BMSM", {}, {"汇总", "经营"}, {}, "营业", 0, 0, false},
        {"部门电话：", K::Text, "BMDH", {}, {}, {}, {}, 1},
        {"污水电话：", K::Text, "BMDSDH1", {}, {}, {}, {}, 1},
        {"卫生电话：", K::Text, "BMDSDH2", {}, {}, {}, {}, 1},
        {"治安电话：", K::Text, "BMDSDH3", {}, {}, {}, {}, 1},
        {"水表编号：", K::Text, "BMSBH", {}, {}, {}, {}, 2, 0},
        {"现金发票号1：", K::Text, "BMFP", {}, {}, {}, {}, 2, 0},
        {"现金发票号2：", K::Text, "BMFP1", {}, {}, {}, {}, 2, 0},
        {"划款发票号：", K::Text, "BMKKFP", {}, {}, {}, {}, 2, 0},
        {"委邮发票号：", K::Text, "BMWYFP", {}, {}, {}, {}, 2, 0},
        {"打印编号：", K::Pick, "BMDYBH", {}, numbers, {}, "水表编号", 2, 0},
        {"委邮编号：", K::Text, "BMWYP", {}, {}, {}, {}, 2, 1},
        {"现金代收票号1：", K::Text, "BMXJDSP1", {}, {}, {}, {}, 2, 1},
        {"现金代收票号2：", K::Text, "BMXJDSP2", {}, {}, {}, {}, 2, 1},
        {"划款代收票号：", K::Text, "BMKKDSP", {}, {}, {}, {}, 2, 1},
        {"委邮代收票号：", K::Text, "BMWYDSP", {}, {}, {}, {}, 2, 1},
        {"派工编号：", K::Pick, "BMPGBH", {}, numbers, {}, "水表编号", 2, 1},
    };
    return inputs;
}

QStringList CashBankNames(Db& db)
{
    // The codes are collected in a scope of their own so that this query is gone before the
    // lookups below run further ones on the same connection.
    QStringList codes;
    {
        QSqlQuery q = db.query(QStringLiteral("select zryh from bankcode  group by zryh order by zryh nulls first"));
        while (q.next())
            if (!q.value(0).isNull())
                codes << q.value(0).toString();
    }
    QStringList names;
    for (const QString& code : codes) {
        const QString name = BankNameOfCode(db, code);
        // Two codes whose banks share a name give that name twice; only the codes are made
        // distinct.
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

QString BankNameOfCode(Db& db, const QString& code)
{
    // Ordering by rid makes the choice stable when several banks share a code.
    return db.scalar(QStringLiteral("select bankname from bankcode where code=:a order by rid limit 1"), {{QStringLiteral(":a"), code}})
        .toString();
}

std::optional<QString> BankCodeOfName(Db& db, const QString& name)
{
    // Reads a row instead of a scalar so that "no such bank" stays distinct from a bank whose code
    // is null: the latter gives an empty string, not nullopt.
    QSqlQuery q = db.query(QStringLiteral("select code from bankcode where bankname=:a order by rid limit 1"),
                           {{QStringLiteral(":a"), name}});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

qint64 AddDepartment(Db& db, QVariantMap values, const QString& bankName)
{
    // Must precede the check, so that the resolved code is checked too; the map is a by-value
    // copy, so the caller's stays unchanged.
    putBank(db, values, bankName);
    checkValues(values);
    return insertRecord(db, kTable, values);
}

void SaveDepartment(Db& db, qint64 rid, const QVariant& oldName, QVariantMap values, const QString& bankName)
{
    putBank(db, values, bankName);
    checkValues(values);
    const QVariant newName = values.value(QStringLiteral("BMMC"));
    // The new name is also written to base.BH, so it has to fit that column as well; the message
    // still uses the department name's label.
    checkColumnValue(QStringLiteral("base"), QStringLiteral("BH"), newName, labelOf(QStringLiteral("BMMC")));
    Transaction t(db);
    // Matches on the name before the edit, so oldName must be the stored one. Equality never
    // matches null in SQL, so a null oldName renames no operator.
    db.exec(QStringLiteral("update  base set bH=:a where sm=:b and bh=:c "),
            {{QStringLiteral(":a"), newName}, {QStringLiteral(":b"), kOperator}, {QStringLiteral(":c"), oldName}});
    updateRecord(db, kTable, rid, values);
    t.commit();
}

void DeleteDepartment(Db& db, qint64 rid, const QVariant& name)
{
    // Both deletes share one transaction, so operators cannot vanish while their department
    // remains.
    Transaction t(db);
    db.exec(QStringLiteral("delete from base where sm=:b and bh=:a"), {{QStringLiteral(":a"), name}, {QStringLiteral(":b"), kOperator}});
    deleteRecord(db, kTable, rid);
    t.commit();
}

} // namespace ravik
