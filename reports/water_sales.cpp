#include "reports/water_sales.h"

#include "core/db/grouped_sums.h"
#include "core/export/xls_export.h"
#include "core/text/number_format.h"
#include "reports/report_frame.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <array>

namespace ravik {

void ExportWaterSalesSheet(Db& db, const QString& file)
{
    // The grid's columns in the grid's order, headed with their units; every figure to cents.
    static const std::pair<const char*, const char*> columns[] = {
        {"sm", "项目"},
        {"sfdj", "单价"},
        {"cbsl", "本月售水量 (方)"},
        {"bysf", "本月售水金额 (元)"},
        {"bncbsl", "本年售水量 (方)"},
        {"bnsf", "本年售水金额 (元)"},
        {"byssje", "本月实收金额 (元)"},
        {"bysssl", "本月实收水量 (方)"},
        {"bnssje", "本年实收金额 (元)"},
        {"bnsssl", "本年实收水量 (方)"},
        {"bnqfje", "本年欠费金额 (元)"},
        {"wnqfje", "往年欠费金额 (元)"},
        {"snqfje", "上年欠费金额 (元)"},
        {"qbqfje", "累计欠费金额 (元)"},
    };
    QStringList names;
    for (const auto& c : columns)
        names << QString::fromLatin1(c.first);
    QSqlQuery q = db.query(QStringLiteral("select %1 from kspb order by sh nulls first, rid").arg(names.join(QLatin1Char(','))));
    QueryRowSource rows(q);
    for (const auto& [column, heading] : columns) {
        rows.setHeading(QString::fromLatin1(column), QString::fromUtf8(heading));
        if (qstrcmp(column, "sm") != 0)
            rows.roundToCents(QString::fromLatin1(column));
    }
    ExportDataSetToXls(file, true, rows);
}

namespace {

enum Figure { CBSL, BYSF, BNCBSL, BNSF, BYSSJE, BYSSSL, BNSSJE, BNSSSL, BNQFJE, WNQFJE, SNQFJE, QBQFJE, FigureCount };
const char* const kFigureColumns[FigureCount] = {"cbsl",   "bysf",   "bncbsl", "bnsf",   "byssje", "bysssl",
                                                  "bnssje", "bnsssl", "bnqfje", "wnqfje", "snqfje", "qbqfje"};

struct Row {
    QString sm;
    QVariant sfdj;
    QString ysxz; // type rows only
    double sh = 0;
    std::array<double, FigureCount> f{};
};

// "Rounded": stored as its "0.00" text.
double r2(double v) { return format00(v).toDouble(); }
double num(const QVariant& v) { return v.isNull() ? 0.0 : v.toDouble(); }

enum Fee { Sewage, Sanitation, Fire, LateFee, Removal, FeeCount };

class Sheet {
public:
    QList<Row> rows;
    int feeRow[FeeCount] = {-1, -1, -1, -1, -1};

