/*
 * Keeps the state of one batch run: the loaded rows, the index of the next one and the values
 * printed on each invoice. The public getters lend these values to TForm71, so a reprint carries
 * the same date, phone and bank names as the batch.
 */
#pragma once
// TForm52 "银行划款打印": bank-debit water invoices of one route, one per timer tick.
#include "core/db/db.h"
#include "printing/windows/batch_print_window.h"
#include "printing/charge_row.h"
#include "printing/water_invoice.h"

#include <memory>

class QLabel;

namespace ravik {

class TForm52 : public BatchPrintWindow {
    Q_OBJECT
public:
    explicit TForm52(QWidget* parent = nullptr);
    ~TForm52() override;

    int printRoute() const { return printRoute_; }
    QString departmentPhone() const { return phone_; }
    QDate printDate() const { return date_; }
    const BankNames& banks() const { return banks_; }
    void setRoute(int route); // SpinEdit3

protected:
    bool atEnd() const override;
    void printCurrent() override;
    void rereadCounts() override;
    void openReprint() override;
    void leave() override;

private:
    std::unique_ptr<Db> db_;
    QString dept_;
    QDate date_;
    // The last route loaded without error; it can differ from the number in the route box after a
    // failed load.
    int printRoute_ = 1;
    QString phone_;
    BankNames banks_;
    QList<ChargeRow> rows_;
    int current_ = 0;
    NumberBox* route_ = nullptr;
    QLabel* unprinted_ = nullptr;
    QLabel* total_ = nullptr;
};

} // namespace ravik
