#include "accounts/handheld_api.h"
#include "accounts/handheld_exchange.h"
#include "accounts/manual_reading.h"
#include "accounts/windows/handheld_windows.h"
#include "core/month_end/month_end.h"
#include "core/text/gbk.h"
#include "core/ui/record_store.h"
#include "handheld/dbase/dbf_table.h"
#include "tests/code_tables/support.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTreeWidget>

namespace ravik::test {
namespace {

// A terminal that is a folder: sends copy the file in, fetches copy it out; every call is recorded.
struct FakeTerminal {
    QTemporaryDir device;
    QStringList calls;
    std::int32_t downResult = 1;

    FakeTerminal()
    {
        HandheldApi api;
        const auto copy = [](const QString& from, const QString& to) {
            QFile::remove(to);
            return QFile::copy(from, to);
        };
        api.downfile = [this, copy](std::int32_t port, const QString& path) {
            calls << QStringLiteral("downfile %1 %2").arg(port).arg(path);
            copy(path, device.filePath(QFileInfo(path).fileName()));
            return downResult;
        };
        api.upload = [this, copy](std::int32_t port, const QString& path, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                                  std::int32_t e) {
            calls << QStringLiteral("upload %1 %2 %3 %4 %5 %6 %7").arg(port).arg(path).arg(a).arg(b).arg(c).arg(d).arg(e);
            return copy(device.filePath(QFileInfo(path).fileName()), path) ? 1 : 203;
        };
        api.exFPut = [this, copy](const QString& local, const QString& name, std::int16_t port, std::int32_t baud, std::int32_t zero) {
            calls << QStringLiteral("ExFPut %1 %2 %3 %4 %5").arg(local, name).arg(port).arg(baud).arg(zero);
            return std::int16_t(copy(local, device.filePath(name)) ? 1 : -1);
        };
        api.exFGet = [this, copy](const QString& local, const QString& name, std::int16_t port, std::int32_t baud, std::int32_t zero) {
            calls << QStringLiteral("ExFGet %1 %2 %3 %4 %5").arg(local, name).arg(port).arg(baud).arg(zero);
            return std::int16_t(copy(device.filePath(name), local) ? 1 : -1);
        };
        setHandheldApi(api);
    }
    ~FakeTerminal() { setHandheldApi({}); }
};

QString records(const QString& path, const std::vector<std::string>& fields)
{
    dbase::DbfTable t = dbase::DbfTable::open(QFile::encodeName(path).toStdString());
    QStringList rows;
    for (std::uint32_t i = 0; i < t.recordCount(); ++i) {
        QStringList v;
        for (const std::string& f : fields)
            v << fromGbk(QByteArray::fromStdString(t.value(i, f)));
        rows << v.join('|');
    }
    return rows.join('\n');
}

class HandheldTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db().exec("delete from sf");
        db().exec("delete from sfyuan");
        insertRecord(db(), "SFYUAN", {{"XILU", 6.0}, {"CBYM", "赵六"}, {"BMDM", "2"}});
        const QString templates = qEnvironmentVariable("RAVIK_TEMPLATES");
        QDir().mkpath(folder.file("dbf/dmdbf"));
        QFile::copy(templates + "/dbf/dmdbf/fs.dbf", folder.file("dbf/dmdbf/fs.dbf"));
        QFile::copy(templates + "/dbf/data.dbf", folder.file("dbf/data.dbf"));
        app = std::make_unique<ScopedAppContext>(settings());
        app->ctx.ProgramFolder = folder.path();
        app->ctx.Ini.ComPort = "1";
        app->ctx.Ini.BaudRate = "9600";
    }
    qint64 meter(const QString& no, int position, QVariantMap more = {})
    {
        more.insert("SBBH", no);
        more.insert("YHBH", "001000" + no.right(3));
        more.insert("YHMC", "户" + no.right(1));
        more.insert("YHDZ", "北街" + no.right(1) + "号");
        more.insert("XLBH", 6);
        more.insert("WJBH", position);
        more.insert("YSXZ", "1");
        more.insert("BMDM", "2");
        if (!more.contains("CBBZ"))
            more.insert("CBBZ", 0);
        if (!more.contains("SKFS"))
            more.insert("SKFS", 2);
        return insertRecord(db(), "sf", more);
    }
    void dispatchRoute6(const QString& model, int from, int to)
    {
        app->ctx.Ini.HandheldModel = model;
        TForm88088 w;
        auto* tree = w.findChild<QTreeWidget*>("TreeView1");
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        emit tree->itemDoubleClicked(tree->topLevelItem(0), 0);
        w.findChild<QLineEdit*>("Edit1")->setText(QString::number(from));
        w.findChild<QLineEdit*>("Edit2")->setText(QString::number(to));
        w.dispatch();
    }

