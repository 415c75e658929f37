#pragma once
// The database schema as data: every table with its columns, types, widths, defaults and seed
// rows, rendered for SQLite and PostgreSQL.
#include "core/db/connection_settings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace ravik {

class Db;

// Column kinds in the vocabulary of the original server; rendered per back end.
enum class ColumnType {
    VarChar,  // nvarchar(n), varchar(n)
    Char,     // nchar(n), char(n): fixed width, blank-padded on PostgreSQL (trim when read)
    Text,     // text, ntext: no width
    Float,    // float, float(53)
    DateTime, // datetime, smalldatetime
    SmallInt, // smallint, bit
    Int,      // int
    Numeric,  // numeric(p): whole numbers of p digits
};

struct ColumnDef {
    QString name;
    ColumnType type = ColumnType::VarChar;
    int width = 0;          // characters of a VarChar/Char column, digits of a Numeric one
    bool notNull = false;
    QString defaultValue;   // an SQL literal ("0"); empty: no default
};

struct TableDef {
    QString name;
    QList<ColumnDef> columns; // in table order, without the surrogate key "rid"
    QStringList seedColumns;  // the columns the seed rows give, in order
    QList<QVariantList> seedRows;
    // Created with the schema although the original script did not create it: an object the
    // windows need (cbpb1).
    bool supplementary = false;

    const ColumnDef* column(const QString& name) const; // case-insensitive; nullptr when absent
};

// Every table the schema creates, in creation order (the 119 tables of the script, then the
// supplementary tables). The surrogate key "rid" is not listed; it is the last column of each.
const std::vector<TableDef>& schemaTables();
// Case-insensitive; nullptr when the schema has no such table.
const TableDef* findTable(const QString& name);

// The columns of a table in order, without "rid": for copies between tables and for exports
// ("insert into dak3 (cols) select cols from sf"). Empty for an unknown table.
QStringList businessColumns(const QString& table);

// The view over the sent messages that the message report reads.
inline constexpr const char* kSentMessagesView = "view6";

// The bill-row columns the customer search looks for a text in; the text index (sf_text)
// covers these. A database whose index covers other columns needs it made again.
const QStringList& textSearchColumns();
// The same in groups, each of which may have an index of its own: the names and addresses, the
// meter numbers, the customer numbers, and the account and mobile numbers.
const QList<QStringList>& textSearchColumnGroups();
// Those of them also searched by their beginning, which the text index answers by range.
const QStringList& textBeginningColumns();

// The statements that create every table, view and function on one back end (no seed rows).
QStringList schemaStatements(Backend backend);

// Creates every table, view and seed row in one transaction (nothing is left half-built).
void createSchema(Db& db);

// Creates one table of the schema, with its indexes, when the database lacks it; a second
// workstation doing the same at the same moment waits and finds it made. Throws UserError for a
// name the schema does not know.
void createMissingTable(Db& db, const QString& name);

// Adds to a database made by an earlier build the tables made with the schema since (the
// supplementary ones), the widths it keeps narrower, the indexes it lacks and the text index
// filled from the rows present, in one transaction; a second workstation starting at the same
// time waits and finds them made.
// Does nothing on a current database, or on one without the bill rows.
void upgradeSchema(Db& db);

} // namespace ravik
