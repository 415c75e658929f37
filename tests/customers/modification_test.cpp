// The customer modification form: checks, save with its change log, on both back ends.
#include "accounts/customer_modification.h"
#include "accounts/windows/customer_maintenance_window.h"
#include "accounts/windows/customer_modification_window.h"
#include "core/ui/number_box.h"
#include "core/ui/record_store.h"
#include "tests/code_tables/support.h"
#include "tests/customers/customer_rows.h"
#include "tests/support/screenshots.h"

#include <QComboBox>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

#include <atomic>

namespace ravik {
namespace {

using test::DbTest;

class ModificationTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        context_ = std::make_unique<test::ScopedAppContext>(settings());
        context_->ctx.OperatorName = QStringLiteral("管理员");
        db().exec("delete from sf");
        db().exec("delete from rizhi");
    }

    qint64 bill(QVariantMap more)
    {
        QVariantMap base{{"SBBH", "000001"}, {"YHBH", "001000101"}, {"YHMC", "张三"}, {"YHDZ", "幸福路1号"},
                         {"SWDJH", "ZS"}, {"XLBH", 1}, {"WJBH", 1}, {"SYXD", 100}, {"BYXD", 120}, {"JBDS", 0},
                         {"SFDJ", 1.5}, {"SSSL", 20}, {"BYYS", 20}, {"BYSF", 30}, {"SSJE", 30}, {"SFBZ", 0},
                         {"SKFS", 2}, {"YHXZ", 1}, {"YSXZ", "1"}, {"SBKJ", 15}, {"ZNYF", 0}};
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            base.insert(it.key(), it.value());
        return test::insertBillRow(db(), base);
    }

    QVariantMap stored(qint64 rid) { return readRecord(db(), "sf", rid); }
    int logRows() { return db().scalar("select count(*) from rizhi").toInt(); }

    std::unique_ptr<test::ScopedAppContext> context_;
    test::ScopedPrompter prompter_;
    test::ScopedClock clock_{QDateTime(QDate(2015, 12, 20), QTime(9, 5, 12))};
};

// A confirmed change stores the new values and one log row naming exactly what changed; the
// success box closes itself.
TEST_P(ModificationTest, SaveStoresTheRowAndItsLog)
{
    const qint64 rid = bill({});
    TForm2 list;
    list.prepareModify(); // keeps the amount and size at opening
    TForm24 form(&list);
    form.setBoxText("Edit2", "张三丰");
    form.setBoxText("Edit15", "4");
    form.setBoxText("Edit24", "13912345678");
    bool openWhileWaiting = false;
    QTimer::singleShot(300, [&] { openWhileWaiting = form.successBox && form.successBox->isVisible(); });
    form.confirm();
    EXPECT_TRUE(openWhileWaiting);
    EXPECT_TRUE(form.successBox.isNull()); // closed by itself
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(prompter_->texts().isEmpty()) << prompter_->texts().join('|').toStdString();

    const QVariantMap r = stored(rid);
    EXPECT_EQ(r.value("yhmc").toString(), "张三丰");
    EXPECT_EQ(r.value("swdjh").toString(), "ZSF");
    EXPECT_EQ(r.value("sjhm").toString(), "13912345678");
    EXPECT_DOUBLE_EQ(r.value("qfsl").toDouble(), 4);
    EXPECT_DOUBLE_EQ(r.value("sssl").toDouble(), 24);
    EXPECT_DOUBLE_EQ(r.value("ssje").toDouble(), 36);
    EXPECT_DOUBLE_EQ(r.value("szyfl").toDouble(), 0);
    EXPECT_EQ(list.currentRow().value("yhmc").toString(), "张三丰"); // the list shows it at once

    ASSERT_EQ(logRows(), 1);
    EXPECT_EQ(db().scalar("select bz from rizhi").toString(),
              "表号:000001,；操作员：管理员；修改时间:9:05:12名称:张三>张三丰;税号:ZS>ZSF;欠水量:0>4;");
    EXPECT_EQ(Db::toDate(db().scalar("select d_ate from rizhi")), QDate(2015, 12, 20));
}

