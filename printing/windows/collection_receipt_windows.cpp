/*
 * One implementation serves two kinds of collection receipt, for the windows and for their reprint
 * dialogs. The Kind given at construction is passed to the collection_receipts calls that load,
 * print, list and reprint, while captions and limits come from the small subclasses. In a run the
 * window is the ReceiptHost for its current row; in a reprint an ItemHost stands in with the
 * picked row. Both ways of printing draw on the window's number box, whose text goes back to the
 * department's counter in the destructor.
 */
#include "printing/windows/collection_receipt_windows.h"

#include "core/app_context.h"
#include "core/db/counter.h"
#include "core/platform/clock.h"
#include "core/ui/prompter.h"
#include "printing/document_numbers.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace ravik {

using collection_receipts::Kind;

// The config passes straight to the base class, so the two subclasses need no code of their own
// beyond their settings.
CollectionReceiptWindow::CollectionReceiptWindow(Kind kind, const BatchPrintConfig& config, const QString& unprintedCaption,
                                                 const QString& totalCaption, const QString& printingCaption, QWidget* parent)
    : BatchPrintWindow(config, parent)
    , kind_(kind)
    , db_(std::make_unique<Db>(appContext().Connection))
    , dept_(appContext().DepartmentCode)
    , date_(Clock::instance().today())
    , month_(CurrentDocumentMonth())
{
    auto* form = new QFormLayout;
    unprinted_ = new QLabel(QStringLiteral("0"), this);
    unprinted_->setObjectName(QStringLiteral("Label4"));
    total_ = new QLabel(QStringLiteral("0"), this);
    total_->setObjectName(QStringLiteral("Label7"));
    printing_ = new QLabel(QStringLiteral("1"), this);
    printing_->setObjectName(QStringLiteral("Label6"));
    form->addRow(unprintedCaption, unprinted_);
    form->addRow(totalCaption, total_);
    form->addRow(printingCaption, printing_);
    body()->addLayout(form);
    body()->addStretch(1);

    // The month was fixed in the initializer list, so this list and the later recounts cover the
    // same period.
    const collection_receipts::MonthItems items = collection_receipts::LoadItems(*db_, kind, dept_, month_);
    unprinted_->setText(QString::number(items.unprinted));
    total_->setText(QString::number(items.total));
    rows_ = items.rows;
    // Both kinds start from this same counter. When it has no value the box stays at "0" and the
    // phones are not read, leaving them empty.
    if (const auto counter = DepartmentValue(*db_, dept_, QStringLiteral("BMWYDSP"))) {
        numberBox()->setText(*counter);
        for (int k = 0; k < 3; ++k)
            phones_[size_t(k)] = DepartmentValue(*db_, dept_, QStringLiteral("BMDSDH%1").arg(k + 1)).value_or(QString());
    }
}

CollectionReceiptWindow::~CollectionReceiptWindow()
{
    try {
        // Done while the number box and db_ still exist: this body runs before the members go and
        // before the base class deletes its child widgets.
        WriteBackCounter(*db_, departmentCounter(dept_, QStringLiteral("BMWYDSP")), numberBox()->text());
    } catch (const UserError&) {
        // the counter keeps the value it had
    }
}

QString CollectionReceiptWindow::receiptOperatorCode() const
{
    return appContext().OperatorCode;
}

bool CollectionReceiptWindow::atEnd() const
{
    return current_ >= rows_.size();
}

void CollectionReceiptWindow::printCurrent()
{
    // *this answers for the row at current_, which moves on only after the print. The last lambda
    // raises the running position from, say, 1 to 2 once a row is stored, also when its paper then
    // fails; a passed-over row leaves it unchanged.
    printNumberedRow(
        receiptRow().text("sbbh"), current_,
        [&](QString& box) { return collection_receipts::PrintItemReceipt(*db_, kind_, dept_, month_, *this, box, stamped_); },
        [&] { printing_->setText(QString::number(printing_->text().toInt() + 1)); });
}

void CollectionReceiptWindow::rereadCounts()
{
    // Only the counts are used. The list stays the one read at opening, so current_ keeps pointing
    // at the right row.
    const collection_receipts::MonthItems items = collection_receipts::LoadItems(*db_, kind_, dept_, month_, false);
    unprinted_->setText(QString::number(items.unprinted));
    total_->setText(QString::number(items.total));
}