    ScopedProgramFolder folder;
    std::unique_ptr<ScopedAppContext> app;
};

// Dispatch writes one record per unread account of the range in position order and hands the
// file to the terminal with the port, baud and names of each family.
TEST_P(HandheldTest, DispatchWritesTheRangeAndSendsIt)
{
    meter("000003", 3, {{"SYXD", 300.0}, {"SYYS", 12.0}, {"BYXD", -1.0}});
    meter("000001", 1, {{"SYXD", 100.0}, {"SYYS", 10.0}, {"BYXD", -1.0}});
    meter("000002", 2, {{"SYXD", 200.0}, {"CBBZ", 3}});
    meter("000004", 4, {{"SYXD", 400.0}, {"SKFS", 11}});
    meter("000005", 5, {{"SYXD", 500.0}});
    insertRecord(db(), "base", {{"SM", "派工表号"}, {"MT", "用户编号"}, {"bmdm", "2"}});
    FakeTerminal terminal;
    ScopedPrompter prompter;

    dispatchRoute6("璞川抄表机", 1, 4);
    const QString fs = folder.file("dbf/fs.dbf");
    EXPECT_EQ(records(fs, {"xlbh", "yhbh", "sbbh", "yhmc", "yhdz", "syys", "hbsl", "syxd", "byxd", "cbbz", "szhy"}),
              "6|001000001||户1|北街1号|10.00|0.00|100.00|-1.00|0|居民\n"
              "6|001000003||户3|北街3号|12.00|0.00|300.00|-1.00|0|居民");
    EXPECT_EQ(terminal.calls, QStringList{"ExFPut " + fs + " fs.dbf 0 9600 0"});
    EXPECT_EQ(prompter->texts(), (QStringList{"请连接好抄表机后，选择确认派工或取消退出！", "派工成功！"}));

    db().exec("delete from base where sm='派工表号'");
    terminal.calls.clear();
    prompter->shown.clear();
    terminal.downResult = 119;
    dispatchRoute6("栎舟抄表机", 1, 5);
    const QString data = folder.file("data.dbf");
    EXPECT_EQ(records(data, {"tzh", "hm", "byxd"}), "000001|户1|-1.00\n000003|户3|-1.00\n000005|户5|0.00");
    EXPECT_EQ(terminal.calls, QStringList{"downfile 1 " + data});
    EXPECT_EQ(prompter->texts().last(), "派工失败！");

    // An empty range sends a file without records; another model sends nothing.
    terminal.calls.clear();
    dispatchRoute6("栎舟抄表机", 7, 9);
    EXPECT_EQ(records(data, {"tzh"}), "");
    terminal.calls.clear();
    dispatchRoute6("翕岭抄表机", 1, 5);
    EXPECT_TRUE(terminal.calls.isEmpty());
}