// Refused checks write nothing and leave the form open.
TEST_P(ModificationTest, RefusalsChangeNothing)
{
    const qint64 rid = bill({});
    const QVariantMap before = stored(rid);
    TForm2 list;
    list.prepareModify();
    struct Case {
        const char* box;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"Edit24", "1391234567", "手机位数不对"},
        {"Edit24", "15412345678", "手机号不符，短信平台只支持移动电信联通手机,请查手机号前三位是否相符"},
        {"Edit20", "1.00", "不收代收费，但有代收费滞纳金！"},  // security rate 0.00
        {"Edit8", " ", "有资料为空！请将金额.水量等资料输0"},
        {"ComboBox2", "大", "水表口径必须是整数！"},             // fails before anything is written
        // What the columns cannot hold is said by the box's name before the server is asked
        // (it answered "value too long for type character varying(30)", "smallint out of range").
        {"Edit3", "幸福路一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一", "用户地址不能超过30个字符！"},
        {"Edit2", "张三丰一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八", "用户名称不能超过40个字符！"},
        {"SpinEdit1", "40000", "线路编号必须是-32768到32767之间的整数！"},
    };
    for (const Case& c : cases) {
        prompter_->shown.clear();
        TForm24 form(&list);
        form.setBoxText(c.box, c.text);
        form.confirm();
        EXPECT_EQ(prompter_->texts(), QStringList{QString::fromUtf8(c.message)}) << c.box;
        EXPECT_NE(form.result(), QDialog::Accepted) << c.box;
    }
    EXPECT_EQ(stored(rid), before);
    EXPECT_EQ(logRows(), 0);
}

// Guards against 违约月数 and 线路编号 dropping a typed point (spin boxes made "1.5" into 15): the
// box keeps what was typed with its notice, the save is refused by name and writes nothing; a
// reading keeps its decimals.
TEST_P(ModificationTest, CountBoxesKeepATypedPointAndReadingsTheirDecimals)
{
    const qint64 rid = bill({});
    const QVariantMap before = stored(rid);
    TForm2 list;
    list.prepareModify();
    {
        TForm24 form(&list);
        form.show();
        auto* months = form.findChild<NumberBox*>("SpinEdit2");
        ASSERT_TRUE(months);
        months->setFocus();
        months->selectAll();
        QTest::keyClicks(months, "1.5");
        EXPECT_EQ(months->text(), "1.5");
        EXPECT_EQ(months->notice(), "只能输入整数");
        test::keepScreenshot(form, "TForm24_months_refused.png");
        form.confirm();
        EXPECT_EQ(prompter_->texts(), QStringList{"违约月数必须是整数！"});
        EXPECT_EQ(months->text(), "1.5");
        EXPECT_NE(form.result(), QDialog::Accepted);
    }
    EXPECT_EQ(stored(rid), before);
    prompter_->shown.clear();
    TForm24 form(&list);
    form.show();
    for (const auto& [box, keys] : {std::pair{"SpinEdit2", "2"}, std::pair{"Edit8", "120.75"}}) {
        auto* e = form.findChild<NumberBox*>(box);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, keys);
    }
    form.confirm();
    EXPECT_TRUE(prompter_->texts().isEmpty()) << prompter_->texts().join('|').toStdString();
    EXPECT_EQ(stored(rid).value("znyf").toInt(), 2);
    EXPECT_DOUBLE_EQ(stored(rid).value("byxd").toDouble(), 120.75);
}

