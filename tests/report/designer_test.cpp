// The report designer and its launcher TForm912.
#include "core/report/report_designer.h"
#include "core/report/designer_launcher_window.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace ravik;

namespace {

const QByteArray kTemplate = R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>
<TfrxReport Version="4.7.9" PreviewOptions.Zoom="1" ScriptText.Text="begin&#13;&#10;end.">
  <TfrxDataPage Name="Data" Height="1000" Left="0" Top="0" Width="1000"/>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10" HGuides.Text="">
    <TfrxReportTitle Name="ReportTitle1" Height="120,5" Top="18,89765" Width="718,1107">
      <TfrxMemoView Name="Memo1" Left="20" Top="10" Width="200" Height="30" Custom.Keep="保留" Font.Name="宋体" Font.Height="-16" Text="原标题"/>
      <TfrxFancyView Name="Fancy1" Left="300" Top="10" Width="50" Height="50" Magic="42"/>
    </TfrxReportTitle>
  </TfrxReportPage>
</TfrxReport>
)";

void writeTemplate(const test::ScopedProgramFolder& folder, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(folder.file("报表"));
    QFile f(folder.file("报表/" + name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void drag(QWidget* w, QPoint from, QPoint to)
{
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 3; ++step) {
        const QPointF at = QPointF(from) + QPointF(to - from) * step / 3.0;
        QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

} // namespace

// An object moved with the mouse and given a new text is saved to the template's own file,
// and everything the designer does not know survives the save.
TEST(ReportDesigner, MovedAndEditedObjectIsSavedKeepingUnknownParts)
{
    test::ScopedProgramFolder folder;
    test::ScopedPrompter prompter;
    writeTemplate(folder, "测试单.FR3", kTemplate);
    {
        ReportDesigner d(Report::load("测试单"));
        d.show();
        QWidget* canvas = d.findChild<QWidget*>("canvas");
        ASSERT_NE(canvas, nullptr);
        report::TemplateNode* memo = d.report().object("memo1");
        const QPoint start = d.canvasPoint(d.designRect(*memo).center());
        drag(canvas, start, start + QPoint(30, 15));
        ASSERT_EQ(d.selected(), memo);
        d.findChild<QPlainTextEdit*>("textEdit")->setPlainText("新标题");
        QTest::mouseClick(d.findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        EXPECT_FALSE(d.isModified());
    }
    EXPECT_EQ(prompter->texts(), QStringList{"保存成功！"});
    Report again = Report::load("测试单");
    ASSERT_TRUE(again.exists());
    EXPECT_NEAR(again.object("memo1")->number("Left"), 50, 1e-6);
    EXPECT_NEAR(again.object("memo1")->number("Top"), 25, 1e-6);
    EXPECT_EQ(again.text("memo1"), "新标题");
    EXPECT_EQ(again.object("memo1")->attr("Custom.Keep"), "保留");
    ASSERT_NE(again.object("fancy1"), nullptr);
    EXPECT_EQ(again.object("fancy1")->attr("Magic"), "42");
    EXPECT_EQ(again.object("reporttitle1")->attr("Height"), "120,5");
    EXPECT_EQ(again.model().root().attr("ScriptText.Text"), "begin\r\nend.");
}

// A dragged object stops at its band's edges (outside them it would not print), and 关闭 or
// Esc with unsaved changes asks first; the answer decides whether the window closes.
TEST(ReportDesigner, KeepsObjectsInTheirBandAndAsksBeforeDroppingChanges)
{
    test::ScopedProgramFolder folder;
    test::ScopedPrompter prompter;
    writeTemplate(folder, "测试单.FR3", kTemplate);
    ReportDesigner d(Report::load("测试单"));
    d.show();
    QWidget* canvas = d.findChild<QWidget*>("canvas");
    report::TemplateNode* memo = d.report().object("memo1");
    const QPoint start = d.canvasPoint(d.designRect(*memo).center());
    drag(canvas, start, start + QPoint(-100, 300)); // past the band's left and bottom edges
    EXPECT_NEAR(memo->number("Left"), 0, 1e-6);
    EXPECT_NEAR(memo->number("Top"), 120.5 - 30, 1e-6);
    QTest::keyClick(canvas, Qt::Key_Left);
    EXPECT_NEAR(memo->number("Left"), 0, 1e-6);

    auto* close = d.findChild<QPushButton*>("closeButton");
    prompter->answer({false});
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(prompter->shown.size(), 1u);
    EXPECT_EQ(prompter->shown.back().kind, "confirm");
    prompter->answer({false});
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible());
    prompter->answer({true});
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(prompter->shown.size(), 3u);
    EXPECT_NE(Report::load("测试单").object("memo1")->number("Left"), 0); // nothing was saved
}

// Text and line objects are added with names of their own and can be deleted again; names
// stay unique since code finds objects by them.
TEST(ReportDesigner, AddsAndDeletesTextAndLineObjects)
{
    test::ScopedProgramFolder folder;
    writeTemplate(folder, "测试单.FR3", kTemplate);
    {
        ReportDesigner d(Report::load("测试单"));
        QTest::mouseClick(d.findChild<QPushButton*>("addTextButton"), Qt::LeftButton);
        ASSERT_NE(d.selected(), nullptr);
        EXPECT_EQ(d.selected()->name(), "Memo2");
        auto* name = d.findChild<QLineEdit*>("nameEdit");
        name->setText("memo1"); // taken
        emit name->editingFinished();
        EXPECT_EQ(d.selected()->name(), "Memo2");
        name->setText("金额");
        emit name->editingFinished();
        QTest::mouseClick(d.findChild<QPushButton*>("addLineButton"), Qt::LeftButton);
        EXPECT_EQ(d.selected()->name(), "Line1");
        EXPECT_EQ(d.selected()->tag, "TfrxLineView");
        ASSERT_TRUE(d.selectObject("MEMO1"));
        QTest::mouseClick(d.findChild<QPushButton*>("deleteButton"), Qt::LeftButton);
        EXPECT_EQ(d.selected(), nullptr);
        ASSERT_TRUE(d.save());
    }
    Report again = Report::load("测试单");
    EXPECT_EQ(again.object("memo1"), nullptr);
    ASSERT_NE(again.object("金额"), nullptr);
    EXPECT_EQ(again.object("金额")->parent->name(), "ReportTitle1");
    EXPECT_NE(again.object("line1"), nullptr);
}

// The launcher shows its 29 buttons in rows of four; each opens its template in the designer,
// even with the folder "报表" missing, and says nothing.
TEST(ReportDesignerLauncher, EveryButtonOpensItsTemplateWithoutAMessage)
{
    struct RecordingForm : TForm912 {
        QStringList opened;
        QList<bool> existed;
        void runDesigner(ReportDesigner& d) override
        {
            opened << d.report().filePath();
            existed << d.report().exists();
            EXPECT_TRUE(d.isModal());
            EXPECT_FALSE(d.report().model().pages().isEmpty()); // an empty report gets its A4 page
        }
    };
    test::ScopedProgramFolder folder;
    test::ScopedPrompter prompter;
    RecordingForm form;
    EXPECT_EQ(form.windowTitle(), "报表设计器");
    const QStringList captions = {
        "现金明细表", "现金性质明细表", "委邮单", "发票单", "委邮清单", "卡册正面", "卡册背面", "代收票",
        "历史清单", "催收通知单", "现金通知单", "选定打印表", "查询资料通用报表", "增值票清单", "代收费报表",
        "收款方式报表", "按性质统计报表", "抄表统计报表", "按银行统计报表", "按银行收款方式统计报表",
        "发票使用统计报表", "银行资料表", "用水性质表", "异常表报表", "按性质查询表", "水费收入月报表", "收据单",
        "银行扣款文件名打印", "水量销售及回收报表"};
    form.show();
    for (int i = 0; i < captions.size(); ++i) {
        auto* b = form.findChild<QPushButton*>(QStringLiteral("Button%1").arg(i + 1));
        ASSERT_NE(b, nullptr) << i;
        EXPECT_EQ(b->text(), captions[i]);
        EXPECT_EQ(b->size(), QSize(185, 65));
        if (i % 4) {
            EXPECT_GT(b->x(), form.findChild<QPushButton*>(QStringLiteral("Button%1").arg(i))->x());
        } else if (i) {
            EXPECT_GT(b->y(), form.findChild<QPushButton*>(QStringLiteral("Button%1").arg(i))->y());
        }
        QTest::mouseClick(b, Qt::LeftButton);
    }
    EXPECT_EQ(form.findChildren<QPushButton*>().size(), 29);
    ASSERT_EQ(form.opened.size(), 29);
    EXPECT_FALSE(form.existed.contains(true));
    EXPECT_TRUE(prompter->texts().isEmpty());
    const auto opened = [&](const QString& caption) {
        return form.opened.value(captions.indexOf(caption)).mid(folder.path().size());
    };
    EXPECT_EQ(opened("现金明细表"), "报表/现金明细表.FR3");
    EXPECT_EQ(opened("发票单"), "报表/发票.FR3");
    EXPECT_EQ(opened("收据单"), "报表/收据.FR3");
    EXPECT_EQ(opened("查询资料通用报表"), "报表/查询通用报表.FR3");
    EXPECT_EQ(opened("银行扣款文件名打印"), "报表/划款文件名打印.FR3");
    EXPECT_EQ(opened("按性质查询表"), "报表/按性质查询报表.FR3");
    EXPECT_EQ(form.opened.filter("按性质查询报表.FR3").size(), 1);
    EXPECT_EQ(form.opened.filter("水量销售及回收报表.FR3").size(), 1);
    EXPECT_EQ(form.opened.filter("入账统计报表.FR3").size(), 0);
    EXPECT_FALSE(QDir(folder.file("报表")).exists());
}

// Saving a template that did not exist creates it (and its folder) at the launcher's path.
TEST(ReportDesignerLauncher, SavingAMissingTemplateCreatesIt)
{
    test::ScopedProgramFolder folder;
    {
        ReportDesigner d(Report::load("报表/水量销售及回收报表.FR3"));
        d.addTextObject();
        ASSERT_TRUE(d.save());
    }
    Report again = Report::load("水量销售及回收报表");
    ASSERT_TRUE(again.exists());
    ASSERT_EQ(again.model().pages().size(), 1);
    EXPECT_EQ(again.model().pages()[0]->attr("PaperSize"), "9");
    EXPECT_NE(again.object("memo1"), nullptr);
}

// The designer draws the shipped list template as it prints; the picture is kept beside the
// test for a look.
TEST(ReportDesigner, DrawsTheWaterTypeListPage)
{
    test::ScopedProgramFolder folder;
    QDir().mkpath(folder.file("报表"));
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("RAVIK_TEMPLATES") + "/用水性质表.FR3", folder.file("报表/用水性质表.FR3")));
    ReportDesigner d(Report::load("用水性质表"));
    ASSERT_TRUE(d.report().exists());
    d.selectObject("memo21");
    d.resize(1280, 860);
    d.show();
    const QImage shot = d.grab().toImage();
    shot.save(QDir::current().filePath("designer_用水性质表.png"));
    QWidget* canvas = d.findChild<QWidget*>("canvas");
    const QImage page = canvas->grab().toImage();
    // Paper is white where nothing stands, and the title's text leaves dark pixels.
    EXPECT_EQ(page.pixelColor(d.canvasPoint({30, 900})), QColor(Qt::white));
    const QRectF title = d.designRect(*d.report().object("memo1"));
    int dark = 0;
    for (int x = int(title.left()); x < int(title.right()); ++x)
        for (int y = int(title.top()); y < int(title.bottom()); ++y)
            if (page.pixelColor(d.canvasPoint({double(x), double(y)})).lightness() < 100)
                ++dark;
    EXPECT_GT(dark, 50);
}

// A template that cannot be read (one unescaped "&") is refused with a message naming the file
// and the reason, and is never replaced by an empty report.
TEST(ReportDesignerLauncher, UnreadableTemplateIsRefusedAndKept)
{
    test::ScopedProgramFolder folder;
    test::ScopedPrompter prompter;
    const QByteArray broken = QByteArray(kTemplate).replace("原标题", "甲 & 乙");
    writeTemplate(folder, "发票.FR3", broken);
    struct RecordingForm : TForm912 {
        int opened = 0;
        void runDesigner(ReportDesigner&) override { ++opened; }
    } form;
    form.findChild<QPushButton*>("Button4")->click(); // 发票单
    EXPECT_EQ(form.opened, 0);
    ASSERT_EQ(prompter->texts().size(), 1);
    EXPECT_TRUE(prompter->texts()[0].contains("发票.FR3")) << prompter->texts()[0].toStdString();
    EXPECT_TRUE(prompter->texts()[0].startsWith("无法读取报表模板"));

    // Saving what was not read is refused too, whoever asks.
    Report r = Report::load("发票");
    EXPECT_THROW(r.save(), UserError);
    QFile f(folder.file("报表/发票.FR3"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), broken);
}

// Guards against an English "Cannot create file" reaching the clerk: a template that cannot be
// written says so in Chinese, naming the file, with the system's reason after it.
TEST(ReportDesignerLauncher, FailedSaveSaysSoInChinese)
{
    test::ScopedProgramFolder folder;
    Report r = Report::fromXml(kTemplate, "发票");
    const QString target = folder.file("报表/发票.FR3");
    QDir().mkpath(target); // a folder where the file should go
    try {
        r.saveAs(target);
        ADD_FAILURE() << "saved onto a folder";
    } catch (const UserError& e) {
        EXPECT_TRUE(e.message().startsWith("无法写入文件“" + QDir::toNativeSeparators(target) + "”。操作没有完成，系统报告的原因："))
            << e.message().toStdString();
    }
}

// A band's label on the design page read "ReportTitle1": the band's kind is named in Chinese, a
// second band of a kind by its number.
TEST(ReportDesignerBands, BandLabelsAreChinese)
{
    const struct {
        const char* tag;
        const char* name;
        const char* caption;
    } cases[] = {
        {"TfrxReportTitle", "ReportTitle1", "报表标题"},
        {"TfrxPageHeader", "PageHeader1", "页眉"},
        {"TfrxMasterData", "MasterData1", "主数据"},
        {"TfrxMasterData", "MasterData2", "主数据2"},
        {"TfrxFooter", "Footer1", "数据脚"},
        {"TfrxPageFooter", "PageFooter1", "页脚"},
        {"TfrxReportSummary", "ReportSummary1", "报表合计"},
    };
    for (const auto& c : cases) {
        report::TemplateNode band{QString(c.tag)};
        band.setAttr("Name", c.name);
        EXPECT_EQ(bandCaption(band), QString(c.caption)) << c.name;
    }
}
