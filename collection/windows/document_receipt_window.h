#pragma once
// TForm100 "回单输入": the bank's receipt of the receipt screen's current document.
#include "collection/windows/receipt_entry_dialog.h"

namespace ravik {

class TForm100 : public ReceiptEntryDialog {
    Q_OBJECT
public:
    TForm100(const CollectionPeriod& period, qint64 documentRid, QWidget* parent = nullptr);
    void confirmEntry() override;
    void cancelEntry() override;
};

} // namespace ravik
