// Every row sent to a bank is in exactly one file on disk, the one the database names: two bank
// codes of one format, two departments, two stations, a crash after the commit, an old return
// posted again; on both back ends.
#include "collection/bank_returns.h"
#include "collection/bank_text_files.h"
#include "collection/coop_collection_files.h"
#include "collection/sent_files.h"
#include "core/db/schema.h"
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
                const QString& perFile = "10000", const QString& sendCount = "100")
    {
        setProgramFolder(station.folder.path());
        DebitFileRequest r;
        r.format = format;
        r.selection = {department, bank, false};
        r.bankName = QString::fromUtf8(format == DebitFormat::Ccb ? "中国建设银行" : "邮政储蓄银行");
        r.sendCount = sendCount;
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
         "今天的文件 YZ150905.TXT（工作站 %1，%2YZ150905.TXT，2015-09-05 10:00 生成，部门2）已经生成，邮政储蓄银行还有2户等待银行返回。请先回盘（返回扣款文件），或用“数据全部返回”取回后，再生成新的文件！"},
        {DebitFormat::Ccb, "110", "2", "111", "2", "WK15095-1.TXT",
         "今天的文件 WK15095-1.TXT（工作站 %1，%2WK15095-1.TXT，2015-09-05 10:00 生成，部门2）已经生成，中国建设银行还有2户等待银行返回。请先回盘（返回扣款文件），或用“数据全部返回”取回后，再生成新的文件！"},
        {DebitFormat::Postal, "301", "2", "301", "3", "YZ150905.TXT",
         "今天的文件 YZ150905.TXT（工作站 %1，%2YZ150905.TXT，2015-09-05 10:00 生成，部门2）已经生成，部门2的邮政储蓄银行还有2户等待银行返回。请先回盘（返回扣款文件），或用“数据全部返回”取回后，再生成新的文件！"},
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
        const QString message = QString::fromUtf8(c.message).arg(QSysInfo::machineHostName(), stationA.file("txt/"));
        EXPECT_EQ(run(stationA, c.format, c.secondBank, c.secondDepartment, day), message);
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
    EXPECT_EQ(prompter->texts(), QStringList({"选择确认制盘或取消退出！", QString::fromUtf8(cases[2].message)
                                                                          .arg(QSysInfo::machineHostName(), stationA.file("txt/"))}));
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
void crashAfterCommit(const ConnectionSettings& settings, const QString& folder, const char* job, const char* station = "")
{
    qputenv("RAVIK_CHILD_JOB", job);
    qputenv("RAVIK_CHILD_STATION", station);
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
        EXPECT_TRUE(run(stationA, DebitFormat::Postal, "301", "2", day).contains("已经生成，邮政储蓄银行还有2户"));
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
    const QByteArray earlier = readFile(path);
    ASSERT_EQ(ReturnAllSentRows(db(), "2"), 1);
    writeFile(path, earlier); // put back by hand after it was withdrawn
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
    // Put back once: the next run names the file that holds the row.
    EXPECT_TRUE(run(stationA, DebitFormat::Postal, "301", "2", day).contains("1户已在文件 YZ150905.TXT（工作站 "));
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
        // another station, another folder: the bank takes one file of the name a day
        {&stationB, "301", "3", day, false},  {&stationB, "302", "2", day, false}, {&stationB, "301", "2", day, false},
        {&stationA, "302", "2", next, true},  {&stationA, "302", "3", next, false}, {&stationB, "302", "3", next, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4").arg(s.station == &stationA ? "A" : "B", s.bank, s.department, s.day.toString()).toStdString());
        clock.clock().set(QDateTime(s.day, QTime(10, 0)));
        const QString message = run(*s.station, DebitFormat::Postal, s.bank, s.department, s.day);
        EXPECT_EQ(message.isEmpty(), s.written) << message.toStdString();
        expectEveryRowOutInExactlyOneFile({&stationA, &stationB});
    }
    EXPECT_EQ(db().scalar("select count(*) from sf where SFBZ=6").toInt(), 6);
}

