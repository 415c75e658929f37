#include "core/ui/bill_row_grid.h"

#include "core/text/figures.h"
#include "core/text/money.h"
#include "core/text/number_format.h"
#include "core/ui/prompter.h"
#include "core/ui/query_table.h"
#include "core/ui/record_store.h"

#include <algorithm>

#include <QColor>
#include <QHash>
#include <QRegularExpression>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace ravik {

namespace {

using P = BillRowColumn::Pattern;
using F = BillRowColumn::Footer;

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
        return true;
    default:
        return false;
    }
}

Money moneyOf(const QVariant& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? Money::fromDouble(d, Rounding::HalfAwayFromZero) : Money();
}

// Plain shows what the column holds: cents for an amount, the decimals of a volume.
QString patterned(P p, Money m, const QString& column)
{
    switch (p) {
    case P::Whole:
        return format0(m.toDouble());
    case P::Cents:
        return m.format00();
    case P::Plain:
        break;
    }
    return columnFigureText(column, m.toDouble());
}

} // namespace

BillRowModel::BillRowModel(QList<BillRowColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns))
{
}

// The pages of a list read by pages: each page is the next rows after the last row read (its
// rid, and its order value where the list has an order), and keeps its rids, so that its rows
// can be read again once they were let go.
struct BillRowModel::Pager {
    static constexpr int kPageRows = 256;
    // A list read by keys reads a page by its rids at once: a screen and a half.
    static constexpr int kKeyedPageRows = 64;
    static constexpr int kPagesKept = 40; // about ten thousand rows, a few screens either way

    struct Page {
        std::vector<qint64> rids; // the rows' rids, kept when the rows go
        QList<QVariantMap> rows;  // empty once let go
        quint64 used = 0;
    };

    Db* db = nullptr;
    QString select, from, where, orderBy;
    Binds binds;
    QVariantMap totals; // "n" the count, "s<column>" a column's sum, over the whole list
    std::vector<Page> pages;
    QVariant lastOrder; // the order value of the last row read
    int rows = 0;  // read
    int shown = 0; // told to the views
    bool atEnd = false;
    quint64 clock = 0;
    int kept = 0;
    // A list read by keys: every page's rids are known from the start, in the list's order.
    bool byKeys = false;
    int pageRows = kPageRows;
    // The values the footer sums (lower-case names), and each row's values of them, row after
    // row in list order: a list of thousands of rows holds them without a map a row.
    QStringList summedKeys;
    QList<QVariant> summed;
    qint64 rowsRead = 0; // whole rows read from the database, pages read again included

    static QString orderKey() { return QStringLiteral("pageorder_"); }

    QList<QVariantMap> read(const QString& range, const Binds& bounds, const QString& limit, const QString& columns = {}) const
    {
        Binds b = binds;
        for (auto i = bounds.cbegin(); i != bounds.cend(); ++i)
            b.insert(i.key(), i.value());
        const QString order = orderBy.isEmpty() ? QString() : QStringLiteral(", %1 as %2").arg(orderBy, orderKey());
        const QString by = orderBy.isEmpty() ? QString() : orderBy + QStringLiteral(" nulls first, ");
        return readRecords(*db,
                           QStringLiteral("select %1%2, rid from %3 where (%4) and %5 order by %6rid%7")
                               .arg(columns.isEmpty() ? select : columns, order, from, where, range, by, limit),
                           b);
    }

    // The rows after the last one read in the list's order.
    QString after(Binds& bounds) const
    {
        const qint64 last = pages.back().rids.back();
        bounds.insert(QStringLiteral(":pageafter"), last);
        if (orderBy.isEmpty())
            return QStringLiteral("rid>:pageafter");
        if (lastOrder.isNull()) // nulls come first: the rest of the nulls, then every value
            return QStringLiteral("((%1 is null and rid>:pageafter) or %1 is not null)").arg(orderBy);
        bounds.insert(QStringLiteral(":pageat"), lastOrder);
        // As one row value, so the index in the list's order starts at the page (an "or" of the
        // two would be read from the list's first row on).
        return QStringLiteral("(%1, rid)>(:pageat, :pageafter)").arg(orderBy);
    }

