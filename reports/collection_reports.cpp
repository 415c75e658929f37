/*
 * Reads a month's payments from the journal tables, sums thirteen amounts per office, price type
 * or bank, and rebuilds the result tables of the collection reports from them. A Source says which
 * journal rows count; the sumSource helpers turn it into SQL limited to the month, with nullopt
 * standing for no figures. Every report finishes its reads through `journals` before it starts the
 * rebuild, and inside the rebuild touches only `results`. The order of the Amount enum ties the
 * parts together: select lists, column names and value lists are all matched by that index.
 */
#include "reports/collection_reports.h"

#include "core/db/grouped_sums.h"
#include "core/text/number_format.h"

#include <QHash>
#include <QSqlQuery>
#include <array>
#include <optional>

namespace ravik {

namespace {

// The thirteen amounts every collection report takes from a journal, in this order.
enum Amount { BYYS, BYSF, WSCLF, WSCZNJ, CZF, AQF, AQZNJ, ZNJ, WSF, WSZNJ, FJF, XFJE, SSJE, AmountCount };
using Amounts = std::array<Money, AmountCount>;

// What each amount sums: the volume as it is, the others rounded to cents.
const char* const kSummed[AmountCount] = {"SSSL", "SSSL*SFDJ", "WSCLF+WSCQF", "WSCZNJ", "CZF", "AQF+AQQF", "AQZNJ",
                                          "ZNJ", "WSF+WSQF", "WSZNJ", "FJF", "XFJE+XFQF", "SSJE"};
// The second member is false for BYYS alone, so volume sums are not rounded. Without the fire
// arrears XFJE is summed without XFQF; the other twelve sums are the same either way.
GroupedSum amountSum(int amount, bool fireArrears = true)
{
    return {amount == XFJE && !fireArrears ? QStringLiteral("XFJE") : QString::fromLatin1(kSummed[amount]), amount != BYYS};
}
QString sumExpression(const GroupedSum& s)
{
    return (s.cents ? QStringLiteral("round(sum(%1),2)") : QStringLiteral("sum(%1)")).arg(s.expression);
}

// A set of journal rows. conditions() joins `where` to the month range, and an empty `where` lets
// every row of the month count.
struct Source {
    QString table;
    // Must be a column of `table`: the payment journals are dated by SFRQ, the collection items by
    // HDRQ.
    QString dateColumn;
    QString where; // the source's own rows
};

// With confirmedOnly just the rows with ZZBZ='V' count. The bank reports pass false: one of them
// needs the amount of every debit and puts the mark on its fee sums instead.
Source bankDebit(int m, bool confirmedOnly)
{
    return {monthTable(QStringLiteral("yhht"), m), QStringLiteral("SFRQ"), confirmedOnly ? QStringLiteral("ZZBZ='V'") : QString()};
}
// A row counts while SFYX is Null; whatever value is stored there takes the row out of the sums.
Source counter(int m) { return {monthTable(QStringLiteral("xjk"), m), QStringLiteral("SFRQ"), QStringLiteral("SFYX is null")}; }
// Same table and date as items(), narrowed to the rows where HDBZ has been filled in.
Source receiptedItems(int m)
{
    return {monthTable(QStringLiteral("tsda"), m), QStringLiteral("HDRQ"), QStringLiteral("HDBZ is not null")};
}
Source items(int m) { return {monthTable(QStringLiteral("tsda"), m), QStringLiteral("HDRQ"), QString()}; }

// The range includes the lower bound and excludes the upper one, so a date with a time of day on
// the last day of the month still counts. `more` is appended as it stands, so text with an `or` in
// it must bring its own parentheses.
QString conditions(const Source& s, const QString& more)
{
    QString w = QStringLiteral("%1>=:lo and %1<:hi").arg(s.dateColumn);
    if (!s.where.isEmpty())
        w += QStringLiteral(" and ") + s.where;
    if (!more.isEmpty())
        w += QStringLiteral(" and ") + more;
    return w;
}

// Adds the two names conditions() writes into the SQL. Callers keep :lo and :hi free and bind
// their own values under other names.
Binds withMonth(Db& db, const MonthRange& month, Binds binds)
{
    binds.insert(QStringLiteral(":lo"), db.dateValue(month.lower));
    binds.insert(QStringLiteral(":hi"), db.dateValue(month.upper));
    return binds;
}

// The thirteen sums over a source's rows; nullopt when no row matched (the amount sum is Null).
// `fireArrears` false leaves the fire-water arrears out (collection documents in the payment
// method report).
std::optional<Amounts> sumSource(Db& db, const Source& s, const MonthRange& month, const QString& more, const Binds& binds,
                                 bool fireArrears = true)
{
    // Column i of the select is amount i, which is what lets the loop below read the row back by
    // index.
    QStringList select;
    for (int i = 0; i < AmountCount; ++i)
        select << sumExpression(amountSum(i, fireArrears));
    const QVariantList row = aggregateRow(
        db, QStringLiteral("select %1 from %2 where %3").arg(select.join(QLatin1Char(',')), s.table, conditions(s, more)),
        withMonth(db, month, binds));
    // SSJE decides for all thirteen: a sum over no rows is Null, not 0. Rows whose SSJE are all
    // Null count as no figures too, whatever their other columns hold.
    if (row.value(SSJE).isNull())
        return std::nullopt;
    Amounts a{};
    for (int i = 0; i < AmountCount; ++i)
        a[i] = moneyOf(row.value(i));
    return a;
}

// The thirteen sums of a source's rows per group of the key expressions, in one pass.
QList<SummedGroup> sumSourceGroups(Db& db, const Source& s, const MonthRange& month, const QStringList& keys, Binds binds,
                                   bool fireArrears = true, const QString& more = QString())
{
    QList<GroupedSum> sums;
    for (int i = 0; i < AmountCount; ++i)
        sums.append(amountSum(i, fireArrears));
    // A key without rows comes back as no group at all, so callers have to treat a missing key as
    // no figures.
    return SumGroups(db, keys, sums, s.table, conditions(s, more), withMonth(db, month, std::move(binds)));
}

// The same rule as in sumSource: a Null SSJE sum makes the whole group nullopt, so that callers
// can tell no payments from payments of zero.
std::optional<Amounts> amountsOf(const SummedGroup& g)
{
    if (g.sums.value(SSJE).isNull())
        return std::nullopt;
    Amounts a{};
    for (int i = 0; i < AmountCount; ++i)
        a[i] = moneyOf(g.sums.value(i));
    return a;
}

// The same sums for each of `values` (the rows whose `column` equals it), read in one pass: the
// database's own comparison decides which value a row has, as `column`=:v would.
QList<std::optional<Amounts>> sumSourceByValue(Db& db, const Source& s, const MonthRange& month, const QString& column,
                                               const QStringList& values, bool fireArrears, const QString& more = QString(),
                                               Binds binds = {})
{
    // Starts with nullopt at every position; a value that no row matches stays that way. Positions
    // follow `values`, duplicates included.
    QList<std::optional<Amounts>> out(values.size());
    QStringList cases, distinct;
    for (const QString& v : values) {
        // A repeated value needs no second branch, because a case stops at its first match and the
        // later one would never be reached.
        if (distinct.contains(v))
            continue;
        // Values are bound, not pasted into the SQL, and numbered by their place in `distinct`:
        // "2", "3", "2" become "when :v0 then 0 when :v1 then 1".
        const QString code = QStringLiteral(":v%1").arg(distinct.size());
        cases << QStringLiteral("when %1 then %2").arg(code).arg(distinct.size());
        binds.insert(code, v);
        distinct << v;
    }
    // Without a value the case would have no branch and the SQL would be invalid.
    if (distinct.isEmpty())
        return out;
    for (const SummedGroup& g :
         sumSourceGroups(db, s, month, {QStringLiteral("case %1 %2 end").arg(column, cases.join(QLatin1Char(' ')))}, binds, fireArrears,
                         more)) {
        // A Null key collects the rows that match none of the values.
        if (g.keys.value(0).isNull())
            continue;
        // The key is the number after `then`, so it leads back to the text in `distinct`.
        const QString value = distinct.value(g.keys.value(0).toInt());
        // Every position with this text gets the full figures; they are not shared out between
        // duplicates.
        for (int k = 0; k < values.size(); ++k)
            if (values[k] == value)
                out[k] = amountsOf(g);
    }
    return out;
}

// The result has one entry per office in the order of `offices`, so callers can use the same index
// for both.
QList<std::optional<Amounts>> sumSourceByOffice(Db& db, const Source& s, const MonthRange& month, const QList<Office>& offices,
                                                bool fireArrears)
{
    QStringList codes;
    for (const Office& o : offices)
        codes << o.code;
    return sumSourceByValue(db, s, month, QStringLiteral("BMDM"), codes, fireArrears);
}

void addInto(Amounts& into, const Amounts& from)
{
    for (int i = 0; i < AmountCount; ++i)
        into[i] += from[i];
}

QVariant value(Money m) { return m.toDouble(); }
// Stored from its "0.00" text.
QVariant value00(Money m) { return format00(m.toDouble()).toDouble(); }

// Columns of a result table for the thirteen amounts, in Amount order.
using ColumnNames = std::array<const char*, AmountCount>;
// Both name lists must stay in Amount order, since amountValues pairs names and amounts by
// position.
const ColumnNames kFeeColumns = {"BYYS", "BYSF", "WSCLF", "WSCZNJ", "CZF", "AQF", "AQZNJ", "ZNJ", "WSF", "WSZNJ", "FJF", "XFJE", "SSJE"};
// Table sfpb has its own names in three places: SF, PWF and JE stand where kFeeColumns has BYSF,
// WSCLF and SSJE.
const ColumnNames kSfpbColumns = {"BYYS", "SF", "PWF", "WSCZNJ", "CZF", "AQF", "AQZNJ", "ZNJ", "WSF", "WSZNJ", "FJF", "XFJE", "JE"};

// Amount i is at position i of the result. Callers depend on it: one overwrites v[BYYS], another
// reads the amounts back by index, so further columns may only be appended behind them.
QList<QPair<QString, QVariant>> amountValues(const ColumnNames& names, const Amounts& a, QVariant (*conv)(Money) = value)
{
    QList<QPair<QString, QVariant>> v;
    for (int i = 0; i < AmountCount; ++i)
        v.append({QString::fromLatin1(names[i]), conv(a[i])});
    return v;
}

// Receiving-bank groups: the distinct ZRYH of the banks, each named by the bank whose CODE it is.
struct BankGroup {
    // Trimmed ZRYH text; a Null ZRYH becomes an empty text here.
    QString value;
    QVariant name; // Null when the value is no bank's code
    // Set together with `name`. A Null code tells the bank reports to take no figures for the
    // group.
    QVariant code;
};

QList<BankGroup> bankGroups(Db& db)
{
    // Maps a bank's CODE to its name. Rows come in rid order and the first one wins, so a code
    // used twice gets the same name on every run.
    QHash<QString, QString> names;
    QSqlQuery banks = db.query(QStringLiteral("select CODE, BANKNAME from bankcode order by rid"));
    while (banks.next()) {
        const QString code = banks.value(0).toString().trimmed();
        if (!names.contains(code))
            names.insert(code, banks.value(1).toString().trimmed());
    }
    QList<BankGroup> groups;
    QSqlQuery q = db.query(QStringLiteral("select zryh from bankcode group by zryh order by zryh nulls first"));
    while (q.next()) {
        BankGroup g;
        g.value = q.value(0).toString().trimmed();
        // The Null test is needed because a Null value has become empty text by now and would
        // otherwise match a bank with a blank CODE.
        if (!q.value(0).isNull() && names.contains(g.value)) {
            g.name = names.value(g.value);
            g.code = g.value;
        }
        groups.append(g);
    }
    return groups;
}

} // namespace

// Collects figures[office][route] with one grouped query per route, then writes the rows of sfpb
// office by office. Subtotals and the grand total are read back from the rows already written.
void PaymentMethodReportCompute(Db& journals, Db& results, const MonthRange& month)
{
    const QList<Office> offices = ReadOffices(results);
    const int m = month.month;
    // The index ties three things together: the source, its label in `routes`, and xh, which is
    // the index plus one. Reordering one means reordering all.
    const Source sources[3] = {counter(m), receiptedItems(m), bankDebit(m, true)};
    const char* const routes[3] = {"现金收款", "委邮托收", "银行划款"};
    QList<std::array<std::optional<Amounts>, 3>> figures(offices.size());
    for (int r = 0; r < 3; ++r) {
        // Only route 1, the collection items, is summed without the fire arrears.
        const QList<std::optional<Amounts>> byOffice = sumSourceByOffice(journals, sources[r], month, offices, r != 1);
        for (int k = 0; k < offices.size(); ++k)
            figures[k][r] = byOffice[k];
    }

    RebuildResultTable(results, QStringLiteral("sfpb"), [&] {
        for (int k = 0; k < offices.size(); ++k) {
            const Office& o = offices[k];
            for (int r = 0; r < 3; ++r) {
                // An office without payments by this route still gets its row, filled with zeros.
                Amounts a{};
                if (figures[k][r])
                    a = *figures[k][r];
                // The plain volume entered here is replaced below when there are figures: a volume
                // of 100 with a fire-water amount of 27.60 is stored as 120, since 27.60 / 1.38 =
                // 20.
                QList<QPair<QString, QVariant>> v = amountValues(kSfpbColumns, a);
                // The fire-water amount counts as volume at 1.38 per cubic metre.
                if (figures[k][r])
                    v[BYYS].second = format00(a[BYYS].toDouble() + a[XFJE].toDouble() / 1.38).toDouble();
                v.append({"BMDM", o.code});
                v.append({"xh", double(r + 1)});
                v.append({"SFFS", QString::fromUtf8(routes[r])});
                // The office name goes on the first of its rows only.
                v.append({"sm", r == 0 ? o.name : QString()});
                InsertResultRow(results, QStringLiteral("sfpb"), v);
            }
            // Sums the three rows just inserted, so the volume already has the fire-water share in
            // it. The subtotal is inserted afterwards and cannot count itself.
            QStringList sums{QStringLiteral("sum(BYYS)")};
            for (int i = 1; i < AmountCount; ++i)
                sums << QStringLiteral("round(sum(%1),2)").arg(QString::fromLatin1(kSfpbColumns[i]));
            const QVariantList s = aggregateRow(
                results, QStringLiteral("select %1 from sfpb where BMDM=:o").arg(sums.join(QLatin1Char(','))), {{":o", o.code}});
            QList<QPair<QString, QVariant>> v;
            for (int i = 0; i < AmountCount; ++i)
                v.append({QString::fromLatin1(kSfpbColumns[i]), value00(moneyOf(s.value(i)))});
            v.append({"BMDM", o.code});
            v.append({"xh", 4.0});
            v.append({"SFFS", QStringLiteral("小计")});
            v.append({"sm", QString()});
            InsertResultRow(results, QStringLiteral("sfpb"), v);
        }
        // The grand total adds up the 小计 rows alone; over the whole table each payment would count
        // twice.
        QStringList sums{QStringLiteral("sum(BYYS)")};
        for (int i = 1; i < AmountCount; ++i)
            sums << QStringLiteral("round(sum(%1),2)").arg(QString::fromLatin1(kSfpbColumns[i]));
        const QVariantList s = aggregateRow(
            results, QStringLiteral("select %1 from sfpb where SFFS=:s").arg(sums.join(QLatin1Char(','))), {{":s", QStringLiteral("小计")}});
        // Without offices there are no 小计 rows, the sums are Null, and the total row stores Null
        // instead of zero.
        QList<QPair<QString, QVariant>> v;
        for (int i = 0; i < AmountCount; ++i)
            v.append({QString::fromLatin1(kSfpbColumns[i]), s.value(i).isNull() ? QVariant() : (i == BYYS ? s.value(i) : value00(moneyOf(s.value(i))))});
        v.append({"BMDM", QStringLiteral("S")});
        v.append({"sm", QStringLiteral("合计")});
        InsertResultRow(results, QStringLiteral("sfpb"), v);
    });
}

// Sums four journals by water-use type into one row per entry of `types`, adds up the total in
// memory and then writes djpb. The position in `types` is also the position in `codes`, `byType`
// and `rows`.
void PriceReportCompute(Db& journals, Db& results, const QString& office, const MonthRange& month)
{
    struct Type {
        QString code, name;
        QVariant price;
    };
    QList<Type> types;
    QSqlQuery q = results.query(QStringLiteral("select YSXZ, SZHY, SFDJ from YSXZK order by rid"));
    while (q.next())
        types.append({q.value(0).toString().trimmed(), q.value(1).toString().trimmed(), q.value(2)});

    const int m = month.month;
    // Pass 0 is treated differently from the others below, so the bank debits have to stay first.
    const Source passes[4] = {bankDebit(m, true), counter(m),
                              {monthTable(QStringLiteral("skda"), m), QStringLiteral("SFRQ"), QString()}, receiptedItems(m)};
    QStringList codes;
    for (const Type& t : types)
        codes << t.code;
    // The condition and its bind are set by the same test, so :o is bound exactly when the SQL
    // names it.
    const QString more = office.isEmpty() ? QString() : QStringLiteral("BMDM=:o");
    const Binds binds = office.isEmpty() ? Binds{} : Binds{{":o", office}};
    QList<Amounts> rows(types.size(), Amounts{});
    for (int p = 0; p < 4; ++p) {
        const QList<std::optional<Amounts>> byType =
            sumSourceByValue(journals, passes[p], month, QStringLiteral("YSXZ"), codes, true, more, binds);
        for (int i = 0; i < types.size(); ++i) {
            const Type& t = types[i];
            // The first pass fills each type's own row; the later passes find the row by name, so a
            // later type of the same name adds into the earlier one's row.
            int row = p == 0 ? i : 0;
            // Cannot run past the end, because type i itself has the name and stops the search.
            // With types named A, B, A, pass 0 fills rows 0, 1 and 2, while the later passes add
            // the third type into row 0.
            while (types[row].name != t.name)
                ++row;
            if (byType[i])
                addInto(rows[row], *byType[i]);
        }
    }
    // Added up before the rows are written, so it does not depend on which of them are deleted
    // later.
    Amounts total{};
    for (const Amounts& r : rows)
        addInto(total, r);

    RebuildResultTable(results, QStringLiteral("djpb"), [&] {
        for (int i = 0; i < types.size(); ++i) {
            QList<QPair<QString, QVariant>> v = amountValues(kFeeColumns, rows[i]);
            v.append({"YSXZ", types[i].name});
            v.append({"YSDJ", types[i].price});
            InsertResultRow(results, QStringLiteral("djpb"), v);
        }
        QList<QPair<QString, QVariant>> v = amountValues(kFeeColumns, total);
        v.append({"YSXZ", QStringLiteral("合计")});
        InsertResultRow(results, QStringLiteral("djpb"), v);
        // Drops the types without a water fee. Other amounts of such a type, a late fee for
        // instance, remain in the total. The total row itself goes as well when its own water fee
        // is 0.
        results.exec(QStringLiteral("delete from djpb where bysf=0"));
    });
}

void InvoiceCountReportCompute(Db& journals, Db& results, const QString& department, const MonthRange& month)
{
    const QString table = monthTable(QStringLiteral("yhht"), month.month);
    // Holds the department and the month bounds, which are the names the text in `rows` uses.
    const Binds binds = withMonth(journals, month, {{":d", department}});
    const QString rows = QStringLiteral(" from %1 where SFRQ>=:lo and SFRQ<:hi and BMDM=:d").arg(table);
    // Both counts in one pass: the receipts are the rows carrying any surcharge or its late fee.
    const QVariantList counts = aggregateRow(
        journals,
        QStringLiteral("select count(*), count(case when WSF+WSQF+AQF+AQQF+WSCQF+WSCLF+WSCZNJ+AQZNJ+WSZNJ>0 then 1 end)") + rows, binds);
    // An aggregate without group by returns one row even when nothing matched, so an idle month
    // gives 0 and 0.
    const QVariant invoices = counts.value(0), receipts = counts.value(1);
    // Bank debits are the only route counted here, so the route row and the total row hold the
    // same two numbers.
    RebuildResultTable(results, QStringLiteral("fppb"), [&] {
        for (const char* label : {"银行划款", "合计"})
            InsertResultRow(results, QStringLiteral("fppb"),
                            {{"SFFS", QString::fromUtf8(label)}, {"FPSL", invoices.toDouble()}, {"WSSL", receipts.toDouble()}});
    });
}

// Groups the debits, counter payments and collection items by bank, then adds them up per bank
// group. Groups without a code keep their zeros, and the deletes at the end remove their rows.
void BankReportCompute(Db& journals, Db& results, const QString& office, const MonthRange& month)
{
    const QList<BankGroup> groups = bankGroups(results);
    const int m = month.month;
    // Begins with "and" because it is added to the "999" condition further down; officeOnly is the
    // form that stands alone.
    const QString byOffice = office.isEmpty() ? QString() : QStringLiteral(" and BMDM=:o");
    // `fees` adds up all three sources for yhpb2, while the other three keep the SSJE of each
    // source apart for yhpb1.
    struct Figures2 {
        Amounts fees{};
        Money cash, debit, items;
    };
    // Each journal read once, its rows grouped by their bank column as stored. The bank columns
    // are varchar on both back ends, so a group's text equals a bank group's value exactly where
    // ZRYH=:g holds.
    QList<Figures2> figures(groups.size());
    QStringList coded;
    for (const BankGroup& g : groups)
        if (g.code.isValid() && !g.code.isNull())
            coded << g.value;
    Binds binds;
    if (!office.isEmpty())
        binds.insert(QStringLiteral(":o"), office);
    const QString officeOnly = office.isEmpty() ? QString() : QStringLiteral("BMDM=:o");
    // Makes the groups of a journal findable by bank text. Rows without a bank are left out, as no
    // bank group may claim them.
    const auto byBank = [](const QList<SummedGroup>& summed) {
        QHash<QString, SummedGroup> out;
        for (const SummedGroup& g : summed)
            if (!g.keys.value(0).isNull())
                out.insert(g.keys.value(0).toString(), g);
        return out;
    };

    // Confirmed debits give the fees, every debit its amount.
    QList<GroupedSum> debitSums;
    // The confirmed mark goes on each sum and not into the where text, because the same query must
    // also see the unconfirmed debits.
    for (int i = 0; i < AmountCount; ++i) {
        GroupedSum s = amountSum(i);
        s.when = QStringLiteral("ZZBZ='V'");
        debitSums.append(s);
    }
    // A fourteenth sum without the mark. It lands at index AmountCount, where the loop over the
    // groups picks it up as the debit amount.
    debitSums.append(amountSum(SSJE));
    const Source debits = bankDebit(m, false);
    const QHash<QString, SummedGroup> debitGroups = byBank(
        SumGroups(journals, {QStringLiteral("KHYH")}, debitSums, debits.table, conditions(debits, officeOnly), withMonth(journals, month, binds)));
    // Counter payments; unit-payment postings write "100" into the cash journal and belong to the
    // group "999". A row of "100" counts in both "100" and "999" where both are groups, so "999"
    // then takes its own pass.
    const bool unitPaymentsApart = coded.contains(QStringLiteral("999")) && coded.contains(QStringLiteral("100"));
    // If "999" is a group and "100" is not, the case moves the "100" rows over to "999". Otherwise
    // rows stay under their stored bank.
    const QString cashBank = coded.contains(QStringLiteral("999")) && !unitPaymentsApart
                                 ? QStringLiteral("case when ZRYH='100' then '999' else ZRYH end")
                                 : QStringLiteral("ZRYH");
    const QHash<QString, SummedGroup> cashGroups = byBank(sumSourceGroups(journals, counter(m), month, {cashBank}, binds, true, officeOnly));
    // Collection items.
    const QHash<QString, SummedGroup> itemGroups = byBank(sumSourceGroups(journals, items(m), month, {QStringLiteral("ZRYH")}, binds, true, officeOnly));

    for (int i = 0; i < groups.size(); ++i) {
        const BankGroup& g = groups[i];
        if (!g.code.isValid() || g.code.isNull())
            continue;
        Figures2& f = figures[i];
        // Fees and debit amount are taken separately, since a bank whose debits are all
        // unconfirmed has an amount but no fees.
        if (const auto d = debitGroups.constFind(g.value); d != debitGroups.cend()) {
            if (const auto a = amountsOf(*d))
                addInto(f.fees, *a);
            f.debit = moneyOf(d->sums.value(AmountCount));
        }
        std::optional<Amounts> cash;
        // The parentheses keep the month range and the SFYX test in force for both banks; without
        // them the `or` would let in "100" rows of other dates.
        if (g.value == QLatin1String("999") && unitPaymentsApart) {
            Binds b = binds;
            b.insert(QStringLiteral(":g"), g.value);
            cash = sumSource(journals, counter(m), month, QStringLiteral("(ZRYH=:g or ZRYH='100')") + byOffice, b);
        } else if (const auto c = cashGroups.constFind(g.value); c != cashGroups.cend()) {
            cash = amountsOf(*c);
        }
        if (cash) {
            addInto(f.fees, *cash);
            f.cash = (*cash)[SSJE];
        }
        if (const auto it = itemGroups.constFind(g.value); it != itemGroups.cend()) {
            if (const auto a = amountsOf(*it)) {
                addInto(f.fees, *a);
                f.items = (*a)[SSJE];
            }
        }
    }

    RebuildResultTables(results, {QStringLiteral("yhpb2"), QStringLiteral("yhpb1")}, [&] {
        for (int i = 0; i < groups.size(); ++i) {
            QList<QPair<QString, QVariant>> v = amountValues(kFeeColumns, figures[i].fees);
            v.append({"ZYYH", groups[i].name});
            v.append({"CODE", groups[i].code});
            InsertResultRow(results, QStringLiteral("yhpb2"), v);
            const Figures2& f = figures[i];
            // HJ is the sum of the three collection amounts: cash 100, debits 250 and items 50
            // give 400.
            InsertResultRow(results, QStringLiteral("yhpb1"),
                            {{"ZYYH", groups[i].name}, {"CODE", groups[i].code}, {"YJSF", value(f.cash)}, {"WYTS", value(f.items)},
                             {"SKFP", 0.0}, {"YHKK", value(f.debit)}, {"HJ", value(f.cash + f.debit + f.items)}});
        }
        // The two tables are cleared by different amounts: a bank with unconfirmed debits only
        // loses its yhpb2 row but stays in yhpb1, where HJ includes the debit.
        results.exec(QStringLiteral("delete from yhpb2 where ssje=0"));
        results.exec(QStringLiteral("delete from yhpb1 where hj=0"));
    });
}

// Reads each collection method once, grouped by office and bank, lays the figures out as method,
// office and bank group, and writes them in that order with a subtotal per office and a total per
// method.
void BankOfficeReportCompute(Db& journals, Db& results, const MonthRange& month)
{
    // Entry k names the office with code k+2, so the first is "2" and the last "8". The names are
    // fixed here and not read from the results database.
    static const char* const kOffices[] = {"客户服务中心", "青禾收费所", "松岚收费所", "柳塘收费所",
                                           "晴川收费所",   "梅垅收费所", "杏坡收费所"};
    const QList<BankGroup> groups = bankGroups(results);
    const int m = month.month;
    // The order gives BH: "1" for the items, "2" for the debits, "3" for the counter. Debits count
    // here whether confirmed or not, and items whether or not HDBZ is set.
    const Source methods[3] = {items(m), bankDebit(m, false), counter(m)};

    // figures[method][office][group], from one grouped query per method.
    const QString bankColumns[3] = {QStringLiteral("ZRYH"), QStringLiteral("KHYH"), QStringLiteral("ZRYH")};
    std::array<std::array<QList<Amounts>, 7>, 3> figures;
    for (int method = 0; method < 3; ++method) {
        QHash<QString, Amounts> byOfficeAndBank;
        for (const SummedGroup& g : sumSourceGroups(journals, methods[method], month, {QStringLiteral("BMDM"), bankColumns[method]}, {})) {
            // The key is the trimmed office code, a bar and the trimmed bank, as in "3|999".
            if (const auto a = amountsOf(g))
                byOfficeAndBank.insert(g.keys[0].toString().trimmed() + QLatin1Char('|') + g.keys[1].toString().trimmed(), *a);
        }
        for (int k = 0; k < 7; ++k) {
            for (const BankGroup& g : groups) {
                // Zeros are appended for a missing pair or a group without a code too, so that
                // index i means the same bank in figures[method][k] and in `groups`.
                Amounts a{};
                if (!g.code.isNull() && g.code.isValid())
                    a = byOfficeAndBank.value(QString::number(k + 2) + QLatin1Char('|') + g.value);
                figures[method][k].append(a);
            }
        }
    }

    // Subtotals and totals: BYYS a plain sum, the others rounded to cents; Null over no rows.
    auto summed = [](const QList<Amounts>& rows) {
        QList<QPair<QString, QVariant>> v;
        for (int i = 0; i < AmountCount; ++i) {
            Money s;
            for (const Amounts& r : rows)
                s += r[i];
            if (i != BYYS)
                s = s.roundedTo(2, Rounding::HalfAwayFromZero);
            v.append({QString::fromLatin1(kFeeColumns[i]), rows.isEmpty() ? QVariant() : value(s)});
        }
        return v;
    };
    // From here on this hides the amountsOf for query groups, which the loop above still uses. It
    // turns a row made by `summed` back into amounts, relying on their being its first thirteen
    // entries.
    auto amountsOf = [](const QList<QPair<QString, QVariant>>& v) {
        Amounts a{};
        for (int i = 0; i < AmountCount; ++i)
            a[i] = moneyOf(v[i].second);
        return a;
    };

    RebuildResultTable(results, QStringLiteral("yhpb2"), [&] {
        // XH numbers the rows in the order they are written, across all methods. The delete at the
        // end can leave gaps.
        int counterValue = 1;
        for (int method = 0; method < 3; ++method) {
            const QString bh = QString::number(method + 1);
            QList<Amounts> subtotals;
            for (int k = 0; k < 7; ++k) {
                const QString office = QString::number(k + 2);
                for (int i = 0; i < groups.size(); ++i) {
                    QList<QPair<QString, QVariant>> v = amountValues(kFeeColumns, figures[method][k][i]);
                    v.append({"ZYYH", groups[i].name});
                    v.append({"CODE", groups[i].code});
                    // Only the first bank row of an office carries the office name.
                    v.append({"BM", i == 0 ? QVariant(QString::fromUtf8(kOffices[k])) : QVariant()});
                    v.append({"BH", bh});
                    v.append({"XH", counterValue++});
                    v.append({"BMDM", office});
                    InsertResultRow(results, QStringLiteral("yhpb2"), v);
                }
                QList<QPair<QString, QVariant>> v = summed(figures[method][k]);
                // The method total is built from the subtotals after rounding, so it agrees with
                // the 小计 rows as stored.
                subtotals.append(amountsOf(v));
                v.append({"ZYYH", QStringLiteral("小计")});
                v.append({"BH", bh});
                v.append({"XH", counterValue++});
                InsertResultRow(results, QStringLiteral("yhpb2"), v);
            }
            // Without bank groups the subtotal rows hold Null; the empty list makes the total Null
            // as well instead of zero.
            QList<QPair<QString, QVariant>> v = summed(groups.isEmpty() ? QList<Amounts>{} : subtotals);
            v.append({"BH", bh});
            // The first two totals leave ZYYH Null. In the delete below a Null compared with <> is
            // not true, so these rows stay even at zero, while the third total, labelled in ZYYH,
            // can be removed.
            if (method < 2) {
                v.append({"BM", QStringLiteral("合计")});
                v.append({"XH", counterValue++});
            } else {
                v.append({"ZYYH", QStringLiteral("合计")});
            }
            InsertResultRow(results, QStringLiteral("yhpb2"), v);
        }
        // The rows of this one bank stay even when nothing was collected there.
        results.exec(QStringLiteral("delete from yhpb2 where ssje=0 and zyyh<>:a"), {{":a", QStringLiteral("建行城北分理处")}});
    });
}

} // namespace ravik
