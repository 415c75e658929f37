/*
 * Builds the main window and runs the session behind it. The constructor lays out the widgets and
 * publishes ctx_, login() has the login window fill it, and FormCreate() then opens the database
 * and loads rights, settings and departments, so the three belong in that order. A function button
 * leads to openFunction(), which checks the right and opens an MDI child, a modal window or an
 * operation. Timer1 drives the clock, the shutdown and the check for a due settlement; Timer3 runs
 * that settlement. FormDestroy() ends the session once, on closing or on destruction.
 */
#include "core/main_window/main_window.h"

#include "core/config/workstation_settings.h"
#include "core/db/db.h"
#include "core/db/schema.h"
#include "core/login/login_window.h"
#include "core/main_window/main_window_operations.h"
#include "core/main_window/navigation.h"
#include "core/main_window/startup_state.h"
#include "core/main_window/about_window.h"
#include "core/platform/clock.h"
#include "core/ui/busy_work.h"
#include "core/platform/power_off.h"
#include "core/platform/program_folder.h"
#include "core/platform/relaunch.h"
#include "core/platform/shell_open.h"
#include "core/ui/prompter.h"
#include "core/ui/window_registry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace ravik {

namespace {

// Goes into status panel 4, from where the about box gets it through statusText(4).
const char* const kVersionDate = "系统版本日期：2015-11-12";
const char* const kStatusPage = "http://127.0.0.1/customers.php";

QFrame* divider(const char* name, QWidget* parent)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(QFrame::VLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

} // namespace

// Runs before any login, so nothing here may rely on the operator, the rights or the database;
// FormCreate() brings those in.
TFORM1::TFORM1(QWidget* splash)
    : splash_(splash)
{
    setObjectName(QStringLiteral("TFORM1"));
    setWindowTitle(QStringLiteral("MIS系统"));
    ctx_.MainWindow = this;
    // The context is a member of this window, so the published pointer is good only as long as the
    // window lives; the destructor withdraws it.
    setAppContext(&ctx_);

    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    buildPanel1();
    outer->addWidget(Panel1);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    outer->addLayout(body, 1);

    Panel2 = new QFrame(central);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::StyledPanel);
    Panel2->setFixedWidth(160);
    auto* bar = new QVBoxLayout(Panel2);
    for (const CategoryButton& c : categoryButtons()) {
        auto* b = new QPushButton(QString::fromUtf8(c.caption), Panel2);
        b->setObjectName(QString::fromLatin1(c.objectName));
        b->setMinimumHeight(48);
        bar->addWidget(b);
        // The handler keeps its own copy, as the loop's reference is gone by the time of a click.
        const CategoryButton cat = c;
        connect(b, &QPushButton::clicked, this, [this, cat] {
            // A right of 0 marks a category open to everyone. A missing right makes the click do
            // nothing, without a message.
            if (cat.right && !ctx_.right(cat.right))
                return;
            ShowCategoryPanel(cat.panel);
        });
    }
    bar->addStretch();
    body->addWidget(Panel2);

    // The panels lie over the MDI area; with all of them hidden the child windows show.
    auto* area = new QWidget(central);
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    mdiArea_ = new QMdiArea(area);
    mdiArea_->setObjectName(QStringLiteral("MdiArea"));
    grid->addWidget(mdiArea_, 0, 0);
    // The six panels share one grid cell with the MDI area. They are stored in order, so panel p
    // sits at index p - 3, panel 5 at index 2; ShowCategoryPanel() and visibleCategoryPanel()
    // count on that.
    for (int p = 3; p <= 8; ++p) {
        QWidget* panel = buildCategoryPanel(p);
        grid->addWidget(panel, 0, 0);
        panel->raise();
        panels_.push_back(panel);
    }
    body->addWidget(area, 1);
    setCentralWidget(central);

    buildMenu();
    buildStatusBar();

    // Both timers are only prepared here. FormCreate() starts Timer1, and startSettlementIfDue()
    // starts Timer3 when a settlement is due.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this, &TFORM1::Timer1Timer);
    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(10000);
    connect(Timer3, &QTimer::timeout, this, &TFORM1::Timer3Timer);

