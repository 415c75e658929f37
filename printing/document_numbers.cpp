/*
 * Hands out document numbers from database counters and ties each number to the record it is
 * stored on. ClaimDocumentNumbers weighs the number in the window's box against the locked
 * counter. StampNumbered runs the caller's lambda, so that the claim and the row updates share one
 * transaction, and PrintNumbered prints after the commit. A number is thus on record before its
 * sheet prints, and a failed print is reported as DocumentNotPrinted instead of being undone.
 */
#include "printing/document_numbers.h"

#include "core/db/db.h"
#include "core/db/dialect.h"
#include "core/report/pdf_batch.h"
#include "core/db/schema.h"

#include <QRegularExpression>

namespace ravik {

namespace {

// Table and column names cannot be bound as parameters and are spliced into the SQL, so only ASCII
// letters, digits and underscores pass, with no leading digit.
const QString& plainName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(name).hasMatch())
        throw UserError(QStringLiteral("非法的计数器名称：%1").arg(name));
    return name;
}

// The counter row under a row lock: its rid and value (NULL and empty read as 0); nullopt
// when no row matches.
std::optional<std::pair<QVariant, qint64>> lockCounter(Db& db, const CounterRow& row)
{
    QString where;
    Binds binds;
    for (int i = 0; i < row.match.size(); ++i) {
        const QString param = QStringLiteral(":k%1").arg(i);
        where += (i == 0 ? QStringLiteral(" where ") : QStringLiteral(" and ")) + plainName(row.match[i].first)
            + QStringLiteral(" = ") + param;
        binds.insert(param, row.match[i].second);
    }
    // If several rows match, the lowest rid is taken, so windows agree on one counter row. A row
    // lock lasts only as long as the transaction, so callers must have one open.
    QSqlQuery q = db.query(QStringLiteral("select rid, %1 from %2%3 order by rid limit 1%4")
                               .arg(plainName(row.numberColumn), plainName(row.table), where,
                                    db.dialect().rowLockSuffix()),
                           binds);
    if (!q.next())
        return std::nullopt;
    const QString text = q.value(1).toString().trimmed();
    // A damaged counter must not stop printing: the box then decides alone.
    const qint64 stored = text.isEmpty() ? 0 : NumberBoxValue(text).value_or(0);
    return std::make_pair(q.value(0), stored);
}

// Call it only after lockCounter on the same row, which tests the names spliced in here and holds
// the lock.
void storeCounter(Db& db, const CounterRow& row, const QVariant& rid, qint64 value)
{
    db.exec(QStringLiteral("update %1 set %2 = :v where rid = :rid").arg(row.table, row.numberColumn),
            {{QStringLiteral(":v"), QString::number(value)}, {QStringLiteral(":rid"), rid}});
}

} // namespace

QString PadDocumentNumber(const QString& text, int width)
{
    return text.rightJustified(width, QLatin1Char('0'));
}

