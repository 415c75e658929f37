// Bank debit files: the bytes of each bank's format, the marks, the split, the limits and the
// window's main paths, on both back ends.
#include "charging/cash_payment.h"
#include "charging/counter_station.h"
#include "collection/bank_returns.h"
#include "collection/collection_bookkeeping.h"
#include "collection/debit_files.h"
#include "collection/windows/debit_file_window.h"
#include "core/export/xls_export.h"
#include "core/month_end/month_end.h"
#include "core/platform/program_folder.h"
#include "core/report/print_capture.h"
#include "tests/collection/payment_on_another_station.h"
#include "tests/collection/support.h"

#include <QSysInfo>
#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <optional>
#include <thread>
#include <tuple>

namespace ravik::test {
namespace {

QByteArray sp(int n) { return QByteArray(n, ' '); }
QByteArray g(const char* text) { return toGbk(QString::fromUtf8(text)); }

QByteArray lines(const QList<QByteArray>& ls)
{
    QByteArray out;
    for (const QByteArray& l : ls)
        out += l + "\r\n";
    return out;
}

class DebitFileTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db().exec("delete from sf");
        for (const auto& [code, name] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"301", "邮政储蓄银行"}, {"302", "中国农业银行"}, {"303", "工商银行"}, {"110", "中国建设银行"}, {"304", "中国银行"}})
            insertRow(db(), "BANKCODE", {{"CODE", code}, {"BANKNAME", QString::fromUtf8(name)}, {"ZRYH", "100"}, {"SM", "银行划款"}});
        insertRow(db(), "BANKCODE", {{"CODE", "305"}, {"BANKNAME", "不划款银行"}, {"SM", "其他"}});
    }

    void bill(const QString& bank, int xlbh, const QString& sbbh, const QString& yhzh, const QString& khqc, double ssje,
              const QVariantMap& more = {})
    {
        QVariantMap v{{"XLBH", xlbh}, {"SBBH", sbbh}, {"YHZH", yhzh}, {"KHQC", khqc}, {"SSJE", ssje}, {"KHYH", bank},
                      {"SKFS", 1}, {"SFBZ", 0}, {"BMDM", "2"}, {"CBBZ", 3}};
        for (auto it = more.begin(); it != more.end(); ++it)
            v[it.key()] = it.value();
        insertRow(db(), "sf", v);
    }

    // Three waiting rows of a bank and the rows that must never be written.
    void seedBank(const QString& bank)
    {
        bill(bank, 5, "000101", "6222001", "张三", 12.5);
        bill(bank, 12, "000102", "6222000", "李四", 12.0);
        bill(bank, 100, "000103", "62220020000000000001", "红星机械制造有限公司第一分厂", 1234.05);
        bill(bank, 1, "000201", "6222003", "other office", 10, {{"BMDM", "3"}});
        bill(bank, 1, "000202", "6222004", "sent", 10, {{"SFBZ", 6}});
        bill(bank, 1, "000203", "6222005", "cash", 10, {{"SKFS", 2}});
        bill(bank, 1, "000204", "6222006", "nothing due", 0);
        bill("399", 1, "000205", "6222007", "other bank", 10);
    }

    QList<WrittenDebitFile> write(DebitFormat format, const QString& bank, const QString& bankName,
                                  const QString& sendCount = "3", const QString& perFile = "10000")
    {
        DebitFileRequest r;
        r.format = format;
        r.selection = {"2", bank, false};
        r.bankName = bankName;
        r.sendCount = sendCount;
        r.perFile = perFile;
        r.today = QDate(2015, 9, 5);
        return WriteDebitFile(db(), r);
    }

    QStringList marks() { return column(db(), "select SBBH, SFBZ, CPH from sf order by SBBH"); }

    FileFolders files;
    ScopedClock clock{QDateTime(QDate(2015, 9, 5), QTime(10, 0))};
};

const QByteArray kPostal = lines({
    "12000102 6222000" + g("李四") + sp(23) + "12.00",
    "05000101 6222001" + g("张三") + sp(23) + "12.50",
    "100000103 62220020000000000001" + g("红星机械制造有限公司第一分厂") + "1234.05", // longer than 48: whole
});