    // Has to come after the building steps, as it writes to labels of Panel1 and indexes all six
    // panels.
    ShowCategoryPanel(3);
    RxLabel4->setText(QStringLiteral("用户管理"));
}

TFORM1::~TFORM1()
{
    // The child windows go first, while this window's members are whole: their destroyed
    // handlers write to the slots.
    if (mdiArea_)
        qDeleteAll(mdiArea_->subWindowList());
    // Covers a window deleted without having been closed; after a normal close the call returns at
    // once.
    FormDestroy();
    if (appContext().MainWindow == this || &appContext() == &ctx_)
        setAppContext(nullptr);
}

void TFORM1::buildPanel1()
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    // Without this a child widget does not paint its own background, and the palette colour set
    // below would not show.
    Panel1->setAutoFillBackground(true);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, QColor(214, 230, 247));
    Panel1->setPalette(pal);
    auto* row = new QHBoxLayout(Panel1);

    auto* title = new QLabel(QStringLiteral("供水MIS系统(v2.2)"), Panel1);
    title->setObjectName(QStringLiteral("RxLabel1"));
    QFont f = title->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    title->setFont(f);
    auto* nav = new QLabel(QStringLiteral("主功能导航"), Panel1);
    nav->setObjectName(QStringLiteral("RxLabel3"));
    RxLabel2 = new QLabel(Panel1);
    RxLabel2->setObjectName(QStringLiteral("RxLabel2"));
    RxLabel5 = new QLabel(QStringLiteral("[切换]"), Panel1);
    RxLabel5->setObjectName(QStringLiteral("RxLabel5"));
    RxLabel5->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter() catches the mouse press and opens the
    // department menu.
    RxLabel5->installEventFilter(this);
    RxLabel4 = new QLabel(Panel1);
    RxLabel4->setObjectName(QStringLiteral("RxLabel4"));
    RxLabel4->setFont(f);
    Shape2 = divider("Shape2", Panel1);
    RxLabel6 = new QLabel(Panel1);
    RxLabel6->setObjectName(QStringLiteral("RxLabel6"));
    RxLabel6->setFont(f);

    row->addWidget(title);
    row->addWidget(nav);
    row->addWidget(RxLabel2);
    row->addWidget(RxLabel5);
    row->addSpacing(30);
    row->addWidget(RxLabel4);
    row->addStretch(1);
    row->addWidget(Shape2);
    row->addSpacing(10);
    row->addWidget(RxLabel6);
    row->addStretch(1);

    struct TopButton {
        const char* name;
        const char* caption;
    };
    for (const TopButton& t : {TopButton{"RxSpeedButton56", "退出"}, TopButton{"RxSpeedButton57", "注销"},
                               TopButton{"RxSpeedButton58", "帮助"}}) {
        auto* b = new QPushButton(QString::fromUtf8(t.caption), Panel1);
        b->setObjectName(QString::fromLatin1(t.name));
        row->addWidget(b);
    }
    // The buttons are found again by object name, so these names must match the table above. Exit
    // goes through close(), which brings in the question and the stamp of closeEvent().
    connect(Panel1->findChild<QPushButton*>(QStringLiteral("RxSpeedButton56")), &QPushButton::clicked, this, &QWidget::close);
    connect(Panel1->findChild<QPushButton*>(QStringLiteral("RxSpeedButton57")), &QPushButton::clicked, this, &TFORM1::logOff);
    connect(Panel1->findChild<QPushButton*>(QStringLiteral("RxSpeedButton58")), &QPushButton::clicked, this, &TFORM1::openHelp);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Nine entries, N32 to N40, are made in advance and hidden; FormCreate() captions and shows as
    // many as there are departments.
    for (int n = 32; n <= 40; ++n) {
        QAction* a = PopupMenu1->addAction(QString());
        a->setObjectName(QStringLiteral("N%1").arg(n));
        a->setVisible(false);
        // The name is taken from data() and not from the caption, whose ampersands are doubled;
        // switchDepartment() needs it as stored to find its code.
        connect(a, &QAction::triggered, this, [this, a] { switchDepartment(a->data().toString()); });
        departmentItems_.push_back(a);
    }
}