    // The rows of those rids, in their order; a row gone since is left empty.
    QList<QVariantMap> readByKeys(const std::vector<qint64>& rids) const
    {
        QStringList keys;
        QHash<qint64, qsizetype> at;
        for (size_t i = 0; i < rids.size(); ++i) {
            keys << QString::number(rids[i]);
            at.insert(rids[i], qsizetype(i));
        }
        QList<QVariantMap> rows(qsizetype(rids.size()));
        for (QVariantMap& r : read(QStringLiteral("rid in (%1)").arg(keys.join(QLatin1Char(','))), {}, QString()))
            if (const auto i = at.constFind(r.value(QStringLiteral("rid")).toLongLong()); i != at.cend())
                rows[*i] = std::move(r);
        return rows;
    }

    // A row changed after it was written: the page keeps it where it is held, and the footer's
    // values follow.
    void change(int row, const QVariantMap& values, bool whole)
    {
        Page& p = pages[size_t(row / pageRows)];
        if (!p.rows.isEmpty()) {
            QVariantMap& r = p.rows[row % pageRows];
            if (whole)
                r = values;
            else
                for (auto i = values.cbegin(); i != values.cend(); ++i)
                    r.insert(i.key(), i.value());
        }
        if (byKeys)
            for (qsizetype k = 0; k < summedKeys.size(); ++k)
                if (const auto v = values.constFind(summedKeys[k]); v != values.cend())
                    summed[row * summedKeys.size() + k] = *v;
    }

    // Reads the next page; false when there are no more rows. A page passed over on the way to a
    // row further down is read as its rids alone, its rows read when a view looks at them.
    bool next(bool passOver = false)
    {
        if (atEnd)
            return false;
        const QString limit = QStringLiteral(" limit %1").arg(pageRows);
        const QString columns = passOver ? QStringLiteral("null as pagepassed_") : QString();
        Binds bounds;
        QList<QVariantMap> got = pages.empty() ? read(QStringLiteral("1=1"), {}, limit, columns) : read(after(bounds), bounds, limit, columns);
        atEnd = got.size() < pageRows;
        if (got.isEmpty())
            return false;
        Page p;
        for (const QVariantMap& r : std::as_const(got))
            p.rids.push_back(r.value(QStringLiteral("rid")).toLongLong());
        lastOrder = got.constLast().value(orderKey());
        rows += int(p.rids.size());
        if (passOver) {
            pages.push_back(std::move(p));
            return true;
        }
        rowsRead += got.size();
        p.rows = std::move(got);
        pages.push_back(std::move(p));
        ++kept;
        touch(int(pages.size()) - 1);
        return true;
    }

    // The page of a row, read again when it was let go: each row keeps its place, and one gone
    // since shows blank. The pages looked at longest ago go when too many are kept.
    const Page& page(int index)
    {
        Page& p = pages[size_t(index)];
        if (p.rows.isEmpty() && byKeys) {
            p.rows = readByKeys(p.rids);
            rowsRead += p.rows.size();
            ++kept;
        }
        if (p.rows.isEmpty()) {
            QList<QVariantMap> got;
            if (orderBy.isEmpty()) {
                got = read(QStringLiteral("rid>=:pagefirst and rid<=:pagelast"),
                           {{QStringLiteral(":pagefirst"), p.rids.front()}, {QStringLiteral(":pagelast"), p.rids.back()}}, QString());
            } else { // the rids of an ordered page lie anywhere: named one by one
                QStringList rids;
                rids.reserve(qsizetype(p.rids.size()));
                for (qint64 rid : p.rids)
                    rids << QString::number(rid);
                got = read(QStringLiteral("rid in (%1)").arg(rids.join(u',')), {}, QString());
            }
            QHash<qint64, qsizetype> at;
            for (size_t i = 0; i < p.rids.size(); ++i)
                at.insert(p.rids[i], qsizetype(i));
            QList<QVariantMap> rows(qsizetype(p.rids.size()));
            for (QVariantMap& r : got) {
                const auto place = at.constFind(r.value(QStringLiteral("rid")).toLongLong());
                if (place != at.cend())
                    rows[*place] = std::move(r);
            }
            p.rows = std::move(rows);
            rowsRead += got.size();
            ++kept;
        }
        touch(index);
        return p;
    }

    void touch(int index)
    {
        pages[size_t(index)].used = ++clock;
        while (kept > kPagesKept) {
            Page* oldest = nullptr;
            for (Page& p : pages)
                if (!p.rows.isEmpty() && (!oldest || p.used < oldest->used))
                    oldest = &p;
            if (!oldest || oldest == &pages[size_t(index)])
                break;
            oldest->rows = {};
            --kept;
        }
    }
};

