/*
 * Holds what one month's invoice run needs, and lends its month, date, phone, bank names and
 * number box to the reprint dialog.
 */
#pragma once
// TForm25 "托收发票打印": water invoices of the month's collection items, one per timer tick.
#include "core/db/db.h"
#include "printing/windows/batch_print_window.h"
#include "printing/charge_row.h"
#include "printing/month_range.h"
#include "printing/water_invoice.h"

#include <QSet>
#include <memory>

class QCheckBox;
class QLabel;

namespace ravik {

class TForm25 : public BatchPrintWindow {
    Q_OBJECT
public:
    explicit TForm25(QWidget* parent = nullptr);
    ~TForm25() override;

    QString departmentPhone() const { return phone_; }
    QDate printDate() const { return date_; }
    // A reference into this window, valid only as long as the window lives.
    const BankNames& banks() const { return banks_; }
    const DocumentMonth& month() const { return month_; }

protected:
    bool atEnd() const override;
    void printCurrent() override;
    void rereadCounts() override;
    void openReprint() override;

private:
    std::unique_ptr<Db> db_;
    QString dept_;
    QDate date_;
    // Set once at construction, so the list, the counts and the reprint dialog stay on the same
    // month.
    DocumentMonth month_;
    QString phone_;
    BankNames banks_;
    QList<ChargeRow> rows_;
    // Kept for the window's lifetime and passed to every PrintInvoice call, so it carries over
    // from row to row.
    QSet<qint64> stamped_;
    int current_ = 0;
    QLabel* unprinted_ = nullptr;
    QLabel* printing_ = nullptr;
    QLabel* total_ = nullptr;
    QCheckBox* preview_ = nullptr;
};

} // namespace ravik
