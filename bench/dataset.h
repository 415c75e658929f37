#pragma once
// A deterministic synthetic utility for benchmarks: departments, water-use types, routes and one
// bill row per customer in sf, with readings, charges, arrears and payment states spread so that
// the late-fee settlement and the month-end find qualifying rows. The same count and seed always
// give the same rows.
#include "core/db/db.h"
#include "core/db/schema.h"
#include "core/text/money.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <cstdint>

namespace ravik::bench {

// splitmix64: the same sequence on every platform and library.
class DatasetRandom {
public:
    explicit DatasetRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return int(next() % std::uint64_t(n)); } // 0..n-1
    bool percent(int p) { return below(100) < p; }

private:
    std::uint64_t state_;
};

struct DatasetPlan {
    int customers = 1000;
    std::uint64_t seed = 20151019;
    QDate readingDay = QDate(2016, 5, 10); // the current month's reading date
};

struct DatasetStats {
    int rows = 0;
    int unpaid = 0;        // SFBZ 0 with something due
    int overdueLateFee = 0; // rows the daily late-fee settlement charges (ZNYF > 0, SKFS 1 or 2, SFBZ 0)
};

inline const QStringList& datasetDepartments() { static const QStringList d{"2", "3", "4"}; return d; }
inline constexpr int kDatasetRoutesPerDepartment = 99;
inline constexpr int kDatasetMetersPerRoute = 200;

namespace detail {

inline void throwOn(QSqlQuery& q, bool ok)
{
    if (ok)
        return;
    QString text = q.lastError().databaseText().trimmed();
    if (text.isEmpty())
        text = q.lastError().text();
    throw DbError(text);
}

struct WaterType {
    const char* code;
    const char* name;
    std::int64_t priceCents; // per cubic metre
    std::int64_t sewageCents; // per cubic metre
    std::int64_t securityCents; // per month
};

inline const WaterType kWaterTypes[] = {
    {"1", "居民", 150, 27, 800},
    {"2", "非居民", 280, 60, 1200},
    {"3", "特种", 450, 90, 1500},
};

inline double column(Money m) { return m.toDouble(); } // nearest double, for a floating column

} // namespace detail

// Departments "3" and "4" beside the seeded "2", the water-use types and the reading routes.
inline void ensureDatasetReferenceRows(Db& db)
{
    for (const QString& dept : datasetDepartments()) {
        if (db.scalar("select count(*) from BMJL where BMDM = :d", {{":d", dept}}).toInt() == 0) {
            db.exec("insert into BMJL (BMDM, BMMC, BMDH, BMDZ, BMFP, BMSBH, BMWYP, BMXJZYYH, BMDYBH, BMPGBH, BMFP1,"
                    " BMKKFP, BMKKDSP, BMWYFP, BMWYDSP, BMSM, BMXJDSP1, BMXJDSP2) values (:d, :n, '1234567', '地址',"
                    " '1', '1', '1', '666', '水表编号', '水表编号', '1', '1', '1', '1', '1', '营业', '1', '1')",
                    {{":d", dept}, {":n", QStringLiteral("营业所%1").arg(dept)}});
        }
        for (int route = 1; route <= kDatasetRoutesPerDepartment; ++route) {
            if (db.scalar("select count(*) from SFYUAN where BMDM = :d and XILU = :r", {{":d", dept}, {":r", route}})
                    .toInt() == 0)
                db.exec("insert into SFYUAN (XILU, CBYM, SM, BMDM) values (:r, :c, '城区', :d)",
                        {{":r", route}, {":c", QStringLiteral("抄表员%1").arg(route)}, {":d", dept}});
        }
    }
    for (const auto& t : detail::kWaterTypes) {
        if (db.scalar("select count(*) from YSXZK where YSXZ = :c", {{":c", QString::fromLatin1(t.code)}}).toInt() == 0)
            db.exec("insert into YSXZK (YSXZ, SZHY, SFDJ, FJFL, WSCLFL, SZYFL, AQFL, WSFL, SM, SH)"
                    " values (:c, :n, :p, 0, :s, 0, :a, 0, :n, :h)",
                    {{":c", QString::fromLatin1(t.code)}, {":n", QString::fromUtf8(t.name)},
                     {":p", detail::column(Money::fromCents(t.priceCents))},
                     {":s", detail::column(Money::fromCents(t.sewageCents))},
                     {":a", detail::column(Money::fromCents(t.securityCents))}, {":h", QString::fromLatin1(t.code).toInt()}});
    }
}

