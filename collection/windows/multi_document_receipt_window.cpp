/*
 * Enters one receipt for the marked documents of a period. The current document only supplies the
 * values shown above the inputs; confirming passes the period and the inputs, without a rid.
 */
#include "collection/windows/multi_document_receipt_window.h"

#include "core/db/db.h"
#include "core/platform/clock.h"
#include "core/ui/prompter.h"
#include "core/ui/query_table.h"

namespace ravik {

TForm1007::TForm1007(const CollectionPeriod& period, qint64 documentRid, const QString& markedTotal, QWidget* parent)
    : ReceiptEntryDialog(period, documentRid, parent)
{
    setObjectName(QStringLiteral("TForm1007"));
    setWindowTitle(QStringLiteral("多项回单输入"));
    // The total of the marked documents is shown, not the current document's own amount, which
    // only decides whether the line stays blank.
    addShown(QStringLiteral("委邮金额："), document_.value("SSJE").isNull() ? QString() : markedTotal);
    addShown(QStringLiteral("委出日期："), displayText(document_.value("WYRQ")));
}

void TForm1007::confirmEntry()
{
    ReceiptResult result;
    try {
        result = ReceiveMarkedDocuments(*db_, period_, input(), Clock::instance().today());
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    // Passed-over documents are reported but do not hold the dialog open, since the receipt call
    // has already returned.
    if (!result.passedOver.empty())
        warn(passedOverText(result.passedOver), this);
    accept();
}

void TForm1007::cancelEntry()
{
    try {
        clearDocumentMarks(*db_, period_, false);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    reject();
}

} // namespace ravik
