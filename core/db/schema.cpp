#include "core/db/schema.h"

#include "core/db/db.h"
#include "core/db/dialect.h"
#include "core/db/schema_internal.h"
#include "core/security/operator_password.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <optional>
#include <vector>

namespace ravik {

namespace schema_detail {

namespace {

struct TypeWord {
    const char* word;
    ColumnType type;
    bool sized; // takes "(n)"
};

const TypeWord kTypeWords[] = {
    {"nvarchar", ColumnType::VarChar, true}, {"varchar", ColumnType::VarChar, true},
    {"nchar", ColumnType::Char, true},       {"char", ColumnType::Char, true},
    {"ntext", ColumnType::Text, false},      {"text", ColumnType::Text, false},
    {"float", ColumnType::Float, false},     {"datetime", ColumnType::DateTime, false},
    {"smalldatetime", ColumnType::DateTime, false},
    {"bit", ColumnType::SmallInt, false},    {"smallint", ColumnType::SmallInt, false},
    {"int", ColumnType::Int, false},         {"numeric", ColumnType::Numeric, true},
};

const TypeWord* typeWord(const QString& token, int* width)
{
    static const QRegularExpression re(QStringLiteral("^([a-z]+)(?:\\((\\d+)\\))?$"));
    const QRegularExpressionMatch m = re.match(token.toLower());
    if (!m.hasMatch())
        return nullptr;
    for (const TypeWord& t : kTypeWords) {
        if (m.captured(1) != QLatin1String(t.word))
            continue;
        const bool hasSize = m.capturedLength(2) > 0;
        // float(53) is the double-precision float; float(n) of fewer bits is not used.
        if (t.type == ColumnType::Float)
            return (!hasSize || m.captured(2) == QLatin1String("53")) ? &t : nullptr;
        if (hasSize != t.sized)
            return nullptr;
        *width = hasSize ? m.captured(2).toInt() : 0;
        return &t;
    }
    return nullptr;
}

QStringList expandName(const QString& token)
{
    static const QRegularExpression range(QStringLiteral("^(\\w+)\\{(\\d+)\\.\\.(\\d+)\\}$"));
    const QRegularExpressionMatch m = range.match(token);
    if (!m.hasMatch())
        return {token};
    QStringList names;
    for (int i = m.captured(2).toInt(); i <= m.captured(3).toInt(); ++i)
        names << m.captured(1) + QString::number(i);
    return names;
}

} // namespace

QList<ColumnDef> parseColumns(const char* declaration)
{
    QList<ColumnDef> out;
    const QString text = QString::fromUtf8(declaration);
    for (const QString& item : text.split(',', Qt::SkipEmptyParts)) {
        const QStringList tokens = item.simplified().split(' ');
        int typeAt = -1, width = 0;
        const TypeWord* type = nullptr;
        for (int i = 1; i < tokens.size() && !type; ++i) {
            type = typeWord(tokens[i], &width);
            if (type)
                typeAt = i;
        }
        if (!type)
            qFatal("schema: no type in \"%s\"", qPrintable(item));
        ColumnDef base;
        base.type = type->type;
        base.width = width;
        const QString rest = tokens.mid(typeAt + 1).join(' ').toLower();
        static const QRegularExpression modifiers(QStringLiteral("^(not null)?\\s*(?:default (\\S+))?$"));
        const QRegularExpressionMatch m = modifiers.match(rest);
        if (!m.hasMatch())
            qFatal("schema: cannot read \"%s\"", qPrintable(item));
        base.notNull = m.capturedLength(1) > 0;
        base.defaultValue = m.captured(2);
        for (int i = 0; i < typeAt; ++i) {
            for (const QString& name : expandName(tokens[i])) {
                ColumnDef c = base;
                c.name = name;
                out << c;
            }
        }
    }
    return out;
}

} // namespace schema_detail

const ColumnDef* TableDef::column(const QString& name) const
{
    for (const ColumnDef& c : columns) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

const std::vector<TableDef>& schemaTables()
{
    static const std::vector<TableDef> tables = schema_detail::buildSchemaTables();
    return tables;
}

const TableDef* findTable(const QString& name)
{
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        const auto& tables = schemaTables();
        for (int i = 0; i < int(tables.size()); ++i)
            h.insert(tables[i].name.toLower(), i);
        return h;
    }();
    const auto it = index.constFind(name.toLower());
    return it == index.constEnd() ? nullptr : &schemaTables()[*it];
}

QStringList businessColumns(const QString& table)
{
    QStringList names;
    if (const TableDef* t = findTable(table)) {
        for (const ColumnDef& c : t->columns)
            names << c.name;
    }
    return names;
}

namespace {

QString sqlType(const ColumnDef& c, Backend backend)
{
    const bool pg = backend == Backend::Postgres;
    switch (c.type) {
    case ColumnType::VarChar: return QStringLiteral("varchar(%1)").arg(c.width);
    case ColumnType::Char: return QStringLiteral("char(%1)").arg(c.width);
    case ColumnType::Text: return QStringLiteral("text");
    // SQLite: declared types that Qt's driver reports as double, integer and text fields.
    case ColumnType::Float: return pg ? QStringLiteral("double precision") : QStringLiteral("double");
    case ColumnType::DateTime: return QStringLiteral("timestamp");
    case ColumnType::SmallInt: return pg ? QStringLiteral("smallint") : QStringLiteral("integer");
    case ColumnType::Int: return QStringLiteral("integer");
    case ColumnType::Numeric: return QStringLiteral("numeric(%1)").arg(c.width);
    }
    return {};
}

QString columnSql(const ColumnDef& c, Backend backend)
{
    QString sql = c.name + ' ' + sqlType(c, backend);
    if (c.notNull)
        sql += QLatin1String(" not null");
    if (!c.defaultValue.isEmpty())
        sql += QLatin1String(" default ") + c.defaultValue;
    // PostgreSQL refuses a text longer than its width but drops excess trailing blanks; the
    // same check on SQLite makes both refuse the same values.
    if (backend == Backend::Sqlite && (c.type == ColumnType::VarChar || c.type == ColumnType::Char))
        sql += QStringLiteral(" check(length(rtrim(%1)) <= %2)").arg(c.name).arg(c.width);
    return sql;
}

QString createTableSql(const TableDef& t, Backend backend)
{
    QStringList parts;
    for (const ColumnDef& c : t.columns)
        parts << columnSql(c, backend);
    // Rows are edited and deleted by this key; it never shows in a grid, an export or a file.
    parts << (backend == Backend::Postgres ? QStringLiteral("rid bigint generated by default as identity primary key")
                                           : QStringLiteral("rid integer primary key"));
    return QStringLiteral("create table %1 (%2)").arg(t.name, parts.join(QLatin1String(", ")));
}

// The bill row is found by department and meter number, and listed by route, the route of one
// department in position order; the collection bookkeeping finds a meter's bill row by its meter
// number alone and a payer's rows by the bank account; a cancellation finds what a payment
// changed by its journal row and by its bill row. A payment checks each month's cash journal for
// the meter paid today and for the invoice and receipt numbers another station used, so it never
// reads the month's rows. A list read a page at a time (bill_row_grid) is ordered by one column
// with its nulls first, then rid: an index in that order gives each page without sorting the
// list. SQLite sorts nulls first and keeps the rowid in every index, so the plain index serves
// there; PostgreSQL keeps nulls last unless told. Databases made before these indexes get them
// from upgradeSchema, which also drops the route index they had instead.
struct IndexDef {
    QString table;
    QString name;
    QString columns;
    // Where PostgreSQL needs other columns; a back end with no columns gets no index.
    std::optional<QString> postgresColumns = std::nullopt;

