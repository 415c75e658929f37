#pragma once
// The database schema as data: every table with its columns, types, widths, defaults and seed
// rows, rendered for SQLite and PostgreSQL.
#include <QString>
#include <QStringList>

namespace ravik {

class Db;

// Creates every table, view and seed row in one transaction (nothing is left half-built).
void createSchema(Db& db);

} // namespace ravik