// A row paid in cash with this month's reading may not change its amount; unread, it may.
TEST_P(ModificationTest, PaidRowsKeepTheirAmount)
{
    const qint64 paid = bill({{"SFBZ", 2}});
    TForm2 list;
    prompter_->answer({true});
    list.prepareModify();
    {
        TForm24 form(&list);
        form.setBoxText("Edit12", "0.01"); // removal fee: the amount moves by a cent
        form.confirm();
        EXPECT_EQ(prompter_->texts().last(), "有金额变动,请在初始化后再作修改！");
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
    EXPECT_DOUBLE_EQ(stored(paid).value("czf").toDouble(), 0);
    EXPECT_EQ(logRows(), 0);

    db().exec("update sf set BYXD = -1, BYYS = 0, SSSL = 0, BYSF = 0, SSJE = 0 where rid = :r", {{":r", paid}});
    TForm2 unread;
    prompter_->answer({true});
    unread.prepareModify();
    TForm24 form(&unread);
    form.setBoxText("Edit8", "130"); // a reading entered for a meter not read this month
    form.confirm();
    const QVariantMap r = stored(paid);
    EXPECT_DOUBLE_EQ(r.value("byxd").toDouble(), 130);
    EXPECT_EQ(r.value("cbbz").toInt(), 3);
    EXPECT_EQ(r.value("sfbz").toInt(), 0);
    EXPECT_EQ(Db::toDate(r.value("cbrq")), QDate(2015, 12, 20));
    EXPECT_EQ(logRows(), 1);
}

// A reading typed here for an unread meter goes the way of every typed reading. Guards against the
// arrears a payment took (bank 1, cash 2) being owed again beside the new water, and a reading over
// arrears still at the bank (6) or in a collection document (7), whose money the bank or the
// document then holds with nothing left to post it onto.
TEST_P(ModificationTest, ReadingOverAnUnreadMeterStartsOverOrIsRefusedAsEveryReading)
{
    const struct {
        int state;
        const char* refusal; // empty: saved
        const char* after;   // SFBZ|SSJE|QFSL|SSSL|ZNJ|WSQF|ZNYF|CBBZ|BYXD
    } cases[] = {
        {0, "", "0|199.9|50|80|9.9|30|2|3|130"}, // unpaid: the arrears stay owed beside the new water
        {1, "", "0|60|0|30|0|0|0|3|130"},
        {2, "", "0|60|0|30|0|0|0|3|130"},
        {6, "水表000001已送银行划款，等待银行返回，本次读数未保存！", "6|139.9|50|50|9.9|30|2|0|-1"},
        {7, "水表000001托收未回，本次读数未保存！", "7|139.9|50|50|9.9|30|2|0|-1"},
    };
    const auto row = [&](qint64 rid) {
        QStringList out;
        for (const char* c : {"sfbz", "ssje", "qfsl", "sssl", "znj", "wsqf", "znyf", "cbbz", "byxd"})
            out << valueText(stored(rid).value(c));
        return out.join('|');
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        db().exec("delete from sf");
        db().exec("delete from rizhi");
        prompter_->shown.clear();
        // 50 m³ of arrears at 2.00, a late fee and sanitation arrears: 139.90 owed, not read this month.
        const qint64 rid = bill({{"SFBZ", c.state}, {"BYXD", -1}, {"SYXD", 100}, {"SFDJ", 2.0}, {"QFSL", 50}, {"SSSL", 50},
                                 {"BYYS", 0}, {"BYSF", 0}, {"ZNJ", 9.9}, {"WSQF", 30}, {"ZNYF", 2}, {"SSJE", 139.9}, {"CBBZ", 0}});
        TForm2 list;
        prompter_->answers.clear();
        prompter_->answer({true}); // "已收欠费但本月未有行至数!…"
        list.prepareModify();
        TForm24 form(&list);
        form.setBoxText("Edit8", "130");
        form.confirm();
        EXPECT_EQ(row(rid), c.after);
        if (*c.refusal) {
            EXPECT_EQ(prompter_->texts().last(), QString::fromUtf8(c.refusal));
            EXPECT_NE(form.result(), QDialog::Accepted);
            EXPECT_EQ(logRows(), 0);
        } else {
            EXPECT_EQ(form.result(), QDialog::Accepted);
            EXPECT_EQ(logRows(), 1);
        }
    }

    // Two workstations typing the reading at once: one starts the row over, the other is refused;
    // a refused log row leaves the row as it was.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        db().exec("delete from sf");
        db().exec("delete from rizhi");
        const qint64 rid = bill({{"SFBZ", 1}, {"BYXD", -1}, {"SYXD", 100}, {"SFDJ", 2.0}, {"QFSL", 50}, {"SSSL", 50},
                                 {"BYYS", 0}, {"BYSF", 0}, {"ZNJ", 9.9}, {"WSQF", 30}, {"ZNYF", 2}, {"SSJE", 139.9}, {"CBBZ", 0}});
        const QVariantMap loaded = stored(rid);
        const QVariantMap typed{{"BYXD", 130.0}, {"CBBZ", 3}, {"SSJE", 199.9}, {"BYYS", 30.0}, {"SSSL", 80.0}};
        if (round == 5) {
            test::refuseWrites(db(), "rizhi", "insert");
            EXPECT_THROW(SaveCustomerChanges(db(), rid, loaded, typed, QDate(2015, 12, 20), "表号:000001"), UserError);
            EXPECT_EQ(stored(rid), loaded);
            break;
        }
        const auto outcome = test::raceTwoConnections(settings(), [&](Db& own) {
            SaveCustomerChanges(own, rid, loaded, typed, QDate(2015, 12, 20), "表号:000001");
        });
        ASSERT_TRUE(outcome[0] && outcome[1]);
        ASSERT_EQ(int(outcome[0]->isEmpty()) + int(outcome[1]->isEmpty()), 1);
        const QString refusal = outcome[0]->isEmpty() ? *outcome[1] : *outcome[0];
        EXPECT_TRUE(refusal.startsWith("该户资料已被他人修改（收费标志 1>0；应收金额 139.90>60.00")) << refusal.toStdString();
        EXPECT_EQ(row(rid), "0|60|0|30|0|0|0|3|130");
        EXPECT_EQ(logRows(), 1);
    }
}