// Guards against a record that does not sit where the bank reads it, for every format.
TEST_P(DebitFileTest, EachFormatWritesTheBanksBytes)
{
    struct Case {
        DebitFormat format;
        const char* bank;
        const char* bankName;
        const char* file;
        QByteArray bytes;
    };
    const QByteArray abcName = g("红星机械制造有限公司第一分厂");
    const Case cases[] = {
        {DebitFormat::Postal, "301", "邮政储蓄银行", "txt/YZ150905.TXT", kPostal},
        {DebitFormat::Boc, "304", "中国银行", "txt/ZH15095.TXT", kPostal},
        {DebitFormat::Abc, "302", "中国农业银行", "txt/中国农业银行15095.TXT",
         lines({sp(17) + "12000102" + sp(12) + g("李四") + sp(56) + "446222000" + sp(23) + "001" + sp(17) + "12" + sp(97),
                sp(17) + "05000101" + sp(12) + g("张三") + sp(56) + "446222001" + sp(23) + "001" + sp(15) + "12.5" + sp(97),
                sp(17) + "100000103" + sp(12) + abcName + sp(32) + "4462220020000000000001" + sp(10) + "001" + sp(12)
                    + "1234.05" + sp(97),
                "\x10"})},
        {DebitFormat::Icbc, "303", "工商银行", "txt/GH15095.TXT",
         lines({"20071946308056222000" + sp(12) + "00000000" + "00000000000001200" + "000000000000000011" + sp(40) + g("李四")
                    + sp(26) + "000102" + sp(6),
                "20071946308056222001" + sp(12) + "00000000" + "00000000000001250" + "000000000000000011" + sp(40) + g("张三")
                    + sp(26) + "000101" + sp(6),
                "200719463080562220020000000000001" + QByteArray("00000000") + "00000000000123405" + "000000000000000011"
                    + sp(40) + abcName + sp(2) + "000103" + sp(6),
                "1007194630805473011852609337146200000000" + QByteArray("00000000000125855") + "00000000000000003" + "2"
                    + sp(70) + "888888" + sp(6)})},
        {DebitFormat::Coop, "999", "农村信用合作社", "txt/S15095.TXT",
         lines({"1000102|6222000|" + g("李四") + "|12.00| |", "1000101|6222001|" + g("张三") + "|12.50| |",
                "1000103|62220020000000000001|" + abcName + "|1234.05| |"})},
        {DebitFormat::Ccb, "110", "中国建设银行", "txt/WK15095-1.TXT",
         lines({"6222000|" + g("李四") + "|12.00|" + g("水费") + "|000102|2015-09-05",
                "6222001|" + g("张三") + "|12.50|" + g("水费") + "|000101|2015-09-05",
                "62220020000000000001|" + abcName + "|1234.05|" + g("水费") + "|000103|2015-09-05"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        db().exec("delete from sf");
        seedBank(c.bank);
        const QList<WrittenDebitFile> written = write(c.format, c.bank, QString::fromUtf8(c.bankName));
        ASSERT_EQ(written.size(), 1);
        EXPECT_EQ(written[0].path, files.file(QString::fromUtf8(c.file)));
        EXPECT_EQ(written[0].count, 3);
        EXPECT_EQ(written[0].sum.format00(), "1258.55");
        EXPECT_EQ(readFile(files.file(QString::fromUtf8(c.file))), c.bytes);
        const char* cph = c.format == DebitFormat::Ccb ? "8" : "NULL";
        EXPECT_EQ(marks(), QStringList({QString("000101|6|") + cph, QString("000102|6|") + cph, QString("000103|6|") + cph,
                                        "000201|0|NULL", "000202|6|NULL", "000203|0|NULL", "000204|0|NULL", "000205|0|NULL"}));
    }
    // A run without waiting rows writes no file (it used to write ABC's closing line alone, ICBC's
    // trailer alone, an empty file for the others) and says that nothing waits.
    for (const auto& [format, bank, name, file] : {std::tuple{DebitFormat::Abc, "302", "中国农业银行", "txt/中国农业银行15095.TXT"},
                                                   std::tuple{DebitFormat::Icbc, "303", "工商银行", "txt/GH15095.TXT"},
                                                   std::tuple{DebitFormat::Postal, "301", "邮政储蓄银行", "txt/YZ150905.TXT"}}) {
        QFile::remove(files.file(QString::fromUtf8(file)));
        try {
            write(format, bank, QString::fromUtf8(name));
            ADD_FAILURE() << file << " written without rows";
        } catch (const UserError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(name) + "没有等待发送的户，没有生成文件。");
        }
        EXPECT_FALSE(QFile::exists(files.file(QString::fromUtf8(file))));
    }
}

// Guards against file names the banks do not recognise, and against a dispatch that runs the
// wrong writer or two writers for one group's words.
TEST(DebitFileNames, NamesAndDispatch)
{
    const QDate sep5(2015, 9, 5), dec25(2015, 12, 25);
    EXPECT_EQ(DebitFileName(DebitFormat::Postal, "", sep5), "YZ150905.TXT");
    EXPECT_EQ(DebitFileName(DebitFormat::Boc, "", sep5), "ZH15095.TXT");
    EXPECT_EQ(DebitFileName(DebitFormat::Icbc, "", sep5), "GH15095.TXT");
    EXPECT_EQ(DebitFileName(DebitFormat::Coop, "", sep5), "S15095.TXT");
    EXPECT_EQ(DebitFileName(DebitFormat::Ccb, "", sep5, 2), "WK15095-2.TXT");
    EXPECT_EQ(DebitFileName(DebitFormat::Abc, "中国农业银行", sep5), "中国农业银行15095.TXT");
    EXPECT_EQ(DebitFileName(DebitFormat::Postal, "", dec25), "YZ151225.TXT");
    EXPECT_EQ(DebitFileName(DebitFormat::Icbc, "", dec25), "GH151225.TXT");

    using F = DebitFormat;
    EXPECT_EQ(DebitFormatsOf("中国建设银行"), QList<F>{F::Ccb});
    EXPECT_EQ(DebitFormatsOf("农村信用合作联社"), QList<F>{F::Coop});
    EXPECT_EQ(DebitFormatsOf("中国银行"), QList<F>{F::Boc});
    EXPECT_EQ(DebitFormatsOf("邮政储蓄银行"), QList<F>{F::Postal});
    EXPECT_EQ(DebitFormatsOf("工商农行"), (QList<F>{F::Icbc, F::Abc}));
    EXPECT_TRUE(DebitFormatsOf("招商银行").isEmpty());
}

// Guards against the limit of the ICBC and cooperative files writing the wrong number of
// records, and against trailers that carry the waiting totals instead of what was written.
TEST_P(DebitFileTest, SendCountLimitsIcbcAndCoop)
{
    seedBank("303");
    const auto two = write(DebitFormat::Icbc, "303", "工商银行", "2.9");
    EXPECT_EQ(two[0].count, 2);
    const QByteArray icbc = readFile(files.file("txt/GH15095.TXT"));
    EXPECT_TRUE(icbc.endsWith(QByteArray("00000000000002450") + "00000000000000002" + "2" + sp(70) + "888888" + sp(6) + "\r\n"));
    EXPECT_EQ(marks().mid(0, 3), QStringList({"000101|6|NULL", "000102|6|NULL", "000103|0|NULL"}));

    db().exec("delete from sf");
    seedBank("999");
    EXPECT_EQ(write(DebitFormat::Coop, "999", "农村信用合作社", "0")[0].count, 1); // below 1: one record
    EXPECT_EQ(marks().mid(0, 3), QStringList({"000101|0|NULL", "000102|6|NULL", "000103|0|NULL"}));
    try {
        write(DebitFormat::Coop, "999", "农村信用合作社", "abc");
        FAIL() << "an unreadable count was accepted";
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), "输入发送用户数必须是数字！");
    }
}

