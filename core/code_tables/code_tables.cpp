#include "core/code_tables/code_tables.h"

#include "core/db/db.h"
#include "core/db/schema.h"
#include "core/platform/clock.h"
#include "core/ui/record_store.h"

#include <QSqlQuery>

namespace ravik {

namespace {

using K = InputKind;

// "code-name" items of the bank pick list: one per distinct code, named after the first bank
// with that code.
const char* const kBankCodeNames =
    "select a.code, (select b.bankname from bankcode b where b.code=a.code order by b.rid limit 1) "
    "from bankcode a where a.code is not null group by a.code order by a.code";
const char* const kDepartmentCodeNames = "select BMDM,bmmc from BMJL GROUP BY BMDM,bmmc order by BMDM,bmmc nulls first";

QList<CodeTableDef> build()
{
    const QStringList sizes = meterSizes();
    return {
        {"银行资料", "BANKCODE", "select * from  bankcode order by code nulls first, rid",
         {{"BANKNAME", "银行名称"}, {"CODE", "代码"}, {"ZRYH", "转入行"}, {"ZRZH", "转入账号"}, {"iin", "关联输入"}, {"SM", "说明"}},
         "TYHADD", "银行资料新增", "TYHEDIT", "银行资料编辑",
         {{"银行名称：", K::Text, "BANKNAME"},
          {"银行代码：", K::Text, "CODE"},
          {"转入银行：", K::CodePick, "ZRYH", {}, {}, kBankCodeNames},
          {"转入账号：", K::Text, "ZRZH"},
          {"关联输入：", K::Text, "iin", "(选择该银行时账号自动输入)"},
          {"说    明：", K::Pick, "SM", "(只有选择了银行划款在制扣费时才可以选择)", {"银行划款"}}},
         true},
        {"用水性质", "YSXZK", "select * from ysxzk order by ysxz nulls first, rid",
         {{"YSXZ", "代码"}, {"SZHY", "性质名称"}, {"SFDJ", "水费单价", true}, {"SM", "用水说明"}, {"SH", "报表序号"}},
         "TYSXZADD", "用水性质新增", "TYSXZEDIT", "用水性质编辑",
         {{"性质代码：", K::Text, "YSXZ"},
          {"性质名称：", K::Text, "SZHY"},
          {"用水单价：", K::Money, "SFDJ"},
          {"用水说明：", K::Pick, "SM", {}, {}, "select sm from ysxzk  group by sm order by sm"},
          {"报表序号：", K::Text, "SH", "(报表序号对应水费收入月报表序号)"}},
         true},
        {"水表口径", "SBKJK", "select * from sbkjk order by rid",
         {{"SBKJ", "水表口径"}, {"JBDS1", "单位底数"}, {"JBDS2", "个人底数"}, {"JBDS3", "消防底数"}, {"ZDYS", "最大用水"}},
         "TSBKJADD", "水表口径新增", "TSBKJEDIT", "水表口径编辑",
         {{"水表口径：", K::Pick, "SBKJ", {}, sizes},
          {"单位底数：", K::Number, "JBDS1"},
          {"个人底数：", K::Number, "JBDS2"},
          {"消防底数：", K::Number, "JBDS3"},
          {"最大用水：", K::Number, "ZDYS"}}},
        {"用户性质", "YHXZK", "SELECT * FROM YHXZK order by rid",
         {{"HZHY", "性质名称"}, {"KHXZ", "性质代码"}},
         "TYHXZADD", "用户性质新增", "TYHXZEDIT", "用户性质编辑",
         {{"性质代码：", K::Text, "KHXZ"}, {"用户性质：", K::Text, "HZHY"}}},
        {"收款方式", "SKFSK", "SELECT * FROM SKFSK order by rid",
         {{"SKFS", "方式代码"}, {"FSHY", "方式名称"}, {"BEZU", "备注"}},
         "TSKFSADD", "收款方式新增", "TSKFSEDIT", "收款方式编辑",
         {{"方式代码：", K::Text, "SKFS"}, {"方式名称：", K::Text, "FSHY"}, {"备    注：", K::Text, "BEZU"}}},
        {"抄表区域", "SFYUAN", "select * FROM SFYUAN order by BMDM nulls first,xilu nulls first, rid",
         {{"XILU", "线号"}, {"CBYM", "抄表员"}, {"SM", "区域说明"}, {"BMDM", "代码"}},
         "TCBYADD", "抄表区域新增", "TCBYEDIT", "抄表区域编辑",
         {{"线    路：", K::Text, "XILU"},
          {"抄 表 员：", K::Text, "CBYM"},
          {"区域说明：", K::Text, "SM"},
          {"部门代码：", K::CodePick, "BMDM", "(必须)", {}, kDepartmentCodeNames}}},
        {"收费标志", "Sfbzk", "select * from sfbzk order by rid",
         {{"SFBZ", "收费标志"}, {"BZHY", "收费意义"}},
         "TSFBZADD", "收费状态新增", "TSFBZEDIT", "收费状态编辑",
         {{"收费标志：", K::Text, "SFBZ"}, {"标志意义：", K::Text, "BZHY"}}},
        {"卫费性质", "WFXZK", "SELECT * FROM WFXZK order by rid",
         {{"WFXZ", "性质代码"}, {"SZHY", "性质名称"}, {"WSFL", "卫生费"}},
         "TWSFADD", "卫费性质新增", "TWSFEDIT", "卫费性质编辑",
         {{"性质代码：", K::Text, "WFXZ"}, {"性质名称：", K::Text, "SZHY"}, {"卫生费率：", K::Text, "WSFL"}}},
    };
}

QString today() { return Clock::instance().today().toString(QStringLiteral("yyyy-MM-dd")); }

// The print dataset holds the table's own columns (never rid).
Report listReport(Db& db, const QString& name, const QString& table, const QString& order, const QString& dataset,
                  const QString& title)
{
    Report r = Report::load(name);
    QSqlQuery q = db.query(QStringLiteral("SELECT %1 FROM %2 order by %3").arg(businessColumns(table).join(QLatin1Char(',')), table, order));
    r.addDataset(dataset, report::ReportDataset::fromQuery(q));
    r.setText(QStringLiteral("memo5"), today());
    r.setVariableHandler([title](const QString& variable) -> std::optional<QString> {
        if (variable == QStringLiteral("报表标题"))
            return title;
        return std::nullopt;
    });
    return r;
}

} // namespace

const QList<CodeTableDef>& codeTables()
{
    static const QList<CodeTableDef> tables = build();
    return tables;
}

const CodeTableDef* codeTable(const QString& table)
{
    for (const CodeTableDef& t : codeTables())
        if (t.table.compare(table, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

QStringList meterSizes()
{
    return {"15", "20", "25", "30", "40", "50", "80", "100", "150", "200", "250", "300", "450"};
}

int UpdateMeterCeilings(Db& db)
{
    const QList<QVariantMap> sizes = readRecords(db, QStringLiteral("select * from sbkjk order by rid"));
    // The bill row's ceiling cannot be empty: say so before anything changes.
    for (const QVariantMap& s : sizes)
        if (s.value(QStringLiteral("zdys")).isNull())
            throw UserError(QStringLiteral("水表口径%1没有最大用水，不能更新！").arg(valueText(s.value(QStringLiteral("sbkj")))));
    Transaction t(db);
    for (const QVariantMap& s : sizes)
        db.exec(QStringLiteral("update sf set lsgw=:a where sbkj=:b"),
                {{QStringLiteral(":a"), s.value(QStringLiteral("zdys"))}, {QStringLiteral(":b"), s.value(QStringLiteral("sbkj"))}});
    t.commit();
    return int(sizes.size());
}

Report bankListReport(Db& db)
{
    return listReport(db, QStringLiteral("银行资料表"), QStringLiteral("bankcode"), QStringLiteral("code nulls first, rid"),
                      QStringLiteral("frxDBDataset14"), QStringLiteral("银行资料明细表"));
}

Report waterUseListReport(Db& db)
{
    return listReport(db, QStringLiteral("用水性质表"), QStringLiteral("YSXZK"), QStringLiteral("YSXZ nulls first, rid"),
                      QStringLiteral("frxDBDataset1"), QStringLiteral("用水性质明细表"));
}

} // namespace ravik