// Guards against the later of two clerks changing one customer silently overwriting the earlier:
// a column both changed (to different values) refuses the later save, naming what changed
// meanwhile; the same value from both, or another column, is saved.
TEST_P(ModificationTest, StaleEditOfAnyFieldIsRefusedNamingTheChange)
{
    const QString stale = "该户资料已被他人修改（%1），本次修改未保存，请退出后重新打开再修改！";
    const struct {
        const char* box;
        const char* first;  // saved by the other clerk after this clerk's form opened
        const char* second; // this clerk's
        const char* column;
        QString refusal;    // empty: saved
        const char* stored;
    } cases[] = {
        {"Edit4", "05552222", "05553333", "yhdh", stale.arg("联系电话 05551111>05552222"), "05552222"},
        {"Edit3", "幸福路2号", "幸福路3号", "yhdz", stale.arg("用户地址 幸福路1号>幸福路2号"), "幸福路2号"},
        {"SpinEdit1", "2", "3", "xlbh", stale.arg("线路编号 1>2"), "2"},
        {"Edit4", "05552222", "05552222", "yhdh", "", "05552222"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box + std::string(" ") + c.second);
        db().exec("delete from sf");
        db().exec("delete from rizhi");
        const qint64 rid = bill({{"YHDH", "05551111"}});
        TForm2 list;
        list.prepareModify();
        TForm24 mine(&list);
        {
            TForm24 other(&list);
            other.setBoxText(c.box, c.first);
            other.confirm();
            ASSERT_EQ(other.result(), QDialog::Accepted);
        }
        prompter_->shown.clear();
        mine.setBoxText(c.box, c.second);
        mine.confirm();
        EXPECT_EQ(valueText(stored(rid).value(c.column)).trimmed(), QString::fromUtf8(c.stored));
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(prompter_->texts().isEmpty()) << prompter_->texts().join('|').toStdString();
            EXPECT_EQ(logRows(), 2);
        } else {
            EXPECT_EQ(prompter_->texts(), QStringList{c.refusal});
            EXPECT_EQ(mine.result(), QDialog::Rejected);
            EXPECT_EQ(logRows(), 1);
        }
    }

    // Two workstations changing the phone from the same form state at once: one is saved.
    for (int round = 0; round < 10; ++round) {
        db().exec("delete from sf");
        const qint64 rid = bill({{"YHDH", "05551111"}});
        const QVariantMap loaded = stored(rid);
        std::atomic<int> next{0};
        const auto outcome = test::raceTwoConnections(settings(), [&](Db& own) {
            SaveCustomerChanges(own, rid, loaded, {{"YHDH", QStringLiteral("0555000%1").arg(next++)}}, QDate(2015, 12, 20), "表号:000001");
        });
        ASSERT_TRUE(outcome[0] && outcome[1]);
        EXPECT_EQ(int(outcome[0]->isEmpty()) + int(outcome[1]->isEmpty()), 1) << round;
    }
}