// Guards against the construction bank's split losing or duplicating records, and against a
// split that cannot hold the rows being found out after records were written.
TEST_P(DebitFileTest, CcbSplitsIntoFilesAndRefusesBadCountsFirst)
{
    seedBank("110");
    struct Refused {
        const char* sendCount;
        const char* perFile;
        const char* message;
    };
    const Refused refused[] = {
        {"3", "0", "每个文件的户数必须是不小于1的整数！"},
        {"3", "1.5", "每个文件的户数必须是不小于1的整数！"},
        {"3", "", "每个文件的户数必须是不小于1的整数！"},
        {"x", "2", "输入发送用户数必须是整数！"},
        {"30", "2", "最多生成10个文件，请加大每个文件的户数！"},
        {"1", "1", "等待发送的3户超过了2个文件能容纳的户数，请调整输入发送用户数或每个文件的户数！"},
    };
    for (const Refused& r : refused) {
        try {
            write(DebitFormat::Ccb, "110", "中国建设银行", r.sendCount, r.perFile);
            ADD_FAILURE() << r.sendCount << "/" << r.perFile << " accepted";
        } catch (const UserError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(r.message));
        }
    }
    EXPECT_EQ(marks().mid(0, 3), QStringList({"000101|0|NULL", "000102|0|NULL", "000103|0|NULL"}));
    EXPECT_FALSE(QFile::exists(files.file("txt/WK15095-1.TXT")));

    // 3 waiting, 3 per file: one file; the second, which would be empty, is not made.
    const auto full = write(DebitFormat::Ccb, "110", "中国建设银行", "3", "3");
    ASSERT_EQ(full.size(), 1);
    EXPECT_EQ(full[0].count, 3);
    EXPECT_FALSE(QFile::exists(files.file("txt/WK15095-2.TXT")));

    db().exec("update sf set SFBZ=0, CPH=NULL where SBBH like '0001%'");
    db().exec("update sf set SFBZ=1 where SBBH='000202'"); // its return is posted: no row is out at the bank
    const auto split = write(DebitFormat::Ccb, "110", "中国建设银行", "3", "2");
    ASSERT_EQ(split.size(), 2);
    EXPECT_EQ(split[0].count, 2);
    EXPECT_EQ(split[0].sum.format00(), "24.50");
    EXPECT_EQ(split[1].count, 1);
    EXPECT_EQ(readFile(files.file("txt/WK15095-2.TXT")),
              lines({"62220020000000000001|" + g("红星机械制造有限公司第一分厂") + "|1234.05|" + g("水费") + "|000103|2015-09-05"}));
}

// Guards against a missing folder or template being found out after rows were marked.
TEST_P(DebitFileTest, MissingTemplateMarksNothing)
{
    seedBank("301");
    QFile::remove(files.file("dbf/JH.TXT"));
    EXPECT_THROW(write(DebitFormat::Postal, "301", "邮政储蓄银行"), UserError);
    EXPECT_EQ(marks().mid(0, 3), QStringList({"000101|0|NULL", "000102|0|NULL", "000103|0|NULL"}));
}

// Guards against two workstations writing the same bank at the same moment both sending a row.
TEST_P(DebitFileTest, TwoWorkstationsNeverSendARowTwice)
{
    for (int round = 0; round < 20; ++round) {
        db().exec("delete from sf");
        seedBank("301");
        QFile::remove(files.file("txt/YZ150905.TXT"));
        QFile::remove(files.file("txt/ZH15095.TXT"));
        std::optional<int> counts[2];
        QString errors[2];
        std::thread t[2];
        for (int i = 0; i < 2; ++i)
            t[i] = std::thread([&, i] {
                try {
                    Db own(settings());
                    DebitFileRequest r;
                    r.format = i == 0 ? DebitFormat::Postal : DebitFormat::Boc;
                    r.selection = {"2", "301", false};
                    r.today = QDate(2015, 9, 5);
                    counts[i] = WriteDebitFile(own, r)[0].count;
                } catch (const UserError& e) {
                    errors[i] = e.message();
                }
            });
        t[0].join();
        t[1].join();
        // One writes every row; the other finds nothing waiting and writes no file.
        ASSERT_TRUE(errors[0].isEmpty() != errors[1].isEmpty()) << errors[0].toStdString() << errors[1].toStdString();
        EXPECT_TRUE((errors[0] + errors[1]).startsWith("邮政储蓄银行没有等待发送的户，没有生成文件。\n3户已在文件 "))
            << (errors[0] + errors[1]).toStdString();
        EXPECT_EQ(counts[0].value_or(0) + counts[1].value_or(0), 3);
        const QString written = files.file(counts[0] ? "txt/YZ150905.TXT" : "txt/ZH15095.TXT");
        const QString none = files.file(counts[0] ? "txt/ZH15095.TXT" : "txt/YZ150905.TXT");
        EXPECT_EQ(readFile(written).count("\r\n"), 3);
        EXPECT_FALSE(QFile::exists(none));
    }
}

