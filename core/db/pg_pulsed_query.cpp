#include "core/db/pg_pulsed_query.h"

#include <QAtomicInt>
#include <QHash>
#include <QMutex>
#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTime>
#include <cerrno>
#include <algorithm>
#include <deque>
#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

namespace ravik::pgpulse {

namespace {

// The type numbers the driver tells apart.
enum : Oid {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kRegproc = 24,
    kInt4 = 23,
    kXid = 28,
    kCid = 29,
    kFloat4 = 700,
    kFloat8 = 701,
    kAbstime = 702,
    kReltime = 703,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kTimeTz = 1266,
    kBit = 1560,
    kVarbit = 1562,
    kNumeric = 1700,
    kDriverOid = 2278, // what the driver takes for an object number
};
constexpr int kVarHeader = 4;

// How long one look at the socket waits before the pulse gets its chance.
constexpr int kPollMilliseconds = 20;

PGconn* waiting = nullptr;

class PulsedResult;

// What each connection has on the server: its select whose rows are still coming, and the
// statements it keeps prepared. Stations' connections may run on threads of their own (each
// connection on one), so the registry is shared under a lock, held only while it is looked at.
struct KeptStatements {
    QHash<QString, QString> names; // statement text -> prepared name
    std::deque<QString> order;     // texts, oldest first
};

class Registry {
public:
    static Registry& instance()
    {
        // Never destroyed: a connection closed while the program ends still asks it.
        static auto* registry = new Registry;
        return *registry;
    }

    PulsedResult* openSelect(PGconn* c)
    {
        QMutexLocker lock(&mutex_);
        return open_.value(c);
    }
    void setOpenSelect(PGconn* c, PulsedResult* r)
    {
        QMutexLocker lock(&mutex_);
        if (r)
            open_.insert(c, r);
        else
            open_.remove(c);
    }