// With ID cards in department 2, a changed meter size asks for a card; without one nothing is
// written.
TEST_P(ModificationTest, MeterSizeChangeNeedsACard)
{
    context_->ctx.IdCardRequired = true;
    const qint64 rid = bill({});
    TForm2 list;
    list.prepareModify();
    TForm24 form(&list);
    form.setBoxText("ComboBox1", "个人");
    form.setBoxText("ComboBox2", "20");
    bool asked = false;
    test::onNextDialog([&](QDialog* d) { asked = d->windowTitle() == "要修改保存,请划ID卡"; });
    form.confirm();
    EXPECT_TRUE(asked);
    EXPECT_EQ(prompter_->texts().last(), "ID卡出错！");
    EXPECT_EQ(stored(rid).value("sbkj").toInt(), 15);
    EXPECT_EQ(logRows(), 0);
}

// Another workstation's change after the form opened: a column the clerk did not touch keeps it,
// and a change of money or charge state refuses the save, leaves the row as it is and closes the form.
TEST_P(ModificationTest, SaveKeepsOtherWorkstationsChanges)
{
    struct Case {
        const char* meanwhile;
        const char* refusal; // empty: saved
        const char* address; // YHDZ afterwards
        const char* phone;   // YHDH afterwards
        double lateFee, amount;
        int state;
    };
    const Case cases[] = {
        {"update sf set YHDZ='幸福路2号'", "", "幸福路2号", "13900000000", 0, 30, 0},
        {"update sf set ZNJ=5, SSJE=35",
         "该户资料已被他人修改（应收金额 30.00>35.00；违约金 0.00>5.00），本次修改未保存，请退出后重新打开再修改！", "幸福路1号", "", 5, 35, 0},
        {"update sf set SFBZ=2", "该户资料已被他人修改（收费标志 0>2），本次修改未保存，请退出后重新打开再修改！", "幸福路1号", "", 0, 30, 2},
    };
    for (const Case& c : cases) {
        db().exec("delete from sf");
        db().exec("delete from rizhi");
        prompter_->shown.clear();
        const qint64 rid = bill({});
        TForm2 list;
        list.prepareModify();
        TForm24 form(&list);
        db().exec(QString::fromUtf8(c.meanwhile)); // a second workstation
        form.setBoxText("Edit4", "13900000000");
        form.confirm();
        const QVariantMap r = stored(rid);
        EXPECT_EQ(r.value("yhdz").toString(), QString::fromUtf8(c.address)) << c.meanwhile;
        EXPECT_EQ(r.value("yhdh").toString().trimmed(), QString::fromUtf8(c.phone)) << c.meanwhile;
        EXPECT_DOUBLE_EQ(r.value("znj").toDouble(), c.lateFee) << c.meanwhile;
        EXPECT_DOUBLE_EQ(r.value("ssje").toDouble(), c.amount) << c.meanwhile;
        EXPECT_EQ(r.value("sfbz").toInt(), c.state) << c.meanwhile;
        if (QByteArray(c.refusal).isEmpty()) {
            EXPECT_TRUE(prompter_->texts().isEmpty()) << prompter_->texts().join('|').toStdString();
            EXPECT_EQ(logRows(), 1);
        } else {
            EXPECT_EQ(prompter_->texts(), QStringList{QString::fromUtf8(c.refusal)});
            EXPECT_EQ(form.result(), QDialog::Rejected);
            EXPECT_EQ(logRows(), 0);
            EXPECT_DOUBLE_EQ(list.currentRow().value("ssje").toDouble(), c.amount); // the list shows the row as it stands
        }
    }
}

