#include "core/db/pg_pulsed_query.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTime>
#include <cerrno>
#include <libpq-fe.h>
#include <poll.h>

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
        PQclear(result_);
    }

    void run(const QString& sql, const Binds& binds)
    {
        sql_ = sql;
        binds_ = binds;
        PQclear(result_);
        result_ = nullptr;
        rows_ = 0;
        setAt(QSql::BeforeFirstRow);
        setActive(false);
        setSelect(false);
        setLastError(QSqlError());
        setQuery(sql.trimmed());
        if (binds.isEmpty()) {
            if (!send(sql.trimmed())) // the query text the driver sends is the trimmed one
                return;
            finish();
            return;
        }
        QStringList names;
        const QString numbered = positional(sql.trimmed(), names);
        const QString name = nextStatementName();
        if (!send(QStringLiteral("PREPARE %1 AS ").arg(name) + numbered))
            return;
        PGresult* prepared = take();
        if (PQresultStatus(prepared) != PGRES_COMMAND_OK) {
            fail("Unable to prepare statement", prepared);
            PQclear(prepared);
            return;
        }
        PQclear(prepared);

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
        if (!send(execute))
            return;
        finish();
        // Every row is read: the statement can go now, and nothing is left to drop later.
        if (PQsendQuery(connection_, (QStringLiteral("DEALLOCATE ") + name).toUtf8().constData()))
            PQclear(take());
    }

protected:
    QVariant data(int column) override
    {
        if (!result_ || column < 0 || column >= PQnfields(result_))
            return {};
        const Oid oid = PQftype(result_, column);
        const QMetaType type = typeOf(oid);
        if (PQgetisnull(result_, at(), column))
            return QVariant(type, nullptr);
        const char* text = PQgetvalue(result_, at(), column);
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

    bool isNull(int column) override { return !result_ || PQgetisnull(result_, at(), column); }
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
        if (!isActive() || row < 0 || row < at())
            return false;
        if (row >= rows_)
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
        setAt(rows_);
        return true;
    }
    int size() override { return -1; }
    int numRowsAffected() override
    {
        // The driver answers from the single row it holds until the rows are read out.
        if (!result_ || (rows_ > 0 && at() != QSql::AfterLastRow))
            return 0;
        const char* tuples = PQcmdTuples(result_);
        return QByteArray::fromRawData(tuples, qstrlen(tuples)).toInt();
    }
    QSqlRecord record() const override
    {
        QSqlRecord record;
        if (!isActive() || !isSelect() || !result_)
            return record;
        for (int i = 0, n = PQnfields(result_); i < n; ++i) {
            QSqlField f;
            f.setName(QString::fromUtf8(PQfname(result_, i)));
            const Oid oid = PQftype(result_, i);
            f.setMetaType(typeOf(oid));
            int length = PQfsize(result_, i);
            int precision = PQfmod(result_, i);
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
    bool send(const QString& statement)
    {
        while (PGresult* left = PQgetResult(connection_))
            PQclear(left);
        if (PQsendQuery(connection_, statement.toUtf8().constData()))
            return true;
        fail("Unable to send query", nullptr);
        return false;
    }

    // Waits for the whole answer with the pulse running, then reads its first result and drops the rest.
    PGresult* take()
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
        PGresult* first = PQgetResult(connection_);
        while (PGresult* more = PQgetResult(connection_))
            PQclear(more);
        return first;
    }

    void finish()
    {
        result_ = take();
        switch (PQresultStatus(result_)) {
        case PGRES_TUPLES_OK:
            rows_ = PQntuples(result_);
            setSelect(true);
            setActive(true);
            return;
        case PGRES_COMMAND_OK:
            setSelect(false);
            setActive(true);
            return;
        default:
            fail("Unable to create query", result_);
            PQclear(result_);
            result_ = nullptr;
        }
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
    PGresult* result_ = nullptr;
    int rows_ = 0;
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

QSqlQuery run(const QSqlDatabase& db, void* connection, const QString& sql, const Binds& binds,
              const Db::Pulse& pulse)
{
    auto* result = new PulsedResult(db.driver(), static_cast<PGconn*>(connection), pulse);
    result->run(sql, binds);
    return QSqlQuery(result);
}

void* waitingConnection() { return waiting; }

bool transactionFailed(void* connection)
{
    return PQtransactionStatus(static_cast<PGconn*>(connection)) == PQTRANS_INERROR;
}

QString lastErrorText(void* connection)
{
    return QString::fromUtf8(PQerrorMessage(static_cast<PGconn*>(connection))).trimmed();
}

} // namespace ravik::pgpulse
