/*
 * Drives the registration form through its widgets and checks three outcomes: the lines in
 * ryxo.ini, the messages shown, and the requests to stop the main program. A test normally writes
 * the ini file first, because the form reads it while being constructed, then clicks or types, and
 * at the end reads the file back. Lines are addressed by position, so the sample data and the
 * checks depend on one fixed order of 15 lines. Widgets are found by object name: TeThemeButton4
 * saves and TeThemeButton3 quits.
 */
#include "core/config/secret_box.h"
#include "core/platform/process_killer.h"
#include "core/setup/database_registration_window.h"
#include "core/text/gbk.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompter.h"

#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace ravik;

namespace {

// Notes the requested name and reports success, so pressing a button in a test ends no real
// process.
class RecordingKiller : public ProcessKiller {
public:
    explicit RecordingKiller(QStringList* calls) : calls_(calls) {}
    bool killProcessByName(const QString& name) override
    {
        *calls_ << name;
        return true;
    }

private:
    // Not owned: it points at the fixture's list, which must outlive the installed killer.
    QStringList* calls_;
};

// The index is the meaning: 0 is the server, 1 the user, 2 the password and 14 the database type.
// The password is in plain text here, so loading it also shows that the form accepts an
// unprotected one.
const QStringList kIniLines{
    "服务器=SERVER01",      "数据库用户=sa",        "数据库用户密码=secret1", "操作员=张三",
    "所属部门=客户服务中心", "抄表机型号=璞川抄表机", "通信口=com3",          "通信波特率=9600",
    "本机号=一号机",         "自动关机=false",       "电话查询=false",       "自动结算滞纳金=true",
    "发票打印机号=0",        "代收票打印机号=1",     "数据库类型=SQL SERVER",
};

class TregsqlTest : public ::testing::Test {
protected:
    void SetUp() override { ProcessKiller::install(std::make_unique<RecordingKiller>(&killed)); }
    // Runs before the fixture's members are destroyed, so the recording killer is replaced while
    // the list it points to still exists.
    void TearDown() override { ProcessKiller::install(nullptr); }

    QString iniPath() const { return folder.file("ryxo.ini"); }

    void writeIni(QStringList lines)
    {
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The form's file is GBK with CRLF line ends. The file is opened without text mode, so
        // these bytes reach the disk unchanged.
        f.write(toGbk(lines.join("\r\n") + "\r\n"));
    }

