#include "accounts/windows/customer_browse_window.h"

#include "accounts/windows/customer_detail_window.h"
#include "core/ui/prompter.h"
#include "core/util/user_error.h"

#include <QComboBox>
#include <QMenu>
#include <QPushButton>

namespace ravik {

TForm19::TForm19(QWidget* parent)
    : CustomerListWindow(SearchVariant::Browser, browserColumns(), QStringLiteral("请输入查询资料："), parent)
{
    setObjectName(QStringLiteral("TForm19"));
    setWindowTitle(QStringLiteral("资料浏览"));
    hourglass_ = false;

    connect(addButton(QStringLiteral("搜索"), "SpeedButton1"), &QPushButton::clicked, this, [this] {
        search();
        ComboBox1->setFocus();
    });
    connect(addButton(QStringLiteral("明细"), "SpeedButton3"), &QPushButton::clicked, this, &TForm19::showDetail);
    // Laid out as the toolbar has it, but with nothing of its own to print: disabled rather than a
    // button that answers nothing. The receipt and the meter card print from the list's menu.
    QPushButton* print = addButton(QStringLiteral("打印"), "SpeedButton5");
    print->setEnabled(false);
    print->setToolTip(QStringLiteral("收费收据和抄表卡请在列表的右键菜单中打印"));
    connect(addButton(QStringLiteral("退出"), "SpeedButton9"), &QPushButton::clicked, this, &TForm19::exitWindow);
    finishToolbar();

    PopupMenu1->addAction(QStringLiteral("用户历史资料"), this, &TForm19::openHistory);
    PopupMenu1->addAction(QStringLiteral("打印收费收据"), this, &TForm19::printReceipt);
    PopupMenu1->addAction(QStringLiteral("打印抄表卡正面"), this, [this] { printCard(true); });
    PopupMenu1->addAction(QStringLiteral("打印抄表卡背面"), this, [this] { printCard(false); });
}

void TForm19::showDetail()
{
    try {
        TForm201 view(currentRow(), Panel1, this);
        view.exec();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

} // namespace ravik