// Makes one button that carries its own copy of the table entry. The right is checked in
// openFunction() at the click, so the buttons can be built before the rights are known.
QPushButton* TFORM1::functionButton(const FunctionButton& f, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(f.caption), parent);
    b->setObjectName(QString::fromLatin1(f.objectName));
    b->setMinimumSize(130, 44);
    const FunctionButton def = f;
    connect(b, &QPushButton::clicked, this, [this, def] { openFunction(def); });
    return b;
}

QWidget* TFORM1::buildCategoryPanel(int panel)
{
    // Made without a parent; the grid in the constructor takes it over when the panel is added.
    auto* w = new QFrame;
    w->setObjectName(QStringLiteral("Panel%1").arg(panel));
    w->setAutoFillBackground(true);
    if (panel != 5) {
        auto* grid = new QGridLayout(w);
        int i = 0;
        for (const FunctionButton& f : functionButtons())
            if (f.panel == panel) {
                // Four buttons to a row: the sixth one, with i = 5, lands in row 1, column 1.
                grid->addWidget(functionButton(f, w), i / 4, i % 4);
                ++i;
            }
        // An empty row and a fifth column take up the spare space, which keeps the buttons packed
        // at the top left. Six buttons fill rows 0 and 1, and 6 / 4 + 1 = 2 is the row that
        // stretches.
        grid->setRowStretch(i / 4 + 1, 1);
        grid->setColumnStretch(4, 1);
        return w;
    }
    // The money panel: four labelled groups on the left, the print buttons right of Shape1.
    auto* row = new QHBoxLayout(w);
    auto* left = new QVBoxLayout;
    // These captions also select the buttons, by comparison with the group text of the table. An
    // entry of panel 5 whose group is neither one of these nor 票据打印 gets no button.
    for (const char* group : {"现金收费", "银行扣款", "银行托收", "单位代交"}) {
        auto* box = new QGroupBox(QString::fromUtf8(group), w);
        auto* inner = new QHBoxLayout(box);
        for (const FunctionButton& f : functionButtons())
            if (f.panel == 5 && QString::fromUtf8(f.group) == QString::fromUtf8(group))
                inner->addWidget(functionButton(f, box));
        inner->addStretch();
        left->addWidget(box);
    }
    left->addStretch();
    row->addLayout(left);
    Shape1 = divider("Shape1", w);
    row->addWidget(Shape1);
    auto* prints = new QGridLayout;
    int i = 0;
    for (const FunctionButton& f : functionButtons())
        if (f.panel == 5 && QString::fromUtf8(f.group) == QStringLiteral("票据打印")) {
            // Two to a row here, so the third print button starts row 1.
            prints->addWidget(functionButton(f, w), i / 2, i % 2);
            ++i;
        }
    prints->setRowStretch(i / 2 + 1, 1);
    row->addLayout(prints);
    row->addStretch();
    return w;
}

void TFORM1::buildMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    auto item = [this](QMenu* menu, const char* name, const char* caption, std::function<void()> action) {
        QAction* a = menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        // An empty action stays unconnected, since calling an empty std::function throws.
        if (action)
            connect(a, &QAction::triggered, this, std::move(action));
    };
    QMenu* operators = bar->addMenu(QStringLiteral("操作员管理"));
    item(operators, "N5", "操作员设置", [this] { openModal(QStringLiteral("TForm34")); });
    item(operators, "N7", "修改密码", [this] { openModal(QStringLiteral("TForm408")); });
    QMenu* control = bar->addMenu(QStringLiteral("控制面板"));
    item(control, "N8", "系统风格", [this] { openModal(QStringLiteral("TForm908")); });
    item(control, "N10", "系统色调", {});
    QMenu* tools = bar->addMenu(QStringLiteral("系统工具"));
    item(tools, "N11", "报表设计器", [this] { openModal(QStringLiteral("TForm912")); });
    item(tools, "N15", "计算器", [] {
        // The calculator is a workstation setting; the shell's result is ignored.
        const WorkstationSettings settings(programFolder());
        ShellOpener::instance().open(settings.value(QStringLiteral("CalculatorCommand"), QStringLiteral("gnome-calculator")).toString());
    });
    QMenu* system = bar->addMenu(QStringLiteral("系统管理"));
    item(system, "N18", "数据备份", [this] { openModal(QStringLiteral("Tback")); });
    item(system, "N22", "操作日志", [this] { openModal(QStringLiteral("TRZ")); });
    system->addSeparator();
    item(system, "N24", "帮助", [this] { openHelp(); });
    item(system, "N26", "关于本系统", [this] {
        Tab about(statusText(4), this);
        about.exec();
    });
    system->addSeparator();
    item(system, "N28", "退出", [this] { close(); });
}

