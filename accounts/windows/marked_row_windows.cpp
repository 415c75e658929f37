/*
 * Renumbers, searches and exports account rows through four dialogs of one pattern: the
 * constructor opens a connection and builds the widgets, a button hands the entries to a query
 * builder or tool function, and a UserError from that becomes a warning with the dialog still
 * open. Renumbering and export work on marked rows, the two searches on an opening date range or a
 * volume range. The renumbering window alone fills its list on opening; it reads it again after
 * each change and has the maintenance window do the same when it is destroyed.
 */
#include "accounts/windows/marked_row_windows.h"

#include "accounts/marked_row_tools.h"
#include "core/app_context.h"
#include "core/platform/clock.h"
#include "core/platform/program_folder.h"
#include "core/ui/month_list.h"
#include "core/ui/number_box.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/prompter.h"
#include "core/util/user_error.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QVBoxLayout>

namespace ravik {

namespace {

using P = BillRowColumn::Pattern;
using F = BillRowColumn::Footer;

// Qt makes buttons in a dialog automatic defaults, so Enter in an entry box would also press one.
// Switching that off leaves Enter free to move between the boxes.
QPushButton* button(const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setAutoDefault(false);
    return b;
}

// Customised flags with only a title hint leave out the title bar's close button, so the dialogs
// are left through their own button or Esc. Call it before the dialog is shown, because changing
// flags hides a visible window.
void fixedDialog(QDialog* d, const char* name, const QString& title)
{
    d->setObjectName(QString::fromLatin1(name));
    d->setWindowTitle(title);
    d->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

// The maintenance window's list is read again so it shows what a tool changed.
void refreshMaintenanceList()
{
    // The slot is empty while the maintenance window is closed, and nothing is done then. The
    // method is called by name, so no header is needed, but renaming refreshList would break this
    // at run time and not at compile time.
    if (QWidget* w = appContext().Slots[SlotTForm2].instance)
        QMetaObject::invokeMethod(w, "refreshList");
}

} // namespace

TForm9912::TForm9912(QWidget* parent) : QDialog(parent)
{
    fixedDialog(this, "TForm9912", QStringLiteral("批量修改选定的卡册号"));
    db_ = std::make_unique<Db>(appContext().Connection);
    // The footer reads across two columns: the caption stands under YHBH and the row count it
    // belongs to under SBBH beside it.
    grid_ = new BillRowGrid({{"SELE", "选定"}, {"YHBH", "用户编号", P::Plain, F::Caption, P::Plain, false, "总户数："},
                             {"SBBH", "水表编号", P::Plain, F::Count}, {"YHMC", "用户名称"}, {"YHDZ", "用户地址"},
                             {"XLBH", "线"}, {"SYXD", "上月行度 "}, {"BYXD", "本月行度"},
                             {"BYYS", "本月用水", P::Plain, F::Sum}, {"SSSL", "实收水量", P::Plain, F::Sum},
                             {"ZNYF", "违约月数", P::Plain, F::Sum}, {"KHQC", "开户全称"}, {"SBKJ", "水表口径"},
                             {"SFRQ", "收费日期"}, {"YHZH", "银行账号"}},
                            this);
    // Highlighting several rows has no effect on the renumbering, which goes by the marks in the
    // table and is never given the selection.
    grid_->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_->model()->setStriped(true);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit2 = new NumberBox(0, this); // the running part of the numbers
    Edit2->setObjectName("Edit2");
    Edit3 = new NumberBox(0, this);
    Edit3->setObjectName("Edit3");
    // Enter walks from the first box to the third. setFocus is overloaded, so qOverload picks the
    // form without arguments.
    connect(Edit1, &QLineEdit::returnPressed, Edit2, qOverload<>(&QWidget::setFocus));
    connect(Edit2, &QLineEdit::returnPressed, Edit3, qOverload<>(&QWidget::setFocus));
    auto* entries = new QHBoxLayout;
    entries->addWidget(new QLabel(QStringLiteral("前面固定位:"), this));
    entries->addWidget(Edit1);
    entries->addWidget(new QLabel(QStringLiteral("后面固定位:"), this));
    entries->addWidget(Edit2);
    entries->addWidget(new QLabel(QStringLiteral("递增量:"), this));
    entries->addWidget(Edit3);
    QPushButton* running = button(QStringLiteral("递增修改"), this);
    QPushButton* prefix = button(QStringLiteral("只改前固定位"), this);
    QPushButton* quit = button(QStringLiteral("退出"), this);
    entries->addWidget(running);
    entries->addWidget(prefix);
    entries->addWidget(quit);
    connect(running, &QPushButton::clicked, this, &TForm9912::renumberRunning);
    connect(prefix, &QPushButton::clicked, this, &TForm9912::renumberPrefix);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addLayout(entries);
    layout->addWidget(new QLabel(QStringLiteral("(前固定位+后回定位=用户编号位数)"), this));
    resize(900, 500);
    // Comes last because it needs both the connection and the grid.
    reload();
}

// Runs on every close, whether or not numbers were changed.
TForm9912::~TForm9912()
{
    refreshMaintenanceList();
}

// Handles its own errors, so when the re-read after a renumbering fails, the user gets a warning
// and is still told that the change itself succeeded.
void TForm9912::reload()
{
    try {
        grid_->model()->run(*db_, markedRowsQuery());
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// The entries are passed on as text, and a UserError from the tool is shown as it comes. The
// return after it skips both the reload and the success message.
void TForm9912::renumberRunning()
{
    try {
        RenumberRunning(*db_, Edit1->text(), Edit2->text(), Edit3->text());
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    reload();
    info(QStringLiteral("修改成功"), this);
}

// Uses only the first box; what stands in the other two is ignored.
void TForm9912::renumberPrefix()
{
    try {
        RenumberPrefix(*db_, Edit1->text());
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    reload();
    info(QStringLiteral("修改成功"), this);
}

TForm9913::TForm9913(QWidget* parent) : QDialog(parent)
{
    fixedDialog(this, "TForm9913", QStringLiteral("立户日期查询"));
    db_ = std::make_unique<Db>(appContext().Connection);
    // The columns appear in the order they are appended, so a new one belongs at its place in this
    // sequence and not simply at the end.
    QList<BillRowColumn> c = {{"LHRQ", "立户日期"}, {"YHBH", "用户编号"}, {"SBBH", "水表编号", P::Plain, F::Count},
                              {"XLBH", "线"}, {"YHMC", "用户名称"}, {"YHDZ", "用户地址"}, {"SYXD", "上月行度"},
                              {"BYXD", "本月行度"}};
    for (const auto& [column, caption] : QList<QPair<const char*, const char*>>{
             {"BYYS", "本月用水"}, {"SSSL", "实收水量"}, {"SSJE", "实收金额"}})
        c.append(BillRowColumn{column, QString::fromUtf8(caption), P::Plain, F::Sum});
    c.append(BillRowColumn{"SFDJ", "单价"});
    c.append(BillRowColumn{"CZF", "拆装费", P::Plain, F::Sum, P::Cents});
    c.append(BillRowColumn{"ZNJ", "违约金", P::Plain, F::Sum, P::Cents});
    c.append(BillRowColumn{"ZNYF", "违约月数"});
    // The third value says whether the column gets a total. Amounts do, rates do not, since rates
    // added up over accounts mean nothing.
    for (const auto& [column, caption, sum] : QList<std::tuple<const char*, const char*, bool>>{
             {"AQFL", "治安费率", false}, {"AQF", "治安费", true}, {"AQQF", "治安欠费", true}, {"WSFL", "卫生费率", false},
             {"WSF", "卫生费", true}, {"WSQF", "卫生欠费", true}, {"WSCLFL", "污水费率", false},
             {"WSCLF", "污水处理费", true}, {"WSCQF", "排污欠费", true}})
        c.append(BillRowColumn{column, QString::fromUtf8(caption), P::Plain, sum ? F::Sum : F::None, P::Cents});
    c.append(BillRowColumn{"KHQC", "开户全称"});
    c.append(BillRowColumn{"SBKJ", "水表口径"});
    c.append(BillRowColumn{"CBRQ", "抄表日期"});
    c.append(BillRowColumn{"YHZH", "银行账号"});
    grid_ = new BillRowGrid(c, this);
    grid_->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_->model()->setStriped(true);
    const QDate today = Clock::instance().today();
    // Both dates start at today, and the list stays empty until the user presses the search
    // button.
    DateEdit1 = new QDateEdit(today, this);
    DateEdit1->setObjectName("DateEdit1");
    DateEdit1->setDisplayFormat("yyyy-MM-dd");
    DateEdit1->setCalendarPopup(true);
    DateEdit2 = new QDateEdit(today, this);
    DateEdit2->setObjectName("DateEdit2");
    DateEdit2->setDisplayFormat("yyyy-MM-dd");
    DateEdit2->setCalendarPopup(true);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("立户日期："), this));
    bar->addWidget(DateEdit1);
    bar->addWidget(new QLabel(QStringLiteral("至"), this));
    bar->addWidget(DateEdit2);
    QPushButton* find = button(QStringLiteral("查找"), this);
    QPushButton* quit = button(QStringLiteral("退出"), this);
    bar->addWidget(find);
    bar->addWidget(quit);
    bar->addStretch(1);
    connect(find, &QPushButton::clicked, this, &TForm9913::find);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(grid_, 1);
    resize(1000, 520);
}

TForm9913::~TForm9913() = default;

// The query is built inside the try as well, so a UserError from the builder is shown in the same
// way as one from running it.
void TForm9913::find()
{
    try {
        grid_->model()->run(*db_, openingDateQuery(DateEdit1->date(), DateEdit2->date(), appContext().DepartmentCode, *db_));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

TF_jncs1::TF_jncs1(QWidget* parent) : QDialog(parent)
{
    fixedDialog(this, "TF_jncs1", QStringLiteral("阶梯水量查询"));
    db_ = std::make_unique<Db>(appContext().Connection);
    grid_ = new BillRowGrid({{"SELE", "选定"}, {"YHBH", "用户编号", P::Plain, F::Caption, P::Plain, false, "总户数："},
                             {"SBBH", "水表编号", P::Plain, F::Count}, {"XLBH", "线"}, {"YHMC", "用户名称"},
                             {"YHDZ", "用户地址"}, {"SYXD", "上月行度"}, {"BYXD", "本月行度"},
                             {"BYYS", "本月用水", P::Plain, F::Sum}, {"SSSL", "实收水量", P::Plain, F::Sum},
                             {"SSJE", "实收金额", P::Plain, F::Sum}, {"SFDJ", "单价"}, {"CZF", "拆装费", P::Plain, F::Sum},
                             {"ZNJ", "违约金", P::Plain, F::Sum}, {"ZNYF", "违约月数"}, {"SBKJ", "水表口径"}},
                            this);
    grid_->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_->model()->setStriped(true);
    const auto combo = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        // Editable, so any value can be typed; NoInsert keeps Enter from adding the typed text to
        // the list.
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        return c;
    };
    ComboBox1 = combo("ComboBox1");
    ComboBox2 = combo("ComboBox2");
    ComboBox12 = combo("ComboBox12");
    ComboBox3 = combo("ComboBox3");
    ComboBox1->setMinimumWidth(120);
    QSqlQuery q = db_->query(QStringLiteral("select SZHY from YSXZK order by rid"));
    while (q.next())
        if (!q.value(0).isNull())
            ComboBox1->addItem(q.value(0).toString().trimmed());
    // Adding the first item selects it, so the choice is cleared to open with no use type. This
    // happens before the connection below, which keeps the filling from setting useCode_.
    ComboBox1->setCurrentIndex(-1);
    connect(ComboBox1, &QComboBox::currentTextChanged, this, [this](const QString& name) {
        // The box is editable, so this runs on each change of its text, and a half-typed name
        // usually finds nothing. If several rows share a name, the one with the lowest rid gives
        // the code.
        const QVariant code = db_->scalar(QStringLiteral("select YSXZ from YSXZK where SZHY = :n order by rid limit 1"), {{":n", name}});
        if (code.isValid()) // a name not in the table keeps the code chosen before
            useCode_ = code.toString().trimmed();
    });
    FillMonthList(ComboBox3, Clock::instance().today());
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("用水性质："), this));
    bar->addWidget(ComboBox1);
    bar->addWidget(new QLabel(QStringLiteral("本月用水>="), this));
    bar->addWidget(ComboBox2);
    bar->addWidget(new QLabel(QStringLiteral("本月用水<="), this));
    bar->addWidget(ComboBox12);
    auto* period = new QGroupBox(QStringLiteral("输入历史统计月份"), this);
    auto* pl = new QHBoxLayout(period);
    pl->addWidget(ComboBox3);
    bar->addWidget(period);
    QPushButton* run = button(QStringLiteral("查询"), this);
    QPushButton* quit = button(QStringLiteral("退出"), this);
    bar->addWidget(run);
    bar->addWidget(quit);
    bar->addStretch(1);
    connect(run, &QPushButton::clicked, this, &TF_jncs1::query);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(grid_, 1);
    resize(1000, 520);
}

TF_jncs1::~TF_jncs1() = default;

// The query gets the code held in useCode_, not the name in the box. The two limits go in as text:
// with 100 and 200 entered, the captions ask for a use from 100 to 200. An empty box is passed on
// as empty text.
void TF_jncs1::query()
{
    try {
        grid_->model()->run(*db_, volumeRangeQuery(ComboBox3->currentText(), useCode_, ComboBox2->currentText(),
                                                   ComboBox12->currentText(), Clock::instance().today(), *db_));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

TForm21::TForm21(QWidget* parent) : QDialog(parent)
{
    fixedDialog(this, "TForm21", QStringLiteral("将当前选定的资料导出"));
    db_ = std::make_unique<Db>(appContext().Connection);
    auto* group = new QGroupBox(QStringLiteral("选择导出项目"), this);
    auto* g = new QGridLayout(group);
    nameBox = new QCheckBox(QStringLiteral("用户名称"), group);
    nameBox->setChecked(true);
    // The name is a fixed part of the export, so a click that clears the box is undone at once.
    // setChecked does not emit clicked, so this cannot call itself.
    connect(nameBox, &QCheckBox::clicked, nameBox, [this] { nameBox->setChecked(true); });
    g->addWidget(nameBox, 0, 0);
    const auto& fee = appContext().FeeNames;
    // A box's place in boxes equals its index in exportColumns, and exportRows relies on that.
    // Every entry must therefore add exactly one box, in the same order.
    for (int i = 0; i < exportColumns().size(); ++i) {
        QString caption = QString::fromUtf8(exportColumns()[i].box);
        // These two fees carry names from the settings, so the built-in captions are replaced by
        // FeeNames 1 and 0.
        if (caption == QStringLiteral("卫 生 费"))
            caption = fee[1];
        else if (caption == QStringLiteral("污 水 费"))
            caption = fee[0];
        auto* box = new QCheckBox(caption, group);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        boxes << box;
        // The name box holds the first cell, so the others start one further on, four to a row: i
        // = 0 lands in row 0, column 1, and i = 3 in row 1, column 0.
        g->addWidget(box, (i + 1) / 4, (i + 1) % 4);
        if (QString::fromUtf8(exportColumns()[i].box) == QStringLiteral("开户银行"))
            connect(box, &QCheckBox::clicked, this, [this](bool on) {
                // Kept apart from the ticked columns because it limits which rows are exported,
                // not only which columns.
                bankFlag_ = on;
                info(QStringLiteral("选择了开户银行，只导出选定的有开户银行的资料"), this);
            });
    }
    QPushButton* ok = button(QStringLiteral("确认导出"), this);
    QPushButton* quit = button(QStringLiteral("退出"), this);
    connect(ok, &QPushButton::clicked, this, &TForm21::exportRows);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
}

TForm21::~TForm21() = default;

void TForm21::exportRows()
{
    // Collects indexes into exportColumns in ascending order, so the order of clicking plays no
    // part. The name is not among them.
    QList<int> ticked;
    for (int i = 0; i < boxes.size(); ++i)
        if (boxes[i]->isChecked())
            ticked << i;
    QString path;
    try {
        path = ExportMarkedColumns(*db_, ticked, bankFlag_);
    } catch (const UserError& e) {
        warn(e.message(), this);
        // Ends here so that the success message and the opening of the file are reached only with
        // a valid path.
        return;
    }
    // The file is already written at this point; cancelling only leaves it unopened.
    if (confirm(QStringLiteral("数据导出成功位置在") + programFolder() + QStringLiteral("txt/") +
                    QStringLiteral("按确认直接打开文件或取消以后打开！"),
                this))
        openFileOrSayWhere(path, this);
}

} // namespace ravik
