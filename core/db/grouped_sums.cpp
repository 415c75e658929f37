/*
 * Computes sums per group by one of three routes and returns the same shape from each. SumGroups
 * folds repeated conditions and expressions together, then picks the route: a custom SQLite
 * aggregate, a plain grouped select, or a select grouped by condition pattern as well. On the
 * aggregate route the step function adds rows into hashed groups, the final function packs all
 * groups into one blob, and SumGroups unpacks and sorts them. The argument order and the blob's
 * order are agreed only between SumGroups and those two functions, so both sides must change
 * together. The aggregate and pattern routes round to cents last, through a further statement.
 */
#include "core/db/grouped_sums.h"

#include <QDataStream>
#include <QHash>
#include <QIODevice>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sqlite3.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace ravik {

namespace {

// sum() as SQLite before 3.43 keeps it: an exact integer sum while every value is an integer, a
// plain running double otherwise.
// A summed value as sum() reads it: its numeric type and its value.
struct Summand {
    // Holds SQLite's type code; integer is filled only for SQLITE_INTEGER and real only for the
    // other non-Null types.
    int type = SQLITE_NULL;
    qint64 integer = 0;
    double real = 0;

    // The numeric type is asked for first because it turns number-like text into a number: '12'
    // counts as the integer 12. Text such as 'abc' keeps its text type and reads as 0.0, which
    // still makes the sum a real one.
    explicit Summand(sqlite3_value* v)
        : type(sqlite3_value_numeric_type(v))
    {
        if (type == SQLITE_INTEGER)
            integer = sqlite3_value_int64(v);
        else if (type != SQLITE_NULL)
            real = sqlite3_value_double(v);
    }
};

// sum() as SQLite before 3.43 keeps it: an exact integer sum while every value is an integer, a
// plain running double otherwise.
struct SqliteSum {
    // Both totals run side by side: real takes every value, so it is already complete, in row
    // order, when the first non-integer arrives and the exact integer total stops counting.
    double real = 0;
    qint64 integer = 0;
    qint64 count = 0;
    bool approx = false;
    bool overflow = false;

    void add(const Summand& v)
    {
        // Null leaves count alone, so a group with nothing but Nulls ends as Null and not as 0.
        if (v.type == SQLITE_NULL)
            return;
        ++count;
        if (v.type == SQLITE_INTEGER) {
            real += double(v.integer);
            // Once approx is set the integer total is no longer kept, so an overflow can be
            // recorded only while all values so far were integers. For example,
            // 9223372036854775807 then 1 sets both flags, while 0.5 followed by the same two
            // values sets approx alone.
            if (!approx && !overflow && __builtin_add_overflow(integer, v.integer, &integer))
                approx = overflow = true;
        } else {
            real += v.real;
            approx = true;
        }
    }
};

// One output group: its key values as first met, and one running sum for each requested sum, in
// the order of the layout.
struct Group {
    std::vector<QVariant> keys;
    std::vector<SqliteSum> sums;
};

// The aggregate's whole state for one run of the statement. The index maps a serialised key to a
// position in groups and not to an address, because the vector moves its elements as it grows.
struct Groups {
    int keyCount = 0;
    int conditionCount = 0;
    int expressionCount = 0;
    std::vector<int> conditionOf;  // per sum: the condition that governs it, -1 for none
    std::vector<int> expressionOf; // per sum: the expression it adds
    std::vector<Group> groups;
    std::unordered_map<std::string, size_t> index;
    std::string key;               // this row's, kept to spare an allocation a row
    std::vector<Summand> summands; // this row's expressions
};

// A key as SQLite's grouping tells keys apart: by type class and value, numbers by value.
void appendKey(std::string& out, std::vector<QVariant>* keys, sqlite3_value* v)
{
    // Each key is written as a type letter followed by its bytes, so several keys can be joined
    // into one string. With keys given, the value is also kept as a QVariant in its own type; with
    // nullptr only the bytes are written.
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        out += 'N';
        if (keys)
            keys->push_back(QVariant());
        return;
    case SQLITE_INTEGER: {
        const qint64 i = sqlite3_value_int64(v);
        out += 'I';
        out.append(reinterpret_cast<const char*>(&i), sizeof i);
        if (keys)
            keys->push_back(i);
        return;
    }
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        // A real with a whole value is written like an integer, so 2.0 and 2 give identical bytes.
        // The bounds keep the cast to 64 bits within range; reals outside them, and fractions such
        // as 2.5, are written as 'F' with their own bytes.
        if (d == std::floor(d) && d >= -9.2e18 && d <= 9.2e18) {
            const qint64 i = qint64(d);
            out += 'I';
            out.append(reinterpret_cast<const char*>(&i), sizeof i);
        } else {
            out += 'F';
            out.append(reinterpret_cast<const char*>(&d), sizeof d);
        }
        if (keys)
            keys->push_back(d);
        return;
    }
    case SQLITE_TEXT: {
        // The text is fetched before its length, since the fetch may convert the value to UTF-8
        // and the length must count those bytes. Writing the length first keeps neighbouring keys
        // apart: ('a','bc') and ('ab','c') differ.
        const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
        const int n = sqlite3_value_bytes(v);
        out += 'T';
        out.append(reinterpret_cast<const char*>(&n), sizeof n);
        out.append(t, size_t(n));
        if (keys)
            keys->push_back(QString::fromUtf8(t, n));
        return;
    }
    default: {
        const auto* b = static_cast<const char*>(sqlite3_value_blob(v));
        const int n = sqlite3_value_bytes(v);
        out += 'B';
        out.append(reinterpret_cast<const char*>(&n), sizeof n);
        out.append(b, size_t(n));
        if (keys)
            keys->push_back(QByteArray(b, n));
        return;
    }
    }
}