// Guards against the account checks listing the wrong customers.
TEST_P(DebitFileTest, AccountChecks)
{
    seedBank("301");
    bill("301", 1, "000301", "622", "short", 1);                      // 5 or fewer: never listed
    bill("301", 1, "000302", "9222000000", "other first", 1, {{"SFBZ", 1}, {"BMDM", "5"}});
    auto accounts = [](const QList<AccountCheckRow>& rows) {
        QStringList out;
        for (const auto& r : rows)
            out << r.sbbh + ':' + r.yhzh;
        return out;
    };
    EXPECT_EQ(accounts(AccountsOfOtherLength(db(), "301", {7, 7, 20})), QStringList({"000302:9222000000"}));
    EXPECT_EQ(accounts(AccountsOfOtherLength(db(), "301", {7, 10, 20})), QStringList());
    EXPECT_EQ(accounts(AccountsOfOtherFirstCharacter(db(), "301", {"6", "6", "6", "6"})), QStringList({"000302:9222000000"}));
    EXPECT_EQ(accounts(AccountsOfOtherFirstCharacter(db(), "301", {"6", "9", "0", "0"})), QStringList());
}

// The window along its main paths: a postal file with its copy and sheet, a typed bank that is
// not listed, the cooperative's second file of the day, the undo and the check's messages.
TEST_P(DebitFileTest, WindowWritesCopiesPrintsAndUndoes)
{
    seedBank("301");
    seedBank("999");
    db().exec("update sf set CBBZ=1 where SBBH='000101' and KHYH='999'");
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    report::ScopedPrintCapture capture;
    TForm20 w;
    auto* box = w.findChild<QComboBox*>("ComboBox1");
    auto* label3 = w.findChild<QLabel*>("Label3");
    auto* label5 = w.findChild<QLabel*>("Label5");
    auto* edit1 = w.findChild<QLineEdit*>("Edit1");
    EXPECT_EQ(label3->text(), "0");
    ASSERT_EQ(box->count(), 6); // the five debit banks and the seeded cooperative

    box->setCurrentText("邮政储蓄银行");
    EXPECT_EQ(label3->text(), "3");
    EXPECT_EQ(label5->text(), "1258.55");
    EXPECT_EQ(edit1->text(), "3");
    QTest::mouseClick(w.findChild<QPushButton*>("TeThemeButton5"), Qt::LeftButton);
    EXPECT_EQ(prompter->texts(), QStringList({"选择确认制盘或取消退出！", "请放入软盘，选择确认生成磁盘或取消退出！",
                                              "选择确认打印或取消退出！"}));
    EXPECT_EQ(readFile(files.file("removable/YZ150905.TXT")), kPostal);
    ASSERT_EQ(capture.documents().size(), 1);
    const auto& sheet = capture.documents()[0];
    EXPECT_EQ(sheet.templateName, "划款文件名打印");
    EXPECT_EQ(sheet.text("memo5"), "YZ150905.TXT");
    EXPECT_EQ(sheet.text("memo6"), "2015-09-05");
    EXPECT_EQ(sheet.text("memo7"), "3");
    EXPECT_EQ(sheet.text("memo8"), "1258.55");
    EXPECT_EQ(label3->text(), "0"); // what is left after the run

    // A typed name that is no listed bank is refused, whatever was listed before.
    prompter->shown.clear();
    box->setCurrentText("邮政储蓄银行二");
    QTest::mouseClick(w.findChild<QPushButton*>("TeThemeButton5"), Qt::LeftButton);
    EXPECT_EQ(prompter->texts(), QStringList({"选择确认制盘或取消退出！", "请从列表中选择扣款银行！"}));

    // The cooperative: two records now, the re-read shows what is left with the reading done.
    prompter->shown.clear();
    box->setCurrentText("农村信用合作社");
    edit1->setText("1");
    prompter->answer({true, false, false});
    QTest::mouseClick(w.findChild<QPushButton*>("TeThemeButton5"), Qt::LeftButton);
    EXPECT_EQ(prompter->texts().last(), "制盘完成！");
    EXPECT_EQ(label3->text(), "1"); // 000103 waits; 000101 is not read yet
    EXPECT_EQ(edit1->text(), "1");
    // A second press the same day is refused while the first file's rows are out at the bank.
    prompter->shown.clear();
    QTest::mouseClick(w.findChild<QPushButton*>("TeThemeButton5"), Qt::LeftButton);
    EXPECT_EQ(prompter->texts(),
              QStringList({"选择确认制盘或取消退出！", "今天的文件 S15095.TXT（工作站 " + QSysInfo::machineHostName() + "，" + files.file("txt/S15095.TXT")
                                                          + "，2015-09-05 10:00 生成，部门2）已经生成，农村信用合作社还有1户等待银行返回。"
                                                      "请先回盘（返回扣款文件），或用“数据全部返回”取回后，再生成新的文件！"}));
    EXPECT_EQ(readFile(files.file("txt/S15095.TXT")), lines({"1000102|6222000|" + g("李四") + "|12.00| |"}));
    EXPECT_EQ(db().scalar("select SFBZ from sf where SBBH='000103' and KHYH='999'").toInt(), 0);

    // The undo puts every sent row of the department back.
    prompter->shown.clear();
    QTest::mouseClick(w.findChild<QPushButton*>("TeThemeButton3"), Qt::LeftButton);
    ASSERT_EQ(prompter->texts().size(), 2);
    EXPECT_TRUE(prompter->texts()[0].startsWith("以下文件中等待银行返回的户将全部返回，文件将改名作废：\nYZ150905.TXT（工作站 "))
        << prompter->texts()[0].toStdString();
    EXPECT_TRUE(prompter->texts()[0].endsWith("，1户，金额12.00\n选择确认返回或取消退出！")) << prompter->texts()[0].toStdString();
    EXPECT_TRUE(prompter->texts()[1].startsWith("返回成功！共返回6户。\n文件 YZ150905.TXT（工作站 ")) << prompter->texts()[1].toStdString();
    EXPECT_TRUE(prompter->texts()[1].contains("，磁盘上的文件已改名为 " + files.file("removable/YZ150905.TXT") + ".withdrawn"))
        << prompter->texts()[1].toStdString();
    EXPECT_FALSE(QFile::exists(files.file("txt/YZ150905.TXT")));
    EXPECT_FALSE(QFile::exists(files.file("removable/YZ150905.TXT")));
    EXPECT_EQ(db().scalar("select count(*) from sf where SFBZ=6 and BMDM='2'").toInt(), 0);
    EXPECT_EQ(db().scalar("select count(*) from sf where SFBZ=6").toInt(), 0); // 000202 rows were department 2 too

    prompter->shown.clear();
    w.findChild<QLineEdit*>("Edit2")->setText("7");
    QTest::mouseClick(w.findChild<QPushButton*>("TeThemeButton1"), Qt::LeftButton);
    w.findChild<QLineEdit*>("Edit6")->setText("6");
    QTest::mouseClick(w.findChild<QPushButton*>("TeThemeButton4"), Qt::LeftButton);
    EXPECT_EQ(prompter->texts(), QStringList({"必须三个位数都要输入齐", "必须四个查询数都要输入齐"}));
    w.findChild<QLineEdit*>("Edit3")->setText("7");
    w.findChild<QLineEdit*>("Edit4")->setText("7");
    QTest::mouseClick(w.findChild<QPushButton*>("TeThemeButton1"), Qt::LeftButton);
    EXPECT_EQ(w.findChild<QTableWidget*>("DBGrid1")->rowCount(), 1); // the 20-digit account of the cooperative
}

