/*
 * Prints dunning notices for one route in two ways that share the same list, route box and printed
 * counter. The paced way runs through atEnd and printCurrent, with position_ as its cursor into
 * the loaded rows, and asks the database again about each row before printing it. The other way,
 * printMarked, takes the rows whose SELE is 1 and clears each mark once its sheet is done. Marks
 * live in the sf table rather than in the window, so clicks and ranges write there and then reload
 * the list. The kind picks the list's SQL and the sheet: two customers on a bank sheet, one on a
 * cash sheet.
 */
#include "charging/windows/dunning_windows.h"

#include "core/app_context.h"
#include "core/platform/clock.h"
#include "core/ui/busy_work.h"
#include "core/ui/number_box.h"
#include "core/ui/prompter.h"
#include "printing/bank_debit_invoices.h"
#include "printing/document_numbers.h"
#include "printing/windows/reprint_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravik {

// The queue limit is taken from the parameter, because kind_ is not yet initialised while the base
// class is being built. The rest of the body builds the controls, picks the opening route, clears
// its old marks and only then loads the list.
DunningWindow::DunningWindow(DunningKind kind, const QString& className, const QString& caption, QWidget* parent)
    : BatchPrintWindow({className, caption, 3000, DunningQueueLimit(kind), 0, QString(), false, 5, QString()}, parent)
    , kind_(kind)
    , db_(std::make_unique<Db>(appContext().Connection))
    , dept_(appContext().DepartmentCode)
{
    // The start button is found under its inherited object name and renamed, so later lookups in
    // this window have to use SpeedItem4.
    if (auto* start = findChild<QToolButton*>(QStringLiteral("SpeedItem9")))
        start->setObjectName(QStringLiteral("SpeedItem4"));
    // The button is relabelled because openReprint is overridden here to run printMarked.
    reprintButton()->setText(QStringLiteral("选打"));
    context_.date = Clock::instance().today();

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("线路:"), this));
    route_ = new NumberBox(0, this);
    route_->setObjectName(QStringLiteral("SpinEdit3"));
    route_->setRange(-999999, 999999);
    route_->setValue(1);
    row->addWidget(numberWithSpin(route_, "SpinEdit3Up", this));
    row->addSpacing(16);
    row->addWidget(new QLabel(QStringLiteral("催收通知数："), this));
    count_ = new QLabel(QStringLiteral("0"), this);
    count_->setObjectName(QStringLiteral("Label4"));
    row->addWidget(count_);
    row->addSpacing(16);
    row->addWidget(new QLabel(QStringLiteral("正在打印数："), this));
    printed_ = new QLabel(QStringLiteral("1"), this);
    printed_->setObjectName(QStringLiteral("Label6"));
    row->addWidget(printed_);
    row->addStretch(1);
    body()->addLayout(row);
    model_ = new SelectionQueryModel(this);
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("RxDBGrid1"));
    grid_->setModel(model_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    body()->addWidget(grid_, 1);
    // Besides flipping the mark, a click moves the paced run's cursor, so printing continues from
    // the clicked row.
    connect(grid_, &QTableView::clicked, this, [this](const QModelIndex& i) {
        toggleRow(i.row());
        position_ = i.row();
    });
    auto* menu = new QMenu(this);
    QAction* n1 = menu->addAction(QStringLiteral("起始用户"), this, &DunningWindow::setRangeStart);
    n1->setObjectName(QStringLiteral("N1"));
    QAction* n2 = menu->addAction(QStringLiteral("结束用户"), this, &DunningWindow::setRangeEnd);
    n2->setObjectName(QStringLiteral("N2"));
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QTableView::customContextMenuRequested, this,
            [this, menu](const QPoint& p) { menu->popup(grid_->viewport()->mapToGlobal(p)); });

    // The box is set before valueChanged is connected, so the opening route does not trigger a
    // load here. The explicit setRoute below does the first one, after the marks are cleared.
    route_->setValue(bank_debit::OpeningRoute(*db_, dept_));
    // Only the opening route of this department is cleared; marks on other routes stay in the
    // table.
    db_->exec(QStringLiteral("update sf set SELE=0 where sfbz=0 and xlbh=:b and cbbz in (3,4,5) and SELE=1 and bmdm=:d"),
              {{QStringLiteral(":b"), route_->value()}, {QStringLiteral(":d"), dept_}});
    setRoute(route_->value());
    connect(route_, &NumberBox::valueChanged, this, &DunningWindow::setRoute);
    context_.phone = DepartmentValue(*db_, dept_, QStringLiteral("BMDH")).value_or(QString());
    context_.address = DepartmentValue(*db_, dept_, QStringLiteral("BMDZ")).value_or(QString());
    context_.name = DepartmentValue(*db_, dept_, QStringLiteral("BMMC")).value_or(QString());
}

