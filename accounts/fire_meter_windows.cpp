#include "accounts/fire_meter_windows.h"

#include "accounts/bill_grid.h"
#include "accounts/fire_meters.h"
#include "accounts/route_adjustment.h"
#include "accounts/route_tree.h"
#include "core/app_context.h"
#include "core/platform/clock.h"
#include "core/ui/enter_chain.h"
#include "core/ui/prompter.h"
#include "core/ui/window_registry.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ravik {

namespace {

const QColor kLime(0, 255, 0);

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QLabel* statusCount(QWidget* parent, QVBoxLayout* layout, const QString& caption)
{
    auto* status = new QStatusBar(parent);
    status->setSizeGripEnabled(false);
    auto* count = new QLabel(QStringLiteral("0"), status);
    count->setObjectName(QStringLiteral("CountPanel"));
    status->addWidget(new QLabel(caption, status));
    status->addWidget(count, 1);
    layout->addWidget(status);
    return count;
}

bool marked(const QVariantMap& r) { return r.value("sele").toInt() == 1; }

} // namespace

TForm301::TForm301(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("TForm301"));
    setWindowTitle(QStringLiteral("消防资料"));
    resize(781, 408);
    DBGrid1 = new BillGrid({{"用户编号", "yhbh"}, {"水表编号", "sbbh"}, {"线", "xlbh"}, {"机号", "wjbh"},
                            {"用户名称", "yhmc"}, {"用户地址", "yhdz"}, {"备注", "bezu"}, {"上月行度", "syxd"},
                            {"本月水度", "byxd"}, {"本月用水", "sssl"}, {"开户全称", "khqc"}, {"用户账号", "yhzh"},
                            {"收费单价", "sfdj"}, {"滞纳金", "znj"}, {"滞纳月数", "znyf"}, {"本月水费", "bysf"},
                            {"收费金额", "ssje"}},
                           this);
    DBGrid1->setHighlight(marked, kLime);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    QPushButton* attached = button(this, "TeThemeButton1", QStringLiteral("所属水表"));
    QPushButton* share = button(this, "TeThemeButton2", QStringLiteral("分摊消防表"));
    QPushButton* undo = button(this, "TeThemeButton3", QStringLiteral("注销分摊"));
    QPushButton* all = button(this, "TeThemeButton4", QStringLiteral("全选"));
    QPushButton* exit = button(this, "TeThemeButton5", QStringLiteral("退出"));
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("消防水表号："), this));
    bar->addWidget(Edit1);
    for (QPushButton* b : {attached, share, undo, all, exit})
        bar->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(DBGrid1, 1);
    CountPanel = statusCount(this, layout, QStringLiteral("合计户数："));

    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("用户历史资料"), this, &TForm301::showHistory);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1, &QWidget::customContextMenuRequested, menu, [menu](const QPoint&) { menu->popup(QCursor::pos()); });
    connect(DBGrid1, &QTableWidget::cellClicked, this, &TForm301::toggleCurrent);
    setEnterAction(Edit1, [this] { search(); });
    connect(attached, &QPushButton::clicked, this, &TForm301::showAttached);
    connect(share, &QPushButton::clicked, this, &TForm301::apportion);
    connect(undo, &QPushButton::clicked, this, &TForm301::cancelShares);
    connect(all, &QPushButton::clicked, this, &TForm301::selectAll);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);

    try {
        db_ = std::make_unique<Db>(appContext().Connection);
        CountPanel->setText(QString::number(fireMeterCount(*db_)));
        clearFireMeterMarks(*db_);
        list();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

TForm301::~TForm301() = default;

void TForm301::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    Edit1->setFocus();
}

void TForm301::list()
{
    if (db_)
        DBGrid1->setRecords(fireMeters(*db_));
}