// Guards against the clerk answering by counts of when the window opened: rows another station
// added since show before each question (a send count the clerk typed stays), a run leaves the
// counts of what is left, and 数据全部返回 says how many rows it returned.
TEST_P(DebitFileTest, WindowShowsTheCountsOfNowAtEachQuestion)
{
    seedBank("301");
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    report::ScopedPrintCapture capture;
    TForm20 w;
    auto* label3 = w.findChild<QLabel*>("Label3");
    auto* label5 = w.findChild<QLabel*>("Label5");
    auto* edit1 = w.findChild<QLineEdit*>("Edit1");
    w.findChild<QComboBox*>("ComboBox1")->setCurrentText("邮政储蓄银行");
    QStringList seen;
    prompter->onShown = [&](const ScriptedPrompter::Shown& m) {
        // The undo's question and answer by their own lines (the files they name follow).
        const QString text = m.text.contains("选择确认返回") ? m.text.section('\n', -1) : m.text.section('\n', 0, 0);
        seen << text + "|" + label3->text() + "|" + label5->text() + "|" + edit1->text();
    };
    auto* make = w.findChild<QPushButton*>("TeThemeButton5");

    bill("301", 7, "000104", "6222008", "王五", 20.0); // another station's reading
    prompter->answer({false});
    QTest::mouseClick(make, Qt::LeftButton);
    bill("301", 8, "000105", "6222009", "赵六", 10.0);
    edit1->setText("2");
    prompter->answer({false});
    QTest::mouseClick(make, Qt::LeftButton);
    edit1->setText("5");
    prompter->answer({true, true, true});
    QTest::mouseClick(make, Qt::LeftButton);
    QTest::mouseClick(w.findChild<QPushButton*>("TeThemeButton3"), Qt::LeftButton);
    EXPECT_EQ(seen, QStringList({"选择确认制盘或取消退出！|4|1278.55|4", "选择确认制盘或取消退出！|5|1288.55|2",
                                 "选择确认制盘或取消退出！|5|1288.55|5", "请放入软盘，选择确认生成磁盘或取消退出！|0|0|0",
                                 "选择确认打印或取消退出！|0|0|0", "选择确认返回或取消退出！|0|0|0",
                                 "返回成功！共返回6户。|6|1298.55|6"}));
}

// The window's construction-bank path (split files, previews, the re-read of bank 110) and the
// ABC copy onto the chosen U disk.
TEST_P(DebitFileTest, WindowSplitsForCcbAndCopiesAbcToTheChosenDrive)
{
    seedBank("110");
    seedBank("302");
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    report::ScopedPrintCapture capture;
    TForm20 w;
    auto* box = w.findChild<QComboBox*>("ComboBox1");
    box->setCurrentText("中国建设银行");
    EXPECT_TRUE(w.findChild<QCheckBox*>("CheckBox1")->isChecked());
    w.findChild<QLineEdit*>("Edit5")->setText("2");
    QTest::mouseClick(w.findChild<QPushButton*>("TeThemeButton5"), Qt::LeftButton);
    const QString where = "生成网上扣费文件位置\n" + QDir::toNativeSeparators(files.file("txt/WK15095-1.TXT")) + "\n"
                          + QDir::toNativeSeparators(files.file("txt/WK15095-2.TXT")) + "\n";
    EXPECT_EQ(prompter->texts(), QStringList({"选择确认制盘或取消退出！", where, "选择确认打印或取消退出！", "制盘完成！"}));
    ASSERT_EQ(capture.documents().size(), 2);
    EXPECT_EQ(capture.documents()[0].target, "preview");
    EXPECT_EQ(capture.documents()[0].text("memo7"), "2");
    EXPECT_EQ(capture.documents()[1].text("memo5"), "WK15095-2.TXT");
    EXPECT_EQ(capture.documents()[1].text("memo8"), "1234.05");
    EXPECT_EQ(w.findChild<QLabel*>("Label3")->text(), "0");
    EXPECT_EQ(w.findChild<QLabel*>("Label5")->text(), "0");
    EXPECT_FALSE(w.findChild<QProgressBar*>("Gauge1")->isVisible());

    prompter->shown.clear();
    QDir(files.folder.path()).mkpath("udisk");
    box->setCurrentText("中国农业银行");
    w.findChild<QComboBox*>("DriveComboBox1")->setEditText(files.file("udisk"));
    prompter->answer({true, true, false});
    QTest::mouseClick(w.findChild<QPushButton*>("TeThemeButton5"), Qt::LeftButton);
    EXPECT_EQ(prompter->texts(), QStringList({"选择确认制盘或取消退出！", "请放入U盘，选择确认生成磁盘或取消退出！", "选择确认打印或取消退出！"}));
    EXPECT_EQ(readFile(files.file("udisk/中国农业银行15095.TXT")), readFile(files.file("txt/中国农业银行15095.TXT")));
}

