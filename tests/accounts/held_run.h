#pragma once
// A run caught with its transaction open: on PostgreSQL a second connection holds one row the run
// is to write, so the run stops at that row with its locks taken; `meanwhile` is called then, and
// the row is let go. A SQLite database has one writer at a time: there the run goes first and
// `meanwhile` comes after it. Answers the run's outcome (empty text when it went through).
#include "core/db/db.h"
#include "core/util/user_error.h"

#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <optional>
#include <thread>

namespace ravik::test {

inline std::optional<QString> runHeldAtRow(const ConnectionSettings& settings, const QString& holdRow,
                                           const std::function<void(Db&)>& run, const std::function<void()>& meanwhile)
{
    std::optional<QString> outcome;
    const auto attempt = [&](Db& own) {
        try {
            run(own);
            outcome = QString();
        } catch (const UserError& e) {
            outcome = e.message();
        }
    };
    if (settings.backend != Backend::Postgres) {
        Db own(settings);
        attempt(own);
        meanwhile();
        return outcome;
    }
    Db holder(settings), watcher(settings);
    holder.begin();
    holder.query(holdRow + QStringLiteral(" for update"));
    std::thread runner([&] {
        Db own(settings);
        attempt(own);
    });
    // The run stops at the held row: another backend of this database waits for a lock.
    QElapsedTimer waited;
    waited.start();
    while (watcher.scalar(QStringLiteral("select count(*) from pg_stat_activity where datname = current_database() "
                                         "and wait_event_type = 'Lock'"))
                   .toInt()
               == 0
           && waited.elapsed() < 10000)
        QThread::msleep(5);
    meanwhile();
    holder.rollback();
    runner.join();
    return outcome;
}

} // namespace ravik::test
