/*
 * Lets the user pick a bank from the BANKCODE list and writes its code into one item row of a
 * collection period. The constructor fills the grid, and confirmChange passes the code of the
 * current row to setItemBank, which does the update.
 */
#include "collection/tkhyhform.h"

#include "collection/collection_grid.h"
#include "core/app_context.h"
#include "core/db/db.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/prompter.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ravik {

void setItemBank(Db& db, const CollectionPeriod& period, qint64 itemRid, int bankFieldMode, const QString& code)
{
    const QString column = bankFieldMode == 1 ? QStringLiteral("ZRYH") : QStringLiteral("KHYH");
    // Mode 1 writes ZRYH and any other value writes KHYH. Table and column names cannot be bound,
    // so they are put into the text, while the code and rid are bound.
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
    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    // confirmChange reads the code from grid column 1, so CODE has to stay second in this list.
    fillCollectionGrid(grid_, *db_, QStringLiteral("select rid, BANKNAME, CODE from BANKCODE order by rid"), {},
                       {{"BANKNAME", "银行名称", 180}, {"CODE", "代码", 40}});
    QPushButton* ok = dialogButton(QStringLiteral("确认"), "TeThemeButton4", this);
    QPushButton* quit = dialogButton(QStringLiteral("退出"), "TeThemeButton3", this);
    QHBoxLayout* buttons = buttonRow({ok, quit});
    auto* all = new QVBoxLayout(this);
    all->addWidget(grid_, 1);
    all->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TKHYHForm::confirmChange);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where Db is a complete type, as the unique_ptr needs to delete it.
TKHYHForm::~TKHYHForm() = default;

void TKHYHForm::confirmChange()
{
    const int row = grid_->currentRow();
    // The question is asked first, even with no row selected. currentRow gives -1 then, and
    // nothing is written; an item rid of 0 also skips the update.
    if (confirm(QStringLiteral("选择确认更改或取消退出！"), this) && row >= 0 && itemRid_) {
        try {
            setItemBank(*db_, period_, itemRid_, mode_, grid_->item(row, 1)->text());
        } catch (const UserError& e) {
            warn(e.message(), this);
        }
    }
    accept();
}

} // namespace ravik
