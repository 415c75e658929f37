// Every row sent to a bank is in exactly one file on disk, the one the database names: two bank
// codes of one format, two departments, two stations, a crash after the commit, an old return
// posted again; on both back ends.
#include "collection/bank_returns.h"
#include "collection/bank_text_files.h"
#include "collection/debit_files.h"
#include "collection/unit_payment_disk.h"
#include "collection/windows/bank_return_window.h"
#include "collection/windows/debit_file_window.h"
#include "core/platform/program_folder.h"
#include "core/report/print_capture.h"
#include "tests/collection/support.h"
#include "tests/support/child_process.h"

#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QTest>
#include <csignal>
#include <tuple>

namespace ravik::test {
namespace {

QByteArray sp(int n) { return QByteArray(n, ' '); }
QByteArray g(const char* text) { return toGbk(QString::fromUtf8(text)); }

class SentFilesTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db().exec("delete from sf");
        for (const auto& [code, name] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"301", "邮政储蓄银行"}, {"302", "邮政储蓄银行城东"}, {"110", "中国建设银行"}, {"111", "中国建设银行城东支行"},
                 {"999", "农村信用合作社"}})
            insertRow(db(), "BANKCODE", {{"CODE", code}, {"BANKNAME", QString::fromUtf8(name)}, {"ZRYH", "100"}, {"SM", "银行划款"}});
        setProgramFolder(stationA.folder.path());
    }
    void TearDown() override
    {
        setProgramFolder(QString());
        DbTest::TearDown();
    }

    // A waiting bank-debit row; the meter is unique in a test, the route always 05.
    void bill(const QString& bank, const QString& meter, double amount, const QString& department = "2")
    {
        insertRow(db(), "sf", {{"XLBH", 5}, {"SBBH", meter}, {"YHZH", "6222" + meter}, {"KHQC", "户" + meter}, {"SSJE", amount},
                               {"KHYH", bank}, {"SKFS", 1}, {"SFBZ", 0}, {"BMDM", department}});
    }

    // One run at a station; its message when it was refused.
    QString run(FileFolders& station, DebitFormat format, const QString& bank, const QString& department, const QDate& day,
                const QString& perFile = "10000")
    {
        setProgramFolder(station.folder.path());
        DebitFileRequest r;
        r.format = format;
        r.selection = {department, bank, false};
        r.bankName = QString::fromUtf8(format == DebitFormat::Ccb ? "中国建设银行" : "邮政储蓄银行");
        r.sendCount = "100";
        r.perFile = perFile;
        r.today = day;
        try {
            WriteDebitFile(db(), r);
        } catch (const UserError& e) {
            return e.message();
        }
        return QString();
    }

    QStringList states() { return column(db(), "select SBBH, SFBZ from sf order by SBBH"); }

    // The rule, read from the files on disk of every station: each row at SFBZ 6 is on a line of
    // the file its latest record names, and of no other file that still holds rows out at the bank
    // (an older file whose rows came back may list it from before); no file on disk is empty.
    void expectEveryRowOutInExactlyOneFile(const std::vector<const FileFolders*>& stations)
    {
        QHash<QString, QStringList> filesOfMeter; // meter -> paths of the lines holding it
        for (const FileFolders* s : stations) {
            QDirIterator it(s->file("txt"), {"*.TXT"}, QDir::Files);
            while (it.hasNext()) {
                const QString path = it.next();
                const QByteArray bytes = readFile(path);
                EXPECT_FALSE(bytes.isEmpty()) << "an empty file: " << path.toStdString();
                for (const QByteArray& line : bytes.split('\n')) {
                    if (line.size() < 8)
                        continue;
                    // postal "05" + meter; coop "1" + meter + "|"; construction bank: the fifth field
                    const QByteArray meter = line.startsWith("05") ? line.mid(2, 6)
                                             : line[7] == '|'      ? line.mid(1, 6)
                                                                   : line.split('|').value(4);
                    filesOfMeter[QString::fromLatin1(meter)] << path;
                }
            }
        }
        QHash<QString, QString> fileOfMeter;
        QSqlQuery q = db().query("select sf.SBBH, (select f.LJ from fswjmx m join fswj f on f.rid = m.WJID where m.SFRID = sf.rid "
                                 "order by m.WJID desc limit 1) from sf where SFBZ = 6 order by SBBH");
        while (q.next())
            fileOfMeter.insert(q.value(0).toString().trimmed(), q.value(1).toString());
        const QList<QString> holding = fileOfMeter.values();
        for (auto it = fileOfMeter.cbegin(); it != fileOfMeter.cend(); ++it) {
            QStringList holders;
            for (const QString& path : filesOfMeter.value(it.key()))
                if (holding.contains(path))
                    holders << path;
            EXPECT_EQ(holders, QStringList({it.value()})) << it.key().toStdString();
        }
    }

    FileFolders stationA, stationB;
    ScopedClock clock{QDateTime(QDate(2015, 9, 5), QTime(10, 0))};
    const QDate day{2015, 9, 5};
};

