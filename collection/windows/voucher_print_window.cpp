#include "collection/windows/voucher_print_window.h"

#include "collection/collection_vouchers.h"
#include "collection/windows/voucher_reprint_window.h"
#include "core/app_context.h"
#include "core/db/db.h"
#include "core/platform/clock.h"
#include "core/ui/prompter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QSqlQuery>

namespace ravik {

namespace {
BatchPrintConfig voucherConfig()
{
    BatchPrintConfig c;
    c.className = QStringLiteral("TForm699");
    c.caption = QStringLiteral("委邮凭证打印");
    c.interval = 5000;
    c.queueLimit = 1; // only while the queue is empty
    c.numbered = false;
    return c;
}
} // namespace

TForm699::TForm699(QWidget* parent)
    : BatchPrintWindow(voucherConfig(), parent)
    , db_(std::make_unique<Db>(appContext().Connection))
    , created_(Clock::instance().today())
    , month_(CollectionPeriod::ofDay(created_))
{
    // The number box shows the document being printed, under this window's own caption.
    for (QLabel* l : findChildren<QLabel*>())
        if (l->text() == QLatin1String("凭证号码："))
            l->setText(QStringLiteral("委邮凭证起始号："));
    label4_ = addCount(QStringLiteral("委邮凭证总张数："), "Label4");
    label6_ = addCount(QStringLiteral("正在打印凭证号："), "Label6");
    label6_->setText(QStringLiteral("1"));
    toolbar()->addStretch();
    body()->addStretch();

    dropUnnumberedDocuments(*db_, month_);
    Binds b;
    QSqlQuery q = db_->query(voucherRunQuery(*db_, month_, b), b);
    QString first;
    while (q.next()) {
        if (documents_.isEmpty())
            first = q.value(QStringLiteral("WYDH")).toString();
        documents_ << q.value(QStringLiteral("rid")).toLongLong();
    }
    label4_->setText(QString::number(documents_.size()));
    numberBox()->setText(first.isEmpty() ? QStringLiteral("0") : first);
}

TForm699::~TForm699() = default;

QString TForm699::totalText() const { return label4_->text(); }
QString TForm699::printedText() const { return label6_->text(); }

bool TForm699::atEnd() const { return at_ >= documents_.size(); }

void TForm699::printCurrent()
{
    // A document printed meanwhile by another workstation or the reprint is passed over.
    std::optional<ClaimedVoucher> claimed;
    while (!claimed && at_ < documents_.size()) {
        claimed = claimVoucherForPrint(*db_, month_, documents_[at_], created_);
        ++at_; // after the claim: one that failed is tried again when the run resumes
    }
    if (!claimed)
        return;
    numberBox()->setText(claimed->number);
    label6_->setText(QString::number(label6_->text().toInt() + 1));
    // The mark is committed before the print; a voucher that does not come out stays marked
    // and is printed again through "重打".
    try {
        claimed->voucher.print();
    } catch (const UserError& e) {
        throw UserError(QStringLiteral("委邮单%1已记为已打印，但打印未完成：%2\n请用“重打”补打这张委邮单。")
                            .arg(claimed->number, e.message()));
    }
}

void TForm699::openReprint()
{
    try {
        TForm75 d(month_, this);
        d.exec();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

} // namespace ravik
