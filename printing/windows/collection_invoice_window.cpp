/*
 * Prints the water invoices of the month's collection items, one row per tick of the base class.
 * The constructor reads the counter, phone, bank names and item list once; printCurrent then walks
 * that list while rereadCounts refreshes only the labels from the database. The next number is
 * carried in the number box between rows and returns to the department's counter when the window
 * is destroyed.
 */
#include "printing/windows/collection_invoice_window.h"

#include "core/app_context.h"
#include "core/platform/clock.h"
#include "core/ui/prompter.h"
#include "printing/collection_invoices.h"
#include "printing/document_numbers.h"
#include "printing/windows/collection_invoice_reprint_window.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace ravik {

TForm25::TForm25(QWidget* parent)
    : BatchPrintWindow({QStringLiteral("TForm25"), QStringLiteral("托收发票打印"), 4000, 3, 9,
                        QStringLiteral("发票号码不能超过9位！"), true, 5, QStringLiteral("托收发票起始号：")},
                       parent)
    , db_(std::make_unique<Db>(appContext().Connection))
    , dept_(appContext().DepartmentCode)
    , date_(Clock::instance().today())
    , month_(CurrentDocumentMonth())
{
    auto* form = new QFormLayout;
    unprinted_ = new QLabel(this);
    unprinted_->setObjectName(QStringLiteral("Label4"));
    // Despite its caption this is a running position, not an invoice number: it starts at 1 and
    // shows 4 after three rows have been stored. Passed-over rows do not advance it.
    printing_ = new QLabel(QStringLiteral("1"), this);
    printing_->setObjectName(QStringLiteral("Label6"));
    total_ = new QLabel(this);
    total_->setObjectName(QStringLiteral("Label7"));
    preview_ = new QCheckBox(QStringLiteral("预览"), this);
    preview_->setObjectName(QStringLiteral("CheckBox1"));
    form->addRow(QStringLiteral("托收发票未打数："), unprinted_);
    form->addRow(QStringLiteral("正在打印发票号："), printing_);
    form->addRow(QStringLiteral("托收发票总张数："), total_);
    form->addRow(QString(), preview_);
    body()->addLayout(form);
    body()->addStretch(1);

    // With no stored counter the box keeps "0". If an exception leaves the constructor from here
    // on, ~TForm25 does not run, so nothing is written back to the counter.
    if (const auto counter = DepartmentValue(*db_, dept_, QStringLiteral("BMWYFP")))
        numberBox()->setText(*counter);
    phone_ = DepartmentValue(*db_, dept_, QStringLiteral("BMDH")).value_or(QString());
    banks_ = LoadBankNames(*db_);
    const collection::MonthItems items = collection::LoadItems(*db_, dept_, month_);
    unprinted_->setText(QString::number(items.unprinted));
    total_->setText(QString::number(items.total));
    rows_ = items.rows;
}

TForm25::~TForm25()
{
    // The counter keeps the box also when the program ends with the window open.
    try {
        WriteBackCounter(*db_, departmentCounter(dept_, QStringLiteral("BMWYFP")), numberBox()->text());
    } catch (const UserError&) {
        // nothing to tell anyone while the window goes away; the counter stays as it was
    }
}

bool TForm25::atEnd() const
{
    // An empty list is at its end from the start, so pressing 打印 closes the run at once.
    return current_ >= rows_.size();
}

void TForm25::printCurrent()
{
    WaterInvoiceOptions o = WaterInvoiceOptions::collection(date_, phone_, appContext().OperatorCode, banks_);
    // The box is read for each row, so ticking 预览 during a run takes effect with the next invoice.
    o.previewSingleSheet = preview_->isChecked();
    // Indexing needs a row to be there; tick calls this only after atEnd has returned false. The
    // copy keeps the row independent of current_, which moves on inside printNumberedRow.
    const ChargeRow item = rows_[current_];
    printNumberedRow(
        item.text("sbbh"), current_,
        [&](QString& box) { return collection::PrintInvoice(*db_, dept_, month_, item, o, box, stamped_); },
        [&] { printing_->setText(QString::number(printing_->text().toInt() + 1)); });
}

void TForm25::rereadCounts()
{
    // items.rows is ignored on purpose: replacing rows_ here would shift the list under current_
    // in the middle of a run.
    const collection::MonthItems items = collection::LoadItems(*db_, dept_, month_, false);
    unprinted_->setText(QString::number(items.unprinted));
    total_->setText(QString::number(items.total));
}

void TForm25::openReprint()
{
    // Covers building the dialog as well as running it, since its constructor already queries the
    // database.
    try {
        TForm87 dialog(this, this);
        dialog.exec();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

} // namespace ravik