// Read-back applies each returned reading to its unread row; a second run changes nothing.
TEST_P(HandheldTest, ReadBackAppliesReadingsOnce)
{
    meter("000001", 1, {{"SYXD", 120.0}, {"JBDS", 5}, {"SFDJ", 2.0}, {"WSFL", 3.0}, {"AQFL", 5.0}, {"FJFL", 0.1}});
    meter("000002", 2, {{"SYXD", 980.0}, {"SFDJ", 2.0}});
    meter("000003", 3, {{"SYXD", 50.0}, {"BYXD", -1.0}});
    meter("000004", 4, {{"SYXD", 70.0}, {"SFDJ", 1.0}, {"SFBZ", 2}, {"ZNJ", 4.0}, {"QFSL", 6.0}, {"ZNYF", 2}, {"CZF", 9.0}});
    FakeTerminal terminal;
    {
        dbase::DbfTable t = dbase::DbfTable::createFromTemplate(folder.file("dbf/dmdbf/fs.dbf").toStdString(),
                                                                terminal.device.filePath("fs.dbf").toStdString());
        const struct {
            const char* meter;
            double byxd, syxd, hbsl;
        } returned[] = {{"000001", 150, 120, 0}, {"000002", 12, 980, 15}, {"000003", -1, 50, 0}, {"000004", 80, 70, 0}, {"000099", 5, 1, 0}};
        for (const auto& r : returned) {
            auto rec = t.newRecord();
            rec.setNumber("xlbh", 6).set("sbbh", r.meter).setNumber("byxd", r.byxd).setNumber("syxd", r.syxd).setNumber("hbsl", r.hbsl);
            t.append(rec);
        }
    }
    ScopedClock clock(QDateTime(QDate(2026, 3, 9), QTime(15, 0)));
    ScopedPrompter prompter;
    app->ctx.Ini.HandheldModel = "璞川抄表机";
    const auto state = [&] {
        QStringList out;
        for (const QVariantMap& r : readRecords(db(), "select * from sf order by sbbh")) {
            QStringList v;
            for (const char* c : {"sbbh", "byxd", "hbsl", "byys", "sssl", "aqf", "wsf", "fjf", "ssje", "cbbz", "sfbz", "znj", "znyf", "czf"})
                v << valueText(r.value(c));
            v << Db::toDate(r.value("cbrq")).toString("yyyy-MM-dd");
            out << v.join('|');
        }
        return out;
    };
    {
        TForm9303 w;
        w.readBack();
    }
    EXPECT_EQ(prompter->texts(), (QStringList{"回填成功，按确认进行数据处理！", "数据处理完毕！"}));
    EXPECT_EQ(terminal.calls, QStringList{"ExFGet " + folder.file("dbf/fs.dbf") + " fs.dbf 0 9600 0"});
    const QStringList once = state();
    EXPECT_EQ(once, (QStringList{
                        "000001|150|0|30|30|5|3|3|68|3||0||0|2026-03-09",
                        "000002|12|15|27|27|0|0|0|54|3||0||0|2026-03-09",
                        "000003|-1|0|0|0|0|0|0|0|0||0||0|",
                        "000004|80|0|10|10|0|0|0|10|3|0|0|0|0|2026-03-09",
                    }));
    {
        TForm9303 w;
        w.readBack();
    }
    EXPECT_EQ(state(), once);
}

// A value wider than its field would go out as asterisks: the dispatch is refused, naming the
// meter and the field, and nothing is sent.
TEST_P(HandheldTest, DispatchRefusesAValueItsFieldCannotHold)
{
    meter("000001", 1, {{"SYXD", 100.0}, {"BYXD", -1.0}});
    meter("000002", 2, {{"SYXD", 12345678.0}, {"BYXD", -1.0}}); // 8 digits before the point
    FakeTerminal terminal;
    ScopedPrompter prompter;
    dispatchRoute6("璞川抄表机", 1, 2);
    EXPECT_EQ(prompter->texts(), QStringList{"派工失败：水表000002的上月行度“12345678”超出派工文件字段syxd的宽度，未发送！"});
    EXPECT_TRUE(terminal.calls.isEmpty());
    EXPECT_FALSE(QFile::exists(folder.file("dbf/fs.dbf.part")));
}

