// The ryxo.ini reader: any file gives the 15 values or a refusal with its own message.
#include "core/config/ini_file.h"
#include "core/text/gbk.h"
#include "core/util/user_error.h"
#include "fuzz/driver_main.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

using namespace ravik;

namespace {
QTemporaryDir* folder = nullptr;
}

void fuzzSetUp(int& argc, char** argv)
{
    static QCoreApplication app(argc, argv);
    folder = new QTemporaryDir;
}

FuzzSeeds fuzzSeeds()
{
    const char* lines[] = {"服务器=srv", "数据库用户=sa", "数据库用户密码=pw", "操作员=管理员", "所属部门=客户服务中心",
                           "抄表机型号=璞川抄表机", "通信口=com1", "通信波特率=9600", "本机号=一号机", "自动关机=false",
                           "电话查询=false", "自动结算滞纳金=false", "发票打印机号=0", "代收票打印机号=0", "数据库类型=ACCESS"};
    QByteArray file;
    for (const char* l : lines)
        file += toGbk(QString::fromUtf8(l)) + "\r\n";
    return {{file.toStdString(), "\r\n", "\n"}, {"\r\n", "\n", "=", "enc:", "\x81", "\xa1\xa1"}};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QFile f(folder->filePath("ryxo.ini"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(reinterpret_cast<const char*>(data), qint64(size));
        f.close();
    }
    try {
        LoadIniValues(folder->path());
    } catch (const UserError&) {
    }
    return 0;
}
