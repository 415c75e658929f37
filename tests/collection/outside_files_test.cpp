// The unit-payment disk and the municipal sanitation files, on both back ends.
#include "charging/cash_payment.h"
#include "charging/counter_station.h"
#include "charging/payment_cancellation.h"
#include "core/month_end/month_end.h"
#include "collection/sanitation_files.h"
#include "collection/windows/sanitation_file_window.h"
#include "collection/unit_payment_disk.h"
#include "tests/collection/payment_on_another_station.h"
#include "tests/collection/support.h"

#include <QSysInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <optional>
#include <thread>

namespace ravik::test {
namespace {

class UnitPaymentDiskTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db().exec("delete from sf");
        unit("000001", "市一中", QVariant(), 15, 27.6, 0, {{"BMDM", "3"}, {"XFQF", 3.0}, {"XLBH", 4}, {"SFDJ", 1.84}});
        unit("000002", "水务局", "人民路1号", 12.5, 1234.0625, 0);
        unit("000003", "settled before", "x", 8, 10, 2);  // still counts in the preview
        unit("000004", "nothing due", "x", 0, 0, 0);
        insertRow(db(), "sf", {{"SBBH", "000005"}, {"SKFS", 1}, {"SFBZ", 0}, {"SSJE", 5.0}, {"BMDM", "2"}});
    }

    void unit(const QString& sbbh, const QString& yhmc, const QVariant& yhdz, double sssl, double ssje, int sfbz,
              const QVariantMap& more = {})
    {
        QVariantMap v{{"SBBH", sbbh}, {"YHMC", yhmc}, {"YHDZ", yhdz}, {"SSSL", sssl}, {"SSJE", ssje}, {"SKFS", 10},
                      {"SFBZ", sfbz}, {"BMDM", "2"}};
        for (auto it = more.begin(); it != more.end(); ++it)
            v[it.key()] = it.value();
        insertRow(db(), "sf", v);
    }

    QStringList states() { return column(db(), "select SBBH, SFBZ from sf order by SBBH"); }

    FileFolders files;
    ScopedClock clock{QDateTime(QDate(2015, 3, 7), QTime(10, 20, 30))};
};

// Guards against a unit payment settled without its journal row (or twice), a day file the unit
// cannot read, and the disk copy going missing.
TEST_P(UnitPaymentDiskTest, SettlesJournalsWritesAndCopies)
{
    ScopedAppContext app(settings());
    app.ctx.BusinessDate = "2015-03-06";
    ScopedPrompter prompter;
    MakeUnitPaymentDisk();
    EXPECT_EQ(prompter->texts(), QStringList({"用水量：36,总金额1271.6625", "选择确认生成磁盘或取消退出！",
                                              "请放入软盘，选择确认生成磁盘或取消退出！", "选择确认打印发票或取消退出！"}));
    const QByteArray expected = gbkLines({"市一中,,15,27.6", "水务局,人民路1号,12.5,1234.0625"}) + "\x10\r\n";
    EXPECT_EQ(readFile(files.file("txt/JE15037.TXT")), expected);
    EXPECT_EQ(readFile(files.file("removable/YZFP15037.TXT")), expected);
    EXPECT_EQ(states(), QStringList({"000001|2", "000002|2", "000003|2", "000004|0", "000005|0"}));
    EXPECT_EQ(column(db(), "select SBBH, XLBH, SFDJ, SSJE, FPBH, SKY, ZFFS, ZRYH, SFSJ, BMDM, XFQF from xjk3 order by SBBH"),
              QStringList({"000001|4|1.84|27.6|88888888|张会计|1|100|10:20:30|2|NULL",
                           "000002|NULL|0|1234.0625|88888888|张会计|1|100|10:20:30|2|NULL"}));
    EXPECT_EQ(Db::toDate(db().scalar("select min(SFRQ) from xjk3")), QDate(2015, 3, 6));

    // A second press the same day finds nothing new: the day file with its rows stays (it used to
    // become a file holding only the closing line).
    prompter->shown.clear();
    MakeUnitPaymentDisk();
    EXPECT_EQ(prompter->texts()[2], "没有新的单位代交数据，今天的文件 " + files.file("txt/JE15037.TXT") + " 保持不变。");
    EXPECT_EQ(readFile(files.file("txt/JE15037.TXT")), expected);
    EXPECT_EQ(db().scalar("select count(*) from xjk3").toInt(), 2);

    // A row added later is not settled into a file that would replace the day's: it waits.
    unit("000006", "新单位", "x", 1, 2, 0);
    prompter->shown.clear();
    MakeUnitPaymentDisk();
    EXPECT_EQ(prompter->texts().last(), "今天的单位代交文件 JE15037.TXT（工作站 " + QSysInfo::machineHostName() + "，" + files.file("txt/JE15037.TXT")
                                               + "，2015-03-07 10:20 生成，部门2）已经生成，其中有2户。不能再生成今天的文件，新增的1户请明天再制盘！");
    EXPECT_EQ(readFile(files.file("txt/JE15037.TXT")), expected);
    EXPECT_EQ(db().scalar("select SFBZ from sf where SBBH='000006'").toInt(), 0);
    EXPECT_EQ(db().scalar("select count(*) from xjk3").toInt(), 2);
}