// Guards against a second file of the day replacing the first while its rows are out at the
// bank (the rows stayed marked sent but were in no file), for every format; once the rows are
// taken back, the next file of the day holds every waiting row once.
TEST_P(DebitFileTest, EveryFormatRefusesASecondFileWhileItsRowsAreOut)
{
    struct Case {
        DebitFormat format;
        const char* bank;
        const char* bankName;
        const char* file;
    };
    const Case cases[] = {
        {DebitFormat::Postal, "301", "邮政储蓄银行", "YZ150905.TXT"}, {DebitFormat::Boc, "304", "中国银行", "ZH15095.TXT"},
        {DebitFormat::Abc, "302", "中国农业银行", "中国农业银行15095.TXT"}, {DebitFormat::Icbc, "303", "工商银行", "GH15095.TXT"},
        {DebitFormat::Coop, "999", "农村信用合作社", "S15095.TXT"},     {DebitFormat::Ccb, "110", "中国建设银行", "WK15095-1.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        db().exec("delete from sf");
        seedBank(c.bank);
        const QString bankName = QString::fromUtf8(c.bankName);
        const QString path = files.file("txt/" + QString::fromUtf8(c.file));
        ASSERT_EQ(write(c.format, c.bank, bankName, "10")[0].count, 3);
        const QByteArray first = readFile(path);
        bill(c.bank, 1, "000301", "6222301", "新户", 20.0); // added after the first file
        try {
            write(c.format, c.bank, bankName, "10");
            ADD_FAILURE() << "a second file replaced the first";
        } catch (const UserError& e) {
            EXPECT_EQ(e.message(), "今天的文件 " + QString::fromUtf8(c.file) + "（工作站 " + QSysInfo::machineHostName() + "，" + path
                                       + "，2015-09-05 10:00 生成，部门2）已经生成，" + bankName
                                       + "还有3户等待银行返回。请先回盘（返回扣款文件），或用“数据全部返回”取回后，再生成新的文件！");
        }
        EXPECT_EQ(readFile(path), first);
        EXPECT_EQ(db().scalar("select SFBZ from sf where SBBH='000301'").toInt(), 0);

        ReturnAllSentRows(db(), "2");
        EXPECT_EQ(write(c.format, c.bank, bankName, "10")[0].count, 5);
        EXPECT_EQ(db().scalar("select count(*) from sf where SFBZ=6").toInt(), 5);
    }
}

// Guards against two windows writing the same bank's file at once: both marked their rows and
// the later file (empty) replaced the earlier one. One writes every row, the other is refused.
TEST_P(DebitFileTest, TwoWindowsAtOnceWriteOneFileWithEveryRowOnce)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        db().exec("delete from sf");
        seedBank("301");
        QFile::remove(files.file("txt/YZ150905.TXT"));
        const auto outcome = raceTwoConnections(settings(), [](Db& own) {
            DebitFileRequest r;
            r.format = DebitFormat::Postal;
            r.selection = {"2", "301", false};
            r.today = QDate(2015, 9, 5);
            WriteDebitFile(own, r);
        });
        ASSERT_TRUE(outcome[0] && outcome[1]);
        const QStringList messages{*outcome[0], *outcome[1]};
        EXPECT_EQ(messages.count(QString()), 1) << messages.join(" | ").toStdString();
        EXPECT_TRUE(messages.join('|').contains("YZ150905.TXT（工作站 ")) << messages.join(" | ").toStdString();
        EXPECT_EQ(readFile(files.file("txt/YZ150905.TXT")), kPostal);
        EXPECT_EQ(marks().mid(0, 3), QStringList({"000101|6|NULL", "000102|6|NULL", "000103|6|NULL"}));
    }
}

// Guards against a file in place whose rows are not marked (the file used to be renamed before
// the marks were committed) and against marks without their file: a commit that fails leaves no
// file; a file that cannot be put in place takes its rows' marks back, and says so, also when
// that second step is refused; a construction-bank file that fails keeps the files before it.
TEST_P(DebitFileTest, NoMarkWithoutItsFileAndNoFileWithoutItsMarks)
{
    seedBank("110");
    db().exec("update sf set SFBZ=1 where SBBH='000202'");
    const QString postal = files.file("txt/YZ150905.TXT");
    const auto run = [&](DebitFormat format, const QString& bank, const QString& perFile, const QString& blocked) {
        db().exec("update sf set KHYH=:k where SBBH like '0001%'", {{":k", bank}});
        DebitFileRequest r;
        r.format = format;
        r.selection = {"2", bank, false};
        r.sendCount = "3";
        r.perFile = perFile;
        r.today = QDate(2015, 9, 5);
        r.progress = [&](int percent) {
            if (percent == 100 && !blocked.isEmpty())
                QDir().mkpath(blocked + "/in the way"); // a folder where the file goes: the rename fails
        };
        try {
            WriteDebitFile(db(), r);
        } catch (const UserError& e) {
            return e.message();
        }
        return QString();
    };

    if (db().backend() == Backend::Postgres) {
        // The commit itself fails: no file is left in place for rows that are not marked.
        db().exec("create function fail_at_commit() returns trigger as $$ begin raise exception 'refused at commit'; end $$ "
                  "language plpgsql");
        db().exec("create constraint trigger fail_at_commit after update on sf deferrable initially deferred for each row "
                  "when (new.SFBZ = 6) execute function fail_at_commit()");
        EXPECT_TRUE(run(DebitFormat::Postal, "301", "1", {}).contains("refused at commit"));
        EXPECT_FALSE(QFile::exists(postal));
        db().exec("drop trigger fail_at_commit on sf");
    }

    // The marks are committed, the rename fails: they are taken back.
    EXPECT_EQ(run(DebitFormat::Postal, "301", "1", postal).section('\n', 1), "未能生成文件的3户已恢复为未送银行，可以重新生成。");
    EXPECT_EQ(marks().mid(0, 3), QStringList({"000101|0|NULL", "000102|0|NULL", "000103|0|NULL"}));
    EXPECT_TRUE(QFileInfo(postal).isDir());

    QDir(postal).removeRecursively();

    // Construction bank, two files: the second cannot be put in place; the first keeps its rows.
    db().exec("update sf set CPH=5 where SBBH='000103'");
    const QString message = run(DebitFormat::Ccb, "110", "2", files.file("txt/WK15095-2.TXT"));
    EXPECT_TRUE(message.contains("已生成的前1个文件（2户）保留")) << message.toStdString();
    EXPECT_EQ(marks().mid(0, 3), QStringList({"000101|6|8", "000102|6|8", "000103|0|5"}));
    EXPECT_EQ(readFile(files.file("txt/WK15095-1.TXT")).count("\r\n"), 2);

    // ... and when taking the marks back is refused too, the clerk is told to take them back.
    refuseWrites(db(), "sf", "update", "old.SFBZ=6 and new.SFBZ=0");
    EXPECT_TRUE(run(DebitFormat::Postal, "301", "1", postal).contains("未能生成文件的1户的送银行划款标记没能撤销"));
    EXPECT_EQ(marks()[2], "000103|6|5");
}

