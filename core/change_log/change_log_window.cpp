#include "core/change_log/change_log_window.h"

#include "core/app_context.h"
#include "core/change_log/change_log.h"
#include "core/platform/clock.h"
#include "core/ui/prompter.h"
#include "core/ui/bill_row_grid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace ravik {

TRZ::TRZ(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("TRZ"));
    setWindowTitle(QStringLiteral("系统操作日志"));
    resize(900, 560);

    auto* range = new QGroupBox(QStringLiteral("查询时段"), this);
    auto* rangeLayout = new QVBoxLayout(range);
    DateTimePicker1 = new QDateEdit(range);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = new QDateEdit(range);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    for (QDateEdit* d : {DateTimePicker1, DateTimePicker2}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    rangeLayout->addWidget(DateTimePicker1);
    rangeLayout->addWidget(new QLabel(QStringLiteral("至"), range));
    rangeLayout->addWidget(DateTimePicker2);

    auto* kind = new QGroupBox(QStringLiteral("更改类型"), this);
    auto* kindLayout = new QVBoxLayout(kind);
    ComboBox1 = new QComboBox(kind);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->addItems({QStringLiteral("全部"), QStringLiteral("用水性质"), QStringLiteral("水表口径"),
                         QStringLiteral("删除水表"), QStringLiteral("新增水表")});
    ComboBox1->setCurrentIndex(0);
    kindLayout->addWidget(ComboBox1);

    auto* like = new QGroupBox(QStringLiteral("类似查询"), this);
    auto* likeLayout = new QHBoxLayout(like);
    Edit1 = new QLineEdit(like);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    SearchButton = new QPushButton(like);
    SearchButton->setObjectName(QStringLiteral("SearchButton"));
    SearchButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    SearchButton->setToolTip(QStringLiteral("类似查询"));
    likeLayout->addWidget(Edit1, 1);
    likeLayout->addWidget(SearchButton);

    TeThemeButton1 = new QPushButton(QStringLiteral("查询"), this);
    TeThemeButton1->setObjectName(QStringLiteral("TeThemeButton1"));
    TeThemeButton2 = new QPushButton(QStringLiteral("退出"), this);
    TeThemeButton2->setObjectName(QStringLiteral("TeThemeButton2"));

    auto* left = new QVBoxLayout;
    left->addWidget(range);
    left->addWidget(kind);
    left->addWidget(like);
    left->addStretch();
    left->addWidget(TeThemeButton1);
    left->addWidget(TeThemeButton2);

    // The log grows without end: its rows are read a page at a time as the list is scrolled.
    DBGrid1 = new BillRowGrid({BillRowColumn::asStored(QStringLiteral("d_ate"), QStringLiteral("日期")),
                               BillRowColumn::asStored(QStringLiteral("bz"), QStringLiteral("说明"))},
                              this);
    DBGrid1->view()->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->view()->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->view()->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    DBGrid1->setRowHeaderShown(false);
    auto* content = new QGroupBox(QStringLiteral("修改内容"), this);
    auto* contentLayout = new QVBoxLayout(content);
    Memo1 = new QPlainTextEdit(content);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    contentLayout->addWidget(Memo1);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(DBGrid1, 3);
    layout->addWidget(content, 2);

    connect(TeThemeButton1, &QPushButton::clicked, this, &TRZ::query);
    connect(SearchButton, &QPushButton::clicked, this, &TRZ::searchLike);
    connect(TeThemeButton2, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGrid1, &BillRowGrid::currentRowChanged, this, &TRZ::showCurrentText);

    const QDate today = Clock::instance().today();
    DateTimePicker1->setDate(today);
    DateTimePicker2->setDate(today);
    try {
        db_ = std::make_unique<Db>(appContext().Connection);
        const QString meter = appContext().LogMeterNo;
        showList(meter.isEmpty() ? changeLogOfDay(*db_, today) : changeLogForMeter(meter));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

TRZ::~TRZ() = default;

void TRZ::showList(const PagedListQuery& q)
{
    if (!db_)
        return;
    try {
        DBGrid1->model()->runByPages(*db_, q);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    DBGrid1->setCurrentRow(0);
    showCurrentText();
}

void TRZ::showCurrentText()
{
    const int row = DBGrid1->view()->currentIndex().row();
    Memo1->setPlainText(row >= 0 ? DBGrid1->model()->index(row, 1).data().toString() : QString());
}

void TRZ::query()
{
    if (!db_)
        return;
    const auto q = changeLogOfRange(*db_, DateTimePicker1->date(), DateTimePicker2->date(), ComboBox1->currentText());
    if (q)
        showList(*q);
}

void TRZ::searchLike() { showList(changeLogLike(Edit1->text())); }

void TRZ::done(int result)
{
    appContext().LogMeterNo.clear();
    QDialog::done(result);
}

} // namespace ravik
