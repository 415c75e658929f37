// The water sales report computed the plain way, one grouped statement per figure and month as
// its steps read: the reference the one-pass computation is held to.
#include "tests/reports/water_sales_reference.h"

#include "core/text/number_format.h"
#include "reports/report_frame.h"

#include <QSqlQuery>
#include <array>
#include <functional>

namespace ravik::test {

namespace {

// Builds the report as rows in memory and then writes them to kspb. The sales step decides which
// types get a row, and the later steps find those rows by type code, so a type without sales in
// the month takes no collections or arrears. Fees gather in rows of their own, which must exist
// before amounts reach them. The passes run in a fixed order because some figures are derived from
// earlier ones and many sums are rounded as they grow. Zero rows are dropped before the sums are
// made.
enum Figure { CBSL, BYSF, BNCBSL, BNSF, BYSSJE, BYSSSL, BNSSJE, BNSSSL, BNQFJE, WNQFJE, SNQFJE, QBQFJE, FigureCount };
// Indexed by Figure when the rows are written, so a new figure needs its name at the same position
// here.
const char* const kFigureColumns[FigureCount] = {"cbsl",   "bysf",   "bncbsl", "bnsf",   "byssje", "bysssl",
                                                  "bnssje", "bnsssl", "bnqfje", "wnqfje", "snqfje", "qbqfje"};

struct Row {
    QString sm;
    QVariant sfdj;
    QString ysxz; // type rows only
    double sh = 0;
    // Value-initialised, so the figures can be added to without a first assignment.
    std::array<double, FigureCount> f{};
};

// "Rounded": stored as its "0.00" text.
double r2(double v) { return format00(v).toDouble(); }
// A sum over nothing but nulls comes back as null and counts as 0.
double num(const QVariant& v) { return v.isNull() ? 0.0 : v.toDouble(); }

enum Fee { Sewage, Sanitation, Fire, LateFee, Removal, FeeCount };

class Sheet {
public:
    QList<Row> rows;
    // -1 marks a fee whose row has not been appended yet.
    int feeRow[FeeCount] = {-1, -1, -1, -1, -1};