// CASE WHEN's reading of a condition: true when it is a number other than 0.
bool holds(sqlite3_value* v)
{
    // Null is tested apart, since an unknown condition must count as not holding. Text is read as
    // a number here, so '1' holds and 'x' does not.
    return sqlite3_value_type(v) != SQLITE_NULL && sqlite3_value_double(v) != 0;
}

// ravik_group_sums(key count, "condition/expression of each sum", keys..., conditions...,
// expressions...): every group's sums, as a blob. A condition -1 is none; each condition and
// each expression is given, and worked out, once however many sums use it.
void groupSumsStep(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    // SQLite hands out zeroed memory on the first row of a run and the same memory afterwards, so
    // a null pointer in it marks the first row. Only a pointer lives there because SQLite releases
    // that memory without running C++ destructors.
    auto** slot = static_cast<Groups**>(sqlite3_aggregate_context(context, sizeof(Groups*)));
    if (!slot)
        return sqlite3_result_error_nomem(context);
    try {
        if (!*slot) {
            auto* g = new Groups;
            *slot = g;
            // The counts and the layout are read on the first row only and are taken to be the
            // same for every later row.
            g->keyCount = sqlite3_value_int(argv[0]);
            const QByteArray layout(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])), sqlite3_value_bytes(argv[1]));
            // Splitting an empty text yields one empty part, which would parse as a sum using
            // condition 0 and expression 0; hence the separate case for a layout with no sums.
            for (const QByteArray& sum : layout.isEmpty() ? QList<QByteArray>{} : layout.split(',')) {
                const QList<QByteArray> parts = sum.split('/');
                g->conditionOf.push_back(parts.value(0).toInt());
                g->expressionOf.push_back(parts.value(1).toInt());
                // The layout carries no counts of its own, so they come from the highest index
                // used. "-1/0,0/1,0/0" gives three sums, one condition and two expressions; with
                // two keys the call then takes 2 + 2 + 1 + 2 = 7 arguments.
                g->conditionCount = std::max(g->conditionCount, g->conditionOf.back() + 1);
                g->expressionCount = std::max(g->expressionCount, g->expressionOf.back() + 1);
            }
        }
        Groups& g = **slot;
        sqlite3_value** keys = argv + 2;
        sqlite3_value** conditions = keys + g.keyCount;
        sqlite3_value** expressions = conditions + g.conditionCount;
        // The function is registered for any number of arguments, so the count is checked here,
        // before the keys, conditions and expressions are read through the pointers above.
        if (int(expressions - argv) + g.expressionCount != argc)
            return sqlite3_result_error(context, "ravik_group_sums: wrong number of arguments", -1);
        // SumGroups takes another route when there are more than 64 distinct conditions; this size
        // and that limit belong together.
        bool holding[64];
        for (int c = 0; c < g.conditionCount && c < 64; ++c)
            holding[c] = holds(conditions[c]);
        g.summands.clear();
        for (int e = 0; e < g.expressionCount; ++e)
            g.summands.emplace_back(expressions[e]);
        std::string& key = g.key;
        key.clear();
        // The key is built without QVariants first, so a row of a known group costs only the
        // lookup.
        for (int k = 0; k < g.keyCount; ++k)
            appendKey(key, nullptr, keys[k]);
        auto it = g.index.find(key);
        if (it == g.index.end()) {
            Group group;
            // A new group walks its keys a second time to collect their values; the text built
            // along the way is dropped. The group therefore shows the key of its first row: 2
            // followed by 2.0 is returned as the integer 2.
            std::string again;
            for (int k = 0; k < g.keyCount; ++k)
                appendKey(again, &group.keys, keys[k]);
            group.sums.resize(g.conditionOf.size());
            g.groups.push_back(std::move(group));
            it = g.index.emplace(key, g.groups.size() - 1).first;
        }
        Group& group = g.groups[it->second];
        // A sum whose condition does not hold skips the row entirely, which matches a CASE without
        // ELSE yielding Null. If that happens for all rows of a group, the sum ends as Null.
        for (size_t i = 0; i < g.conditionOf.size(); ++i)
            if (g.conditionOf[i] < 0 || holding[g.conditionOf[i]])
                group.sums[i].add(g.summands[size_t(g.expressionOf[i])]);
    } catch (...) { // nothing may unwind through SQLite
        sqlite3_result_error_nomem(context);
    }
}

