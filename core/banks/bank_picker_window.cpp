#include "core/banks/bank_picker_window.h"

#include "core/app_context.h"
#include "core/db/db.h"
#include "core/ui/prompter.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ravik {

QStringList SavingsDebitBankCodes(bool atOpening)
{
    QStringList codes = {"110", "666", "777", "888", "999", "163", "200"};
    if (atOpening)
        codes << QStringLiteral("998");
    return codes;
}

QStringList PickerBankNames(Db& db, bool savingsOnly, bool atOpening)
{
    QString sql;
    Binds binds;
    if (savingsOnly) {
        const QStringList codes = SavingsDebitBankCodes(atOpening);
        QStringList terms;
        for (int i = 0; i < codes.size(); ++i) {
            const QString holder = QStringLiteral(":c%1").arg(i);
            terms << QStringLiteral("code=") + holder;
            binds.insert(holder, codes[i]);
        }
        sql = QStringLiteral("select bankname from  bankcode where %1 order by rid").arg(terms.join(QStringLiteral(" or ")));
    } else {
        sql = QStringLiteral("select bankname from  bankcode order by bankname nulls first, rid");
    }
    QSqlQuery q = db.query(sql, binds);
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

TForm311::TForm311(QWidget* parent)
    : QDialog(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
{
    setObjectName(QStringLiteral("TForm311"));
    setWindowTitle(QStringLiteral("银行资料"));
    resize(320, 400);

    savings_ = new QCheckBox(QStringLiteral("银行储蓄划款"), this);
    savings_->setObjectName(QStringLiteral("CheckBox1"));
    savings_->setChecked(true);
    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setColumnCount(1);
    grid_->setHorizontalHeaderLabels({QStringLiteral("开户银行")});
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->verticalHeader()->setDefaultSectionSize(22);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(savings_);
    layout->addWidget(grid_);

    connect(savings_, &QCheckBox::clicked, this, [this](bool ticked) { fill(ticked, false); });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { pickRow(row); });
    // From the keyboard: the arrows move in the list, Enter picks the current bank.
    grid_->installEventFilter(this);
    fill(true, true);
    grid_->setFocus();
}

bool TForm311::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            pickRow(grid_->currentRow());
            return true; // not the dialog's default button
        }
    }
    return QDialog::eventFilter(watched, event);
}

TForm311::~TForm311() = default;

void TForm311::fill(bool savingsOnly, bool atOpening)
{
    try {
        names_ = PickerBankNames(*db_, savingsOnly, atOpening);
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    grid_->setRowCount(int(names_.size()));
    for (int i = 0; i < names_.size(); ++i)
        grid_->setItem(i, 0, new QTableWidgetItem(names_[i]));
    if (!names_.isEmpty())
        grid_->setCurrentCell(0, 0);
}

void TForm311::pickRow(int row)
{
    if (row < 0 || row >= names_.size())
        return; // an empty list: nothing to pick
    chosen_ = names_[row];
    emit bankChosen(chosen_);
    accept();
}

bool TForm311::pickInto(QLineEdit* box, QWidget* parent)
{
    TForm311 picker(parent);
    if (picker.exec() != QDialog::Accepted || picker.chosenBank().isNull())
        return false;
    if (box)
        box->setText(picker.chosenBank());
    return true;
}

} // namespace ravik
