#include "core/export/xls_export.h"

#include "core/db/schema.h"
#include "core/platform/program_folder.h"
#include "core/text/gbk.h"
#include "core/text/number_format.h"
#include "core/util/user_error.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace ravik {

namespace {

constexpr int kMaxRows = 65536;
constexpr int kMaxFields = 65536;
constexpr int kMaxLabelBytes = 0xFFFF - 8;
constexpr qint64 kRkMin = -536870912;
constexpr qint64 kRkMax = 536870911;
constexpr int kPostgresBpchar = 1042; // type oid of char(n), which the server pads with blanks

QString dateText(const QDate& day, const QTime& time)
{
    // Formatted by hand: the date-time formatter and parser consult the system's time zone for
    // every cell, which was most of the export's time.
    QString out = day.toString(Qt::ISODate);
    if (time == QTime(0, 0))
        return out;
    out += u' ';
    out += QString::number(time.hour());
    const auto two = [&out](int n) {
        out += u':';
        out += QChar(u'0' + n / 10);
        out += QChar(u'0' + n % 10);
    };
    two(time.minute());
    two(time.second());
    return out;
}

QString dateText(const QDateTime& at) { return dateText(at.date(), at.time()); }

// "yyyy-MM-dd HH:mm:ss" by shape, without a regular expression per text cell.
bool looksLikeStamp(const QString& s)
{
    if (s.size() != 19)
        return false;
    for (int i = 0; i < 19; ++i) {
        const QChar c = s[i];
        const bool ok = i == 4 || i == 7 ? c == u'-' : i == 10 ? c == u' ' : i == 13 || i == 16 ? c == u':'
                                                                                                  : (c >= u'0' && c <= u'9');
        if (!ok)
            return false;
    }
    return true;
}

// Records are gathered in one buffer and written to the file in large pieces: a write call and
// a fresh byte array per cell were most of the export's time.
class BiffWriter {
public:
    explicit BiffWriter(QFile& file) : file_(file) { buf_.reserve(kFlushAt + 0x10000); }

    void bof()
    {
        raw("\x09\x08\x08\x00\x00\x00\x10\x00\x00\x00\x00\x00", 12);
        // CODEPAGE 936: the texts are GBK. Without it other readers take them as their own code
        // page (mojibake in Calc, xlrd refuses the file).
        raw("\x42\x00\x02\x00\xA8\x03", 6);
        // One font and the cell format 0 every cell names, in this version's own record forms:
        // gnumeric drops the text cells of a sheet without a format table and calls the file
        // corrupted. FONT: 10 pt, plain, "SimSun"; XF: font 0, general number format.
        raw("\x31\x00\x0B\x00\xC8\x00\x00\x00\x06SimSun", 15);
        raw("\x43\x00\x04\x00\x00\x00\x00\x00", 8);
    }
    void eof()
    {
        raw("\x0A\x00\x00\x00", 4);
        flush();
    }

    // COLWIDTH for the readers of the oldest records and COLINFO for the later ones; both in
    // 1/256 of a character.
    void columnWidth(int col, double characters)
    {
        const quint16 width = quint16(std::clamp(std::lround(characters * 256), 0L, 0xFFFFL));
        if (col <= 0xFF) {
            put16(0x0024);
            put16(4);
            buf_.append(char(col));
            buf_.append(char(col));
            put16(width);
        }
        put16(0x007D);
        put16(12);
        put16(quint16(col));
        put16(quint16(col));
        put16(width);
        put16(0); // cell format 0
        put16(0); // shown, no outline
        put16(0);
    }

    // ROW with a height of its own (in twips, flagged as set by hand) over the columns written.
    void rowHeight(int row, int columns, double points)
    {
        put16(0x0208);
        put16(16);
        put16(quint16(row));
        put16(0);
        put16(quint16(std::clamp(columns, 0, 0xFFFF)));
        put16(quint16(std::clamp(std::lround(points * 20), 0L, 0x7FFFL)));
        put16(0);
        put16(0);
        put32(0x0140); // the height differs from the font's; the flag every later version sets
    }

    void label(int row, int col, const QByteArray& text)
    {
        put16(0x0204);
        put16(quint16(text.size() + 8));
        cellHead(row, col);
        put16(quint16(text.size()));
        buf_.append(text);
        spill();
    }

    void rk(int row, int col, qint32 value)
    {
        put16(0x027E);
        put16(10);
        cellHead(row, col);
        put32(quint32(value) * 4u + 2u);
        spill();
    }

    void number(int row, int col, double value)
    {
        put16(0x0203);
        put16(14);
        cellHead(row, col);
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        put32(quint32(bits & 0xFFFFFFFFu));
        put32(quint32(bits >> 32));
        spill();
    }

