#include "core/config/ini_file.h"
#include "core/config/secret_box.h"
#include "core/db/connection_settings.h"
#include "core/text/gbk.h"
#include "core/util/user_error.h"
#include "tests/support/fixtures.h"

#include <QFile>

using namespace ravik;

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray gbkLines(const QStringList& lines)
{
    QByteArray out;
    for (const QString& l : lines)
        out += toGbk(l) + "\r\n";
    return out;
}

const QStringList kSample = {
    QStringLiteral("服务器=SERVER01"),      QStringLiteral("数据库用户=sa"),
    QStringLiteral("数据库用户密码=pa=ss"), QStringLiteral("操作员=张三"),
    QStringLiteral("所属部门=营业一所"),    QStringLiteral("抄表机型号=璞川抄表机"),
    QStringLiteral("通信口=com3"),          QStringLiteral("通信波特率=9600"),
    QStringLiteral("本机号="),              QStringLiteral("自动关机=false"),
    QStringLiteral("电话查询=true"),        QStringLiteral("自动结算滞纳金=true"),
    QStringLiteral("发票打印机号=0"),       QStringLiteral("代收票打印机号=1"),
    QStringLiteral("数据库类型=SQL SERVER"),
};

} // namespace

// Values are taken by position and fixed GBK prefix length.
TEST(IniFile, ReadsValuesByPositionAndPrefixBytes)
{
    test::ScopedProgramFolder folder;
    QStringList lines = kSample;
    lines[3] = QStringLiteral("操作员=李四");
    writeFile(folder.file("ryxo.ini"), gbkLines(lines) + "extra line\r\n");
    const IniValues v = LoadIniValues();
    EXPECT_EQ(v.DbServer, "SERVER01");
    EXPECT_EQ(v.DbUser, "sa");
    EXPECT_EQ(v.DbPassword, "pa=ss"); // a plain line 3 is still read, "=" stays whole
    EXPECT_EQ(v.IniOperator, QStringLiteral("李四"));
    EXPECT_EQ(v.IniDepartment, QStringLiteral("营业一所"));
    EXPECT_EQ(v.HandheldModel, QStringLiteral("璞川抄表机"));
    EXPECT_EQ(v.ComPort, "3");
    EXPECT_EQ(v.BaudRate, "9600");
    EXPECT_EQ(v.StationName, "");
    EXPECT_EQ(v.AutoShutdown, "false");
    EXPECT_EQ(v.PhoneQuery, "true");
    EXPECT_EQ(v.AutoLateFee, "true");
    EXPECT_EQ(v.InvoicePrinterNo, "0");
    EXPECT_EQ(v.ReceiptPrinterNo, "1");
    EXPECT_EQ(v.DbType, "SQL SERVER");
}

// Short files and lines holding only their key give empty values, never a shifted value.
TEST(IniFile, ShortFileAndShortLinesGiveEmptyValues)
{
    test::ScopedProgramFolder folder;
    QStringList lines = kSample.mid(0, 14);
    lines[0] = QStringLiteral("服务器=");
    writeFile(folder.file("ryxo.ini"), gbkLines(lines));
    IniValues v = LoadIniValues(folder.path());
    EXPECT_EQ(v.DbServer, "");
    EXPECT_EQ(v.DbType, ""); // 14 lines: the Access file is chosen
    EXPECT_EQ(v.ReceiptPrinterNo, "1");

    // Lines ended by LF alone and a last line without an end are read the same.
    writeFile(folder.file("ryxo.ini"), toGbk(QStringLiteral("服务器=S1\n数据库用户=u")));
    v = LoadIniValues(folder.path());
    EXPECT_EQ(v.DbServer, "S1");
    EXPECT_EQ(v.DbUser, "u");
    EXPECT_EQ(v.DbPassword, "");
}

