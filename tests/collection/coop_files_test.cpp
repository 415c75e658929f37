#include "collection/coop_collection_files.h"
#include "collection/windows/coop_return_window.h"
#include "tests/collection/support.h"

#include <QLineEdit>

namespace ravik::test {
namespace {

class CoopFilesTest : public DbTest {
protected:
    const QDate today{2026, 3, 5};
    void documents()
    {
        const QDate built(2026, 3, 2);
        insertRow(db(), "wyda3", {{"WYDH", "W05"}, {"YHZH", "621"}, {"KHQC", "某单位"}, {"SSJE", 12.5}, {"ZRYH", "510"}, {"WYRQ", built}});
        insertRow(db(), "wyda3", {{"WYDH", "W06"}, {"YHZH", "622"}, {"SSJE", 3.0}, {"ZRYH", "510"}, {"WYRQ", built}}); // no holder
        insertRow(db(), "wyda3", {{"WYDH", "W07"}, {"YHZH", "623"}, {"KHQC", "城关农村信用社"}, {"SSJE", 4.0}, {"ZRYH", "510"}, {"WYRQ", built}});
        insertRow(db(), "wyda3", {{"WYDH", "W08"}, {"YHZH", "624"}, {"KHQC", "乙单位"}, {"SSJE", 5.0}, {"ZRYH", "100"}, {"WYRQ", built}});
        insertRow(db(), "wyda3", {{"WYDH", "W09"}, {"YHZH", "625"}, {"KHQC", "丙单位"}, {"SSJE", 6.0}, {"ZRYH", "510"}, {"WYRQ", built}, {"HDBZ", 1}});
        insertRow(db(), "wyda3", {{"WYDH", "W04"}, {"YHZH", "626"}, {"KHQC", "丁单位"}, {"SSJE", 7.0}, {"ZRYH", "510"}, {"WYRQ", QDate(2025, 3, 2)}});
    }
};

// The send file: the month's unreturned cooperative documents, paper-voucher holders left out,
// GBK with CR LF; the typed count limits the records and 0 still writes one.
TEST_P(CoopFilesTest, SendFileBytes)
{
    FileFolders files;
    documents();
    const CoopDocuments d = coopSendTotals(db(), CollectionPeriod::ofDay(today));
    EXPECT_EQ(d.count, 2);
    EXPECT_EQ(d.amount, "15.50");
    const struct { double wanted; QStringList lines; } cases[] = {
        {2, {"105|621|某单位|12.50| |", "106|622||3.00| |"}},
        {9.7, {"105|621|某单位|12.50| |", "106|622||3.00| |"}},
        {1.9, {"105|621|某单位|12.50| |"}},
        {0, {"105|621|某单位|12.50| |"}},
    };
    for (const auto& c : cases) {
        const CoopSendResult r = WriteCoopCollectionFile(db(), today, c.wanted);
        EXPECT_EQ(r.name, "S26035.TXT");
        EXPECT_EQ(readFile(files.file("txt/S26035.TXT")), gbkLines(c.lines)) << c.wanted;
    }
    // Nothing in the database changes.
    EXPECT_EQ(db().scalar("select count(*) from wyda3 where HDBZ is null").toInt(), 5);
}

// The return file posts the collected documents of the period (items, bill rows), leaves the
// others, and stops at an amount that differs from the document's.
TEST_P(CoopFilesTest, ReturnFilePostsCollectedDocuments)
{
    FileFolders files;
    documents();
    insertRow(db(), "wyda3", {{"WYDH", "W010"}, {"YHZH", "627"}, {"SSJE", 8.0}, {"ZRYH", "510"}, {"WYRQ", QDate(2026, 3, 2)}});
    insertRow(db(), "tsda3", {{"WYDH", "W05(1)"}, {"SBBH", "100001"}, {"SKFS", 4}, {"ZRYH", "510"}});
    insertRow(db(), "tsda3", {{"WYDH", "W050(1)"}, {"SBBH", "100009"}, {"SKFS", 3}});
    insertRow(db(), "tsda3", {{"WYDH", "W06(1)"}, {"SBBH", "100002"}, {"SKFS", 3}});
    billRow(db(), "100001", "621", "510", 4, 12.5, 7);
    billRow(db(), "100002", "622", "510", 3, 3.0, 7);
    const QString ret = files.file("R0305.TXT");
    writeFile(ret, gbkLines({"105|621|某单位|12.50|0000|", "106|622||3.00|0001|", "1010|627||9.00|0000|", "104|626|丁单位|7.00|0000|"}));

    const QList<ReturnRow> read = ReadCoopReturnFile(db(), ret);
    const ReturnTotals t = TotalsOf(read);
    EXPECT_EQ(t.count, 4);
    EXPECT_EQ(t.debited, 3);
    EXPECT_EQ(t.debitedSum.formatPlain(), "28.5");
    EXPECT_EQ(readFile(files.file("fk/R0305.TXT")), readFile(ret));
    EXPECT_EQ(rows(db(), "select SBBH, ZZBZ from zhsj order by rid"), QStringList({"W05|1", "W06|0", "W010|1", "W04|1"}));

    const CoopPostResult r = PostCoopReturn(db(), read, CollectionPeriod::ofDay(today), today, "张三");
    EXPECT_EQ(r.documents, 1);
    EXPECT_EQ(r.mismatch, "W010");
    EXPECT_EQ(rows(db(), "select WYDH, HDBZ, HDLRY, ZRYH from wyda3 where WYDH in ('W05', 'W06', 'W010', 'W04') order by rid"),
              QStringList({"W05|1|张三|510", "W06|null|null|510", "W04|null|null|510", "W010|null|null|510"}));
    EXPECT_EQ(rows(db(), "select WYDH, HDBZ, ZRYH from tsda3 order by rid"),
              QStringList({"W05(1)|1|510", "W050(1)|null|null", "W06(1)|null|null"}));
    EXPECT_EQ(rows(db(), "select SBBH, SFBZ from sf where SBBH like '10000%' order by SBBH"), QStringList({"100001|4", "100002|7"}));

    // A damaged line reads nothing: the whole file is refused, naming the line and what is wrong.
    const struct {
        QStringList lines;
        const char* message;
    } damaged[] = {
        {{"105|621|某单位|12.50|0000|", "106|622||三元|0000|"}, "返回文件第2行的金额“三元”不是有效的数字"},
        {{"105|621|某单位|12.50|0000"}, "返回文件第1行的格式不对：105|621|某单位|12.50|0000"},
        {{"105|621|某单位|12.50|0000|x"}, "返回文件第1行的格式不对：105|621|某单位|12.50|0000|x"},
        {{"105|621|某单位|12.50||"}, "返回文件第1行的结果不对："},
        {{"105|621|某单位|12.50| |"}, "返回文件第1行的结果不对： "},
        {{"205|621|某单位|12.50|0000|"}, "返回文件第1行的委邮单号不对：205"},
        {{"105|621|" + QString(41, QChar(0x4e00)) + "|12.50|0000|"}, nullptr},
    };
    for (const auto& c : damaged) {
        writeFile(ret, gbkLines(c.lines));
        try {
            ReadCoopReturnFile(db(), ret);
            ADD_FAILURE() << c.lines.join('/').toStdString();
        } catch (const UserError& e) {
            if (c.message)
                EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
            else
                EXPECT_TRUE(e.message().startsWith("返回文件第1行的户名不对")) << e.message().toStdString();
        }
    }
    // A name cut inside its last character.
    writeFile(ret, "105|621|" + toGbk("某单位").chopped(1) + "|12.50|0000|\r\n");
    EXPECT_THROW(ReadCoopReturnFile(db(), ret), UserError);
    EXPECT_EQ(db().scalar("select count(*) from zhsj").toInt(), 4);
    // A typed path never puts the copy outside "fk".
    EXPECT_THROW(ReadCoopReturnFile(db(), ""), UserError);
}

// Guards against posting the shared work table instead of the file read (another workstation
// that loads a file meanwhile made this one post its document), against posting a document
// received already (its date and operator were rewritten), and against holder names of the
// documents' full width stopping the file.
TEST_P(CoopFilesTest, PostsTheFileItReadAndNothingReceivedAlready)
{
    FileFolders files;
    documents();
    insertRow(db(), "wyda3", {{"WYDH", "W11"}, {"YHZH", "628"}, {"SSJE", 9.0}, {"ZRYH", "510"}, {"WYRQ", QDate(2026, 3, 2)}});
    insertRow(db(), "tsda3", {{"WYDH", "W05(1)"}, {"SBBH", "100001"}, {"SKFS", 4}, {"ZRYH", "510"}});
    billRow(db(), "100001", "621", "510", 4, 12.5, 7);
    const QString longName = QString(40, QChar(0x4e00));
    const QString mine = files.file("mine.txt");
    writeFile(mine, gbkLines({"105|621|" + longName + "|12.50|0000|"}));
    const QList<ReturnRow> read = ReadCoopReturnFile(db(), mine);

    // Another workstation reads its own file into zhsj while this one asks its question.
    {
        Db other(settings());
        const QString theirs = files.file("theirs.txt");
        writeFile(theirs, gbkLines({"111|628||9.00|0000|"}));
        ReadCoopReturnFile(other, theirs);
    }
    const CollectionPeriod march = CollectionPeriod::ofDay(today);
    CoopPostResult r = PostCoopReturn(db(), read, march, today, "张三");
    EXPECT_EQ(r.documents, 1);
    EXPECT_EQ(rows(db(), "select WYDH, HDBZ, HDLRY from wyda3 where WYDH in ('W05', 'W11') order by WYDH"),
              QStringList({"W05|1|张三", "W11|null|null"}));
    EXPECT_EQ(rows(db(), "select SFBZ from sf where SBBH='100001'"), QStringList({"4"}));

    // Posted again, a day later and by another clerk: nothing changes, the document is named.
    db().exec("update sf set SFBZ=7 where SBBH='100001'");
    r = PostCoopReturn(db(), read, march, today.addDays(1), "李四");
    EXPECT_EQ(r.documents, 0);
    EXPECT_EQ(r.alreadyReceived, QStringList({"W05"}));
    EXPECT_EQ(rows(db(), "select HDLRY from wyda3 where WYDH='W05'"), QStringList({"张三"}));
    EXPECT_EQ(Db::toDate(db().scalar("select HDRQ from wyda3 where WYDH='W05'")), today);
    EXPECT_EQ(rows(db(), "select SFBZ from sf where SBBH='100001'"), QStringList({"7"}));
}

// Guards against the send list replacing the cooperative's debit file of the day (same name)
// while that file's rows are out at the bank.
TEST_P(CoopFilesTest, SendFileNeverReplacesTheDebitFileOfItsRows)
{
    FileFolders files;
    documents();
    const QString debitFile = files.file("txt/S26035.TXT");
    QDir().mkpath(files.file("txt"));
    writeFile(debitFile, "1000101|6222001|a|12.50| |\r\n");
    billRow(db(), "000101", "6222001", "999", 1, 12.5, 6);
    try {
        WriteCoopCollectionFile(db(), today, 2);
        ADD_FAILURE() << "the debit file was replaced";
    } catch (const UserError& e) {
        EXPECT_TRUE(e.message().startsWith("今天的文件 S26035.TXT 已经生成，")) << e.message().toStdString();
    }
    EXPECT_EQ(readFile(debitFile), QByteArray("1000101|6222001|a|12.50| |\r\n"));
    db().exec("update sf set SFBZ=1");
    EXPECT_EQ(WriteCoopCollectionFile(db(), today, 2).records, 2);
}

// Guards against the send list keeping the counters waiting, or waiting for them: on PostgreSQL
// it is written while a payment of another bank's row holds its transaction open, with the
// payment's locks on the bill rows. A SQLite writer holds the one write lock; there the payment
// commits first and the list is written after it.
TEST_P(CoopFilesTest, SendFileIsWrittenWhileAPaymentHoldsItsTransaction)
{
    FileFolders files;
    documents();
    billRow(db(), "000201", QVariant(), "100", 2, 30.0);
    Db counter(settings());
    {
        Transaction payment(counter);
        counter.lockRowWrites("sf");
        counter.exec("update sf set SFBZ=1 where SBBH='000201'");
        if (GetParam() == Backend::Postgres) {
            db().exec("set lock_timeout = '5s'"); // a wait fails the test instead of hanging it
            EXPECT_EQ(WriteCoopCollectionFile(db(), today, 2).records, 2);
            db().exec("reset lock_timeout");
        }
        payment.commit();
    }
    if (GetParam() == Backend::Sqlite) {
        EXPECT_EQ(WriteCoopCollectionFile(db(), today, 2).records, 2);
    }
    EXPECT_EQ(readFile(files.file("txt/S26035.TXT")), gbkLines({"105|621|某单位|12.50| |", "106|622||3.00| |"}));
    EXPECT_EQ(rows(db(), "select SFBZ from sf where SBBH='000201'"), QStringList({"1"}));
}

// The return window shows its totals as money ("12.50", not "12.5"), posts what it read and says
// which documents had come back already.
TEST_P(CoopFilesTest, ReturnWindowShowsMoneyTotalsAndPosts)
{
    FileFolders files;
    documents();
    ScopedClock clock(QDateTime(today, QTime(9, 0)));
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    const QString ret = files.file("R0305.TXT");
    writeFile(ret, gbkLines({"105|621|某单位|12.50|0000|", "106|622||3.00|0001|", "109|625|丙单位|6.00|0000|"}));
    db().exec("update wyda3 set HDRQ=:d where WYDH='W09'", {{":d", db().dateValue(QDate(2026, 3, 3))}}); // received by hand
    TForm311201 w(CollectionPeriod::ofDay(today));
    w.pathBox()->setText(ret);
    w.readAndPost();
    EXPECT_EQ(w.totalText(7), "3");
    EXPECT_EQ(w.totalText(9), "21.50");
    EXPECT_EQ(w.totalText(8), "2");
    EXPECT_EQ(w.totalText(10), "18.50");
    EXPECT_EQ(prompter->texts(), QStringList({"选择确认进行数据回填或取消退出！", "以下委邮单已经回单，未再回填：\nW09", "数据处理完毕！"}));
    EXPECT_EQ(rows(db(), "select WYDH, HDBZ, HDLRY from wyda3 where WYDH in ('W05', 'W09') order by WYDH"),
              QStringList({"W05|1|张会计", "W09|1|null"}));
}

RAVIK_DB_TEST_SUITE(CoopFilesTest);

} // namespace
} // namespace ravik::test