// Guards against a cancelled or failed run settling part of the rows.
TEST_P(UnitPaymentDiskTest, CancelOrFailureChangesNothing)
{
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    const QStringList before = states();
    prompter->answer({false});
    MakeUnitPaymentDisk();
    EXPECT_EQ(states(), before);
    EXPECT_FALSE(QFile::exists(files.file("txt/JE15037.TXT")));

    // A database error at the second row: the first is not settled either.
    if (db().backend() == Backend::Sqlite) {
        db().exec("create trigger fail_unit before update on sf when old.SBBH = '000002' "
                  "begin select raise(abort, 'forced failure'); end");
    } else {
        db().exec("create function fail_unit() returns trigger as $$ begin raise exception 'forced failure'; end $$ language plpgsql");
        db().exec("create trigger fail_unit before update on sf for each row when (old.SBBH = '000002') execute function fail_unit()");
    }
    prompter->shown.clear();
    MakeUnitPaymentDisk();
    EXPECT_EQ(prompter->shown.back().kind, "warn");
    EXPECT_TRUE(prompter->shown.back().text.contains("forced failure"));
    EXPECT_EQ(states(), before);
    EXPECT_EQ(db().scalar("select count(*) from xjk3").toInt(), 0);
    EXPECT_FALSE(QFile::exists(files.file("txt/JE15037.TXT")));
}

// Guards against two workstations both settling the same unit payments.
TEST_P(UnitPaymentDiskTest, TwoWorkstationsSettleEachRowOnce)
{
    for (int round = 0; round < 20; ++round) {
        db().exec("update sf set SFBZ=0 where SBBH in ('000001','000002')");
        db().exec("delete from xjk3");
        db().exec("delete from zxhy");
        QFile::remove(files.file("txt/JE15037.TXT"));
        int rows[2] = {0, 0};
        QString errors[2];
        std::thread t[2];
        for (int i = 0; i < 2; ++i)
            t[i] = std::thread([&, i] {
                try {
                    Db own(settings());
                    rows[i] = SettleUnitPayments(own, {"2", "op", QDate(2015, 3, 7), QDateTime(QDate(2015, 3, 7), QTime(9, 0))}).rows;
                } catch (const UserError& e) {
                    errors[i] = e.message();
                }
            });
        t[0].join();
        t[1].join();
        ASSERT_TRUE(errors[0].isEmpty() && errors[1].isEmpty()) << errors[0].toStdString() << errors[1].toStdString();
        EXPECT_EQ(rows[0] + rows[1], 2);
        EXPECT_EQ(db().scalar("select count(*) from xjk3").toInt(), 2);
        EXPECT_EQ(db().scalar("select count(*) from zxhy").toInt(), 2); // each payment once, as its cancellation finds it
    }
}