void CollectionReceiptWindow::openReprint()
{
    try {
        // The first argument is the source of month, kind and number box, the second the Qt
        // parent. A UserError from building the dialog is caught here too.
        CollectionReceiptReprint dialog(this, this);
        dialog.exec();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// A queue limit of 1 lets a row print only while no job is waiting, so receipts reach the printer
// one by one. The ninth character in the number box brings the warning.
TForm114::TForm114(QWidget* parent)
    : CollectionReceiptWindow(Kind::Collection,
                              {QStringLiteral("TForm114"), QStringLiteral("托收代收票打印"), 4000, 1, 8,
                               QStringLiteral("代收发票号码不能超过8位！"), true, 5, QStringLiteral("代收票起始号：")},
                              QStringLiteral("代收票未打数："), QStringLiteral("代收票总票数："),
                              QStringLiteral("正在打印票据号："), parent)
{
}

// Here -1 switches the queue gate off and 0 the length warning, so the empty warning text is never
// shown. Ticks come every 5000 ms, not 4000.
TForm26::TForm26(QWidget* parent)
    : CollectionReceiptWindow(Kind::Vat,
                              {QStringLiteral("TForm26"), QStringLiteral("增值代收发票打印"), 5000, -1, 0, QString(), true,
                               5, QStringLiteral("代收发票起始号：")},
                              QStringLiteral("代收发票未打数："), QStringLiteral("代收发票总张数："),
                              QStringLiteral("正在打印发票号："), parent)
{
}

namespace {

// Answers for a picked row during a reprint. Passing the window itself would give the row its own
// run has reached. Date and phones still come from the window, which is borrowed and must outlive
// this object; the row is a copy.
class ItemHost : public ReceiptHost {
public:
    ItemHost(CollectionReceiptWindow* w, const ChargeRow& row) : w_(w), row_(row) {}
    QDate receiptDate() const override { return w_->printDate(); }
    ChargeRow receiptRow() const override { return row_; }
    QString receiptPhone(int k) const override { return w_->phone(k); }
    QString receiptOperatorCode() const override { return appContext().OperatorCode; }
    bool receiptForCollectionItem() const override { return true; }

private:
    CollectionReceiptWindow* w_;
    ChargeRow row_;
};

} // namespace

// `window` is read for the name, title and number box before the body starts, so it must not be
// null.
CollectionReceiptReprint::CollectionReceiptReprint(CollectionReceiptWindow* window, QWidget* parent)
    : ReprintDialog(window->kind() == Kind::Collection ? QStringLiteral("TForm115") : QStringLiteral("TForm86"),
                    window->kind() == Kind::Collection ? QStringLiteral("托收代收票重打") : QStringLiteral("代收票重打"),
                    window->numberBox(), std::make_unique<Db>(appContext().Connection), parent)
    , window_(window)
    , dept_(appContext().DepartmentCode)
{
    // The length warning is set for Collection only, in line with the two windows: TForm114 warns
    // beyond 8 characters, TForm26 has no limit.
    if (window->kind() == Kind::Collection) {
        setNumberCaption(QStringLiteral("卫票号码："));
        setNumberWarning(8, QStringLiteral("代收发票号码不能超过8位！"));
        setColumns({{"wydh", "邮委单号"}, {"WSFP", "代收票号"}, {"XLBH", "线"}, {"SBBH", "水表编号"}, {"YHMC", "用户名称"},
                    {"YHDZ", "用户地址"}, {"SKFS", "收费方式"}, {"KHQC", "开户全称"}, {"YHZH", "用户账号"},
                    {"SFDJ", "收费单价"}, {"ZNJ", "滞纳金"}, {"ZNYF", "滞纳月数"}, {"BYSF", "本月水费"},
                    {"SYXD", "上月行度"}, {"BYXD", "本月水度"}, {"SSJE", "收费金额"}, {"SSSL", "本月用水"}});
    } else {
        setNumberCaption(QStringLiteral("代收票号："));
        setColumns({{"wsfp", "代收票号"}, {"wydh", "邮委单号"}, {"XLBH", "线"}, {"SBBH", "水表编号"}, {"YHMC", "用户名称"},
                    {"YHDZ", "用户地址"}, {"KHQC", "开户全称"}, {"YHZH", "用户账号"}, {"SFDJ", "收费单价"},
                    {"ZNJ", "滞纳金"}, {"ZNYF", "滞纳月数"}, {"BYSF", "本月水费"}, {"SYXD", "上月行度"},
                    {"BYXD", "本月水度"}, {"SSJE", "收费金额"}, {"SSSL", "本月用水"}});
    }
    // The list is filled after the columns and captions have been set for this kind.
    listMonth();
}

void CollectionReceiptReprint::listMonth()
{
    const DocumentMonth& m = window_->month();
    // Kind and month number choose the SQL text; the month's bounds and the department are bound
    // to it as values.
    setList(collection_receipts::ReprintListSql(window_->kind(), m.month),
            {{QStringLiteral(":a"), db().dateValue(m.start)}, {QStringLiteral(":b"), db().dateValue(m.end)},
             {QStringLiteral(":d"), dept_}});
}

QList<ChargeRow> CollectionReceiptReprint::pickedRows() const
{
    // Asks the database again on each call, so the result reflects the marks stored there and not
    // an earlier copy of the list.
    return collection_receipts::PickedItems(db(), window_->kind(), dept_, window_->month().month);
}

bool CollectionReceiptReprint::printRow(const ChargeRow& row)
{
    return printNumbered([&](QString& box) {
        // The ItemHost is a temporary that lives until ReprintItemReceipt returns, long enough for
        // the receipt to ask it for its row.
        return collection_receipts::ReprintItemReceipt(db(), window_->kind(), dept_, window_->month().month,
                                                       ItemHost(window_, row), box);
    });
}

void CollectionReceiptReprint::unpickAll()
{
    try {
        clearListMarks(); // the listed items only
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    // Outside the try, so the rows are read again even when clearing failed and the list shows the
    // marks as they really are.
    refreshRows();
}

} // namespace ravik
