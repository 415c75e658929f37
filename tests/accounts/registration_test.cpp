#include "accounts/customer_prints.h"
#include "accounts/registration.h"
#include "accounts/route_adjustment.h"
#include "accounts/windows/registration_window.h"
#include "core/ui/number_box.h"
#include "core/ui/record_store.h"
#include "tests/accounts/held_run.h"
#include "tests/code_tables/support.h"
#include "tests/collection/payment_on_another_station.h"

#include <QComboBox>
#include <QLabel>
#include <atomic>

namespace ravik::test {
namespace {

const QDateTime kNow(QDate(2026, 3, 5), QTime(9, 30, 15));

class RegistrationTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db().exec("update bmjl set bmsbh='123' where bmdm='2'");
        db().exec("delete from ysxzk");
        insertRecord(db(), "YSXZK", {{"YSXZ", "3"}, {"SZHY", "经营"}, {"SFDJ", 2.0}, {"FJFL", 0.1}, {"SZYFL", 0.0}, {"WSFL", 3.0}});
    }

    RegistrationForm example() const
    {
        RegistrationForm f;
        f.meterNo = "000123";
        f.route = 4;
        f.customerNo = "001000201";
        f.name = "长乐粮油店";
        f.address = "建国路1号";
        f.meterAddress = "建国路1号";
        f.paymentMethod = "交现金";
        f.bank = "农村信用合作社";
        f.account = "62220001";
        f.taxNo = "CLLY";
        f.customerType = "个人";
        f.waterUse = "经营";
        f.meterSize = "20";
        f.readingDate = QDate(2026, 3, 4);
        f.openingDate = QDate(2026, 3, 1);
        f.amount = {"100", "120", "2.00", "0.65", "0.10", "0", "5.00", "3.00"};
        f.baseVolume = "0";
        f.ceiling = "100";
        return f;
    }

    // What a refused registration must leave alone.
    QString trace()
    {
        return QStringLiteral("%1|%2|%3")
            .arg(db().scalar("select count(*) from sf").toInt())
            .arg(db().scalar("select count(*) from rizhi").toInt())
            .arg(db().scalar("select bmsbh from bmjl where bmdm='2'").toString());
    }
};

