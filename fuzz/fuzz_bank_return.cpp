// The bank return readers: any file gives its rows or a refusal with its own message. The first
// byte chooses the reader (the six banks and the construction bank's success-only file).
#include "collection/bank_returns.h"
#include "core/text/gbk.h"
#include "core/util/user_error.h"
#include "fuzz/driver_main.h"

#include <QCoreApplication>

using namespace ravik;

void fuzzSetUp(int& argc, char** argv)
{
    static QCoreApplication app(argc, argv);
}

FuzzSeeds fuzzSeeds()
{
    const std::string postal = "05000101 6222001           " + toGbk(QStringLiteral("张三")).toStdString() + "      12.50V\r\n";
    const std::string ccb = "6222001|" + toGbk(QStringLiteral("张三")).toStdString() + "|12.50|x|000101|2015-09-05|"
                            + toGbk(QStringLiteral("成功")).toStdString() + "\r\n";
    const std::string icbc = "000" + std::string(17, ' ') + "6222001            " + std::string(6, ' ') + "0000000000001250"
                             + std::string(100, ' ') + "abc      " + std::string(21, ' ') + "000101\r\n";
    return {{std::string(1, '\0') + postal, std::string(1, '\5') + ccb, std::string(1, '\4') + icbc,
             std::string(1, '\3') + "1000101|6222001|a|12.50|0000|\r\n", std::string(1, '\6') + "000101|6222001|a|12.5|\r\n"},
            {"|", "\r\n", "-", "0000", "V", "v", "12.50", "      "}};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray content(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    static const DebitFormat formats[] = {DebitFormat::Postal, DebitFormat::Boc, DebitFormat::Abc,
                                          DebitFormat::Coop,   DebitFormat::Icbc, DebitFormat::Ccb};
    try {
        const int choice = data[0] % 7;
        if (choice == 6)
            ParseCcbSuccessFile(content);
        else
            ParseReturnFile(formats[choice], content);
    } catch (const UserError&) {
    }
    return 0;
}