// Guards against a second bank code of one format, or a second department in one program folder,
// writing over the day's file whose rows are out at the bank (29,995 rows marked sent, in no file).
TEST_P(SentFilesTest, TwoBankCodesOrDepartmentsNeverOverwriteTheDaysFile)
{
    struct Case {
        DebitFormat format;
        const char* firstBank;
        const char* firstDepartment;
        const char* secondBank;
        const char* secondDepartment;
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {DebitFormat::Postal, "301", "2", "302", "2", "YZ150905.TXT",
         "今天的文件 YZ150905.TXT 已经生成，邮政储蓄银行还有2户等待银行返回。请先回盘（返回扣款文件），或用“数据全部返回”取回后，再生成新的文件！"},
        {DebitFormat::Ccb, "110", "2", "111", "2", "WK15095-1.TXT",
         "今天的文件 WK15095-1.TXT 已经生成，中国建设银行还有2户等待银行返回。请先回盘（返回扣款文件），或用“数据全部返回”取回后，再生成新的文件！"},
        {DebitFormat::Postal, "301", "2", "301", "3", "YZ150905.TXT",
         "今天的文件 YZ150905.TXT 已经生成，部门2的邮政储蓄银行还有2户等待银行返回。请先回盘（返回扣款文件），或用“数据全部返回”取回后，再生成新的文件！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        db().exec("delete from sf");
        QDir(stationA.file("txt")).removeRecursively();
        bill(c.firstBank, "000101", 10, c.firstDepartment);
        bill(c.firstBank, "000102", 20, c.firstDepartment);
        bill(c.secondBank, "000201", 5, c.secondDepartment);
        ASSERT_EQ(run(stationA, c.format, c.firstBank, c.firstDepartment, day), QString());
        const QByteArray first = readFile(stationA.file(QStringLiteral("txt/") + c.file));
        EXPECT_EQ(run(stationA, c.format, c.secondBank, c.secondDepartment, day), QString::fromUtf8(c.message));
        EXPECT_EQ(readFile(stationA.file(QStringLiteral("txt/") + c.file)), first);
        EXPECT_EQ(states(), QStringList({"000101|6", "000102|6", "000201|0"}));
        expectEveryRowOutInExactlyOneFile({&stationA});
    }

    // The clerk sees it in the window.
    ScopedAppContext app(settings(), "3");
    ScopedPrompter prompter;
    TForm20 w;
    w.findChild<QComboBox*>("ComboBox1")->setCurrentText("邮政储蓄银行");
    QTest::mouseClick(w.findChild<QPushButton*>("TeThemeButton5"), Qt::LeftButton);
    EXPECT_EQ(prompter->texts(), QStringList({"选择确认制盘或取消退出！", QString::fromUtf8(cases[2].message)}));
    EXPECT_EQ(states(), QStringList({"000101|6", "000102|6", "000201|0"}));
}

// Guards against a run with nothing to send writing an empty file and saying "制盘完成！" (two
// stations pressing for one bank at once: the second station's empty file went to the disk).
TEST_P(SentFilesTest, NothingWaitingWritesNoFileAndSaysWhereTheRowsAre)
{
    bill("999", "000101", 10);
    bill("999", "000102", 20);
    EXPECT_EQ(run(stationA, DebitFormat::Coop, "999", "2", day), QString());
    const QString station = QSysInfo::machineHostName();
    const QString expected = "农村信用合作社没有等待发送的户，没有生成文件。\n2户已在文件 S15095.TXT（工作站 " + station + "，"
                             + stationA.file("txt/S15095.TXT") + "，2015-09-05 10:00 生成，部门2）中等待银行返回。";
    EXPECT_EQ(run(stationB, DebitFormat::Coop, "999", "2", day), expected);
    EXPECT_FALSE(QFile::exists(stationB.file("txt/S15095.TXT")));
    expectEveryRowOutInExactlyOneFile({&stationA, &stationB});

    // Through the window of the second station: no copy question, no "制盘完成！".
    setProgramFolder(stationB.folder.path());
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    {
        TForm20 w;
        w.findChild<QComboBox*>("ComboBox1")->setCurrentText("农村信用合作社");
        QTest::mouseClick(w.findChild<QPushButton*>("TeThemeButton5"), Qt::LeftButton);
    }
    EXPECT_EQ(prompter->texts(), QStringList({"选择确认制盘或取消退出！", expected}));
    EXPECT_FALSE(QFile::exists(stationB.file("txt/S15095.TXT")));
    EXPECT_FALSE(QFile::exists(stationB.file("removable/S15095.TXT")));

    // A bank with nothing waiting and nothing out says only that.
    EXPECT_EQ(run(stationB, DebitFormat::Ccb, "110", "2", day), "中国建设银行没有等待发送的户，没有生成文件。");
    EXPECT_FALSE(QFile::exists(stationB.file("txt/WK15095-1.TXT")));

    // The unit-payment disk with nothing to settle writes no day file either (it wrote one holding
    // only the closing line).
    prompter->shown.clear();
    MakeUnitPaymentDisk();
    EXPECT_EQ(prompter->texts(), QStringList({"选择确认生成磁盘或取消退出！", "没有需要结算的单位代交数据，没有生成文件。"}));
    EXPECT_FALSE(QFile::exists(stationB.file("txt/JE15095.TXT")));
}

// Guards against a file recorded with its rows when the database refuses to record them: the
// whole run is taken back, no row is marked and no file is left.
TEST_P(SentFilesTest, ARefusedRecordMarksNothingAndLeavesNoFile)
{
    bill("301", "000101", 10);
    bill("301", "000102", 20);
    refuseWrites(db(), "fswjmx", "insert");
    EXPECT_TRUE(run(stationA, DebitFormat::Postal, "301", "2", day).contains("refused"));
    EXPECT_EQ(states(), QStringList({"000101|0", "000102|0"}));
    EXPECT_FALSE(QFile::exists(stationA.file("txt/YZ150905.TXT")));
    EXPECT_EQ(db().scalar("select count(*) from fswj").toInt(), 0);
}

// Starts the workstation that stops between its commit and its file's rename, and ends it there.
void crashAfterCommit(const ConnectionSettings& settings, const QString& folder, const char* job)
{
    qputenv("RAVIK_CHILD_JOB", job);
    qputenv("RAVIK_CHILD_FOLDER", folder.toUtf8());
    qputenv("RAVIK_CHILD_SQLITE", settings.backend == Backend::Sqlite ? settings.sqliteFile.toUtf8() : QByteArray());
    qputenv("RAVIK_CHILD_PG_HOST", settings.host.toUtf8());
    qputenv("RAVIK_CHILD_PG_PORT", QByteArray::number(settings.port));
    qputenv("RAVIK_CHILD_PG_USER", settings.user.toUtf8());
    qputenv("RAVIK_CHILD_PG_DB", settings.database.toUtf8());
    ChildProcess child(COLLECTION_CRASH_CHILD);
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.readLine(), "committed");
    kill(child.pid(), SIGKILL);
    int status = 0;
    ASSERT_TRUE(child.waitFor(10000, status));
}