void BillRowModel::run(Db& db, const ListQuery& query)
{
    QList<QVariantMap> rows = readRecords(db, query.sql, query.binds);
    query_ = query;
    setRows(std::move(rows));
}

void BillRowModel::runByPages(Db& db, const QString& select, const QString& from, const QString& where, const Binds& binds)
{
    runByPages(db, pagedList(select, from, where, binds));
}

void BillRowModel::runByPages(Db& db, const PagedListQuery& query)
{
    auto pager = std::make_shared<Pager>();
    pager->db = &db;
    pager->select = query.select;
    pager->from = query.from;
    pager->where = query.where;
    pager->orderBy = query.orderBy;
    pager->binds = query.binds;
    pager->next(); // throws before the old rows go
    pager->shown = pager->rows;
    beginResetModel();
    rows_.clear();
    query_ = {};
    pager_ = std::move(pager);
    endResetModel();

    // A footer of a long list counts and sums in the database, over every row of the list, just
    // after the first rows show.
    QStringList sums{QStringLiteral("count(*) as n")};
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_.at(i).footer == F::Sum)
            sums << QStringLiteral("sum(%1) as s%2").arg(columns_.at(i).column).arg(i);
    if (sums.size() == 1 && std::none_of(columns_.begin(), columns_.end(), [](const BillRowColumn& c) { return c.footer == F::Count; }))
        return;
    const QString sql = QStringLiteral("select %1 from %2 where %3").arg(sums.join(QStringLiteral(", ")), query.from, query.where);
    QTimer::singleShot(0, this, [this, sql, pager = std::weak_ptr<Pager>(pager_)] {
        const std::shared_ptr<Pager> p = pager.lock();
        if (!p || p != pager_)
            return; // another list came meanwhile
        try {
            p->totals = readRecords(*p->db, sql, p->binds).value(0);
        } catch (const DbError& e) {
            warn(e.message());
            return;
        }
        emit totalsRead();
    });
}

void BillRowModel::runByKeys(Db& db, const ListQuery& query, const QString& table)
{
    const QRegularExpression everyColumn(QStringLiteral("^\\s*select\\s+(\\*|%1\\.\\*)\\s+from\\s").arg(QRegularExpression::escape(table)),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = everyColumn.match(query.sql);
    if (!m.hasMatch())
        return run(db, query);
    QStringList keys{table + QStringLiteral(".rid")}, shown;
    auto pager = std::make_shared<Pager>();
    for (const BillRowColumn& c : std::as_const(columns_)) {
        if (!shown.contains(c.column, Qt::CaseInsensitive))
            shown << c.column;
        if (c.footer == F::Sum && !pager->summedKeys.contains(c.column.toLower())) {
            keys << table + QLatin1Char('.') + c.column;
            pager->summedKeys << c.column.toLower();
        }
    }
    pager->db = &db;
    pager->select = shown.join(QStringLiteral(", "));
    pager->from = table;
    pager->where = QStringLiteral("1=1");
    pager->byKeys = true;
    pager->pageRows = Pager::kKeyedPageRows;
    {
        QSqlQuery r = db.query(query.sql.left(m.capturedStart(1)) + keys.join(QStringLiteral(", ")) + query.sql.mid(m.capturedEnd(1)),
                               query.binds);
        const int summedCount = int(pager->summedKeys.size());
        while (r.next()) {
            if (pager->rows % pager->pageRows == 0)
                pager->pages.emplace_back();
            pager->pages.back().rids.push_back(r.value(0).toLongLong());
            for (int k = 1; k <= summedCount; ++k)
                pager->summed << r.value(k);
            ++pager->rows;
        }
    }
    pager->shown = pager->rows;
    pager->atEnd = true;
    if (!pager->pages.empty())
        pager->page(0); // the first screen; throws before the old rows go
    beginResetModel();
    rows_.clear();
    query_ = query;
    pager_ = std::move(pager);
    endResetModel();
}

QVariantMap BillRowModel::wholeValues(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    if (pager_ && pager_->byKeys)
        return readRecord(*pager_->db, pager_->from, rid(row));
    return values(row);
}

bool BillRowModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && pager_ && !pager_->atEnd;
}

void BillRowModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    try {
        if (!pager_->next())
            return;
        beginInsertRows({}, pager_->shown, pager_->rows - 1);
        pager_->shown = pager_->rows;
        endInsertRows();
    } catch (const DbError& e) {
        pager_->atEnd = true; // the list keeps what it has
        warn(e.message());
    }
}

bool BillRowModel::reachRow(int row)
{
    if (!pager_)
        return row >= 0 && row < rows_.size();
    if (row < 0)
        return false;
    try {
        while (pager_->rows <= row && !pager_->atEnd)
            if (!pager_->next(pager_->rows + pager_->pageRows <= row))
                break;
    } catch (const DbError& e) {
        warn(e.message());
    }
    if (pager_->rows > pager_->shown) {
        beginInsertRows({}, pager_->shown, pager_->rows - 1);
        pager_->shown = pager_->rows;
        endInsertRows();
    }
    return row < pager_->shown;
}

void BillRowModel::refreshPages()
{
    if (!pager_) {
        return;
    }
    for (Pager::Page& p : pager_->pages)
        p.rows = {};
    pager_->kept = 0;
    if (pager_->shown > 0)
        emit dataChanged(index(0, 0), index(pager_->shown - 1, columnCount() - 1));
}

qint64 BillRowModel::rowsRead() const
{
    return pager_ ? pager_->rowsRead : rows_.size();
}

const QVariantMap& BillRowModel::pagedValues(int row) const
{
    static const QVariantMap none;
    if (!pager_ || row < 0 || row >= pager_->shown)
        return none;
    try {
        const Pager::Page& p = pager_->page(row / pager_->pageRows);
        return p.rows.at(row % pager_->pageRows);
    } catch (const DbError&) {
        return none; // shown blank; the next look reads it again
    }
}

void BillRowModel::setRows(QList<QVariantMap> rows)
{
    beginResetModel();
    pager_.reset();
    rows_ = std::move(rows);
    endResetModel();
}

const QVariantMap& BillRowModel::values(int row) const
{
    return pager_ ? pagedValues(row) : rows_.at(row);
}

qint64 BillRowModel::rid(int row) const
{
    if (pager_)
        return row >= 0 && row < pager_->shown ? pager_->pages[size_t(row / pager_->pageRows)].rids[size_t(row % pager_->pageRows)] : -1;
    return row >= 0 && row < rows_.size() ? rows_.at(row).value(QStringLiteral("rid")).toLongLong() : -1;
}

int BillRowModel::rowOfRid(qint64 rid) const
{
    for (int i = 0; i < rows_.size(); ++i)
        if (this->rid(i) == rid)
            return i;
    return -1;
}

int BillRowModel::rowWhere(const QString& column, const QString& text) const
{
    const QString key = column.toLower();
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_.at(i).value(key).toString().trimmed() == text)
            return i;
    return -1;
}

void BillRowModel::setValue(int row, const QString& column, const QVariant& value)
{
    if (pager_) { // a page let go shows the stored value when it is read again
        if (row < 0 || row >= pager_->shown)
            return;
        pager_->change(row, {{column.toLower(), value}}, false);
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        return;
    }
    if (row < 0 || row >= rows_.size())
        return;
    rows_[row].insert(column.toLower(), value);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void BillRowModel::setRow(int row, const QVariantMap& values)
{
    if (pager_ && row >= 0 && row < pager_->shown) {
        pager_->change(row, values, true);
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        return;
    }
    if (row < 0 || row >= rows_.size())
        return;
    rows_[row] = values;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

bool BillRowModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count < 1 || row + count > rows_.size())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    rows_.remove(row, count);
    endRemoveRows();
    return true;
}

void BillRowModel::setEditableColumn(int column, std::function<bool(int, const QString&)> save)
{
    editable_.insert(column, std::move(save));
}