// The position boxes take only what the position column (smallint) holds, and say so; nothing is
// written or sent for a position beyond it.
TEST_P(HandheldTest, DispatchPositionBeyondTheColumnIsRefused)
{
    meter("000001", 1, {{"SYXD", 100.0}, {"BYXD", -1.0}});
    FakeTerminal terminal;
    const struct {
        int from, to;
        QString shown; // the last message
    } cases[] = {
        {1, 40000, "结束编号必须是-32768到32767之间的整数！"},
        {32768, 1, "起始编号必须是-32768到32767之间的整数！"},
        {1, 32767, "派工成功！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        terminal.calls.clear();
        ScopedPrompter prompter;
        dispatchRoute6("璞川抄表机", c.from, c.to);
        EXPECT_EQ(prompter->texts().last(), c.shown);
        EXPECT_EQ(terminal.calls.size(), c.shown == "派工成功！" ? 1 : 0);
    }
}

// The dispatch service itself takes only what the position column holds: a caller past the
// window's boxes got the server's bare "(22003)" on PostgreSQL and an empty range on SQLite.
TEST_P(HandheldTest, DispatchServiceRefusesAPositionBeyondTheColumnByName)
{
    meter("000001", 1, {{"SYXD", 100.0}, {"BYXD", -1.0}});
    const struct {
        int route, from, to;
        const char* refusal; // empty: taken
    } cases[] = {
        {6, 1, 40000, "结束编号必须是-32768到32767之间的整数！"},
        {6, -40000, 1, "起始编号必须是-32768到32767之间的整数！"},
        {40000, 1, 2, "线路编号必须是-32768到32767之间的整数！"},
        {6, 1, 32767, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const std::function<void()> calls[] = {
            [&] { unreadAccountCount(db(), c.route, c.from, c.to); },
            [&] { unreadAccounts(db(), c.route, c.from, c.to); },
            [&] { writeDispatchFile(db(), HandheldFamily::Legacy, folder.path(), c.route, c.from, c.to, false); },
        };
        for (const auto& call : calls) {
            QString refusal;
            try {
                call();
            } catch (const UserError& e) {
                refusal = e.message();
            }
            EXPECT_EQ(refusal, QString::fromUtf8(c.refusal));
        }
    }
    EXPECT_EQ(unreadAccountCount(db(), 6, 1, 32767), 1);
}

// Records that cannot be taken are passed over and named, the others applied: a reading below 0
// other than -1, a negative old-meter volume, a reading or volume wider than the terminal's field
// (the template's, whatever the returned file declares), an amount out of range, a meter read
// meanwhile, a row whose payment is out at the bank.
TEST_P(HandheldTest, ReadBackPassesOverWhatItCannotTake)
{
    meter("000001", 1, {{"SYXD", 10.0}, {"SFDJ", 2.0}});
    meter("000002", 2, {{"SYXD", 980.0}, {"SFDJ", 2.0}});
    meter("000003", 3, {{"SYXD", 0.0}, {"SFDJ", 2.0}});
    meter("000004", 4, {{"SYXD", 10.0}, {"SFDJ", 2.0}, {"CBBZ", 3}, {"BYXD", 30.0}, {"SSJE", 40.0}}); // read meanwhile
    meter("000005", 5, {{"SYXD", 10.0}, {"SFDJ", 2.0}});
    meter("000006", 6, {{"SYXD", 10.0}, {"SFDJ", 2.0}});
    meter("000007", 7, {{"SYXD", 10.0}, {"SFDJ", 2.0}});
    meter("000008", 8, {{"SYXD", 1.0}, {"SFDJ", 9e14}});
    meter("000009", 9, {{"SYXD", 10.0}, {"SFDJ", 2.0}, {"SFBZ", 6}, {"QFSL", 20.0}, {"SSJE", 40.0}}); // out at the bank
    FakeTerminal terminal;
    {
        // The terminal's file with wider number fields than the template, as a damaged one may have.
        dbase::DbfTable t = dbase::DbfTable::create(terminal.device.filePath("fs.dbf").toStdString(),
                                                    {{"xlbh", 'N', 4, 0}, {"sbbh", 'C', 6, 0}, {"byxd", 'N', 20, 2},
                                                     {"syxd", 'N', 20, 2}, {"hbsl", 'N', 20, 2}});
        const struct {
            const char* meter;
            double byxd, syxd, hbsl;
        } returned[] = {{"000001", -5, 10, 0},          {"000002", 12, 980, -9e14}, {"000003", 9e14, 0, 0},
                        {"000004", 35, 10, 0},          {"000005", 25, 10, 0},      {"000006", 10000000, 10, 0},
                        {"000007", 5, 12345678.5, 0},   {"000008", 5, 1, 0},        {"000009", 25, 10, 0}};
        for (const auto& r : returned) {
            auto rec = t.newRecord();
            rec.setNumber("xlbh", 6).set("sbbh", r.meter).setNumber("byxd", r.byxd).setNumber("syxd", r.syxd).setNumber("hbsl", r.hbsl);
            t.append(rec);
        }
    }
    const QList<QVariantMap> before = readRecords(db(), "select * from sf where sbbh<>'000005' order by sbbh");
    ScopedPrompter prompter;
    app->ctx.Ini.HandheldModel = "璞川抄表机";
    TForm9303 w;
    w.readBack();
    EXPECT_EQ(prompter->texts().last(), "数据处理完毕！\n以下记录未回填：\n000001：本月行度-5无效\n000002：换表水量-900000000000000无效\n"
                                        "000003：本月行度900000000000000超出抄表机字段byxd的宽度\n000004：本月已抄表\n"
                                        "000006：本月行度10000000超出抄表机字段byxd的宽度\n"
                                        "000007：上月行度12345678.5超出抄表机字段syxd的宽度\n000008：金额超出范围\n"
                                        "000009：已送银行划款，等待银行返回");
    EXPECT_EQ(readRecords(db(), "select * from sf where sbbh<>'000005' order by sbbh"), before);
    EXPECT_EQ(valueText(db().scalar("select ssje from sf where sbbh='000005'")), "30");
}

// Readings taken before a month-end and read back after it: a meter read by hand meanwhile
// starts the new month from that reading, below the terminal's, and is passed over by name with
// its row as the carry left it; a meter nobody read is charged from the reading it was sent with.
TEST_P(HandheldTest, ReadBackAfterTheMonthEndTakesOnlyRowsStillStartingWhereTheTerminalDid)
{
    meter("000001", 1, {{"SYXD", 100.0}, {"BYXD", -1.0}, {"SFDJ", 1.5}, {"SFBZ", 0}, {"SSJE", 0.0}});
    meter("000002", 2, {{"SYXD", 200.0}, {"BYXD", -1.0}, {"SFDJ", 1.5}, {"SFBZ", 0}, {"SSJE", 0.0}});
    meter("000003", 3, {{"SYXD", 300.0}, {"BYXD", -1.0}, {"SFDJ", 1.5}, {"SFBZ", 0}, {"SSJE", 0.0}});
    ScopedClock clock(QDateTime(QDate(2026, 3, 20), QTime(9, 0)));
    ASSERT_EQ(writeDispatchFile(db(), HandheldFamily::Legacy, folder.path(), 6, 1, 3, false), 3);
    const QString returned = folder.file("dbf/fs.dbf");
    {
        // The tour: 000001 read at 130, 000002 not read, 000003 read at 328.
        dbase::DbfTable t = dbase::DbfTable::open(QFile::encodeName(returned).toStdString(), true);
        ASSERT_EQ(t.recordCount(), 3u);
        const double read[] = {130, -1, 328};
        for (std::uint32_t i = 0; i < t.recordCount(); ++i)
            t.updateNumber(i, "byxd", read[i]);
    }
    // Before the read-back, 000003 is read by hand at 340 and the month is carried.
    const QVariantMap listed = readRecords(db(), "select * from sf where sbbh='000003'").first();
    saveManualReading(db(), listed, "340", "0");
    clock.clock().set(QDateTime(QDate(2026, 3, 31), QTime(17, 0)));
    CarryForwardMonth(db(), ReadMonthEndSettings(db()));
    const QList<QVariantMap> carried = readRecords(db(), "select * from sf where sbbh<>'000001' order by sbbh");
    ASSERT_EQ(valueText(carried.last().value("syxd")), "340");

    clock.clock().set(QDateTime(QDate(2026, 4, 2), QTime(9, 0)));
    const ReadBackOutcome out = applyReturnedFile(db(), HandheldFamily::Legacy, returned, false, QDate(2026, 4, 2));
    EXPECT_EQ(out.applied, 1);
    EXPECT_EQ(out.passedOver, QStringList{"000003：派工时上月行度300，现为340（派工后已结转或修改），请重新派工"});
    EXPECT_EQ(readRecords(db(), "select * from sf where sbbh<>'000001' order by sbbh"), carried);
    const QVariantMap read = readRecords(db(), "select * from sf where sbbh='000001'").first();
    QStringList v;
    for (const char* c : {"byxd", "byys", "sssl", "ssje", "cbbz"})
        v << valueText(read.value(c));
    EXPECT_EQ(v.join('|'), "130|30|30|45|3");
}

// The read-back is one transaction: a row that cannot be written leaves the rows before it unread.
TEST_P(HandheldTest, FailingReadBackAppliesNothing)
{
    meter("000001", 1, {{"SYXD", 10.0}, {"SFDJ", 2.0}});
    meter("000002", 2, {{"SYXD", 10.0}, {"SFDJ", 2.0}});
    FakeTerminal terminal;
    {
        dbase::DbfTable t = dbase::DbfTable::createFromTemplate(folder.file("dbf/dmdbf/fs.dbf").toStdString(),
                                                                terminal.device.filePath("fs.dbf").toStdString());
        for (const char* no : {"000001", "000002"}) {
            auto rec = t.newRecord();
            rec.setNumber("xlbh", 6).set("sbbh", no).setNumber("byxd", 20).setNumber("syxd", 10).setNumber("hbsl", 0);
            t.append(rec);
        }
    }
    refuseWrites(db(), "sf", "update", "new.sbbh='000002'");
    ScopedPrompter prompter;
    app->ctx.Ini.HandheldModel = "璞川抄表机";
    TForm9303 w;
    w.readBack();
    EXPECT_TRUE(prompter->texts().last().contains("refused")) << prompter->texts().join('|').toStdString();
    EXPECT_EQ(db().scalar("select count(*) from sf where cbbz=0").toInt(), 2);
}

// An empty returned file applies nothing and still ends as the clerk expects.
TEST_P(HandheldTest, EmptyReturnedFileChangesNothing)
{
    meter("000001", 1, {{"SYXD", 120.0}});
    FakeTerminal terminal;
    dbase::DbfTable::createFromTemplate(folder.file("dbf/data.dbf").toStdString(), terminal.device.filePath("data.dbf").toStdString());
    ScopedPrompter prompter;
    app->ctx.Ini.HandheldModel = "栎舟抄表机";
    TForm9303 w;
    w.readBack();
    EXPECT_EQ(prompter->texts(), (QStringList{"回填成功，按确认进行数据处理！", "数据处理完毕！"}));
    EXPECT_EQ(terminal.calls, QStringList{"upload 1 " + folder.file("data.dbf") + " 0 0 4096 0 1"});
    EXPECT_EQ(db().scalar("select cbbz from sf").toInt(), 0);
}

// The link settings dialog keeps what was chosen; the program send always goes through the
// legacy library with the port less one.
TEST_P(HandheldTest, LinkSettingsAndProgramSend)
{
    FakeTerminal terminal;
    ScopedPrompter prompter;
    {
        TCBJCS d("TCBJCS");
        EXPECT_EQ(d.findChild<QComboBox*>("ComboBox1")->currentText(), "1");
        d.findChild<QComboBox*>("ComboBox1")->setCurrentText("3");
        d.findChild<QComboBox*>("ComboBox2")->setCurrentText("19200");
        d.save();
    }
    EXPECT_EQ(app->ctx.Ini.ComPort, "3");
    EXPECT_EQ(app->ctx.Ini.BaudRate, "19200");
    app->ctx.Ini.HandheldModel = "翕岭抄表机";
    {
        QFile hex(folder.file("dbf/W.HEX"));
        ASSERT_TRUE(hex.open(QIODevice::WriteOnly));
        hex.write(":00000001FF\r\n");
    }
    TForm88088 w;
    w.sendProgram();
    EXPECT_EQ(terminal.calls, QStringList{"ExFPut " + folder.file("dbf/W.HEX") + " W.HEX 2 19200 0"});
    EXPECT_EQ(prompter->texts().last(), "发送成功！");
    app->ctx.Ini.ComPort = "com";
    w.sendProgram();
    EXPECT_EQ(prompter->texts().last(), "通信口“com”不是有效的数字！");
    EXPECT_EQ(terminal.calls.size(), 1);
}

// The program binds both terminal libraries from its folder, and names what is missing.
TEST(HandheldApi, BindsFromTheProgramFolder)
{
    QTemporaryDir empty;
    const std::optional<QString> missing = bindHandheldLibraries(empty.path());
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->contains("libqm5100.so")) << missing->toStdString();
    const QString programDir = qEnvironmentVariable("RAVIK_PROGRAM_DIR");
    if (programDir.isEmpty() || !QFile::exists(programDir + "/libpw17dll.so"))
        GTEST_SKIP() << "libraries not built";
    EXPECT_EQ(bindHandheldLibraries(programDir), std::nullopt);
    EXPECT_TRUE(handheldApi().bound());
    setHandheldApi({});
}

RAVIK_DB_TEST_SUITE(HandheldTest);

} // namespace
} // namespace ravik::test
