/*
 * Reports the unit-collection accounts of the current department in a grid with four totals below
 * it. The checked radio button is turned into a UnitCollectionKind, which selects both the totals
 * and the rows. Radio buttons and value labels are reached by position, so the order in which the
 * constructor creates them gives them their meaning. Nothing is queried until the search button is
 * pressed.
 */
#include "charging/windows/unit_collection_report_window.h"

#include "core/ui/bill_row_grid.h"
#include "charging/arrears_queries.h"
#include "core/app_context.h"
#include "core/db/db.h"
#include "core/text/number_format.h"
#include "core/ui/prompter.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace ravik {

TForm966::TForm966(QWidget* parent)
    : QDialog(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
{
    setObjectName(QStringLiteral("TForm966"));
    setWindowTitle(QStringLiteral("单位托收统计报表"));
    resize(1000, 560);

    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("RadioGroup1"));
    auto* g = new QHBoxLayout(group);
    int i = 0;
    // Keep this order: BitBtn1Click() reads index 1 as Collection and index 2 as Vat. The object
    // names run from RadioGroup1Item0 to RadioGroup1Item2.
    for (const char* text : {"全部", "单位托收", "开增值税"}) {
        auto* b = new QRadioButton(QString::fromUtf8(text), group);
        b->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i++));
        g->addWidget(b);
        kinds_ << b;
    }
    // Radio buttons under one parent exclude each other, so from here on one of the three is
    // checked.
    kinds_[0]->setChecked(true);
    auto* search = new QPushButton(QStringLiteral("搜索"), this);
    search->setObjectName(QStringLiteral("BitBtn1"));
    search->setAutoDefault(false);
    auto* quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("BitBtn2"));
    quit->setAutoDefault(false);

    DBGrid1 = new BillRowGrid({{"yhbh", "用户编号"}, {"sbbh", "水表编号"}, {"xlbh", "线"},        {"wjbh", "机号"},
                            {"yhmc", "用户名称"}, {"yhdz", "用户地址"}, {"yhxz", "水质"},      {"bysf", "本月水费"},
                            {"jbds", "底数"},     {"syxd", "上月行度 "}, {"byxd", "本月行度"}, {"byys", "本月用水"},
                            {"sssl", "实收水量"}, {"qfsl", "欠费水量"}, {"znj", "滞纳金"},     {"znyf", "滞纳月数"},
                            {"czf", "拆装费"},    {"wsclf", "排污费"},  {"aqf", "安全费"},     {"ssje", "实收金额"},
                            {"khqc", "开户全称"}, {"sbkj", "水表口径"}, {"khyh", "开户银行"},  {"lhrq", "立户日期"},
                            {"cbrq", "抄表日期"}, {"sfrq", "收费日期"}, {"yhzh", "银行账号"}},
                           this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    status->addWidget(new QLabel(status));
    // The positions are fixed by BitBtn1Click(): 0 takes the count, 1 the volume, 2 the amount and
    // 3 the consumption. A new caption in the middle would shift the later ones. Each caption also
    // serves as the object name of its value label.
    for (const char* caption : {"用户总数：", "本月用水方数：", "应收金额：", "应收水量："}) {
        status->addWidget(new QLabel(QString::fromUtf8(caption), status));
        auto* v = new QLabel(QStringLiteral("0"), status);
        v->setObjectName(QString::fromUtf8(caption));
        v->setMinimumWidth(70);
        status->addWidget(v);
        values_ << v;
    }

    auto* top = new QHBoxLayout;
    top->addWidget(group);
    top->addWidget(search);
    top->addWidget(quit);
    top->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(status);

    connect(search, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(quit, &QPushButton::clicked, this, &QDialog::close);
}

TForm966::~TForm966() = default;

void TForm966::BitBtn1Click()
{
    // Cleared first, so a query that fails leaves zeros and not the figures of the previous
    // search.
    for (QLabel* v : values_)
        v->setText(QStringLiteral("0"));
    const UnitCollectionKind kind = kinds_[1]->isChecked()   ? UnitCollectionKind::Collection
                                    : kinds_[2]->isChecked() ? UnitCollectionKind::Vat
                                                             : UnitCollectionKind::All;
    try {
        // Read at each search and not kept from opening, so a department switched in the meantime
        // takes effect.
        const QString dept = appContext().DepartmentCode;
        const UnitCollectionTotals t = CountUnitCollection(*db_, dept, kind);
        // A total can be null, as an SQL sum over no rows is. The label then keeps the "0" set
        // above.
        if (!t.count.isNull())
            values_[0]->setText(formatPlain(t.count.toDouble()));
        if (!t.volume.isNull())
            values_[1]->setText(formatPlain(t.volume.toDouble()));
        if (!t.amount.isNull())
            values_[2]->setText(format00(t.amount.toDouble()));
        if (!t.consumption.isNull())
            values_[3]->setText(format00(t.consumption.toDouble()));
        // Uses the same department and kind as the totals, so both describe one selection. If the
        // totals query throws, this line is not reached and the grid keeps its earlier rows.
        DBGrid1->setRows(UnitCollectionRows(*db_, dept, kind));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

} // namespace ravik
