// Texts every window shows whole: message-box captions and the file dialog's columns.
#include "core/ui/chinese_ui.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/prompter.h"
#include "tests/support/screenshots.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>

using namespace ravik;

namespace {

class WholeTexts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(installChineseUi(*qApp)); }
};

// Lets events run until the condition holds (a second at most).
void waitUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 50 && !condition(); ++i)
        QTest::qWait(20);
}

} // namespace

// Guards against a narrow message box captioned "…": every box of the prompter leaves the
// window manager room for the whole caption beside its title-bar buttons.
TEST_F(WholeTexts, MessageBoxesShowTheirCaptionWhole)
{
    Prompter::install(nullptr); // the real message boxes
    QApplication::setApplicationDisplayName("供水营业收费管理系统");
    struct Seen {
        QString title;
        int width = 0, captionWidth = 0;
    };
    QList<Seen> seen;
    const auto closeNext = [&](const QString& picture) {
        QTimer::singleShot(0, [&, picture] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            seen << Seen{box->windowTitle(), box->width(), box->fontMetrics().horizontalAdvance(box->windowTitle())};
            test::keepScreenshot(*box, picture);
            box->buttons().first()->click();
        });
    };
    closeNext("message_warn.png");
    warn("修改成功！");
    closeNext("message_plain.png");
    plain("已打印完毕！");
    closeNext("message_confirm.png");
    confirm("删除?");
    ASSERT_EQ(seen.size(), 3);
    for (const Seen& s : seen)
        EXPECT_GE(s.width, s.captionWidth + 160) << s.title.toStdString(); // icon and three buttons beside it
    // No title set by a login (the set-up program): "警告", never the executable's name.
    EXPECT_EQ(seen[1].title, "警告");
    QApplication::setApplicationDisplayName(QString());
}

// Guards against success texts under a warning triangle captioned "警告", a notice under the
// program's bare name with no icon, and a box at the screen's corner: warnings are under "警告",
// information and questions under the system's title with their own icons, and every box -- one
// given no window too -- stands centred on its window.
TEST_F(WholeTexts, MessageBoxesByKindCentredOnTheirWindow)
{
    Prompter::install(nullptr);
    qApp->setProperty("ravikApplicationTitle", QStringLiteral("某某供水有限公司MIS系统"));
    QWidget window;
    window.setWindowTitle("收费");
    window.setGeometry(300, 120, 900, 600);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct Seen {
        QString title;
        QMessageBox::Icon icon;
        QPoint centre;
    };
    QList<Seen> seen;
    const auto closeNext = [&](const QString& picture) {
        QTimer::singleShot(0, [&, picture] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            seen << Seen{box->windowTitle(), box->icon(), box->frameGeometry().center()};
            if (!picture.isEmpty())
                test::keepScreenshot(*box, picture);
            box->buttons().first()->click();
        });
    };
    closeNext("message_info.png");
    info("输入成功!", &window);
    closeNext("");
    plain("本月行至数为空!"); // no window given: the one in front
    closeNext("");
    warn("修改失败！", &window);
    closeNext("message_ask.png");
    ask("是否删除?", &window);
    closeNext("");
    confirm("选择确认删除或取消退出！", &window);
    ASSERT_EQ(seen.size(), 5);
    const QString system = "某某供水有限公司MIS系统";
    const QList<std::pair<QString, QMessageBox::Icon>> wanted = {{system, QMessageBox::Information},
                                                                  {system, QMessageBox::Information},
                                                                  {"警告", QMessageBox::Warning},
                                                                  {system, QMessageBox::Question},
                                                                  {system, QMessageBox::Question}};
    for (int i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].title, wanted[i].first) << i;
        EXPECT_EQ(seen[i].icon, wanted[i].second) << i;
        const QPoint off = seen[i].centre - window.frameGeometry().center();
        EXPECT_LE(off.manhattanLength(), 40) << i << " " << off.x() << "," << off.y();
    }
    qApp->setProperty("ravikApplicationTitle", QVariant());
}

