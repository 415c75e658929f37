/*
 * Reads and writes operators, the administrator and the ID-card switch, which all live in the
 * table base and are told apart by the text in sm. Single-row lookups take the lowest rid, so
 * duplicates resolve to the same row each time. Passwords are stored through HashOperatorPassword
 * and checked through VerifyOperatorPassword. Functions that must look before they insert hold a
 * transaction and a table lock over both steps, and a refusal is thrown as UserError before the
 * commit.
 */
#include "core/operators/operators.h"

#include "core/db/db.h"
#include "core/security/operator_password.h"
#include "core/util/user_error.h"

namespace ravik {

namespace {

const QString kOperatorKind = QStringLiteral("操作员");
const QString kAdministratorKind = QStringLiteral("系统管理员");
const QString kIdCardKind = QStringLiteral("启用ID卡");
const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");

struct StoredPassword {
    qint64 rid = 0;
    QString password; // empty for NULL
};

// nullopt means there is no administrator row; a row without a password comes back with an empty
// one.
std::optional<StoredPassword> administratorRow(Db& db)
{
    QSqlQuery q = db.query(QStringLiteral("select rid, password from base where sm=:a order by rid limit 1"),
                           {{":a", kAdministratorKind}});
    if (!q.next())
        return std::nullopt;
    return StoredPassword{q.value(0).toLongLong(), q.value(1).toString()};
}

std::optional<StoredPassword> operatorRowByName(Db& db, const QString& name)
{
    QSqlQuery q = db.query(QStringLiteral("select rid, password from base where sm=:s and mt=:a order by rid limit 1"),
                           {{":s", kOperatorKind}, {":a", name}});
    if (!q.next())
        return std::nullopt;
    return StoredPassword{q.value(0).toLongLong(), q.value(1).toString()};
}

// Expects the typed text: hashing happens here, so a caller passing a hash would have it hashed
// twice.
void storeHash(Db& db, qint64 rid, const QString& typed)
{
    db.exec(QStringLiteral("update base set password=:p where rid=:r"),
            {{":p", HashOperatorPassword(typed)}, {":r", rid}});
}

} // namespace

QString operator_text::confirmDelete(const QString& name)
{
    return QStringLiteral("确实要删除操作员：") + name + QStringLiteral("，选择确认立即删除或取消退出！");
}

QList<OperatorRow> ListOperators(Db& db)
{
    QList<OperatorRow> rows;
    QSqlQuery q = db.query(QStringLiteral("select rid, bh, mt, cs, lasttime, lasttime1, st from base where sm=:a "
                                          "order by bh nulls first, st nulls first, rid"),
                           {{":a", kOperatorKind}});
    while (q.next()) {
        OperatorRow r;
        r.rid = q.value(0).toLongLong();
        r.department = q.value(1).toString();
        r.name = q.value(2).toString();
        r.code = q.value(3).toString();
        // These three stay QVariant, so a NULL can be told from an empty text or a 0.
        r.lastLogin = q.value(4);
        r.lastLogoff = q.value(5);
        r.loginCount = q.value(6);
        rows << r;
    }
    return rows;
}

QStringList OperatorNames(Db& db)
{
    QStringList names;
    QSqlQuery q = db.query(QStringLiteral("select mt from base where sm=:a order by rid"), {{":a", kOperatorKind}});
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QStringList DepartmentNames(Db& db)
{
    QStringList names;
    QSqlQuery q = db.query(QStringLiteral("select bmmc from BMJL order by rid"));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

bool AdministratorPasswordIsSet(Db& db)
{
    const auto row = administratorRow(db);
    return row && !row->password.isEmpty();
}

bool CheckAdministratorPassword(Db& db, const QString& typed)
{
    const auto row = administratorRow(db);
    if (!row)
        return false;
    // The third argument differs by account: administratorKey() here, the operator's name in
    // ChangeOwnPassword.
    const PasswordCheck check = VerifyOperatorPassword(typed, row->password, administratorKey());
    // Only after a successful check is the typed text known to be the password, so this is the
    // moment to replace the old stored form.
    if (check.ok && check.needsRehash)
        storeHash(db, row->rid, typed);
    return check.ok;
}

void SetFirstAdministratorPassword(Db& db, const QString& typed, const QString& again)
{
    if (typed.isEmpty())
        throw UserError(operator_text::kEnterPassword);
    if (typed != again)
        throw UserError(operator_text::kPasswordsDiffer);
    Transaction t(db);
    db.lockTable(QStringLiteral("base")); // two first-time set-ups: the second finds the first's password
    const auto row = administratorRow(db);
    if (row && !row->password.isEmpty())
        throw UserError(operator_text::kWrongPassword); // someone set it meanwhile
    // A row with an empty password is filled in place, so that no second administrator row appears
    // beside it.
    if (row) {
        storeHash(db, row->rid, typed);
    } else {
        db.exec(QStringLiteral("insert into base (sm, st, cs, password) values (:s, 0, '0', :p)"),
                {{":s", kAdministratorKind}, {":p", HashOperatorPassword(typed)}});
    }
    t.commit();
}

// needsRehash is ignored here, since the new hash overwrites the stored value anyway. A missing
// row gives the same message as a wrong old password.
void ChangeAdministratorPassword(Db& db, const QString& oldTyped, const QString& newTyped)
{
    const auto row = administratorRow(db);
    if (!row || !VerifyOperatorPassword(oldTyped, row->password, administratorKey()).ok)
        throw UserError(operator_text::kWrongOldPassword);
    storeHash(db, row->rid, newTyped);
}

void AddOperator(Db& db, const NewOperator& op)
{
    Transaction t(db);
    db.lockTable(QStringLiteral("base")); // two workstations adding the same code: the second is refused
    // Codes are compared among operators only; the administrator's row, inserted above with code
    // '0', does not block an operator with that code.
    const QVariant existing = db.scalar(QStringLiteral("select count(*) from base where sm=:s and cs=:c"),
                                        {{":s", kOperatorKind}, {":c", op.code}});
    if (existing.toInt() > 0)
        throw UserError(operator_text::kDuplicateCode);
    // The old second copy of the password (a reversible scramble in BZ) is not written: nothing reads it.
    db.exec(QStringLiteral("insert into base (sm, st, bh, mt, cs, dk, password) values (:s, 0, :b, :m, :c, :d, :p)"),
            {{":s", kOperatorKind},
             {":b", op.department},
             {":m", op.name},
             {":c", op.code},
             {":d", QString(31, QLatin1Char('1'))},
             {":p", HashOperatorPassword(op.password)}});
    t.commit();
}

// The test on sm keeps a wrong rid from removing the administrator or the switch row, which share
// the table.
void DeleteOperator(Db& db, qint64 rid)
{
    db.exec(QStringLiteral("delete from base where rid=:r and sm=:s"), {{":r", rid}, {":s", kOperatorKind}});
}

void ResetOperatorPassword(Db& db, qint64 rid)
{
    storeHash(db, rid, initialOperatorPassword());
}

void UpdateOperatorLoginColumns(Db& db, const OperatorRow& row)
{
    // A null value is replaced by a null of a fixed type, so the parameter is still bound as text
    // or number when the cell is empty.
    auto orNull = [](const QVariant& v, QMetaType type) { return v.isNull() ? QVariant(type) : v; };
    db.exec(QStringLiteral("update base set lasttime=:a, lasttime1=:b, st=:c where rid=:r"),
            {{":a", orNull(row.lastLogin, QMetaType::fromType<QString>())},
             {":b", orNull(row.lastLogoff, QMetaType::fromType<QString>())},
             {":c", orNull(row.loginCount, QMetaType::fromType<double>())},
             {":r", row.rid}});
}

// An operator whose dk is NULL gives an empty string, not nullopt, and ApplyRights then changes
// nothing.
std::optional<QString> OperatorRights(Db& db, const QString& name)
{
    QSqlQuery q = db.query(QStringLiteral("select dk from base where sm=:s and mt=:a order by rid limit 1"),
                           {{":s", kOperatorKind}, {":a", name}});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

void ApplyRights(const QString& rights, RightBoxes& boxes)
{
    // The shorter of the two lengths: of the 31 characters AddOperator writes, the first 15 are
    // read, while a string of 4 touches four boxes only.
    const int n = std::min<int>(kRightCount, rights.size());
    for (int i = 0; i < n; ++i) {
        if (rights.at(i) == QLatin1Char('1'))
            boxes[i] = true;
        else if (rights.at(i) == QLatin1Char('0'))
            boxes[i] = false;
    }
}

// With only the first and third box ticked the result is "101000000000000", which ApplyRights
// turns back into the same boxes.
QString ComposeRights(const RightBoxes& boxes)
{
    QString s;
    for (bool b : boxes)
        s += b ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

std::optional<bool> IdCardSwitch(Db& db)
{
    QSqlQuery q = db.query(QStringLiteral("select mt from base where sm=:a order by rid limit 1"), {{":a", kIdCardKind}});
    if (!q.next())
        return std::nullopt;
    const QString mt = q.value(0).toString();
    if (mt == kYes)
        return true;
    if (mt == kNo)
        return false;
    return std::nullopt;
}

bool SaveOperatorRights(Db& db, const std::optional<QString>& name, const QString& rights, bool idCardRequired)
{
    Transaction t(db);
    db.lockTable(QStringLiteral("base")); // the switch row is appended once, whoever saves first
    // An unknown or absent name skips this update only; the switch below is written regardless.
    if (const auto row = name ? operatorRowByName(db, *name) : std::nullopt)
        db.exec(QStringLiteral("update base set dk=:d where rid=:r"), {{":d", rights}, {":r", row->rid}});
    const QString mt = idCardRequired ? kYes : kNo;
    // Lowest rid again, so the row written is the one IdCardSwitch reads.
    const QVariant rid = db.scalar(QStringLiteral("select rid from base where sm=:a order by rid limit 1"),
                                   {{":a", kIdCardKind}});
    // Noted before the write, so the caller can tell an edited row from an appended one.
    const bool existed = rid.isValid() && !rid.isNull();
    if (existed)
        db.exec(QStringLiteral("update base set mt=:m where rid=:r"), {{":m", mt}, {":r", rid}});
    else
        db.exec(QStringLiteral("insert into base (sm, mt) values (:a, :m)"), {{":a", kIdCardKind}, {":m", mt}});
    t.commit();
    return existed;
}

// The name does two jobs: it finds the row and goes into the password check. Nothing is written
// when the check fails.
void ChangeOwnPassword(Db& db, const QString& operatorName, const QString& oldTyped, const QString& newTyped)
{
    const auto row = operatorRowByName(db, operatorName);
    if (!row || !VerifyOperatorPassword(oldTyped, row->password, operatorName).ok)
        throw UserError(operator_text::kWrongOldPassword);
    storeHash(db, row->rid, newTyped);
}

} // namespace ravik
