#include "printing/windows/vat_list_windows.h"

#include "core/app_context.h"
#include "core/db/db.h"
#include "core/platform/clock.h"
#include "core/report/report.h"
#include "core/text/number_format.h"
#include "core/ui/prompter.h"
#include "printing/windows/reprint_dialog.h"
#include "printing/water_invoice.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravik {

namespace vat_lists {

namespace {

QString condition(const DocumentMonth& m, bool cooperative)
{
    return QStringLiteral(" from %1 where skfs=4%2 and sfrq>=:a and sfrq<:b and zryh%3:c")
        .arg(monthTable(QStringLiteral("tsda"), m.month),
             cooperative ? QString() : QStringLiteral(" and hdrq is null"),
             cooperative ? QStringLiteral("=") : QStringLiteral("<>"));
}

} // namespace

Binds ListBinds(Db& db, const DocumentMonth& m)
{
    return {{QStringLiteral(":a"), db.dateValue(m.start)}, {QStringLiteral(":b"), db.dateValue(m.end)},
            {QStringLiteral(":c"), QStringLiteral("510")}};
}

Totals LoadTotals(Db& db, const DocumentMonth& m, bool cooperative)
{
    Totals t;
    QSqlQuery q = db.query(QStringLiteral("select count(*) as sl, round(sum(sfdj*sssl),2) as je") + condition(m, cooperative),
                           ListBinds(db, m));
    if (q.next()) {
        if (!q.value(0).isNull())
            t.count = QString::number(q.value(0).toLongLong());
        if (!q.value(1).isNull())
            t.amount = format00(q.value(1).toDouble());
    }
    return t;
}

QString ListSql(const DocumentMonth& m, bool cooperative, bool ordered)
{
    return QStringLiteral("select wydh,khqc,YHZH,KHYH,sssl,sfdj,round(sssl*sfdj,2) as ssje,SYXD,BYXD,SBBH")
        + condition(m, cooperative) + (ordered ? QStringLiteral(" order by wydh nulls first, rid") : QStringLiteral(" order by rid"));
}

} // namespace vat_lists

namespace {

QToolButton* speedItem(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    return b;
}

} // namespace

VatListDialog::VatListDialog(const QString& className, const QString& caption, bool cooperative, QWidget* parent)
    : QDialog(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
    , cooperative_(cooperative)
    , month_(CurrentDocumentMonth())
{
    setObjectName(className);
    setWindowTitle(caption);
    resize(900, 560);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    layout->addLayout(bar);
    auto* print = speedItem(QStringLiteral("打印"), "SpeedItem9", this);
    auto* preview = speedItem(QStringLiteral("预览"), "SpeedItem8", this);
    auto* exit = speedItem(QStringLiteral("退出"), "SpeedItem22", this);
    bar->addWidget(print);
    bar->addWidget(preview);
    bar->addWidget(exit);
    if (cooperative) {
        auto* all = new QCheckBox(QStringLiteral("显示全部"), this); // kept from the original form; it does nothing
        all->setObjectName(QStringLiteral("CheckBox1"));
        bar->addWidget(all);
    }
    bar->addStretch(1);
    connect(print, &QToolButton::clicked, this, &VatListDialog::print);
    connect(preview, &QToolButton::clicked, this, &VatListDialog::preview);
    connect(exit, &QToolButton::clicked, this, &QDialog::accept);

    model_ = new SelectionQueryModel(this);
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("RxDBGrid1"));
    grid_->setModel(model_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(grid_, 1);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    count_ = new QLabel(QStringLiteral("0"), this);
    amount_ = new QLabel(QStringLiteral("0.00"), this);
    status->addWidget(new QLabel(QStringLiteral("总数量："), this));
    status->addWidget(count_);
    status->addWidget(new QLabel(QStringLiteral("总金额："), this));
    status->addWidget(amount_);
    layout->addWidget(status);

    const vat_lists::Totals t = vat_lists::LoadTotals(*db_, month_, cooperative_);
    count_->setText(t.count);
    amount_->setText(t.amount);
    QSqlQuery q = db_->query(vat_lists::ListSql(month_, cooperative_, !cooperative_), vat_lists::ListBinds(*db_, month_));
    model_->setRows(q);
    const QList<std::pair<const char*, const char*>> captions{
        {"wydh", "委邮单号"}, {"khqc", "开户全称"}, {"yhzh", "用户账号"}, {"khyh", "开户银行"}, {"sssl", "本月用水"},
        {"sfdj", "收费单价"}, {"ssje", "收费金额"}, {"syxd", "上月行度"}, {"byxd", "本月水度"}, {"sbbh", "水表编号"}};
    for (int i = 0; i < model_->columnCount(); ++i)
        for (const auto& [name, caption] : captions)
            if (model_->record(-1).fieldName(i).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                model_->setHeaderData(i, Qt::Horizontal, QString::fromUtf8(caption));
}

VatListDialog::~VatListDialog() = default;

QString VatListDialog::countText() const
{
    return count_->text();
}

QString VatListDialog::amountText() const
{
    return amount_->text();
}

void VatListDialog::print()
{
    run(false);
}

void VatListDialog::preview()
{
    run(true);
}

void VatListDialog::run(bool toPreview)
{
    try {
        Report r = LoadTemplateOrThrow(QStringLiteral("增值票清单"));
        // The totals as they are now, like the rows printed under them (not as the window opened).
        const vat_lists::Totals t = vat_lists::LoadTotals(*db_, month_, cooperative_);
        count_->setText(t.count);
        amount_->setText(t.amount);
        QSqlQuery q = db_->query(vat_lists::ListSql(month_, cooperative_, true), vat_lists::ListBinds(*db_, month_));
        r.addDataset(QStringLiteral("frxDBDataset14"), report::ReportDataset::fromQuery(q));
        r.setVariable(QStringLiteral("报表标题"), cooperative_ ? QStringLiteral("信社增值票清单") : QStringLiteral("增值票清单"));
        SetTemplateText(r, QStringLiteral("memo17"), count_->text());
        SetTemplateText(r, QStringLiteral("memo19"), amount_->text());
        SetTemplateText(r, QStringLiteral("memo5"), Clock::instance().today().toString(QStringLiteral("yyyy-MM-dd")));
        if (toPreview)
            r.preview(this);
        else
            r.print();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

TForm866::TForm866(QWidget* parent)
    : VatListDialog(QStringLiteral("TForm866"), QStringLiteral("增值税票清单"), false, parent)
{
}

TForm8666::TForm8666(QWidget* parent)
    : VatListDialog(QStringLiteral("TForm8666"), QStringLiteral("信社增值税票清单"), true, parent)
{
}

} // namespace ravik