void TForm301::toggleCurrent()
{
    if (!db_ || !DBGrid1->current())
        return;
    const int row = DBGrid1->currentRow();
    try {
        toggleMark(*db_, DBGrid1->currentRid());
        QVariantMap r = *DBGrid1->current();
        r.insert("sele", marked(r) ? 0 : 1);
        DBGrid1->updateRecord(row, r);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm301::search()
{
    const QString t = Edit1->text();
    if (t.size() > 6) {
        warn(QStringLiteral("位数超过6位！"), this);
    } else {
        bool found = false;
        const QList<QVariantMap>& rows = DBGrid1->records();
        for (int i = 0; i < rows.size() && !found; ++i)
            if (rows[i].value("sbbh").toString() == t) {
                DBGrid1->setCurrentCell(i, 0);
                found = true;
            }
        if (!found)
            warn(QStringLiteral("没有此水表号的消防表！"), this);
    }
    Edit1->clear();
}

void TForm301::selectAll()
{
    if (!db_)
        return;
    try {
        selectAllFireMeters(*db_);
        list();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm301::apportion()
{
    if (!db_)
        return;
    try {
        DBGrid1->setRecords(fireMetersToApportion(*db_));
        if (confirm(QStringLiteral("选择确认分摊或取消退出！"), this)) {
            ApportionFireMeters(*db_, Clock::instance().today());
            warn(QStringLiteral("分摊成功！"), this);
        }
        list();
    } catch (const UserError& e) {
        warn(e.message(), this);
        list();
    }
}

void TForm301::cancelShares()
{
    if (!db_)
        return;
    try {
        DBGrid1->setRecords(fireMetersToCancel(*db_));
        if (confirm(QStringLiteral("选择确认注销分摊或取消退出！"), this)) {
            CancelFireApportionment(*db_);
            warn(QStringLiteral("注销成功！"), this);
        }
        list();
    } catch (const UserError& e) {
        warn(e.message(), this);
        list();
    }
}

void TForm301::showAttached()
{
    if (!db_ || !DBGrid1->current())
        return;
    try {
        TForm302 d(*db_, DBGrid1->current()->value("sbbh").toString(), this);
        d.exec();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm301::showHistory()
{
    const QVariantMap* r = DBGrid1->current();
    if (!r)
        return;
    appContext().HistoryMeterNo = r->value("sbbh").toString();
    if (QWidget* w = createRegisteredWindow(QStringLiteral("TForm18"), this)) {
        if (auto* d = qobject_cast<QDialog*>(w))
            d->exec();
        delete w;
    }
}

TForm302::TForm302(Db& db, const QString& fireMeterNo, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm302"));
    setWindowTitle(QStringLiteral("此消除表所属水表明细"));
    resize(757, 375);
    auto* grid = new BillGrid({{"用户编号", "yhbh"}, {"水表编号", "sbbh"}, {"线", "xlbh"}, {"机号", "wjbh"},
                               {"用户名称", "yhmc"}, {"用户地址", "yhdz"}, {"本月水费", "bysf"}, {"底数", "jbds"},
                               {"上月行度", "syxd"}, {"本月行度", "byxd"}, {"本月用水", "byys"}, {"滞纳金", "znj"},
                               {"滞纳月数", "znyf"}, {"拆装费", "czf"}, {"实收金额", "ssje"}, {"开户全称", "khqc"},
                               {"水表口径", "sbkj"}, {"实收水量", "sssl"}, {"立户日期", "lhrq"}, {"抄表日期", "cbrq"},
                               {"收费日期", "sfrq"}, {"银行账号", "yhzh"}},
                              this);
    QPushButton* exit = button(this, "TeThemeButton1", QStringLiteral("退出"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(exit);
    bar->addStretch();
    layout->addLayout(bar);
    layout->addWidget(grid, 1);
    QLabel* count = statusCount(this, layout, QStringLiteral("合计户数："));
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    count->setText(QString::number(attachedMeterCount(db, fireMeterNo)));
    grid->setRecords(attachedMeters(db, fireMeterNo));
}

TForm351::TForm351(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("TForm351"));
    setWindowTitle(QStringLiteral("消防录入"));
    resize(787, 397);
    QGroupBox* routes = makeRouteGroup(this, &TreeView1);
    DBGrid1 = new BillGrid({{"用户编号", "yhbh"}, {"线", "xlbh"}, {"水表编号", "sbbh"}, {"机号", "wjbh"},
                            {"用户名称", "yhmc"}, {"用户地址", "yhdz"}, {"开户全称", "khqc"}, {"用户账号", "yhzh"},
                            {"收费单价", "sfdj"}, {"滞纳金", "znj"}, {"滞纳月数", "znyf"}, {"本月水费", "bysf"},
                            {"上月行度", "syxd"}, {"本月水度", "byxd"}, {"收费金额", "ssje"}, {"本月用水", "sssl"}},
                           this);
    DBGrid1->setHighlight(marked, kLime);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    SaveButton = button(this, "TeThemeButton1", QStringLiteral("保存"));
    QPushButton* exit = button(this, "TeThemeButton2", QStringLiteral("退出"));
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("所属消防表："), this));
    bar->addWidget(Edit1);
    bar->addWidget(SaveButton);
    bar->addWidget(exit);
    bar->addStretch();
    auto* centre = new QVBoxLayout;
    centre->addLayout(bar);
    centre->addWidget(DBGrid1, 1);
    auto* body = new QHBoxLayout;
    body->addWidget(routes);
    body->addLayout(centre, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    CountPanel = statusCount(this, layout, QStringLiteral("选定户数："));

    connect(DBGrid1, &QTableWidget::cellClicked, this, &TForm351::toggleCurrent);
    setEnterChain({Edit1, SaveButton});
    connect(SaveButton, &QPushButton::clicked, this, &TForm351::save);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    onRouteChosen(TreeView1, [this](int route) { chooseRoute(route); });

    try {
        db_ = std::make_unique<Db>(appContext().Connection);
        FillRouteTree(TreeView1, *db_, RouteSource::AllAreas, appContext().DepartmentCode);
        list();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

TForm351::~TForm351() = default;

void TForm351::list()
{
    if (db_)
        DBGrid1->setRecords(routeMetersByCustomer(*db_, route_));
}

void TForm351::chooseRoute(int route)
{
    route_ = route;
    if (!db_)
        return;
    try {
        clearRouteMarks(*db_, route_);
        list();
        CountPanel->setText(QString::number(markedMeterCount(*db_, route_)));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    Edit1->setFocus();
}

void TForm351::toggleCurrent()
{
    if (!db_ || !DBGrid1->current())
        return;
    const int row = DBGrid1->currentRow();
    try {
        toggleMark(*db_, DBGrid1->currentRid());
        QVariantMap r = *DBGrid1->current();
        r.insert("sele", marked(r) ? 0 : 1);
        DBGrid1->updateRecord(row, r);
        CountPanel->setText(QString::number(markedMeterCount(*db_, route_)));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm351::save()
{
    if (!db_)
        return;
    const QString fire = Edit1->text();
    try {
        attachMarkedMeters(*db_, route_, fire);
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    list();
    const QList<QVariantMap>& rows = DBGrid1->records();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].value("sbbh").toString() == fire)
            DBGrid1->setCurrentCell(i, 0);
    Edit1->clear();
    CountPanel->setText(QStringLiteral("0"));
    warn(QStringLiteral("保存成功！"), this);
}

} // namespace ravik