    QString keptName(PGconn* c, const QString& text)
    {
        QMutexLocker lock(&mutex_);
        const auto it = kept_.constFind(c);
        return it == kept_.constEnd() ? QString() : it->names.value(text);
    }
    // Keeps a statement; gives the name of the oldest one when past `limit` (it is forgotten).
    QString keep(PGconn* c, const QString& text, const QString& name, size_t limit)
    {
        QMutexLocker lock(&mutex_);
        KeptStatements& here = kept_[c];
        here.names.insert(text, name);
        here.order.push_back(text);
        if (here.order.size() <= limit)
            return {};
        const QString oldest = here.order.front();
        here.order.pop_front();
        return here.names.take(oldest);
    }
    void forgetKept(PGconn* c, const QString& text)
    {
        QMutexLocker lock(&mutex_);
        const auto it = kept_.find(c);
        if (it == kept_.end())
            return;
        it->names.remove(text);
        it->order.erase(std::remove(it->order.begin(), it->order.end(), text), it->order.end());
    }
    void forget(PGconn* c)
    {
        QMutexLocker lock(&mutex_);
        kept_.remove(c);
    }

private:
    QMutex mutex_;
    QHash<PGconn*, PulsedResult*> open_;
    QHash<PGconn*, KeptStatements> kept_;
};

QMetaType typeOf(Oid type)
{
    switch (type) {
    case kBool:
        return QMetaType(QMetaType::Bool);
    case kInt8:
        return QMetaType(QMetaType::LongLong);
    case kInt2:
    case kInt4:
    case kDriverOid:
    case kRegproc:
    case kXid:
    case kCid:
        return QMetaType(QMetaType::Int);
    case kNumeric:
    case kFloat4:
    case kFloat8:
        return QMetaType(QMetaType::Double);
    case kAbstime:
    case kReltime:
    case kDate:
        return QMetaType(QMetaType::QDate);
    case kTime:
    case kTimeTz:
        return QMetaType(QMetaType::QTime);
    case kTimestamp:
    case kTimestampTz:
        return QMetaType(QMetaType::QDateTime);
    case kBytea:
        return QMetaType(QMetaType::QByteArray);
    default:
        return QMetaType(QMetaType::QString);
    }
}

// Whether the driver binds the value as NULL.
bool bindsNull(const QVariant& v)
{
    if (v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString().isNull();
    case QMetaType::QByteArray:
        return v.toByteArray().isNull();
    case QMetaType::QDateTime:
        return !v.toDateTime().isValid();
    case QMetaType::QDate:
        return v.toDate().isNull();
    case QMetaType::QTime:
        return !v.toTime().isValid();
    default:
        return false;
    }
}

// Outside quotes: ":name" becomes "?" (each place keeps its name), then every "?" becomes "$n",
// as the driver's preparation does.
QString positional(const QString& sql, QStringList& names)
{
    auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    QString marked;
    QChar closing;
    for (qsizetype i = 0, n = sql.size(); i < n;) {
        const QChar ch = sql.at(i);
        if (!closing.isNull()) {
            if (ch == closing)
                closing = QChar();
            marked += ch;
            ++i;
        } else if (ch == u':' && (i == 0 || sql.at(i - 1) != u':') && i + 1 < n && isNameChar(sql.at(i + 1))) {
            qsizetype end = i + 2;
            while (end < n && isNameChar(sql.at(end)))
                ++end;
            names << sql.mid(i, end - i);
            marked += u'?';
            i = end;
        } else {
            if (ch == u'\'' || ch == u'"' || ch == u'`')
                closing = ch;
            marked += ch;
            ++i;
        }
    }
    QString numbered;
    int count = 1;
    closing = QChar();
    for (const QChar ch : std::as_const(marked)) {
        if (!closing.isNull()) {
            if (ch == closing)
                closing = QChar();
            numbered += ch;
        } else if (ch == u'?') {
            numbered += u'$' + QString::number(count++);
        } else {
            if (ch == u'\'' || ch == u'"' || ch == u'`')
                closing = ch;
            numbered += ch;
        }
    }
    return numbered;
}

QString nextStatementName()
{
    static QAtomicInt counter;
    return QStringLiteral("ravik_pulsed_%1").arg(counter.fetchAndAddRelaxed(1) + 1, 0, 16);
}

// A statement with bound values is prepared once on its connection and kept: run again, it is
// only executed, one round trip to the server instead of three (prepare, execute, drop) and no
// new parse. The server plans it anew when a table under it changes. A select whose columns a
// change of table could alter ("*") is not kept: the server refuses a kept one whose answer
// would change shape.
constexpr size_t kKeptStatements = 256;

bool keepable(const QString& sql)
{
    for (qsizetype i = sql.indexOf(u'*'); i >= 0; i = sql.indexOf(u'*', i + 1))
        if (i == 0 || sql.at(i - 1) != u'(') // count(*) keeps its shape
            return false;
    return true;
}

// SQLSTATEs of a kept statement the server no longer runs: its answer would change shape after
// a change of table, or it is gone.
bool keptStatementStale(const QString& code)
{
    return code == QLatin1String("0A000") || code == QLatin1String("26000");
}

// The rows of one statement, read while the pulse runs, handed over as the driver hands them.
class PulsedResult final : public QSqlResult {
public:
    PulsedResult(const QSqlDriver* driver, PGconn* connection, const Db::Pulse& pulse)
        : QSqlResult(driver)
        , connection_(connection)
        , pulse_(pulse)
    {
        setForwardOnly(true);
    }

    ~PulsedResult() override
    {
        clear();
    }

    // Reads the rows still to come into memory, so that the connection is free for another
    // statement while this one's rows are handed out.
    void settle()
    {
        while (streaming_)
            if (PGresult* r = receive())
                ahead_.push_back(r);
    }

