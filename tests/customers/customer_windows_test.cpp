// The customer maintenance window, the browser and the detail view, offscreen, on both back ends.
#include "accounts/windows/customer_detail_window.h"
#include "accounts/windows/customer_browse_window.h"
#include "accounts/windows/customer_maintenance_window.h"
#include "core/report/print_capture.h"
#include "core/ui/record_store.h"
#include "core/ui/window_registry.h"
#include "tests/code_tables/support.h"
#include "tests/customers/customer_rows.h"
#include "tests/support/screenshots.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QApplication>
#include <QTableView>
#include <QTableWidget>

namespace ravik {
namespace {

using test::DbTest;
using test::insertBillRow;

class CustomerWindowsTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        context_ = std::make_unique<test::ScopedAppContext>(settings());
        db().exec("delete from sf");
    }

    qint64 bill(const char* sbbh, int route, int pos, QVariantMap more = {})
    {
        more.insert("SBBH", sbbh);
        more.insert("XLBH", route);
        more.insert("WJBH", pos);
        return insertBillRow(db(), more);
    }

    QStringList listed(const CustomerListWindow& w)
    {
        QStringList out;
        for (int i = 0; i < w.grid()->model()->rowCount(); ++i)
            out << w.grid()->model()->values(i).value("sbbh").toString().trimmed();
        return out;
    }

    int mark(qint64 rid) { return db().scalar("select SELE from sf where rid = :r", {{":r", rid}}).toInt(); }

    std::unique_ptr<test::ScopedAppContext> context_;
    test::ScopedPrompter prompter_;
};