DunningWindow::~DunningWindow() = default;

int DunningWindow::route() const
{
    return route_->value();
}

// Count and rows come from the same DunningListSql fragment and the same binds, so the label and
// the grid follow one condition. The fragment has to end inside its where clause, since this
// method appends an order by and listedNow appends a further condition.
void DunningWindow::reloadRows()
{
    const Binds b{{QStringLiteral(":b"), route_->value()}, {QStringLiteral(":d"), dept_}};
    count_->setText(QString::number(db_->scalar(QStringLiteral("select count(*)") + DunningListSql(kind_), b).toInt()));
    // rid breaks ties between equal wjbh values, which keeps row positions repeatable from one
    // load to the next.
    QSqlQuery q = db_->query(QStringLiteral("select *") + DunningListSql(kind_) + QStringLiteral(" order by wjbh, rid"), b);
    model_->setRows(q);
    showColumns(grid_, model_, {
             {"YHBH", "用户编号"}, {"XLBH", "线"}, {"SBBH", "水表编号"}, {"WJBH", "机号"}, {"YHMC", "用户名称"},
             {"YHDZ", "用户地址"}, {"KHQC", "开户全称"}, {"YHZH", "用户账号"}, {"SFDJ", "收费单价"}, {"ZNJ", "滞纳金"},
             {"ZNYF", "滞纳月数"}, {"BYSF", "本月水费"}, {"SYXD", "上月行度"}, {"BYXD", "本月水度"}, {"SSJE", "收费金额"},
             {"SSSL", "本月用水"}});
    // A cursor past the last row goes back to the start: after a finished run over 10 rows
    // position_ is 10, and a reload makes it 0.
    if (position_ >= model_->rowCount())
        position_ = 0;
}