void TFORM1::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setToolTip(QStringLiteral("点击状态栏可以查看系统修改记录"));
    bar->setSizeGripEnabled(false);
    bar->installEventFilter(this);
    const int widths[] = {5, 250, 100, 60, 170, 90, 150};
    // The index is the panel number other methods rely on: 1 takes the clock, 2 the operator, 3
    // the operator's code and 4 the version date. Only the last panel stretches.
    for (int i = 0; i < 7; ++i) {
        auto* l = new QLabel(bar);
        l->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        l->setMinimumWidth(widths[i]);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        if (i == 5)
            l->setAlignment(Qt::AlignCenter);
        bar->addWidget(l, i == 6 ? 1 : 0);
        statusPanels_.push_back(l);
    }
    statusPanels_[4]->setText(QString::fromUtf8(kVersionDate));
    statusPanels_[6]->setText(QStringLiteral("加入拼音码查询，如管理员--拼音码为GLY"));
    Gauge1 = new QProgressBar(bar);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setRange(0, 100);
    Gauge1->setMaximumWidth(200);
    bar->addPermanentWidget(Gauge1);
    Gauge1->hide();
}

// The form lives just for this call and leaves its results in ctx_. False stands for a failed
// preparation as well as for a cancelled login.
bool TFORM1::login()
{
    TRxLoginForm form(ctx_, splash_);
    if (!form.prepare())
        return false;
    return form.exec() == QDialog::Accepted;
}