// The window opens on the first route below position 500; Enter searches and fills the history;
// a double click lists the row's neighbourhood with the row still current.
TEST_P(CustomerWindowsTest, SearchHistoryAndNeighbourhood)
{
    bill("000001", 3, 10);
    bill("000002", 3, 600);
    bill("000003", 5, 150);
    bill("000004", 5, 40);
    bill("000005", 5, 350);
    bill("000006", 2, 1, {{"BMDM", "3"}});
    TForm2 w;
    EXPECT_EQ(listed(w), QStringList{"000001"});
    EXPECT_EQ(w.grid()->footer()->item(0, 1)->text(), "总户数：");
    EXPECT_EQ(w.grid()->footer()->item(0, 2)->text(), "1");

    test::type(&w, "ComboBox1", "5");
    QTest::keyClick(w.searchBox()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(listed(w), (QStringList{"000004", "000003", "000005"}));
    EXPECT_EQ(appContext().SearchHistory.first(), "5");
    EXPECT_EQ(w.searchBox()->itemText(0), "5");
    EXPECT_EQ(w.searchBox()->count(), 50);

    w.grid()->setCurrentRow(1); // position 150
    w.showRouteNeighbours();
    EXPECT_EQ(listed(w), (QStringList{"000004", "000003", "000005"}));
    EXPECT_EQ(w.currentRow().value("sbbh").toString(), "000003");
    w.grid()->setCurrentRow(0); // position 40: 350 is out of reach
    w.showRouteNeighbours();
    EXPECT_EQ(listed(w), (QStringList{"000004", "000003"}));
}

// The first four columns stay in view over the grid when it scrolls sideways, on the same rows.
TEST_P(CustomerWindowsTest, FirstFourColumnsStayInView)
{
    for (int i = 1; i <= 60; ++i)
        bill(qPrintable(QString("%1").arg(i, 6, 10, QChar('0'))), 3, i);
    TForm2 w;
    w.resize(700, 400);
    w.show();
    QApplication::processEvents();
    auto* view = w.grid()->view();
    auto* frozen = w.findChild<QTableView*>("FrozenColumns");
    ASSERT_NE(frozen, nullptr);
    EXPECT_TRUE(frozen->isVisible());
    int width = 0;
    for (int c = 0; c < 4; ++c) {
        EXPECT_FALSE(frozen->isColumnHidden(c));
        width += view->columnWidth(c);
    }
    EXPECT_TRUE(frozen->isColumnHidden(4));
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    view->verticalScrollBar()->setValue(20);
    QApplication::processEvents();
    EXPECT_EQ(frozen->width(), width);
    EXPECT_EQ(frozen->horizontalHeader()->height(), view->horizontalHeader()->height());
    EXPECT_EQ(frozen->verticalScrollBar()->value(), 20);
    if (const QString dir = qEnvironmentVariable("RAVIK_SCREENSHOTS"); !dir.isEmpty())
        w.grab().save(QDir(dir).filePath("TForm2_scrolled.png"));
    w.grid()->setCurrentRow(30);
    EXPECT_EQ(frozen->currentIndex().row(), 30);
}

// "修改" warns by the charge state; an unread row warns about the missing reading whatever its
// state; an empty list says so.
TEST_P(CustomerWindowsTest, ModifyWarnings)
{
    bill("000001", 1, 1, {{"SFBZ", 2}, {"BYXD", -1}, {"SSJE", 12.345}, {"SBKJ", 20}});
    bill("000002", 1, 2, {{"SFBZ", 2}, {"BYXD", 30}});
    bill("000003", 1, 3, {{"SFBZ", 0}, {"BYXD", 30}});
    bill("000004", 1, 4, {{"SFBZ", 8}, {"BYXD", 30}});
    TForm2 w;
    prompter_->answer({false, false});
    for (int r = 0; r < 4; ++r) {
        w.grid()->setCurrentRow(r);
        w.prepareModify();
    }
    EXPECT_EQ(prompter_->texts(), (QStringList{"已收欠费但本月未有行至数!选择确认更改或取消退出！",
                                               "已收现金!选择确认更改或取消退出！"}));
    w.grid()->setCurrentRow(0);
    w.prepareModify();
    EXPECT_EQ(w.AmountAtOpen.format00(), "12.35");
    EXPECT_EQ(w.MeterSizeAtOpen, "20");

    db().exec("delete from sf");
    TForm2 empty;
    prompter_->shown.clear();
    empty.prepareModify();
    empty.showDetail();
    EXPECT_EQ(prompter_->texts(), (QStringList{"记录不存在！", "无记录不存在！"}));
}

// Confirming highlighted rows marks those rows by their identity, never another department's row
// with the same meter number; clearing unmarks every department; marking the list says "OK".
TEST_P(CustomerWindowsTest, MarksFollowTheRowsThemselves)
{
    const qint64 a = bill("000001", 1, 1);
    const qint64 b = bill("000002", 1, 2);
    const qint64 c = bill("000003", 1, 3);
    const qint64 other = bill("000001", 1, 1, {{"BMDM", "3"}, {"SELE", 1}});
    TForm2 w;
    QItemSelectionModel* sel = w.grid()->view()->selectionModel();
    sel->select(w.grid()->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sel->select(w.grid()->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w.markHighlighted(true);
    EXPECT_EQ((QList<int>{mark(a), mark(b), mark(c), mark(other)}), (QList<int>{1, 0, 1, 1}));
    EXPECT_EQ(w.grid()->model()->data(w.grid()->model()->index(2, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));

    w.markHighlighted(false);
    EXPECT_EQ((QList<int>{mark(a), mark(c), mark(other)}), (QList<int>{0, 0, 1}));

    w.listMarked();
    EXPECT_EQ(w.grid()->model()->rowCount(), 1); // every department's marks
    w.clearMarks();
    EXPECT_EQ(mark(other), 0);
    EXPECT_EQ(w.grid()->model()->rowCount(), 0);

    w.runList(defaultCustomerList(w.db(), "2"));
    w.markAllListed();
    EXPECT_EQ((QList<int>{mark(a), mark(b), mark(c), mark(other)}), (QList<int>{1, 1, 1, 0}));
    EXPECT_EQ(prompter_->texts(), QStringList{"OK"});
}

// The marked-rows print lists every marked row of every department with their count.
TEST_P(CustomerWindowsTest, PrintSelectedRowsListsEveryMarkedRow)
{
    bill("000001", 1, 1, {{"SELE", 1}, {"YHMC", "张三"}});
    bill("000002", 1, 2);
    bill("000003", 1, 1, {{"SELE", 1}, {"BMDM", "3"}});
    test::ScopedProgramFolder folder;
    QDir().mkpath(folder.file("报表"));
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("RAVIK_TEMPLATES") + "/选定打印表.FR3", folder.file("报表/选定打印表.FR3")));
    TForm2 w;
    report::ScopedPrintCapture capture;
    w.PrintSelectedRows();
    ASSERT_EQ(capture.documents().size(), 1);
    const report::CapturedDocument& d = capture.documents().first();
    EXPECT_EQ(d.target, "preview");
    EXPECT_EQ(d.text("memo17"), "2");
    ASSERT_EQ(d.rows().size(), 2);
    EXPECT_EQ(d.rows()[0].values.value("YHMC").toString(), "张三");
}

// The browser searches without the pinyin code and opens its detail view even on an empty list.
TEST_P(CustomerWindowsTest, BrowserSearchAndEmptyDetail)
{
    bill("000001", 1, 1, {{"SWDJH", "ZSAN"}, {"YHMC", "张三"}, {"XFSB", "XF01"}});
    TForm19 w;
    QString fireMeter;
    test::onNextDialog([&](QDialog* d) { fireMeter = static_cast<CustomerDetailView*>(d)->valueText("所属消防表："); });
    w.showDetail();
    EXPECT_EQ(fireMeter, "XF01");
    // 打印 has nothing to print: not a button that answers nothing.
    EXPECT_FALSE(w.findChild<QPushButton*>("SpeedButton5")->isEnabled());

    test::type(&w, "ComboBox1", "zsan");
    test::clickButton(&w, "搜索");
    EXPECT_EQ(w.grid()->model()->rowCount(), 0) << prompter_->texts().join("|").toStdString() << w.grid()->model()->query().sql.toStdString(); // no pinyin code here
    EXPECT_EQ(appContext().SearchHistory.first(), "zsan");
    test::type(&w, "ComboBox1", "张");
    test::clickButton(&w, "搜索"); // two bytes, not a route: the list stays
    EXPECT_EQ(w.grid()->model()->rowCount(), 0);

    db().exec("delete from sf");
    TForm19 empty;
    QString name = "unset", title;
    test::onNextDialog([&](QDialog* d) {
        name = static_cast<CustomerDetailView*>(d)->valueText("用户名称：");
        title = d->windowTitle();
    });
    empty.showDetail();
    EXPECT_EQ(name, "");
    EXPECT_EQ(title, "资料浏览");
}

// The browser shows amounts with cents and prices with their decimals, and its row numbers whole
// from 10 on.
TEST_P(CustomerWindowsTest, BrowserShowsCentsAndWholeRowNumbers)
{
    for (int i = 1; i <= 12; ++i)
        bill(qPrintable(QString("%1").arg(i, 6, 10, QChar('0'))), 3, i, {{"SSJE", 436.5}, {"SFDJ", 2.345}, {"ZNJ", 0.0}});
    TForm19 w;
    w.resize(1000, 600);
    test::type(&w, "ComboBox1", "3");
    test::clickButton(&w, "搜索");
    ASSERT_EQ(w.grid()->model()->rowCount(), 12);
    w.show();
    QApplication::processEvents();
    QAbstractItemModel* m = w.grid()->view()->model();
    QStringList captions;
    for (int c = 0; c < m->columnCount(); ++c)
        captions << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(m->index(11, int(captions.indexOf("实收金额"))).data().toString(), "436.50");
    EXPECT_EQ(m->index(11, int(captions.indexOf("单价"))).data().toString(), "2.345");
    EXPECT_EQ(m->index(11, int(captions.indexOf("违约金"))).data().toString(), "0.00");
    EXPECT_EQ(w.grid()->footer()->item(0, int(captions.indexOf("实收金额")))->text(), "5238.00");
    QHeaderView* rows = w.grid()->view()->verticalHeader();
    EXPECT_GE(rows->width(), rows->fontMetrics().horizontalAdvance("12") + 6);
    EXPECT_EQ(w.grid()->footer()->verticalHeader()->width(), rows->width());
    test::keepScreenshot(w, "TForm19.png");
}

// The detail view's texts: the plain, "0.00" and fixed-point forms, the computed water charge, the
// looked-up names, the fee captions, and the rows each member leaves out.
TEST_P(CustomerWindowsTest, DetailViewTexts)
{
    db().exec("insert into YSXZK (YSXZ, SZHY) values ('Q', '测试用水')");
    const QVariantMap row = readRecord(db(), "sf",
        bill("000001", 7, 1, {{"YHMC", "张三"}, {"YSXZ", "Q"}, {"SFBZ", 2}, {"ZNJ", 1.5}, {"QFSL", 10}, {"SSSL", 12.5},
                              {"BYYS", 10}, {"SFDJ", 1.5}, {"BYSF", 99}, {"XFJE", 2}, {"XFQF", 0.5}, {"sfzh", "110101"},
                              {"WSCLF", 3}, {"AQQF", 4.5}, {"LHRQ", db().dateValue(QDate(2015, 3, 1))}}));
    context_->ctx.FeeNames = {"污水处理费", "卫生费", "", ""};
    TForm89 view(row, nullptr);
    const QList<QPair<const char*, const char*>> expected = {
        {"用户名称：", "张三"}, {"线路编号：", "7"}, {"用水性质：", "测试用水"}, {"收费状况：", "已收现金"},
        {"违约金额：", "1.50"}, {"欠费水量：", "10.00"}, {"实收水量：", "12.5"}, {"本月水费：", "15.00"},
        {"消防水费：", "2.50"}, {"用水单价：", "1.50"}, {"收费金额：", "0.00"}, {"身份证号：", "110101"},
        {"污水处理费：", "3.00"}, {"治安欠费：", "4.50"}, {"卫生费：", "0.00"}, {"立户日期：", "2015-03-01"},
        {"用户性质：", ""}};
    for (const auto& [caption, text] : expected)
        EXPECT_EQ(view.valueText(QString::fromUtf8(caption)), QString::fromUtf8(text)) << caption;
    EXPECT_EQ(view.captionText("污水处理费："), "污水处理费:");
    EXPECT_EQ(view.captionText("卫生欠费："), "卫生费欠费:");
    EXPECT_EQ(view.captionText("治安费："), ":"); // a missing fee name leaves the bare colon
    EXPECT_EQ(view.windowTitle(), "资料明细");

    TForm999 counter(row, nullptr);
    EXPECT_EQ(counter.valueText("身份证号："), "");
    TForm90 journal(row, nullptr);
    EXPECT_EQ(journal.valueText("用户名称："), "张三");
    EXPECT_EQ(journal.valueText("收费状况："), "");
    EXPECT_EQ(journal.valueText("违约金额："), "1.50");
    EXPECT_EQ(journal.captionText("治安费："), "治安费：");

    QVariantMap ten = row;
    ten.insert("sssl", 10.0);
    ten.insert("znj", 0.0);
    ten.insert("sfdj", 1.567);
    const TForm889 other(ten, nullptr);
    EXPECT_EQ(other.valueText("实收水量："), "10");
    // Money with its cents, 0 too; a price with the decimals it has, as the invoice prints it.
    EXPECT_EQ(other.valueText("违约金额："), "0.00");
    EXPECT_EQ(other.valueText("用水单价："), "1.567");
}

// "查询" runs the filter's accepted conditions over every department, marks the rows when asked,
// and lists them by route and position.
TEST_P(CustomerWindowsTest, CustomQueryReplacesTheListAndMarks)
{
    const qint64 a = bill("000001", 2, 5, {{"YHMC", "张三"}});
    const qint64 b = bill("000002", 1, 9, {{"YHMC", "张四"}, {"BMDM", "3"}});
    const qint64 c = bill("000003", 1, 1, {{"YHMC", "李五"}});
    TForm2 w;
    test::onNextDialog([](QDialog* d) {
        auto* f = static_cast<TiForm*>(d);
        auto* field = d->findChild<QComboBox*>("ComboBox2");
        field->setCurrentIndex(field->findText("用户名称"));
        auto* op = d->findChild<QComboBox*>("ComboBox3");
        op->setCurrentIndex(op->findText("包含"));
        d->findChild<QComboBox*>("ComboBox4")->setEditText("张");
        d->findChild<QCheckBox*>("CheckBox1")->setChecked(true);
        f->addCondition();
        f->search();
    });
    w.RunCustomQuery();
    EXPECT_EQ(listed(w), (QStringList{"000002", "000001"}));
    EXPECT_TRUE(w.SelectQueriedRows);
    EXPECT_EQ((QList<int>{mark(a), mark(b), mark(c)}), (QList<int>{1, 1, 0}));
}

RAVIK_DB_TEST_SUITE(CustomerWindowsTest);

} // namespace
} // namespace ravik