// Guards against a box at the screen's corner when its window is not shown yet (the start-up
// box of an empty database, given over the login form while it connects): it stands in the
// middle of the screen, where the window will open.
TEST_F(WholeTexts, ABoxOfAWindowNotShownYetStandsInTheScreensMiddle)
{
    Prompter::install(nullptr);
    QWidget login;
    login.resize(380, 230); // never shown: the login form before its connection
    QPoint centre;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        centre = box->frameGeometry().center();
        box->buttons().first()->click();
    });
    warn("已连接到数据库服务器，但数据库ryxo中没有数据表！\n按确定进入数据库注册界面，按“创建数据库”建立数据表！", &login);
    const QPoint off = centre - login.screen()->availableGeometry().center();
    EXPECT_LE(off.manhattanLength(), 40) << off.x() << "," << off.y();
}

// Guards against a payment's notice of where its PDF went dying with the payment dialog that
// printed it (the dialog closes as the payment is saved): the notice moves over the window the
// dialog belonged to and stays up, centred there, until the clerk closes it.
TEST_F(WholeTexts, ANoticeGivenOverADialogStaysOnceTheDialogCloses)
{
    Prompter::install(nullptr);
    QWidget counter;
    counter.setGeometry(200, 100, 900, 600);
    counter.show();
    const QString text = "打印的PDF文件已保存为：print/发票_20261218_093000.pdf";
    {
        QDialog payment(&counter);
        payment.setGeometry(700, 400, 300, 200); // away from the counter's middle
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(QTest::qWaitForWindowActive(&payment));
            notice(text); // no window given: the dialog in front
            auto* over = payment.findChild<QMessageBox*>();
            EXPECT_TRUE(over && over->isVisible()) << "the notice stands over the dialog while it is open";
            payment.accept();
        });
        payment.exec();
    }
    QCoreApplication::processEvents();
    QMessageBox* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text() == text)
            shown = box;
    ASSERT_TRUE(shown) << "the notice went with the dialog";
    EXPECT_EQ(shown->parentWidget()->window(), &counter);
    // A window manager places the moved box a moment later.
    const auto off = [&] { return shown->frameGeometry().center() - counter.frameGeometry().center(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return off().manhattanLength() <= 40; }, 1000)) << off().x() << "," << off().y();
    test::keepScreenshot(*shown, "notice_after_payment.png");
    delete shown;
}

// Guards against the file dialog's list reading "Folder" and a size cut to "312…tes": its type
// and size columns are Chinese and wide enough for what they hold.
TEST_F(WholeTexts, FileDialogColumnsAreChineseAndWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("txt"));
    QFile file(dir.filePath("Y250301.TXT"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(312, 'x'));
    file.close();
    QFileDialog dialog(nullptr, QString(), dir.path(), "所有文件(*.*)");
    fitFileDialog(dialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    auto* view = dialog.findChild<QTreeView*>("treeView");
    ASSERT_TRUE(view);
    QAbstractItemModel* model = view->model();
    waitUntil([&] { return model->rowCount(view->rootIndex()) == 2; }); // the folder is read in the background
    ASSERT_EQ(model->rowCount(view->rootIndex()), 2);
    QMap<QString, QStringList> rows;
    for (int r = 0; r < 2; ++r) {
        QStringList cells;
        for (int c = 0; c < 4; ++c)
            cells << model->index(r, c, view->rootIndex()).data().toString();
        rows.insert(cells.first(), cells);
    }
    EXPECT_EQ(rows.value("txt").value(2), "文件夹");
    EXPECT_EQ(rows.value("Y250301.TXT").value(1), "312 字节");
    EXPECT_EQ(rows.value("Y250301.TXT").value(2), "TXT 文件");
    EXPECT_FALSE(rows.value("txt").value(3).contains(QRegularExpression("[A-Za-z]"))) << rows.value("txt").value(3).toStdString();
    QHeaderView* header = view->header();
    QStringList titles;
    for (int c = 0; c < 4; ++c)
        titles << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, QStringList({"名称", "大小", "类型", "修改日期"}));
    for (const QStringList& cells : rows)
        for (int c = 1; c < 4; ++c)
            EXPECT_GE(header->sectionSize(c), header->fontMetrics().horizontalAdvance(cells[c]))
                << cells[c].toStdString() << " is cut";
    test::keepScreenshot(dialog, "file_dialog.png");
}
