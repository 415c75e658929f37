/*
 * Records the bank's receipt for one collection document. The base dialog loads the document row
 * and holds the inputs, the constructor adds the document's values above them, and the buttons
 * lead to confirmEntry or cancelEntry. Both turn a UserError into a warning, but only confirming
 * keeps the dialog open after it.
 */
#include "collection/windows/document_receipt_window.h"

#include "core/db/db.h"
#include "core/platform/clock.h"
#include "core/text/number_format.h"
#include "core/ui/prompter.h"
#include "core/ui/query_table.h"

namespace ravik {

TForm100::TForm100(const CollectionPeriod& period, qint64 documentRid, QWidget* parent)
    : ReceiptEntryDialog(period, documentRid, parent)
{
    setObjectName(QStringLiteral("TForm100"));
    setWindowTitle(QStringLiteral("回单输入"));
    const QVariant amount = document_.value("SSJE");
    addShown(QStringLiteral("委邮编号："), document_.value("WYDH").toString());
    addShown(QStringLiteral("开户全称："), document_.value("KHQC").toString());
    addShown(QStringLiteral("开户银行："), document_.value("KHYH").toString());
    addShown(QStringLiteral("银行账号："), document_.value("YHZH").toString());
    addShown(QStringLiteral("附寄单数："), document_.value("DZZS").toString());
    addShown(QStringLiteral("委邮金额："), amount.isNull() ? QString() : format00(amount.toDouble()));
    addShown(QStringLiteral("委出日期："), displayText(document_.value("WYRQ")));
}

void TForm100::confirmEntry()
{
    ReceiptResult result;
    try {
        // A rid of 0 means no current document: nothing is received, but an empty receiving bank
        // is still refused.
        if (documentRid_)
            result = ReceiveDocument(*db_, period_, documentRid_, input(), Clock::instance().today());
        else if (input().receivingBank.isEmpty())
            throw UserError(QString::fromUtf8(kNoReceivingBank));
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    if (!result.passedOver.empty())
        warn(passedOverText(result.passedOver), this);
    accept();
}

void TForm100::cancelEntry()
{
    try {
        // The dialog closes even if clearing the marks fails, so the user can always leave it.
        clearDocumentMarks(*db_, period_, true);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    reject();
}

} // namespace ravik
