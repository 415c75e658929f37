// The bank return readers: any file gives its rows or a refusal with its own message. The first
// byte chooses the reader (the six banks, the construction bank's success-only file and the
// credit cooperative's collection return).
#include "collection/bank_returns.h"
#include "collection/coop_collection_files.h"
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
    const auto gbk = [](const char* text) { return toGbk(QString::fromUtf8(text)).toStdString(); };
    const auto pad = [](std::string v, std::size_t width, bool left = false) {
        if (v.size() < width)
            v = left ? std::string(width - v.size(), ' ') + v : v + std::string(width - v.size(), ' ');
        return v;
    };
    // One sound line of each layout, then damaged copies of them (run on, cut before the result,
    // cut inside a character of the result, a short line).
    const std::string postal = "05000101 " + pad("6222001", 18) + pad(gbk("张三"), 10) + " " + pad("12.50", 10, true) + "V";
    const std::string abc = std::string(17, ' ') + "05000101" + std::string(12, ' ') + pad(gbk("张三"), 60) + pad("6222001", 15)
                            + std::string(22, ' ') + pad("12.50", 20, true) + std::string(103, ' ') + "0000";
    std::string abcFile;
    for (int i = 0; i < 8; ++i)
        abcFile += "header\r\n";
    const std::string ccb = "6222001|" + gbk("张三") + "|12.50|" + gbk("水费") + "|000101|2015-09-05|" + gbk("成功");
    const std::string icbc = "000" + std::string(17, ' ') + "6222001            " + std::string(6, ' ') + "0000000000001250"
                             + std::string(100, ' ') + "abc      " + std::string(21, ' ') + "000101\r\n";
    return {{std::string(1, '\0') + postal + "\r\n", std::string(1, '\1') + postal + "\r\n", std::string(1, '\2') + abcFile + abc + "\r\n",
             std::string(1, '\3') + "1000101|6222001|a|12.50|0000|\r\n", std::string(1, '\4') + icbc,
             std::string(1, '\5') + ccb + "\r\n", std::string(1, '\6') + "000101|6222001|a|12.5|\r\n",
             std::string(1, '\7') + "105|621|a|12.50|0000|\r\n",
             std::string(1, '\0') + postal + " \r\n", std::string(1, '\0') + postal + "\r\n" + postal.substr(0, 48),
             std::string(1, '\5') + ccb.substr(0, ccb.size() - 1) + "\r\n", std::string(1, '\2') + abcFile + abc.substr(0, 200) + "\r\n"},
            {"|", "\r\n", "-", "0000", "V", "v", "12.50", "      ", "2015-09-05", gbk("成功"), gbk("交易"), gbk("该户")}};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray content(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    static const DebitFormat formats[] = {DebitFormat::Postal, DebitFormat::Boc, DebitFormat::Abc,
                                          DebitFormat::Coop,   DebitFormat::Icbc, DebitFormat::Ccb};
    try {
        const int choice = data[0] % 8;
        if (choice == 7)
            ParseCoopCollectionReturn(content);
        else if (choice == 6)
            ParseCcbSuccessFile(content);
        else
            ParseReturnFile(formats[choice], content);
    } catch (const UserError&) {
    }
    return 0;
}