// Rewriting what was read must not change a byte, except line 3 which is stored protected,
// and the password must never stand in the file in clear.
TEST(IniFile, RewriteIsByteIdenticalExceptProtectedLine3)
{
    test::ScopedProgramFolder folder;
    const QString path = folder.file("ryxo.ini");
    const QByteArray original = gbkLines(kSample);
    writeFile(path, original);

    SaveIniValues(LoadIniValues());
    const QByteArray rewritten = readFile(path);
    QList<QByteArray> before = original.split('\n');
    QList<QByteArray> after = rewritten.split('\n');
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        if (i != 2) {
            EXPECT_EQ(after[i], before[i]) << "line " << i + 1;
        }
    }
    EXPECT_TRUE(after[2].startsWith(toGbk(QStringLiteral("数据库用户密码=enc:"))));
    EXPECT_TRUE(after[2].endsWith('\r'));
    EXPECT_FALSE(rewritten.contains("pa=ss"));
    EXPECT_TRUE(QFile::exists(folder.file("ryxo.key")));

    const IniValues again = LoadIniValues();
    EXPECT_EQ(again.DbPassword, "pa=ss");
    // A second rewrite keeps every other line identical too.
    SaveIniValues(again);
    const QByteArray third = readFile(path);
    EXPECT_EQ(third.left(third.indexOf(toGbk(QStringLiteral("数据库用户密码=")))),
              original.left(original.indexOf(toGbk(QStringLiteral("数据库用户密码=")))));
    EXPECT_EQ(LoadIniValues(), again);
}

TEST(IniFile, SaveWritesTheFixedLayout)
{
    test::ScopedProgramFolder folder;
    writeFile(folder.file("ryxo.ini"), "old content that is longer than what follows, old content, old content\r\n"
                                       "old content that is longer than what follows, old content, old content\r\n"
                                       "old content that is longer than what follows, old content, old content\r\n"
                                       "old content that is longer than what follows, old content, old content\r\n"
                                       "old content that is longer than what follows, old content, old content\r\n"
                                       "old content that is longer than what follows, old content, old content\r\n"
                                       "old content that is longer than what follows, old content, old content\r\n"
                                       "old content that is longer than what follows, old content, old content\r\n");
    IniValues v;
    v.ComPort = "2";
    v.DbType = "ACCESS";
    SaveIniValues(v);
    QStringList expected = {
        QStringLiteral("服务器="),       QStringLiteral("数据库用户="),     QStringLiteral("PASSWORD"),
        QStringLiteral("操作员="),       QStringLiteral("所属部门="),       QStringLiteral("抄表机型号="),
        QStringLiteral("通信口=com2"),   QStringLiteral("通信波特率="),     QStringLiteral("本机号="),
        QStringLiteral("自动关机="),     QStringLiteral("电话查询="),       QStringLiteral("自动结算滞纳金="),
        QStringLiteral("发票打印机号="), QStringLiteral("代收票打印机号="), QStringLiteral("数据库类型=ACCESS"),
    };
    QList<QByteArray> got = readFile(folder.file("ryxo.ini")).split('\n');
    ASSERT_EQ(got.size(), 16);
    EXPECT_EQ(got[15], QByteArray());
    for (int i = 0; i < 15; ++i) {
        if (i != 2) {
            EXPECT_EQ(got[i], toGbk(expected[i]) + "\r") << "line " << i + 1;
        }
    }
    EXPECT_EQ(LoadIniValues(), v);
}

// A missing file is an error with the file layer's message; saving must not create one.
TEST(IniFile, MissingFileFailsAndSaveCreatesNothing)
{
    test::ScopedProgramFolder folder;
    try {
        LoadIniValues();
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_TRUE(e.message().contains("ryxo.ini")) << e.message().toStdString();
    }
    IniValues v;
    v.DbPassword = "secret";
    EXPECT_THROW(SaveIniValues(v), UserError);
    EXPECT_FALSE(QFile::exists(folder.file("ryxo.ini")));
}

// A protected line 3 under a lost or foreign key must fail loudly, not yield garbage.
TEST(IniFile, ProtectedLine3NeedsItsKey)
{
    test::ScopedProgramFolder folder;
    writeFile(folder.file("ryxo.ini"), gbkLines(kSample));
    SaveIniValues(LoadIniValues());
    QFile::remove(folder.file("ryxo.key"));
    EXPECT_THROW(LoadIniValues(), UserError);
}