// Appends plan.customers bill rows to sf through one prepared statement. Runs inside the
// caller's transaction when one is open.
inline DatasetStats insertDatasetBillRows(Db& db, const DatasetPlan& plan)
{
    static const char* const kColumns[] = {
        "YHBH", "XLBH", "SBBH", "sbdz", "WJBH", "YHMC", "YHDZ", "YHDH", "LHRQ", "YSXZ", "YHXZ", "SKFS", "JBDS",
        "KHQC", "KHYH", "YHZH", "SWDJH", "SFDJ", "WSCLFL", "AQFL", "WSFL", "ZNJ", "ZNYF", "BYSF", "WSCLF", "WSCQF",
        "AQF", "AQQF", "WSF", "WSQF", "SSJE", "SFRQ", "SFBZ", "KPBZ", "SYXD", "BYXD", "LSGW", "SYYS", "BYYS",
        "CBRQ", "SBKJ", "CBBZ", "QFSL", "SSSL", "WFXZ", "SELE", "BMDM", "sjhm", "FPBH"};
    constexpr int n = int(sizeof(kColumns) / sizeof(kColumns[0]));
    // On the server, rows go in batches of one multi-row statement (fewer round trips); the rest,
    // and every row on SQLite, one by one. Both statements are prepared once.
    const int kBatch = db.backend() == Backend::Postgres ? 100 : 1;
    QStringList cols, marks;
    for (const char* c : kColumns) {
        cols << QString::fromLatin1(c);
        marks << QStringLiteral("?");
    }
    const QString row = QLatin1Char('(') + marks.join(',') + QLatin1Char(')');
    const QString insert = QStringLiteral("insert into sf (%1) values ").arg(cols.join(','));
    QSqlQuery batch(db.handle()), single(db.handle());
    detail::throwOn(batch, batch.prepare(insert + QStringList(kBatch, row).join(',')));
    detail::throwOn(single, single.prepare(insert + row));
    QList<QVariant> pending;
    pending.reserve(kBatch * n);
    const auto flush = [&](bool all) {
        while (pending.size() >= kBatch * n || (all && !pending.isEmpty())) {
            const bool full = pending.size() >= kBatch * n;
            QSqlQuery& q = full ? batch : single;
            const int count = full ? kBatch * n : n;
            for (int c = 0; c < count; ++c)
                q.bindValue(c, pending[c]);
            detail::throwOn(q, q.exec());
            pending.remove(0, count);
        }
    };

    DatasetRandom rnd(plan.seed);
    DatasetStats stats;
    const int departments = int(datasetDepartments().size());
    const QVariant nullText(QMetaType::fromType<QString>());
    const QVariant nullDate = db.dateValue(QDate());
    for (int i = 0; i < plan.customers; ++i) {
        const QString dept = datasetDepartments()[i % departments];
        const int k = i / departments; // position within the department
        const int route = 1 + (k / kDatasetMetersPerRoute) % kDatasetRoutesPerDepartment;
        const int position = 1 + k % kDatasetMetersPerRoute;
        const auto& type = detail::kWaterTypes[rnd.below(10) < 7 ? 0 : rnd.percent(70) ? 1 : 2];

        int skfs = 2;
        const int method = rnd.below(100);
        if (method < 20) skfs = 1;
        else if (method < 30) skfs = 3;
        else if (method < 34) skfs = 4;
        else if (method < 37) skfs = 9;
        else if (method < 38) skfs = 7;
        else if (method < 39) skfs = 11;
        else if (method < 40) skfs = 12;

        const bool read = !rnd.percent(5);
        const int lastReading = rnd.below(5000);
        const int volume = read ? rnd.below(60) : 0;
        const int overdueMonths = rnd.percent(35) ? 1 + rnd.below(6) : 0;
        const int arrearsVolume = overdueMonths > 0 ? (5 + rnd.below(40)) * overdueMonths : 0;
        const int billed = volume + arrearsVolume;

        const Money price = Money::fromCents(type.priceCents);
        const Money sewageRate = Money::fromCents(type.sewageCents);
        const Money security = Money::fromCents(type.securityCents);
        const Money sanitation = Money::fromCents(1000);
        const Money waterFee = price * volume;
        const Money sewage = sewageRate * volume;
        const Money sewageArrears = sewageRate * arrearsVolume;
        const Money securityArrears = security * overdueMonths;
        const Money sanitationArrears = sanitation * overdueMonths;
        const Money lateFee = overdueMonths > 0 ? Money::fromCents(100 * overdueMonths + rnd.below(300)) : Money();
        const Money due = price * billed + lateFee + security + securityArrears + sewage + sewageArrears + sanitation
                          + sanitationArrears;

        int sfbz = 0;
        const int state = rnd.below(100);
        if (state < 20) sfbz = 2;
        else if (state < 28 && skfs == 1) sfbz = 1;
        else if (state < 31) sfbz = 9;
        const bool paid = sfbz != 0;
        if (!paid && !due.isZero())
            ++stats.unpaid;
        if (!paid && overdueMonths > 0 && (skfs == 1 || skfs == 2))
            ++stats.overdueLateFee;

        const QString meter = QStringLiteral("%1").arg(k + 1, 6, 10, QLatin1Char('0'));
        const QString mobile = rnd.percent(60) ? QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')) : QString();
        const QDate opened = QDate(2000, 1, 1).addDays(rnd.below(5800));
        const QDate paidOn = plan.readingDay.addDays(1 + rnd.below(15));
        const bool bank = skfs == 1 || skfs == 3 || skfs == 4;

        const QVariant values[n] = {
            QStringLiteral("%1%2").arg(route, 3, 10, QLatin1Char('0')).arg(position, 6, 10, QLatin1Char('0')),
            route, meter, QStringLiteral("幸福路%1号表井").arg(k + 1), position,
            QStringLiteral("用户%1").arg(i + 1), QStringLiteral("幸福路%1号").arg(k + 1),
            QStringLiteral("0%1").arg(5550000 + i % 1000000), db.dateValue(opened), QString::fromLatin1(type.code),
            rnd.percent(80) ? 2 : 1, skfs, 0,
            bank ? QStringLiteral("用户%1").arg(i + 1) : QString(), bank ? QStringLiteral("999") : QString(),
            bank ? QStringLiteral("6222%1").arg(i, 12, 10, QLatin1Char('0')) : QString(), QStringLiteral("YH"),
            detail::column(price), detail::column(sewageRate), detail::column(security), detail::column(sanitation),
            detail::column(lateFee), overdueMonths, detail::column(waterFee), detail::column(sewage),
            detail::column(sewageArrears), detail::column(security), detail::column(securityArrears),
            detail::column(sanitation), detail::column(sanitationArrears), detail::column(due),
            paid ? db.dateValue(paidOn) : nullDate, sfbz, paid ? 1 : 0,
            lastReading, read ? lastReading + volume : -1, 50, rnd.below(60), volume,
            db.dateValue(plan.readingDay), 15, read ? 3 : 0, arrearsVolume, billed, QStringLiteral("1"), 0, dept,
            mobile, paid ? QStringLiteral("%1").arg(1000000 + i, 7, 10, QLatin1Char('0')) : nullText,
        };
        for (const QVariant& v : values)
            pending << v;
        flush(false);
        ++stats.rows;
    }
    flush(true);
    return stats;
}