// The second half of the start, for use after a successful login(), since it reads the department,
// the operator and the rights string from ctx_. A throwing step skips the rest and shows a
// message; what was set before it stays in place.
void TFORM1::FormCreate()
{
    try {
        ctx_.DatabaseName = QStringLiteral("ryxo");
        // Only department code "2" leaves the [切换] label enabled here, and the check of right 14
        // at the end can still turn it off.
        ctx_.ServiceCentreFlag = ctx_.DepartmentCode == QStringLiteral("2");
        if (!ctx_.ServiceCentreFlag)
            RxLabel5->setEnabled(false);

        RxLabel4->setText(QStringLiteral("用户管理"));
        RxLabel2->setText(ctx_.DepartmentName);
        ShowCategoryPanel(3);
        if (splash_)
            splash_->hide();

        statusPanels_[2]->setText(QStringLiteral("操作员：") + ctx_.OperatorName);
        statusPanels_[3]->setText(QStringLiteral("代码：") + ctx_.OperatorCode);

        const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        // Without a screen the window's own width serves. A screen 1920 wide gives 1920 * 0.1584 =
        // 304.1, so the bar becomes 304 wide.
        const int frameWidth = s ? s->availableGeometry().width() : width();
        Panel2->setFixedWidth(int(std::lround(frameWidth * 0.1584)));

        // All rights are off until the rights string is read further down, so a step that throws
        // in between leaves the operator with none.
        ctx_.RightFlags.fill(false);
        ctx_.StreamKey = kStreamKey;
        ctx_.ClipboardLines = readClipboardLines(programPath(QStringLiteral("PASTE.TXT")));
        ctx_.ServerName = ctx_.Ini.DbServer;

        ctx_.Connection = ConnectionSettings::fromIni(ctx_.Ini, programFolder());
        ctx_.ConnectionCopy = ctx_.Connection;
        // From here on FormDestroy() has work to do; without db_ it returns at once.
        db_ = std::make_unique<Db>(ctx_.Connection);
        // A database made by an earlier build gets the indexes added since. When that fails the
        // program still starts; the message says why.
        try {
            // Another station's long transaction is waited for painted, up to the set time.
            const WaitingWork waiting(this);
            upgradeSchema(*db_);
        } catch (const UserError& e) {
            warn(e.message(), this);
        }

        Timer1->start();
        ctx_.ProgramFolder = programFolder();
        ctx_.HistoryMeterNo.clear();
        const QDate today = Clock::instance().today();
        ctx_.BusinessDate = today.toString(QStringLiteral("yyyy-MM-dd"));
        ctx_.MonthStart = monthStartText(today);
        ctx_.NextMonthStart = nextMonthStartText(today);

        // A failing check ends the creation handler like any other step.
        startSettlementIfDue();

        ctx_.RightFlags = rightFlagsFrom(ctx_.RightsString);

        const QString company = readStartupSettings(*db_, ctx_);
        if (!company.isNull())
            setWindowTitle(company + QStringLiteral("MIS系统"));

        departmentCodes_.clear();
        departmentNames_.clear();
        QSqlQuery depts = db_->query(QStringLiteral("select BMDM, BMMC from  BMJL order by BMDM, rid"));
        while (depts.next()) {
            // Both lists grow together, so index i means the same department in each;
            // switchDepartment() relies on it. Codes lose their padding, names stay as stored.
            departmentCodes_ << depts.value(0).toString().trimmed();
            departmentNames_ << depts.value(1).toString();
        }
        // The menu has nine entries, so departments after the ninth are not offered.
        for (int i = 0; i < 9 && i < departmentNames_.size(); ++i) {
            // replace() alters this copy only: "A&B" becomes "A&&B" in the caption, while the list
            // and data() keep "A&B".
            QString caption = departmentNames_.at(i);
            // Shown exactly as stored: an "&" is not an accelerator.
            departmentItems_[size_t(i)]->setText(caption.replace(QLatin1Char('&'), QStringLiteral("&&")));
            departmentItems_[size_t(i)]->setData(departmentNames_.at(i));
            departmentItems_[size_t(i)]->setVisible(true);
        }

        if (!ctx_.right(14))
            RxLabel5->setEnabled(false);
    } catch (const UserError& e) {
        warn(e.message(), this);
    } catch (const std::exception& e) {
        warn(QString::fromLocal8Bit(e.what()), this);
    }
}

// Shows one of the panels 3 to 8 and hides the others, which also covers the MDI children. Only
// panel 5 has print buttons, so only it gets the second heading and the divider.
void TFORM1::ShowCategoryPanel(int panel)
{
    for (const CategoryButton& c : categoryButtons())
        if (c.panel == panel)
            RxLabel4->setText(QString::fromUtf8(c.title));
    if (panel == 5) {
        RxLabel6->setText(QStringLiteral("票据打印"));
        Shape2->show();
    } else {
        RxLabel6->clear();
        Shape2->hide();
    }
    for (int p = 3; p <= 8; ++p)
        panels_[size_t(p - 3)]->setVisible(p == panel);
}

int TFORM1::visibleCategoryPanel() const
{
    for (int p = 3; p <= 8; ++p)
        if (!panels_[size_t(p - 3)]->isHidden())
            return p;
    return 0;
}

QString TFORM1::statusText(int panel) const
{
    // A number outside the panels gives an empty string instead of an access out of range.
    return panel >= 0 && panel < int(statusPanels_.size()) ? statusPanels_[size_t(panel)]->text() : QString();
}

void TFORM1::openFunction(const FunctionButton& f)
{
    // A right of 0 means that the function needs none.
    if (f.right && !ctx_.right(f.right))
        return; // a refused right says nothing
    switch (f.mode) {
    case OpenMode::Child:
        openChild(f);
        break;
    case OpenMode::Modal:
        openModal(QString::fromLatin1(f.className));
        break;
    case OpenMode::Operation:
        // For this mode className is the name of an operation and not of a window class.
        runMainWindowOperation(QString::fromLatin1(f.className));
        break;
    }
}

