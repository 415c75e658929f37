/*
 * Lets the clerk mark already printed rows in a paged grid and print the marked ones again. The
 * marks live in the SELE column of the table, not in the grid: a click or a meter search updates
 * the database and then refreshes the rows, and printing reads the marked rows back from there.
 * setList() must run before the other list operations, since it creates the model and sets the
 * table, filter, order and binds they share. A separate in-memory model for small statements is
 * implemented here too.
 */
#include "printing/windows/reprint_dialog.h"

#include "core/ui/bill_row_grid.h"
#include "core/ui/number_box.h"
#include "core/ui/prompter.h"
#include "core/ui/query_table.h"
#include "core/ui/record_store.h"
#include "core/text/figures.h"
#include "core/text/number_format.h"
#include "printing/document_numbers.h"

#include <QBrush>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

namespace ravik {

// The header is taken before the first next(), so an empty result still has its columns. Captions
// and patterns outlive the reset: patterns are keyed by column name, but captions by section
// number, so after a statement with another column order showColumns() has to run again.
void SelectionQueryModel::setRows(QSqlQuery& query)
{
    beginResetModel();
    header_ = query.record();
    rows_.clear();
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < header_.count(); ++i)
            row << query.value(i);
        rows_ << row;
    }
    endResetModel();
}

int SelectionQueryModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent gets 0, as Qt expects of a flat model.
    return parent.isValid() ? 0 : int(rows_.size());
}

int SelectionQueryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : header_.count();
}

QVariant SelectionQueryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const QVariantList& row = rows_[index.row()];
    if (role == Qt::BackgroundRole) {
        // Asked for each cell separately, so testing the row's sele whatever the column paints the
        // whole row. Without a sele column nothing is painted.
        const int sele = columnOf(QStringLiteral("sele"));
        if (sele >= 0 && row[sele].toString().trimmed() == QLatin1String("1"))
            return QBrush(QColor(0, 255, 0));
        return {};
    }
    if (role == Qt::DisplayRole) {
        const QVariant& v = row[index.column()];
        // Pattern "0" goes to format0() and every other non-empty pattern to format00(). Nulls
        // skip both this and the figure formatting, so they are not turned into a zero.
        const QString pattern = patterns_.value(header_.fieldName(index.column()).toLower());
        if (!pattern.isEmpty() && !v.isNull())
            return pattern == QLatin1String("0") ? format0(v.toDouble()) : format00(v.toDouble());
        if (v.typeId() == QMetaType::Double && !v.isNull())
            return columnFigureText(header_.fieldName(index.column()), v.toDouble());
        return displayText(v);
    }
    return {};
}

void SelectionQueryModel::setColumnPattern(const QString& column, const QString& pattern)
{
    patterns_.insert(column.toLower(), pattern);
}

QVariant SelectionQueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    // A section without a caption of its own shows the field name.
    return captions_.value(section, header_.fieldName(section));
}

bool SelectionQueryModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || role != Qt::EditRole)
        return false;
    captions_.insert(section, value.toString());
    emit headerDataChanged(orientation, section, section);
    return true;
}

