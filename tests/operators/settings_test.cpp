#include "core/config/ini_file.h"
#include "core/settings/system_settings.h"
#include "core/settings/system_settings_window.h"
#include "core/settings/theme_window.h"
#include "core/ui/chinese_ui.h"
#include "tests/operators/test_helpers.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace ravik;

namespace {

// MT of the department's rows by kind, in the order they were appended.
QList<QPair<QString, QString>> departmentRows(Db& db, const QString& dept)
{
    QList<QPair<QString, QString>> rows;
    QSqlQuery q = db.query("select sm, mt from base where bmdm=:a order by rid", {{":a", dept}});
    while (q.next())
        rows << qMakePair(q.value(0).toString(), q.value(1).toString());
    return rows;
}

void writeIniFile(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
}

} // namespace

class SettingsTest : public test::DbTest {};

// A department without settings rows gets the defaults appended once; the boxes keep their own
// texts until saved, and saving writes the boxes back.
TEST_P(SettingsTest, FirstOpeningAppendsDefaultsOnceAndSavingWritesThemBack)
{
    test::ScopedProgramFolder folder;
    writeIniFile(folder.file("ryxo.ini"));
    test::ScopedAppContext ctx(settings(), "7");
    ctx.ctx.Ini.DbServer = "srv";
    ctx.ctx.Ini.StationName = "二号机";
    ctx.ctx.Ini.AutoLateFee = "true";
    ctx.ctx.Ini.AutoShutdown = "TRUE";
    test::ScopedPrompter prompter;

    const QList<QPair<QString, QString>> appended{
        {"水费滞纳金", "是"}, {"排污费滞纳金", "是"}, {"卫生费滞纳金", "是"}, {"治安费滞纳金", "是"},
        {"关机时间", "23:00"}, {"最少滞纳金", "0"},  {"滞纳金率", "0"}};
    {
        TForm63 w;
        EXPECT_EQ(departmentRows(db(), "7"), appended);
        EXPECT_EQ(w.findChild<QLineEdit*>("MaskEdit2")->text(), "21:00");
        EXPECT_EQ(w.findChild<QLineEdit*>("Edit12")->text(), "0.01");
        EXPECT_EQ(w.findChild<QLineEdit*>("Edit9")->text(), "0");
        for (int k = 1; k <= 4; ++k)
            EXPECT_TRUE(w.findChild<QCheckBox*>(QString("CheckBox%1").arg(k))->isChecked()) << k;
        EXPECT_TRUE(w.findChild<QRadioButton*>("RadioGroup7_1")->isChecked());
        EXPECT_TRUE(w.findChild<QCheckBox*>("CheckBox8")->isChecked());
        EXPECT_FALSE(w.findChild<QCheckBox*>("CheckBox7")->isChecked()); // only lower-case "true" counts
    }
    TForm63 w; // a second opening appends nothing
    EXPECT_EQ(departmentRows(db(), "7").size(), appended.size());
    EXPECT_EQ(w.findChild<QLineEdit*>("MaskEdit2")->text(), "23:00");

    w.findChild<QCheckBox*>("CheckBox2")->setChecked(false);
    w.findChild<QLineEdit*>("Edit9")->setText("5");
    w.findChild<QCheckBox*>("CheckBox6")->setChecked(true);
    w.findChild<QRadioButton*>("RadioGroup7_0")->setChecked(true);
    EXPECT_EQ(appContext().Ini.PhoneQuery, "true"); // at once, before saving
    EXPECT_EQ(appContext().Ini.StationName, "一号机");
    w.findChild<QPushButton*>("TeThemeButton4")->click();
    EXPECT_EQ(prompter->texts(), QStringList({settings_text::kSaved}));
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(departmentRows(db(), "7"),
              (QList<QPair<QString, QString>>{{"水费滞纳金", "是"}, {"排污费滞纳金", "否"}, {"卫生费滞纳金", "是"},
                                               {"治安费滞纳金", "是"}, {"关机时间", "23:00"}, {"最少滞纳金", "0"},
                                               {"滞纳金率", "5"}}));
    const IniValues ini = LoadIniValues(folder.path());
    EXPECT_EQ(ini.StationName, "一号机");
    EXPECT_EQ(ini.AutoShutdown, "TRUE");
    EXPECT_EQ(ini.PhoneQuery, "true");
    EXPECT_EQ(ini.AutoLateFee, "true");
    EXPECT_EQ(ini.DbServer, "srv");
    // Department 2's seeded rows are untouched.
    EXPECT_EQ(db().scalar("select mt from base where bmdm='2' and sm=:s", {{":s", "排污费滞纳金"}}).toString(), "否");
}