// The amount the window previews, on its three triggers' zero forms.
TEST(RegistrationAmount, PreviewOfTheAmount)
{
    const struct {
        AmountOperands a;
        const char* zero;
        const char* amount;
    } cases[] = {
        {{"100", "120", "2.00", "0.65", "0.10", "0", "5.00", "3.00"}, "0.00", "63"},
        {{"100", "110", "1.50", "0.27", "0", "0.1", "0", "0"}, "0.00", "18.7"},
        {{"100", "100", "2.00", "0.65", "0.10", "0", "5.00", "3.00"}, "0.00", "0.00"},
        {{"100", "100", "2.00", "0.65", "0.10", "0", "5.00", "3.00"}, "0", "0"},
        {{"120", "100", "2.00", "0.65", "0.10", "0", "5.00", "3.00"}, "0.00", "0.00"},
        {{"0", "3", "0.3333", "0", "0", "0", "0", "0"}, "0", "0.9999"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(registrationAmount(c.a, c.zero), c.amount) << c.amount;
    EXPECT_THROW(registrationAmount({"0", "1a", "2", "0", "0", "0", "0", "0"}), UserError);
}

// A registration stores exactly these values, logs the boxes that hold something and moves
// the department's meter number on.
TEST_P(RegistrationTest, StoresRowLogAndNextMeterNumber)
{
    EXPECT_EQ(currentMeterNumber(db(), "2"), "000123");
    insertRecord(db(), "sf", {{"SBBH", "000050"}, {"XLBH", 4}, {"WJBH", 7}, {"BMDM", "2"}});
    insertRecord(db(), "sf", {{"SBBH", "000051"}, {"XLBH", 4}, {"WJBH", 3}, {"BMDM", "2"}});
    insertRecord(db(), "sf", {{"SBBH", "000052"}, {"XLBH", 4}, {"WJBH", 40}, {"BMDM", "3"}});
    const QString next = saveRegistration(db(), prepareRegistration(db(), example(), "2", "张会计", kNow), "2");
    EXPECT_EQ(next, "000124");
    EXPECT_EQ(db().scalar("select bmsbh from bmjl where bmdm='2'").toString(), "124");

    const QList<QVariantMap> rows = readRecords(db(), "select * from sf where sbbh='000123'");
    ASSERT_EQ(rows.size(), 1);
    const QVariantMap& r = rows.first();
    const std::pair<const char*, QString> expected[] = {
        {"yhbh", "001000201"}, {"xlbh", "4"}, {"wjbh", "8"}, {"yhmc", "长乐粮油店"}, {"swdjh", "CLLYD"},
        {"yhxz", "1"}, {"skfs", "2"}, {"khyh", "999"}, {"ysxz", "3"}, {"sbkj", "20"}, {"jbds", "0"}, {"lsgw", "100"},
        {"syxd", "100"}, {"byxd", "120"}, {"sfdj", "2"}, {"fjfl", "0.1"}, {"wsclfl", "0.65"}, {"aqfl", "5"},
        {"wsfl", "3"}, {"szyfl", "0"}, {"bysf", "40"}, {"wsclf", "13"}, {"fjf", "2"}, {"aqf", "5"}, {"wsf", "3"},
        {"byys", "20"}, {"sssl", "20"}, {"ssje", "63"}, {"cbbz", "5"}, {"sfbz", "0"}, {"wfxz", "0"},
        {"bmdm", "2"}, {"sele", "0"}, {"yhzh", "62220001"}, {"sbdz", "建国路1号"},
    };
    for (const auto& [column, value] : expected)
        EXPECT_EQ(valueText(r.value(column)).trimmed(), value) << column;
    EXPECT_EQ(Db::toDate(r.value("lhrq")), QDate(2026, 3, 1));
    EXPECT_EQ(Db::toDate(r.value("cbrq")), QDate(2026, 3, 4));

    const QList<QVariantMap> log = readRecords(db(), "select * from rizhi");
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(Db::toDateTime(log.first().value("d_ate")), QDateTime(QDate(2026, 3, 5), QTime(0, 0)));
    EXPECT_EQ(log.first().value("bz").toString(),
              "新增水表:操作员：张会计；修改时间:9:30:15编号:001000201;表号:000123;名称:长乐粮油店;地址:建国路1号;"
              "表址:建国路1号;收款方式:交现金;开户行:农村信用合作社;账号:62220001;税号:CLLY;上月:100;本月:120;线号:4;"
              "用户性质:个人;用水性质:经营;表径:20;");
}

// A new route starts at position 1; a reading below the last stores negative volumes but no flat fees.
TEST_P(RegistrationTest, NewRouteAndFallingReading)
{
    RegistrationForm f = example();
    f.route = 9;
    f.amount.lastReading = "130";
    f.customerType = "消防";
    saveRegistration(db(), prepareRegistration(db(), f, "2", "张会计", kNow), "2");
    const QVariantMap r = readRecords(db(), "select * from sf where sbbh='000123'").first();
    EXPECT_EQ(valueText(r.value("wjbh")), "1");
    EXPECT_EQ(valueText(r.value("yhxz")), "3");
    EXPECT_EQ(valueText(r.value("ssje")), "0");
    EXPECT_EQ(valueText(r.value("byys")), "-10");
    EXPECT_EQ(valueText(r.value("fjf")), "-1");
    EXPECT_EQ(valueText(r.value("aqf")), "0");
    EXPECT_EQ(valueText(r.value("wsf")), "0");
}

// Every refusal comes before the first write: sf, rizhi and BMJL stay as they were.
TEST_P(RegistrationTest, RefusalsLeaveNoTrace)
{
    insertRecord(db(), "sf", {{"SBBH", "000777"}, {"BMDM", "2"}});
    const struct {
        const char* what;
        std::function<void(RegistrationForm&)> change;
        QString message;
    } cases[] = {
        {"no payment method", [](RegistrationForm& f) { f.paymentMethod.clear(); }, "请选择交费方式!"},
        {"duplicate meter", [](RegistrationForm& f) { f.meterNo = "000777"; }, "已经有此水表编号，请另外输入其它水表编号！"},
        {"empty reading", [](RegistrationForm& f) { f.amount.reading.clear(); }, "本月行度不能为空！"},
        {"reading not a number", [](RegistrationForm& f) { f.amount.reading = "12o"; }, "本月行度“12o”不是有效的数字！"},
        {"name too long", [](RegistrationForm& f) { f.name = QString(41, QChar(0x6C34)); }, "用户名称不能超过40个字符！"},
        {"address too long", [](RegistrationForm& f) { f.address = QString(31, QChar(0x8DEF)); }, "用户地址不能超过30个字符！"},
        {"route out of range", [](RegistrationForm& f) { f.route = 40000; }, "线路必须是-32768到32767之间的整数！"},
        {"meter size not a number", [](RegistrationForm& f) { f.meterSize = "DN20"; }, "水表口径必须是整数！"},
        {"empty meter number", [](RegistrationForm& f) { f.meterNo.clear(); }, "水表编号为空，请先在部门资料中设置水表编号！"},
        {"counter past six digits", [](RegistrationForm& f) { f.meterNo = "1000000"; },
         "水表编号1000000已超过六位，不能再登记新水表，请检查部门资料中的水表编号！"},
        {"log text too long", [](RegistrationForm& f) { f.taxNo = QString(480, 'x'); }, "日志不能超过500个字符！"},
    };
    const QString before = trace();
    for (const auto& c : cases) {
        RegistrationForm f = example();
        c.change(f);
        try {
            saveRegistration(db(), prepareRegistration(db(), f, "2", "张会计", kNow), "2");
            ADD_FAILURE() << c.what << " was saved";
        } catch (const UserError& e) {
            EXPECT_EQ(e.message(), c.message) << c.what;
        }
        EXPECT_EQ(trace(), before) << c.what;
    }
}

// A failure inside the save (here the route position outgrowing its column) rolls back the log row too.
TEST_P(RegistrationTest, FailedSaveRollsBackTheLog)
{
    insertRecord(db(), "sf", {{"SBBH", "000050"}, {"XLBH", 4}, {"WJBH", 32767}, {"BMDM", "2"}});
    const QString before = trace();
    EXPECT_THROW(saveRegistration(db(), prepareRegistration(db(), example(), "2", "张会计", kNow), "2"), UserError);
    EXPECT_EQ(trace(), before);
}

// Two workstations drawing the same meter number: the second save is refused under the lock.
TEST_P(RegistrationTest, SecondWorkstationWithTheSameNumberIsRefused)
{
    for (int round = 0; round < 5; ++round) {
        auto other = testDb_->open();
        RegistrationForm f = example();
        f.meterNo = QString::number(200 + round).rightJustified(6, '0');
        PreparedRegistration first = prepareRegistration(db(), f, "2", "甲", kNow);
        PreparedRegistration second = prepareRegistration(*other, f, "2", "乙", kNow);
        saveRegistration(db(), first, "2");
        EXPECT_THROW(saveRegistration(*other, second, "2"), UserError);
        EXPECT_EQ(db().scalar("select count(*) from sf where sbbh=:a", {{":a", f.meterNo}}).toInt(), 1);
    }
    EXPECT_EQ(db().scalar("select count(*) from rizhi").toInt(), 5);
}

// The card splits the customer number into book, page and sub-number; a six- or seven-character
// number has no sub-number, and one whose parts are not digits leaves the template's texts.
TEST(MeterCard, BookPageAndSubNumber)
{
    const struct {
        const char* customerNo;
        const char* book;
        const char* page;
    } cases[] = {
        {"001000201", "1", "2-1"}, {"012034500", "12", "345"}, {"0120345", "12", "345"},
        {"001234", "1", "234"},    {"12345", nullptr, nullptr}, {"00A000201", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<BookAndPage> bp = meterCardBookAndPage(c.customerNo);
        EXPECT_EQ(bp.has_value(), c.book != nullptr) << c.customerNo;
        if (bp && c.book) {
            EXPECT_EQ(bp->book, c.book) << c.customerNo;
            EXPECT_EQ(bp->page, c.page) << c.customerNo;
        }
    }
}

// Typed in Enter order, the window previews the amount and saves what it shows.
TEST_P(RegistrationTest, WindowTypedInEnterOrder)
{
    ScopedAppContext app(settings());
    app.ctx.OperatorName = "张会计";
    ScopedPrompter prompter;
    TForm11 w;
    w.show();
    const auto box = [&](const char* name) { return w.findChild<QWidget*>(name); };
    auto* edit1 = w.findChild<QLineEdit*>("Edit1");
    EXPECT_EQ(w.findChild<QLineEdit*>("Edit10")->text(), "000123");
    w.findChild<NumberBox*>("SpinEdit1")->setValue(4);
    w.findChild<QComboBox*>("ComboBox1")->setCurrentText("个人");
    w.findChild<QComboBox*>("ComboBox2")->setCurrentText("20");
    w.findChild<QComboBox*>("ComboBox4")->setCurrentText("经营");
    EXPECT_EQ(w.findChild<QLabel*>("Label27")->text(), "2.00");
    EXPECT_EQ(w.findChild<QLabel*>("Label34")->text(), "100");

    edit1->setFocus();
    typeKeys(edit1, "001000201");
    QTest::keyClick(edit1, Qt::Key_Return);
    EXPECT_EQ(w.focusWidget(), box("ComboEdit3"));
    typeKeys(box("ComboEdit3"), "长乐粮油店");
    QTest::keyClick(box("ComboEdit3"), Qt::Key_Return);
    typeKeys(box("Edit3"), "建国路1号");
    QTest::keyClick(box("Edit3"), Qt::Key_Return);
    EXPECT_EQ(w.findChild<QLineEdit*>("ComboEdit2")->text(), "建国路1号");
    EXPECT_EQ(w.focusWidget(), box("ComboEdit2"));
    w.findChild<QComboBox*>("ComboBox3")->setCurrentText("交现金");

    auto* last = w.findChild<QLineEdit*>("Edit12");
    last->clear();
    typeKeys(last, "100");
    QTest::keyClick(last, Qt::Key_Return);
    auto* reading = w.findChild<QLineEdit*>("Edit8");
    EXPECT_EQ(w.focusWidget(), reading);
    reading->clear();
    typeKeys(reading, "110");
    EXPECT_EQ(w.findChild<QLineEdit*>("Edit9")->text(), "24"); // 2.10 x 10 + 3
    typeKeys(reading, "5");
    EXPECT_EQ(w.findChild<QLineEdit*>("Edit9")->text(), "2113.5");
    reading->setText("110");
    QTest::keyClick(reading, Qt::Key_Return);
    EXPECT_EQ(w.focusWidget(), box("Edit9"));
    EXPECT_EQ(w.findChild<QLineEdit*>("Edit9")->text(), "24");

    w.TeThemeButton1Click();
    EXPECT_EQ(prompter->texts(), QStringList{"输入成功!"});
    EXPECT_EQ(w.findChild<QLineEdit*>("Edit10")->text(), "000124");
    EXPECT_EQ(w.findChild<QLineEdit*>("ComboEdit3")->text(), "长乐粮油店");
    EXPECT_EQ(db().scalar("select ssje from sf where sbbh='000123'").toDouble(), 24.0);
    EXPECT_EQ(db().scalar("select swdjh from sf where sbbh='000123'").toString(), "CLLYD");
}

// With ID cards required, a refused card writes nothing and says so; an accepted one saves.
TEST_P(RegistrationTest, IdCardGuardsTheSave)
{
    insertRecord(db(), "base", {{"SM", "ID卡号"}, {"MT", "0012345678"}});
    ScopedAppContext app(settings());
    app.ctx.IdCardRequired = true;
    ScopedPrompter prompter;
    TForm11 w;
    w.findChild<QComboBox*>("ComboBox3")->setCurrentText("交现金");
    w.findChild<QComboBox*>("ComboBox4")->setCurrentText("经营");
    const QString before = trace();
    onNextDialog([](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "新增用户请划ID卡");
        auto* e = d->findChild<QLineEdit*>("Edit1");
        typeKeys(e, "012345678");
        QTest::keyClick(e, Qt::Key_Return);
    });
    w.TeThemeButton1Click();
    EXPECT_EQ(prompter->texts(), QStringList{"ID卡出错！"});
    EXPECT_EQ(trace(), before);
    EXPECT_FALSE(w.CardAccepted);

    onNextDialog([](QDialog* d) {
        auto* e = d->findChild<QLineEdit*>("Edit1");
        typeKeys(e, "0012345678");
        QTest::keyClick(e, Qt::Key_Return);
    });
    w.TeThemeButton1Click();
    EXPECT_EQ(prompter->texts().last(), "输入成功!");
    EXPECT_EQ(db().scalar("select count(*) from sf where sbbh='000123'").toInt(), 1);
    EXPECT_FALSE(w.CardAccepted);
}

// Guards against a registration that keeps every counter waiting: a cash payment of another
// department on a second station goes through while the registration holds its transaction
// (on PostgreSQL; a SQLite database has one writer, there the payment comes after it).
TEST_P(RegistrationTest, APaymentGoesThroughWhileARegistrationIsSaved)
{
    const test::ScopedLockWaitLimit waitLimit(3000); // a payment made to wait fails the test rather than stalling it
    PaymentOnAnotherStation station(db(), settings(), GetParam() == Backend::Postgres, QDate(2026, 3, 5));
    db().exec("insert into BMJL (BMDM, BMSM, BMSBH) values ('2', '营业', '123')");
    const std::optional<QString> saved = runHeldAtRow(
        settings(), "select * from bmjl where bmdm='2'",
        [&](Db& own) { saveRegistration(own, prepareRegistration(own, example(), "2", "张会计", kNow), "2"); },
        [&] { station.pay(station.rowLocks); });

    EXPECT_EQ(saved, QString());
    ASSERT_TRUE(station.paid);
    EXPECT_EQ(*station.paid, QString());
    EXPECT_EQ(station.inRun, station.rowLocks);
    EXPECT_EQ(db().scalar("select SFBZ from sf where SBBH='100001'").toInt(), 2);
    EXPECT_EQ(db().scalar("select count(*) from sf where SBBH='000123'").toInt(), 1);
}

// Two stations registering at once, whichever comes first: the same meter number is stored once
// and the other refused; two meters on one route take positions one after the other.
TEST_P(RegistrationTest, TwoStationsAtOnceNeverShareAMeterOrAPosition)
{
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const bool sameMeter = round % 2 == 0;
        db().exec("delete from sf");
        db().exec("delete from rizhi");
        insertRecord(db(), "sf", {{"SBBH", "000050"}, {"XLBH", 4}, {"WJBH", 7}, {"BMDM", "2"}});
        std::atomic<int> next{0};
        const auto outcome = raceTwoConnections(settings(), [&](Db& own) {
            RegistrationForm f = example();
            const int i = next++;
            f.meterNo = sameMeter ? "000300" : QString::number(300 + i).rightJustified(6, '0');
            saveRegistration(own, prepareRegistration(own, f, "2", "甲", kNow), "2");
        });
        ASSERT_TRUE(outcome[0] && outcome[1]);
        const QStringList messages{*outcome[0], *outcome[1]};
        if (sameMeter) {
            EXPECT_EQ(messages.count(QString()), 1) << messages.join(" | ").toStdString();
            EXPECT_EQ(messages.count("已经有此水表编号，请另外输入其它水表编号！"), 1) << messages.join(" | ").toStdString();
            EXPECT_EQ(db().scalar("select count(*) from rizhi").toInt(), 1);
        } else {
            EXPECT_EQ(messages.count(QString()), 2) << messages.join(" | ").toStdString();
        }
        EXPECT_EQ(sortedTexts(db(), "select cast(wjbh as varchar(10)) from sf where xlbh=4"),
                  sameMeter ? QStringList({"7", "8"}) : QStringList({"7", "8", "9"}));
    }
}

// A registration and a paste into the same route at once: whichever goes first, no position of
// the route is held twice and none is left out.
TEST_P(RegistrationTest, ARegistrationAndAPasteIntoOneRouteKeepItsPositionsDense)
{
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        db().exec("delete from sf");
        for (int p = 1; p <= 6; ++p)
            insertRecord(db(), "sf", {{"SBBH", QString::number(500 + p).rightJustified(6, '0')}, {"YHBH", QString::number(p)},
                                      {"XLBH", 4}, {"WJBH", p}, {"BMDM", "2"}});
        for (int w = 1; w <= 2; ++w)
            insertRecord(db(), "sf", {{"SBBH", QString::number(600 + w).rightJustified(6, '0')}, {"YHBH", QString::number(10 + w)},
                                      {"BMDM", "2"}});
        std::atomic<int> next{0};
        const auto outcome = raceTwoConnections(settings(), [&](Db& own) {
            if (next++ == round % 2)
                pasteWaitingRows(own, 4, 3, "2");
            else
                saveRegistration(own, prepareRegistration(own, example(), "2", "甲", kNow), "2");
        });
        ASSERT_EQ(outcome[0], QString());
        ASSERT_EQ(outcome[1], QString());
        QStringList positions;
        for (int p = 1; p <= 9; ++p)
            positions << QString::number(p);
        EXPECT_EQ(sortedTexts(db(), "select cast(wjbh as varchar(10)) from sf where xlbh=4"), positions);
    }
}

RAVIK_DB_TEST_SUITE(RegistrationTest);

} // namespace
} // namespace ravik::test