    void run(const QString& sql, const Binds& binds)
    {
        sql_ = sql;
        binds_ = binds;
        clear();
        if (PulsedResult* other = Registry::instance().openSelect(connection_))
            other->settle(); // its rows are not lost to this statement
        setAt(QSql::BeforeFirstRow);
        setActive(false);
        setSelect(false);
        setLastError(QSqlError());
        setQuery(sql.trimmed());
        if (binds.isEmpty()) {
            if (!send(sql.trimmed(), true)) // the query text the driver sends is the trimmed one
                return;
            finish();
            return;
        }
        QStringList names;
        const QString numbered = positional(sql.trimmed(), names);
        QString name = Registry::instance().keptName(connection_, numbered);
        const bool wasKept = !name.isEmpty();
        if (!wasKept) {
            name = nextStatementName();
            if (!send(QStringLiteral("PREPARE %1 AS ").arg(name) + numbered))
                return;
            PGresult* prepared = take();
            if (PQresultStatus(prepared) != PGRES_COMMAND_OK) {
                fail("Unable to prepare statement", prepared);
                PQclear(prepared);
                return;
            }
            PQclear(prepared);
            if (keepable(numbered))
                keep(numbered, name);
            else
                prepared_ = name; // dropped once its rows are all read
        }

        QString literals;
        QSqlField field;
        for (const QString& placeholder : std::as_const(names)) {
            const QVariant value = binds.value(placeholder);
            field.setMetaType(value.metaType());
            if (bindsNull(value))
                field.clear();
            else
                field.setValue(value);
            if (!literals.isNull())
                literals += QStringLiteral(", ");
            literals += driver()->formatValue(field);
        }
        const QString execute = literals.isEmpty() ? QStringLiteral("EXECUTE %1").arg(name)
                                                   : QStringLiteral("EXECUTE %1 (%2)").arg(name, literals);
        if (!send(execute, true)) {
            deallocate();
            return;
        }
        finish();
        if (wasKept && !isActive() && keptStatementStale(lastError().nativeErrorCode())) {
            // The server let the kept statement go. Outside a transaction it is prepared anew and
            // run again; inside one the transaction failed already and the error stands.
            forgetKept(numbered);
            if (PQtransactionStatus(connection_) == PQTRANS_IDLE)
                run(sql, binds);
        }
    }

protected:
    QVariant data(int column) override
    {
        if (!current_ || column < 0 || column >= PQnfields(current_))
            return {};
        const Oid oid = PQftype(current_, column);
        const QMetaType type = typeOf(oid);
        if (PQgetisnull(current_, currentRow_, column))
            return QVariant(type, nullptr);
        const char* text = PQgetvalue(current_, currentRow_, column);
        const QByteArray raw = QByteArray::fromRawData(text, qstrlen(text));
        switch (type.id()) {
        case QMetaType::Bool:
            return QVariant(text[0] == 't');
        case QMetaType::QString:
            return QString::fromUtf8(raw);
        case QMetaType::LongLong:
            if (text[0] == '-')
                return raw.toLongLong();
            return raw.toULongLong();
        case QMetaType::Int:
            return atoi(text);
        case QMetaType::Double: {
            if (oid == kNumeric && numericalPrecisionPolicy() == QSql::HighPrecision)
                return QString::fromLatin1(raw);
            bool ok = false;
            double value = raw.toDouble(&ok);
            if (!ok) {
                if (qstricmp(text, "NaN") == 0)
                    value = qQNaN();
                else if (qstricmp(text, "Infinity") == 0)
                    value = qInf();
                else if (qstricmp(text, "-Infinity") == 0)
                    value = -qInf();
                else
                    return {};
            }
            if (oid == kNumeric) {
                if (numericalPrecisionPolicy() == QSql::LowPrecisionInt64)
                    return QVariant(qlonglong(value));
                if (numericalPrecisionPolicy() == QSql::LowPrecisionInt32)
                    return QVariant(int(value));
            }
            return value;
        }
        case QMetaType::QDate:
            return QDate::fromString(QString::fromLatin1(raw), Qt::ISODate);
        case QMetaType::QTime:
            return QTime::fromString(QString::fromLatin1(raw), Qt::ISODate);
        case QMetaType::QDateTime: {
            QString at = QString::fromLatin1(raw);
            if (at.size() < 10)
                return QDateTime();
            const QChar sign = at.at(at.size() - 3);
            if (sign == u'-' || sign == u'+')
                at += QStringLiteral(":00");
            return QDateTime::fromString(at, Qt::ISODate).toLocalTime();
        }
        case QMetaType::QByteArray: {
            size_t length = 0;
            unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
            const QByteArray value(reinterpret_cast<const char*>(bytes), qsizetype(length));
            PQfreemem(bytes);
            return value;
        }
        default:
            return {};
        }
    }