// A switch row with another value shows clear and is overwritten; without ryxo.ini the value rows
// are saved, the switch rows are not, and the window stays open.
TEST_P(SettingsTest, SaveWithoutIniKeepsValueRowsOnly)
{
    test::ScopedProgramFolder folder; // no ryxo.ini in it
    test::ScopedAppContext ctx(settings(), "2");
    db().exec("update base set mt='也许' where sm=:s and bmdm='2'", {{":s", "卫生费滞纳金"}});
    test::ScopedPrompter prompter;
    TForm63 w;
    EXPECT_FALSE(w.findChild<QCheckBox*>("CheckBox3")->isChecked());
    EXPECT_EQ(w.findChild<QLineEdit*>("Edit12")->text(), "0.01"); // the seeded row of department 2
    w.findChild<QCheckBox*>("CheckBox1")->setChecked(true);
    w.findChild<QLineEdit*>("Edit12")->setText("0.5");
    w.findChild<QPushButton*>("TeThemeButton4")->click();
    ASSERT_EQ(prompter->texts().size(), 1);
    EXPECT_NE(prompter->texts().first(), settings_text::kSaved);
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_EQ(db().scalar("select mt from base where bmdm='2' and sm=:s", {{":s", "最少滞纳金"}}).toString(), "0.5");
    EXPECT_EQ(db().scalar("select mt from base where bmdm='2' and sm=:s", {{":s", "水费滞纳金"}}).toString(), "否");

    writeIniFile(folder.file("ryxo.ini"));
    w.findChild<QPushButton*>("TeThemeButton4")->click();
    EXPECT_EQ(prompter->texts().last(), settings_text::kSaved);
    EXPECT_EQ(db().scalar("select mt from base where bmdm='2' and sm=:s", {{":s", "水费滞纳金"}}).toString(), "是");
    EXPECT_EQ(db().scalar("select mt from base where bmdm='2' and sm=:s", {{":s", "卫生费滞纳金"}}).toString(), "否");
}

// Guards against values the month-end and the settlement cannot use later being saved with
// "保存成功！": each is refused with a message naming it, nothing is written, the window stays open.
TEST_P(SettingsTest, UnusableValuesAreRefusedWhereTheyAreTyped)
{
    test::ScopedProgramFolder folder;
    writeIniFile(folder.file("ryxo.ini"));
    test::ScopedAppContext ctx(settings(), "2");
    test::ScopedPrompter prompter;
    TForm63 w;
    const QStringList before = test::snapshot(db(), "base");
    const struct {
        const char* box;
        const char* text;
        const char* message;
    } cases[] = {{"Edit9", "abc", "滞纳金率“abc”"}, {"Edit9", "1e30", "滞纳金率“1e30”"}, {"Edit9", "-1", "滞纳金率“-1”"},
                 {"MaskEdit2", "99:00", "关机时间“99:00”"}, {"MaskEdit2", "2", "关机时间“2:”"},
                 {"Edit12", "x", "最少滞纳金“x”"}};
    for (const auto& c : cases) {
        TForm63 form;
        form.findChild<QLineEdit*>(c.box)->setText(QString::fromUtf8(c.text));
        form.findChild<QPushButton*>("TeThemeButton4")->click();
        ASSERT_FALSE(prompter->texts().isEmpty());
        EXPECT_TRUE(prompter->texts().last().startsWith(QString::fromUtf8(c.message))) << prompter->texts().last().toStdString();
        EXPECT_NE(form.result(), QDialog::Accepted);
    }
    EXPECT_EQ(test::snapshot(db(), "base"), before);
}

RAVIK_DB_TEST_SUITE(SettingsTest);

// The theme window empties ryxo.txt only when it exists.
TEST(ThemeWindow, SaveEmptiesTheFileAndMakesItWhenMissing)
{
    test::ScopedProgramFolder folder;
    test::ScopedPrompter prompter;
    TForm908 w;
    w.findChild<QPushButton*>("TeThemeButton1")->click();
    EXPECT_EQ(prompter->texts(), QStringList{"保存成功！"});
    EXPECT_TRUE(QFile::exists(folder.file("ryxo.txt")));

    QFile f(folder.file("ryxo.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    w.findChild<QPushButton*>("TeThemeButton1")->click();
    EXPECT_EQ(prompter->texts().last(), "保存成功！");
    EXPECT_EQ(QFileInfo(folder.file("ryxo.txt")).size(), 0);

    // A folder that cannot take the file: the system's message, no success.
    QFile::remove(folder.file("ryxo.txt"));
    QDir().mkpath(folder.file("ryxo.txt"));
    w.findChild<QPushButton*>("TeThemeButton1")->click();
    EXPECT_NE(prompter->texts().last(), "保存成功！");
}

// Guards against English standard texts under Chinese questions ("选择确认…或取消" over OK/Cancel):
// with the program's Chinese set-up the standard buttons read 确定/取消 and the face is the
// simplified-Chinese one. The pictures are kept beside the test for a look.
TEST(ChineseUi, StandardButtonsAndFacesAreSimplifiedChinese)
{
    const QFont before = QApplication::font();
    ASSERT_TRUE(installChineseUi(*qApp)) << "Qt's Chinese translation is missing (qt6-translations-l10n)";
    EXPECT_EQ(QApplication::font().families().value(0), "Noto Sans CJK SC");
    QMessageBox question(QMessageBox::Question, "警告", "选择确认要退出系统或取消！", QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(question.button(QMessageBox::Ok)->text(), "确定");
    EXPECT_EQ(question.button(QMessageBox::Cancel)->text(), "取消");
    QMessageBox yesNo(QMessageBox::Question, "警告", "是否继续？", QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(yesNo.button(QMessageBox::Yes)->text(), "是(&Y)");
    EXPECT_EQ(yesNo.button(QMessageBox::No)->text(), "否(&N)");
    question.show();
    question.grab().save(QDir::current().filePath("question_box.png"));
    QMessageBox refusal(QMessageBox::Warning, "警告", "滞纳金率“abc”不是0到100之间的数字，请重新输入！", QMessageBox::Ok);
    refusal.show();
    refusal.grab().save(QDir::current().filePath("settings_refusal.png"));
    QApplication::setFont(before);
}