// Guards against rows left marked with no file after the program ended between the commit and
// the rename: the next run wrote an empty file and said "制盘完成！", the run after named that
// empty file as if it held the rows. The file is written again, byte for byte, and the clerk is
// told: when the debit window opens, when a run is pressed, when the unit-payment disk is made.
TEST_P(SentFilesTest, AFileLostAfterTheCommitIsWrittenAgainFromTheMarks)
{
    const QByteArray postal = "05000101 6222000101" + g("户000101") + sp(16) + "10.00\r\n" + "05000102 6222000102"
                              + g("户000102") + sp(16) + "20.50\r\n";
    const QString path = stationA.file("txt/YZ150905.TXT");
    for (const char* way : {"window", "run"}) {
        SCOPED_TRACE(way);
        db().exec("delete from sf");
        QDir(stationA.file("txt")).removeRecursively();
        bill("301", "000101", 10);
        bill("301", "000102", 20.5);
        crashAfterCommit(settings(), stationA.folder.path(), "debit");
        EXPECT_EQ(states(), QStringList({"000101|6", "000102|6"}));
        ASSERT_FALSE(QFile::exists(path));

        const QString told = "上次制盘在标记送银行划款后中断，文件没有放好。已按数据库中的标记重新生成：\n文件 " + path
                             + "（2户，金额30.50）\n请把文件复制到磁盘后送银行。";
        ScopedAppContext app(settings());
        ScopedPrompter prompter;
        if (QByteArray(way) == "window") {
            TForm20 w;
            EXPECT_EQ(prompter->texts(), QStringList({told}));
        } else {
            EXPECT_EQ(run(stationA, DebitFormat::Postal, "301", "2", day), told + "\n本次没有生成新的文件。");
        }
        EXPECT_EQ(readFile(path), postal);
        EXPECT_EQ(states(), QStringList({"000101|6", "000102|6"}));
        // The next run is refused by the file it wrote again, not by an empty one.
        bill("301", "000103", 5);
        EXPECT_TRUE(run(stationA, DebitFormat::Postal, "301", "2", day).startsWith("今天的文件 YZ150905.TXT 已经生成，邮政储蓄银行还有2户"));
        expectEveryRowOutInExactlyOneFile({&stationA});
    }

    // The unit-payment disk: 2 rows settled, no day file; the next press writes it again.
    db().exec("delete from sf");
    for (const auto& [meter, name, amount] : {std::tuple{"000301", "市一中", 27.6}, std::tuple{"000302", "水务局", 12.5}})
        insertRow(db(), "sf", {{"SBBH", meter}, {"YHMC", QString::fromUtf8(name)}, {"YHDZ", "路1号"}, {"SSSL", 3},
                               {"SSJE", amount}, {"SKFS", 10}, {"SFBZ", 0}, {"BMDM", "2"}});
    crashAfterCommit(settings(), stationA.folder.path(), "unit");
    const QString day = stationA.file("txt/JE15095.TXT");
    ASSERT_FALSE(QFile::exists(day));
    EXPECT_EQ(states(), QStringList({"000301|2", "000302|2"}));
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    prompter->answer({true, false, false});
    MakeUnitPaymentDisk();
    const QByteArray unitBytes = gbkLines({"市一中,路1号,3,27.6", "水务局,路1号,3,12.5"}) + "\x10\r\n";
    EXPECT_EQ(readFile(day), unitBytes);
    EXPECT_EQ(prompter->texts().mid(2, 2),
              QStringList({"上次单位制盘在结算后中断，文件没有放好。已按数据库中的结算记录重新生成：\n文件 " + day
                               + "（2户）\n请把文件复制到磁盘交给代交单位。",
                           "没有新的单位代交数据，今天的文件 " + day + " 保持不变。"}));
    EXPECT_EQ(db().scalar("select count(*) from xjk9").toInt(), 2);
}