// Guards against a settlement taken back (its day file could not be put in place) that leaves
// behind what the cancellation reads: a later payment of the row would be refused as paid again.
TEST_P(UnitPaymentDiskTest, ASettlementTakenBackLeavesNothingForTheCancellation)
{
    const QStringList before = states();
    UnitPaymentRun run{"2", "op", QDate(2015, 3, 7), QDateTime(QDate(2015, 3, 7), QTime(9, 0))};
    run.committed = [&] { QDir().mkpath(files.file("txt/JE15037.TXT/in the way")); };
    try {
        SettleUnitPayments(db(), run);
        ADD_FAILURE();
    } catch (const UserError& e) {
        EXPECT_TRUE(e.message().endsWith("本次2户已恢复为未结算，可以重新制盘。")) << e.message().toStdString();
    }
    EXPECT_EQ(states(), before);
    EXPECT_EQ(db().scalar("select count(*) from xjk3").toInt() + db().scalar("select count(*) from zxhy").toInt(), 0);
}

// Guards against a unit payment the cancellation cannot recognise: the disk left no trace of what
// it changed, so a cancellation after the month-end set the row unpaid, taking September's money
// out of the journal and making October's paid bill owed again. September paid by disk, the
// October month-end, October's bill (paid by disk or not), then the cancellations: money stays in
// one place, and a cancellation either refuses saying why or cancels exactly its own payment.
TEST_P(UnitPaymentDiskTest, CancellingADiskPaymentAcrossAMonthEndKeepsTheMoney)
{
    const QString paidSince = "水表280016在此之后已再次收费，请先注销后面的收费！";
    const QString carried = "水表280016的该笔收费之后已结转，不能注销！收费已计入结转前的账目，如需退款请通知电脑室查核更正。";
    const QDate september(2015, 9, 10), october(2015, 10, 20);
    const struct Case {
        const char* what;
        bool monthEnd, octoberByDisk;
        QList<QDate> cancelled; // payment days, cancelled on 10-27 in this order
        QStringList outcomes;   // per cancellation: the refusal, or "1" for one journal row cancelled
        const char* row;        // SFBZ|SSJE afterwards
        qint64 placed;          // owed + valid journal rows, in cents
        bool unread = false;    // an unread meter paying only its arrears (the disk keeps no fire arrears in its journal row)
    } cases[] = {
        {"October paid by disk", true, true, {september}, {paidSince}, "2|8.4", 3920},
        {"October owed", true, false, {september}, {carried}, "0|8.4", 3920},
        {"October's cancelled first", true, true, {october, september}, {"1", carried}, "0|8.4", 3920},
        {"no month-end", false, false, {september}, {"1"}, "0|30.8", 3080},
        {"an unread meter, no month-end", false, false, {september}, {"1"}, "0|30.8", 3080, true},
    };
    const auto settle = [&](const QDate& day) {
        clock.clock().set(QDateTime(day, QTime(10, 0)));
        SettleUnitPayments(db(), {"2", "op", day, QDateTime(day, QTime(10, 0))});
    };
    const auto placed = [&] {
        qint64 cents = qRound64(db().scalar("select coalesce(sum(SSJE),0) from sf where SBBH='280016' and SFBZ=0").toDouble() * 100);
        for (const char* journal : {"xjk9", "xjk10"})
            cents += qRound64(db().scalar(QString("select coalesce(sum(SSJE),0) from %1 where SBBH='280016' and SFYX is null").arg(journal))
                                  .toDouble()
                              * 100);
        return cents;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* table : {"sf", "xjk9", "xjk10", "zxhy", "fswj", "fswjmx", "dak9"})
            db().exec(QString("delete from %1").arg(table));
        db().exec("delete from base where SM='已结转月份'");
        QDir(files.file("txt")).removeRecursively();
        if (c.unread)
            unit("280016", "市二中", "x", 0, 30.8, 0, {{"SFDJ", 2.2}, {"SYXD", 100.0}, {"BYXD", -1.0}, {"QFSL", 14.0}, {"XFQF", 0.0}});
        else
            unit("280016", "市二中", "x", 14, 30.8, 0,
                 {{"SFDJ", 2.2}, {"SYXD", 100.0}, {"BYXD", 114.0}, {"BYYS", 14.0}, {"BYSF", 30.8}, {"CBBZ", 3}});
        settle(september);
        if (c.monthEnd) {
            clock.clock().set(QDateTime(QDate(2015, 10, 1), QTime(8, 0)));
            CarryForwardMonth(db(), ReadMonthEndSettings(db()), {});
            // October's reading: 4 m³ at 2.10.
            db().exec("update sf set SFDJ=2.1, BYXD=118, BYYS=4, SSSL=4, BYSF=8.4, SSJE=8.4, CBBZ=3 where SBBH='280016'");
        }
        if (c.octoberByDisk)
            settle(october);
        clock.clock().set(QDateTime(QDate(2015, 10, 27), QTime(9, 0)));
        QStringList outcomes;
        for (const QDate& day : c.cancelled) {
            try {
                outcomes << QString::number(CancelPayments(db(), day, "280016", "2"));
            } catch (const UserError& e) {
                outcomes << e.message();
            }
        }
        EXPECT_EQ(outcomes, c.outcomes);
        EXPECT_EQ(db().scalar("select SFBZ || '|' || SSJE from sf where SBBH='280016'").toString(), c.row);
        EXPECT_EQ(placed(), c.placed);
    }

    // A settlement whose record for the cancellation the database refuses settles nothing.
    for (const char* table : {"sf", "xjk10", "zxhy", "fswj", "fswjmx"})
        db().exec(QString("delete from %1").arg(table));
    QDir(files.file("txt")).removeRecursively();
    unit("280016", "市二中", "x", 4, 8.4, 0);
    test::refuseWrites(db(), "zxhy", "insert");
    EXPECT_THROW(settle(october), UserError);
    EXPECT_EQ(states(), QStringList{"280016|0"});
    EXPECT_EQ(db().scalar("select count(*) from xjk10").toInt() + db().scalar("select count(*) from fswj").toInt(), 0);
    EXPECT_FALSE(QFile::exists(files.file("txt/JE151020.TXT")));
}