    // Hands back an index, not a reference, because a later append may move the rows.
    int append(const QString& sm, double sh)
    {
        Row r;
        r.sm = sm;
        r.sh = sh;
        rows.append(r);
        return int(rows.size()) - 1;
    }
    // Fee rows have an empty code and are skipped, so bill rows without a code, read as an empty
    // string, cannot land on one of them. A result of -1 means the type had no sales in the month
    // or does not exist.
    int typeRow(const QString& code) const
    {
        for (int i = 0; i < rows.size(); ++i)
            if (!rows[i].ysxz.isEmpty() && rows[i].ysxz == code)
                return i;
        return -1;
    }
    // Drops the amount silently while the fee has no row. The sum is left unrounded, unlike most
    // money figures of the type rows.
    void addFee(Fee fee, Figure figure, double amount)
    {
        if (feeRow[fee] >= 0)
            rows[feeRow[fee]].f[figure] += amount;
    }
};

} // namespace

void WaterSalesOneQueryPerFigure(Db& db, const QString& office, const QString& period, const QDate& today)
{
    const MonthRange month = MonthBounds(period);
    const int Y = month.year;
    const int M = month.month;
    const bool current = IsCurrentPeriod(period, today);
    const bool oneOffice = !office.isEmpty();
    const QDate yearStart(Y, 1, 1), yearEnd(Y + 1, 1, 1);

    // The bill rows of the month.
    QString source = current ? QStringLiteral("sf") : monthTable(QStringLiteral("dak"), M);
    // The current period takes all of sf. A past one needs the date bounds because an archive
    // table is picked by month number alone and can hold that month of other years. The 1=1 lets
    // further conditions follow with "and".
    QString sourceWhere = current ? QStringLiteral("1=1") : QStringLiteral("CBRQ>=:lo and CBRQ<:hi");
    Binds sourceBinds;
    if (!current) {
        sourceBinds.insert(QStringLiteral(":lo"), db.dateValue(month.lower));
        sourceBinds.insert(QStringLiteral(":hi"), db.dateValue(month.upper));
    }
    // Stays empty for all offices, and :o is bound only when the text contains it.
    QString officeWhere;
    if (oneOffice) {
        officeWhere = QStringLiteral(" and BMDM=:o");
        sourceBinds.insert(QStringLiteral(":o"), office);
    }
    auto withOffice = [&](Binds b) {
        if (oneOffice)
            b.insert(QStringLiteral(":o"), office);
        return b;
    };

    struct Type {
        QString code, sm;
        QVariant price;
        double sh;
    };
    QList<Type> types;
    QSqlQuery t = db.query(QStringLiteral("select YSXZ, SM, SFDJ, SH from YSXZK order by rid"));
    while (t.next())
        types.append({t.value(0).toString().trimmed(), t.value(1).toString().trimmed(), t.value(2), num(t.value(3))});

    Sheet s;
    // These three rows must exist before the sales step, which already adds to them.
    s.feeRow[Sewage] = s.append(QStringLiteral("污水处理费"), 90);
    s.feeRow[Sanitation] = s.append(QStringLiteral("卫生费"), 91);
    s.feeRow[Fire] = s.append(QStringLiteral("消防分摊费"), 52);

    // Sales: volume, sewage, sanitation and (one office) fire per type.
    const QString salesSums = QStringLiteral("sum(BYYS), sum(WSCLF), sum(WSF), sum(XFJE)");
    QHash<QString, QVariantList> monthSales;
    {
        QSqlQuery q = db.query(QStringLiteral("select YSXZ, %1 from %2 where %3%4 group by YSXZ").arg(salesSums, source, sourceWhere, officeWhere),
                               sourceBinds);
        while (q.next())
            monthSales.insert(q.value(0).toString().trimmed(), {q.value(1), q.value(2), q.value(3), q.value(4)});
    }
    // Walks the types, not the groups, so rows follow the order of rid, and sales with an unknown
    // or empty code are left out together with their fees.
    for (const Type& type : types) {
        if (!monthSales.contains(type.code))
            continue;
        const QVariantList g = monthSales.value(type.code);
        // A null or zero SH becomes 48, which places the type before the fire row at 52.
        const int i = s.append(type.sm, type.sh == 0 ? 48 : type.sh);
        Row& row = s.rows[i];
        row.sfdj = type.price;
        row.ysxz = type.code;
        row.f[CBSL] = num(g[0]);
        row.f[BYSF] = num(g[0]) * type.price.toDouble();
        // The bill rows in sf are not read by the year loop below, so the current period starts
        // its year figures with them. A past month leaves them at zero, since that loop reads its
        // archive.
        if (current) {
            row.f[BNCBSL] = num(g[0]);
            row.f[BNSF] = num(g[0]) * type.price.toDouble();
        }
        for (Figure f : {BYSF, BNSF}) {
            if (f == BNSF && !current)
                continue;
            s.addFee(Sewage, f, num(g[1]));
            s.addFee(Sanitation, f, num(g[2]));
            if (oneOffice)
                s.addFee(Fire, f, num(g[3]));
        }
    }
    s.feeRow[LateFee] = s.append(QStringLiteral("违约金"), 93);
    s.feeRow[Removal] = s.append(QStringLiteral("拆装费"), 94);

    // Year-to-date sales from the archives of this year.
    for (int n = 1; n <= M; ++n) {
        // Limited to the year because the table for a month can also hold rows of earlier years.
        QSqlQuery q = db.query(QStringLiteral("select YSXZ, %1 from %2 where CBRQ>=:ys and CBRQ<:ye%3 group by YSXZ")
                                   .arg(salesSums, monthTable(QStringLiteral("dak"), n), officeWhere),
                               withOffice({{":ys", db.dateValue(yearStart)}, {":ye", db.dateValue(yearEnd)}}));
        while (q.next()) {
            const int i = s.typeRow(q.value(0).toString().trimmed());
            if (i < 0)
                continue;
            Row& row = s.rows[i];
            row.f[BNCBSL] += num(q.value(1));
            // Recomputed from the running volume instead of adding rounded months: 10 and then 20
            // at a price of 2.85 give 30 * 2.85 = 85.50. The price is that of the type, not of the
            // bill row.
            row.f[BNSF] = r2(row.f[BNCBSL] * row.sfdj.toDouble());
            s.addFee(Sewage, BNSF, num(q.value(2)));
            s.addFee(Sanitation, BNSF, num(q.value(3)));
            if (oneOffice)
                s.addFee(Fire, BNSF, num(q.value(4)));
        }
    }

    // Collections of one month into the month's or the year's figures.
    const QString collected = QStringLiteral("sum(SSSL), sum(SSSL*SFDJ), sum(WSCLF+WSCQF), sum(WSF+WSQF), sum(XFJE+XFQF), sum(ZNJ), sum(CZF)");
    // Adds the three journals of month n to the two given figures, which lets the same code serve
    // the month and the year.
    auto collect = [&](int n, Figure amount, Figure volume) {
        const MonthRange m = MonthOf(QDate(Y, n, 1));
        const Journal journals[3] = {{monthTable(QStringLiteral("yhht"), n), QStringLiteral("SFRQ"), QString()},
                                     {monthTable(QStringLiteral("xjk"), n), QStringLiteral("SFRQ"), QStringLiteral("SFYX is null")},
                                     {monthTable(QStringLiteral("tsda"), n), QStringLiteral("HDRQ"), QStringLiteral("HDBZ is not null")}};
        for (const Journal& j : journals) {
            QString where = QStringLiteral("%1>=:lo and %1<:hi").arg(j.dateColumn);
            if (!j.validRows.isEmpty())
                where += QStringLiteral(" and ") + j.validRows;
            QSqlQuery q = db.query(QStringLiteral("select YSXZ, %1 from %2 where %3%4 group by YSXZ").arg(collected, j.table, where, officeWhere),
                                   withOffice({{":lo", db.dateValue(m.lower)}, {":hi", db.dateValue(m.upper)}}));
            while (q.next()) {
                const int i = s.typeRow(q.value(0).toString().trimmed());
                if (i < 0)
                    continue;
                Row& row = s.rows[i];
                // Rounded after each group, so the order of journals and months matters: 10.004
                // twice gives 10.00, then 20.00, where a single rounding at the end would give
                // 20.01.
                row.f[amount] = r2(row.f[amount] + num(q.value(2)));
                row.f[volume] = r2(row.f[volume] + num(q.value(1)));
                s.addFee(Sewage, amount, num(q.value(3)));
                s.addFee(Sanitation, amount, num(q.value(4)));
                // Fire amounts are collected for all offices too, while the sales steps add them
                // for one office only.
                s.addFee(Fire, amount, num(q.value(5)));
                s.addFee(LateFee, amount, num(q.value(6)));
                s.addFee(Removal, amount, num(q.value(7)));
            }
        }
    };
    // The month is read again by the loop below, this time into the year's figures.
    collect(M, BYSSJE, BYSSSL);
    for (int n = 1; n <= M; ++n)
        collect(n, BNSSJE, BNSSSL);

    // Arrears of the month's bill rows, by age.
    const QString fees = QStringLiteral("sum(WSCLF+WSCQF), sum(WSF+WSQF), sum(XFJE+XFQF), sum(ZNJ), sum(CZF)");
    // The age is an extra SQL condition, empty for all arrears. The callbacks decide how an amount
    // enters its row, and the last flag tells whether fees of groups without a type row still
    // count.
    auto arrears = [&](const QString& age, bool roundedAmount, const std::function<void(int, double)>& typeRow,
                       const std::function<void(Fee, double)>& feeRow, bool feesWithoutType) {
        const QString amount = roundedAmount ? QStringLiteral("round(sum(SSSL*SFDJ),2)") : QStringLiteral("sum(SSSL*SFDJ)");
        Binds b = sourceBinds;
        if (!age.isEmpty()) {
            // For March the limits are 2 and 14: ZNYF up to 2 goes to BNQFJE, 3 to 14 to SNQFJE,
            // and 15 or more shows up only in QBQFJE and WNQFJE.
            b.insert(QStringLiteral(":before"), M - 1);
            if (age.contains(QLatin1String(":upto")))
                b.insert(QStringLiteral(":upto"), M + 11);
        }
        QSqlQuery q = db.query(QStringLiteral("select YSXZ, %1, %2 from %3 where %4%5 and SFBZ=0 and SSJE>0%6 group by YSXZ")
                                   .arg(amount, fees, source, sourceWhere, officeWhere, age),
                               b);
        while (q.next()) {
            const int i = s.typeRow(q.value(0).toString().trimmed());
            if (i < 0 && !feesWithoutType)
                continue;
            if (i >= 0)
                typeRow(i, num(q.value(1)));
            // The fee columns start at 2 and must keep the order of Fee.
            for (int fee = 0; fee < FeeCount; ++fee)
                feeRow(Fee(fee), num(q.value(2 + fee)));
        }
    };
    // Has to run before the pass over all ages, which subtracts BNQFJE. Here fees of groups
    // without a type row are counted as well.
    arrears(QStringLiteral(" and ZNYF<=:before"), true,
            [&](int i, double a) { s.rows[i].f[BNQFJE] = r2(s.rows[i].f[BNQFJE] + a); },
            [&](Fee fee, double a) { s.addFee(fee, BNQFJE, a); }, true);
    arrears(QString(), false,
            [&](int i, double a) {
                Row& row = s.rows[i];
                row.f[QBQFJE] = r2(row.f[QBQFJE] + a);
                // Whatever is not in BNQFJE, so the amounts of SNQFJE are contained in it.
                row.f[WNQFJE] = r2(row.f[QBQFJE] - row.f[BNQFJE]);
            },
            [&](Fee fee, double a) {
                // The row is indexed directly below, without the check that addFee makes.
                if (s.feeRow[fee] < 0)
                    return;
                Row& row = s.rows[s.feeRow[fee]];
                row.f[QBQFJE] += a;
                row.f[WNQFJE] = r2(row.f[QBQFJE] - row.f[BNQFJE]);
            },
            false);
    arrears(QStringLiteral(" and ZNYF>:before and ZNYF<=:upto"), false,
            [&](int i, double a) { s.rows[i].f[SNQFJE] = r2(s.rows[i].f[SNQFJE] + a); },
            [&](Fee fee, double a) { s.addFee(fee, SNQFJE, a); }, false);

    // The fire-water amounts counted as volume at 1.38 per cubic metre.
    Row& fire = s.rows[s.feeRow[Fire]];
    // Collections give the fire row money but no volume, so it is derived here: 138.00 / 1.38 =
    // 100.00. It must follow the collections and precede the sums, which include it.
    fire.f[BYSSSL] = r2(fire.f[BYSSJE] / 1.38);
    fire.f[BNSSSL] = r2(fire.f[BNSSJE] / 1.38);

    // Volumes do not keep a row alive, and of the arrears only QBQFJE is looked at.
    auto isZero = [](const Row& r) {
        return r.f[BYSF] == 0 && r.f[BNSF] == 0 && r.f[BYSSJE] == 0 && r.f[BNSSJE] == 0 && r.f[QBQFJE] == 0;
    };
    // Row indexes held in the sheet do not apply to this shorter list.
    QList<Row> kept;
    for (const Row& r : s.rows)
        if (!isZero(r))
            kept.append(r);

    // Matched by text, so these names must equal the ones given to the fee rows. The fire row is
    // missing here on purpose of the sums: it counts in the subtotal.
    static const QStringList notInSubtotal{QStringLiteral("污水处理费"), QStringLiteral("卫生费"), QStringLiteral("拆装费"),
                                           QStringLiteral("违约金")};
    Row subtotal;
    subtotal.sm = oneOffice ? QStringLiteral("合计") : QStringLiteral("小计");
    subtotal.sh = 88;
    Row total;
    total.sm = QStringLiteral("总计");
    total.sh = 108;
    for (const Row& r : kept) {
        for (int f = 0; f < FigureCount; ++f) {
            if (!notInSubtotal.contains(r.sm))
                subtotal.f[f] += r.f[f];
            total.f[f] += r.f[f];
        }
    }
    // For one office this row is written even when it is all zero; for all offices a zero subtotal
    // is left out.
    if (oneOffice || !isZero(subtotal))
        kept.append(subtotal);
    // Written even when no other row is left.
    kept.append(total);

    RebuildResultTable(db, QStringLiteral("kspb"), [&] {
        for (const Row& r : kept) {
            QList<QPair<QString, QVariant>> v{{"sm", r.sm}, {"sh", r.sh}};
            // Fee and sum rows have neither price nor code, so both columns are left out of their
            // insert.
            if (!r.ysxz.isEmpty()) {
                v.append({"sfdj", r.sfdj});
                v.append({"ysxz", r.ysxz});
            }
            for (int f = 0; f < FigureCount; ++f)
                v.append({QString::fromLatin1(kFigureColumns[f]), r.f[f]});
            InsertResultRow(db, QStringLiteral("kspb"), v);
        }
    });
}

} // namespace ravik::test
