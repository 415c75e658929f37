/*
 * Lets the clerk pick a bank from BANKCODE and writes its code into one item row of the given
 * period. The constructor fills the grid; confirmChange takes the code of the chosen row and hands
 * it to setItemBank together with the mode that selects the column.
 */
#include "collection/windows/bank_change_window.h"

#include "collection/windows/collection_grid.h"
#include "core/app_context.h"
#include "core/db/db.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/prompter.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravik {

void setItemBank(Db& db, const CollectionPeriod& period, qint64 itemRid, int bankFieldMode, const QString& code)
{
    // Any mode other than 1 selects KHYH. Table and column names cannot be bound in SQL, so they
    // go into the text, while code and rid are bound.
    const QString column = bankFieldMode == 1 ? QStringLiteral("ZRYH") : QStringLiteral("KHYH");
    db.exec(QStringLiteral("update %1 set %2 = :c where rid = :r").arg(period.items(), column), {{":c", code}, {":r", itemRid}});
}

TKHYHForm::TKHYHForm(const CollectionPeriod& period, qint64 itemRid, int bankFieldMode, QWidget* parent)
    : QDialog(parent)
    , period_(period)
    , itemRid_(itemRid)
    , mode_(bankFieldMode)
    , db_(std::make_unique<Db>(appContext().Connection))
{
    setObjectName(QStringLiteral("TKHYHForm"));
    setWindowTitle(QStringLiteral("更改转入行"));
    resize(300, 360);
    grid_ = collectionGrid({collectionColumn("BANKNAME", "银行名称", 180), collectionColumn("CODE", "代码", 40)}, "DBGrid1", this);
    grid_->model()->run(*db_, {QStringLiteral("select rid, BANKNAME, CODE from BANKCODE order by rid"), {}});
    QPushButton* ok = dialogButton(QStringLiteral("确认"), "TeThemeButton4", this);
    QPushButton* quit = dialogButton(QStringLiteral("退出"), "TeThemeButton3", this);
    QHBoxLayout* buttons = buttonRow({ok, quit});
    auto* all = new QVBoxLayout(this);
    all->addWidget(grid_, 1);
    all->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TKHYHForm::confirmChange);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because unique_ptr needs the complete Db type to delete it.
TKHYHForm::~TKHYHForm() = default;

void TKHYHForm::confirmChange()
{
    const int row = chosenRow(grid_);
    // The question stands first in the condition, so it is asked even without a chosen row or with
    // itemRid_ 0; nothing is written then.
    if (confirm(QStringLiteral("选择确认更改或取消退出！"), this) && row >= 0 && itemRid_) {
        try {
            // Column 1 is CODE in the grid's column list above; reordering that list would write
            // another value.
            setItemBank(*db_, period_, itemRid_, mode_, grid_->model()->index(row, 1).data().toString());
        } catch (const UserError& e) {
            warn(e.message(), this);
        }
    }
    accept();
}

} // namespace ravik