    bool isNull(int column) override { return !current_ || PQgetisnull(current_, currentRow_, column); }
    // Run again, as a forward-only reader does to start over: from a text, or as first run.
    bool reset(const QString& sql) override
    {
        run(sql, {});
        return isActive();
    }
    bool exec() override
    {
        run(sql_, binds_);
        return isActive();
    }
    bool fetch(int row) override
    {
        if (!isActive() || !isSelect() || row < 0 || row < at())
            return false;
        for (int now = at() < 0 ? -1 : at(); now < row; ++now)
            if (!advance())
                return false;
        setAt(row);
        return true;
    }
    bool fetchFirst() override { return at() == QSql::BeforeFirstRow && fetch(0); }
    bool fetchNext() override { return fetch(at() == QSql::BeforeFirstRow ? 0 : at() + 1); }
    bool fetchLast() override
    {
        // Forward only: steps to the end as the driver does, leaving the position after the last row.
        if (!isActive() || at() == QSql::AfterLastRow)
            return false;
        while (advance())
            ;
        setAt(handedOut_);
        return true;
    }
    int size() override { return -1; }
    int numRowsAffected() override
    {
        // The driver answers from the single row it holds until the rows are read out.
        if (streaming_ || (handedOut_ > 0 && at() != QSql::AfterLastRow))
            return 0;
        return affected_;
    }
    QSqlRecord record() const override
    {
        QSqlRecord record;
        if (!isActive() || !isSelect() || !head_)
            return record;
        for (int i = 0, n = PQnfields(head_); i < n; ++i) {
            QSqlField f;
            f.setName(QString::fromUtf8(PQfname(head_, i)));
            const Oid oid = PQftype(head_, i);
            f.setMetaType(typeOf(oid));
            int length = PQfsize(head_, i);
            int precision = PQfmod(head_, i);
            switch (oid) {
            case kTimestamp:
            case kTimestampTz:
                precision = 3;
                break;
            case kNumeric:
                if (precision != -1) {
                    length = precision >> 16;
                    precision = (precision - kVarHeader) & 0xffff;
                }
                break;
            case kBit:
            case kVarbit:
                length = precision;
                precision = -1;
                break;
            default:
                if (length == -1 && precision >= kVarHeader) {
                    length = precision - kVarHeader;
                    precision = -1;
                }
            }
            f.setLength(length);
            f.setPrecision(precision);
            f.setSqlType(int(oid));
            record.append(f);
        }
        return record;
    }

private:
    // Sends a statement, after dropping what an earlier statement left unread, as the driver does.
    // A select's rows then come one at a time, as the reader asks for them.
    bool send(const QString& statement, bool rowByRow = false)
    {
        while (PGresult* left = PQgetResult(connection_))
            PQclear(left);
        if (PQsendQuery(connection_, statement.toUtf8().constData())) {
            if (rowByRow)
                PQsetSingleRowMode(connection_);
            return true;
        }
        fail("Unable to send query", nullptr);
        return false;
    }