// Guards against a unit-payment run that keeps every counter waiting: a cash payment of another
// department on a second connection goes through while the run's transaction is open, its rows
// settled, on PostgreSQL, where the run locks only those rows. A SQLite writer holds the one write
// lock; there the payment goes through as soon as the settlement is committed.
TEST_P(UnitPaymentDiskTest, APaymentOfAnotherDepartmentGoesThroughWhileTheFileIsWritten)
{
    PaymentOnAnotherStation station(db(), settings(), GetParam() == Backend::Postgres, QDate(2015, 3, 7));
    const bool rowLocks = station.rowLocks;

    UnitPaymentRun run{"2", "op", QDate(2015, 3, 7), QDateTime(QDate(2015, 3, 7), QTime(9, 0))};
    run.settled = [&] {
        if (rowLocks)
            station.pay(true);
    };
    run.committed = [&] { station.pay(false); };
    const UnitPaymentResult result = SettleUnitPayments(db(), run);

    ASSERT_TRUE(station.paid);
    EXPECT_EQ(*station.paid, QString());
    EXPECT_EQ(station.inRun, rowLocks);
    EXPECT_EQ(db().scalar("select SFBZ from sf where SBBH='100001'").toInt(), 2);
    EXPECT_EQ(result.rows, 2);
    EXPECT_EQ(states().mid(0, 2), QStringList({"000001|2", "000002|2"}));
    EXPECT_EQ(db().scalar("select count(*) from xjk3").toInt(), 3);
    EXPECT_TRUE(QFile::exists(files.file("txt/JE15037.TXT")));
}

RAVIK_DB_TEST_SUITE(UnitPaymentDiskTest);

class SanitationFilesTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db().exec("delete from sf");
    }

    void row(const QString& table, const QString& sbbh, const QVariant& yhmc, const QString& yhdz, double wsf, double wsqf,
             double wsfl, int sfbz, double ssje, const QVariantMap& more = {})
    {
        QVariantMap v{{"SBBH", sbbh}, {"YHBH", "0" + sbbh}, {"YHMC", yhmc}, {"YHDZ", yhdz}, {"WSF", wsf}, {"WSQF", wsqf},
                      {"WSFL", wsfl}, {"SFBZ", sfbz}, {"SSJE", ssje}, {"BMDM", "2"}, {"SFDJ", 1.17}};
        for (auto it = more.begin(); it != more.end(); ++it)
            v[it.key()] = it.value();
        insertRow(db(), table, v);
    }

    void seedFeeRows(const QString& table, const QVariantMap& more = {})
    {
        row(table, "100001", "甲", "东街1号", 8, 8, 8, 2, 30, more);
        row(table, "100002", "乙", "西街2号", 0, 0, 8, 2, 0, more); // collected and no water: written twice
        row(table, "100003", QVariant(), "南街3号", 5, 2.5, 8, 0, 20, more);
        row(table, "100004", "flat 13", "x", 8, 0, 13, 0, 20, more);
        row(table, "100005", "flat 9", "x", 8, 0, 9, 0, 20, more);
        row(table, "100006", "no fee", "x", 8, 0, 0, 0, 20, more);
        row(table, "100007", "credit", "x", 8, 0, 8, 0, -1, more);
        QVariantMap office = more;
        office["BMDM"] = "3";
        row(table, "100008", "office 3", "x", 8, 0, 8, 0, 20, office);
    }

    FileFolders files;
};

const QByteArray kFeeList = gbkLines({"100001,甲,东街1号,16.00,已收费", "100002,乙,西街2号,0.00,已收费", "100003,,南街3号,7.50,未收费",
                                      "100002,乙,西街2号,8.00,无用水不收费",
                                      "已收费户数:2;已收费金额:16.00;未收费户数:1;未收费金额:7.50;不收费户数:1;不收费金额:8.00"})
                            + "\x10\r\n";

