// Renumbering, the opening-date and volume-range lists and the column export, on both back ends.
#include "accounts/marked_row_tools.h"
#include "core/util/user_error.h"
#include "tests/customers/customer_rows.h"
#include "tests/support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlQuery>

namespace ravik {
namespace {

using test::DbTest;
using test::insertBillRow;

class MarkedRowToolsTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db().exec("delete from sf");
    }

    QStringList column(const ListQuery& q, const char* name)
    {
        QStringList out;
        QSqlQuery r = db().query(q.sql, q.binds);
        while (r.next())
            out << r.value(QString::fromLatin1(name)).toString().trimmed();
        return out;
    }

    QStringList numbers() { return column({"select YHBH from sf order by SBBH", {}}, "YHBH"); }

    // Three marked rows out of route order and one unmarked.
    void markedSample()
    {
        insertBillRow(db(), {{"SBBH", "000001"}, {"YHBH", "123456789"}, {"XLBH", 2}, {"WJBH", 1}, {"SELE", 1}});
        insertBillRow(db(), {{"SBBH", "000002"}, {"YHBH", "111111111"}, {"XLBH", 1}, {"WJBH", 9}, {"SELE", 1}});
        insertBillRow(db(), {{"SBBH", "000003"}, {"YHBH", "222222222"}, {"XLBH", 1}, {"WJBH", 3}, {"SELE", 1}, {"BMDM", "3"}});
        insertBillRow(db(), {{"SBBH", "000004"}, {"YHBH", "999999999"}, {"XLBH", 1}, {"WJBH", 1}, {"SELE", 0}});
    }
};

// Running numbers go to the marked rows in route and position order; the unmarked row keeps its number.
TEST_P(MarkedRowToolsTest, RenumberRunningInRouteOrder)
{
    markedSample();
    EXPECT_EQ(RenumberRunning(db(), "001", "0001", "1"), 3);
    EXPECT_EQ(numbers(), (QStringList{"0010003", "0010002", "0010001", "999999999"}));
    EXPECT_EQ(RenumberPrefix(db(), "777"), 3);
    EXPECT_EQ(numbers(), (QStringList{"7770003", "7770002", "7770001", "999999999"}));
    EXPECT_EQ(RenumberPrefix(db(), ""), 3);
    EXPECT_EQ(numbers(), (QStringList{"7770003", "7770002", "7770001", "999999999"}));
}

// A bad step or a number too long for the column is refused before any row is written.
TEST_P(MarkedRowToolsTest, RenumberIsAllOrNothing)
{
    markedSample();
    const QStringList before = numbers();
    for (const auto& [prefix, first, step] : QList<std::tuple<QString, QString, QString>>{
             {"001", "0001", "x"}, {"001", "abc", "1"}, {"0010000", "98", "1"}}) {
        EXPECT_THROW(RenumberRunning(db(), prefix, first, step), UserError) << prefix.toStdString() << first.toStdString();
        EXPECT_EQ(numbers(), before);
    }
    EXPECT_THROW(RenumberPrefix(db(), "1234567890"), UserError);
    EXPECT_EQ(numbers(), before);
}

// Both days are included; other departments never appear.
TEST_P(MarkedRowToolsTest, OpeningDateRange)
{
    const auto opened = [&](const char* sbbh, QDate day, const char* dept) {
        insertBillRow(db(), {{"SBBH", sbbh}, {"LHRQ", db().dateValue(day)}, {"BMDM", dept}});
    };
    opened("000003", QDate(2015, 12, 20), "2");
    opened("000001", QDate(2015, 12, 20), "2");
    opened("000002", QDate(2015, 12, 18), "2");
    opened("000004", QDate(2015, 12, 21), "2");
    opened("000005", QDate(2015, 12, 19), "3");
    insertBillRow(db(), {{"SBBH", "000006"}, {"LHRQ", db().dateTimeValue(QDateTime(QDate(2015, 12, 20), QTime(15, 30)))}});
    EXPECT_EQ(column(openingDateQuery(QDate(2015, 12, 18), QDate(2015, 12, 20), "2", db()), "SBBH"),
              (QStringList{"000002", "000001", "000003", "000006"}));
    EXPECT_EQ(column(openingDateQuery(QDate(2015, 12, 20), QDate(2015, 12, 20), "2", db()), "SBBH"),
              (QStringList{"000001", "000003", "000006"}));
    EXPECT_TRUE(column(openingDateQuery(QDate(2015, 12, 21), QDate(2015, 12, 20), "2", db()), "SBBH").isEmpty());
}