void BillRowModel::setCaption(int column, const QString& caption)
{
    if (column < 0 || column >= columns_.size())
        return;
    columns_[column].caption = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QString BillRowModel::cellText(const BillRowColumn& c, const QVariant& v)
{
    if (v.isNull())
        return {};
    if (c.verbatim) {
        switch (c.pattern) {
        case P::Whole:
            return format0(v.toDouble());
        case P::Cents:
            return format00(v.toDouble());
        case P::Plain:
            break;
        }
        return displayText(v);
    }
    if (c.pattern != P::Plain && isNumber(v))
        return patterned(c.pattern, moneyOf(v), c.column);
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return columnFigureText(c.column, v.toDouble());
    return displayText(v).trimmed();
}

QString BillRowModel::footerText(int column) const
{
    const BillRowColumn& c = columns_.at(column);
    if (pager_ && !pager_->byKeys) { // a list read by keys holds what its footer sums
        switch (c.footer) {
        case F::None:
            return {};
        case F::Caption:
            return c.footerCaption;
        case F::Count:
            return pager_->totals.value(QStringLiteral("n")).toString();
        case F::Sum: {
            const QVariant sum = pager_->totals.value(QStringLiteral("s%1").arg(column));
            if (sumsOfShownText_)
                return c.footerPattern == P::Cents ? format00(sum.toDouble())
                     : c.footerPattern == P::Whole ? format0(sum.toDouble())
                                                    : formatPlain(sum.toDouble());
            return patterned(c.footerPattern, moneyOf(sum), c.column);
        }
        }
    }
    if (c.footer == F::None || c.footer == F::Caption)
        return c.footer == F::Caption ? c.footerCaption : QString();
    // The counted rows' values of the column (a list read by keys holds those its footer sums).
    const QString key = c.column.toLower();
    QList<QVariant> counted;
    if (pager_ && pager_->byKeys) {
        const Pager& p = *pager_;
        const qsizetype width = p.summedKeys.size();
        const qsizetype at = p.summedKeys.indexOf(key);
        counted.reserve(p.rows);
        for (qsizetype row = 0; row < p.rows; ++row) {
            if (footerRows_) {
                QVariantMap r{{QStringLiteral("rid"), p.pages[size_t(row / p.pageRows)].rids[size_t(row % p.pageRows)]}};
                for (qsizetype k = 0; k < width; ++k)
                    r.insert(p.summedKeys[k], p.summed[row * width + k]);
                if (!footerRows_(r))
                    continue;
            }
            counted << (at < 0 ? QVariant() : p.summed[row * width + at]);
        }
    } else {
        for (const QVariantMap& r : rows_)
            if (!footerRows_ || footerRows_(r))
                counted << r.value(key);
    }
    switch (c.footer) {
    case F::None:
        return {};
    case F::Caption:
        return c.footerCaption;
    case F::Count:
        return QString::number(counted.size());
    case F::Sum: {
        if (sumsOfShownText_) {
            double shown = 0;
            for (const QVariant& v : std::as_const(counted))
                shown += cellText(c, v).toDouble();
            return c.footerPattern == P::Cents ? format00(shown)
                 : c.footerPattern == P::Whole ? format0(shown)
                                                : formatPlain(shown);
        }
        Money sum;
        for (const QVariant& v : std::as_const(counted))
            sum += moneyOf(v);
        return patterned(c.footerPattern, sum, c.column);
    }
    }
    return {};
}

int BillRowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : pager_ ? pager_->shown : int(rows_.size());
}

int BillRowModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant BillRowModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const BillRowColumn& c = columns_.at(index.column());
    const QVariantMap& row = values(index.row());
    const QVariant v = row.value(c.column.toLower());
    const bool mark = c.column.compare(QLatin1String("SELE"), Qt::CaseInsensitive) == 0;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return mark ? QVariant() : QVariant(cellText(c, v));
    case Qt::CheckStateRole:
        return mark ? QVariant(v.toInt() == 1 ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Qt::TextAlignmentRole:
        return c.centred || mark ? QVariant(Qt::AlignCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        if (rowColour_) {
            if (const QColor colour = rowColour_(row); colour.isValid())
                return colour;
        }
        if (c.background.isValid())
            return c.background;
        // Even record numbers (the second, fourth ... row) get the colour value 16772313.
        return striped_ && index.row() % 2 == 1 ? QVariant(QColor(217, 236, 255)) : QVariant();
    default:
        return {};
    }
}

bool BillRowModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const auto save = editable_.constFind(index.column());
    if (role != Qt::EditRole || !index.isValid() || save == editable_.cend() || !*save)
        return false;
    const QString text = value.toString();
    if (!(*save)(index.row(), text)) {
        emit dataChanged(index, index); // the editor's text goes, the stored value shows again
        return false;
    }
    setValue(index.row(), columns_.at(index.column()).column, text);
    return true;
}