// Guards against rows left out at the bank in no file when the run that ended between its commit
// and its rename wrote a name an earlier file of the day has (the other branch's file, whose rows
// came back): that file was taken for the lost one, and every later run was refused by rows no
// file on disk held. The lost file is written again over the earlier one.
TEST_P(SentFilesTest, AFileLostUnderTheNameOfAnEarlierFileIsWrittenAgain)
{
    const QString path = stationA.file("txt/YZ150905.TXT");
    bill("302", "000201", 7);
    ASSERT_EQ(run(stationA, DebitFormat::Postal, "302", "2", day), QString());
    ASSERT_EQ(ReturnAllSentRows(db(), "2"), 1);
    db().exec("delete from sf where SBBH='000201'");
    bill("301", "000101", 10);
    crashAfterCommit(settings(), stationA.folder.path(), "debit");
    ASSERT_EQ(states(), QStringList({"000101|6"}));
    ASSERT_TRUE(readFile(path).contains("000201"));

    EXPECT_EQ(run(stationA, DebitFormat::Postal, "301", "2", day),
              "上次制盘在标记送银行划款后中断，文件没有放好。已按数据库中的标记重新生成：\n文件 " + path
                  + "（1户，金额10.00）\n请把文件复制到磁盘后送银行。\n本次没有生成新的文件。");
    EXPECT_EQ(readFile(path), "05000101 6222000101" + g("户000101") + sp(16) + "10.00\r\n");
    expectEveryRowOutInExactlyOneFile({&stationA});
    // Put back once: the next run is refused by the file that holds the row.
    EXPECT_TRUE(run(stationA, DebitFormat::Postal, "301", "2", day).startsWith("今天的文件 YZ150905.TXT 已经生成，邮政储蓄银行还有1户"));
}

