/*
 * Lists the documents of the current period, for all payer banks or for one, and prints them as
 * voucher lists. Choosing or typing a bank runs bankChosen(), which renews the totals and the grid
 * and records the choice in chosenCode_ and known_. printLists() relies on those two: it refuses
 * an unknown bank, prints one list for a chosen bank, and otherwise prints a list for each payer
 * bank group.
 */
#include "collection/windows/document_list_window.h"

#include "collection/windows/collection_grid.h"
#include "collection/collection_vouchers.h"
#include "core/app_context.h"
#include "core/db/db.h"
#include "core/platform/clock.h"
#include "core/ui/prompter.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravik {

namespace {
QList<BillRowColumn> listColumns()
{
    return {collectionColumn("WYdh", "委邮编号", 80),  collectionColumn("KHQC", "开户全称", 180),
            collectionColumn("KHYH", "开户银行", 60),  collectionColumn("YHZH", "用户账号", 150),
            collectionColumn("SSJE", "收费金额", 80, true), collectionColumn("dzzs", "附寄单数", 60),
            collectionColumn("WYRQ", "委邮日期", 85),  collectionColumn("SSSL", "实收水量", 70)};
}
// Both the entry put into the combo and the text bankChosen() compares with, so the two uses have
// to share this constant.
const QString kAll = QStringLiteral("全部");
} // namespace

TForm97::TForm97(QWidget* parent)
    : QDialog(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
    , month_(CollectionPeriod::ofDay(Clock::instance().today()))
{
    setObjectName(QStringLiteral("TForm97"));
    setWindowTitle(QStringLiteral("委邮发票清单"));
    resize(820, 480);
    auto* group = new QGroupBox(QStringLiteral("选择委邮银行"), this);
    bank_ = new QComboBox(group);
    bank_->setObjectName(QStringLiteral("ComboBox1"));
    bank_->setEditable(true);
    auto* gl = new QHBoxLayout(group);
    gl->addWidget(bank_);
    label2_ = new QLabel(QStringLiteral("0"), this);
    label2_->setObjectName(QStringLiteral("Label2"));
    label4_ = new QLabel(QStringLiteral("0"), this);
    label4_->setObjectName(QStringLiteral("Label4"));
    auto* print = new QPushButton(QStringLiteral("打印"), this);
    print->setObjectName(QStringLiteral("BitBtn2"));
    auto* quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("BitBtn1"));
    for (QPushButton* b : {print, quit})
        b->setAutoDefault(false);
    grid_ = collectionGrid(listColumns(), "RxDBGrid1", this);

    auto* top = new QHBoxLayout;
    top->addWidget(group);
    top->addWidget(new QLabel(QStringLiteral("委邮总户数："), this));
    top->addWidget(label2_);
    top->addWidget(new QLabel(QStringLiteral("委邮总额："), this));
    top->addWidget(label4_);
    top->addStretch();
    top->addWidget(print);
    top->addWidget(quit);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(grid_, 1);
    connect(print, &QPushButton::clicked, this, &TForm97::printLists);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    // nullopt stands for all banks, the same meaning an empty chosenCode_ has later on.
    const VoucherListTotals t = voucherListTotals(*db_, month_, std::nullopt);
    label2_->setText(t.count);
    label4_->setText(t.amount);
    // The range is half-open: a document dated exactly month_.start is listed, one dated
    // month_.end is not.
    grid_->model()->run(*db_, {QStringLiteral("select * from %1 where wyrq >= :a and wyrq < :b "
                                              "order by KHQC nulls first, YHZH nulls first, rid")
                                   .arg(month_.documents()),
                               {{":a", db_->dateValue(month_.start)}, {":b", db_->dateValue(month_.end)}}});
    bank_->addItem(kAll);
    bank_->addItems(voucherListBankNames(*db_));
    bank_->setCurrentText(kAll);
    // Connected last, so filling the combo and setting its first text don't set off bankChosen()
    // and repeat the queries above.
    connect(bank_, &QComboBox::currentTextChanged, this, &TForm97::bankChosen);
}

TForm97::~TForm97() = default;

QString TForm97::countText() const { return label2_->text(); }
QString TForm97::amountText() const { return label4_->text(); }

void TForm97::bankChosen()
{
    // Cleared before the lookup, so that an unknown bank or an error leaves 0 here instead of the
    // totals of the bank chosen before.
    label2_->setText(QStringLiteral("0"));
    label4_->setText(QStringLiteral("0"));
    const QString text = bank_->currentText();
    Binds b{{":a", db_->dateValue(month_.start)}, {":b", db_->dateValue(month_.end)}};
    QString sql = QStringLiteral("select * from %1 where wyrq >= :a and wyrq < :b").arg(month_.documents());
    try {
        if (text == kAll) {
            chosenCode_.reset();
        } else {
            // The combo is editable and its signal comes with every change of the text, so
            // half-typed names arrive here too. They are treated quietly as unknown, without a
            // message at each keystroke.
            const auto code = bankCodeByName(*db_, text);
            // Has to be set before the return below. That return leaves the previous bank's code
            // in chosenCode_, and known_ being false is what keeps printLists() from using it.
            known_ = code.has_value();
            if (!code)
                return; // printing refuses an unknown bank
            chosenCode_ = *code;
            sql += QStringLiteral(" and coalesce(KHYH, '') = :k");
            b.insert(":k", *code);
        }
        // Also needed for the choice of all banks, which skips the lookup and could otherwise
        // inherit false from an unknown name typed earlier.
        known_ = true;
        const VoucherListTotals t = voucherListTotals(*db_, month_, chosenCode_);
        label2_->setText(t.count);
        label4_->setText(t.amount);
        grid_->model()->run(*db_, {sql + QStringLiteral(" order by rid"), b});
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm97::printLists()
{
    if (!known_) {
        warn(QStringLiteral("没有这个银行：%1").arg(bank_->currentText()), this);
        return;
    }
    try {
        if (chosenCode_) {
            // The labels already hold this bank's totals, set in bankChosen(), so the printed
            // figures equal those on screen.
            Report list = prepareVoucherList(*db_, month_, *chosenCode_, bank_->currentText(), {label2_->text(), label4_->text()});
            list.print();
            return;
        }
        // One list per payer bank, each with its own bank's name, counts and rows.
        for (const PayerBankGroup& g : payerBankGroups(*db_, month_)) {
            // The labels hold the sum over all banks at this point, so each group's totals are
            // fetched separately by its code.
            Report list = prepareVoucherList(*db_, month_, g.code, g.name, voucherListTotals(*db_, month_, g.code));
            list.print();
        }
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

} // namespace ravik