std::optional<qint64> NumberBoxValue(const QString& text)
{
    // At most 18 digits, so the value fits qint64 with room for adding a count. A box of 0042
    // gives 42; an empty box or 12a gives nullopt.
    static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?[0-9]{1,18}\\s*$"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

QString NotANumberMessage()
{
    return QStringLiteral("票据号码必须是数字，请输入正确的号码！");
}

QString AdvanceNumberText(const QString& text)
{
    const std::optional<qint64> v = NumberBoxValue(text);
    if (!v)
        throw UserError(NotANumberMessage());
    // 0099 becomes 100: padding is lost here and has to be put back with PadDocumentNumber.
    return QString::number(*v + 1);
}

std::optional<QString> DepartmentValue(Db& db, const QString& departmentCode, const QString& column)
{
    QSqlQuery q = db.query(QStringLiteral("select %1 from BMJL where BMDM = :a and BMSM = :b order by rid limit 1")
                               .arg(plainName(column)),
                           {{QStringLiteral(":a"), departmentCode}, {QStringLiteral(":b"), QStringLiteral("营业")}});
    if (!q.next())
        return std::nullopt;
    // An empty string means the row exists with a NULL or blank value, nullopt that there is no
    // such row.
    return q.value(0).isNull() ? QString() : q.value(0).toString().trimmed();
}

void ClaimDocumentNumbers(Db& db, const CounterRow& counter, QString& box, int count)
{
    const std::optional<qint64> boxValue = NumberBoxValue(box);
    if (!boxValue)
        throw UserError(NotANumberMessage());
    std::optional<Transaction> own;
    // Inside StampNumbered the claim joins the open transaction, so a later rollback returns the
    // numbers; a lone call opens and commits its own.
    if (!db.inTransaction())
        own.emplace(db);
    qint64 first = *boxValue;
    if (const auto locked = lockCounter(db, counter)) {
        // The higher of box and counter wins. Box 5, counter 8 and count 2 claim 8 and 9, store 10
        // and set the box to 8; box 12 would claim 12 and 13 and store 14. Without a counter row
        // the box value stands.
        first = std::max(first, locked->second);
        storeCounter(db, counter, locked->first, first + count);
    }
    if (own)
        own->commit();
    if (first != *boxValue)
        box = QString::number(first);
}

void WriteBackCounter(Db& db, const CounterRow& counter, const QString& box)
{
    const std::optional<qint64> boxValue = NumberBoxValue(box);
    if (!boxValue)
        return;
    std::optional<Transaction> own;
    if (!db.inTransaction())
        own.emplace(db);
    // The counter can only rise: with 100 stored, a box of 90 changes nothing and 105 stores 105.
    if (const auto locked = lockCounter(db, counter); locked && *boxValue > locked->second)
        storeCounter(db, counter, locked->first, *boxValue);
    if (own)
        own->commit();
}

DocumentNotPrinted::DocumentNotPrinted(const QString& numbers, const QString& reason)
    : UserError(QStringLiteral("号码%1已经记入，但票据没有打印出来：%2\n这个号码不再使用，请重打这张票据。").arg(numbers, reason))
    , numbers_(numbers)
{
}

std::optional<NumberedDocument> StampNumbered(Db& db, QString& box,
                                              const std::function<std::optional<NumberedDocument>()>& stamp)
{
    const QString before = box;
    try {
        Transaction t(db);
        std::optional<NumberedDocument> document = stamp();
        if (!document) {
            box = before;
            return std::nullopt; // rolled back by the transaction
        }
        // Named in the run's PDF list before the commit: a run killed after it, before the
        // document's page is finished, still tells the clerk which numbers to print again.
        if (PdfBatch* batch = PdfBatch::current())
            batch->reserve(document->numbers);
        t.commit();
        return document;
    } catch (...) {
        // A failed commit ends up here too, so the box goes back to the number that was not used.
        box = before;
        throw;
    }
}

void PrintNumbered(const NumberedDocument& document)
{
    // A run's PDF file lists its documents by number, so a file that is lost says what to reprint.
    PdfBatch* batch = PdfBatch::current();
    if (batch)
        batch->labelNext(document.numbers);
    try {
        document.print();
    } catch (const UserError& e) {
        // The label is cleared on failure as well, so that it cannot pass to the next document.
        if (batch)
            batch->labelNext({});
        throw DocumentNotPrinted(document.numbers, e.message());
    } catch (const std::exception& e) {
        if (batch)
            batch->labelNext({});
        throw DocumentNotPrinted(document.numbers, QString::fromLocal8Bit(e.what()));
    }
    if (batch)
        batch->labelNext({}); // the next document is another
}

bool RunNumbered(Db& db, QString& box, const std::function<std::optional<NumberedDocument>()>& stamp)
{
    const std::optional<NumberedDocument> document = StampNumbered(db, box, stamp);
    if (!document)
        return false;
    PrintNumbered(*document);
    return true;
}

void RequireStamped(int rowsAffected, const QString& numbers)
{
    // Thrown within the stamping lambda, this also rolls back the claimed number.
    if (rowsAffected < 1)
        throw UserError(QStringLiteral("记录已经改变，号码%1没有记入，票据未打印！").arg(numbers));
}

void RequireNumberFits(const QString& table, const QString& column, const QString& numbers)
{
    const TableDef* t = findTable(table);
    const ColumnDef* c = t ? t->column(column) : nullptr;
    // A table or column the schema does not know, or one without a width, is let through. With
    // width 8, 12345678 passes and a ninth character is refused.
    if (c && c->width > 0 && numbers.size() > c->width)
        throw UserError(QStringLiteral("号码%1超过%2位，存不进数据库，请改正号码！").arg(numbers).arg(c->width));
}

} // namespace ravik
