#pragma once
// A read on PostgreSQL that leaves the event loop its moments while the server works.
//
// The Qt driver waits for the server inside one call, so a long grouped pass would keep the
// window unpainted for its whole length. Here the statement goes out on the driver's own libpq
// connection without waiting, and while the server computes, the pulse is called every few
// milliseconds. The statement text, its bound values and the values read back are made exactly
// as the driver makes them (named placeholders, PREPARE / EXECUTE with the driver's literals, the
// driver's conversions and field descriptions, its error texts), so a caller sees the same rows.
// A statement with bound values runs this way with or without the pulse: its connection keeps it
// prepared, so running it again costs one round trip.
#include "core/db/db.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace ravik::pgpulse {

// The libpq connection under a PostgreSQL QSqlDatabase, or null.
void* connectionOf(const QSqlDatabase& db);

// Statements that only read (a select) run this way, and under long work those that change rows
// (insert, update, delete): a month-end's update of a stretch of bill rows takes the server a while.
bool readsOnly(const QString& sql);
bool changesRows(const QString& sql);

// Runs `sql` forward only, with `binds`, on `connection` (the libpq connection of `db`); calls
// `pulse` (read anew each time, it may be null) while waiting for the server. A select's rows come
// one at a time as the reader steps to them, so a long answer is never held whole; before any
// other statement on the connection, settle() reads what is left of it. On failure the query is
// inactive and carries the driver's error.
QSqlQuery run(const QSqlDatabase& db, void* connection, const QString& sql, const Binds& binds,
              const Db::Pulse& pulse);

// Whether the connection's transaction failed (PostgreSQL then ignores every statement up to its
// end, and answers COMMIT by rolling back), and the connection's last error text.
bool transactionFailed(void* connection);
QString lastErrorText(void* connection);

// The connection whose statement is waiting while the pulse runs (nothing else may use it), or null.
void* waitingConnection();

// The connection reads nothing more from the server: what the server answers next is lost, as
// when the network fails (for tests of a lost answer).
void stopReading(void* connection);

// The connection is closing: the statements it keeps prepared go with it.
void forget(void* connection);

// Frees the connection for another statement: the rows still coming of a select run here are
// read into memory and handed out from there.
void settle(void* connection);

} // namespace ravik::pgpulse