void groupSumsFinal(sqlite3_context* context)
{
    // Asking for 0 bytes returns null when no row was ever stepped, without allocating. That case
    // is written as a blob with zero groups.
    auto** slot = static_cast<Groups**>(sqlite3_aggregate_context(context, 0));
    Groups* g = slot ? *slot : nullptr;
    try {
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        bool overflow = false;
        // The blob is the group count, then for each group its keys followed by its sums;
        // SumGroups reads it back in exactly this order.
        s << quint32(g ? g->groups.size() : 0);
        if (g) {
            for (const Group& group : g->groups) {
                for (const QVariant& k : group.keys)
                    s << k;
                for (const SqliteSum& sum : group.sums) {
                    overflow = overflow || sum.overflow;
                    // What sum() finishes with: Null over no value, the integer while exact.
                    s << (sum.count == 0 ? QVariant() : sum.approx ? QVariant(sum.real) : QVariant(sum.integer));
                }
            }
        }
        // An overflow in one group fails the whole statement, as SQLite's own sum() does.
        // SQLITE_TRANSIENT makes SQLite copy the blob, which is needed because out dies with this
        // function.
        if (overflow)
            sqlite3_result_error(context, "integer overflow", -1);
        else
            sqlite3_result_blob(context, out.constData(), int(out.size()), SQLITE_TRANSIENT);
    } catch (...) {
        sqlite3_result_error_nomem(context);
    }
    // The state is freed after the try block, so both a normal result and an exception reach it.
    delete g;
}

