#include "accounts/customer_search.h"
#include "accounts/sms_staging.h"
#include "core/text/gbk.h"
#include "core/ui/record_store.h"
#include "tests/code_tables/support.h"

#include <QDir>
#include <QFile>

namespace ravik::test {
namespace {

const QDate kToday(2009, 3, 5);

class SmsTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db().exec("delete from sf");
        settings_ = {"13900000001", "abc123", "13800000000"};
    }
    void customer(const QString& meter, const QString& mobile, const QString& dept = "2", int route = 1)
    {
        insertRecord(db(), "sf", {{"SBBH", meter}, {"sjhm", mobile}, {"BMDM", dept}, {"XLBH", route}, {"WJBH", meter.right(2).toInt()}});
    }
    QStringList staged(const char* table = "dfsdl1")
    {
        QStringList out;
        for (const QVariantMap& r : readRecords(db(), QString("select * from %1 order by id nulls first, rid").arg(table)))
            out << QStringList{valueText(r.value("id")), r.value("mobile").toString().trimmed(), r.value("content").toString(),
                               r.value("userport1").toString(), r.value("eid").toString(), r.value("password").toString(),
                               valueText(r.value("status")), Db::toDate(r.value("deadtime")).toString("yyyy-MM-dd")}
                       .join('|');
        return out;
    }
    SmsSettings settings_;
};

// Queried customers: the must-send group first, shared mobiles in one row, numbering from the staged count.
TEST_P(SmsTest, QueriedRecipientsShareRowsByMobile)
{
    insertRecord(db(), "messgroup", {{"sjhm", "13800000009"}, {"bz", "经理"}});
    const QList<QVariantMap> list = {
        {{"sjhm", "13911112222"}, {"sbbh", "000001"}}, {{"sjhm", "13933334444"}, {"sbbh", "000002"}},
        {{"sjhm", "13911112222"}, {"sbbh", "000003"}}, {{"sjhm", "13800000009"}, {"sbbh", "000004"}}};
    StageQueriedRecipients(db(), list, "本月水费已出", settings_, kToday);
    EXPECT_EQ(staged(), (QStringList{
                            "1|13800000009|本月水费已出|;000004|13900000001|abc123|0|2009-03-05",
                            "2|13911112222|本月水费已出|表号:000001;000003|13900000001|abc123|0|2009-03-05",
                            "3|13933334444|本月水费已出|表号:000002|13900000001|abc123|0|2009-03-05",
                        }));

    // A list whose first mobile is not 11 characters stages no customer; the group is there already.
    db().exec("delete from dfsdl1");
    StageQueriedRecipients(db(), {{{"sjhm", "1391111222"}, {"sbbh", "000001"}}, list[1]}, "通知", settings_, kToday);
    EXPECT_EQ(staged().size(), 1);

    // Refused before any write: an empty message and one longer than the column.
    const QStringList before = staged();
    for (const QString& m : {QString(), QString(201, QChar(0x6C34))})
        EXPECT_THROW(StageQueriedRecipients(db(), list, m, settings_, kToday), UserError);
    EXPECT_EQ(staged(), before);
}

// All customers: one row per distinct 11-character mobile plus the group, numbered 1, 2, 3 ...
TEST_P(SmsTest, AllAndOfficeRecipientsAreNumberedFromOne)
{
    customer("000001", "13911112222");
    customer("000002", "13911112222");
    customer("000003", "13955556666", "3");
    customer("000004", "1391");
    insertRecord(db(), "messgroup", {{"sjhm", "13800000009"}});
    StageAllRecipients(db(), "停水通知", settings_, kToday);
    EXPECT_EQ(staged(), (QStringList{
                            "1|13800000009|停水通知|停水通知|13900000001|abc123|0|2009-03-05",
                            "2|13911112222|停水通知||13900000001|abc123|0|2009-03-05",
                            "3|13955556666|停水通知||13900000001|abc123|0|2009-03-05",
                        }));
    db().exec("delete from dfsdl1");
    StageOfficeRecipients(db(), "3", "停水通知", settings_, kToday);
    EXPECT_EQ(staged(), (QStringList{
                            "|13800000009|停水通知||13900000001|abc123|0|2009-03-05",
                            "1|13955556666|停水通知||13900000001|abc123|0|2009-03-05",
                        }));

    // Starting copies every staged row into the emptied buffer and keeps the staging.
    insertRecord(db(), "dfsdl", {{"mobile", "old"}});
    EXPECT_EQ(StartSmsSending(db(), [] { return true; }), StartResult::Started);
    EXPECT_EQ(staged("dfsdl"), staged());
    db().exec("delete from dfsdl1");
    EXPECT_EQ(StartSmsSending(db(), [] { return true; }), StartResult::NothingStaged);
    EXPECT_TRUE(staged("dfsdl").isEmpty());
}

