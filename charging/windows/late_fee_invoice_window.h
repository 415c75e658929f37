/*
 * Declares the dialog as a set of overrides called by its base class, plus the department, date,
 * month, phone and bank names that are read at opening and reused for the rows printed later.
 */
#pragma once
// TForm124 "增值违约金打印": late-fee invoices of the marked VAT collection items.
#include "printing/month_range.h"
#include "printing/windows/reprint_dialog.h"
#include "printing/water_invoice.h"

namespace ravik {

class TForm124 : public ReprintDialog {
    Q_OBJECT
public:
    explicit TForm124(QWidget* parent = nullptr);
    ~TForm124() override;

protected:
    bool printRow(const ChargeRow& row) override;
    QList<ChargeRow> pickedRows() const override;
    void unpickAll() override;
    void done(int result) override;
    bool event(QEvent* e) override;

private:
    void writeBack();
    QString dept_;
    QDate date_;
    DocumentMonth month_;
    QString phone_;
    BankNames banks_;
};

} // namespace ravik