// Keeps at most one open window per slot. The first click creates it; a later one brings it to the
// front if the entry asks for that and otherwise leaves it as it is. In both cases the panels are
// hidden so that the children can be seen.
void TFORM1::openChild(const FunctionButton& f)
{
    const QString className = QString::fromLatin1(f.className);
    MdiChildSlot& slot = ctx_.Slots[size_t(f.slot)];
    if (!slot.open || !slot.instance) {
        if (!isWindowRegistered(className))
            return; // its subsystem is not built yet: the button opens nothing
        QWidget* w = createRegisteredWindow(className, nullptr);
        if (!w)
            return;
        // Without this a closed child would only be hidden; its destroyed signal would not come
        // and the slot would stay marked as open.
        w->setAttribute(Qt::WA_DeleteOnClose);
        QMdiSubWindow* sub = mdiArea_->addSubWindow(w);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        const int index = f.slot;
        // Held as a QWidget: the frame may be half destroyed (down to QWidget) when the child's
        // destroyed signal comes, and a QMdiSubWindow pointer to it would be a bad downcast.
        QPointer<QWidget> frame(sub);
        // The child frees itself when it closes; its open flag goes with it.
        connect(w, &QObject::destroyed, this, [this, index, frame] {
            ctx_.Slots[size_t(index)].open = false;
            // The frame goes too; queued, since the frame itself may be what is being deleted.
            if (frame)
                QMetaObject::invokeMethod(frame.data(), [frame] { if (frame) frame->close(); }, Qt::QueuedConnection);
        });
        slot.instance = w;
        slot.open = true;
        sub->showMaximized();
    } else if (f.bringForward) {
        QWidget* w = slot.instance;
        // A child added to the area has its frame as parent, and the frame is what must be
        // maximised and activated. Without such a frame the window is shown by itself.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
            sub->show();
            sub->showMaximized();
            mdiArea_->setActiveSubWindow(sub);
        } else {
            w->show();
            w->showMaximized();
        }
    }
    // The early returns above skip this, so a button that opened nothing leaves its panel in view.
    for (QWidget* p : panels_)
        p->hide();
    RxLabel6->clear();
    Shape2->hide();
}

void TFORM1::openModal(const QString& className)
{
    openRegisteredModal(className, this);
}

// Finds the code through the parallel lists filled by FormCreate(). A name that is not in the list
// changes the label but leaves the code as it was.
void TFORM1::switchDepartment(const QString& name)
{
    RxLabel2->setText(name);
    const int i = departmentNames_.indexOf(name);
    if (i >= 0)
        ctx_.DepartmentCode = departmentCodes_.at(i);
}

void TFORM1::logOff()
{
    // Has to be set before close(), which runs closeEvent() at once; the flag is what suppresses
    // the exit question there.
    logOff_ = true;
    Relauncher::instance().startNewInstance(); // the new instance starts with its login
    close();
}

void TFORM1::openHelp()
{
    ShellOpener::instance().open(programPath(QStringLiteral("help/help.chm")));
}

// Only arms Timer3, whose tick does the settling some ten seconds later. A failing query throws to
// the caller: FormCreate() ends its remaining steps, SettlementDueCheck() shows the message and
// goes on.
void TFORM1::startSettlementIfDue()
{
    // The setting counts only when it reads exactly "true" in lower case.
    if (ctx_.Ini.AutoLateFee != QStringLiteral("true") || !db_)
        return;
    if (!lateFeesSettledOn(*db_, Clock::instance().today())) {
        Timer3->start();
        // Shown as soon as the settlement is due; Timer3Timer() hides it again when it is done.
        Gauge1->show();
    }
}