// Guards against a file that is not the program's own (saved in UTF-8, emptied, a line changed
// by hand) quietly giving empty values, which would open a fresh local database: it is refused
// with a message naming the line.
TEST(IniFile, FileThatIsNotOursIsRefusedNamingTheLine)
{
    test::ScopedProgramFolder folder;
    QStringList changed = kSample;
    changed[3] = QStringLiteral("XXXXXXX李四");
    QByteArray badValue = gbkLines(kSample);
    badValue.replace(toGbk(QStringLiteral("张三")), "\x81\x20");
    const struct {
        QByteArray content;
        const char* line;
    } cases[] = {
        {kSample.join("\r\n").toUtf8(), "第1行"},
        {QByteArray(), "第1行"},
        {"\r\n", "第1行"},
        {gbkLines(changed), "第4行"},
        {badValue, "第4行"},
    };
    for (const auto& c : cases) {
        writeFile(folder.file("ryxo.ini"), c.content);
        try {
            LoadIniValues();
            ADD_FAILURE() << "accepted: " << c.content.toStdString();
        } catch (const UserError& e) {
            EXPECT_TRUE(e.message().startsWith("ryxo.ini " + QString::fromUtf8(c.line))) << e.message().toStdString();
        }
    }
}

// Guards against a hand-edited "通信口=COM3" being refused at login: the "com" before the port
// number is read in either letter case, and a save writes it back as "com".
TEST(IniFile, PortLineTakesComInEitherCase)
{
    test::ScopedProgramFolder folder;
    const struct {
        const char* line;
        const char* port; // nullptr: refused naming line 7
    } cases[] = {
        {"通信口=com3", "3"}, {"通信口=COM3", "3"}, {"通信口=Com12", "12"}, {"通信口=cOM", ""},
        {"通信口=cam3", nullptr}, {"通信口=co", nullptr}, {"通讯口=com3", nullptr},
    };
    for (const auto& c : cases) {
        QStringList lines = kSample;
        lines[6] = QString::fromUtf8(c.line);
        writeFile(folder.file("ryxo.ini"), gbkLines(lines));
        try {
            const IniValues v = LoadIniValues();
            ASSERT_TRUE(c.port) << c.line << " accepted";
            EXPECT_EQ(v.ComPort, QString::fromUtf8(c.port)) << c.line;
            SaveIniValues(v);
            EXPECT_TRUE(readFile(folder.file("ryxo.ini")).contains(toGbk(QStringLiteral("\r\n通信口=com") + v.ComPort + "\r\n")))
                << c.line;
        } catch (const UserError& e) {
            EXPECT_FALSE(c.port) << c.line << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("ryxo.ini 第7行"))) << e.message().toStdString();
        }
    }
}

// Guards against a key file other users can read being used as it is: ours is tightened to the
// owner alone, before and after a save.
TEST(IniFile, KeyReadableByOthersIsTightened)
{
    test::ScopedProgramFolder folder;
    writeFile(folder.file("ryxo.ini"), gbkLines(kSample));
    SaveIniValues(LoadIniValues());
    const QString key = folder.file("ryxo.key");
    QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    EXPECT_EQ(LoadIniValues().DbPassword, "pa=ss");
    EXPECT_EQ(QFile::permissions(key) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    SaveIniValues(LoadIniValues());
    EXPECT_EQ(QFile::permissions(key) & (QFile::ReadGroup | QFile::ReadOther), 0);
}

// Guards against a port given beside a socket folder being taken as part of the folder's name:
// "folder:port" reads as "host:port" does.
TEST(IniFile, ServerLineTakesAPortBesideAHostOrAFolder)
{
    struct Case {
        const char* server;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"SERVER01", "SERVER01", 0},
        {"SERVER01:5433", "SERVER01", 5433},
        {"/run/postgresql", "/run/postgresql", 0},
        {"/run/postgresql:5433", "/run/postgresql", 5433},
        {"/tmp/a:b", "/tmp/a:b", 0}, // no number after the colon: all of it is the folder
    };
    for (const Case& c : cases) {
        IniValues ini;
        ini.DbType = QStringLiteral("SQL SERVER");
        ini.DbServer = QString::fromUtf8(c.server);
        const ConnectionSettings s = ConnectionSettings::fromIni(ini, QString());
        EXPECT_EQ(s.host, QString::fromUtf8(c.host)) << c.server;
        EXPECT_EQ(s.port, c.port) << c.server;
    }
}