int SelectionQueryModel::columnOf(const QString& name) const
{
    for (int i = 0; i < header_.count(); ++i)
        if (header_.fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A row out of range returns the header record as it is, so callers can still look up the field
// names.
QSqlRecord SelectionQueryModel::record(int row) const
{
    QSqlRecord r = header_;
    if (row >= 0 && row < rows_.size())
        for (int i = 0; i < r.count(); ++i)
            r.setValue(i, rows_[row][i]);
    return r;
}

// The grid must already be showing this model, because the sections to hide and move come from it.
// A column the model lacks is skipped without using up a position, so no gap arises.
void showColumns(QTableView* grid, SelectionQueryModel* model, const QList<std::pair<QString, QString>>& columns)
{
    QHeaderView* header = grid->horizontalHeader();
    for (int i = 0; i < model->columnCount(); ++i)
        grid->setColumnHidden(i, true);
    int visual = 0;
    for (const auto& [name, caption] : columns) {
        const int logical = model->columnOf(name);
        if (logical < 0)
            continue;
        grid->setColumnHidden(logical, false);
        model->setHeaderData(logical, Qt::Horizontal, caption);
        // moveSection() takes visual positions, and earlier moves shift them, so the current one
        // is looked up each time. With fields a, b and the wanted order b, a: b moves from 1 to 0,
        // which pushes a to 1, where it then stays.
        header->moveSection(header->visualIndex(logical), visual++);
    }
}

ReprintDialog::ReprintDialog(const QString& className, const QString& caption, QLineEdit* windowNumberBox,
                             std::unique_ptr<Db> db, QWidget* parent)
    : QDialog(parent)
    , db_(std::move(db))
    , windowBox_(windowNumberBox)
{
    setObjectName(className);
    setWindowTitle(caption);
    resize(820, 520);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    auto* numberLabel = new QLabel(QStringLiteral("发票号码："), this);
    numberLabel->setObjectName(QStringLiteral("Label1"));
    top->addWidget(numberLabel);
    // Without a print window's box the numbering starts from "0".
    edit1_ = new NumberBox(windowNumberBox ? windowNumberBox->text() : QStringLiteral("0"), 0, this);
    edit1_->setObjectName(QStringLiteral("Edit1"));
    top->addWidget(edit1_);
    auto* meterLabel = new QLabel(QStringLiteral("水表编号："), this);
    meterLabel->setObjectName(QStringLiteral("Label2"));
    top->addWidget(meterLabel);
    edit2_ = new QLineEdit(this);
    edit2_->setObjectName(QStringLiteral("Edit2"));
    top->addWidget(edit2_);
    connect(edit2_, &QLineEdit::returnPressed, this, [this] { findMeter(edit2_->text().trimmed()); });

    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->setDefaultSectionSize(22);
    layout->addWidget(grid_, 1);
    // A double click is two clicks to the list, so it toggles on the click alone.
    connect(grid_, &QTableView::clicked, this, [this](const QModelIndex& i) { toggleRow(i.row()); });

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    auto* unpick = new QPushButton(QStringLiteral("不选"), this);
    unpick->setObjectName(QStringLiteral("BitBtn3"));
    auto* print = new QPushButton(QStringLiteral("打印"), this);
    print->setObjectName(QStringLiteral("BitBtn2"));
    auto* exit = new QPushButton(QStringLiteral("退出"), this);
    exit->setObjectName(QStringLiteral("BitBtn1"));
    for (QPushButton* b : {unpick, print, exit}) {
        // In a QDialog, Enter in a line edit also clicks an auto-default button. Turning that off
        // keeps Enter in Edit2 a meter search and nothing more.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    connect(unpick, &QPushButton::clicked, this, [this] { unpickAll(); });
    connect(print, &QPushButton::clicked, this, &ReprintDialog::printPicked);
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
}

ReprintDialog::~ReprintDialog() = default;

// The columns the dialog itself reads from a row besides the shown ones.
static const char* const kRowColumns[] = {"sele", "sbbh", "wjbh", "xlbh"};

// The model is created on the first call with the columns set by then, so setColumns() has to come
// before it. Later calls swap the list but keep those columns.
void ReprintDialog::setList(PagedListQuery list, const Binds& binds)
{
    if (!model_) {
        QList<BillRowColumn> columns;
        for (const auto& [name, caption] : columns_)
            columns << BillRowColumn{name, caption};
        model_ = new BillRowModel(columns, this);
        model_->setRowColour(limeWhenMarked);
        grid_->setModel(model_);
    }
    // A shown column the table lacks stays blank, as it did when the list read every column.
    QSqlRecord has;
    try {
        // The condition 1=0 fetches no rows but still describes the table's columns.
        has = db_->query(QStringLiteral("select * from %1 where 1=0").arg(list.from)).record();
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    QStringList select;
    const auto add = [&](const QString& name) {
        // Names the table lacks would make the select fail, and a column both shown and needed,
        // such as sbbh, must appear just once whatever its case. rid is left out because the model
        // supplies it through rid(row).
        if (has.indexOf(name) >= 0 && !select.contains(name, Qt::CaseInsensitive)
            && name.compare(QLatin1String("rid"), Qt::CaseInsensitive) != 0)
            select << name;
    };
    for (const auto& [name, caption] : columns_)
        add(name);
    for (const char* name : kRowColumns)
        add(QLatin1String(name));
    list.select = select.join(QStringLiteral(", "));
    // A bind passed here replaces one of the same name already in the list.
    for (auto i = binds.cbegin(); i != binds.cend(); ++i)
        list.binds.insert(i.key(), i.value());
    // The updates of SELE go to this table by name, so list.from has to be something that can be
    // updated, not a join.
    table_ = list.from;
    list_ = list;
    reload();
}

void ReprintDialog::reload()
{
    if (!model_)
        return;
    try {
        model_->runByPages(*db_, list_);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void ReprintDialog::refreshRows()
{
    if (model_)
        model_->refreshPages();
}

// Gives an empty ChargeRow before setList() or for a row the model does not hold.
ChargeRow ReprintDialog::rowAt(int row) const
{
    if (!model_ || row < 0 || row >= model_->rowCount())
        return {};
    return ChargeRow(model_->values(row));
}

void ReprintDialog::toggleRow(int row)
{
    if (!model_ || row < 0 || row >= model_->rowCount())
        return;
    const ChargeRow r = rowAt(row);
    // Everything but "1" turns into "1", so a null or empty mark needs one click like a "0".
    const QString next = r.text("sele") == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1");
    try {
        // The update goes by rid, so it reaches the row that was clicked even if others have been
        // added or removed since the page was read. On failure the grid is left as it was.
        db_->exec(QStringLiteral("update %1 set SELE = :s where rid = :r").arg(table_),
                 {{QStringLiteral(":s"), next}, {QStringLiteral(":r"), model_->rid(row)}});
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    refreshRows();
    // Selected again after the refresh so that the highlight stays on the clicked row.
    grid_->selectRow(row);
}

bool ReprintDialog::findMeter(const QString& meterNo)
{
    if (!model_)
        return false;
    const QString& order = list_.orderBy;
    // This ordering has to match the list's own, or the position counted below would point to a
    // different row.
    const QString by = order.isEmpty() ? QString() : order + QStringLiteral(" nulls first, ");
    int row = -1;
    try {
        const QList<QVariantMap> found = readRecords(
            *db_,
            QStringLiteral("select rid%1 from %2 where (%3) and sbbh = :findmeter order by %4rid limit 1")
                .arg(order.isEmpty() ? QString() : QStringLiteral(", %1 as findorder_").arg(order), list_.from, list_.where, by),
            [&] { Binds b = list_.binds; b.insert(QStringLiteral(":findmeter"), meterNo); return b; }());
        if (found.isEmpty())
            return false;
        // The rows before it in the list's order: nulls first, then by value, then by rid.
        Binds b = list_.binds;
        // Counts the rows sorted before the match, which equals its zero-based index. Take the
        // order values null (rid 7), null (rid 9), A (rid 3) and B (rid 2): for B the two nulls
        // and A count, giving row 3. For the null with rid 9 just rid 7 counts, giving row 1.
        // Nulls need their own branch because a comparison with null is never true in SQL.
        b.insert(QStringLiteral(":findrid"), found[0].value(QStringLiteral("rid")));
        QString before = QStringLiteral("rid < :findrid");
        if (!order.isEmpty()) {
            const QVariant at = found[0].value(QStringLiteral("findorder_"));
            if (at.isNull()) {
                before = QStringLiteral("(%1 is null and rid < :findrid)").arg(order);
            } else {
                b.insert(QStringLiteral(":findat"), at);
                before = QStringLiteral("(%1 is null or %1 < :findat or (%1 = :findat and rid < :findrid))").arg(order);
            }
        }
        row = db_->scalar(QStringLiteral("select count(*) from %1 where (%2) and %3").arg(list_.from, list_.where, before), b)
                  .toInt();
    } catch (const UserError& e) {
        warn(e.message(), this);
        return false;
    }
    // rowAt() and toggleRow() accept just the rows the model holds, so the row has to be reached
    // before either is called.
    if (!model_->reachRow(row))
        return false;
    // A row already marked is left alone, so searching for the same meter twice does not take its
    // mark off again.
    if (!findOnly_ && rowAt(row).text("sele") != QLatin1String("1"))
        toggleRow(row);
    grid_->selectRow(row);
    grid_->scrollTo(model_->index(row, 0));
    return true;
}

void ReprintDialog::setNumberCaption(const QString& caption)
{
    if (auto* l = findChild<QLabel*>(QStringLiteral("Label1")))
        l->setText(caption);
}

void ReprintDialog::hideMeterSearch()
{
    edit2_->hide();
    if (auto* l = findChild<QLabel*>(QStringLiteral("Label2")))
        l->hide();
}

// The extra condition is joined with "and" but not bracketed, so one containing "or" must bring
// its own brackets. Errors are thrown to the caller, and the grid is not refreshed here.
void ReprintDialog::clearMarks(const QString& where, const Binds& binds)
{
    db_->exec(QStringLiteral("update %1 set SELE = '0' where SELE = '1'%2")
                 .arg(table_, where.isEmpty() ? QString() : QStringLiteral(" and ") + where),
             binds);
}

void ReprintDialog::clearListMarks()
{
    // The list's filter is bracketed, so an "or" inside it cannot reach past the SELE test.
    db_->exec(QStringLiteral("update %1 set SELE = '0' where SELE = '1' and (%2)").arg(table_, list_.where), list_.binds);
}

void ReprintDialog::unpickAll()
{
    try {
        clearMarks();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    refreshRows();
}

// Read from the table and not from the model, so marked rows the grid has not scrolled to yet are
// included. All columns are selected because printing may need more than the grid shows.
QList<ChargeRow> ReprintDialog::pickedRows() const
{
    QList<ChargeRow> picked;
    const QString by = list_.orderBy.isEmpty() ? QString() : list_.orderBy + QStringLiteral(" nulls first, ");
    for (const QVariantMap& r : readRecords(*db_, QStringLiteral("select * from %1 where (%2) and SELE = '1' order by %3rid")
                                                      .arg(list_.from, list_.where, by),
                                            list_.binds))
        picked << ChargeRow(r);
    return picked;
}

void ReprintDialog::printPicked()
{
    QStringList passedOver;
    try {
        // The picked rows are collected before the first is printed, so marks cleared along the
        // way do not change what the loop runs over.
        const QList<ChargeRow> picked = pickedRows();
        for (const ChargeRow& r : picked)
            if (!printRow(r))
                passedOver << r.text("sbbh");
    } catch (const UserError& e) {
        // An error ends the loop, but the rows passed over until then are still named and the grid
        // still refreshed, since earlier rows may have been printed and changed.
        warn(e.message(), this);
    }
    if (!passedOver.isEmpty())
        warn(QStringLiteral("以下记录在选定后已经改变，没有打印：") + passedOver.join(QStringLiteral("、")), this);
    refreshRows();
}

// The callback works on a copy of the number. If it starts at 100, moves on to 101 and throws
// DocumentNotPrinted, Edit1 shows 101 and the error travels on. Any other exception leaves Edit1
// at 100, because the number does not count as used.
bool ReprintDialog::printNumbered(const std::function<bool(QString& box)>& print)
{
    QString box = edit1_->text();
    bool printed = false;
    try {
        printed = print(box);
    } catch (const DocumentNotPrinted&) {
        edit1_->setText(box);
        throw;
    }
    edit1_->setText(box);
    return printed;
}

void ReprintDialog::setNumberWarning(int length, const QString& text)
{
    // The text is not cut or rejected, just warned about at each change while it is too long: with
    // length 8 the ninth character brings the message. Numbers set by the program emit textChanged
    // too. Each call adds another connection, so call it once per dialog.
    connect(edit1_, &QLineEdit::textChanged, this, [this, length, text](const QString& t) {
        if (t.size() > length)
            warn(text, this);
    });
}

// accept(), reject() and closing the window all end up in done(), so the copy is made once here.
// windowBox_ is a QPointer and turns null if the print window's box is destroyed first.
void ReprintDialog::done(int result)
{
    // However the dialog closes, the print window continues from the numbers used here.
    if (windowBox_)
        windowBox_->setText(edit1_->text());
    QDialog::done(result);
}

void ReprintDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    edit1_->setFocus();
}

} // namespace ravik
