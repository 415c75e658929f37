#include "core/db/dialect.h"

#include "core/db/db.h"
#include "core/db/schema.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>

namespace ravik {

namespace {

// The runs of three or more characters of a LIKE pattern between its wildcards (and the escape
// of PostgreSQL): every text the pattern matches holds each of them.
QStringList literalRuns(const QString& pattern)
{
    QStringList runs;
    QList<char32_t> run;
    const auto flush = [&] {
        if (run.size() >= 3)
            runs << QString::fromUcs4(run.constData(), run.size());
        run.clear();
    };
    for (const char32_t c : pattern.toUcs4()) {
        if (c == U'%' || c == U'_' || c == U'\\')
            flush();
        else
            run << c;
    }
    flush();
    return runs;
}

// "prefix.A, prefix.B" for the columns.
QString prefixed(const QStringList& columns, const QString& prefix)
{
    QStringList out;
    for (const QString& c : columns)
        out << prefix + c;
    return out.join(QLatin1String(", "));
}

class SqliteDialect : public Dialect {
public:
    QString driverName() const override { return QStringLiteral("QSQLITE"); }
    Backend backend() const override { return Backend::Sqlite; }
    QString rowLockSuffix() const override { return QString(); }
    QString beginStatement() const override { return QStringLiteral("BEGIN IMMEDIATE"); }
    QString lockTableStatement(const QString&) const override { return QString(); }
    QString rowWritesLockStatement(const QString&) const override { return QString(); }
    QString namedLockStatement() const override { return QString(); }
    QString skipCheckedCopyStatement(bool skip) const override
    {
        return skip ? QStringLiteral("PRAGMA ignore_check_constraints=ON") : QStringLiteral("PRAGMA ignore_check_constraints=OFF");
    }
    QDateTime serverNow(Db&) const override { return QDateTime::currentDateTime(); }
    QString tableExistsQuery() const override
    {
        return QStringLiteral("select 1 from sqlite_master where type = 'table' and lower(name) = lower(:name)");
    }
    QString indexExistsQuery() const override
    {
        return QStringLiteral("select 1 from sqlite_master where type = 'index' and lower(name) = lower(:name)");
    }
    QString columnWidthQuery() const override
    {
        // The declared type "varchar(30)": its number is what follows the parenthesis.
        return QStringLiteral("select cast(substr(type, instr(type, '(') + 1) as integer) from pragma_table_info(:table) "
                              "where lower(name) = lower(:column)");
    }