    // Waits with the pulse running until the server's next answer is in.
    void wait()
    {
        while (PQisBusy(connection_)) {
            pollfd socket{PQsocket(connection_), POLLIN, 0};
            if (::poll(&socket, 1, kPollMilliseconds) < 0 && errno != EINTR)
                break;
            if (!PQconsumeInput(connection_))
                break; // the connection broke: the result says so
            if (pulse_ && !waiting) {
                waiting = connection_;
                struct Done {
                    ~Done() { waiting = nullptr; }
                } done;
                pulse_();
            }
        }
    }

    // Waits for the whole answer, then reads its first result and drops the rest.
    PGresult* take()
    {
        wait();
        PGresult* first = PQgetResult(connection_);
        while (PGresult* more = PQgetResult(connection_))
            PQclear(more);
        return first;
    }

    // The next result of a select whose rows are still coming: a row, or the end (null then).
    PGresult* receive()
    {
        wait();
        PGresult* r = PQgetResult(connection_);
        switch (PQresultStatus(r)) {
        case PGRES_SINGLE_TUPLE:
            return r;
        case PGRES_TUPLES_OK:
            affected_ = QByteArray(PQcmdTuples(r)).toInt();
            endStream();
            return r;
        default:
            if (r)
                fail("Unable to create query", r);
            PQclear(r);
            endStream();
            return nullptr;
        }
    }

    void endStream()
    {
        if (!streaming_)
            return;
        streaming_ = false;
        Registry::instance().setOpenSelect(connection_, nullptr);
        while (PGresult* left = PQgetResult(connection_))
            PQclear(left);
        deallocate();
    }

    // Keeps a statement just prepared; past the limit the oldest one kept is dropped on the server.
    void keep(const QString& text, const QString& name)
    {
        const QString dropped = Registry::instance().keep(connection_, text, name, kKeptStatements);
        if (!dropped.isEmpty() && PQtransactionStatus(connection_) != PQTRANS_INERROR
            && PQsendQuery(connection_, (QStringLiteral("DEALLOCATE ") + dropped).toUtf8().constData()))
            PQclear(take());
    }

    void forgetKept(const QString& text) { Registry::instance().forgetKept(connection_, text); }

    // A statement prepared for one run goes once its rows are read: nothing is left to drop later.
    void deallocate()
    {
        if (prepared_.isEmpty())
            return;
        if (PQsendQuery(connection_, (QStringLiteral("DEALLOCATE ") + prepared_).toUtf8().constData()))
            PQclear(take());
        prepared_.clear();
    }

    // Steps to the next row: within the result at hand, then the results read ahead, then the server.
    bool advance()
    {
        if (current_ && currentRow_ + 1 < PQntuples(current_)) {
            ++currentRow_;
            ++handedOut_;
            return true;
        }
        PQclear(current_);
        current_ = nullptr;
        for (;;) {
            PGresult* r = nullptr;
            if (!ahead_.empty()) {
                r = ahead_.front();
                ahead_.pop_front();
            } else if (streaming_) {
                r = receive();
            }
            if (!r)
                return false;
            if (PQntuples(r) > 0) {
                current_ = r;
                currentRow_ = 0;
                ++handedOut_;
                return true;
            }
            PQclear(r);
        }
    }

    // The first answer: the field descriptions, and the first row or the end.
    void finish()
    {
        wait();
        PGresult* first = PQgetResult(connection_);
        switch (PQresultStatus(first)) {
        case PGRES_SINGLE_TUPLE:
            streaming_ = true;
            Registry::instance().setOpenSelect(connection_, this);
            [[fallthrough]];
        case PGRES_TUPLES_OK:
            head_ = PQcopyResult(first, PG_COPYRES_ATTRS);
            ahead_.push_back(first);
            if (!streaming_) {
                affected_ = QByteArray(PQcmdTuples(first)).toInt();
                while (PGresult* left = PQgetResult(connection_))
                    PQclear(left);
                deallocate();
            }
            setSelect(true);
            setActive(true);
            return;
        case PGRES_COMMAND_OK:
            affected_ = QByteArray(PQcmdTuples(first)).toInt();
            PQclear(first);
            while (PGresult* left = PQgetResult(connection_))
                PQclear(left);
            deallocate();
            setSelect(false);
            setActive(true);
            return;
        default:
            fail("Unable to create query", first);
            PQclear(first);
            while (PGresult* left = PQgetResult(connection_))
                PQclear(left);
            deallocate();
        }
    }