// This month reads the current rows; the same month of last year reads its archive within its
// dates; December's range ends before the next January; both bounds are included.
TEST_P(MarkedRowToolsTest, VolumeRangeReadsTheRightMonth)
{
    const QDate today(2015, 12, 20);
    for (const auto& [sbbh, volume] : QList<QPair<const char*, int>>{{"000001", 10}, {"000002", 20}, {"000003", 21}})
        insertBillRow(db(), {{"SBBH", sbbh}, {"YSXZ", "1"}, {"BYYS", volume}});
    insertBillRow(db(), {{"SBBH", "000009"}, {"YSXZ", "2"}, {"BYYS", 15}});
    const auto archived = [&](const char* sbbh, int volume, QDate read) {
        db().exec("insert into dak12 (SBBH, BMDM, YSXZ, BYYS, CBRQ) values (:s, '2', '1', :v, :d)",
                  {{":s", sbbh}, {":v", volume}, {":d", db().dateValue(read)}});
    };
    archived("100001", 12, QDate(2014, 12, 5));
    archived("100002", 12, QDate(2014, 12, 31));
    archived("100003", 12, QDate(2015, 1, 1));  // a January reading filed under December: outside
    archived("100004", 12, QDate(2013, 12, 5)); // another year
    archived("100005", 30, QDate(2014, 12, 5)); // above the range

    EXPECT_EQ(column(volumeRangeQuery("201512", "1", "10", "20", today, db()), "SBBH"), (QStringList{"000001", "000002"}));
    EXPECT_EQ(column(volumeRangeQuery("201412", "1", "10", "20", today, db()), "SBBH"), (QStringList{"100001", "100002"}));
    EXPECT_TRUE(column(volumeRangeQuery("201512", "", "0", "100", today, db()), "SBBH").isEmpty()); // no type chosen
    EXPECT_THROW(volumeRangeQuery("201512", "1", "abc", "20", today, db()), UserError);
    EXPECT_THROW(volumeRangeQuery("2015", "1", "0", "20", today, db()), UserError);
}

// The export's columns follow the fixed order whatever was ticked first; a real reader reads it back.
TEST_P(MarkedRowToolsTest, ColumnExportOrderAndRows)
{
    test::ScopedProgramFolder folder;
    insertBillRow(db(), {{"SBBH", "000001"}, {"YHMC", "张三"}, {"YHDZ", "幸福路1号"}, {"YSXZ", "1"}, {"SELE", 1},
                         {"XLBH", 2}, {"KHYH", "901"}});
    insertBillRow(db(), {{"SBBH", "000002"}, {"YHMC", "李四"}, {"YHDZ", "和平路2号"}, {"YSXZ", "1"}, {"SELE", 1}, {"XLBH", 1}});
    insertBillRow(db(), {{"SBBH", "000003"}, {"YHMC", "王五"}, {"YSXZ", "1"}, {"SELE", 0}});
    insertBillRow(db(), {{"SBBH", "000004"}, {"YHMC", "赵六"}, {"YSXZ", "Z"}, {"SELE", 1}}); // no such type: left out

    EXPECT_EQ(columnExportSql({3, 0}, false),
              "select sf.yhmc as 用户名称,sf.YHDZ as 地址,sf.SBBH as 表号 from sf,ysxzk where sf.ysxz=ysxzk.ysxz and "
              "sf.sele=:a order by sf.xlbh nulls first,sf.yhbh nulls first, sf.rid");
    const QString path = ExportMarkedColumns(db(), {3, 0}, false);
    EXPECT_TRUE(path.endsWith("txt/选定数据导出.xls"));

    QProcess p;
    p.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", {"-c",
                        "import sys, json, xlrd\n"
                        "s = xlrd.open_workbook(sys.argv[1], encoding_override='gbk').sheet_by_index(0)\n"
                        "print(json.dumps([[s.cell_value(r, c) for c in range(s.ncols)] for r in range(s.nrows)]))\n",
                        path});
    ASSERT_TRUE(p.waitForFinished(30000));
    if (p.exitCode() != 0)
        GTEST_SKIP() << "python3 with xlrd not available: " << p.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    const QJsonArray expected = QJsonDocument::fromJson(QStringLiteral(R"([
        ["用户名称", "地址", "表号"],
        ["李四", "和平路2号", "000002"],
        ["张三", "幸福路1号", "000001"]])").toUtf8()).array();
    EXPECT_EQ(rows, expected) << QJsonDocument(rows).toJson().toStdString();

    // With the bank column only rows with a known bank are written.
    db().exec("insert into BANKCODE (CODE, BANKNAME) values ('901', '测试银行')");
    const QString banked = ExportMarkedColumns(db(), {21}, true);
    QSqlQuery q = db().query(columnExportSql({21}, true), {{":a", 1}});
    int n = 0;
    while (q.next())
        ++n;
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(QFile::exists(banked));
}

RAVIK_DB_TEST_SUITE(MarkedRowToolsTest);

// Running numbers: leading zeros to the width of the first number, widening past it, step 0 and 2.
TEST(RunningNumbers, Cases)
{
    EXPECT_EQ(runningNumbers("001", "0001", "1", 3), (QStringList{"0010001", "0010002", "0010003"}));
    EXPECT_EQ(runningNumbers("5", "98", "1", 3), (QStringList{"598", "599", "5100"}));
    EXPECT_EQ(runningNumbers("", "0010", "2", 3), (QStringList{"0010", "0012", "0014"}));
    EXPECT_EQ(runningNumbers("7", "05", "0", 2), (QStringList{"705", "705"}));
}

} // namespace
} // namespace ravik