    void flush()
    {
        if (buf_.isEmpty())
            return;
        if (file_.write(buf_) != buf_.size())
            throw UserError(systemErrorText(file_.fileName() + QStringLiteral(": ") + file_.errorString()));
        buf_.clear();
    }

private:
    static constexpr qsizetype kFlushAt = 1 << 20;
    void put16(quint16 v)
    {
        const char b[2] = {char(v & 0xFF), char(v >> 8)};
        buf_.append(b, 2);
    }
    void put32(quint32 v)
    {
        put16(quint16(v & 0xFFFF));
        put16(quint16(v >> 16));
    }
    void cellHead(int row, int col)
    {
        put16(quint16(row));
        put16(quint16(col));
        put16(0); // cell format index 0
    }
    void raw(const char* bytes, int n) { buf_.append(bytes, n); }
    void spill()
    {
        if (buf_.size() >= kFlushAt)
            flush();
    }

    QFile& file_;
    QByteArray buf_;
};

void writeCell(BiffWriter& w, int row, int col, RowSource& rows, int field)
{
    switch (rows.fieldKind(field)) {
    case FieldKind::Integer: {
        const QVariant v = rows.value(field);
        bool ok = true;
        const qint64 n = v.isNull() ? 0 : v.toLongLong(&ok);
        if (!ok)
            throw UserError(QStringLiteral("字段“%1”的值“%2”不是整数").arg(rows.fieldName(field), v.toString()));
        if (n >= kRkMin && n <= kRkMax)
            w.rk(row, col, qint32(n));
        else
            w.number(row, col, double(n)); // too wide for RK
        break;
    }
    case FieldKind::Float: {
        const QVariant v = rows.value(field);
        bool ok = true;
        const double d = v.isNull() ? 0.0 : v.toDouble(&ok);
        if (!ok)
            throw UserError(QStringLiteral("字段“%1”的值“%2”不是数值").arg(rows.fieldName(field), v.toString()));
        w.number(row, col, d);
        break;
    }
    case FieldKind::Text:
        w.label(row, col, gbkLeft(rows.text(field), kMaxLabelBytes));
        break;
    }
}

// Closes the file and, unless released, removes it: a refused export leaves no half file.
struct PartialFile {
    QFile& file;
    bool remove = false;
    ~PartialFile()
    {
        file.close();
        if (remove)
            file.remove();
    }
};

} // namespace

QString RowSource::text(int field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return dateText(v.toDateTime());
    case QMetaType::Double:
    case QMetaType::Float:
        return formatPlain(v.toDouble());
    case QMetaType::Bool:
        // As the data-access layer shows a boolean field.
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

QueryRowSource::QueryRowSource(QSqlQuery& query)
    : query_(query)
    , postgres_(query.driver() && query.driver()->dbmsType() == QSqlDriver::PostgreSQL)
{
    const QSqlRecord rec = query_.record();
    for (int i = 0; i < rec.count(); ++i) {
        if (rec.fieldName(i).compare(QStringLiteral("rid"), Qt::CaseInsensitive) == 0)
            continue;
        columns_.append(i);
        padded_.append(postgres_ && rec.field(i).typeID() == kPostgresBpchar);
        cents_.append(false);
        switch (rec.field(i).metaType().id()) {
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::QByteArray: // fixed-length bytes count as integers: a value ends the export
            kinds_.append(FieldKind::Integer);
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            kinds_.append(FieldKind::Float);
            break;
        default:
            kinds_.append(FieldKind::Text);
            break;
        }
    }
}

int QueryRowSource::fieldOf(const QString& column) const
{
    const QSqlRecord rec = query_.record();
    for (int f = 0; f < columns_.size(); ++f)
        if (rec.fieldName(columns_[f]).compare(column, Qt::CaseInsensitive) == 0)
            return f;
    return -1;
}

void QueryRowSource::setHeading(const QString& column, const QString& heading)
{
    const int f = fieldOf(column);
    if (f >= 0)
        headings_.insert(f, heading);
}

void QueryRowSource::roundToCents(const QString& column)
{
    const int f = fieldOf(column);
    if (f < 0)
        return;
    cents_[f] = true;
    // A number cell on both back ends, whatever the driver guessed for an expression column
    // (SQLite types one by its first row's value).
    kinds_[f] = FieldKind::Float;
}

QString QueryRowSource::fieldName(int field) const
{
    if (const auto it = headings_.constFind(field); it != headings_.cend())
        return *it;
    const QString name = query_.record().fieldName(columns_[field]);
    if (!postgres_)
        return name;
    // The server folds unquoted names to lower case: show a schema column as the schema declares it.
    static const QHash<QString, QString> declared = [] {
        QHash<QString, QString> names;
        for (const TableDef& t : schemaTables())
            for (const ColumnDef& c : t.columns)
                names.insert(c.name.toLower(), c.name);
        return names;
    }();
    return declared.value(name, name);
}

bool QueryRowSource::first()
{
    if (query_.isForwardOnly() && query_.at() != QSql::BeforeFirstRow) {
        // A forward-only query cannot move back: run it again (a prepared one keeps its
        // bound values; one run from a plain text is run from that text).
        if (!query_.exec() && !query_.exec(query_.lastQuery()))
            throw UserError(systemErrorText(query_.lastError().text()));
        return arrived(query_.next());
    }
    return arrived(query_.first());
}

bool QueryRowSource::next() { return arrived(query_.next()); }

bool QueryRowSource::arrived(bool moved) const
{
    // A row that fails to arrive is an error, not the end of the data: the export must not
    // finish as if every row had been written.
    if (!moved && query_.lastError().isValid())
        throw UserError(systemErrorText(query_.lastError().text()));
    return moved;
}

QVariant QueryRowSource::value(int field) const
{
    const QVariant v = query_.value(columns_[field]);
    if (!cents_[field] || v.isNull())
        return v;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? QVariant(format00(d).toDouble()) : v;
}

QString QueryRowSource::text(int field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QString) {
        QString s = v.toString();
        if (padded_[field]) {
            while (s.endsWith(u' '))
                s.chop(1);
            return s;
        }
        // SQLite keeps timestamps as "yyyy-MM-dd HH:mm:ss" text; show them as the server's
        // timestamps show, so both back ends give the same file.
        if (!postgres_ && looksLikeStamp(s)) {
            // Read from the digits: the date-time parser asks the system's time zone for every cell.
            const auto num = [&s](int at, int len) {
                int n = 0;
                for (int i = at; i < at + len; ++i)
                    n = n * 10 + (s[i].unicode() - u'0');
                return n;
            };
            const QDate day(num(0, 4), num(5, 2), num(8, 2));
            const QTime time(num(11, 2), num(14, 2), num(17, 2));
            if (day.isValid() && time.isValid())
                return dateText(day, time);
        }
        return s;
    }
    return RowSource::text(field);
}