// Guards against an old return posted again unpaying rows that are out at the bank in a newer
// file (20 rows sent, 3 refused and sent again the next day; the first return posted again set
// those 3 back to unpaid while the new file was at the bank).
TEST_P(SentFilesTest, AReturnPostsOnlyOntoRowsOfTheFileItAnswers)
{
    for (int i = 1; i <= 5; ++i)
        bill("301", QStringLiteral("00010%1").arg(i), 10 * i);
    const QDate yesterday(2015, 9, 4);
    clock.clock().set(QDateTime(yesterday, QTime(9, 30)));
    ASSERT_EQ(run(stationA, DebitFormat::Postal, "301", "2", yesterday), QString());
    const auto line = [](const char* meter, const char* amount, const char* mark) {
        ReturnRow r;
        r.sbbh = meter;
        r.ssje = *Money::parse(QString::fromLatin1(amount), Rounding::HalfAwayFromZero);
        r.zzbz = QString::fromLatin1(mark);
        return r;
    };
    const QList<ReturnRow> first = {line("000101", "10", "1"), line("000102", "20", "1"), line("000103", "30", "1"),
                                    line("000104", "40", "0"), line("000105", "50", "0")};
    const PostingContext ctx{"2", "100", yesterday, 9, {}};
    PostingResult r = PostBankReturn(db(), first, PostingKind::Standard, ctx);
    EXPECT_EQ(r.paid, 3);
    EXPECT_EQ(r.refused, 2);

    clock.clock().set(QDateTime(day, QTime(10, 0)));
    ASSERT_EQ(run(stationA, DebitFormat::Postal, "301", "2", day), QString()); // the 2 refused rows again
    const QStringList out = {"000101|1", "000102|1", "000103|1", "000104|6", "000105|6"};
    EXPECT_EQ(states(), out);

    r = PostBankReturn(db(), first, PostingKind::Standard, ctx);
    EXPECT_EQ(r.paid + r.refused, 0);
    EXPECT_EQ(r.skipped, QStringList({"000101", "000102", "000103"}));
    EXPECT_EQ(r.inOtherFile, QStringList({"000104", "000105"}));
    EXPECT_TRUE(r.answeredFile.startsWith("YZ150904.TXT（工作站 ")) << r.answeredFile.toStdString();
    EXPECT_EQ(states(), out);
    expectEveryRowOutInExactlyOneFile({&stationA});

    // Through the window: the old return file read again names the rows it passed over.
    const auto postalLine = [](const char* meter, const char* amount, const char* mark) {
        return "05" + QByteArray(meter) + " " + padRight("6222" + QByteArray(meter), 18) + padRight(g("户") + meter, 10) + " "
               + padLeft(amount, 10) + mark + "\r\n";
    };
    writeFile(stationA.file("YZ150904.TXT"), postalLine("000101", "10.00", "V") + postalLine("000102", "20.00", "V")
                                                 + postalLine("000103", "30.00", "V") + postalLine("000104", "40.00", "X")
                                                 + postalLine("000105", "50.00", "X"));
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    TForm22 w;
    w.findChild<QComboBox*>("ComboBox1")->setCurrentText("邮政储蓄银行");
    w.findChild<QLineEdit*>("Edit1")->setText(stationA.file("YZ150904.TXT"));
    QTest::mouseClick(w.findChild<QPushButton*>("TeThemeButton1"), Qt::LeftButton);
    ASSERT_EQ(prompter->texts().size(), 2);
    EXPECT_EQ(prompter->texts()[1].section("YZ150904.TXT（", 0, 0),
              "数据处理完毕：回填0户（扣款成功0户，未扣款0户）。\n以下3户已不在送银行划款状态，未回填：\n000101、000102、000103\n"
              "以下2户已在另一个划款文件中送银行，不在本回盘文件所回的文件 ");
    EXPECT_TRUE(prompter->texts()[1].endsWith("生成）中，未回填：\n000104、000105")) << prompter->texts()[1].toStdString();
    EXPECT_EQ(states(), out);

    // The return of today's file posts its rows.
    r = PostBankReturn(db(), {line("000104", "40", "1"), line("000105", "50", "1")}, PostingKind::Standard, {"2", "100", day, 9, {}});
    EXPECT_EQ(r.paid, 2);
    EXPECT_TRUE(r.answeredFile.startsWith("YZ150905.TXT（")) << r.answeredFile.toStdString();
    EXPECT_EQ(states(), QStringList({"000101|1", "000102|1", "000103|1", "000104|1", "000105|1"}));
}