Qt::ItemFlags BillRowModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && editable_.contains(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant BillRowModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns_.size())
        return columns_.at(section).caption;
    return QAbstractTableModel::headerData(section, orientation, role);
}

BillRowGrid::BillRowGrid(QList<BillRowColumn> columns, QWidget* parent) : QWidget(parent)
{
    model_ = new BillRowModel(std::move(columns), this);
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("DBGridEh1"));
    view_->setModel(model_);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->verticalHeader()->setDefaultSectionSize(22);
    view_->verticalHeader()->setFixedWidth(14);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    footer_ = new QTableWidget(1, model_->columnCount(), this);
    footer_->setObjectName(QStringLiteral("Footer"));
    footer_->horizontalHeader()->hide();
    footer_->verticalHeader()->setFixedWidth(14);
    footer_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    footer_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    footer_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    footer_->setFocusPolicy(Qt::NoFocus);
    footer_->setFixedHeight(24);
    footer_->verticalHeader()->setDefaultSectionSize(22);
    footer_->setSelectionMode(QAbstractItemView::NoSelection);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view_, 1);
    layout->addWidget(footer_);

    // The footer follows the grid's column widths and sideways scrolling.
    connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int i, int, int w) { footer_->setColumnWidth(i, w); });
    connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, footer_->horizontalScrollBar(), &QScrollBar::setValue);
    connect(model_, &QAbstractItemModel::modelReset, this, &BillRowGrid::applyColumnWidths);
    connect(model_, &QAbstractItemModel::modelReset, this, &BillRowGrid::fitRowHeader);
    connect(model_, &QAbstractItemModel::modelReset, this, &BillRowGrid::refreshFooter);
    connect(model_, &BillRowModel::totalsRead, this, &BillRowGrid::refreshFooter);
    connect(model_, &QAbstractItemModel::dataChanged, this, &BillRowGrid::refreshFooter);
    connect(view_, &QTableView::doubleClicked, this, [this] { emit doubleClicked(); });
    connect(view_, &QTableView::clicked, this, [this](const QModelIndex& i) { emit clicked(i.row(), i.column()); });
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now, const QModelIndex& before) { emit currentRowChanged(now.row(), before.row()); });
    applyColumnWidths();
    for (int i = 0; i < model_->columnCount(); ++i)
        footer_->setColumnWidth(i, view_->columnWidth(i));
    const QList<BillRowColumn>& all = model_->columns();
    footer_->setVisible(std::any_of(all.begin(), all.end(), [](const BillRowColumn& c) { return c.footer != BillRowColumn::Footer::None; }));
    refreshFooter();
}

void BillRowGrid::setRows(QList<QVariantMap> rows)
{
    model_->setRows(std::move(rows));
    setCurrentRow(0);
}

int BillRowGrid::currentRow() const
{
    if (model_->rowCount() == 0)
        return -1;
    const int r = view_->currentIndex().row();
    return r < 0 ? 0 : r; // an open list always has a current row: the first until another is chosen
}

QVariantMap BillRowGrid::currentValues() const
{
    const int r = currentRow();
    try {
        return r < 0 ? QVariantMap() : model_->wholeValues(r);
    } catch (const DbError& e) {
        warn(e.message(), const_cast<BillRowGrid*>(this));
        return {};
    }
}

qint64 BillRowGrid::currentRid() const
{
    const int r = currentRow();
    return r < 0 ? 0 : model_->rid(r);
}

void BillRowGrid::setCurrentRow(int row)
{
    if (row >= 0 && row < model_->rowCount())
        view_->setCurrentIndex(model_->index(row, std::max(0, view_->currentIndex().column())));
}