    // An FTS5 table of trigrams over sf's own rows (external content) for each group of columns:
    // it holds the index only. A phrase of three or more characters is found through its
    // trigrams in a row. A trigram's list holds every row that has it in any column of the
    // table, so the names stand apart from the numbers, and the numbers apart from one another:
    // their digits fill the lists of every digit trigram. The index folds letter case, all of it, so it never misses a row that
    // LIKE, which ignores the case of ASCII letters only, accepts.
    QStringList textIndexStatements(const QList<QStringList>& columnGroups, const QStringList& beginningColumns) const override
    {
        QStringList out;
        for (qsizetype g = 0; g < columnGroups.size(); ++g) {
            const QString table = textTable(g);
            const QStringList& columns = columnGroups[g];
            const QString cols = columns.join(QLatin1String(", "));
            const QString added =
                QStringLiteral("insert into %1 (rowid, %2) values (new.rid, %3);").arg(table, cols, prefixed(columns, QStringLiteral("new.")));
            const QString removed = QStringLiteral("insert into %1 (%1, rowid, %2) values ('delete', old.rid, %3);")
                                        .arg(table, cols, prefixed(columns, QStringLiteral("old.")));
            out << QStringLiteral("create virtual table %1 using fts5(%2, content='sf', content_rowid='rid', tokenize='trigram')").arg(table, cols)
                << QStringLiteral("create trigger %1_added after insert on sf begin %2 end").arg(table, added)
                << QStringLiteral("create trigger %1_removed after delete on sf begin %2 end").arg(table, removed)
                // Only a change of an indexed column (or of the key) touches the index: the bulk
                // updates of charging and the month-end leave these columns alone.
                << QStringLiteral("create trigger %1_changed after update of %2, rid on sf begin %3 %4 end").arg(table, cols, removed, added)
                << QStringLiteral("insert into %1 (%1) values ('rebuild')").arg(table);
        }
        // Beginnings by range within a department, on sf itself: an update leaves an index alone
        // unless it changes the index's columns.
        for (const QString& c : beginningColumns)
            out << QStringLiteral("create index sf_text_bmdm_%1 on sf (BMDM, lower(%2))").arg(c.toLower(), c);
        return out;
    }
    QStringList textIndexTables() const override
    {
        QStringList tables;
        for (qsizetype g = 0; g < textSearchColumnGroups().size(); ++g)
            tables << textTable(g);
        return tables;
    }
    QStringList dropTextIndexStatements(const QStringList& beginningColumns) const override
    {
        QStringList out;
        for (const QString& table : textIndexTables()) {
            for (const char* t : {"_added", "_removed", "_changed"})
                out << QStringLiteral("drop trigger if exists %1%2").arg(table, QLatin1String(t));
            out << QStringLiteral("drop table if exists %1").arg(table);
        }
        for (const QString& c : beginningColumns) {
            out << QStringLiteral("drop index if exists sf_lower_%1").arg(c.toLower());
            out << QStringLiteral("drop index if exists sf_text_bmdm_%1").arg(c.toLower());
        }
        return out;
    }
    QString textRangeCandidates(const QString& column, const QString& department, const QString& from,
                                const QString& below) const override
    {
        return QStringLiteral("select rid from sf where BMDM = %2 and lower(%1) >= %3 and lower(%1) < %4")
            .arg(column, department, from, below);
    }
    // One full-text query for each table holding some of the columns: each run of the pattern as
    // a phrase (its trigrams in a row), found in any of them. The index holds no department: the
    // caller's conditions leave other departments' rows out. A column of no group is asked of the
    // first table, which refuses it rather than leave its rows out unsaid.
    QString textCandidates(const QStringList& columns, const QString& pattern, const QString& placeholder,
                           const QString&, Binds& binds) const override
    {
        const QList<QStringList>& groups = textSearchColumnGroups();
        QStringList selects;
        for (qsizetype g = 0; g < groups.size(); ++g) {
            QStringList asked;
            for (const QString& c : columns)
                if (groups[g].contains(c, Qt::CaseInsensitive)
                    || (g == 0 && std::none_of(groups.cbegin(), groups.cend(), [&](const QStringList& other) { return other.contains(c, Qt::CaseInsensitive); })))
                    asked << c;
            if (asked.isEmpty())
                continue;
            QStringList phrases;
            for (const QString& run : literalRuns(pattern))
                phrases << QStringLiteral("{%1} : \"%2\"").arg(asked.join(QLatin1Char(' ')), QString(run).replace(QLatin1Char('"'), QStringLiteral("\"\"")));
            const QString bound = selects.isEmpty() ? placeholder : placeholder + QStringLiteral("_%1").arg(g);
            binds.insert(bound, phrases.join(QLatin1String(" AND ")));
            selects << QStringLiteral("select rowid as rid from %1 where %1 match %2").arg(textTable(g), bound);
        }
        return selects.join(QLatin1String(" union "));
    }

private:
    // The full-text table of a group of columns: the first keeps the name of the single table of
    // before.
    static QString textTable(qsizetype group)
    {
        static const QStringList names{QStringLiteral("sf_text"), QStringLiteral("sf_text_meters"), QStringLiteral("sf_text_customers"),
                                        QStringLiteral("sf_text_accounts")};
        return names.value(group, QStringLiteral("sf_text_%1").arg(group));
    }

public:
    // The keys lead: without it the planner, which takes any equality for a narrow one, reads
    // the department's rows through their index.
    QString billRowsByKeys(const QString& keys) const override
    {
        return QStringLiteral("select sf.* from (%1) keys cross join sf where sf.rid = keys.rid and").arg(keys);
    }
};

class PostgresDialect : public Dialect {
public:
    QString driverName() const override { return QStringLiteral("QPSQL"); }
    Backend backend() const override { return Backend::Postgres; }
    QString rowLockSuffix() const override { return QStringLiteral(" for update"); }
    QString beginStatement() const override { return QStringLiteral("BEGIN"); }
    QString lockTableStatement(const QString& table) const override
    {
        return QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(table);
    }
    QString rowWritesLockStatement(const QString& table) const override
    {
        return QStringLiteral("LOCK TABLE %1 IN ROW EXCLUSIVE MODE").arg(table);
    }
    // The first key sets these locks apart from any other advisory lock on the server.
    QString namedLockStatement() const override
    {
        return QStringLiteral("select pg_advisory_xact_lock(5701, hashtext(:name))");
    }
    QString skipCheckedCopyStatement(bool) const override { return QString(); }
    QDateTime serverNow(Db& db) const override
    {
        return Db::toDateTime(db.scalar(QStringLiteral("select LOCALTIMESTAMP")));
    }
    QString tableExistsQuery() const override
    {
        return QStringLiteral("select 1 from pg_tables where schemaname = current_schema() and tablename = lower(:name)");
    }
    QString indexExistsQuery() const override
    {
        return QStringLiteral("select 1 from pg_indexes where schemaname = current_schema() and indexname = lower(:name)");
    }
    QString columnWidthQuery() const override
    {
        return QStringLiteral("select character_maximum_length from information_schema.columns where table_schema = "
                              "current_schema() and table_name = lower(:table) and column_name = lower(:column)");
    }