// Two workstations change the late fee of one row from the same form state: one is saved, the
// other refused; the row holds the one that was saved and has one log row.
TEST_P(ModificationTest, TwoWorkstationsSavingOneRowNeverOverwriteEachOther)
{
    for (int round = 0; round < 20; ++round) {
        db().exec("delete from sf");
        db().exec("delete from rizhi");
        const qint64 rid = bill({});
        const QVariantMap loaded = stored(rid);
        std::atomic<int> next{0};
        const auto outcome = test::raceTwoConnections(settings(), [&](Db& own) {
            const double fee = 5 + next++;
            SaveCustomerChanges(own, rid, loaded, {{"ZNJ", fee}, {"SSJE", 30 + fee}, {"YHDH", "8888"}}, QDate(2015, 12, 20),
                                QStringLiteral("表号:000001,；操作员：管理员；修改时间:9:05:12违约金:0.00>%1;").arg(fee));
        });
        ASSERT_TRUE(outcome[0] && outcome[1]);
        const int saved = int(outcome[0]->isEmpty()) + int(outcome[1]->isEmpty());
        ASSERT_EQ(saved, 1) << outcome[0]->toStdString() << " / " << outcome[1]->toStdString();
        const QString refusal = outcome[0]->isEmpty() ? *outcome[1] : *outcome[0];
        EXPECT_TRUE(refusal.startsWith("该户资料已被他人修改（应收金额 30.00>3")) << refusal.toStdString();
        const QVariantMap r = stored(rid);
        EXPECT_DOUBLE_EQ(r.value("ssje").toDouble(), 30 + r.value("znj").toDouble());
        ASSERT_EQ(logRows(), 1);
        EXPECT_TRUE(db().scalar("select bz from rizhi").toString().endsWith(QStringLiteral("违约金:0.00>%1;").arg(r.value("znj").toDouble())));
    }
}

// The change log is written after the row: when it fails, the row is as it was.
TEST_P(ModificationTest, FailingLogLeavesTheRowAsItWas)
{
    const qint64 rid = bill({});
    const QVariantMap before = stored(rid);
    test::refuseWrites(db(), "rizhi", "insert");
    EXPECT_THROW(SaveCustomerChanges(db(), rid, before, {{"ZNJ", 5.0}, {"SSJE", 35.0}}, QDate(2015, 12, 20), "表号:000001"), UserError);
    EXPECT_EQ(stored(rid), before);
}

// A name with more than 20 initials keeps the 20 the column holds, so its row can be changed.
TEST_P(ModificationTest, LongNamesKeepTwentyInitials)
{
    const QString name(22, QChar(0x6C34)); // 水 x 22
    const qint64 rid = bill({{"YHMC", name}, {"SWDJH", QString(20, QLatin1Char('S'))}});
    TForm2 list;
    list.prepareModify();
    TForm24 form(&list);
    form.setBoxText("Edit4", "13900000000");
    QTest::keyClick(form.box("Edit2"), Qt::Key_Return); // Enter in the name fills the code too
    EXPECT_EQ(form.boxText("Edit7"), QString(20, QLatin1Char('S')));
    form.confirm();
    EXPECT_TRUE(prompter_->texts().isEmpty()) << prompter_->texts().join('|').toStdString();
    EXPECT_EQ(stored(rid).value("yhdh").toString().trimmed(), "13900000000");
    EXPECT_EQ(stored(rid).value("swdjh").toString().trimmed(), QString(20, QLatin1Char('S')));
}

// The payment-method list takes typed text, so its snippet menu can put a phrase in it; the phrase
// that names a method stores that method.
TEST_P(ModificationTest, PaymentMethodTakesSnippets)
{
    const qint64 rid = bill({});
    context_->ctx.ClipboardLines = QStringList{"单位托收"};
    TForm2 list;
    list.prepareModify();
    TForm24 form(&list);
    auto* methods = qobject_cast<QComboBox*>(form.box("ComboBox3"));
    ASSERT_TRUE(methods && methods->isEditable());
    methods->setEditText(QString());
    auto* menu = form.findChild<QMenu*>("ComboBox3Menu");
    ASSERT_TRUE(menu);
    menu->actions()[2]->trigger(); // the first phrase
    EXPECT_EQ(form.boxText("ComboBox3"), "单位托收");
    form.confirm();
    EXPECT_EQ(stored(rid).value("skfs").toInt(), db().scalar("select skfs from skfsk where fshy='单位托收'").toInt());
}

