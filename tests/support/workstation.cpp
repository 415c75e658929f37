#include "tests/support/workstation.h"

#include "core/config/ini_file.h"
#include "core/main_window/main_window.h"
#include "core/text/gbk.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace ravik::test {

void setUpWorkstation(const ScopedProgramFolder& folder, const TestDatabase& sqliteTemplate)
{
    QDir().mkpath(folder.file("data"));
    EXPECT_TRUE(QFile::copy(sqliteTemplate.settings().sqliteFile, folder.file("data/GSData.db")));
    writeWorkstationIni(folder, QStringLiteral("false"), QStringLiteral("false"));
}

void writeWorkstationIni(const ScopedProgramFolder& folder, const QString& autoShutdown, const QString& autoLateFee)
{
    const QStringList lines = {"服务器=", "数据库用户=", "数据库用户密码=", "操作员=管理员", "所属部门=客户服务中心",
                               "抄表机型号=璞川抄表机", "通信口=com1", "通信波特率=9600", "本机号=一号机",
                               "自动关机=" + autoShutdown, "电话查询=false", "自动结算滞纳金=" + autoLateFee,
                               "发票打印机号=0", "代收票打印机号=0", "数据库类型=ACCESS"};
    QFile f(folder.file("ryxo.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(toGbk(lines.join("\r\n") + "\r\n"));
}

std::unique_ptr<TFORM1> loggedInMainWindow(const ScopedProgramFolder& folder, const QString& rights,
                                           const QString& department)
{
    auto w = std::make_unique<TFORM1>();
    AppContext& ctx = w->context();
    ctx.Ini = LoadIniValues(folder.path());
    ctx.OperatorName = QStringLiteral("管理员");
    ctx.OperatorCode = QStringLiteral("88");
    ctx.RightsString = rights;
    ctx.DepartmentCode = department;
    ctx.DepartmentName = QStringLiteral("客户服务中心");
    w->FormCreate();
    w->show();
    return w;
}

} // namespace ravik::test