// The clerk's question for a file put in place and gone since, as the window shows it.
QString goneQuestion(const QString& name, const QString& station, const QString& path, int rows, const char* amount)
{
    return "文件 " + name + "（工作站 " + station + "，" + path + "，2015-09-05 10:00 生成，部门2）不在txt中，是否已送银行？\n文件中的"
           + QString::number(rows) + "户（金额" + amount + "）还在等待银行返回。\n选“是”记为已送银行，以后不再询问；"
           + "选“否”可以按数据库中的记录重新生成这个文件。";
}

// Guards against a delivered file moved out of txt/ being taken for a file lost in a crash: the
// window and every run wrote it again byte for byte (rows sent twice), the next day's first run
// was refused, and nothing could say "delivered". Only a run that provably never put its file in
// place (its temporary file is still there) is written again; a file that was placed and has
// gone is shown to the clerk, who says delivered or asks for it anew.
TEST_P(SentFilesTest, AFileThatLeftTxtIsNeverWrittenAgainUnasked)
{
    SetThisStationName("A");
    const QString path = stationA.file("txt/YZ150905.TXT");
    const QByteArray postal = "05000101 6222000101" + g("户000101") + sp(16) + "10.00\r\n" + "05000102 6222000102"
                              + g("户000102") + sp(16) + "20.50\r\n";
    const QString question = goneQuestion("YZ150905.TXT", "A", path, 2, "30.50");
    struct Case {
        const char* what;
        std::function<void()> after;  // what happens to the file once written
        std::initializer_list<bool> answers;
        QStringList told;             // what the window says as it opens
        QByteArray onDisk;            // the file at its path afterwards
        bool askedAgain;              // the window asks once more when it opens next
    };
    const auto moveAway = [&] { ASSERT_TRUE(QFile::rename(path, stationA.file("filed.TXT"))); };
    const Case cases[] = {
        {"moved, said delivered", moveAway, {true}, {question}, "<missing " + path.toUtf8() + ">", false},
        {"deleted, asked anew", [&] { QFile::remove(path); }, {false, true},
         {question, "选择确认重新生成文件 YZ150905.TXT 或取消退出！", "已按数据库中的标记重新生成文件 " + path + "（2户，金额30.50）。\n请把文件复制到磁盘后送银行。"},
         postal, false},
        {"moved, no answer yet", moveAway, {false, false}, {question, "选择确认重新生成文件 YZ150905.TXT 或取消退出！"},
         "<missing " + path.toUtf8() + ">", true},
        {"copied to the removable disk by the program, then moved",
         [&] {
             ScopedAppContext app(settings());
             ScopedPrompter p;
             MarkSentFileDelivered(db(), db().scalar("select max(rid) from fswj").toLongLong(), QDateTime(day, QTime(10, 5)),
                                   copyToRemovableDisk(path, "YZ150905.TXT").target);
             moveAway();
         },
         {}, {}, "<missing " + path.toUtf8() + ">", false},
        {"put in place, the program ended before it said so", [&] { db().exec("update fswj set FZBZ=0"); }, {}, {}, postal, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db().exec("delete from sf");
        db().exec("delete from fswj");
    db().exec("delete from fswjmx");
        db().exec("delete from fswjmx");
        QDir(stationA.file("txt")).removeRecursively();
        QDir(stationA.file("removable")).removeRecursively();
        QFile::remove(stationA.file("filed.TXT"));
        bill("301", "000101", 10);
        bill("301", "000102", 20.5);
        ASSERT_EQ(run(stationA, DebitFormat::Postal, "301", "2", day), QString());
        ASSERT_EQ(readFile(path), postal);
        c.after();
        ScopedAppContext app(settings());
        ScopedPrompter prompter;
        prompter->answer(c.answers);
        { TForm20 w; }
        EXPECT_EQ(prompter->texts(), c.told);
        EXPECT_EQ(readFile(path), c.onDisk);
        EXPECT_FALSE(QFile::exists(OutputTextFile::temporaryPath(path)));
        prompter->shown.clear();
        prompter->defaultAnswer = false;
        { TForm20 w; }
        EXPECT_EQ(prompter->texts().size(), c.askedAgain ? 2 : 0) << prompter->texts().join('\n').toStdString();
        EXPECT_EQ(states(), QStringList({"000101|6", "000102|6"}));
        // The next day's first run goes ahead.
        bill("301", "000103", 5);
        clock.clock().set(QDateTime(day.addDays(1), QTime(9, 0)));
        EXPECT_EQ(run(stationA, DebitFormat::Postal, "301", "2", day.addDays(1)), QString());
        EXPECT_EQ(states(), QStringList({"000101|6", "000102|6", "000103|6"}));
        clock.clock().set(QDateTime(day, QTime(10, 0)));
    }

    // The construction bank's part files: both moved away, both asked about, neither written.
    db().exec("delete from sf");
    db().exec("delete from fswj");
    db().exec("delete from fswjmx");
    QDir(stationA.file("txt")).removeRecursively();
    insertRow(db(), "sf", {{"SBBH", "000201"}, {"YHZH", "6222000201"}, {"KHQC", "户000201"}, {"SSJE", 7}, {"KHYH", "110"},
                           {"SKFS", 1}, {"SFBZ", 0}, {"BMDM", "2"}});
    insertRow(db(), "sf", {{"SBBH", "000202"}, {"YHZH", "6222000202"}, {"KHQC", "户000202"}, {"SSJE", 8}, {"KHYH", "110"},
                           {"SKFS", 1}, {"SFBZ", 0}, {"BMDM", "2"}});
    ASSERT_EQ(run(stationA, DebitFormat::Ccb, "110", "2", day, "1", "2"), QString());
    QFile::remove(stationA.file("txt/WK15095-1.TXT"));
    QFile::remove(stationA.file("txt/WK15095-2.TXT"));
    {
        ScopedAppContext app(settings());
        ScopedPrompter prompter;
        prompter->answer({true, true});
        { TForm20 w; }
        ASSERT_EQ(prompter->texts().size(), 2);
        EXPECT_TRUE(prompter->texts()[0].startsWith("文件 WK15095-1.TXT（工作站 A，")) << prompter->texts()[0].toStdString();
        EXPECT_TRUE(prompter->texts()[1].startsWith("文件 WK15095-2.TXT（工作站 A，")) << prompter->texts()[1].toStdString();
        EXPECT_FALSE(QFile::exists(stationA.file("txt/WK15095-1.TXT")));
        EXPECT_FALSE(QFile::exists(stationA.file("txt/WK15095-2.TXT")));
    }

    // The unit-payment disk: the day file taken to the unit is asked about, never written again
    // unasked; after the month-end has carried its rows (and they are paid anew) it is not written
    // with the new month's figures even when asked.
    db().exec("delete from sf");
    for (const auto& [meter, name, amount] : {std::tuple{"000301", "市一中", 27.6}, std::tuple{"000302", "水务局", 12.5}})
        insertRow(db(), "sf", {{"SBBH", meter}, {"YHMC", QString::fromUtf8(name)}, {"YHDZ", "路1号"}, {"SSSL", 3},
                               {"SSJE", amount}, {"SKFS", 10}, {"SFBZ", 0}, {"BMDM", "2"}});
    const QString je = stationA.file("txt/JE15095.TXT");
    {
        ScopedAppContext app(settings());
        ScopedPrompter prompter;
        prompter->answer({true, false, false});
        MakeUnitPaymentDisk();
        ASSERT_TRUE(QFile::exists(je));
        QFile::remove(je);
        // The month-end carried the rows; they were charged and paid at the counter anew.
        db().exec("update sf set SSSL=9, SSJE=77, YHMC='单位', YHDZ='路'");
        prompter->shown.clear();
        prompter->answer({false, true, false});
        MakeUnitPaymentDisk();
        ASSERT_GE(prompter->texts().size(), 3);
        EXPECT_TRUE(prompter->texts()[0].startsWith("文件 JE15095.TXT（工作站 A，")) << prompter->texts()[0].toStdString();
        EXPECT_TRUE(prompter->texts()[0].contains("是否已交给代交单位？"));
        EXPECT_TRUE(prompter->texts()[2].contains("不能按数据库中的记录重新生成")) << prompter->texts()[2].toStdString();
        EXPECT_FALSE(QFile::exists(je));
    }
    SetThisStationName(QString());
}

// Guards against an older file of the same name taken for the file lost in a crash: the meters
// of the lost file were all found in the older file's bytes (a meter number is found in almost
// any file of account numbers), so the older file, with rows paid at the counter since, stayed
// at the path and was delivered. The record's digest tells them apart.
TEST_P(SentFilesTest, AnOlderFileOfTheNameIsNeverTakenForTheLostOne)
{
    const QString path = stationA.file("txt/YZ150905.TXT");
    for (int i = 1; i <= 5; ++i)
        bill("301", QStringLiteral("00010%1").arg(i), 10 * i);
    ASSERT_EQ(run(stationA, DebitFormat::Postal, "301", "2", day), QString());
    const QByteArray older = readFile(path);
    ASSERT_EQ(ReturnAllSentRows(db(), "2"), 5);
    // The older file back at its name (an older build left it there, or a copy was put back).
    writeFile(path, older);
    db().exec("update sf set SFBZ=2 where SBBH in ('000104', '000105')"); // paid at the counter
    crashAfterCommit(settings(), stationA.folder.path(), "debit");
    ASSERT_EQ(readFile(path), older);

    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    { TForm20 w; }
    EXPECT_EQ(prompter->texts(), QStringList({"上次制盘在标记送银行划款后中断，文件没有放好。已按数据库中的标记重新生成：\n文件 " + path
                                              + "（3户，金额60.00）\n请把文件复制到磁盘后送银行。"}));
    const QByteArray now = readFile(path);
    EXPECT_FALSE(now.contains("000104"));
    EXPECT_FALSE(now.contains("000105"));
    EXPECT_EQ(now.count('\n'), 3);
    expectEveryRowOutInExactlyOneFile({&stationA});
}

// Guards against two stations on one program folder overwriting each other's file of the day
// (the refusal keyed on the station's host name and the path), and against stations with folders
// of their own making several files of one name on one day (the bank takes one). A run is refused
// while any station's file of the name and day holds rows out, naming it; a file whose run ended
// before its rename is put in place by whichever station sees its temporary file.
TEST_P(SentFilesTest, OneFileOfANameADayWhateverStationOrFolder)
{
    struct Case {
        const char* what;
        bool sharedFolder;
        DebitFormat format;
        const char* firstBank;
        const char* secondBank;
        const char* secondDepartment;
        const char* file;
    };
    const Case cases[] = {
        {"one folder, two stations", true, DebitFormat::Postal, "301", "302", "2", "YZ150905.TXT"},
        {"own folders, another department", false, DebitFormat::Postal, "301", "301", "3", "YZ150905.TXT"},
        {"own folders, construction bank parts", false, DebitFormat::Ccb, "110", "111", "2", "WK15095-1.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db().exec("delete from sf");
        db().exec("delete from fswj");
    db().exec("delete from fswjmx");
        db().exec("delete from fswjmx");
        QDir(stationA.file("txt")).removeRecursively();
        QDir(stationB.file("txt")).removeRecursively();
        bill(c.firstBank, "000101", 10);
        bill(c.firstBank, "000102", 20);
        bill(c.secondBank, "000201", 5, c.secondDepartment);
        SetThisStationName("A");
        ASSERT_EQ(run(stationA, c.format, c.firstBank, "2", day), QString());
        const QString first = stationA.file(QStringLiteral("txt/") + c.file);
        const QByteArray bytes = readFile(first);
        SetThisStationName("B");
        FileFolders& second = c.sharedFolder ? stationA : stationB;
        const QString refused = run(second, c.format, c.secondBank, c.secondDepartment, day);
        EXPECT_TRUE(refused.startsWith(QStringLiteral("今天的文件 %1（工作站 A，%2，2015-09-05 10:00 生成，部门2）已经生成，").arg(c.file, first)))
            << refused.toStdString();
        EXPECT_EQ(readFile(first), bytes);
        EXPECT_FALSE(QFile::exists(stationB.file(QStringLiteral("txt/") + c.file)));
        EXPECT_EQ(states(), QStringList({"000101|6", "000102|6", "000201|0"}));
        expectEveryRowOutInExactlyOneFile({&stationA, &stationB});
    }

    // Station A ends between its commit and its rename on the shared folder; B opens the window
    // and puts A's file in place.
    db().exec("delete from sf");
    db().exec("delete from fswj");
    db().exec("delete from fswjmx");
    QDir(stationA.file("txt")).removeRecursively();
    bill("301", "000101", 10);
    crashAfterCommit(settings(), stationA.folder.path(), "debit", "A");
    SetThisStationName("B");
    setProgramFolder(stationA.folder.path());
    {
        ScopedAppContext app(settings());
        ScopedPrompter prompter;
        { TForm20 w; }
        EXPECT_EQ(prompter->texts().size(), 1);
    }
    EXPECT_EQ(readFile(stationA.file("txt/YZ150905.TXT")), "05000101 6222000101" + g("户000101") + sp(16) + "10.00\r\n");
    expectEveryRowOutInExactlyOneFile({&stationA});
    SetThisStationName(QString());
}

// Guards against 数据全部返回 leaving the withdrawn file in txt/ and on the removable disk, ready
// to be delivered, and taking back another station's rows saying only how many. The clerk is
// shown each file (station, rows, amount) before and after; each file and the program's copy of
// it are renamed to their name + ".withdrawn".
TEST_P(SentFilesTest, ReturningAllNamesEachFileAndPutsItAside)
{
    bill("301", "000101", 10);
    bill("110", "000201", 7);
    SetThisStationName("A");
    ASSERT_EQ(run(stationA, DebitFormat::Postal, "301", "2", day), QString());
    const QString postal = stationA.file("txt/YZ150905.TXT");
    const QString copy = copyToRemovableDisk(postal, "YZ150905.TXT").target;
    MarkSentFileDelivered(db(), db().scalar("select max(rid) from fswj").toLongLong(), QDateTime(day, QTime(10, 1)), copy);
    SetThisStationName("B");
    ASSERT_EQ(run(stationB, DebitFormat::Ccb, "110", "2", day), QString());
    const QString ccb = stationB.file("txt/WK15095-1.TXT");

    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    {
        TForm20 w;
        QTest::mouseClick(w.findChild<QPushButton*>("TeThemeButton3"), Qt::LeftButton);
    }
    const QString a = "YZ150905.TXT（工作站 A，" + postal + "，2015-09-05 10:00 生成，部门2）";
    const QString b = "WK15095-1.TXT（工作站 B，" + ccb + "，2015-09-05 10:00 生成，部门2）";
    EXPECT_EQ(prompter->texts(),
              QStringList({"以下文件中等待银行返回的户将全部返回，文件将改名作废：\n" + a + "，1户，金额10.00\n" + b
                               + "，1户，金额7.00\n选择确认返回或取消退出！",
                           "返回成功！共返回2户。\n文件 " + a + "中的1户（金额10.00）已返回，文件已改名为 " + postal
                               + ".withdrawn，磁盘上的文件已改名为 " + copy + ".withdrawn。\n文件 " + b
                               + "中的1户（金额7.00）已返回，文件已改名为 " + ccb + ".withdrawn。"}));
    EXPECT_FALSE(QFile::exists(postal));
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_FALSE(QFile::exists(ccb));
    EXPECT_TRUE(QFile::exists(postal + ".withdrawn"));
    EXPECT_TRUE(QFile::exists(copy + ".withdrawn"));
    EXPECT_EQ(states(), QStringList({"000101|0", "000201|0"}));
    // The rows go out again in a new file of the name; the withdrawn one stays aside.
    SetThisStationName("A");
    EXPECT_EQ(run(stationA, DebitFormat::Postal, "301", "2", day), QString());
    EXPECT_TRUE(QFile::exists(postal));
    EXPECT_TRUE(QFile::exists(postal + ".withdrawn"));
    SetThisStationName(QString());
}

// Guards against the cooperative's debit file silently replacing the day's collection file of the
// same name (S + date), which may be at the cooperative: the debit run is refused naming it.
TEST_P(SentFilesTest, TheCooperativesDebitFileNeverReplacesTheDaysCollectionFile)
{
    SetThisStationName("A");
    const QString path = stationA.file("txt/S15095.TXT");
    insertRow(db(), "wyda9", {{"WYDH", "W000001"}, {"YHZH", "8800001"}, {"KHQC", "某厂"}, {"SSJE", 12.5}, {"ZRYH", "510"},
                              {"WYRQ", QDate(2015, 9, 1)}});
    ASSERT_EQ(WriteCoopCollectionFile(db(), day, 10).records, 1);
    const QByteArray list = readFile(path);
    ASSERT_EQ(list, gbkLines({"1000001|8800001|某厂|12.50| |"}));
    bill("999", "000101", 10);
    EXPECT_EQ(run(stationA, DebitFormat::Coop, "999", "2", day),
              "今天的文件 S15095.TXT（工作站 A，" + path + "，2015-09-05 10:00 生成）已作为信用社托收文件生成，不能再生成同名的划款文件！");
    EXPECT_EQ(readFile(path), list);
    EXPECT_EQ(states(), QStringList({"000101|0"}));
    SetThisStationName(QString());
}

// A database made before the record said whether its files were put in place: the columns are
// added, its files count as placed (never written again unasked) and are found by their path.
TEST_P(SentFilesTest, AnUpgradedRecordTakesItsFilesForPlaced)
{
    bill("301", "000101", 10);
    ASSERT_EQ(run(stationA, DebitFormat::Postal, "301", "2", day), QString());
    const QString path = stationA.file("txt/YZ150905.TXT");
    // The record as an older build made it.
    const QString old = "PCH, WJMC, LX, KHYH, BMDM, ZD, LJ, RQ, SJ, HS, JE, HPZY, rid";
    db().exec("create table fswj_old as select " + old + " from fswj");
    db().exec("drop table fswj");
    db().exec("create table fswj (PCH integer, WJMC varchar(60), LX varchar(4), KHYH varchar(10), BMDM varchar(10), ZD varchar(64), "
              "LJ varchar(255), RQ timestamp, SJ timestamp, HS integer, JE double precision, HPZY varchar(40), rid integer)");
    db().exec("insert into fswj select " + old + " from fswj_old");
    db().exec("drop table fswj_old");
    upgradeSchema(db());
    EXPECT_EQ(column(db(), "select FZBZ, WJZY from fswj"), QStringList({"1|NULL"}));
    QFile::remove(path);
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    prompter->defaultAnswer = true;
    { TForm20 w; }
    ASSERT_EQ(prompter->texts().size(), 1);
    EXPECT_TRUE(prompter->texts()[0].endsWith("不在txt中，是否已送银行？\n文件中的1户（金额10.00）还在等待银行返回。\n选“是”记为已送银行，以后不再询问；"
                                              "选“否”可以按数据库中的记录重新生成这个文件。"))
        << prompter->texts()[0].toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

RAVIK_DB_TEST_SUITE(SentFilesTest);

} // namespace
} // namespace ravik::test