    // Lets go of everything of the last run; rows still coming are read and dropped.
    void clear()
    {
        while (streaming_)
            PQclear(receive());
        deallocate();
        PQclear(current_);
        current_ = nullptr;
        currentRow_ = 0;
        for (PGresult* r : ahead_)
            PQclear(r);
        ahead_.clear();
        PQclear(head_);
        head_ = nullptr;
        handedOut_ = 0;
        affected_ = 0;
    }

    void fail(const char* what, PGresult* result)
    {
        QString message = QString::fromUtf8(PQerrorMessage(connection_));
        QString code;
        if (result) {
            code = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
            message += QStringLiteral("(%1)").arg(code);
        }
        setSelect(false);
        setActive(false);
        setLastError(QSqlError(QStringLiteral("QPSQL: ") + QCoreApplication::translate("QPSQLResult", what),
                               message, QSqlError::StatementError, code));
    }

    PGconn* connection_;
    const Db::Pulse& pulse_;
    PGresult* head_ = nullptr;     // the field descriptions
    PGresult* current_ = nullptr;  // holds the current row
    int currentRow_ = 0;
    std::deque<PGresult*> ahead_;  // read from the server, not handed out yet
    bool streaming_ = false;       // rows still to come from the server
    int handedOut_ = 0;
    int affected_ = 0;
    QString prepared_;             // the prepared statement, until its rows are read
    QString sql_;
    Binds binds_;
};

} // namespace

void* connectionOf(const QSqlDatabase& db)
{
    if (!db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // The driver declares the type as "PGconn*", which Qt records under the struct's own name.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

bool readsOnly(const QString& sql)
{
    const QString head = sql.trimmed().left(7);
    return head.startsWith(QStringLiteral("select"), Qt::CaseInsensitive)
        && (head.size() == 6 || head.at(6).isSpace() || head.at(6) == u'(');
}

bool changesRows(const QString& sql)
{
    const QString head = sql.trimmed().left(7);
    for (const QLatin1StringView word : {QLatin1StringView("insert"), QLatin1StringView("update"), QLatin1StringView("delete")})
        if (head.startsWith(word, Qt::CaseInsensitive) && (head.size() == 6 || head.at(6).isSpace()))
            return true;
    return false;
}

QSqlQuery run(const QSqlDatabase& db, void* connection, const QString& sql, const Binds& binds,
              const Db::Pulse& pulse)
{
    auto* result = new PulsedResult(db.driver(), static_cast<PGconn*>(connection), pulse);
    result->run(sql, binds);
    return QSqlQuery(result);
}

void* waitingConnection() { return waiting; }

void stopReading(void* connection)
{
    ::shutdown(PQsocket(static_cast<PGconn*>(connection)), SHUT_RD);
}

void forget(void* connection)
{
    Registry::instance().forget(static_cast<PGconn*>(connection));
}

bool transactionFailed(void* connection)
{
    return PQtransactionStatus(static_cast<PGconn*>(connection)) == PQTRANS_INERROR;
}

QString lastErrorText(void* connection)
{
    return QString::fromUtf8(PQerrorMessage(static_cast<PGconn*>(connection))).trimmed();
}

void settle(void* connection)
{
    if (PulsedResult* r = Registry::instance().openSelect(static_cast<PGconn*>(connection)))
        r->settle();
}

} // namespace ravik::pgpulse