// Guards against a fee list the sanitation office reads wrongly: sections, amounts, totals.
TEST_P(SanitationFilesTest, FeeListOfTheCurrentMonth)
{
    ScopedClock clock(QDateTime(QDate(2015, 9, 5), QTime(9, 0)));
    seedFeeRows("sf");
    ScopedAppContext app(settings());
    app.ctx.MunicipalFileMonth = "0";
    ScopedPrompter prompter;
    TForm200902 dialog;
    QTest::mouseClick(dialog.findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
    EXPECT_EQ(prompter->texts(), QStringList({"总户数：4", "选择确认生成磁盘或取消退出！", "请放入软盘，选择确认生成磁盘或取消退出！"}));
    EXPECT_EQ(readFile(files.file("txt/XZ.TXT")), kFeeList);
    EXPECT_EQ(readFile(files.file("removable/XZ.TXT")), kFeeList);

    // Empty sections count 0 and sum "0.00"; the disk copy is not replaced, and says so.
    db().exec("delete from sf where SBBH<>'100001'");
    prompter->shown.clear();
    ExportSanitationFeeList();
    EXPECT_EQ(readFile(files.file("txt/XZ.TXT")),
              gbkLines({"100001,甲,东街1号,16.00,已收费",
                        "已收费户数:1;已收费金额:16.00;未收费户数:0;未收费金额:0.00;不收费户数:0;不收费金额:0.00"})
                  + "\x10\r\n");
    EXPECT_EQ(readFile(files.file("removable/XZ.TXT")), kFeeList);
    EXPECT_TRUE(prompter->texts().last().startsWith("磁盘上已有文件"));

    // Cancelling leaves no list behind.
    prompter->answer({false});
    ExportSanitationFeeList();
    EXPECT_FALSE(QFile::exists(files.file("txt/XZ.TXT")));
}

// Guards against the previous month of January reading the wrong month table or old rows.
TEST_P(SanitationFilesTest, FeeListOfThePreviousMonthInJanuary)
{
    ScopedClock clock(QDateTime(QDate(2016, 1, 20), QTime(9, 0)));
    seedFeeRows("dak12", {{"CBRQ", db().dateValue(QDate(2015, 12, 10))}});
    row("dak12", "100009", "paid lately", "y", 1, 0, 8, 3, 5,
        {{"CBRQ", db().dateValue(QDate(2015, 10, 1))}, {"SFRQ", db().dateValue(QDate(2015, 12, 30))}});
    row("dak12", "100010", "a year old", "y", 1, 0, 8, 3, 5, {{"CBRQ", db().dateValue(QDate(2014, 12, 10))}});
    row("sf", "100011", "this month", "y", 1, 0, 8, 3, 5);
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    TForm200902 dialog;
    dialog.findChild<QRadioButton*>("RadioGroup1Item1")->setChecked(true);
    QTest::mouseClick(dialog.findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
    EXPECT_EQ(app.ctx.MunicipalFileMonth, "1");
    EXPECT_EQ(prompter->texts().first(), "总户数：5");
    const QByteArray list = readFile(files.file("txt/XZ.TXT"));
    EXPECT_TRUE(list.startsWith(gbkLines({"100001,甲,东街1号,16.00,已收费", "100002,乙,西街2号,0.00,已收费", "100009,paid lately,y,1.00,已收费"})));
    EXPECT_FALSE(list.contains("100010"));
    EXPECT_FALSE(list.contains("100011"));
}

// Guards against the new-customer list taking the wrong customers or price form, or touching
// the fee list.
TEST_P(SanitationFilesTest, NewCustomerList)
{
    QDir(files.folder.path()).mkpath("txt");
    writeFile(files.file("txt/XZ.TXT"), "fee list");
    const auto opened = [this](const QDate& d) { return QVariant(db().dateValue(d)); };
    row("sf", "200001", "丙", "北街", 2, 1, 8, 0, 5, {{"SFDJ", 1.5}, {"LHRQ", opened(QDate(2007, 1, 2))}});
    row("sf", "200002", "opened new year", "x", 2, 1, 8, 0, 5, {{"SFDJ", 1.5}, {"LHRQ", opened(QDate(2007, 1, 1))}});
    row("sf", "200003", "price 1.17", "x", 2, 1, 8, 0, 5, {{"LHRQ", opened(QDate(2010, 5, 1))}});
    row("sf", "200004", "丁", "", 0, 0, 8, 0, 5, {{"SFDJ", 2.0}, {"LHRQ", opened(QDate(2012, 5, 1))}});
    row("sf", "200005", QVariant(), "南巷", 0.5, 0, 8, 0, 5, {{"SFDJ", 0.92}, {"LHRQ", opened(QDate(2012, 5, 1))}});
    row("sf", "200006", "office 3", "x", 0, 0, 8, 0, 5, {{"SFDJ", 2.0}, {"LHRQ", opened(QDate(2012, 5, 1))}, {"BMDM", "3"}});
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    prompter->answer({true, false});
    ExportSanitationCustomerList();
    EXPECT_EQ(prompter->texts(), QStringList({"总户数：3", "选择确认生成磁盘或取消退出！", "请放入软盘，选择确认生成磁盘或取消退出！"}));
    EXPECT_EQ(readFile(files.file("txt/XZ1.TXT")),
              gbkLines({"200001,0200001,丙,1.5,北街,3.00", "200004,0200004,丁,2,,0.00", "200005,0200005,,0.92,南巷,0.50"}));
    EXPECT_FALSE(QFile::exists(files.file("removable/XZ1.TXT")));
    EXPECT_EQ(readFile(files.file("txt/XZ.TXT")), QByteArray("fee list"));
}

RAVIK_DB_TEST_SUITE(SanitationFilesTest);

} // namespace
} // namespace ravik::test
