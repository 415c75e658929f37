/*
 * Searches unpaid water fees on three tabs: unpaid rows up to the current month, one past month,
 * and sums by water-use type. The tabs share department_, so an office chosen on one of them also
 * applies to the next query on the others. A choice on the first or third tab queries at once,
 * while the second tab waits for its button. Totals are written to labels by index, so the
 * captions in the constructor and the indexes in the query methods have to change together.
 */
#include "charging/windows/unpaid_fees_window.h"

#include "core/ui/bill_row_grid.h"
#include "charging/arrears_queries.h"
#include "core/app_context.h"
#include "core/db/db.h"
#include "core/text/number_format.h"
#include "core/ui/month_list.h"
#include "core/ui/number_box.h"
#include "core/ui/prompter.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ravik {

namespace {

// Shared by the grids of pages 1 and 2, so a change here shows in both.
const QList<BillRowColumn> kBillColumns = {
    {"yhbh", "用户编号"}, {"sbbh", "水表编号"}, {"xlbh", "线"},        {"wjbh", "机号"},     {"yhmc", "用户名称"},
    {"yhdz", "用户地址"}, {"syxd", "上月行度 "}, {"byxd", "本月行度"}, {"byys", "本月用水"}, {"znj", "滞纳金"},
    {"znyf", "滞纳月数"}, {"czf", "拆装费"},    {"wsclf", "排污费"},  {"wsf", "卫生费"},    {"ssje", "实收金额"},
    {"khqc", "开户全称"}, {"sbkj", "水表口径"}, {"khyh", "开户银行"}, {"sssl", "实收水量"}, {"cbrq", "抄表日期"},
    {"yhzh", "银行账号"},
};

const QList<BillRowColumn> kTypeColumns = {
    {"ysxz", "用户性质"},     {"byys", "用水量(方)"},   {"ysdj", "水价(元)"},     {"bysf", "水费(元)"},
    {"wsclf", "排污费(元)"},  {"wscznj", "排污滞纳(元)"}, {"aqf", "治安费(元)"},  {"aqznj", "治安滞纳(元)"},
    {"znj", "违约金(元)"},    {"czf", "拆装费(元)"},    {"wsf", "卫生费(元)"},    {"wsznj", "卫生滞纳(元)"},
    {"fjf", "附加费(元)"},    {"xfje", "消防费(元)"},   {"ssje", "实收金额"},
};

// Offers the first entries of UnpaidOffices(), which must hold at least that many. Pages 1 and 3
// ask for 8, and page 2 asks for 7 and so leaves out the eighth.
QComboBox* officeBox(const char* name, int entries, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    for (int i = 0; i < entries; ++i)
        box->addItem(QString::fromUtf8(UnpaidOffices()[i].name));
    // The first item added to an empty combo box becomes the current one. This undoes that, so the
    // box opens blank and no office looks chosen.
    box->setCurrentIndex(-1);
    box->setEditText(QString());
    return box;
}

// A status bar of label and value pairs between two empty margins; the values start as "0".
QStatusBar* statusBar(const QStringList& captions, QList<QLabel*>& values, QWidget* parent, const QString& namePrefix = {})
{
    auto* bar = new QStatusBar(parent);
    bar->setSizeGripEnabled(false);
    bar->addWidget(new QLabel(bar), 1);
    for (const QString& c : captions) {
        bar->addWidget(new QLabel(c, bar));
        auto* v = new QLabel(QStringLiteral("0"), bar);
        // The prefix keeps the object names of two bars apart: 合计户数： occurs on pages 1 and 2, and
        // the second becomes 历史合计户数：.
        v->setObjectName(namePrefix + c);
        v->setMinimumWidth(70);
        bar->addWidget(v);
        values << v;
    }
    bar->addWidget(new QLabel(bar), 1);
    return bar;
}

// A null leaves the label as it is, so resetValues() has to run before a query. Otherwise the
// figure of the last query would remain.
void showPlain(QLabel* label, const QVariant& v)
{
    if (!v.isNull())
        label->setText(formatPlain(v.toDouble()));
}

void show00(QLabel* label, const QVariant& v)
{
    if (!v.isNull())
        label->setText(format00(v.toDouble()));
}

void resetValues(const QList<QLabel*>& values)
{
    for (QLabel* l : values)
        l->setText(QStringLiteral("0"));
}

// Used on pages 1 and 3, so two buttons carry the name BitBtn2. The button starts as a child of
// the dialog and passes to the page when its row is added to the page's layout.
QPushButton* exitButton(QDialog* owner)
{
    auto* b = new QPushButton(QStringLiteral("退出"), owner);
    b->setObjectName(QStringLiteral("BitBtn2"));
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, owner, &QDialog::close);
    return b;
}

} // namespace