sqlite3* sqliteHandle(Db& db)
{
    // The driver wraps its connection pointer in a QVariant. The type name is compared before the
    // cast, so another driver's handle gives nullptr instead of being read as an sqlite3*.
    const QVariant handle = db.handle().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// The one-pass form needs sum() as this file adds: SQLite 3.43 began to compensate its sums.
bool onePassAvailable(Db& db)
{
    if (db.backend() != Backend::Sqlite || sqlite3_libversion_number() >= 3043000)
        return false;
    sqlite3* connection = sqliteHandle(db);
    if (!connection)
        return false;
    // Given once per connection: SQLite refuses to replace a function while statements are open.
    sqlite3_stmt* probe = nullptr;
    // The probe is only prepared, not run: preparation fails if the connection does not know the
    // function. Finalizing is harmless then, because a failed prepare leaves the statement null.
    const bool given = sqlite3_prepare_v2(connection, "select ravik_group_sums(0, '')", -1, &probe, nullptr) == SQLITE_OK;
    sqlite3_finalize(probe);
    return given
        || sqlite3_create_function(connection, "ravik_group_sums", -1, SQLITE_UTF8, nullptr, nullptr, groupSumsStep,
                                   groupSumsFinal)
               == SQLITE_OK;
}

// SQLite's order of values: Null, numbers by value, texts by their bytes, blobs.
int compareKeys(const QVariant& a, const QVariant& b)
{
    // Values of different classes are ordered by class alone, so integers and reals share a rank
    // and are compared with each other by value.
    const auto rank = [](const QVariant& v) {
        if (v.isNull())
            return 0;
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double)
            return 1;
        return v.typeId() == QMetaType::QString ? 2 : 3;
    };
    if (rank(a) != rank(b))
        return rank(a) < rank(b) ? -1 : 1;
    switch (rank(a)) {
    case 0:
        return 0;
    case 1:
        // Two integers are compared as integers because doubles merge neighbours above 2^53:
        // 9007199254740992 and 9007199254740993 would come out equal.
        if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong)
            return a.toLongLong() < b.toLongLong() ? -1 : a.toLongLong() > b.toLongLong();
        return (long double)a.toDouble() < (long double)b.toDouble() ? -1 : a.toDouble() > b.toDouble();
    default: {
        // Texts are compared as UTF-8, since QString's UTF-16 order differs: U+10000 sorts before
        // U+FFFD in UTF-16 but after it in UTF-8. When the common part is equal the shorter value
        // comes first, so "ab" precedes "abc".
        const QByteArray x = rank(a) == 2 ? a.toString().toUtf8() : a.toByteArray();
        const QByteArray y = rank(b) == 2 ? b.toString().toUtf8() : b.toByteArray();
        const int c = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
        return c != 0 ? c : x.size() < y.size() ? -1 : x.size() > y.size();
    }
    }
}

QString whereClause(const QString& where) { return where.isEmpty() ? QString() : QStringLiteral(" where ") + where; }

// round(x,2) as the database itself rounds, a batch of values per statement.
void roundToCents(Db& db, const QList<QVariant*>& values)
{
    // The results overwrite the values in place, column i going back to entry from + i. 450 values
    // take three statements of 200, 200 and 50; the placeholder names restart in each, so full
    // batches share one statement text.
    for (qsizetype from = 0; from < values.size(); from += 200) {
        const qsizetype n = std::min<qsizetype>(200, values.size() - from);
        QStringList marks;
        Binds b;
        for (qsizetype i = 0; i < n; ++i) {
            marks << QStringLiteral("round(cast(:v%1 as double precision),2)").arg(i);
            b.insert(QStringLiteral(":v%1").arg(i), *values[from + i]);
        }
        QSqlQuery q = db.query(QStringLiteral("select ") + marks.join(QLatin1Char(',')), b);
        q.next();
        for (qsizetype i = 0; i < n; ++i)
            *values[from + i] = q.value(int(i));
    }
}

QList<QVariant*> centsOf(QList<SummedGroup>& groups, const QList<GroupedSum>& sums)
{
    // The pointers lead into the groups' own lists, so those lists must not grow, detach or go
    // away before the rounding is done. Null sums are left out and stay Null.
    QList<QVariant*> out;
    for (SummedGroup& g : groups)
        for (int i = 0; i < sums.size(); ++i)
            if (sums[i].cents && !g.sums[i].isNull())
                out << &g.sums[i];
    return out;
}

