#pragma once
// TForm1007 "多项回单输入": one receipt for every marked document of the period still out.
#include "collection/windows/receipt_entry_dialog.h"

namespace ravik {

class TForm1007 : public ReceiptEntryDialog {
    Q_OBJECT
public:
    // markedTotal: the receipt screen's "选定总额" text.
    TForm1007(const CollectionPeriod& period, qint64 documentRid, const QString& markedTotal, QWidget* parent = nullptr);
    void confirmEntry() override;
    void cancelEntry() override;
};

} // namespace ravik