// Guards against the month-end resetting rows that a debit file marked at the same moment:
// whichever runs first, the rows end up sent, in the file, still owing.
TEST_P(DebitFileTest, MonthEndAndADebitFileAtOnceNeverResetSentRows)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        db().exec("delete from sf");
        db().exec("delete from dak8");
        db().exec("delete from base where SM='已结转月份'");
        seedBank("301");
        db().exec("update sf set SFBZ=1 where SBBH='000202'");
        db().exec("update sf set BYSF=SSJE, CZF=SSJE"); // still owing the same after a carry
        QFile::remove(files.file("txt/YZ150905.TXT"));
        std::atomic<int> role{0};
        const MonthEndSettings settings = ReadMonthEndSettings(db());
        const auto outcome = raceTwoConnections(this->settings(), [&](Db& own) {
            if (role++ == 0) {
                CarryForwardMonth(own, settings);
                return;
            }
            DebitFileRequest r;
            r.format = DebitFormat::Postal;
            r.selection = {"2", "301", false};
            r.today = QDate(2015, 9, 5);
            WriteDebitFile(own, r);
        });
        ASSERT_TRUE(outcome[0] && outcome[1]);
        const QStringList messages{*outcome[0], *outcome[1]};
        // The debit file always goes through; the month-end either ran first or was refused.
        EXPECT_TRUE(messages.count(QString()) == 2 || messages.join('|').contains("还有3户已送银行划款、等待银行返回"))
            << messages.join(" | ").toStdString();
        EXPECT_EQ(marks().mid(0, 3), QStringList({"000101|6|NULL", "000102|6|NULL", "000103|6|NULL"}));
        EXPECT_EQ(db().scalar("select count(*) from sf where SBBH like '0001%' and SSJE>0").toInt(), 3);
        EXPECT_EQ(readFile(files.file("txt/YZ150905.TXT")).count("\r\n"), 3);
    }
}

// Guards against a debit file that keeps every other counter waiting: a cash payment of another
// department on a second connection goes through while the run's transaction is open, its rows
// marked, on PostgreSQL, where the run locks only those rows. A SQLite writer holds the one write
// lock; there the payment goes through as soon as the marks are committed, before the file is
// put in place.
TEST_P(DebitFileTest, APaymentOfAnotherDepartmentGoesThroughWhileAFileIsWritten)
{
    seedBank("301");
    PaymentOnAnotherStation station(db(), settings(), GetParam() == Backend::Postgres, QDate(2015, 9, 5));
    const bool rowLocks = station.rowLocks;

    DebitFileRequest r;
    r.format = DebitFormat::Postal;
    r.selection = {"2", "301", false};
    r.today = QDate(2015, 9, 5);
    r.progress = [&](int percent) {
        if (rowLocks && percent > 50) // the rows are being marked
            station.pay(true);
    };
    r.committed = [&] { station.pay(false); };
    const QList<WrittenDebitFile> written = WriteDebitFile(db(), r);

    ASSERT_TRUE(station.paid);
    EXPECT_EQ(*station.paid, QString());
    EXPECT_EQ(station.inRun, rowLocks);
    EXPECT_EQ(db().scalar("select SFBZ from sf where SBBH='100001'").toInt(), 2);
    EXPECT_EQ(db().scalar("select count(*) from xjk9").toInt(), 1);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0].count, 3);
    EXPECT_EQ(marks().mid(0, 3), QStringList({"000101|6|NULL", "000102|6|NULL", "000103|6|NULL"}));
}