// The conditions and the expressions, each once, and for each sum which of them it takes.
struct Layout {
    // Entries are matched by exact text and keep the order of first use. For the sums a, b when x,
    // and a when x, this gives conditions {x}, expressions {a, b}, conditionOf {-1, 0, 0} and
    // expressionOf {0, 1, 0}.
    QStringList conditions, expressions;
    QList<int> conditionOf, expressionOf; // -1: no condition
    explicit Layout(const QList<GroupedSum>& sums)
    {
        for (const GroupedSum& s : sums) {
            if (!s.when.isEmpty() && !conditions.contains(s.when))
                conditions << s.when;
            if (!expressions.contains(s.expression))
                expressions << s.expression;
            conditionOf << (s.when.isEmpty() ? -1 : int(conditions.indexOf(s.when)));
            expressionOf << int(expressions.indexOf(s.expression));
        }
    }
};

QList<SummedGroup> groupedSelect(Db& db, const QStringList& keys, const QList<GroupedSum>& sums, const QString& table,
                                 const QString& where, const Binds& binds)
{
    QStringList select = keys, by;
    // Grouping is by column position, which works because the keys are the first columns selected.
    for (int k = 1; k <= keys.size(); ++k)
        by << QString::number(k);
    for (const GroupedSum& s : sums) {
        const QString e = s.when.isEmpty() ? s.expression : QStringLiteral("case when %1 then %2 end").arg(s.when, s.expression);
        select << (s.cents ? QStringLiteral("round(sum(%1),2)") : QStringLiteral("sum(%1)")).arg(e);
    }
    // All parts go into one arg() call, which replaces the markers together. Chained calls would
    // also replace a "%1" that happens to stand inside a key or the where text.
    QSqlQuery q = db.query(QStringLiteral("select %1 from %2%3 group by %4")
                               .arg(select.join(QLatin1Char(',')), table, whereClause(where), by.join(QLatin1Char(','))),
                           binds);
    QList<SummedGroup> out;
    while (q.next()) {
        SummedGroup g;
        for (int k = 0; k < keys.size(); ++k)
            g.keys << q.value(k);
        for (int i = 0; i < sums.size(); ++i)
            g.sums << q.value(int(keys.size()) + i);
        out << g;
    }
    return out;
}

// The server: each expression summed once per group and pattern of the conditions (which holds,
// which does not), every condition worked out once a row; a sum under a condition is then the
// patterns' sums where it holds, added up as a parallel plan adds its workers' sums.
QList<SummedGroup> patternSelect(Db& db, const QStringList& keys, const QList<GroupedSum>& sums, const QString& table,
                                 const QString& where, const Binds& binds)
{
    const Layout layout(sums);
    QStringList select = keys, by;
    for (const QString& c : layout.conditions)
        select << QStringLiteral("case when %1 then 1 else 0 end").arg(c);
    // This runs before the sums are appended, so the positions cover the keys and the condition
    // flags but no sum.
    for (int k = 1; k <= select.size(); ++k)
        by << QString::number(k);
    for (const QString& e : layout.expressions)
        select << QStringLiteral("sum(%1)").arg(e);
    QSqlQuery q = db.query(QStringLiteral("select %1 from %2%3 group by %4 order by %4")
                               .arg(select.join(QLatin1Char(',')), table, whereClause(where), by.join(QLatin1Char(','))),
                           binds);
    QList<SummedGroup> out;
    QHash<QString, int> index; // the keys' texts, typed
    const int patternAt = int(keys.size());
    const int sumsAt = patternAt + int(layout.conditions.size());
    // Null is the neutral element here, so a sum becomes non-Null with the first pattern that has
    // a value. Doubles are kept out of the whole-number branch because toLongLong() would round
    // 2.5 and still report success.
    const auto add = [](const QVariant& a, const QVariant& b) {
        if (a.isNull())
            return b;
        if (b.isNull())
            return a;
        // Whole numbers stay whole, in the type the driver gave them.
        bool wholeA = false, wholeB = false;
        const qlonglong x = a.typeId() == QMetaType::Double ? 0 : a.toLongLong(&wholeA);
        const qlonglong y = b.typeId() == QMetaType::Double ? 0 : b.toLongLong(&wholeB);
        if (wholeA && wholeB) {
            QVariant sum(x + y);
            sum.convert(a.metaType());
            return sum;
        }
        return QVariant(a.toDouble() + b.toDouble());
    };
    while (q.next()) {
        QVariantList keyValues;
        QString signature;
        for (int k = 0; k < keys.size(); ++k) {
            keyValues << q.value(k);
            // The type number keeps equal-looking values of different types apart, and Null has a
            // mark of its own so that it does not merge with an empty text. The zero character
            // ends each key.
            signature += q.value(k).isNull() ? QStringLiteral("\x01") : QString::number(q.value(k).typeId()) + q.value(k).toString();
            signature += QChar(0);
        }
        auto it = index.find(signature);
        if (it == index.end()) {
            it = index.insert(signature, int(out.size()));
            // The sums start as invalid QVariants, so one whose condition holds in no pattern is
            // returned as Null. Groups are appended as first met, which keeps the order of the
            // statement.
            out.append({keyValues, QVariantList(sums.size())});
        }
        SummedGroup& g = out[*it];
        for (int i = 0; i < sums.size(); ++i) {
            const int c = layout.conditionOf[i];
            // A sum without a condition takes every pattern. If x fails for rows adding up to 5
            // and holds for rows adding up to 7, the plain sum is 12 and the one under x is 7.
            if (c < 0 || q.value(patternAt + c).toInt() == 1)
                g.sums[i] = add(g.sums[i], q.value(sumsAt + layout.expressionOf[i]));
        }
    }
    // Rounding waits until the patterns are added: 0.004 and 0.004 give 0.008 and so 0.01, while
    // rounding each part first would give 0.
    roundToCents(db, centsOf(out, sums));
    return out;
}

} // namespace

