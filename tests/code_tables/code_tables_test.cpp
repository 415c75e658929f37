#include "core/code_tables/code_tables.h"
#include "core/code_tables/code_tables_window.h"
#include "core/departments/departments_window.h"
#include "core/fees/fees_window.h"
#include "core/ui/window_registry.h"
#include "core/report/print_capture.h"
#include "core/report/printers.h"
#include "core/ui/code_list_page.h"
#include "core/ui/number_box.h"
#include "core/ui/record_store.h"
#include "tests/code_tables/support.h"
#include "tests/support/screenshots.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

namespace ravik::test {
namespace {

class CodeTablesTest : public DbTest {
protected:
    QVariantMap only(const QString& sql, const Binds& binds = {})
    {
        const QList<QVariantMap> rows = readRecords(db(), sql, binds);
        EXPECT_EQ(rows.size(), 1) << sql.toStdString();
        return rows.value(0);
    }
    int count(const QString& table) { return db().scalar("select count(*) from " + table).toInt(); }
};

// A pick-list text stands for the code before its first "-"; anything else is stored whole.
TEST(CodeBeforeDash, TakesTheCharactersBeforeTheFirstDash)
{
    const struct {
        const char* text;
        const char* code;
    } cases[] = {{"999-农村信用合作社", "999"}, {"2-客户服务中心", "2"}, {"12-a-b", "12"}, {"999", "999"},
                 {"", ""},                     {"-", "-"},             {"-1-x", "-1"},  {"7-", "7"}};
    for (const auto& c : cases)
        EXPECT_EQ(CodeBeforeDash(QString::fromUtf8(c.text)), QString::fromUtf8(c.code)) << c.text;
}

// The water-use type's main path: added, edited and deleted through the window and its dialogs.
TEST_P(CodeTablesTest, WaterUseTypeIsAddedEditedAndDeleted)
{
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    TForm3 w;
    w.show();
    EXPECT_EQ(w.windowTitle(), "基本资料");
    ASSERT_EQ(w.tabs()->count(), 8);
    EXPECT_EQ(w.tabs()->tabText(1), "用水性质");
    CodeListPage* page = w.page("YSXZK");
    ASSERT_EQ(page->rowCount(), 1);

    onNextDialog([](QDialog* d) {
        EXPECT_EQ(d->objectName(), "TYSXZADD");
        EXPECT_EQ(d->windowTitle(), "用水性质新增");
        // the description pick list offers what the table holds
        auto* sm = d->findChild<QComboBox*>("SM");
        ASSERT_TRUE(sm);
        EXPECT_EQ(sm->findText("生活用水"), 0);
        type(d, "YSXZ", "2");
        type(d, "SZHY", "工业");
        type(d, "SFDJ", "3.2");
        type(d, "SM", "工业用水");
        type(d, "SH", "2");
        clickButton(d, "保存");
    });
    clickButton(page, "新增");
    QVariantMap r = only("select * from ysxzk where ysxz='2'");
    EXPECT_EQ(r["szhy"], "工业");
    EXPECT_DOUBLE_EQ(r["sfdj"].toDouble(), 3.2);
    EXPECT_EQ(r["sm"], "工业用水");
    EXPECT_DOUBLE_EQ(r["sh"].toDouble(), 2);
    ASSERT_EQ(page->rowCount(), 2); // shown at once, current
    EXPECT_EQ(page->grid()->item(1, 1)->text(), "工业");
    EXPECT_EQ(page->currentIndex(), 1);

    // A double click edits the current row; the price shows with two decimals.
    onNextDialog([](QDialog* d) {
        EXPECT_EQ(d->objectName(), "TYSXZEDIT");
        EXPECT_EQ(shown(d, "SFDJ"), "3.20");
        EXPECT_EQ(shown(d, "SZHY"), "工业");
        EXPECT_EQ(shown(d, "SH"), "2");
        type(d, "SZHY", "商业");
        type(d, "SFDJ", "4.05");
        clickButton(d, "保存");
    });
    page->grid()->cellDoubleClicked(1, 0);
    r = only("select * from ysxzk where ysxz='2'");
    EXPECT_EQ(r["szhy"], "商业");
    EXPECT_DOUBLE_EQ(r["sfdj"].toDouble(), 4.05);
    EXPECT_EQ(page->grid()->item(1, 1)->text(), "商业");
    EXPECT_EQ(count("ysxzk"), 2);

    // Cancel keeps the row; OK deletes the current row only.
    prompter->answer({false, true});
    clickButton(page, "删除");
    EXPECT_EQ(count("ysxzk"), 2);
    clickButton(page, "删除");
    EXPECT_EQ(count("ysxzk"), 1);
    EXPECT_EQ(only("select * from ysxzk")["ysxz"], "1");
    EXPECT_EQ(page->rowCount(), 1);
    EXPECT_EQ(prompter->texts(), QStringList({"选择确认立即删除或取消退出！", "选择确认立即删除或取消退出！"}));
}

// Guards against 用水单价 being a plain text box: "abc" was taken and refused only on saving,
// which emptied the box; 2.345 was saved as 2.35 without a word; the list showed 1.5 beside 2.35.
// Letters are refused as typed; a price with more decimals than stored stays in the box with its
// notice and is refused by name on saving, nothing written; the list shows two decimals.
TEST_P(CodeTablesTest, WaterPriceBoxRefusesWhatItCannotKeepAndTheListShowsTwoDecimals)
{
    insertRecord(db(), "YSXZK", {{"YSXZ", "2"}, {"SZHY", "工业"}, {"SFDJ", 2.0}, {"SM", "工业用水"}, {"SH", 2.0}});
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    TForm3 w;
    w.resize(900, 420);
    w.show();
    CodeListPage* page = w.page("YSXZK");
    w.tabs()->setCurrentWidget(page);
    onNextDialog([](QDialog* d) {
        type(d, "YSXZ", "3");
        type(d, "SZHY", "特种行业");
        type(d, "SH", "3");
        auto* price = d->findChild<NumberBox*>("SFDJ");
        ASSERT_TRUE(price);
        price->setFocus();
        QTest::keyClicks(price, "abc2.345");
        EXPECT_EQ(price->text(), "2.345");
        EXPECT_EQ(price->notice(), "最多两位小数");
        keepScreenshot(*d, "TYSXZADD_price_refused.png");
        clickButton(d, "保存");
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(price->text(), "2.345"); // kept for the clerk to mend
        price->setFocus();
        QTest::keyClick(price, Qt::Key_Backspace);
        clickButton(d, "保存");
    });
    clickButton(page, "新增");
    EXPECT_EQ(prompter->texts(), QStringList{"用水单价最多两位小数！"});
    EXPECT_DOUBLE_EQ(only("select * from ysxzk where ysxz='3'")["sfdj"].toDouble(), 2.34);
    QStringList prices;
    for (int r = 0; r < page->rowCount(); ++r)
        prices << page->grid()->item(r, 2)->text();
    EXPECT_EQ(prices, QStringList({"1.50", "2.00", "2.34"}));
    keepScreenshot(w, "TForm3_prices.png");
}

// Values a column cannot take are refused with a clear message, nothing is written, and the
// dialog stays open with its inputs — the same on both back ends.
TEST_P(CodeTablesTest, ValuesTheColumnCannotTakeAreRefusedBeforeWriting)
{
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    TForm3 w;
    w.show();
    const struct {
        const char* table;
        const char* column;
        const char* text;
        const char* message;
    } cases[] = {
        {"YSXZK", "YSXZ", "12", "性质代码不能超过1个字符！"},
        {"YSXZK", "SFDJ", "abc", "用水单价必须是数字！"},
        {"YSXZK", "SFDJ", "", "用水单价必须是数字！"}, // a price of 0 shows empty, too
        {"YSXZK", "SH", "", "报表序号必须是数字！"},
        {"WFXZK", "WFXZ", "ab", "性质代码不能超过1个字符！"},
        {"BANKCODE", "CODE", "12345", "银行代码不能超过4个字符！"},
        {"BANKCODE", "BANKNAME", "中国农业银行股份有限公司某某省某某市某某区某某路某某分理处营业", "银行名称不能超过30个字符！"},
        {"YHXZK", "KHXZ", "2.5", "性质代码必须是整数！"},
        {"SKFSK", "SKFS", "99999", "方式代码必须是-32768到32767之间的整数！"},
    };
    for (const auto& c : cases) {
        const QString table = c.table;
        const int before = count(table);
        prompter->shown.clear();
        bool stayedOpen = false;
        onNextDialog([&](QDialog* d) {
            // fill the other inputs with values the table takes
            for (QWidget* input : d->findChildren<QLineEdit*>())
                if (!input->objectName().isEmpty())
                    type(d, input->objectName(), "1");
            type(d, c.column, QString::fromUtf8(c.text));
            clickButton(d, "保存");
            stayedOpen = d->isVisible();
            clickButton(d, "退出");
        });
        w.tabs()->setCurrentWidget(w.page(table));
        clickButton(w.page(table), "新增");
        EXPECT_TRUE(stayedOpen) << c.table << " " << c.column;
        EXPECT_EQ(prompter->texts(), QStringList{QString::fromUtf8(c.message)}) << c.table << " " << c.column;
        EXPECT_EQ(count(table), before) << c.table << " " << c.column;
    }
}

// The bank pick list shows code-name items and stores the code; a code naming no bank shows
// the code and "-" alone.
TEST_P(CodeTablesTest, BankPickListStoresTheCodeBeforeTheDash)
{
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    TForm3 w;
    w.show();
    CodeListPage* page = w.page("BANKCODE");
    onNextDialog([](QDialog* d) {
        EXPECT_EQ(d->objectName(), "TYHADD");
        auto* zryh = d->findChild<QComboBox*>("ZRYH");
        ASSERT_TRUE(zryh);
        ASSERT_EQ(zryh->count(), 1);
        EXPECT_EQ(zryh->itemText(0), "999-农村信用合作社");
        type(d, "BANKNAME", "工商银行");
        type(d, "CODE", "110");
        zryh->setCurrentIndex(0);
        type(d, "ZRZH", "6222001");
        type(d, "SM", "银行划款");
        clickButton(d, "保存");
    });
    clickButton(page, "新增");
    QVariantMap r = only("select * from bankcode where code='110'");
    EXPECT_EQ(r["zryh"], "999");
    EXPECT_EQ(r["iin"], ""); // an empty input writes an empty text
    EXPECT_EQ(r["sm"], "银行划款");

    // A typed text without "-" is stored whole; an empty box stores an empty text.
    for (const char* typed : {"510", ""}) {
        onNextDialog([typed](QDialog* d) {
            EXPECT_EQ(shown(d, "ZRYH"), "999-农村信用合作社");
            type(d, "ZRYH", QString::fromUtf8(typed));
            clickButton(d, "保存");
        });
        page->setCurrentIndex(1);
        r = only("select * from bankcode where code='110'"); // current row before the edit
        clickButton(page, "编辑");
        EXPECT_EQ(only("select * from bankcode where code='110'")["zryh"], QString::fromUtf8(typed));
        // put it back for the next round
        db().exec("update bankcode set zryh='999' where code='110'");
        page->refreshRow(r["rid"].toLongLong());
    }
    db().exec("update bankcode set zryh='123' where code='110'");
    page->refreshRow(r["rid"].toLongLong());
    onNextDialog([](QDialog* d) { EXPECT_EQ(shown(d, "ZRYH"), "123-"); });
    clickButton(page, "编辑");
}

// Size dialogs: an empty number writes 0 when adding and leaves the column alone when editing.
TEST_P(CodeTablesTest, SizeDialogsTreatEmptyNumbersAsTheyShould)
{
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    TForm3 w;
    w.show();
    CodeListPage* page = w.page("SBKJK");
    onNextDialog([](QDialog* d) {
        auto* size = d->findChild<QComboBox*>("SBKJ");
        ASSERT_TRUE(size);
        EXPECT_EQ(size->count(), 13);
        type(d, "SBKJ", "30");
        type(d, "ZDYS", "400");
        clickButton(d, "保存");
    });
    clickButton(page, "新增");
    QVariantMap r = only("select * from sbkjk where sbkj=30");
    EXPECT_DOUBLE_EQ(r["zdys"].toDouble(), 400);
    EXPECT_EQ(r["jbds1"].toInt(), 0);
    EXPECT_FALSE(r["jbds1"].isNull());

    db().exec("update sbkjk set jbds2=7 where sbkj=30");
    page->refreshRow(r["rid"].toLongLong());
    onNextDialog([](QDialog* d) {
        EXPECT_EQ(shown(d, "JBDS1"), "0"); // the edit dialog shows 0
        EXPECT_EQ(shown(d, "ZDYS"), "400");
        type(d, "JBDS2", "");
        type(d, "ZDYS", "450");
        clickButton(d, "保存");
    });
    clickButton(page, "编辑");
    r = only("select * from sbkjk where sbkj=30");
    EXPECT_EQ(r["jbds2"].toInt(), 7);
    EXPECT_DOUBLE_EQ(r["zdys"].toDouble(), 450);

    // Guards against a typed decimal point being dropped (99.5 stored as 995): the ceiling keeps
    // its decimals, a whole-number base refuses them with a message.
    page->refreshRow(r["rid"].toLongLong());
    onNextDialog([](QDialog* d) {
        type(d, "ZDYS", "99.5");
        clickButton(d, "保存");
    });
    clickButton(page, "编辑");
    EXPECT_DOUBLE_EQ(only("select * from sbkjk where sbkj=30")["zdys"].toDouble(), 99.5);
    page->refreshRow(r["rid"].toLongLong());
    onNextDialog([](QDialog* d) {
        EXPECT_EQ(shown(d, "ZDYS"), "99.5");
        type(d, "JBDS1", "1.5");
        clickButton(d, "保存");
    });
    clickButton(page, "编辑");
    EXPECT_EQ(prompter->texts().last(), "单位底数必须是整数！");
    EXPECT_EQ(only("select * from sbkjk where sbkj=30")["jbds1"].toInt(), 0);
}

// A customer-kind row: code typed in "性质代码：", name in "用户性质："; the list shows them under
// their titles. Editing an empty list adds the row.
TEST_P(CodeTablesTest, EditOnAnEmptyListAddsTheRow)
{
    db().exec("delete from yhxzk");
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    TForm3 w;
    w.show();
    CodeListPage* page = w.page("YHXZK");
    ASSERT_EQ(page->rowCount(), 0);
    onNextDialog([](QDialog* d) {
        EXPECT_EQ(d->objectName(), "TYHXZEDIT");
        EXPECT_EQ(shown(d, "KHXZ"), "");
        type(d, "KHXZ", "3");
        type(d, "HZHY", "消防");
        clickButton(d, "保存");
    });
    clickButton(page, "编辑");
    QVariantMap r = only("select * from yhxzk");
    EXPECT_EQ(r["khxz"].toInt(), 3);
    EXPECT_EQ(r["hzhy"], "消防");
    ASSERT_EQ(page->rowCount(), 1);
    EXPECT_EQ(page->grid()->horizontalHeaderItem(0)->text(), "性质名称");
    EXPECT_EQ(page->grid()->item(0, 0)->text(), "消防");
    EXPECT_EQ(page->grid()->item(0, 1)->text(), "3");

    // Delete on an empty list does nothing after the confirmation.
    db().exec("delete from yhxzk");
    page->reload();
    clickButton(page, "删除");
    EXPECT_EQ(prompter->texts(), QStringList{"选择确认立即删除或取消退出！"});
}

// The reading-area dialog offers departments as code-name and stores the code.
TEST_P(CodeTablesTest, ReadingAreaStoresTheDepartmentCode)
{
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    TForm3 w;
    w.show();
    CodeListPage* page = w.page("SFYUAN");
    onNextDialog([](QDialog* d) {
        EXPECT_EQ(shown(d, "BMDM"), "2-客户服务中心");
        type(d, "XILU", "3");
        clickButton(d, "保存");
    });
    clickButton(page, "编辑");
    QVariantMap r = only("select * from sfyuan");
    EXPECT_DOUBLE_EQ(r["xilu"].toDouble(), 3);
    EXPECT_EQ(r["bmdm"], "2");
    EXPECT_EQ(r["cbym"], "抄表员");
}

// The ceiling update sets LSGW of each size's bill rows from the size's ZDYS and leaves rows of
// other sizes alone; Cancel changes nothing.
TEST_P(CodeTablesTest, CeilingUpdateSetsEachSizesBillRows)
{
    const struct {
        const char* meter;
        int size;
        double before;
        double after;
    } rows[] = {{"T00001", 15, 7, 50}, {"T00002", 20, 7, 100}, {"T00003", 15, 9, 50}, {"T00004", 33, 7, 7}};
    for (const auto& r : rows)
        insertRecord(db(), "sf", {{"SBBH", r.meter}, {"SBKJ", r.size}, {"LSGW", r.before}, {"BMDM", "5"}});
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    TForm3 w;
    w.show();
    CodeListPage* page = w.page("SBKJK");
    prompter->answer({false, true});
    clickButton(page, "更新历史最大用水为表径最大用水");
    for (const auto& r : rows)
        EXPECT_DOUBLE_EQ(db().scalar("select lsgw from sf where sbbh=:a", {{":a", r.meter}}).toDouble(), r.before);
    clickButton(page, "更新历史最大用水为表径最大用水");
    for (const auto& r : rows)
        EXPECT_DOUBLE_EQ(db().scalar("select lsgw from sf where sbbh=:a", {{":a", r.meter}}).toDouble(), r.after) << r.meter;
    EXPECT_EQ(prompter->texts(), QStringList({"选择确认修改或取消退出！", "选择确认修改或取消退出！", "修改成功！"}));

    // A size without a ceiling is named before any bill row changes.
    db().exec("update sbkjk set zdys=null where sbkj=450");
    db().exec("update sbkjk set zdys=55 where sbkj=15");
    EXPECT_THROW(UpdateMeterCeilings(db()), UserError);
    EXPECT_DOUBLE_EQ(db().scalar("select lsgw from sf where sbbh='T00001'").toDouble(), 50);
}

// "退出" closes (and frees) the window.
TEST_P(CodeTablesTest, ExitClosesTheWindow)
{
    ScopedAppContext app(settings());
    QPointer<TForm3> w = new TForm3;
    w->show();
    clickButton(w->page("SFBZK"), "退出");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

class CodeTablePrintTest : public CodeTablesTest {
protected:
    void SetUp() override
    {
        CodeTablesTest::SetUp();
        const QString templates = qEnvironmentVariable("RAVIK_TEMPLATES");
        ASSERT_FALSE(templates.isEmpty());
        QDir().mkpath(folder_.file("报表"));
        for (const char* name : {"银行资料表.FR3", "用水性质表.FR3"})
            ASSERT_TRUE(QFile::copy(templates + "/" + QString::fromUtf8(name), folder_.file("报表/") + QString::fromUtf8(name)));
        insertRecord(db(), "BANKCODE", {{"CODE", "110"}, {"BANKNAME", "工商银行"}, {"ZRYH", "999"}, {"ZRZH", "6222001"}});
        insertRecord(db(), "YSXZK", {{"YSXZ", "2"}, {"SZHY", "行政事业"}, {"SFDJ", 3.15}, {"SM", "非居民"}, {"SH", 2.0}});
    }
    ScopedProgramFolder folder_;
    ScopedClock clock_{QDateTime(QDate(2026, 12, 17), QTime(9, 30))};
};

QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable("pdftotext"), {"-enc", "UTF-8", "-layout", pdf, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Both lists print through the PDF printer with every row, the title and the date.
TEST_P(CodeTablePrintTest, ListsPrintTheirRowsToPdf)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    const struct {
        Report (*make)(Db&);
        QStringList texts;
    } prints[] = {
        {bankListReport, {"银行资料明细表", "2026-12-17", "农村信用合作社", "工商银行", "110", "6222001", "银行划款"}},
        {waterUseListReport, {"用水性质明细表", "2026-12-17", "居民", "生活用水", "行政事业", "3.15", "非居民"}},
    };
    for (const auto& p : prints) {
        Report r = p.make(db());
        ASSERT_TRUE(r.exists());
        const QString pdf = r.print(PdfPrinterIndex());
        ASSERT_FALSE(pdf.isEmpty());
        const QString text = pdfText(pdf);
        for (const QString& t : p.texts)
            EXPECT_TRUE(text.contains(t)) << t.toStdString() << "\n" << text.toStdString();
    }
}

// The window's "打印" previews the tab's list with its rows.
TEST_P(CodeTablePrintTest, PrintButtonPreviewsTheTabsList)
{
    ScopedAppContext app(settings());
    report::ScopedPrintCapture capture;
    TForm3 w;
    w.show();
    clickButton(w.page("BANKCODE"), "打印");
    clickButton(w.page("YSXZK"), "打印");
    ASSERT_EQ(capture.documents().size(), 2);
    const report::CapturedDocument& bank = capture.documents()[0];
    EXPECT_EQ(bank.templateName, "银行资料表");
    EXPECT_EQ(bank.target, "preview");
    EXPECT_EQ(bank.text("memo5"), "2026-12-17");
    ASSERT_EQ(bank.rows().size(), 2); // by code: 110, then 999
    const QVariantMap first = bank.rows()[0].values;
    EXPECT_EQ(first.value("bankname", first.value("BANKNAME")).toString(), "工商银行");
    const report::CapturedDocument& water = capture.documents()[1];
    EXPECT_EQ(water.text("memo1"), "用水性质明细表");
    EXPECT_EQ(water.rows().size(), 2);
    EXPECT_FALSE(w.page("SBKJK")->button("打印"));
}

// Enter moves along the inputs in table order and from the last input to "保存".
TEST_P(CodeTablesTest, EnterMovesToTheNextInputAndThenToSave)
{
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    TForm3 w;
    w.show();
    onNextDialog([](QDialog* d) {
        QApplication::setActiveWindow(d);
        QWidget* first = d->findChild<QWidget*>("WFXZ");
        QWidget* last = d->findChild<QWidget*>("WSFL");
        first->setFocus();
        QTest::keyClick(first, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), d->findChild<QWidget*>("SZHY"));
        last->setFocus();
        QTest::keyClick(last, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), d->findChild<QWidget*>("SaveButton"));
    });
    w.tabs()->setCurrentIndex(7);
    clickButton(w.page("WFXZK"), "新增");
    EXPECT_EQ(count("wfxzk"), 1); // Enter on the inputs saved nothing
}

RAVIK_DB_TEST_SUITE(CodeTablesTest);
RAVIK_DB_TEST_SUITE(CodeTablePrintTest);

} // namespace
} // namespace ravik::test

