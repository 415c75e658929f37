// The collection windows render with seeded data. With RAVIK_SCREENSHOTS set, the pictures are
// kept there (run under xvfb-run with QT_QPA_PLATFORM=xcb to see them as a clerk would).
#include "collection/windows/debit_file_window.h"
#include "collection/windows/sanitation_file_window.h"
#include "collection/windows/bank_return_window.h"
#include "collection/bank_text_files.h"
#include "collection/sent_files.h"
#include "core/ui/prompter.h"

#include <QMessageBox>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include "tests/collection/support.h"
#include "tests/support/screenshots.h"

#include <QComboBox>

namespace ravik::test {
namespace {

class ScreenshotTest : public DbTest {
protected:
    void grab(QWidget& w, const QString& file)
    {
        w.show();
        keepScreenshot(w, file);
    }
};

TEST_P(ScreenshotTest, WindowsRenderWithSeededData)
{
    if (GetParam() != Backend::Sqlite)
        GTEST_SKIP() << "one back end is enough for pictures";
    FileFolders files;
    insertRow(db(), "BANKCODE", {{"CODE", "301"}, {"BANKNAME", "邮政储蓄银行"}, {"ZRYH", "100"}, {"SM", "银行划款"}});
    for (int i = 0; i < 4; ++i)
        insertRow(db(), "sf", {{"SBBH", QString("00010%1").arg(i)}, {"YHZH", QString("622200%1").arg(i)}, {"KHQC", "张三"},
                               {"SSJE", 12.5 + i}, {"KHYH", "301"}, {"SKFS", 1}, {"SFBZ", 0}, {"BMDM", "2"}});
    ScopedAppContext app(settings());
    TForm20 debit;
    debit.bankBox()->setCurrentText("邮政储蓄银行");
    grab(debit, "TForm20.png");
    TForm200902 month;
    grab(month, "TForm200902.png");

    // the return window after reading a postal file, before posting
    ScopedPrompter prompter;
    prompter->answer({false});
    writeFile(files.file("YZ.TXT"), "05000100 622200000000000100" + padRight(toGbk("张三"), 10) + "      12.50V\r\n"
                                        + "05000101 6222001           " + padRight(toGbk("张三"), 10) + "      13.50X\r\n");
    // The question for a file that left txt/, as the clerk's box shows it (a long path wraps).
    SentFile gone;
    gone.name = "YZ150905.TXT";
    gone.kind = "YZ";
    gone.station = "营业厅收费2号机";
    gone.path = files.file("txt/YZ150905.TXT");
    gone.written = QDateTime(QDate(2015, 9, 5), QTime(10, 0));
    gone.departmentCode = "2";
    gone.held = 43962;
    gone.heldAmount = *Money::parse(QStringLiteral("8178096.48"), Rounding::HalfAwayFromZero);
    QMessageBox box(QMessageBox::Question, "警告", GoneFileQuestion(gone), QMessageBox::Yes | QMessageBox::No);
    fitCaption(box);
    grab(box, "GoneFileQuestion.png");
    EXPECT_GT(box.width(), 0);

    TForm22 returns;
    returns.findChild<QComboBox*>("ComboBox1")->setCurrentText("邮政储蓄银行");
    returns.findChild<QLineEdit*>("Edit1")->setText(files.file("YZ.TXT"));
    QTest::mouseClick(returns.findChild<QPushButton*>("TeThemeButton1"), Qt::LeftButton);
    grab(returns, "TForm22.png");
}

RAVIK_DB_TEST_SUITE(ScreenshotTest);

} // namespace
} // namespace ravik::test