    QString columnsOn(Backend backend) const
    {
        return backend == Backend::Postgres && postgresColumns ? *postgresColumns : columns;
    }
};

// An index serving a list ordered by `column` nulls first, then rid, within `leading` columns.
IndexDef listOrderIndex(const QString& table, const QString& name, const QString& leading, const QString& column)
{
    return {table, name, leading + column, leading + column + QStringLiteral(" nulls first, rid")};
}

const std::vector<IndexDef>& indexDefs()
{
    static const std::vector<IndexDef> defs = [] {
        std::vector<IndexDef> d{
            {QStringLiteral("sf"), QStringLiteral("sf_bmdm_sbbh"), QStringLiteral("BMDM, SBBH")},
            {QStringLiteral("sf"), QStringLiteral("sf_xlbh_bmdm_wjbh"), QStringLiteral("XLBH, BMDM, WJBH")},
            {QStringLiteral("sf"), QStringLiteral("sf_sbbh"), QStringLiteral("SBBH")},
            {QStringLiteral("sf"), QStringLiteral("sf_yhzh"), QStringLiteral("YHZH")},
            {QStringLiteral("zxhy"), QStringLiteral("zxhy_xjrid"), QStringLiteral("XJRID, XJYF")},
            {QStringLiteral("zxhy"), QStringLiteral("zxhy_sfrid"), QStringLiteral("SFRID")},
            {QStringLiteral("fswj"), QStringLiteral("fswj_wjmc"), QStringLiteral("WJMC")},
            {QStringLiteral("fswjmx"), QStringLiteral("fswjmx_wjid"), QStringLiteral("WJID")},
            {QStringLiteral("fswjmx"), QStringLiteral("fswjmx_sfrid"), QStringLiteral("SFRID")},
            // A row's latest file is found by the index of its links in file order: the test of
            // a newer link is one probe whatever the planner's estimates.
            {QStringLiteral("fswjmx"), QStringLiteral("fswjmx_sfrid_wjid"), QStringLiteral("SFRID, WJID")},
            // The files of a name and day, whatever station or folder wrote them.
            {QStringLiteral("fswj"), QStringLiteral("fswj_wjmc_rq"), QStringLiteral("WJMC, RQ")},
        };
        for (int month = 1; month <= 12; ++month) {
            const QString journal = monthTable(QStringLiteral("xjk"), month);
            d.push_back({journal, journal + QStringLiteral("_sbbh"), QStringLiteral("SBBH, BMDM, SFRQ")});
            d.push_back({journal, journal + QStringLiteral("_fpbh"), QStringLiteral("FPBH")});
            d.push_back({journal, journal + QStringLiteral("_wsfp"), QStringLiteral("WSFP")});
        }
        // The reprint dialogs list one route of a department by position; on SQLite sf_xlbh_bmdm_wjbh
        // already serves.
        d.push_back({QStringLiteral("sf"), QStringLiteral("sf_route_list"), QString(),
                     QStringLiteral("XLBH, BMDM, WJBH nulls first, rid")});
        // The marks a window leaves are cleared by one statement over the table (a reprint dialog
        // clears every mark when it opens): the few marked rows, not every bill row.
        d.push_back({QStringLiteral("sf"), QStringLiteral("sf_sele"), QStringLiteral("SELE")});
        // The reprint lists of a route by invoice or receipt number.
        d.push_back(listOrderIndex(QStringLiteral("sf"), QStringLiteral("sf_route_fpbh"), QStringLiteral("XLBH, BMDM, "), QStringLiteral("FPBH")));
        d.push_back(listOrderIndex(QStringLiteral("sf"), QStringLiteral("sf_route_wsfp"), QStringLiteral("XLBH, BMDM, "), QStringLiteral("WSFP")));
        d.push_back(listOrderIndex(QStringLiteral("rizhi"), QStringLiteral("rizhi_d_ate"), {}, QStringLiteral("d_ate")));
        d.push_back(listOrderIndex(QStringLiteral("dfsdl"), QStringLiteral("dfsdl_id"), {}, QStringLiteral("id")));
        // The failed messages: a day's by id, and each distinct message by its first row.
        d.push_back(listOrderIndex(QStringLiteral("dfsdl3"), QStringLiteral("dfsdl3_deadtime_id"), QStringLiteral("deadtime, "),
                                   QStringLiteral("id")));
        d.push_back({QStringLiteral("dfsdl3"), QStringLiteral("dfsdl3_mobile"), QStringLiteral("mobile, deadtime")});
        // The sent messages by time, each text and time counted among its own rows.
        d.push_back(listOrderIndex(QStringLiteral("yfsdl"), QStringLiteral("yfsdl_sendtime"), {}, QStringLiteral("SENDtime")));
        d.push_back({QStringLiteral("yfsdl"), QStringLiteral("yfsdl_message"), QStringLiteral("SENDtime, content"),
                     QStringLiteral("SENDtime, content, rid")});
        for (int month = 1; month <= 12; ++month) {
            const QString documents = monthTable(QStringLiteral("wyda"), month);
            d.push_back(listOrderIndex(documents, documents + QStringLiteral("_hdrq"), {}, QStringLiteral("HDRQ")));
            d.push_back(listOrderIndex(documents, documents + QStringLiteral("_wydh"), {}, QStringLiteral("WYDH")));
            d.push_back(listOrderIndex(documents, documents + QStringLiteral("_wyrq"), {}, QStringLiteral("WYRQ")));
            // The month's collection items listed by document or invoice number (the reprint
            // dialogs, the late-fee invoices, the VAT lists); a department's list walks the index
            // and passes over the other departments' rows.
            const QString items = monthTable(QStringLiteral("tsda"), month);
            d.push_back(listOrderIndex(items, items + QStringLiteral("_wydh"), {}, QStringLiteral("WYDH")));
            d.push_back(listOrderIndex(items, items + QStringLiteral("_fpbh"), {}, QStringLiteral("FPBH")));
        }
        return d;
    }();
    return defs;
}

QStringList indexStatements(Backend backend, const QString& table = {})
{
    QStringList out;
    for (const IndexDef& i : indexDefs())
        if ((table.isEmpty() || table.compare(i.table, Qt::CaseInsensitive) == 0) && !i.columnsOn(backend).isEmpty())
            out << QStringLiteral("create index if not exists %1 on %2 (%3)").arg(i.name, i.table, i.columnsOn(backend));
    return out;
}

bool tableExists(Db& db, const QString& name)
{
    return db.scalar(db.dialect().tableExistsQuery(), {{QStringLiteral(":name"), name}}).isValid();
}

bool indexExists(Db& db, const QString& name)
{
    return db.scalar(db.dialect().indexExistsQuery(), {{QStringLiteral(":name"), name}}).isValid();
}

// Columns widened since earlier builds made their tables: a database made before keeps the old
// width (and refuses what the program now writes there) until upgradeSchema widens it.
const struct {
    const char* table;
    const char* column;
} kWidenedColumns[] = {
    {"zhsj", "KHMC"}, // holder names of the bank returns, as wide as the bill rows' KHQC
};

const ColumnDef& widenedColumn(const TableDef& t, const char* column)
{
    const ColumnDef* c = t.column(QLatin1String(column));
    if (!c)
        qFatal("schema: %s has no column %s", qPrintable(t.name), column);
    return *c;
}

bool narrowerThanTheSchema(Db& db, const TableDef& t, const ColumnDef& c)
{
    const QVariant width = db.scalar(db.dialect().columnWidthQuery(), {{QStringLiteral(":table"), t.name}, {QStringLiteral(":column"), c.name}});
    return width.isValid() && !width.isNull() && width.toInt() < c.width;
}

bool columnsWide(Db& db)
{
    for (const auto& w : kWidenedColumns) {
        const TableDef* t = findTable(QLatin1String(w.table));
        if (t && tableExists(db, t->name) && narrowerThanTheSchema(db, *t, widenedColumn(*t, w.column)))
            return false;
    }
    return true;
}

void widenColumns(Db& db)
{
    for (const auto& w : kWidenedColumns) {
        const TableDef* t = findTable(QLatin1String(w.table));
        if (!t || !tableExists(db, t->name))
            continue;
        const ColumnDef& c = widenedColumn(*t, w.column);
        if (!narrowerThanTheSchema(db, *t, c))
            continue;
        if (db.backend() == Backend::Postgres) {
            db.exec(QStringLiteral("alter table %1 alter column %2 type %3").arg(t->name, c.name, sqlType(c, Backend::Postgres)));
            continue;
        }
        // SQLite cannot change a column's width check: the table is made again as the schema has
        // it and takes the rows over, keys and all.
        const QString columns = businessColumns(t->name).join(QLatin1Char(',')) + QStringLiteral(",rid");
        TableDef widened = *t;
        widened.name = t->name + QStringLiteral("_widened");
        db.exec(QStringLiteral("drop table if exists %1").arg(widened.name));
        db.exec(createTableSql(widened, Backend::Sqlite));
        db.exec(QStringLiteral("insert into %1 (%2) select %2 from %3").arg(widened.name, columns, t->name));
        db.exec(QStringLiteral("drop table %1").arg(t->name));
        db.exec(QStringLiteral("alter table %1 rename to %2").arg(widened.name, t->name));
        db.execScript(indexStatements(db.backend(), t->name));
    }
}

// Columns added to tables since earlier builds made them, each with what the rows already there
// get: the files recorded before the record said whether they were put in place were put in
// place (or are gone) by a build that did not say, so they count as placed and are never written
// again unasked.
const struct {
    const char* table;
    const char* column;
    const char* existingRows; // an update for the rows already there, or nullptr
} kAddedColumns[] = {
    {"fswj", "FZBZ", "update fswj set FZBZ=1"},
    {"fswj", "WJZY", nullptr},
    {"fswj", "SDSJ", nullptr},
    {"fswj", "CPLJ", nullptr},
    {"fswj", "CHLJ", nullptr},
};

bool columnExists(Db& db, const QString& table, const QString& column)
{
    return db.scalar(db.dialect().columnWidthQuery(), {{QStringLiteral(":table"), table}, {QStringLiteral(":column"), column}})
        .isValid();
}

bool columnsAdded(Db& db)
{
    for (const auto& a : kAddedColumns)
        if (tableExists(db, QLatin1String(a.table)) && !columnExists(db, QLatin1String(a.table), QLatin1String(a.column)))
            return false;
    return true;
}

void addColumns(Db& db)
{
    for (const auto& a : kAddedColumns) {
        const TableDef* t = findTable(QLatin1String(a.table));
        if (!t || !tableExists(db, t->name) || columnExists(db, t->name, QLatin1String(a.column)))
            continue;
        db.exec(QStringLiteral("alter table %1 add column %2").arg(t->name, columnSql(widenedColumn(*t, a.column), db.backend())));
        if (a.existingRows)
            db.exec(QString::fromLatin1(a.existingRows));
    }
}

// The text index has today's shape: every table of it, and its range index.
bool textIndexCurrent(Db& db)
{
    for (const QString& table : db.dialect().textIndexTables())
        if (!tableExists(db, table))
            return false;
    return indexExists(db, QLatin1String(kTextIndexMarker));
}

// Everything upgradeSchema adds is there.
bool upToDate(Db& db)
{
    if (!columnsWide(db) || !columnsAdded(db))
        return false;
    if (!textIndexCurrent(db))
        return false;
    // The months' tables get their indexes together: December's stand for the others.
    static const QRegularExpression earlierMonth(QStringLiteral("\\D([1-9]|1[01])$"));
    for (const IndexDef& i : indexDefs())
        if (!earlierMonth.match(i.table).hasMatch() && !i.columnsOn(db.backend()).isEmpty() && !indexExists(db, i.name))
            return false;
    return true;
}

} // namespace

const QList<QStringList>& textSearchColumnGroups()
{
    static const QList<QStringList> groups{
        {QStringLiteral("YHMC"), QStringLiteral("YHDZ"), QStringLiteral("SWDJH")},
        // Meter and customer numbers apart: each is the whole of a search of its length, and
        // beside the others' zeros a trigram such as "000" would list nearly every row.
        {QStringLiteral("SBBH")},
        {QStringLiteral("YHBH")},
        {QStringLiteral("YHZH"), QStringLiteral("sjhm")},
    };
    return groups;
}

const QStringList& textSearchColumns()
{
    static const QStringList columns = [] {
        QStringList all;
        for (const QStringList& g : textSearchColumnGroups())
            all << g;
        return all;
    }();
    return columns;
}

const QStringList& textBeginningColumns()
{
    static const QStringList columns{QStringLiteral("YHBH"), QStringLiteral("sjhm")};
    return columns;
}

QStringList schemaStatements(Backend backend)
{
    QStringList out;
    if (backend == Backend::Postgres) {
        // round(x, 2) on a double runs unchanged on both back ends (half away from zero).
        out << QStringLiteral(
            "create or replace function round(double precision, integer) returns double precision "
            "language sql immutable strict as 'select round($1::numeric, $2)::double precision'");
    }
    for (const TableDef& t : schemaTables())
        out << createTableSql(t, backend);
    out << indexStatements(backend);
    out << Dialect::forBackend(backend)->textIndexStatements(textSearchColumnGroups(), textBeginningColumns());
    // One row per sent message; the gateway's password stays out of it.
    out << QStringLiteral("create view %1 as select id, mobile, content, SENDtime as deadtime, status, eid, userid,"
                          " userport, userport1 from yfsdl")
               .arg(QLatin1String(kSentMessagesView));
    return out;
}

void createSchema(Db& db)
{
    // Hashing is slow on purpose; do it before the write lock is taken.
    const QString operatorPasswordHash = HashOperatorPassword(initialOperatorPassword());

    Transaction transaction(db);
    for (const QString& statement : schemaStatements(db.backend()))
        db.exec(statement);

    for (const TableDef& t : schemaTables()) {
        if (t.seedRows.isEmpty())
            continue;
        QStringList placeholders;
        for (int i = 0; i < t.seedColumns.size(); ++i)
            placeholders << QStringLiteral(":v%1").arg(i);
        const QString sql = QStringLiteral("insert into %1 (%2) values (%3)")
                                .arg(t.name, t.seedColumns.join(','), placeholders.join(','));
        for (const QVariantList& row : t.seedRows) {
            Binds binds;
            for (int i = 0; i < row.size(); ++i) {
                QVariant v = row[i];
                if (v.typeId() == QMetaType::QDate)
                    v = db.dateValue(v.toDate());
                else if (v.typeId() == QMetaType::QString && v.toString() == schema_detail::kOperatorPasswordHashSeed)
                    v = operatorPasswordHash;
                binds.insert(placeholders[i], v);
            }
            db.exec(sql, binds);
        }
    }
    transaction.commit();
}

void createMissingTable(Db& db, const QString& name)
{
    const TableDef* t = findTable(name);
    if (!t)
        throw UserError(QStringLiteral("没有数据表“%1”的定义").arg(name));
    if (tableExists(db, t->name))
        return;
    Transaction transaction(db);
    // A second workstation making the same table waits here and then finds it made.
    db.lockTable(QStringLiteral("sf"));
    if (tableExists(db, t->name))
        return;
    db.exec(createTableSql(*t, db.backend()));
    db.execScript(indexStatements(db.backend(), t->name));
    transaction.commit();
}

void upgradeSchema(Db& db)
{
    if (!tableExists(db, QStringLiteral("sf")))
        return;
    for (const TableDef& t : schemaTables())
        if (t.supplementary)
            createMissingTable(db, t.name);
    if (upToDate(db))
        return;
    Transaction transaction(db);
    db.lockTable(QStringLiteral("sf"));
    if (upToDate(db))
        return; // made meanwhile by another workstation
    widenColumns(db);
    addColumns(db);
    db.execScript(indexStatements(db.backend()));
    db.exec(QStringLiteral("drop index if exists sf_xlbh_wjbh"));
    // A text index of an earlier shape (without the department) is made again.
    if (!textIndexCurrent(db)) {
        db.execScript(db.dialect().dropTextIndexStatements(textBeginningColumns()));
        db.execScript(db.dialect().textIndexStatements(textSearchColumnGroups(), textBeginningColumns()));
    }
    transaction.commit();
}

} // namespace ravik