// The window's search kinds by GBK length and the mobiles that are wrong.
TEST_P(SmsTest, SearchKindsAndWrongMobiles)
{
    customer("000001", "13911112222", "2", 4);
    customer("000002", "1391111222", "2", 4);
    customer("000003", "13911113333", "3", 4);
    const auto meters = [](const std::optional<QList<QVariantMap>>& rows) {
        QStringList out;
        for (const QVariantMap& r : rows.value_or(QList<QVariantMap>{}))
            out << r.value("sbbh").toString();
        return out;
    };
    EXPECT_EQ(meters(smsSearch(db(), "2", "4")), QStringList{"000001"});
    EXPECT_EQ(smsSearch(db(), "2", "ab"), std::nullopt);
    EXPECT_EQ(meters(smsSearch(db(), "2", "000001")), QStringList{"000001"});
    EXPECT_EQ(meters(wrongMobiles(db())), QStringList{"000002"});
    QStringList history(50);
    pushSearchHistory(history, "abc");
    EXPECT_EQ(history.size(), 50);
    EXPECT_EQ(history.first(), "abc");
    EXPECT_EQ(smsContentCaption("水费a"), "短信内容(内容最多是280字)(字数:5)");
}

// The fallback files: header, rows and closing line in GBK with CRLF, the tenth-thousandth row
// in the second file, and rows past the fifth file reported.
TEST_P(SmsTest, FallbackFilesHoldTheStagedMobiles)
{
    ScopedProgramFolder folder;
    QDir().mkpath(folder.file("dbf"));
    {
        QFile t(folder.file("dbf/JH.TXT"));
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(smsFallbackFileNames(kToday).first(), "SYdy0109035.TXT");
    insertRecord(db(), "dfsdl1", {{"id", 1}, {"mobile", "13911112222"}, {"content", "旧内容"}});
    insertRecord(db(), "dfsdl1", {{"id", 2}, {"mobile", "13933334444"}});
    const FallbackResult r = WriteSmsFallbackFiles(db(), folder.path(), "水费通知", "13800000000", kToday);
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(r.left, 0);
    QFile f1(r.files[0]);
    ASSERT_TRUE(f1.open(QIODevice::ReadOnly));
    EXPECT_EQ(f1.readAll(), toGbk("发送文件\r\n13800000000\t开始发送所有用户短信\r\n13800000000\t水费通知\r\n"
                                  "13911112222\t水费通知\r\n13933334444\t水费通知\r\n13800000000\t结束发送所有用户短信\r\n"));
    for (int k = 1; k < 5; ++k)
        EXPECT_EQ(QFileInfo(r.files[k]).size(), 0) << k;

    // 50,001 staged rows: 9,999 in the first file, 10,000 in each other, two left over.
    db().exec("delete from dfsdl1");
    db().exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 50001)"
              " insert into dfsdl1 (id, mobile) select i, cast(13900000000 + i as varchar(20)) from n");
    const FallbackResult big = WriteSmsFallbackFiles(db(), folder.path(), "x", "13800000000", kToday);
    EXPECT_EQ(big.written, 49999);
    EXPECT_EQ(big.left, 2);
    const auto lines = [](const QString& path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll().count("\r\n");
    };
    EXPECT_EQ(lines(big.files[0]), 3 + 9999);
    EXPECT_EQ(lines(big.files[1]), 10000);
    EXPECT_EQ(lines(big.files[4]), 10000 + 1);

    // Without the template a file not there yet stops the run before anything is written.
    QFile::remove(folder.file("dbf/JH.TXT"));
    EXPECT_THROW(WriteSmsFallbackFiles(db(), folder.path(), "x", "1", kToday.addDays(1)), UserError);
}

// The gateway password is kept protected and read back whole.
TEST_P(SmsTest, PasswordStoredProtected)
{
    ScopedProgramFolder folder;
    saveSmsSettings(db(), settings_, folder.path());
    const QString stored = db().scalar("select bz from base where sm='短信密码'").toString();
    EXPECT_FALSE(stored.contains("abc123"));
    const SmsSettings back = readSmsSettings(db(), folder.path());
    EXPECT_EQ(back.password, "abc123");
    EXPECT_EQ(back.accountId, "13900000001");
    EXPECT_EQ(back.adminMobile, "13800000000");
}

RAVIK_DB_TEST_SUITE(SmsTest);

} // namespace
} // namespace ravik::test
