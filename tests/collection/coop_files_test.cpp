#include "collection/coop_collection_files.h"
#include "tests/collection/support.h"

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
    const QString ret = files.file("removable/R0305.TXT");
    writeFile(ret, gbkLines({"105|621|某单位|12.50|0000|", "106|622||3.00|0001|", "1010|627||9.00|0000|", "104|626|丁单位|7.00|0000|"}));

    const CoopReturnTotals t = ReadCoopReturnFile(db(), ret);
    EXPECT_EQ(t.rows, 4);
    EXPECT_EQ(t.collected, 3);
    EXPECT_EQ(t.collectedAmount, "28.5");
    EXPECT_EQ(readFile(files.file("fk/R0305.TXT")), readFile(ret));
    EXPECT_EQ(rows(db(), "select SBBH, ZZBZ from zhsj order by rid"), QStringList({"W05|1", "W06|0", "W010|1", "W04|1"}));

    const CoopPostResult r = PostCoopReturn(db(), CollectionPeriod::ofDay(today), today, "张三");
    EXPECT_EQ(r.documents, 1);
    EXPECT_EQ(r.mismatch, "W010");
    EXPECT_EQ(rows(db(), "select WYDH, HDBZ, HDLRY, ZRYH from wyda3 where WYDH in ('W05', 'W06', 'W010', 'W04') order by rid"),
              QStringList({"W05|1|张三|510", "W06|null|null|510", "W04|null|null|510", "W010|null|null|510"}));
    EXPECT_EQ(rows(db(), "select WYDH, HDBZ, ZRYH from tsda3 order by rid"),
              QStringList({"W05(1)|1|510", "W050(1)|null|null", "W06(1)|null|null"}));
    EXPECT_EQ(rows(db(), "select SBBH, SFBZ from sf where SBBH like '10000%' order by SBBH"), QStringList({"100001|4", "100002|7"}));

    // A line whose amount is not a number reads nothing.
    writeFile(ret, gbkLines({"105|621|某单位|12.50|0000|", "106|622||三元|0000|"}));
    EXPECT_THROW(ReadCoopReturnFile(db(), ret), UserError);
    EXPECT_EQ(db().scalar("select count(*) from zhsj").toInt(), 4);
    // A typed path never puts the copy outside "fk".
    EXPECT_THROW(ReadCoopReturnFile(db(), ""), UserError);
}

RAVIK_DB_TEST_SUITE(CoopFilesTest);

} // namespace
} // namespace ravik::test
