#pragma once
// TForm87 "托收发票重打": collection invoices printed again under new numbers.
#include "printing/windows/reprint_dialog.h"

namespace ravik {

class TForm25;

class TForm87 : public ReprintDialog {
    Q_OBJECT
public:
    TForm87(TForm25* window, QWidget* parent = nullptr);
    ~TForm87() override;

protected:
    bool printRow(const ChargeRow& row) override;
    QList<ChargeRow> pickedRows() const override;
    void unpickAll() override;

private:
    void listMonth();
    TForm25* window_;
    QString dept_;
};

} // namespace ravik