    QStringList readIni() const
    {
        QFile f(iniPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = fromGbk(f.readAll()).split("\r\n");
        // The closing CRLF makes the split give one empty part too many: 15 lines come back as 16
        // parts. Dropping it lets the result be compared directly with the list given to writeIni.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    template <class T>
    static T* child(QWidget& w, const char* name)
    {
        T* c = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    // Picks the button by its caption, so the order in which Qt returns the children does not
    // matter: 0 is "SQL SERVER", any other index "ACCESS".
    static QRadioButton* radioItem(QWidget& w, int i)
    {
        const auto items = child<QGroupBox>(w, "RadioGroup1")->findChildren<QRadioButton*>();
        for (QRadioButton* b : items)
            if (b->text() == (i == 0 ? "SQL SERVER" : "ACCESS"))
                return b;
        ADD_FAILURE() << "radio item " << i;
        return nullptr;
    }

    // On the indicator: a radio button answers clicks on its indicator and text only.
    static void clickItem(QRadioButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }

    test::ScopedProgramFolder folder;
    test::ScopedPrompter prompter;
    // Tests compare the whole list, so a second or unexpected stop request fails them as well.
    QStringList killed;
};

} // namespace

// Saving with "ACCESS" must change line 15 only, keep every other line as read, and stop the
// main program after the message.
TEST_F(TregsqlTest, SavingAccessWritesLine15AndKeepsTheOtherLines)
{
    writeIni(kIniLines);
    TREGSQL form;
    EXPECT_EQ(form.windowTitle(), "数据库注册");
    EXPECT_EQ(child<QLineEdit>(form, "Edit1")->text(), "SERVER01");
    EXPECT_EQ(child<QLineEdit>(form, "Edit2")->text(), "sa");
    EXPECT_EQ(child<QLineEdit>(form, "Edit3")->text(), "secret1");
    EXPECT_EQ(child<QLineEdit>(form, "Edit3")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(radioItem(form, 0)->isChecked());
    EXPECT_TRUE(child<QPushButton>(form, "TeThemeButton1")->isEnabled());

    form.show();
    // The click position is computed from the button's height, so the window must be on screen and
    // laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    clickItem(radioItem(form, 1));
    EXPECT_FALSE(child<QPushButton>(form, "TeThemeButton1")->isEnabled());
    QTest::mouseClick(child<QPushButton>(form, "TeThemeButton4"), Qt::LeftButton);

    const QStringList lines = readIni();
    ASSERT_EQ(lines.size(), 15);
    EXPECT_EQ(lines[14], "数据库类型=ACCESS");
    for (int i = 0; i < 14; ++i) {
        if (i != 2) {
            EXPECT_EQ(lines[i], kIniLines[i]) << "line " << i + 1;
        }
    }
    ASSERT_TRUE(lines[2].startsWith("数据库用户密码="));
    const QString stored = lines[2].mid(QString("数据库用户密码=").size());
    EXPECT_FALSE(stored.contains("secret1")); // kept protected in the file
    // The program folder is part of unprotecting, so the same folder the form saved under has to
    // be passed.
    EXPECT_EQ(unprotectSecret(stored, folder.path()), "secret1");

    EXPECT_EQ(prompter->texts(), QStringList{"保存成功！请重启系统！"});
    EXPECT_EQ(killed, QStringList{"ravik.EXE"});
    EXPECT_FALSE(form.isVisible());
}

// Only "SQL SERVER" in capitals selects the server; anything else is the file database and is
// saved back as "ACCESS".
TEST_F(TregsqlTest, DatabaseTypeIsTheServerOnlyWhenLine15MatchesExactly)
{
    struct Case {
        QString line15;
        bool server;
        QString saved;
    };
    // The form is saved without touching the radio buttons, so "sql server" loads as the file
    // database and comes back as "ACCESS".
    const Case cases[] = {
        {"数据库类型=SQL SERVER", true, "数据库类型=SQL SERVER"},
        {"数据库类型=sql server", false, "数据库类型=ACCESS"},
        {"数据库类型=ACCESS", false, "数据库类型=ACCESS"},
        {"数据库类型=", false, "数据库类型=ACCESS"},
    };
    for (const Case& c : cases) {
        QStringList lines = kIniLines;
        lines[14] = c.line15;
        writeIni(lines);
        TREGSQL form;
        EXPECT_EQ(radioItem(form, 0)->isChecked(), c.server) << c.line15.toStdString();
        EXPECT_EQ(radioItem(form, 1)->isChecked(), !c.server);
        EXPECT_EQ(child<QPushButton>(form, "TeThemeButton1")->isEnabled(), c.server);
        // click() needs no visible window, unlike the positioned mouse clicks in the other tests.
        child<QPushButton>(form, "TeThemeButton4")->click();
        // value(14) gives an empty string when the file is too short, so the comparison fails
        // instead of reading out of range.
        EXPECT_EQ(readIni().value(14), c.saved);
    }
}

// The boxes are typed with Enter moving Edit1 → Edit2 → Edit3 → 保存, and what was typed is saved.
TEST_F(TregsqlTest, EnterMovesThroughTheBoxesToSave)
{
    QStringList lines = kIniLines;
    lines[14] = "数据库类型=ACCESS";
    writeIni(lines);
    TREGSQL form;
    form.show();
    form.activateWindow();
    // A widget reports focus only in the active window, so the hasFocus checks below depend on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto* e1 = child<QLineEdit>(form, "Edit1");
    auto* e2 = child<QLineEdit>(form, "Edit2");
    auto* e3 = child<QLineEdit>(form, "Edit3");
    e1->setFocus();
    e1->clear();
    QTest::keyClicks(e1, "10.0.0.5");
    QTest::keyClick(e1, Qt::Key_Return);
    EXPECT_TRUE(e2->hasFocus());
    e2->clear();
    QTest::keyClicks(e2, "ryxo_admin");
    QTest::keyClick(e2, Qt::Key_Return);
    EXPECT_TRUE(e3->hasFocus());
    e3->clear();
    // The password contains the ini separator "=", so this also checks that the value survives
    // being saved after the key.
    QTest::keyClicks(e3, "n3w=pass");
    QTest::keyClick(e3, Qt::Key_Return);
    auto* save = child<QPushButton>(form, "TeThemeButton4");
    EXPECT_TRUE(save->hasFocus());
    EXPECT_TRUE(readIni() == lines) << "nothing is written before 保存";

    clickItem(radioItem(form, 0));
    // The key goes straight to the save button, whatever the radio click did to the focus.
    QTest::keyClick(save, Qt::Key_Return);
    const QStringList saved = readIni();
    ASSERT_EQ(saved.size(), 15);
    EXPECT_EQ(saved[0], "服务器=10.0.0.5");
    EXPECT_EQ(saved[1], "数据库用户=ryxo_admin");
    EXPECT_EQ(unprotectSecret(saved[2].mid(QString("数据库用户密码=").size()), folder.path()), "n3w=pass");
    EXPECT_EQ(saved[14], "数据库类型=SQL SERVER");
    EXPECT_EQ(killed, QStringList{"ravik.EXE"});
}

// 退出 stops the main program and saves nothing; the title-bar close box stops nothing.
TEST_F(TregsqlTest, QuitStopsTheMainProgramWithoutSavingAndCloseBoxStopsNothing)
{
    writeIni(kIniLines);
    {
        TREGSQL form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // Both a box and the type are changed, so an unwanted save would show up in the file
        // comparison.
        child<QLineEdit>(form, "Edit1")->setText("OTHER");
        clickItem(radioItem(form, 1));
        QTest::mouseClick(child<QPushButton>(form, "TeThemeButton3"), Qt::LeftButton);
        EXPECT_FALSE(form.isVisible());
    }
    EXPECT_EQ(readIni(), kIniLines);
    EXPECT_EQ(killed, QStringList{"ravik.EXE"});
    EXPECT_TRUE(prompter->texts().isEmpty());

    // The first form's request must be forgotten, or the check after the close box would see it.
    killed.clear();
    {
        TREGSQL form;
        form.show();
        form.close();
    }
    EXPECT_TRUE(killed.isEmpty());
    EXPECT_EQ(readIni(), kIniLines);
}

// Without ryxo.ini the form still opens (empty boxes, server type), and 保存 fails without
// creating the file or stopping anything.
TEST_F(TregsqlTest, MissingIniFileIsReportedAndSaveWritesNothing)
{
    TREGSQL form;
    // The message comes from the constructor, before the form is shown. The size must be asserted
    // because the next line indexes the first entry.
    ASSERT_EQ(prompter->shown.size(), 1u);
    EXPECT_FALSE(prompter->shown[0].text.isEmpty());
    EXPECT_EQ(child<QLineEdit>(form, "Edit1")->text(), "");
    EXPECT_EQ(child<QLineEdit>(form, "Edit3")->text(), "");
    EXPECT_TRUE(radioItem(form, 0)->isChecked());
    EXPECT_TRUE(child<QPushButton>(form, "TeThemeButton1")->isEnabled());

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    child<QLineEdit>(form, "Edit1")->setText("SERVER02");
    QTest::mouseClick(child<QPushButton>(form, "TeThemeButton4"), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(iniPath()));
    // One message from loading plus one from the failed save; unlike a successful save, the form
    // stays open.
    EXPECT_EQ(prompter->shown.size(), 2u);
    EXPECT_FALSE(prompter->texts().contains("保存成功！请重启系统！"));
    EXPECT_TRUE(killed.isEmpty());
    EXPECT_TRUE(form.isVisible());
}