// The form of the check for use from a timer: the error is caught here, because an exception must
// not leave a slot and enter Qt's event loop.
void TFORM1::SettlementDueCheck()
{
    try {
        startSettlementIfDue();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TFORM1::Timer1Timer()
{
    const bool autoLateFee = ctx_.Ini.AutoLateFee == QStringLiteral("true");
    // 3000 ticks of 2000 ms are 6000 seconds, so the check is repeated about every 100 minutes.
    if (autoLateFee && LateFeeCheckTicks >= 3000) {
        // Reset before the check, so that a failing one also waits a full round and does not show
        // its message at every tick.
        LateFeeCheckTicks = 0;
        SettlementDueCheck();
    }
    if (autoLateFee)
        ++LateFeeCheckTicks;

    const QDateTime now = Clock::instance().now();
    statusPanels_[1]->setText(clockStatusText(now));

    if (!ctx_.ShutdownTime.isEmpty() && now.toString(QStringLiteral("HH:mm")) == ctx_.ShutdownTime
        && ctx_.Ini.AutoShutdown == QStringLiteral("true")) {
        // The matching minute lasts about 30 ticks, and close() can wait in its question; a
        // running timer would request the power-off again and again.
        Timer1->stop();
        PowerOff::instance().requestPowerOff(); // a refusal by the system still closes the window
        close();
    }
}

void TFORM1::Timer3Timer()
{
    // Makes the timer fire once for each start; otherwise the settlement would begin again every
    // ten seconds.
    Timer3->stop();
    Gauge1->setValue(0);
    const LateFeeSettlementFn& settle = lateFeeSettlement();
    // Without a settlement function or a database nothing is run, and the gauge is just hidden
    // again.
    if (settle && db_) {
        try {
            // The callback holds guarded pointers, so a report that comes after the gauge or the
            // window is gone does nothing.
            QPointer<QProgressBar> gauge(Gauge1);
            QPointer<TFORM1> self(this);
            Gauge1->show();
            settle(*db_, ctx_.LateFeeRate, ctx_.MinLateFee, [gauge, self](int percent) {
                // The run holds the event loop (no input reaches any window until it ends, as a
                // modal run should), so the gauge and the window are painted here, directly.
                if (gauge && gauge->value() != percent) {
                    // Reached only when the percentage has changed: a run that reports 40 many
                    // times in a row paints it once.
                    gauge->setValue(percent);
                    if (self)
                        self->repaint();
                }
            });
        } catch (const UserError& e) {
            // Nothing was charged; the next due check finds the day due again.
            warn(e.message(), this);
        }
    }
    Gauge1->hide();
}

void TFORM1::closeEvent(QCloseEvent* e)
{
    // Logging off skips the question, as the new instance has already been started by then. A
    // refusal keeps the window and its timers as they are.
    if (!logOff_ && !confirm(QStringLiteral("确认要退出系统或取消！"), this)) {
        e->ignore();
        return;
    }
    e->accept();
    // Ends the session at the close itself and not only when the object is deleted; the
    // destructor's later call finds destroyed_ set.
    FormDestroy();
}

void TFORM1::FormDestroy()
{
    // Neither timer can have been started before db_ exists, so this early return leaves nothing
    // running.
    if (destroyed_ || !db_)
        return;
    destroyed_ = true;
    // Stopped before the stamp is written, so no further tick uses the connection of a session
    // that has ended.
    Timer1->stop();
    Timer3->stop();
    try {
        // The operator's name is cut out of status panel 2 by skipping the prefix FormCreate() put
        // there: "操作员：管理员" without its first four characters is "管理员". The values are bound by
        // name, so their order in the list does not matter.
        db_->exec(QStringLiteral("update base set lasttime1=:b where mt=:a and sm=:c"),
                  {{QStringLiteral(":a"), statusText(2).mid(QStringLiteral("操作员：").size())},
                   {QStringLiteral(":b"), operatorStampText(Clock::instance().now())},
                   {QStringLiteral(":c"), QStringLiteral("操作员")}});
    } catch (const UserError&) {
        // The program is ending; a failed stamp changes nothing else.
    }
}

void TFORM1::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    // Once the main window becomes active the splash has served its purpose; splash_ may be null,
    // which the test covers.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && splash_)
        splash_->hide();
}

bool TFORM1::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress) {
        if (watched == RxLabel5) {
            // A filter sees the press before the label does, so the disabled state set by
            // FormCreate() has to be tested here.
            if (RxLabel5->isEnabled())
                PopupMenu1->popup(QPoint(RxLabel5->x() + 40, RxLabel5->y() + 40));
            // The press counts as handled even when the label is disabled, so it goes no further.
            return true;
        }
        // The panels pass their clicks on to the bar.
        if (watched == statusBar()) {
            ShellOpener::instance().open(QString::fromLatin1(kStatusPage));
            // False lets the status bar handle the press in its usual way too.
            return false;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

} // namespace ravik