// A month of payments for the bill rows present: every row paid once on `day`, by bank, at the
// counter or by collection, each journal holding rows of every office ((rid/3)%3 picks it).
inline void fillDatasetJournals(Db& db, const QDate& day)
{
    const int m = day.month();
    const QString money = QStringLiteral("XLBH,SBBH,YSXZ,BMDM,SSSL,SFDJ,WSF,WSQF,WSFL,WSZNJ,AQF,AQQF,AQZNJ,WSCLF,WSCQF,"
                                         "WSCZNJ,CZF,FJF,XFJE,XFQF,SSJE,ZNJ");
    const Binds on{{QStringLiteral(":d"), db.dateValue(day)}};
    Transaction t(db);
    db.exec(QStringLiteral("insert into %1 (%2,SFRQ,ZZBZ,KHYH) select %2,:d,'V',KHYH from sf where ")
                    .arg(monthTable(QStringLiteral("yhht"), m), money)
                + QStringLiteral("(rid/3)%3=0"),
            on);
    db.exec(QStringLiteral("insert into %1 (%2,SFRQ,ZRYH) select %2,:d,KHYH from sf where ")
                    .arg(monthTable(QStringLiteral("xjk"), m), money)
                + QStringLiteral("(rid/3)%3=1"),
            on);
    db.exec(QStringLiteral("insert into %1 (%2,HDRQ,HDBZ,ZRYH) select %2,:d,1,KHYH from sf where ")
                    .arg(monthTable(QStringLiteral("tsda"), m), money)
                + QStringLiteral("(rid/3)%3=2"),
            on);
    t.commit();
}

// The whole data set in one transaction: reference rows, then the bill rows.
inline DatasetStats makeDataset(Db& db, const DatasetPlan& plan)
{
    Transaction t(db);
    ensureDatasetReferenceRows(db);
    const DatasetStats stats = insertDatasetBillRows(db, plan);
    t.commit();
    return stats;
}

// The end of a month: the bill rows, and the month's journals filled as fillDatasetJournals
// fills them on the reading day (a third of the customers paid at the counter, the others by
// bank and by collection), the counter's rows carrying the invoice numbers and stations a
// payment's checks look at. Returns the counter journal's rows beside the bill rows' figures.
struct EndOfMonthStats {
    DatasetStats bills;
    int counterRows = 0;
};
inline EndOfMonthStats makeEndOfMonthDataset(Db& db, const DatasetPlan& plan)
{
    EndOfMonthStats stats;
    stats.bills = makeDataset(db, plan);
    fillDatasetJournals(db, plan.readingDay);
    const QString counter = monthTable(QStringLiteral("xjk"), plan.readingDay.month());
    // Invoice numbers of seven digits from 2000000 up, two stations, one operator.
    db.exec(QStringLiteral("update %1 set FPBH=cast(2000000+rid as varchar(7)), SZCZ=1+rid%2, SKY='收费员'").arg(counter));
    stats.counterRows = db.scalar(QStringLiteral("select count(*) from %1").arg(counter)).toInt();
    return stats;
}

} // namespace ravik::bench