// Guards against a return that fits two files alike (one row refused, sent again the next day at the
// same amount) being taken for the newer file when the old return is read again: the row would be
// unpaid while the bank holds it.
TEST_P(SentFilesTest, AReturnThatFitsTwoFilesAlikeUnpaysNoRowOutInTheNewer)
{
    bill("301", "000201", 42);
    const QDate yesterday(2015, 9, 4);
    clock.clock().set(QDateTime(yesterday, QTime(9, 30)));
    ASSERT_EQ(run(stationA, DebitFormat::Postal, "301", "2", yesterday), QString());
    ReturnRow refused;
    refused.sbbh = "000201";
    refused.ssje = *Money::parse(QStringLiteral("42"), Rounding::HalfAwayFromZero);
    refused.zzbz = "0";
    const PostingContext ctx{"2", "100", yesterday, 9, {}};
    EXPECT_EQ(PostBankReturn(db(), {refused}, PostingKind::Standard, ctx).refused, 1);
    clock.clock().set(QDateTime(day, QTime(10, 0)));
    ASSERT_EQ(run(stationA, DebitFormat::Postal, "301", "2", day), QString());

    const PostingResult again = PostBankReturn(db(), {refused}, PostingKind::Standard, {"2", "100", day, 9, {}});
    EXPECT_EQ(again.refused, 0);
    EXPECT_EQ(again.inOtherFile, QStringList({"000201"}));
    EXPECT_TRUE(again.answeredFile.startsWith("YZ150904.TXT（")) << again.answeredFile.toStdString();
    EXPECT_EQ(states(), QStringList({"000201|6"}));
    expectEveryRowOutInExactlyOneFile({&stationA});

    // The bank's answer to today's file, refusing again: the same lines, so the clerk is asked.
    PostingContext asked{"2", "100", day, 9, {}};
    QStringList question;
    asked.isReturnOfNewer = [&](const QString& before, const QString& newer) {
        question << before << newer;
        return true;
    };
    const PostingResult today = PostBankReturn(db(), {refused}, PostingKind::Standard, asked);
    EXPECT_EQ(question, QStringList({"YZ150904.TXT", "YZ150905.TXT"}));
    EXPECT_EQ(today.refused, 1);
    EXPECT_TRUE(today.answeredFile.startsWith("YZ150905.TXT（")) << today.answeredFile.toStdString();
    EXPECT_EQ(states(), QStringList({"000201|0"}));
}

// The rule across a small utility: two bank codes of one format, two departments, two stations,
// two days. After every step each row out at the bank is on exactly one line of one file on
// disk, the file the database names, and no file is empty.
TEST_P(SentFilesTest, EveryRowOutIsInExactlyOneFileOnDisk)
{
    int meter = 100;
    for (const char* bank : {"301", "302"})
        for (const char* department : {"2", "3"})
            for (int i = 0; i < 3; ++i) {
                ++meter;
                bill(bank, QStringLiteral("%1").arg(meter, 6, 10, QLatin1Char('0')), meter, department);
            }
    struct Step {
        FileFolders* station;
        const char* bank;
        const char* department;
        QDate day;
        bool written;
    };
    const QDate next(2015, 9, 6);
    const Step steps[] = {
        {&stationA, "301", "2", day, true},   {&stationA, "302", "2", day, false}, // another bank code of the format
        {&stationA, "301", "3", day, false},                                        // another department in the folder
        {&stationB, "301", "3", day, true},   {&stationB, "302", "2", day, false}, {&stationB, "301", "2", day, false},
        {&stationA, "302", "2", next, true},  {&stationA, "302", "3", next, false}, {&stationB, "302", "3", next, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4").arg(s.station == &stationA ? "A" : "B", s.bank, s.department, s.day.toString()).toStdString());
        clock.clock().set(QDateTime(s.day, QTime(10, 0)));
        const QString message = run(*s.station, DebitFormat::Postal, s.bank, s.department, s.day);
        EXPECT_EQ(message.isEmpty(), s.written) << message.toStdString();
        expectEveryRowOutInExactlyOneFile({&stationA, &stationB});
    }
    EXPECT_EQ(db().scalar("select count(*) from sf where SFBZ=6").toInt(), 12);
}

RAVIK_DB_TEST_SUITE(SentFilesTest);

} // namespace
} // namespace ravik::test