// A payment out at the bank or in collection keeps its way of paying until the answer: the bank's
// return and the collection's receipt find the row by it. Other changes of the row go through.
TEST_P(ModificationTest, TheWayOfPayingWaitsForTheBanksOrTheCollectionsAnswer)
{
    struct Case {
        int state, method, to;
        const char* refusal;
    } cases[] = {
        {6, 1, 2, "水表000001已送银行划款，等待银行返回，收款方式不能修改，本次修改未保存！"},
        {7, 3, 1, "水表000001托收未回，收款方式不能修改，本次修改未保存！"},
        {7, 3, 3, ""},
        {0, 3, 1, ""},
        {1, 1, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state * 100 + c.method * 10 + c.to);
        db().exec("delete from sf");
        db().exec("delete from rizhi");
        const qint64 rid = bill({{"SFBZ", c.state}, {"SKFS", c.method}});
        const QVariantMap before = stored(rid);
        const QVariantMap typed{{"SKFS", c.to}, {"YHDH", "8888"}};
        if (*c.refusal) {
            try {
                SaveCustomerChanges(db(), rid, before, typed, QDate(2015, 12, 20), "表号:000001");
                ADD_FAILURE() << "saved";
            } catch (const UserError& e) {
                EXPECT_EQ(e.message(), QString::fromUtf8(c.refusal));
            }
            EXPECT_EQ(stored(rid), before);
            EXPECT_EQ(logRows(), 0);
        } else {
            SaveCustomerChanges(db(), rid, before, typed, QDate(2015, 12, 20), "表号:000001");
            EXPECT_EQ(stored(rid).value("skfs").toInt(), c.to);
            EXPECT_EQ(stored(rid).value("yhdh").toString().trimmed(), "8888");
        }
    }
}

RAVIK_DB_TEST_SUITE(ModificationTest);

// The mobile prefixes the text-message gateway takes.
TEST(ModificationChecks, MobileNumbers)
{
    for (const char* ok : {"", "13012345678", "13912345678", "15012345678", "15312345678", "15512345678",
                           "18012345678", "18112345678", "18512345678", "18912345678"})
        EXPECT_EQ(MobileRefusal(ok), "") << ok;
    for (const char* bad : {"15412345678", "18212345678", "18312345678", "18412345678", "12012345678"})
        EXPECT_EQ(MobileRefusal(bad), "手机号不符，短信平台只支持移动电信联通手机,请查手机号前三位是否相符") << bad;
    EXPECT_EQ(MobileRefusal("1391234567"), "手机位数不对");
    EXPECT_EQ(LateFeeRefusal("0.00", "0.00", "5.00", "2.00"), "");
    EXPECT_EQ(LateFeeRefusal("0.00", "0.50", "5.00", "0.00"), "不收代收费，但有代收费滞纳金！");
    EXPECT_EQ(LateFeeRefusal("8.00", "0.00", "0", "0.10"), "不收代收费，但有代收费滞纳金！");
}

// The log keeps its heading whole and is cut to 500 characters.
TEST(ModificationChecks, ChangeLogIsCappedKeepingItsHeading)
{
    const QString heading = "表号:000001,；操作员：管理员；修改时间:09:05:12";
    EXPECT_EQ(ChangeLogText("000001", "操作员：管理员", "09:05:12", {{"名称:", "a", "a"}}), heading);
    const QString longName(300, QChar(0x6C34));
    const QString text = ChangeLogText("000001", "操作员：管理员", "09:05:12",
                                       {{"名称:", "a", longName}, {"地址:", "b", longName}});
    EXPECT_EQ(text.size(), 500);
    EXPECT_TRUE(text.startsWith(heading + "名称:a>" + longName + ";地址:b>"));
}

} // namespace
} // namespace ravik