    // A table of the department and the lower-case texts of each row's columns, under one GIN
    // index of their trigrams and a B-tree index per beginning column within a department. It is
    // written only when those columns change: bulk updates of sf would otherwise write new
    // entries in every index of theirs. pg_trgm is no use here: in a database of C character type
    // it keeps ASCII letters and digits only, and names and addresses are Chinese. A pattern's
    // trigrams are those of its runs between %, _ and the escape \; every row whose text matches
    // holds them all.
    // One table for every column: the index's keys are a column's trigrams, each column's apart.
    QStringList textIndexStatements(const QList<QStringList>& columnGroups, const QStringList& beginningColumns) const override
    {
        QStringList columns, lowered, declared, fromNew, trigrams;
        for (const QStringList& group : columnGroups)
            columns << group;
        for (const QString& c : std::as_const(columns)) {
            lowered << QStringLiteral("lower(%1)").arg(c);
            declared << c + QStringLiteral(" text");
            fromNew << QStringLiteral("%1 = lower(new.%1)").arg(c);
            trigrams << QStringLiteral("text_trigrams(%1)").arg(c);
        }
        const QString cols = columns.join(QLatin1String(", "));
        const auto function = [](const QString& name, const QString& body) {
            return QStringLiteral("create or replace function %1() returns trigger language plpgsql as $$ begin %2; return null; end $$")
                .arg(name, body);
        };
        QStringList out{
            QStringLiteral("create or replace function text_trigrams(t text) returns text[] language sql immutable parallel safe as "
                           "$$ select coalesce(array_agg(substr(t, i, 3)), '{}') from generate_series(1, length(t) - 2) i $$"),
            QStringLiteral("create or replace function like_trigrams(pattern text) returns text[] language sql immutable parallel safe as "
                           "$$ select coalesce(array_agg(g), '{}') from regexp_split_to_table(pattern, '[%_\\\\]') w, "
                           "unnest(text_trigrams(w)) g $$"),
            // The department as sf holds it (char(1)), so that it compares as there.
            QStringLiteral("create table sf_text (rid bigint primary key, BMDM char(1), %1)").arg(declared.join(QLatin1String(", "))),
            QStringLiteral("insert into sf_text (rid, BMDM, %1) select rid, BMDM, %2 from sf").arg(cols, lowered.join(QLatin1String(", "))),
            QStringLiteral("create index sf_text_trigrams on sf_text using gin (%1)").arg(trigrams.join(QLatin1String(", "))),
            // Inserts and deletes are taken a statement at a time, so a bulk insert indexes its rows
            // in one pass; a change of an indexed column (or of the department or the key) one row
            // at a time.
            function(QStringLiteral("sf_text_added"),
                     QStringLiteral("insert into sf_text (rid, BMDM, %1) select rid, BMDM, %2 from added").arg(cols, lowered.join(QLatin1String(", ")))),
            QStringLiteral("create trigger sf_text_added after insert on sf referencing new table as added "
                           "for each statement execute function sf_text_added()"),
            function(QStringLiteral("sf_text_removed"), QStringLiteral("delete from sf_text where rid in (select rid from removed)")),
            QStringLiteral("create trigger sf_text_removed after delete on sf referencing old table as removed "
                           "for each statement execute function sf_text_removed()"),
            function(QStringLiteral("sf_text_changed"),
                     QStringLiteral("update sf_text set rid = new.rid, BMDM = new.BMDM, %1 where rid = old.rid").arg(fromNew.join(QLatin1String(", ")))),
            QStringLiteral("create trigger sf_text_changed after update of %1, BMDM, rid on sf for each row execute function sf_text_changed()").arg(cols),
            function(QStringLiteral("sf_text_cleared"), QStringLiteral("truncate sf_text")),
            QStringLiteral("create trigger sf_text_cleared after truncate on sf for each statement execute function sf_text_cleared()"),
        };
        for (const QString& c : beginningColumns)
            out << QStringLiteral("create index sf_text_bmdm_%1 on sf_text (BMDM, %2)").arg(c.toLower(), c);
        out << QStringLiteral("analyze sf_text");
        return out;
    }
    QStringList textIndexTables() const override { return {QStringLiteral("sf_text")}; }
    QStringList dropTextIndexStatements(const QStringList&) const override
    {
        QStringList out;
        for (const char* t : {"sf_text_added", "sf_text_removed", "sf_text_changed", "sf_text_cleared"})
            out << QStringLiteral("drop trigger if exists %1 on sf").arg(QLatin1String(t));
        out << QStringLiteral("drop table if exists sf_text"); // with its indexes
        return out;
    }
    QString textRangeCandidates(const QString& column, const QString& department, const QString& from,
                                const QString& below) const override
    {
        return QStringLiteral("select rid from sf_text where BMDM = %2 and %1 >= %3 and %1 < %4").arg(column, department, from, below);
    }
    QString textCandidates(const QStringList& columns, const QString& pattern, const QString& placeholder,
                           const QString& department, Binds& binds) const override
    {
        QStringList any;
        for (const QString& c : columns)
            any << QStringLiteral("text_trigrams(%1) @> like_trigrams(lower(%2))").arg(c, placeholder);
        binds.insert(placeholder, pattern);
        const QString found = any.join(QLatin1String(" or "));
        if (department.isEmpty())
            return QStringLiteral("select rid from sf_text where ") + found;
        // The department is a filter on the few hits: offset 0 keeps the planner from joining
        // the hits with every row of the department in its range index instead.
        return QStringLiteral("select rid from (select rid, BMDM from sf_text where %1 offset 0) hits where BMDM = %2")
            .arg(found, department);
    }
    // The keys are gathered first and the rows fetched by key, whatever the planner estimates
    // of them (a table not analysed yet makes it read the whole of sf).
    QString billRowsByKeys(const QString& keys) const override
    {
        return QStringLiteral("select * from sf where rid = any(array(%1)) and").arg(keys);
    }
};

} // namespace

std::unique_ptr<Dialect> Dialect::forBackend(Backend backend)
{
    if (backend == Backend::Postgres)
        return std::make_unique<PostgresDialect>();
    return std::make_unique<SqliteDialect>();
}

} // namespace ravik
