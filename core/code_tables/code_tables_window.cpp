#include "core/code_tables/code_tables_window.h"

#include "core/app_context.h"
#include "core/db/db.h"
#include "core/main_window/navigation.h"
#include "core/ui/prompter.h"
#include "core/ui/record_store.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ravik {

TForm3::TForm3(QWidget* parent)
    : QWidget(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
{
    setObjectName(QStringLiteral("TForm3"));
    setWindowTitle(QStringLiteral("基本资料"));
    setAttribute(Qt::WA_DeleteOnClose); // closing frees it; the main window clears its open flag
    resize(900, 560);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("PageControl1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(tabs_);

    for (const CodeTableDef& def : codeTables()) {
        auto* page = new CodeListPage(*db_, def.table, def.listSql, def.columns, {def.printable, true}, tabs_);
        page->onAdd = [this, &def] { openDialog(def, RecordDialog::Mode::Add); };
        page->onEdit = [this, &def] { openDialog(def, RecordDialog::Mode::Edit); };
        page->onExit = [this] {
            close();
            showCategoryPanel(8); // 系统管理
        };
        if (def.printable)
            page->onPrint = [this, &def] { printList(def.table); };
        if (def.table == QStringLiteral("SBKJK"))
            page->addButton(QStringLiteral("更新历史最大用水为表径最大用水"), QStringLiteral("CeilingButton"),
                            [this] { updateCeilings(); });
        tabs_->addTab(page, def.tab);
        pages_ << page;
    }
    tabs_->setCurrentIndex(0);
    for (CodeListPage* p : pages_)
        p->reload();
}

TForm3::~TForm3() = default;

CodeListPage* TForm3::page(const QString& table) const
{
    for (CodeListPage* p : pages_)
        if (p->table().compare(table, Qt::CaseInsensitive) == 0)
            return p;
    return nullptr;
}

void TForm3::openDialog(const CodeTableDef& def, RecordDialog::Mode mode)
{
    CodeListPage* list = page(def.table);
    const bool add = mode == RecordDialog::Mode::Add;
    RecordDialog d(add ? def.addClass : def.editClass, add ? def.addCaption : def.editCaption, mode, def.inputs, {}, this);
    d.fillPickLists(*db_);
    // The dialog works on the row that is current when it opens.
    const qint64 rid = add ? 0 : list->currentRid();
    if (!add)
        d.showRow(list->currentRow());
    d.setSaveHandler([&] {
        const QVariantMap values = d.values(def.table);
        if (rid) {
            updateRecord(*db_, def.table, rid, values);
            list->refreshRow(rid);
        } else {
            // "编辑" on an empty list adds the row, as "新增" does.
            list->appendRow(insertRecord(*db_, def.table, values));
        }
    });
    d.exec();
}

void TForm3::printList(const QString& table)
{
    Report r = table.compare(QStringLiteral("BANKCODE"), Qt::CaseInsensitive) == 0 ? bankListReport(*db_)
                                                                                    : waterUseListReport(*db_);
    r.preview(this);
}

void TForm3::updateCeilings()
{
    if (!confirm(QStringLiteral("选择确认修改或取消退出！"), this))
        return;
    page(QStringLiteral("SBKJK"))->reload();
    UpdateMeterCeilings(*db_);
    info(QStringLiteral("修改成功！"), this);
}

void TForm3::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!frame || frameSet_)
        return;
    frameSet_ = true;
    // No title-bar buttons: "退出" closes it. Whenever it is activated it fills the main window.
    QPointer<QMdiSubWindow> guard(frame);
    QMetaObject::invokeMethod(
        frame,
        [guard] {
            if (!guard)
                return;
            guard->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
            guard->showMaximized();
        },
        Qt::QueuedConnection);
    connect(frame, &QMdiSubWindow::windowStateChanged, this, [frame](Qt::WindowStates, Qt::WindowStates now) {
        if ((now & Qt::WindowActive) && !(now & Qt::WindowMaximized))
            frame->showMaximized();
    });
}

} // namespace ravik
