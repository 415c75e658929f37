/*
 * Prints the receipts of one route, a row per timer tick, with the base class supplying the timer,
 * the buttons and the number box. setRoute fills rows_ and resets current_; each tick then passes
 * extraGate and atEnd, and printCurrent hands this object to the printing code as the ReceiptHost
 * that answers for the current row. The receipt number lives in the number box: read from the
 * department's counter at opening, replaced by what each print leaves in it, and written back by
 * the destructor.
 */
#include "printing/windows/bank_debit_receipt_window.h"

#include "core/app_context.h"
#include "core/platform/clock.h"
#include "core/ui/number_box.h"
#include "core/ui/prompter.h"
#include "printing/bank_debit_receipts.h"
#include "printing/bank_debit_invoices.h"
#include "printing/document_numbers.h"
#include "printing/windows/bank_debit_receipt_reprint_window.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace ravik {

TForm53::TForm53(QWidget* parent)
    : BatchPrintWindow({QStringLiteral("TForm53"), QStringLiteral("划款代收票打印"), 4000, 2, 8,
                        QStringLiteral("代收票号码不能超过8位！"), true, 5, QStringLiteral("代收票号码：")},
                       parent)
    , db_(std::make_unique<Db>(appContext().Connection))
    , dept_(appContext().DepartmentCode)
    , date_(Clock::instance().today())
{
    const RouteBoxes boxes = addRouteBoxes(QStringLiteral("代收票未打数："), QStringLiteral("代收票总张数："));
    route_ = boxes.route;
    unprinted_ = boxes.unprinted;
    total_ = boxes.total;

    // The value is set before valueChanged is connected, so the direct setRoute call makes the
    // first load exactly once, whatever the box signals for an unchanged value.
    route_->setValue(bank_debit::OpeningRoute(*db_, dept_));
    setRoute(route_->value());
    connect(route_, &NumberBox::valueChanged, this, &TForm53::setRoute);
    // With no counter value the box keeps its initial "0" and the three phones stay empty. BMDSDH1
    // to BMDSDH3 land in phones_[0] to phones_[2].
    if (const auto counter = DepartmentValue(*db_, dept_, QStringLiteral("BMKKDSP"))) {
        numberBox()->setText(*counter);
        for (int k = 0; k < 3; ++k)
            phones_[size_t(k)] = DepartmentValue(*db_, dept_, QStringLiteral("BMDSDH%1").arg(k + 1)).value_or(QString());
    }
}

// The body runs before db_ and the child widgets are destroyed, so the number box can still be
// read and stored here. A UserError must not leave a destructor, as that would end the program.
TForm53::~TForm53()
{
    try {
        WriteBackCounter(*db_, departmentCounter(dept_, QStringLiteral("BMKKDSP")), numberBox()->text());
    } catch (const UserError&) {
        // the counter keeps the value it had; nothing to tell while the window goes away
    }
}

int TForm53::route() const
{
    return route_->value();
}

void TForm53::setRoute(int route)
{
    try {
        // The labels and the list are replaced only after LoadRoute has returned, so a UserError
        // leaves the earlier rows, counts and position as they were.
        const bank_debit_receipts::RouteRows r = bank_debit_receipts::LoadRoute(*db_, dept_, route);
        unprinted_->setText(QString::number(r.unprinted));
        total_->setText(QString::number(r.total));
        rows_ = r.rows;
        // The position belongs to the list it was counted in: left at 12 with a new list of 5
        // rows, atEnd would be true before anything was printed.
        current_ = 0;
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

QString TForm53::receiptOperatorCode() const
{
    return appContext().OperatorCode;
}

bool TForm53::atEnd() const
{
    return current_ >= rows_.size();
}

bool TForm53::extraGate()
{
    // Two visible windows of this program under its own title: stop after this tick.
    const QString title = appContext().MainWindow ? appContext().MainWindow->windowTitle() : QString();
    // An empty title would match every untitled top-level window, so the check is skipped then.
    if (!title.isEmpty()) {
        int visible = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == title)
                ++visible;
        if (visible >= 2)
            timer()->stop();
    }
    return true;
}

void TForm53::printCurrent()
{
    // current_ goes in by reference and moves on only after the print, so receiptRow() still
    // answers with this row while the lambda runs.
    printNumberedRow(
        receiptRow().text("sbbh"), current_,
        [&](QString& box) { return bank_debit_receipts::PrintRouteReceipt(*db_, dept_, *this, box); },
        [] {});
}

void TForm53::rereadCounts()
{
    // Only the two counts are taken; rows_ and current_ stay, so a run goes on through the list
    // setRoute read.
    const bank_debit_receipts::RouteRows r = bank_debit_receipts::LoadRoute(*db_, dept_, route_->value(), false);
    unprinted_->setText(QString::number(r.unprinted));
    total_->setText(QString::number(r.total));
}

void TForm53::openReprint()
{
    // The constructor is inside the try too, so a UserError while the dialog is being built is
    // shown here and does not escape into the button's slot.
    try {
        TForm72 dialog(this, this);
        dialog.exec();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

} // namespace ravik