QList<int> BillRowGrid::highlightedRows() const
{
    QList<int> rows;
    if (!view_->selectionModel())
        return rows;
    for (const QModelIndex& i : view_->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void BillRowGrid::setFrozenColumns(int n)
{
    frozenColumns_ = std::clamp(n, 0, model_->columnCount());
    if (!frozen_) {
        frozen_ = new QTableView(view_);
        frozen_->setObjectName(QStringLiteral("FrozenColumns"));
        frozen_->setModel(model_);
        frozen_->setSelectionModel(view_->selectionModel());
        frozen_->setFocusPolicy(Qt::NoFocus);
        frozen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        frozen_->setSelectionBehavior(QAbstractItemView::SelectRows);
        frozen_->verticalHeader()->hide();
        frozen_->verticalHeader()->setDefaultSectionSize(view_->verticalHeader()->defaultSectionSize());
        frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        frozen_->setFrameShape(QFrame::NoFrame);
        view_->viewport()->stackUnder(frozen_);
        view_->viewport()->installEventFilter(this); // its size settles after the grid's own
        connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int i, int, int w) {
            if (i < frozenColumns_) {
                frozen_->setColumnWidth(i, w);
                placeFrozenView();
            }
        });
        connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, frozen_->verticalScrollBar(), &QScrollBar::setValue);
        connect(frozen_->verticalScrollBar(), &QScrollBar::valueChanged, view_->verticalScrollBar(), &QScrollBar::setValue);
        connect(frozen_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
            view_->setCurrentIndex(i);
            emit doubleClicked();
        });
        connect(frozen_, &QTableView::clicked, this, [this](const QModelIndex& i) {
            view_->setCurrentIndex(i);
            emit clicked(i.row(), i.column());
        });
        // A reset model shows every column again in the overlay; hide the scrolling ones anew.
        connect(model_, &QAbstractItemModel::modelReset, this, [this] { setFrozenColumns(frozenColumns_); });
    }
    for (int c = 0; c < model_->columnCount(); ++c) {
        frozen_->setColumnHidden(c, c >= frozenColumns_);
        if (c < frozenColumns_)
            frozen_->setColumnWidth(c, view_->columnWidth(c));
    }
    frozen_->setVisible(frozenColumns_ > 0);
    placeFrozenView();
}

void BillRowGrid::placeFrozenView()
{
    if (!frozen_)
        return;
    int width = 0;
    for (int c = 0; c < frozenColumns_; ++c)
        width += view_->columnWidth(c);
    frozen_->horizontalHeader()->setFixedHeight(view_->horizontalHeader()->height()); // rows line up
    frozen_->setGeometry(view_->verticalHeader()->width() + view_->frameWidth(), view_->frameWidth(), width,
                         view_->viewport()->height() + view_->horizontalHeader()->height());
}

bool BillRowGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_->viewport() && event->type() == QEvent::Resize)
        placeFrozenView();
    return QWidget::eventFilter(watched, event);
}

void BillRowGrid::applyColumnWidths()
{
    // Set anew on every reload, so a list opens with its own widths whatever was dragged before.
    const QList<BillRowColumn>& all = model_->columns();
    for (int i = 0; i < all.size(); ++i)
        if (all.at(i).width > 0)
            view_->setColumnWidth(i, all.at(i).width);
}

void BillRowGrid::fitRowHeader()
{
    // The row header shows record numbers; it widens so the last one shows whole ("10", "1234").
    const QFontMetrics metrics(view_->verticalHeader()->font());
    const int width = std::max(14, metrics.horizontalAdvance(QString::number(std::max(1, model_->rowCount()))) + 10);
    if (view_->verticalHeader()->width() == width)
        return;
    view_->verticalHeader()->setFixedWidth(width);
    footer_->verticalHeader()->setFixedWidth(width);
    if (frozen_)
        placeFrozenView();
}

void BillRowGrid::setRowHeaderShown(bool shown)
{
    view_->verticalHeader()->setVisible(shown);
    footer_->verticalHeader()->setVisible(shown);
}

void BillRowGrid::setPlainFooter()
{
    plainFooter_ = true;
    model_->setSumsOfShownText(true);
    footer_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    footer_->verticalHeader()->resetDefaultSectionSize();
    footer_->setRowHeight(0, footer_->verticalHeader()->defaultSectionSize());
    footer_->setFixedHeight(footer_->rowHeight(0) + 4);
    footer_->clearContents();
}

void BillRowGrid::refreshFooter()
{
    for (int i = 0; i < model_->columnCount(); ++i) {
        auto* item = new QTableWidgetItem(model_->footerText(i));
        if (!plainFooter_)
            item->setForeground(QColor(Qt::red));
        item->setTextAlignment(model_->columns().at(i).centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        footer_->setItem(0, i, item);
    }
}

QColor limeWhenMarked(const QVariantMap& row)
{
    return row.value(QStringLiteral("sele")).toInt() == 1 ? QColor(0, 255, 0) : QColor();
}

} // namespace ravik