// Reads the route from route_ through reloadRows, so the box must already hold the new value. The
// cursor is reset first because a position in the old route means nothing in the new one.
void DunningWindow::setRoute(int)
{
    position_ = 0;
    try {
        reloadRows();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

ChargeRow DunningWindow::rowAt(int i) const
{
    return ChargeRow::fromRecord(model_->record(i));
}

int DunningWindow::current() const
{
    return position_;
}

void DunningWindow::toggleRow(int row)
{
    if (row < 0 || row >= model_->rowCount())
        return;
    // The new mark is derived from the loaded row: "1" becomes 0, and anything else, null
    // included, becomes 1.
    const QString next = rowAt(row).text("SELE") == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1");
    try {
        // Declared inside the try block, so it is destroyed before the handler below shows its
        // warning.
        const WaitingWork waiting(this); // another station's month-end: painted, saying so
        db_->exec(QStringLiteral("update sf set SELE=:s where rid=:r"),
                  {{QStringLiteral(":s"), next.toInt()}, {QStringLiteral(":r"), rowAt(row).value("rid")}});
        // reloadRows may rewind the cursor to 0, so it is saved and put back; changing a mark must
        // not restart a run by itself.
        const int keep = position_;
        reloadRows();
        position_ = keep;
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// Only remembers the row's WJBH; nothing is written until the end is chosen. A row without a WJBH
// leaves the earlier start in place.
void DunningWindow::setRangeStart()
{
    const int row = grid_->currentIndex().row();
    if (row >= 0 && !rowAt(row).isNull("WJBH"))
        rangeStart_ = rowAt(row).value("WJBH").toInt();
}

void DunningWindow::setRangeEnd()
{
    const int row = grid_->currentIndex().row();
    if (row < 0 || rowAt(row).isNull("WJBH"))
        return;
    // Both ends are inclusive: a start of 120 and an end of 135 mark 120, 135 and what lies
    // between. With no start chosen, the range begins at 0. Marks outside the range are left as
    // they are.
    rangeEnd_ = rowAt(row).value("WJBH").toInt();
    try {
        const WaitingWork waiting(this); // another station's month-end: painted, saying so
        db_->exec(QStringLiteral("update sf set SELE=1 where xlbh=:b and wjbh>=:a1 and wjbh<=:a2 and bmdm=:d"),
                  {{QStringLiteral(":b"), route_->value()}, {QStringLiteral(":a1"), rangeStart_},
                   {QStringLiteral(":a2"), rangeEnd_}, {QStringLiteral(":d"), dept_}});
        reloadRows();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

bool DunningWindow::atEnd() const
{
    // An empty list counts as finished at once, since position_ and the row count are both 0.
    return position_ >= model_->rowCount();
}

// Repeats the list's own query narrowed to one rid, so a row that no longer meets the list's
// condition yields nullopt.
std::optional<ChargeRow> DunningWindow::listedNow(int i) const
{
    QSqlQuery q = db_->query(QStringLiteral("select *") + DunningListSql(kind_) + QStringLiteral(" and rid=:r"),
                             {{QStringLiteral(":b"), route_->value()},
                              {QStringLiteral(":d"), dept_},
                              {QStringLiteral(":r"), rowAt(i).value("rid")}});
    if (!q.next())
        return std::nullopt;
    return ChargeRow::fromRecord(q.record());
}

void DunningWindow::printCurrent()
{
    // The run takes minutes: each notice shows the row as it stands when it prints, and a
    // customer who paid meanwhile gets none.
    int next = position_;
    // Steps over rows that have left the list, advancing next even for those. With position_ 4 and
    // row 4 gone, a bank sheet gets rows 5 and 6 and next ends at 7.
    const auto take = [&]() -> std::optional<ChargeRow> {
        while (next < model_->rowCount())
            if (std::optional<ChargeRow> r = listedNow(next++))
                return r;
        return std::nullopt;
    };
    const std::optional<ChargeRow> first = take();
    // None of the remaining rows is still listed, so the cursor moves to the end without printing
    // and atEnd turns true.
    if (!first) {
        position_ = next;
        return;
    }
    if (kind_ == DunningKind::Bank) {
        // An odd last row leaves the lower notice empty rather than repeating the customer.
        const std::optional<ChargeRow> lower = take();
        PrintBankSheet(context_, *first, lower);
        // The label starts at 1 and is advanced after the sheet: two bank sheets bring it to 5,
        // two cash sheets to 3.
        printed_->setText(QString::number(printed_->text().toInt() + 2));
    } else {
        PrintCashSheet(context_, *first, Clock::instance().today());
        printed_->setText(QString::number(printed_->text().toInt() + 1));
    }
    // The cursor moves only after the sheet call has returned, so an exception before this point
    // leaves it on the same rows.
    position_ = next;
    // Selecting the row from code does not emit clicked, so following the run in the grid toggles
    // no marks.
    if (position_ < model_->rowCount())
        grid_->selectRow(position_);
}

void DunningWindow::printMarked()
{
    try {
        // The marked rows are copied out before printing, because the loop changes SELE, the very
        // column this query selects on.
        QList<ChargeRow> marked;
        QSqlQuery q = db_->query(QStringLiteral("select * from sf where xlbh=:b and SELE=1 and bmdm=:d order by wjbh, rid"),
                                 {{QStringLiteral(":b"), route_->value()}, {QStringLiteral(":d"), dept_}});
        while (q.next())
            marked << ChargeRow::fromRecord(q.record());
        q.finish();
        auto unmark = [this](const ChargeRow& r) {
            db_->exec(QStringLiteral("update sf set SELE=0 where rid=:r"), {{QStringLiteral(":r"), r.value("rid")}});
        };
        // Bank rows go in pairs: with three marked, the first sheet takes rows 0 and 1, the second
        // takes row 2 with no lower notice, and i ends at 4.
        for (int i = 0; i < marked.size();) {
            if (kind_ == DunningKind::Bank) {
                const std::optional<ChargeRow> lower = i + 1 < marked.size() ? std::optional(marked[i + 1]) : std::nullopt;
                PrintBankSheet(context_, marked[i], lower);
                printed_->setText(QString::number(printed_->text().toInt() + 2));
                // Each mark is cleared right after its own sheet, so if a later one fails, the
                // rows not yet reached keep their marks for another go.
                unmark(marked[i]);
                if (lower)
                    unmark(*lower);
                i += 2;
            } else {
                PrintCashSheet(context_, marked[i], Clock::instance().today());
                printed_->setText(QString::number(printed_->text().toInt() + 1));
                unmark(marked[i]);
                i += 1;
            }
        }
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    // A separate try, so the grid is reloaded even when printing stopped halfway and shows which
    // marks remain.
    try {
        reloadRows();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

TForm30::TForm30(QWidget* parent)
    : DunningWindow(DunningKind::Bank, QStringLiteral("TForm30"), QStringLiteral("打印催收通知单"), parent)
{
}

TForm300::TForm300(QWidget* parent)
    : DunningWindow(DunningKind::Cash, QStringLiteral("TForm300"), QStringLiteral("打印现金催收通知单"), parent)
{
}

} // namespace ravik