QList<SummedGroup> SumGroups(Db& db, const QStringList& keys, const QList<GroupedSum>& sums, const QString& table,
                             const QString& where, const Binds& binds)
{
    const Layout layout(sums);
    // The limit is tested first, so a request with too many conditions does not register the
    // function. A SQLite connection that cannot use the aggregate takes the same two routes as the
    // server.
    if (layout.conditions.size() > 64 || !onePassAvailable(db)) {
        return layout.conditions.isEmpty() ? groupedSelect(db, keys, sums, table, where, binds)
                                           : patternSelect(db, keys, sums, table, where, binds);
    }

    QStringList pairs;
    for (int i = 0; i < sums.size(); ++i)
        pairs << QStringLiteral("%1/%2").arg(layout.conditionOf[i]).arg(layout.expressionOf[i]);
    // The quoted layout holds only digits, minus signs, slashes and commas, so it needs no
    // escaping. Keys, conditions and expressions must follow in this order, because the step
    // function finds them by counting.
    QStringList args{QString::number(keys.size()), QLatin1Char('\'') + pairs.join(QLatin1Char(',')) + QLatin1Char('\'')};
    args << keys << layout.conditions << layout.expressions;
    const QByteArray blob =
        db.scalar(QStringLiteral("select ravik_group_sums(%1) from %2%3").arg(args.join(QLatin1Char(',')), table, whereClause(where)),
                  binds)
            .toByteArray();
    QDataStream s(blob);
    quint32 count = 0;
    s >> count;
    QList<SummedGroup> out;
    out.reserve(qsizetype(count));
    for (quint32 n = 0; n < count; ++n) {
        SummedGroup g;
        for (int k = 0; k < keys.size(); ++k) {
            QVariant v;
            s >> v;
            g.keys << v;
        }
        for (int i = 0; i < sums.size(); ++i) {
            QVariant v;
            s >> v;
            g.sums << v;
        }
        out << g;
    }
    // A truncated or empty blob leaves the stream in an error state and throws here, which tells
    // it apart from a valid blob with zero groups.
    if (s.status() != QDataStream::Ok)
        throw DbError(QStringLiteral("分组求和的结果无法读取"));
    // The grouped select hands its groups over in key order.
    std::stable_sort(out.begin(), out.end(), [](const SummedGroup& a, const SummedGroup& b) {
        // The first key that differs decides; later keys matter only between groups equal up to
        // that point.
        for (int k = 0; k < a.keys.size(); ++k)
            if (const int c = compareKeys(a.keys[k], b.keys[k]))
                return c < 0;
        return false;
    });
    roundToCents(db, centsOf(out, sums));
    return out;
}

} // namespace ravik