TForm13::TForm13(QWidget* parent)
    : QDialog(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
    , department_(appContext().DepartmentCode)
{
    setObjectName(QStringLiteral("TForm13"));
    setWindowTitle(QStringLiteral("未交水费用户查询"));
    resize(1000, 600);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    // Page 1: every unpaid row of the current month.
    auto* page1 = new QWidget(PageControl1);
    ComboBox2 = officeBox("ComboBox2", 8, page1);
    DBGrid1 = new BillRowGrid(kBillColumns, page1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    auto* top1 = new QHBoxLayout;
    top1->addWidget(new QLabel(QStringLiteral("所属部门"), page1));
    top1->addWidget(ComboBox2);
    top1->addStretch();
    top1->addWidget(exitButton(this));
    auto* l1 = new QVBoxLayout(page1);
    l1->addLayout(top1);
    l1->addWidget(DBGrid1, 1);
    l1->addWidget(statusBar({"合计户数：", "欠费水量(含历史)", "纯水费金额：", "总金额："}, firstValues_, page1));
    PageControl1->addTab(page1, QStringLiteral("至当月止所有未交水费用户"));

    // Page 2: a past month.
    auto* page2 = new QWidget(PageControl1);
    auto* group = new QGroupBox(QStringLiteral("输入历史统计月份"), page2);
    ComboBox1 = new QComboBox(group);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    TeThemeButton3 = new QPushButton(QStringLiteral("统计"), group);
    TeThemeButton3->setObjectName(QStringLiteral("TeThemeButton3"));
    TeThemeButton3->setAutoDefault(false);
    auto* g = new QHBoxLayout(group);
    g->addWidget(ComboBox1);
    g->addWidget(TeThemeButton3);
    ComboBox3 = officeBox("ComboBox3", 7, page2);
    DBGrid2 = new BillRowGrid(kBillColumns, page2);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    auto* top2 = new QHBoxLayout;
    top2->addWidget(group);
    top2->addWidget(new QLabel(QStringLiteral("所属部门"), page2));
    top2->addWidget(ComboBox3);
    top2->addStretch();
    auto* l2 = new QVBoxLayout(page2);
    l2->addLayout(top2);
    l2->addWidget(DBGrid2, 1);
    // Read by index in TeThemeButton3Click(): 0 to 2 are the count, volume and fee of the month,
    // and 3 to 5 are the same three figures for all arrears.
    l2->addWidget(statusBar({"合计户数：", "当月水量：", "当月水费：", "所有欠费户数：", "所有欠水量：", "所有欠费金额："},
                            secondValues_, page2, QStringLiteral("历史")));
    PageControl1->addTab(page2, QStringLiteral("历史当月水费未交用户"));

    // Page 3: sums by water-use type.
    auto* page3 = new QWidget(PageControl1);
    SpinEdit1 = new NumberBox(0, page3);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    // Zero and negative month numbers are accepted as well, and the value goes to
    // FillArrearsByType() unchanged.
    SpinEdit1->setRange(-99999, 99999);
    SpinEdit1->setValue(1);
    ComboBox4 = officeBox("ComboBox4", 8, page3);
    DBGrid3 = new BillRowGrid(kTypeColumns, page3);
    DBGrid3->setObjectName(QStringLiteral("DBGrid3"));
    auto* top3 = new QHBoxLayout;
    top3->addWidget(new QLabel(QStringLiteral("欠费月数："), page3));
    top3->addWidget(numberWithSpin(SpinEdit1, "SpinEdit1Up", page3));
    top3->addWidget(new QLabel(QStringLiteral("以上"), page3));
    top3->addWidget(new QLabel(QStringLiteral("所属部门"), page3));
    top3->addWidget(ComboBox4);
    top3->addStretch();
    top3->addWidget(exitButton(this));
    auto* l3 = new QVBoxLayout(page3);
    l3->addLayout(top3);
    l3->addWidget(DBGrid3, 1);
    PageControl1->addTab(page3, QStringLiteral("按性质查询欠费"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);

    // Shows the name of the opening department on page 1; the boxes of pages 2 and 3 stay blank.
    // If no office has that code, this box stays blank too, but department_ still holds the code
    // and page 1 is filled for it.
    for (const UnpaidOffice& o : UnpaidOffices())
        if (department_ == QLatin1String(o.code))
            ComboBox2->setEditText(QString::fromUtf8(o.name));
    FillMonthList(ComboBox1);
    fillFirstPage();

    // Connected last on purpose. Were this done earlier, the setEditText() above would run
    // ComboBoxChange() during construction, and page 1 would be queried a second time by
    // fillFirstPage().
    connect(ComboBox2, &QComboBox::currentTextChanged, this, [this] { ComboBoxChange(); });
    connect(ComboBox3, &QComboBox::currentTextChanged, this, [this] { ComboBox3Change(); });
    connect(ComboBox4, &QComboBox::currentTextChanged, this, [this] { ComboBox4Change(); });
    connect(TeThemeButton3, &QPushButton::clicked, this, [this] { TeThemeButton3Click(); });
}

TForm13::~TForm13() = default;

bool TForm13::chooseOffice(const QString& text)
{
    // The boxes are editable and report each change of text, so half-typed names arrive here too.
    // A text that gives no code leaves department_ at the last valid choice.
    const QString code = OfficeCodeOfName(text);
    if (code.isEmpty())
        return false;
    department_ = code;
    // The choice becomes the program's department only for an operator who may switch departments.
    if (appContext().right(14))
        appContext().DepartmentCode = code;
    return true;
}

void TForm13::fillFirstPage()
{
    // Reset before the queries, so a failure shows zeros in place of the previous department's
    // totals.
    resetValues(firstValues_);
    try {
        const CurrentUnpaidTotals t = CountCurrentUnpaid(*db_, department_);
        showPlain(firstValues_[0], t.count);
        showPlain(firstValues_[1], t.volume);
        show00(firstValues_[2], t.waterFee);
        show00(firstValues_[3], t.amount);
        DBGrid1->setRows(CurrentUnpaidRows(*db_, department_));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm13::ComboBoxChange()
{
    // The page is filled whether or not the text names an office. While a name is being typed, the
    // rows are therefore those of the department chosen before.
    chooseOffice(ComboBox2->currentText());
    fillFirstPage();
}

void TForm13::TeThemeButton3Click()
{
    resetValues(secondValues_);
    try {
        // Read once and passed to both queries, so the totals and the rows refer to the same
        // month. The box is editable, so the text may be typed and need not come from the list.
        const QString period = ComboBox1->currentText();
        const HistoryUnpaidTotals t = CountHistoryUnpaid(*db_, department_, period);
        showPlain(secondValues_[0], t.count);
        showPlain(secondValues_[1], t.volume);
        show00(secondValues_[2], t.waterFee);
        showPlain(secondValues_[3], t.allCount);
        showPlain(secondValues_[4], t.allVolume);
        show00(secondValues_[5], t.allWaterFee);
        DBGrid2->setRows(HistoryUnpaidRows(*db_, department_, period));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm13::ComboBox3Change()
{
    // Records the office without a query. Page 2 keeps its rows until 统计 is pressed, and the other
    // pages keep theirs until their own next query.
    chooseOffice(ComboBox3->currentText());
}

void TForm13::ComboBox4Change()
{
    chooseOffice(ComboBox4->currentText());
    try {
        // The month number is read at this moment, so changing SpinEdit1 by itself does not
        // refresh the sums. As on page 1, a text that names no office repeats the query for the
        // department chosen before.
        DBGrid3->setRows(FillArrearsByType(*db_, department_, SpinEdit1->value()));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

} // namespace ravik