// The month's collection bookkeeping locks the collection rows it puts on documents, not the bill
// rows whole: a cash payment of another department goes through while it runs (after it on
// SQLite, whose database has one writer at a time).
TEST_P(DebitFileTest, APaymentGoesThroughWhileTheBookkeepingRuns)
{
    PaymentOnAnotherStation station(db(), settings(), GetParam() == Backend::Postgres, QDate(2015, 9, 5));
    const bool rowLocks = station.rowLocks;
    db().exec("insert into BMJL (BMDM, BMSM, BMWYP) values ('2', '营业', '7')");
    for (const char* meter : {"300001", "300002"})
        db().exec("insert into sf (SBBH, YHBH, YHMC, XLBH, WJBH, SKFS, SFBZ, CBBZ, SFDJ, SSSL, SSJE, SYXD, BYXD, BMDM, YHZH, "
                  "KHYH, KHQC) values (:m, :m, '单位', 4, 1, 3, 0, 1, 1, 10, 10, 100, 110, '2', :m, '110', '单位')",
                  {{":m", QString(meter)}});
    db().exec("update sf set SFPJ = 1");
    const BookkeepingResult r = RunCollectionBookkeeping(db(), "2", QDate(2015, 9, 5), [&](int percent) {
        if (percent == 100)
            station.pay(false);
        else if (rowLocks && percent >= 50) // the documents are being written
            station.pay(true);
    });

    ASSERT_TRUE(station.paid);
    EXPECT_EQ(*station.paid, QString());
    EXPECT_EQ(station.inRun, rowLocks);
    EXPECT_EQ(r.documents, 2);
    EXPECT_EQ(db().scalar("select SFBZ from sf where SBBH='100001'").toInt(), 2);
    EXPECT_EQ(db().scalar("select count(*) from sf where SFBZ=7").toInt(), 2);
    EXPECT_EQ(db().scalar("select count(*) from tsda9").toInt(), 2);
}

// A bank copy that fails no longer ends with "制盘完成！": the closing message says where the
// file is, what its rows now are and what failed.
TEST_P(DebitFileTest, WindowSaysWhatFailedInsteadOfDone)
{
    seedBank("999");
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    report::ScopedPrintCapture capture;
    TForm20 w;
    w.findChild<QComboBox*>("ComboBox1")->setCurrentText("农村信用合作社");
    w.findChild<QComboBox*>("DriveComboBox1")->setEditText(files.file("udisk/"));
    prompter->answer({true, true, false});
    QTest::mouseClick(w.findChild<QPushButton*>("TeThemeButton5"), Qt::LeftButton);
    EXPECT_EQ(prompter->texts(),
              QStringList({"选择确认制盘或取消退出！", "请放入U盘，选择确认生成磁盘或取消退出！", "选择确认打印或取消退出！",
                           "制盘未全部完成！\n文件 " + files.file("txt/S15095.TXT") + " 已生成（3户，金额1258.55），这些户已标记为送银行划款。\n"
                               + "复制到磁盘失败：找不到磁盘 " + files.file("udisk/") + "\n请把文件复制到磁盘后送银行，或用“数据全部返回”取回。"}));
    EXPECT_EQ(prompter->shown.back().kind, "warn");
}

RAVIK_DB_TEST_SUITE(DebitFileTest);

// A program folder exactly as the build lays it out (the build's own files, none of the folders
// the program writes into), so that a folder the program fails to make shows here.
class FreshInstallTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        copyLayout(QDir(qEnvironmentVariable("RAVIK_PROGRAM_DIR")), QDir(folder.path()));
    }
    static void copyLayout(const QDir& from, const QDir& to)
    {
        static const QStringList written{"txt", "fk", "removable", "print", "backup", "data"};
        for (const QFileInfo& fi : from.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (fi.isDir() && !written.contains(fi.fileName(), Qt::CaseInsensitive)) {
                to.mkpath(fi.fileName());
                copyLayout(QDir(fi.filePath()), QDir(to.filePath(fi.fileName())));
            } else if (fi.isFile() && !fi.isExecutable()) {
                QFile::copy(fi.filePath(), to.filePath(fi.fileName()));
            }
        }
    }
    ScopedProgramFolder folder;
    ScopedClock clock{QDateTime(QDate(2015, 9, 5), QTime(10, 0))};
};

// Guards against a fresh install that cannot make its bank file ("找不到文件夹：…/txt"), copy it
// ("找不到磁盘 …/removable/"), read a return ("fk") or export a worksheet.
TEST_P(FreshInstallTest, DebitFileReturnAndExportInTheBuiltProgramFolder)
{
    ASSERT_TRUE(QFileInfo::exists(folder.file("dbf/JH.TXT"))) << "the build lays out the template";
    ASSERT_FALSE(QFileInfo::exists(folder.file("txt")));
    insertRow(db(), "BANKCODE", {{"CODE", "301"}, {"BANKNAME", "邮政储蓄银行"}, {"ZRYH", "100"}, {"SM", "银行划款"}});
    insertRow(db(), "sf", {{"XLBH", 5}, {"SBBH", "000101"}, {"YHZH", "6222001"}, {"KHQC", "张三"}, {"SSJE", 12.5},
                           {"KHYH", "301"}, {"SKFS", 1}, {"SFBZ", 0}, {"BMDM", "2"}});
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    report::ScopedPrintCapture capture;
    {
        TForm20 w;
        w.findChild<QComboBox*>("ComboBox1")->setCurrentText("邮政储蓄银行");
        prompter->answer({true, true, false});
        QTest::mouseClick(w.findChild<QPushButton*>("TeThemeButton5"), Qt::LeftButton);
    }
    EXPECT_EQ(prompter->texts(), QStringList({"选择确认制盘或取消退出！", "请放入软盘，选择确认生成磁盘或取消退出！", "选择确认打印或取消退出！"}));
    const QByteArray file = readFile(folder.file("txt/YZ150905.TXT"));
    EXPECT_EQ(file, "05000101 6222001" + g("张三") + sp(23) + "12.50\r\n");
    EXPECT_EQ(readFile(folder.file("removable/YZ150905.TXT")), file);

    const QString copy = CopyReturnFile(folder.file("removable/YZ150905.TXT"), false);
    EXPECT_EQ(copy, folder.file("fk/YZ150905.TXT"));

    QSqlQuery q = db().query("select SBBH, SSJE from sf");
    ExportDataSetToXls(programPath("txt/托收明细.xls"), true, q);
    EXPECT_TRUE(QFileInfo(folder.file("txt/托收明细.xls")).size() > 0);
}

RAVIK_DB_TEST_SUITE(FreshInstallTest);

} // namespace
} // namespace ravik::test