namespace ravik::test {
namespace {

// Guards against a window ending the program when the database cannot be reached as it opens:
// every registered window says why and opens nothing.
TEST(UnreachableDatabase, WindowsSayWhyAndOpenNothing)
{
    QTemporaryDir dir;
    ConnectionSettings gone;
    gone.backend = Backend::Sqlite;
    gone.sqliteFile = dir.filePath("missing/GSData.db");
    gone.createSqliteWhenMissing = false;
    ScopedAppContext ctx(gone);
    ScopedPrompter prompter;
    registerWindow("TForm3", [](QWidget* p) { return new TForm3(p); });
    registerWindow("TFORMBM", [](QWidget* p) { return new TFORMBM(p); });
    registerWindow("TFJFSM", [](QWidget* p) { return new TFJFSM(p); });
    for (const char* name : {"TForm3", "TFORMBM", "TFJFSM"}) {
        EXPECT_EQ(createRegisteredWindow(name, nullptr), nullptr) << name;
    }
    ASSERT_EQ(prompter->texts().size(), 3);
    EXPECT_TRUE(prompter->texts()[0].contains("GSData.db")) << prompter->texts()[0].toStdString();
}

} // namespace
} // namespace ravik::test

namespace ravik::test {
namespace {

class CodeTableEnterTest : public DbTest {};

// Guards against a crash while a new row is saved with Enter (once seen on 用水性质): every tab's
// add dialog is filled and saved with Enter alone, input after input and then on 保存 (the suite
// also runs under the sanitizers).
TEST_P(CodeTableEnterTest, EveryAddDialogIsFilledAndSavedWithEnterAlone)
{
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    TForm3 w;
    w.show();
    for (int tab = 0; tab < codeTables().size(); ++tab) {
        const CodeTableDef& def = codeTables()[tab];
        SCOPED_TRACE(def.tab.toStdString());
        const int before = db().scalar("select count(*) from " + def.table).toInt();
        onNextDialog([](QDialog* d) {
            QApplication::setActiveWindow(d);
            auto* dialog = qobject_cast<RecordDialog*>(d);
            ASSERT_NE(dialog, nullptr);
            for (const InputSpec& input : dialog->inputs()) {
                QWidget* box = dialog->input(input.column);
                box->setFocus();
                type(d, input.column, input.kind == InputKind::Money ? "1.5" : "1");
                QWidget* focused = QApplication::focusWidget();
                QTest::keyClick(focused ? focused : box, Qt::Key_Return);
            }
            ASSERT_EQ(QApplication::focusWidget(), dialog->saveButton());
            QTest::keyClick(dialog->saveButton(), Qt::Key_Return);
        });
        w.tabs()->setCurrentIndex(tab);
        clickButton(w.page(def.table), "新增");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(db().scalar("select count(*) from " + def.table).toInt(), before + 1) << prompter->texts().join(" | ").toStdString();
    }
}

RAVIK_DB_TEST_SUITE(CodeTableEnterTest);

} // namespace
} // namespace ravik::test