    int append(const QString& sm, double sh)
    {
        Row r;
        r.sm = sm;
        r.sh = sh;
        rows.append(r);
        return int(rows.size()) - 1;
    }
    int typeRow(const QString& code) const
    {
        for (int i = 0; i < rows.size(); ++i)
            if (!rows[i].ysxz.isEmpty() && rows[i].ysxz == code)
                return i;
        return -1;
    }
    void addFee(Fee fee, Figure figure, double amount)
    {
        if (feeRow[fee] >= 0)
            rows[feeRow[fee]].f[figure] += amount;
    }
};

// A group of a grouped pass: its type code and its figures.
struct Group {
    QString type;
    QVariantList v; // v[0] is the first figure
    double at(int i) const { return num(v.value(i)); }
};
QList<Group> groupsOf(const QList<SummedGroup>& summed)
{
    QList<Group> out;
    for (const SummedGroup& g : summed)
        out.append({g.keys.value(0).toString().trimmed(), g.sums});
    return out;
}

// The sums a sale adds: volume, sewage, sanitation and fire.
const char* const kSales[] = {"BYYS", "WSCLF", "WSF", "XFJE"};
// The fee sums of collections and arrears, in Fee order.
const char* const kFeeSums[FeeCount] = {"WSCLF+WSCQF", "WSF+WSQF", "XFJE+XFQF", "ZNJ", "CZF"};

} // namespace

void WaterSalesReportCompute(Db& db, const QString& office, const QString& period, const QDate& today)
{
    const MonthRange month = MonthBounds(period);
    const int Y = month.year;
    const int M = month.month;
    const bool current = IsCurrentPeriod(period, today);
    const bool oneOffice = !office.isEmpty();
    const QDate yearStart(Y, 1, 1), yearEnd(Y + 1, 1, 1);
    // The office first: most rows of the other offices fail it before anything else is compared.
    const QString officeAnd = oneOffice ? QStringLiteral("BMDM=:o and ") : QString();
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

    // The month's bill rows are read once, every figure taken from them summed over its own rows
    // in the same pass: the sales, and the arrears of each age. They are sf in the current
    // period, else the month's archive, whose rows of the year also give that month's
    // year-to-date sales.
    enum Age { ThisYear, All, LastYear, AgeCount };
    const QString unpaid = QStringLiteral("SFBZ=0 and SSJE>0");
    const QString inMonth = current ? QString() : QStringLiteral("CBRQ>=:lo and CBRQ<:hi");
    const auto andMonth = [&](const QString& c) { return inMonth.isEmpty() ? c : inMonth + QStringLiteral(" and ") + c; };
    const QString aged[AgeCount] = {andMonth(unpaid + QStringLiteral(" and ZNYF<=:before")), andMonth(unpaid),
                                    andMonth(unpaid + QStringLiteral(" and ZNYF>:before and ZNYF<=:upto"))};
    const QString one = QStringLiteral("1"); // summed, it counts the rows
    QList<GroupedSum> billSums{{one, false, inMonth}};
    for (const char* c : kSales)
        billSums.append({QLatin1String(c), false, inMonth});
    if (!current) {
        billSums.append({one});
        for (const char* c : kSales)
            billSums.append({QLatin1String(c)});
    }
    for (int a = 0; a < AgeCount; ++a) {
        billSums.append({one, false, aged[a]});
        billSums.append({QStringLiteral("SSSL*SFDJ"), a == ThisYear, aged[a]});
        for (const char* fee : kFeeSums)
            billSums.append({QLatin1String(fee), false, aged[a]});
    }
    Binds billBinds = withOffice({{":before", M - 1}, {":upto", M + 11}});
    QString billWhere = QStringLiteral("1=1");
    if (!current) {
        billWhere = QStringLiteral("CBRQ>=:ys and CBRQ<:ye");
        billBinds.insert(QStringLiteral(":ys"), db.dateValue(yearStart));
        billBinds.insert(QStringLiteral(":ye"), db.dateValue(yearEnd));
        billBinds.insert(QStringLiteral(":lo"), db.dateValue(month.lower));
        billBinds.insert(QStringLiteral(":hi"), db.dateValue(month.upper));
    }
    const QList<Group> bills = groupsOf(SumGroups(db, {QStringLiteral("YSXZ")}, billSums,
                                                  current ? QStringLiteral("sf") : monthTable(QStringLiteral("dak"), M),
                                                  officeAnd + billWhere, billBinds));
    // Where each part of a bill group starts.
    const int salesAt = 0;
    const int yearSalesAt = current ? -1 : 1 + 4;
    const int agedAt = current ? 1 + 4 : 2 * (1 + 4);
    const auto ageAt = [&](int a) { return agedAt + a * (2 + FeeCount); };

    Sheet s;
    s.feeRow[Sewage] = s.append(QStringLiteral("污水处理费"), 90);
    s.feeRow[Sanitation] = s.append(QStringLiteral("卫生费"), 91);
    s.feeRow[Fire] = s.append(QStringLiteral("消防分摊费"), 52);

    // Sales: volume, sewage, sanitation and (one office) fire per type.
    QHash<QString, QList<double>> monthSales;
    for (const Group& g : bills) {
        if (g.at(salesAt) > 0)
            monthSales.insert(g.type, {g.at(salesAt + 1), g.at(salesAt + 2), g.at(salesAt + 3), g.at(salesAt + 4)});
    }
    for (const Type& type : types) {
        if (!monthSales.contains(type.code))
            continue;
        const QList<double> g = monthSales.value(type.code);
        const int i = s.append(type.sm, type.sh == 0 ? 48 : type.sh);
        Row& row = s.rows[i];
        row.sfdj = type.price;
        row.ysxz = type.code;
        row.f[CBSL] = g[0];
        row.f[BYSF] = g[0] * type.price.toDouble();
        if (current) {
            row.f[BNCBSL] = g[0];
            row.f[BNSF] = g[0] * type.price.toDouble();
        }
        for (Figure f : {BYSF, BNSF}) {
            if (f == BNSF && !current)
                continue;
            s.addFee(Sewage, f, g[1]);
            s.addFee(Sanitation, f, g[2]);
            if (oneOffice)
                s.addFee(Fire, f, g[3]);
        }
    }
    s.feeRow[LateFee] = s.append(QStringLiteral("违约金"), 93);
    s.feeRow[Removal] = s.append(QStringLiteral("拆装费"), 94);

    // Year-to-date sales from the archives of this year (the chosen month's archive of a past
    // period was read above).
    QHash<int, QList<Group>> yearSales;
    QList<GroupedSum> salesSums;
    for (const char* c : kSales)
        salesSums.append({QLatin1String(c)});
    for (int n = 1; n <= M; ++n) {
        if (n == M && !current) {
            for (const Group& g : bills)
                yearSales[M].append({g.type, g.v.mid(yearSalesAt + 1, 4)});
        } else {
            yearSales[n] = groupsOf(SumGroups(db, {QStringLiteral("YSXZ")}, salesSums, monthTable(QStringLiteral("dak"), n),
                                              officeAnd + QStringLiteral("CBRQ>=:ys and CBRQ<:ye"),
                                              withOffice({{":ys", db.dateValue(yearStart)}, {":ye", db.dateValue(yearEnd)}})));
        }
    }
    for (int n = 1; n <= M; ++n) {
        for (const Group& g : yearSales.value(n)) {
            const int i = s.typeRow(g.type);
            if (i < 0)
                continue;
            Row& row = s.rows[i];
            row.f[BNCBSL] += g.at(0);
            row.f[BNSF] = r2(row.f[BNCBSL] * row.sfdj.toDouble());
            s.addFee(Sewage, BNSF, g.at(1));
            s.addFee(Sanitation, BNSF, g.at(2));
            if (oneOffice)
                s.addFee(Fire, BNSF, g.at(3));
        }
    }

    // Collections: the three journals of every month of the year up to the chosen one, each read
    // once. The chosen month's give the month's figures, and all of them the year's.
    QList<GroupedSum> collectedSums{{QStringLiteral("SSSL")}, {QStringLiteral("SSSL*SFDJ")}};
    for (const char* fee : kFeeSums)
        collectedSums.append({QLatin1String(fee)});
    QHash<int, QList<Group>> collectedIn; // by month and journal: 3 x month + journal
    for (int n = 1; n <= M; ++n) {
        const MonthRange m = MonthOf(QDate(Y, n, 1));
        const Journal journals[3] = {{monthTable(QStringLiteral("yhht"), n), QStringLiteral("SFRQ"), QString()},
                                     {monthTable(QStringLiteral("xjk"), n), QStringLiteral("SFRQ"), QStringLiteral("SFYX is null")},
                                     {monthTable(QStringLiteral("tsda"), n), QStringLiteral("HDRQ"), QStringLiteral("HDBZ is not null")}};
        for (int j = 0; j < 3; ++j) {
            QString where = QStringLiteral("%1>=:lo and %1<:hi").arg(journals[j].dateColumn);
            if (!journals[j].validRows.isEmpty())
                where += QStringLiteral(" and ") + journals[j].validRows;
            collectedIn[3 * n + j] = groupsOf(SumGroups(db, {QStringLiteral("YSXZ")}, collectedSums, journals[j].table,
                                                        officeAnd + where,
                                                        withOffice({{":lo", db.dateValue(m.lower)}, {":hi", db.dateValue(m.upper)}})));
        }
    }
    auto collect = [&](int n, Figure amount, Figure volume) {
        for (int j = 0; j < 3; ++j) {
            for (const Group& g : collectedIn.value(3 * n + j)) {
                const int i = s.typeRow(g.type);
                if (i < 0)
                    continue;
                Row& row = s.rows[i];
                row.f[amount] = r2(row.f[amount] + g.at(1));
                row.f[volume] = r2(row.f[volume] + g.at(0));
                for (int fee = 0; fee < FeeCount; ++fee)
                    s.addFee(Fee(fee), amount, g.at(2 + fee));
            }
        }
    };
    collect(M, BYSSJE, BYSSSL);
    for (int n = 1; n <= M; ++n)
        collect(n, BNSSJE, BNSSSL);

    // Arrears of the month's bill rows, by age.
    for (const Group& g : bills) {
        if (g.at(ageAt(ThisYear)) == 0)
            continue;
        const int i = s.typeRow(g.type);
        if (i >= 0)
            s.rows[i].f[BNQFJE] = r2(s.rows[i].f[BNQFJE] + g.at(ageAt(ThisYear) + 1));
        for (int fee = 0; fee < FeeCount; ++fee) // also without a type row
            s.addFee(Fee(fee), BNQFJE, g.at(ageAt(ThisYear) + 2 + fee));
    }
    for (const Group& g : bills) {
        const int i = s.typeRow(g.type);
        if (g.at(ageAt(All)) == 0 || i < 0)
            continue;
        Row& row = s.rows[i];
        row.f[QBQFJE] = r2(row.f[QBQFJE] + g.at(ageAt(All) + 1));
        row.f[WNQFJE] = r2(row.f[QBQFJE] - row.f[BNQFJE]);
        for (int fee = 0; fee < FeeCount; ++fee) {
            Row& feeRow = s.rows[s.feeRow[fee]];
            feeRow.f[QBQFJE] += g.at(ageAt(All) + 2 + fee);
            feeRow.f[WNQFJE] = r2(feeRow.f[QBQFJE] - feeRow.f[BNQFJE]);
        }
    }
    for (const Group& g : bills) {
        const int i = s.typeRow(g.type);
        if (g.at(ageAt(LastYear)) == 0 || i < 0)
            continue;
        s.rows[i].f[SNQFJE] = r2(s.rows[i].f[SNQFJE] + g.at(ageAt(LastYear) + 1));
        for (int fee = 0; fee < FeeCount; ++fee)
            s.addFee(Fee(fee), SNQFJE, g.at(ageAt(LastYear) + 2 + fee));
    }

    // The fire-water amounts counted as volume at 1.38 per cubic metre.
    Row& fire = s.rows[s.feeRow[Fire]];
    fire.f[BYSSSL] = r2(fire.f[BYSSJE] / 1.38);
    fire.f[BNSSSL] = r2(fire.f[BNSSJE] / 1.38);

    auto isZero = [](const Row& r) {
        return r.f[BYSF] == 0 && r.f[BNSF] == 0 && r.f[BYSSJE] == 0 && r.f[BNSSJE] == 0 && r.f[QBQFJE] == 0;
    };
    QList<Row> kept;
    for (const Row& r : s.rows)
        if (!isZero(r))
            kept.append(r);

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
    if (oneOffice || !isZero(subtotal))
        kept.append(subtotal);
    kept.append(total);

    RebuildResultTable(db, QStringLiteral("kspb"), [&] {
        for (const Row& r : kept) {
            QList<QPair<QString, QVariant>> v{{"sm", r.sm}, {"sh", r.sh}};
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

} // namespace ravik