void ExportDataSetToXls(const QString& fileName, bool header, RowSource& rows, const SheetLayout& layout)
{
    const int fields = rows.fieldCount();
    if (fields > kMaxFields)
        throw UserError(QStringLiteral("数据有 %1 列，超过工作表的 %2 列，无法导出").arg(fields).arg(kMaxFields));

    writableFolder(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    if (file.exists() && !file.remove())
        throw UserError(systemErrorText(file.fileName() + QStringLiteral(": ") + file.errorString()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw UserError(systemErrorText(file.fileName() + QStringLiteral(": ") + file.errorString()));
    PartialFile guard{file};

    BiffWriter w(file);
    w.bof();
    for (auto it = layout.columnWidths.cbegin(); it != layout.columnWidths.cend(); ++it)
        if (it.key() >= 0 && it.key() < kMaxFields)
            w.columnWidth(it.key(), it.value());
    for (auto it = layout.rowHeights.cbegin(); it != layout.rowHeights.cend(); ++it)
        if (it.key() >= 0 && it.key() < kMaxRows)
            w.rowHeight(it.key(), fields, it.value());
    int row = 0;
    int col = 0;
    auto advance = [&] {
        if (++col >= fields) {
            ++row;
            col = 0;
        }
    };
    if (header) {
        for (int f = 0; f < fields; ++f) {
            w.label(row, col, gbkLeft(rows.fieldName(f), kMaxLabelBytes));
            advance();
        }
    }
    try {
        for (bool more = rows.first(); more; more = rows.next()) {
            if (fields > 0 && row >= kMaxRows) {
                guard.remove = true;
                throw UserError(QStringLiteral("数据超过工作表的 %1 行，无法导出").arg(kMaxRows));
            }
            for (int f = 0; f < fields; ++f) {
                writeCell(w, row, col, rows, f);
                advance();
            }
            if ((row & 0xFF) == 0) // often enough for a repaint, without a pass of the event loop per row
                QCoreApplication::processEvents();
        }
    } catch (...) {
        // What was written stays as written (a file without its end record), as when each
        // record went to the file at once.
        try {
            w.flush();
        } catch (...) {
        }
        throw;
    }
    w.eof();
    if (!file.flush())
        throw UserError(systemErrorText(file.fileName() + QStringLiteral(": ") + file.errorString()));
}

void ExportDataSetToXls(const QString& fileName, bool header, QSqlQuery& query)
{
    QueryRowSource rows(query);
    ExportDataSetToXls(fileName, header, rows);
}

} // namespace ravik
