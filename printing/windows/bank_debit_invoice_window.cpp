/*
 * Prints the bank-debit invoices of one route in sequence, taking numbers from a box that starts
 * at the department's BMKKFP counter. setRoute loads the rows and restarts at the first,
 * printCurrent handles the row at current_, and atEnd reports when the index has passed the last.
 * On leaving, the box's text goes back to the counter. The reprint dialog is handed the same box,
 * so both draw on one number sequence.
 */
#include "printing/windows/bank_debit_invoice_window.h"

#include "core/app_context.h"
#include "core/platform/clock.h"
#include "core/ui/number_box.h"
#include "core/ui/prompter.h"
#include "printing/bank_debit_invoices.h"
#include "printing/document_numbers.h"
#include "printing/windows/bank_debit_invoice_reprint_window.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace ravik {

TForm52::TForm52(QWidget* parent)
    : BatchPrintWindow({QStringLiteral("TForm52"), QStringLiteral("银行划款打印"), 4000, -1, 9,
                        QStringLiteral("发票号码不能超过9位！"), true, 5, QStringLiteral("划款发票号码：")},
                       parent)
    , db_(std::make_unique<Db>(appContext().Connection))
    , dept_(appContext().DepartmentCode)
    , date_(Clock::instance().today())
{
    auto* electronic = new QToolButton(this);
    electronic->setObjectName(QStringLiteral("SpeedItem1"));
    electronic->setText(QStringLiteral("生成电子账单"));
    toolbar()->insertWidget(2, electronic);

    const RouteBoxes boxes = addRouteBoxes(QStringLiteral("划款发票未打数："), QStringLiteral("划款发票总张数："));
    route_ = boxes.route;
    unprinted_ = boxes.unprinted;
    total_ = boxes.total;

    // The slot is connected after the first value is set, so the opening route is loaded by the
    // direct setRoute call and not a second time through the signal.
    route_->setValue(bank_debit::OpeningRoute(*db_, dept_));
    setRoute(route_->value());
    connect(route_, &NumberBox::valueChanged, this, &TForm52::setRoute);
    banks_ = LoadBankNames(*db_);
    // A department without a stored counter leaves the number box as it is.
    if (const auto counter = DepartmentValue(*db_, dept_, QStringLiteral("BMKKFP")))
        numberBox()->setText(*counter);
    phone_ = DepartmentValue(*db_, dept_, QStringLiteral("BMDH")).value_or(QString());
}

TForm52::~TForm52() = default;

void TForm52::setRoute(int route)
{
    try {
        // Loading comes first because it can throw: on failure rows_, current_ and printRoute_ all
        // keep the previous route's values and still match each other.
        const bank_debit::RouteRows r = bank_debit::LoadRoute(*db_, dept_, route);
        unprinted_->setText(QString::number(r.unprinted));
        total_->setText(QString::number(r.total));
        rows_ = r.rows;
        current_ = 0;
        printRoute_ = route;
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

bool TForm52::atEnd() const
{
    return current_ >= rows_.size();
}

void TForm52::printCurrent()
{
    // A copy, so the callback's row does not depend on rows_ staying unchanged.
    const ChargeRow row = rows_[current_];
    printNumberedRow(
        row.text("sbbh"), current_,
        [&](QString& box) {
            return bank_debit::PrintInvoice(*db_, dept_, row, WaterInvoiceOptions::bankDebit(date_, phone_, printRoute_, banks_),
                                            box);
        },
        [] {});
}

void TForm52::rereadCounts()
{
    // Uses printRoute_, the route of the loaded rows, and takes over the counts alone; rows_ and
    // current_ stay put, so the run keeps its place.
    const bank_debit::RouteRows r = bank_debit::LoadRoute(*db_, dept_, printRoute_, false);
    unprinted_->setText(QString::number(r.unprinted));
    total_->setText(QString::number(r.total));
}

void TForm52::openReprint()
{
    try {
        // Building the dialog already queries the database, so it belongs inside the try as well.
        TForm71 dialog(this, this);
        dialog.exec();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm52::leave()
{
    try {
        WriteBackCounter(*db_, departmentCounter(dept_, QStringLiteral("BMKKFP")), numberBox()->text());
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    // Runs even when the counter could not be written; the user has then been warned.
    BatchPrintWindow::leave();
}

} // namespace ravik
