#include "tests/simulation/simulation.h"

#include "accounts/fire_meters.h"
#include "accounts/manual_reading.h"
#include "accounts/reading_review.h"
#include "charging/cash_payment.h"
#include "charging/cash_report.h"
#include "core/ui/record_store.h"
#include "charging/counter_station.h"
#include "charging/basket_payment.h"
#include "charging/late_fees.h"
#include "charging/payment_cancellation.h"
#include "collection/bank_returns.h"
#include "collection/bank_text_files.h"
#include "collection/sent_files.h"
#include "collection/collection_bookkeeping.h"
#include "collection/coop_collection_files.h"
#include "collection/debit_files.h"
#include "collection/unit_payment_disk.h"
#include "core/month_end/month_end.h"
#include "core/platform/clock.h"
#include "core/platform/program_folder.h"
#include "core/text/gbk.h"
#include "core/util/user_error.h"
#include "tests/support/child_process.h"

#include <QCoreApplication>
#include <sys/wait.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <array>
#include <atomic>
#include <cmath>
#include <sqlite3.h>
#include <sys/stat.h>

namespace ravik::sim {

namespace {

const QStringList kDepartments{"2", "3"};
constexpr int kRoutes = 4;

struct Bank {
    const char* code;
    const char* name;
};
// Two branches of one format (one file name a day) and a bank of each other format the debit
// files are written in.
const Bank kBanks[] = {{"301", "邮政储蓄银行"}, {"302", "邮政储蓄银行城东"}, {"401", "中国银行"}, {"601", "建设银行"},
                       {"602", "工商银行"},     {"603", "农村信用社"},     {"604", "农业银行"}};

qint64 cents(const QVariant& v)
{
    return qint64(std::llround(v.toDouble() * 100.0));
}


// Charge states in which the bill row still owes its SSJE: unpaid, out at the bank, in collection.
bool owes(const QVariant& sfbz)
{
    return sfbz.isNull() || sfbz.toInt() == 0 || sfbz.toInt() == 6 || sfbz.toInt() == 7;
}


// What tells a file read earlier from the one there now: size, times and inode.
QString fileStamp(const struct stat& st)
{
    return QStringLiteral("%1|%2.%3|%4.%5|%6")
        .arg(qint64(st.st_size))
        .arg(qint64(st.st_mtim.tv_sec))
        .arg(qint64(st.st_mtim.tv_nsec))
        .arg(qint64(st.st_ctim.tv_sec))
        .arg(qint64(st.st_ctim.tv_nsec))
        .arg(quint64(st.st_ino));
}

// The checked tables are read a stretch of this many rids at a time.
constexpr qint64 kStretch = 256;

// SQLite: sim_row_stamp(v1, …), a 40-bit digest of a row's values and their types, so that the
// sum over a stretch of rows moves when any value of it does (and stays clear of overflow).
void rowStampFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    quint64 h = 1469598103934665603ull;
    const auto mix = [&h](const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    };
    for (int i = 0; i < argc; ++i) {
        const int type = sqlite3_value_type(argv[i]);
        mix(&type, sizeof type);
        if (type == SQLITE_INTEGER) {
            const sqlite3_int64 v = sqlite3_value_int64(argv[i]);
            mix(&v, sizeof v);
        } else if (type == SQLITE_FLOAT) {
            const double v = sqlite3_value_double(argv[i]);
            mix(&v, sizeof v);
        } else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
            const void* bytes = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(argv[i])) : sqlite3_value_blob(argv[i]);
            const int n = sqlite3_value_bytes(argv[i]);
            mix(&n, sizeof n);
            mix(bytes, size_t(n));
        }
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    sqlite3_result_int64(context, sqlite3_int64(h >> 24));
}

} // namespace

Simulation::Simulation(const test::TestDatabase& database, const QString& programFolder, Options options)
    : database_(database), folder_(programFolder), options_(std::move(options)), rnd_(options_.seed),
      itemPickRnd_(options_.seed ^ 0x6974656d7069636bull)
{
    workstations_ = {{QStringLiteral("一号机"), folder_}, {QStringLiteral("二号机"), folder_}, {QStringLiteral("三号机"), folder_ + QStringLiteral("st3/")}};
    for (size_t i = 0; i < workstations_.size(); ++i) {
        QDir().mkpath(workstations_[i].folder);
        stations_.push_back(database_.open());
    }
    if (db(0).backend() == Backend::Sqlite) {
        const QVariant handle = db(0).handle().driver()->handle();
        if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0
            || sqlite3_create_function(*static_cast<sqlite3* const*>(handle.constData()), "sim_row_stamp", -1,
                                       SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, rowStampFunction, nullptr, nullptr) != SQLITE_OK)
            throw DbError(QStringLiteral("sim_row_stamp not given"));
    }
    createUtility();
    createCounterSetUp();
}

Simulation::~Simulation()
{
    SetThisStationName(QString());
    setProgramFolder(folder_);
}

void Simulation::enterStation(int station)
{
    if (station == working_)
        return;
    working_ = station;
    setProgramFolder(workstations_[size_t(station)].folder);
    SetThisStationName(workstations_[size_t(station)].name);
}

int Simulation::stationNamed(const QString& name) const
{
    for (size_t i = 0; i < workstations_.size(); ++i)
        if (workstations_[i].name == name)
            return int(i);
    return -1;
}

QStringList Simulation::programFolders() const
{
    QStringList out;
    for (const Workstation& w : workstations_)
        if (!out.contains(w.folder))
            out << w.folder;
    return out;
}

QStringList Simulation::txtFolders() const
{
    QStringList out;
    for (const QString& f : programFolders())
        out << QFileInfo(f + "txt").absoluteFilePath();
    return out;
}

QString Simulation::today() const
{
    return day_.toString(QStringLiteral("yyyy-MM-dd"));
}

QString Simulation::department()
{
    return kDepartments[below(int(kDepartments.size()))];
}

// ---------------------------------------------------------------------------------------------
// The utility

void Simulation::createUtility()
{
    Db& d = db(0);
    bench::ensureDatasetReferenceRows(d);
    Transaction t(d);
    d.exec("delete from sf");
    d.exec("delete from BANKCODE");
    for (const Bank& b : kBanks)
        d.exec("insert into BANKCODE (CODE, BANKNAME, ZRYH, ZRZH, SM) values (:c, :n, :c, :z, '银行划款')",
               {{":c", QString::fromLatin1(b.code)}, {":n", QString::fromUtf8(b.name)}, {":z", QStringLiteral("8800%1").arg(b.code)}});
    // Far apart so that the two stations' invoice and receipt numbers never meet within a run.
    for (const QString& dept : kDepartments)
        d.exec("update BMJL set BMFP=:a, BMFP1=:b, BMXJDSP1=:c, BMXJDSP2=:e, BMXJZYYH='100' where BMDM=:d",
               {{":a", dept + "00001"}, {":b", dept + "50001"}, {":c", dept + "00001"}, {":e", dept + "50001"}, {":d", dept}});

    bench::DatasetRandom r(options_.seed ^ 0x5A5A5A5A);
    const QDate read = options_.start.addDays(-options_.start.day() + 5);
    for (int di = 0; di < kDepartments.size(); ++di) {
        const QString dept = kDepartments[di];
        for (int n = 1; n <= options_.customersPerDepartment; ++n) {
            const QString meter = QStringLiteral("%1%2").arg(dept).arg(n, 5, 10, QLatin1Char('0'));
            const int route = 1 + (n - 1) % kRoutes;
            const bool bank = r.percent(40);
            const Bank& b = kBanks[r.below(3)];
            const double price = r.percent(70) ? 1.5 : 2.8;
            const bool isRead = r.percent(70);
            const int last = 100 + r.below(3000);
            const int volume = isRead ? r.below(40) : 0;
            const int overdue = r.percent(30) ? 1 + r.below(3) : 0;
            const int arrears = overdue ? (5 + r.below(20)) * overdue : 0;
            const int billed = volume + arrears;
            const double lateFee = overdue ? double(100 * overdue + r.below(200)) / 100.0 : 0.0;
            const qint64 due = qint64(std::llround(billed * price * 100)) + qint64(std::llround(lateFee * 100));
            d.exec("insert into sf (YHBH, XLBH, SBBH, WJBH, YHMC, YHDZ, YSXZ, YHXZ, SKFS, KHQC, KHYH, YHZH, SFDJ, ZNJ, ZNYF,"
                   " SSJE, SFBZ, SYXD, BYXD, LSGW, SYYS, BYYS, CBRQ, CBBZ, QFSL, SSSL, BYSF, BMDM)"
                   " values (:yhbh, :route, :meter, :pos, :name, '东街', '1', 1, :skfs, :khqc, :khyh, :yhzh, :price, :znj,"
                   " :znyf, :due, 0, :last, :byxd, 100, 10, :vol, :cbrq, :cbbz, :arrears, :billed, :water, :dept)",
                   {{":yhbh", dept + QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0'))},
                    {":route", route},
                    {":meter", meter},
                    {":pos", n},
                    {":name", QStringLiteral("用户%1").arg(meter)},
                    {":skfs", bank ? 1 : 2},
                    {":khqc", QStringLiteral("户名%1").arg(meter)},
                    {":khyh", bank ? QVariant(QString::fromLatin1(b.code)) : QVariant(QMetaType(QMetaType::QString))},
                    {":yhzh", bank ? QVariant(QStringLiteral("6221%1").arg(meter.toLongLong() * 7919, 15, 10, QLatin1Char('0')))
                                   : QVariant(QMetaType(QMetaType::QString))},
                    {":price", price},
                    {":znj", lateFee},
                    {":znyf", overdue},
                    {":due", double(due) / 100.0},
                    {":last", last},
                    {":byxd", isRead ? last + volume : -1},
                    {":vol", volume},
                    {":cbrq", d.dateValue(read)},
                    {":cbbz", isRead ? 3 : 0},
                    {":arrears", arrears},
                    {":billed", billed},
                    {":water", volume * price},
                    {":dept", dept}});
        }
    }
    // Some debit customers of each department bank with the construction bank, the commercial
    // bank, the credit cooperative or the agricultural bank.
    d.exec("update sf set KHYH=case mod(WJBH, 8) when 1 then '601' when 2 then '602' when 3 then '603' else '604' end"
           " where SKFS=1 and KHYH is not null and mod(WJBH, 8) between 1 and 4");
    // Two fire meters a department on route 1, each with three ordinary meters of the route
    // attached; their water is shared out over those that are unpaid.
    for (const QString& dept : kDepartments) {
        for (int k = 1; k <= 2; ++k) {
            const QString fire = dept + QStringLiteral("900%1%2").arg(k).arg(0);
            const int volume = 10 + r.below(20);
            d.exec("insert into sf (YHBH, XLBH, SBBH, WJBH, YHMC, YHDZ, YSXZ, YHXZ, SKFS, SFDJ, SSJE, SFBZ, SYXD, BYXD,"
                   " LSGW, BYYS, CBRQ, CBBZ, SSSL, BYSF, ZNYF, BMDM) values (:yhbh, 1, :m, 0, '消防', '东街', '1', 3, 2, 2, :due,"
                   " 0, 100, :byxd, 100, :vol, :cbrq, 3, :vol, :due, 0, :dept)",
                   {{":yhbh", dept + QStringLiteral("9900000%1").arg(k)}, {":m", fire}, {":due", volume * 2.0},
                    {":byxd", 100 + volume}, {":vol", volume}, {":cbrq", d.dateValue(read)}, {":dept", dept}});
            d.exec("update sf set XFSB=:f where BMDM=:d and XLBH=1 and YHXZ<>3 and WJBH between :a and :b",
                   {{":f", fire}, {":d", dept}, {":a", (k - 1) * 12 + 1}, {":b", (k - 1) * 12 + 12}});
        }
    }
    // Surcharges on some rows, charged from their next reading: a sewage rate, a security fee,
    // a base volume.
    d.exec("update sf set WSCLFL=0.8 where YHXZ<>3 and mod(WJBH, 4)=1");
    d.exec("update sf set AQFL=2 where YHXZ<>3 and SKFS=2 and mod(WJBH, 5)=0");
    d.exec("update sf set JBDS=5 where YHXZ<>3 and mod(WJBH, 7)=0");
    // The month-end charges late fees on the water (5 % of it, at least 1.00), the sewage, the
    // sanitation and the security arrears.
    for (const char* kind : {"水费滞纳金", "排污费滞纳金", "卫生费滞纳金", "治安费滞纳金"})
        d.exec("update base set MT='是' where SM=:s", {{":s", QString::fromUtf8(kind)}});
    d.exec("update base set MT='5' where SM='滞纳金率'");
    t.commit();
    if (d.backend() == Backend::Postgres) {
        // A commit the server refuses, as a deferred check would, while the flag table holds a row.
        d.exec("create table simrefuse (n integer)");
        d.exec("create function sim_refuse_at_commit() returns trigger language plpgsql as $$ begin "
               "if exists (select 1 from simrefuse) then raise exception 'refused at commit by the simulation'; end if; "
               "return new; end $$");
        d.exec("create constraint trigger sim_refuse_at_commit after update on sf deferrable initially deferred "
               "for each row execute function sim_refuse_at_commit()");
    }
    createCollectionPayers();
}

// ---------------------------------------------------------------------------------------------
// The operations

std::vector<Simulation::Step> Simulation::mix()
{
    // name, kind, weight
    struct Entry {
        Step step;
        int weight;
    };
    std::vector<Entry> all{
        {{"pay", Kind::Plain, [this] { return pay(below(2)); }}, 30},
        {{"pay-race", Kind::Race, [this] { return payRace(); }}, 4},
        {{"cancel", Kind::Plain, [this] { return cancel(false); }}, 8},
        {{"cancel-after-month-end", Kind::Plain, [this] { return cancel(true); }}, 3},
        {{"cancel-unit-disk-after-month-end", Kind::Plain, [this] { return cancel(true, true); }}, 1},
        {{"cancel-unit-disk", Kind::Plain, [this] { return cancel(false, true); }}, 1},
        {{"reading", Kind::Reading, [this] { return reading(false, false); }}, 8},
        {{"reading-paid", Kind::Reading, [this] { return reading(false, true); }}, 3},
        {{"review-edit", Kind::Reading, [this] { return reviewEdit(false); }}, 3},
        {{"review-edit-paid", Kind::Reading, [this] { return reviewEdit(true); }}, 2},
        {{"stale-reading", Kind::Reading, [this] { return reading(true, true); }}, 3},
        {{"fire-share", Kind::Transfer, [this] { return fireShare(false); }}, 2},
        {{"fire-undo", Kind::Transfer, [this] { return fireShare(true); }}, 1},
        {{"number-edit", Kind::Plain, [this] { return numberEdit(false); }}, 2},
        {{"number-edit-taken", Kind::Plain, [this] { return numberEdit(true); }}, 2},
        {{"debit-file", Kind::Plain, [this] { return debitFile(anyStation(), DebitChoice::OneFilePerName); }}, 6},
        {{"debit-file-branches", Kind::Plain, [this] { return debitFile(anyStation(), DebitChoice::AnyWaiting); }}, 3},
        {{"debit-file-idle", Kind::Plain, [this] { return debitFile(anyStation(), DebitChoice::Idle); }}, 1},
        {{"debit-race", Kind::Race, [this] { return debitRace(); }}, 2},
        {{"debit-race-stations", Kind::Race, [this] { return debitRaceStations(); }}, 2},
        {{"debit-delivered", Kind::Plain, [this] { return debitDelivered(); }}, 3},
        {{"debit-killed-writing", Kind::Plain, [this] { return debitKilled("writing"); }}, 1},
        {{"debit-killed-after-commit", Kind::Plain, [this] { return debitKilled("rename"); }}, 1},
        {{"late-fees-killed", Kind::Charging, [this] { return killedRun("late-fees"); }}, 1},
        {{"bookkeeping-killed", Kind::Reading, [this] { return killedRun("bookkeeping"); }}, 1},
        {{"unit-disk-killed", Kind::Plain, [this] { return killedRun("unit-disk"); }}, 1},
        {{"coop-send-killed", Kind::Plain, [this] { return killedRun("coop-send"); }}, 1},
        {{"return-killed", Kind::Plain, [this] { return killedRun("return"); }}, 2},
        {{"basket-killed", Kind::Plain, [this] { return killedRun("basket"); }}, 1},
        {{"return", Kind::Plain, [this] { return postReturn(); }}, 8},
        {{"old-return", Kind::Plain, [this] { return postOldReturnAgain(); }}, 3},
        {{"damaged-return", Kind::Plain, [this] { return postDamagedReturn(); }}, 1},
        {{"return-refusals-apart", Kind::Plain, [this] { return postRefusalsApart(); }}, 2},
        {{"return-hand-edited", Kind::Plain, [this] { return postHandEditedReturn(); }}, 2},
        {{"late-fees-again", Kind::Charging, [this] { return lateFees(); }}, 1},
        {{"late-fees-race", Kind::Race, [this] { return lateFeesRace(); }}, 1},
        {{"return-all", Kind::Plain, [this] { return returnAll(); }}, 1},
        {{"month-end-again", Kind::MonthEnd, [this] { return monthEndAgain(false); }}, 1},
        {{"month-end-again-read", Kind::MonthEnd, [this] { return monthEndAgain(true); }}, 1},
        // Counter and customers.
        {{"basket", Kind::Plain, [this] { return payBasket(below(2), false); }}, 4},
        {{"basket-stale", Kind::Plain, [this] { return payBasket(below(2), true); }}, 2},
        {{"basket-race", Kind::Race, [this] { return payBasketRace(); }}, 2},
        {{"invoice-batch", Kind::Plain, [this] { return printBatch(Batch::Invoice, false); }}, 3},
        {{"invoice-batch-printer-fails", Kind::Plain, [this] { return printBatch(Batch::Invoice, true); }}, 1},
        {{"invoice-reprint", Kind::Plain, [this] { return reprint(Batch::Invoice); }}, 2},
        {{"receipt-batch", Kind::Plain, [this] { return printBatch(Batch::Receipt, false); }}, 3},
        {{"receipt-batch-printer-fails", Kind::Plain, [this] { return printBatch(Batch::Receipt, true); }}, 1},
        {{"receipt-reprint", Kind::Plain, [this] { return reprint(Batch::Receipt); }}, 2},
        {{"invoice-batch-race", Kind::Race, [this] { return printBatchRace(Batch::Invoice); }}, 1},
        {{"receipt-batch-race", Kind::Race, [this] { return printBatchRace(Batch::Receipt); }}, 1},
        {{"invoice-batch-killed", Kind::Plain, [this] { return printBatchKilled(Batch::Invoice); }}, 1},
        {{"receipt-batch-killed", Kind::Plain, [this] { return printBatchKilled(Batch::Receipt); }}, 1},
        {{"register", Kind::Reading, [this] { return registerCustomer(false); }}, 2},
        {{"register-taken-meter", Kind::Reading, [this] { return registerCustomer(true); }}, 1},
        {{"customer-edit", Kind::Plain, [this] { return editCustomer(false); }}, 3},
        {{"customer-edit-stale", Kind::Plain, [this] { return editCustomer(true); }}, 1},
        {{"modification-reading-bank-paid", Kind::Reading, [this] { return modificationReading(1); }}, 1},
        {{"modification-reading-paid", Kind::Reading, [this] { return modificationReading(2); }}, 1},
        {{"modification-reading-sent", Kind::Reading, [this] { return modificationReading(6); }}, 1},
        {{"modification-reading-collection", Kind::Reading, [this] { return modificationReading(7); }}, 1},
        {{"handheld-dispatch", Kind::Plain, [this] { return handheldDispatch(false); }}, 1},
        {{"handheld-read-back", Kind::Reading, [this] { return handheldReadBack(); }}, 2},
        {{"handheld-fire-share", Kind::Reading, [this] { return handheldShareRoute("xfje"); }}, 1},
        {{"handheld-carried-share", Kind::Reading, [this] { return handheldShareRoute("xfqf"); }}, 1},
        {{"modification-unread", Kind::Reading, [this] { return modificationUnread(); }}, 1},
        {{"reading-fire-share", Kind::Reading, [this] { return readingFireShare(); }}, 1},
        {{"reading-dispatched", Kind::Reading, [this] { return readingDispatched(); }}, 1},
        {{"pay-fire-share", Kind::Plain, [this] { return payFireShare(); }}, 1},
        // Collection.
        {{"bookkeeping", Kind::Reading, [this] { return collectionBookkeeping(1); }}, 3},
        {{"bookkeeping-twice", Kind::Reading, [this] { return collectionBookkeeping(2); }}, 1},
        {{"bookkeeping-race", Kind::Reading, [this] { return collectionBookkeepingRace(); }}, 1},
        {{"collection-add", Kind::Plain, [this] { return collectionAdd(); }}, 2},
        {{"collection-split", Kind::Plain, [this] { return collectionSplit(); }}, 2},
        {{"collection-item-deleted", Kind::Plain, [this] { return collectionItemDeleted(); }}, 2},
        {{"collection-receipt", Kind::Plain, [this] { return collectionReceipt(false); }}, 3},
        {{"collection-receipt-marked", Kind::Plain, [this] { return collectionReceipt(true); }}, 1},
        {{"collection-receipt-race", Kind::Race, [this] { return collectionReceiptRace(); }}, 1},
        {{"collection-paid-meanwhile", Kind::Plain, [this] { return collectionPaidMeanwhile(); }}, 1},
        {{"coop-send", Kind::Plain, [this] { return coopSend(); }}, 2},
        {{"coop-return", Kind::Plain, [this] { return coopReturn(false); }}, 2},
        {{"coop-return-again", Kind::Plain, [this] { return coopReturn(true); }}, 1},
        {{"unit-disk", Kind::Plain, [this] { return unitPaymentDisk(false); }}, 2},
        {{"unit-disk-race", Kind::Race, [this] { return unitPaymentDisk(true); }}, 1},
    };
    // PostgreSQL can lose the answer to a COMMIT; SQLite runs inside the program.
    if (db(0).backend() == Backend::Postgres)
        for (const char* op : {"pay", "basket", "cancel", "debit-file", "bookkeeping"})
            all.push_back({{QString::fromLatin1(op) + QStringLiteral("-lost-commit"), Kind::Plain,
                            [this, op] { return lostCommit(QString::fromLatin1(op)); }},
                           1});
    std::vector<Step> out;
    for (const Entry& e : all) {
        if (options_.without.contains(e.step.name))
            continue;
        for (int i = 0; i < e.weight; ++i)
            out.push_back(e.step);
    }
    return out;
}

QString Simulation::pay(int station)
{
    Db& d = db(station);
    const QString dept = department();
    const bool anyRow = below(10) == 0; // now and then a row the counter must refuse
    const QStringList rids = test::sortedTexts(
        d, anyRow ? QStringLiteral("select rid from sf where BMDM=:d") : QStringLiteral("select rid from sf where BMDM=:d and SFBZ=0 and SSJE>0 and SKFS=2"),
        {{":d", dept}});
    if (rids.isEmpty())
        return QStringLiteral("pay: nothing to pay in %1").arg(dept);
    std::vector<qint64> ids;
    for (const QString& r : rids)
        ids.push_back(r.toLongLong());
    std::sort(ids.begin(), ids.end());
    const qint64 rid = ids[size_t(below(int(ids.size())))];
    QSqlQuery q = d.query("select * from sf where rid=:r", {{":r", rid}});
    q.next();
    const CashPaymentInput in = cashPayment(d, station, dept, q, below(8) == 0 ? QStringLiteral("现金支票") : QStringLiteral("现金收费"));
    current_ = QStringLiteral("pay st%1 %2 %3").arg(station + 1).arg(in.bill.value("SBBH").toString().trimmed(), in.tendered);
    armLostCommit();
    const CommittedPayment p = CommitCashPayment(d, in);
    return current_ + QStringLiteral(" invoice %1").arg(p.journalInvoices);
}

CashPaymentInput Simulation::cashPayment(Db& d, int station, const QString& dept, QSqlQuery& q, const QString& kind)
{
    CashPaymentInput in;
    in.bill = ChargeRow::fromRecord(q.record());
    q.finish();
    in.station = LoadCounterStation(d, dept, station == 0 ? QStringLiteral("一号机") : QStringLiteral("二号机"));
    in.tendered = AmountDue(in.bill).format00();
    in.paymentKind = kind;
    in.invoiceBox = in.station.invoiceNo;
    in.receiptBox = in.station.receiptNo;
    in.businessDate = day_;
    in.invoicePrinter = "0";
    in.receiptPrinter = "0";
    in.departmentCode = dept;
    in.operatorName = QStringLiteral("收费员%1").arg(station + 1);
    in.operatorCode = QStringLiteral("0%1").arg(station + 1);
    in.now = Clock::instance().now();
    return in;
}

QString Simulation::payRace()
{
    const QString dept = department();
    const QStringList meters = test::sortedTexts(db(0), "select SBBH from sf where BMDM=:d and SFBZ=0 and SSJE>0 and SKFS=2", {{":d", dept}});
    if (meters.isEmpty())
        return QStringLiteral("pay-race: nothing to pay");
    const QString meter = meters[below(int(meters.size()))];
    QSqlQuery q = db(0).query("select * from sf where SBBH=:m and BMDM=:d", {{":m", meter}, {":d", dept}});
    q.next();
    const ChargeRow bill = ChargeRow::fromRecord(q.record());
    q.finish();
    const QDateTime now = Clock::instance().now();
    std::atomic<int> next{0};
    current_ = QStringLiteral("pay-race %1 on both stations").arg(meter);
    const auto outcome = test::raceTwoConnections(database_.settings(), [&](Db& own) {
        const int station = next++;
        CashPaymentInput in;
        in.bill = bill;
        in.station = LoadCounterStation(own, dept, station == 0 ? QStringLiteral("一号机") : QStringLiteral("二号机"));
        in.tendered = AmountDue(bill).format00();
        in.paymentKind = QStringLiteral("现金收费");
        in.invoiceBox = in.station.invoiceNo;
        in.receiptBox = in.station.receiptNo;
        in.businessDate = now.date();
        in.invoicePrinter = "0";
        in.receiptPrinter = "0";
        in.departmentCode = dept;
        in.operatorName = QStringLiteral("收费员%1").arg(station + 1);
        in.operatorCode = QStringLiteral("0%1").arg(station + 1);
        in.now = now;
        CommitCashPayment(own, in);
    });
    const QString a = outcome[0].value_or("?"), b = outcome[1].value_or("?");
    const QString text = current_ + QStringLiteral(": [%1] [%2]").arg(a.isEmpty() ? "paid" : a, b.isEmpty() ? "paid" : b);
    if (!a.isEmpty() && !b.isEmpty())
        throw UserError(text);
    if (a.isEmpty() && b.isEmpty())
        failures_ << QStringLiteral("两个收费站同时收了水表%1的同一笔费用").arg(meter);
    return text;
}

QString Simulation::cancel(bool acrossMonthEnd, bool unitDisk)
{
    // A payment of any earlier day of this month or the last, cancelled on the first station;
    // `unitDisk`: one the paying units' disk made.
    const int months[] = {day_.month(), day_.addMonths(-1).month()};
    struct Paid {
        QDate on;
        QString meter, dept;
    };
    QList<Paid> paid;
    for (int m : months) {
        QSqlQuery q = db(0).query(QStringLiteral("select SFRQ, SBBH, BMDM from %1 where SFYX is null%2 order by rid")
                                      .arg(monthTable("xjk", m), unitDisk ? QStringLiteral(" and FPBH='88888888'") : QString()));
        while (q.next())
            paid.append({Db::toDate(q.value(0)), q.value(1).toString().trimmed(), q.value(2).toString().trimmed()});
    }
    // Either a payment since the last month-end, or one the month-end came after.
    paid.removeIf([&](const Paid& p) { return acrossMonthEnd != (lastCarried_.isValid() && p.on < lastCarried_); });
    if (paid.isEmpty())
        return QStringLiteral("cancel: no payment");
    const Paid p = paid[below(int(paid.size()))];
    current_ = QStringLiteral("cancel %1 %2 paid %3%4").arg(p.dept, p.meter, p.on.toString("yyyy-MM-dd"), unitDisk ? QStringLiteral(" by the units' disk") : QString());
    armLostCommit();
    const int n = CancelPayments(db(0), p.on, p.meter, p.dept);
    return current_ + QStringLiteral(": %1 journal rows").arg(n);
}

QString Simulation::lostCommit(const QString& operation)
{
    // Saved and refused by turns, so that a short run meets both.
    const Tally& t = tally_[operation + QStringLiteral("-lost-commit")];
    loseCommit_ = true;
    refuseCommit_ = t.ran > t.refused;
    const auto disarm = [this] {
        Db::loseAnswerToNextCommit(false);
        if (refuseCommit_)
            db(0).exec("delete from simrefuse");
        loseCommit_ = refuseCommit_ = false;
    };
    const QString said = refuseCommit_ ? QStringLiteral(" (commit refused, its answer lost)") : QStringLiteral(" (its commit's answer lost)");
    // A payment, a cancellation and a debit file that go on have saved something, and never
    // after a refused commit.
    const bool writes = operation == QLatin1String("pay") || operation == QLatin1String("cancel") || operation == QLatin1String("debit-file");
    const QString before = writes ? everything() : QString();
    QString text;
    try {
        text = operation == QLatin1String("pay")          ? pay(below(2))
               : operation == QLatin1String("basket")     ? payBasket(below(2), false)
               : operation == QLatin1String("cancel")     ? cancel(false)
               : operation == QLatin1String("debit-file") ? debitFile(anyStation(), DebitChoice::OneFilePerName)
                                                          : collectionBookkeeping(1);
    } catch (const DbError& e) {
        const bool refusal = refusedAtCommit(e.message());
        disarm();
        if (refusal)
            throw UserError(current_ + said + QStringLiteral(": ") + e.message());
        throw; // anything else, an outcome left unknown among them, is a failure
    } catch (...) {
        disarm();
        throw;
    }
    const bool refused = refuseCommit_;
    disarm();
    if (writes && !current_.isEmpty() && text.startsWith(current_)) {
        if (refused)
            failures_ << QStringLiteral("%1: the server refused the commit, the program went on as if saved").arg(current_);
        else if (everything() == before)
            failures_ << QStringLiteral("%1: the commit's answer was lost, the program went on, nothing was saved").arg(current_);
    }
    return text.startsWith(current_) && !current_.isEmpty() ? current_ + said + text.mid(current_.size()) : text;
}

void Simulation::armLostCommit()
{
    if (!loseCommit_)
        return;
    // The server refuses the commit as a deferred check does: the trigger made at set-up.
    if (refuseCommit_)
        db(0).exec("insert into simrefuse (n) values (1)");
    Db::loseAnswerToNextCommit();
}

bool Simulation::refusedAtCommit(const QString& message) const
{
    // Said after asking the server again, or by the server itself when the answer came through
    // after all (another commit of the operation took the loss).
    return refuseCommit_
           && (message.startsWith(QStringLiteral("与数据库服务器的连接在保存时断开。重新连接后查明：本次操作没有保存"))
               || message.contains(QLatin1String("refused at commit by the simulation")));
}

QString Simulation::fireShare(bool undo)
{
    // The fire meters with water this month selected, then shared out or their shares taken back.
    Db& d = db(below(2));
    current_ = undo ? QStringLiteral("fire-undo") : QStringLiteral("fire-share");
    selectAllFireMeters(d);
    if (undo) {
        const FireUndoOutcome o = CancelFireApportionment(d);
        idle_ = o.undone == 0 && o.paidShares.isEmpty();
        return current_ + QStringLiteral(": ") + FireUndoMessage(o).replace('\n', ' ');
    }
    const auto shared = [&d] {
        return d.scalar("select count(*) || '|' || sum(XFJE) from sf where SFBZ=10 or XFJE<>0").toString();
    };
    const QString sharedBefore = shared();
    const QStringList left = ApportionFireMeters(d, day_);
    idle_ = shared() == sharedBefore;
    return current_ + (left.isEmpty() ? QString() : QStringLiteral(": left alone ") + left.join(' '));
}

QString Simulation::numberEdit(bool taken)
{
    // The cash report's number column edited in place: a number the clerk really printed (one
    // no counter hands out here), or, `taken`, the number another row of the month (of the same
    // year: the table holds its month of every year) holds.
    const QString journal = monthTable("xjk", day_.month());
    const QList<QVariantMap> rows = readRecords(db(1), QStringLiteral("select * from %1 order by rid").arg(journal));
    if (rows.isEmpty())
        return QStringLiteral("number-edit: no journal row");
    const QVariantMap row = rows[below(int(rows.size()))];
    const QString dept = row.value("bmdm").toString().trimmed();
    QString number = QStringLiteral("8%1").arg(stepNo_, 6, 10, QLatin1Char('0'));
    if (taken) {
        QStringList others;
        for (const QVariantMap& r : rows)
            if (r.value("rid") != row.value("rid") && r.value("bmdm").toString().trimmed() == dept && !r.value("fpbh").toString().isEmpty()
                && Db::toDate(r.value("sfrq")).year() == Db::toDate(row.value("sfrq")).year())
                others << r.value("fpbh").toString().split(';').first().trimmed();
        if (others.isEmpty())
            return QStringLiteral("number-edit-taken: no other row");
        number = others[below(int(others.size()))];
    }
    current_ = QStringLiteral("%1 %2 水表%3 发票编号 %4 → %5")
                   .arg(taken ? "number-edit-taken" : "number-edit", journal, row.value("sbbh").toString().trimmed(),
                        row.value("fpbh").toString().trimmed(), number);
    SaveJournalNumber(db(1), journal, row, QStringLiteral("FPBH"), number);
    return current_;
}

QString Simulation::reviewEdit(bool paidToo)
{
    // An abnormal reading corrected in the review's edit dialog.
    // Half the time the route of the fire meters, whose attached meters may hold a share: one
    // that does is corrected first.
    // A route with nothing abnormal sends the clerk on to the next.
    QList<QVariantMap> list;
    for (int route = below(2) == 0 ? 1 : 1 + below(kRoutes), tried = 0; list.isEmpty() && tried < kRoutes; ++tried, route = route % kRoutes + 1) {
        list = reviewListForRoute(db(1), ReviewKind::Abnormal, route);
        if (!paidToo)
            list.removeIf([](const QVariantMap& r) { return !owes(r.value("sfbz")) || r.value("sfbz").toInt() == 6; });
    }
    if (list.isEmpty())
        return QStringLiteral("review-edit: nothing abnormal");
    QList<QVariantMap> sharing = list;
    sharing.removeIf([](const QVariantMap& r) { return r.value("xfje").toDouble() == 0; });
    const QVariantMap row = sharing.isEmpty() ? list[below(int(list.size()))] : sharing[below(int(sharing.size()))];
    const QString value = QString::number(qint64(row.value("syxd").toDouble()) + below(40));
    current_ = QStringLiteral("%1 %2 %3 reads %4").arg(paidToo ? "review-edit-paid" : "review-edit", row.value("bmdm").toString().trimmed(),
                                                        row.value("sbbh").toString().trimmed(), value);
    noteReading(row.value("bmdm").toString().trimmed() + "|" + row.value("sbbh").toString().trimmed(), value.toDouble(), 0, ReadingRule::Review);
    saveReviewEdit(db(1), row, value, QStringLiteral("0"));
    return current_;
}

QString Simulation::reading(bool stale, bool paidToo)
{
    // A clerk types a reading into a list loaded now, or into the one loaded earlier today.
    if (stale && morningList_.isEmpty()) {
        morningList_ = rowsForManualEntry(db(1), 1 + below(kRoutes));
        return QStringLiteral("reading list loaded (%1 rows)").arg(morningList_.size());
    }
    QList<QVariantMap> list = stale ? morningList_ : rowsForManualEntry(db(1), 1 + below(kRoutes));
    if (stale && below(3) == 0)
        morningList_.clear(); // the clerk loads the list anew now and then
    if (!paidToo)
        list.removeIf([](const QVariantMap& r) { return !owes(r.value("sfbz")) || r.value("sfbz").toInt() == 6; });
    if (list.isEmpty())
        return QStringLiteral("reading: nothing to read");
    QVariantMap row = list[below(int(list.size()))];
    // Until one has been, a meter with a base volume is read with nothing used: the base volume
    // is what it is charged. The draws above and below are made all the same, so the run's other
    // steps are those of every seed.
    const auto based = std::find_if(list.begin(), list.end(), [](const QVariantMap& r) { return r.value("jbds").toDouble() > 0; });
    const bool baseVolume = !baseVolumeRead_ && based != list.end();
    if (baseVolume)
        row = *based;
    const double last = row.value("syxd").toDouble();
    // Now and then a volume at or above the meter's high, which the review lists.
    // Now and then nothing used (the base volume is charged), now and then a new meter read below
    // the old one.
    // A meter attached to a fire meter reads high half the time: the review lists it.
    const int drawn = !row.value("xfsb").toString().trimmed().isEmpty() && below(2) == 0 ? 0 : below(16);
    // While the review's edit has found nothing to correct, a reading of an owing row reads high,
    // which the review lists: the edit taken right after has its abnormal reading.
    const bool forReview = !paidToo && tally_[QStringLiteral("review-edit")].ran == 0;
    const int kind = baseVolume ? 2 : forReview ? 0 : drawn;
    baseVolumeRead_ = baseVolumeRead_ || baseVolume;
    const QString value = QString::number(kind < 2 ? qint64(last) + 100 + below(40)
                                          : kind < 4 ? qint64(last)
                                          : kind == 4 ? qint64(below(int(std::max(1.0, last))))
                                                      : qint64(last) + below(40));
    current_ = QStringLiteral("%1 %2 %3 reads %4").arg(stale ? "stale-reading" : "reading", row.value("bmdm").toString().trimmed(),
                                                        row.value("sbbh").toString().trimmed(), value);
    noteReading(row.value("bmdm").toString().trimmed() + "|" + row.value("sbbh").toString().trimmed(), value.toDouble(), 0, ReadingRule::Manual);
    saveManualReading(db(1), row, value, QStringLiteral("0"));
    return current_;
}

QString Simulation::lateFeesRace()
{
    // Two stations start the day's late fees at the same moment: one charges, the other finds
    // the day settled.
    current_ = QStringLiteral("late fees on both stations");
    ++lateFeePressesToday_;
    std::array<LateFeeSettlementResult, 2> results;
    std::atomic<int> next{0};
    const auto outcome = test::raceTwoConnections(database_.settings(), [&](Db& own) {
        const int i = next++;
        results[size_t(i)] = SettleLateFees(own, Money::fromRaw(30), Money::fromCents(10));
    });
    QStringList said;
    for (int i = 0; i < 2; ++i)
        said << (outcome[size_t(i)].value_or("?").isEmpty()
                     ? (results[size_t(i)].ran ? QStringLiteral("%1 rows").arg(results[size_t(i)].rows) : QStringLiteral("already settled"))
                     : outcome[size_t(i)].value_or("?"));
    if (results[0].ran && results[1].ran)
        failures_ << QStringLiteral("both stations settled the day's late fees");
    return current_ + QStringLiteral(": [%1] [%2]").arg(said[0], said[1]);
}

QString Simulation::lateFees()
{
    current_ = QStringLiteral("late fees");
    ++lateFeePressesToday_;
    const LateFeeSettlementResult r = SettleLateFees(db(below(2)), Money::fromRaw(30), Money::fromCents(10));
    return current_ + (r.ran ? QStringLiteral(": %1 rows").arg(r.rows) : QStringLiteral(": already settled"));
}

std::optional<DebitFileRequest> Simulation::debitRequest(DebitChoice choice)
{
    // A bank with rows waiting; `Idle`: a press whatever waits; `OneFilePerName`: only pairs of
    // department and bank whose files cannot share a name (department 2 by post, 3 by BOC).
    QString dept = department();
    const Bank* bank = &kBanks[below(int(std::size(kBanks)))];
    if (choice != DebitChoice::Idle) {
        QStringList waiting = test::sortedTexts(
            db(0), "select distinct BMDM || '|' || KHYH from sf where SFBZ=0 and SKFS=1 and SSJE>0 and KHYH is not null");
        if (choice == DebitChoice::OneFilePerName)
            waiting = waiting.filter(QRegularExpression("^(2\\|301|3\\|401|2\\|601|3\\|602|2\\|603|3\\|604)$"));
        if (waiting.isEmpty())
            return std::nullopt;
        const QStringList pick = waiting[below(int(waiting.size()))].split('|');
        dept = pick[0];
        for (const Bank& b : kBanks)
            if (QString::fromLatin1(b.code) == pick[1])
                bank = &b;
    }
    DebitFileRequest req;
    req.bankName = QString::fromUtf8(bank->name);
    req.format = DebitFormatsOf(req.bankName).first();
    req.selection.departmentCode = dept;
    req.selection.bankCode = QString::fromLatin1(bank->code);
    req.today = day_;
    // The commercial bank and the cooperative take at most the typed number of records (now and
    // then fewer than wait); the construction bank's run is split into files of so many.
    const int waitingRows = db(0).scalar("select count(*) from sf where SFBZ=0 and SKFS=1 and SSJE>0 and KHYH=:k and BMDM=:d",
                                         {{":k", req.selection.bankCode}, {":d", dept}}).toInt();
    req.sendCount = QString::number(below(4) == 0 ? 1 + below(std::max(1, waitingRows)) : waitingRows + below(3));
    if (req.format == DebitFormat::Ccb)
        req.perFile = QString::number(std::max(waitingRows / 9 + 1, 1 + below(std::max(1, waitingRows))));
    return req;
}

QString Simulation::debitFile(int station, DebitChoice choice)
{
    const std::optional<DebitFileRequest> req = debitRequest(choice);
    if (!req)
        return QStringLiteral("debit-file: nothing waits");
    current_ = QStringLiteral("debit-file st%1 %2 bank %3").arg(station + 1).arg(req->selection.departmentCode, req->selection.bankCode);
    armLostCommit();
    const QList<WrittenDebitFile> files = WriteDebitFile(db(station), *req);
    QStringList parts;
    for (const WrittenDebitFile& f : files)
        parts << QStringLiteral("%1 (%2, %3)").arg(QFileInfo(f.path).fileName()).arg(f.count).arg(f.sum.format00());
    return current_ + ": " + parts.join(", ");
}

QString Simulation::debitDelivered()
{
    // The clerk copied the day's file to the bank's disk and filed it away out of txt (or deleted
    // it); the next press of the debit window asks about it and the clerk says delivered, or now
    // and then that it never reached the bank, and has it written again.
    QList<DiskFile> files = openFiles();
    const QStringList txt = txtFolders();
    files.removeIf([&](const DiskFile& f) {
        return !txt.contains(QFileInfo(f.path).absolutePath())
               || db(0).scalar("select count(*) from fswj where LJ=:p and FZBZ=1 and SDSJ is null and LX not in ('WK','JE')",
                               {{":p", f.path}}).toInt() == 0;
    });
    if (files.isEmpty())
        return QStringLiteral("debit-delivered: no debit file in txt");
    const DiskFile f = files[below(int(files.size()))];
    // The station that wrote it is asked about it; the others never are.
    const int station = stationNamed(db(0).scalar("select ZD from fswj where LJ=:p order by rid desc limit 1", {{":p", f.path}}).toString().trimmed());
    if (station < 0)
        return QStringLiteral("debit-delivered: %1 was written by no station of the run").arg(f.path);
    const bool deleted = below(3) == 0;
    const QString filed = folder_ + QStringLiteral("delivered/%1/").arg(stepNo_);
    QDir().mkpath(filed);
    const QString copy = filed + QFileInfo(f.path).fileName();
    if (deleted) {
        QFile out(copy);
        if (!out.open(QIODevice::WriteOnly) || out.write(f.bytes) != f.bytes.size())
            return QStringLiteral("debit-delivered: cannot write ") + copy;
        out.close();
        QFile::remove(f.path);
    } else if (!QFile::rename(f.path, copy)) {
        return QStringLiteral("debit-delivered: cannot move ") + f.path;
    }
    current_ = QStringLiteral("debit-delivered st%1 %2 %3").arg(station + 1).arg(QFileInfo(f.path).fileName(), deleted ? "deleted" : "filed away");
    QStringList said;
    for (const SentFile& g : GoneDebitFiles(db(station))) {
        if (QFileInfo(g.path).fileName() == QFileInfo(f.path).fileName() && below(5) == 0) {
            // It never reached the bank after all: the bank's copy is gone, the file is written anew.
            QFile::remove(copy);
            const RestoredFile r = ReissueDebitFile(db(station), g.id);
            said << QStringLiteral("%1 written anew (%2 rows)").arg(g.name).arg(r.count);
        } else {
            MarkSentFileDelivered(db(station), g.id, Clock::instance().now());
            said << g.name + QStringLiteral(" delivered");
        }
    }
    for (int other = 0; other < int(stations_.size()); ++other)
        for (const SentFile& g : GoneDebitFiles(db(other)))
            failures_ << QStringLiteral("%1 is still asked about after the clerk answered (st%2)").arg(DescribeSentFile(g)).arg(other + 1);
    if (said.isEmpty())
        failures_ << QStringLiteral("%1 left txt and the debit window did not ask about it").arg(QFileInfo(f.path).fileName());
    return current_ + QStringLiteral(": ") + said.join(", ");
}

QString Simulation::debitKilled(const QString& point)
{
    // A station ends as a kill would while it writes a debit file, then the clerk starts the
    // program again and presses once more.
    const std::optional<DebitFileRequest> req = debitRequest(DebitChoice::OneFilePerName);
    if (!req)
        return QStringLiteral("debit-killed-%1: nothing waits").arg(point);
    const int station = anyStation();
    current_ = QStringLiteral("debit-killed st%4 %1 bank %2 at %3").arg(req->selection.departmentCode, req->selection.bankCode, point).arg(station + 1);
    const QString outcome = runChildStation({QStringLiteral("debit"), day_.toString(Qt::ISODate), point, req->selection.departmentCode,
                                             req->selection.bankCode, req->bankName, req->sendCount, req->perFile},
                                            station);
    QString again;
    try {
        const QList<WrittenDebitFile> files = WriteDebitFile(db(station), *req);
        for (const WrittenDebitFile& f : files)
            again += QStringLiteral("%1 (%2, %3)").arg(QFileInfo(f.path).fileName()).arg(f.count).arg(f.sum.format00());
    } catch (const UserError& e) {
        again = QStringLiteral("refused: ") + e.message();
    }
    return current_ + QStringLiteral(": child %1; pressed again after the restart: %2").arg(outcome, again);
}

QString Simulation::killedRun(const QString& kind)
{
    // The child station is ended at a statement somewhere in the run (or the run ends first);
    // the clerk starts the program again and presses once more here. Whatever the kill left,
    // the two together do what one press does.
    const QString point = kind == QLatin1String("coop-send") ? (below(2) == 0 ? QStringLiteral("writing") : QStringLiteral("rename"))
                                                             : QStringLiteral("statement:%1").arg(1 + below(kind == QLatin1String("month-end") ? 60 : 30));
    QStringList args;
    std::function<QString()> again;
    const QString dept = department();
    // The station killed, whose clerk presses again (the basket is the first counter's).
    const int s = kind == QLatin1String("basket") ? 0 : anyStation();
    if (kind == QLatin1String("month-end")) {
        again = [this] { return monthEnd(); };
    } else if (kind == QLatin1String("late-fees")) {
        again = [this] { return lateFees(); };
    } else if (kind == QLatin1String("bookkeeping")) {
        args << dept;
        again = [this, dept, s] {
            RunCollectionBookkeeping(db(s), dept, day_);
            bookkeepingRan_ = true;
            return QStringLiteral("done");
        };
    } else if (kind == QLatin1String("unit-disk")) {
        args << QStringLiteral("2") << QStringLiteral("收费员2");
        again = [this, s] {
            const UnitPaymentResult r = SettleUnitPayments(db(s), {QStringLiteral("2"), QStringLiteral("收费员1"), day_, Clock::instance().now()});
            return QStringLiteral("%1 rows").arg(r.rows);
        };
    } else if (kind == QLatin1String("coop-send")) {
        const CoopDocuments waiting = coopSendTotals(db(0), CollectionPeriod::ofDay(day_));
        if (waiting.count == 0)
            return QStringLiteral("coop-send-killed: no cooperative document out");
        const int wanted = 1 + below(waiting.count + 1);
        args << QString::number(wanted);
        const QList<QByteArray> expected = expectedCoopLines(wanted);
        again = [this, wanted, expected, s] {
            const CoopSendResult r = WriteCoopCollectionFile(db(s), day_, wanted);
            QFile f(r.path);
            f.open(QIODevice::ReadOnly);
            coopSent_.append({CollectionPeriod::ofDay(day_).text(), f.readAll()});
            if (const QList<QByteArray> written = textLines(coopSent_.last().bytes); written != expected)
                failures_ << QStringLiteral("%1 holds %2 records, the documents out give %3").arg(r.name).arg(written.size()).arg(expected.size());
            return QStringLiteral("%1 with %2 records").arg(r.name).arg(r.records);
        };
    } else if (kind == QLatin1String("return")) {
        // A file out at the bank whose lines are all of one department.
        QList<DiskFile> files = openFiles();
        files.removeIf([](const DiskFile& f) {
            return f.lines.isEmpty()
                   || std::any_of(f.lines.begin(), f.lines.end(), [&](const SentLine& l) { return l.meter.left(1) != f.lines.first().meter.left(1); });
        });
        if (files.isEmpty())
            return QStringLiteral("return-killed: no file out");
        const DiskFile f = files[below(int(files.size()))];
        const QString fileDept = f.lines.first().meter.left(1);
        const QString bank = db(0).scalar("select KHYH from sf where SBBH=:m and BMDM=:d", {{":m", f.lines.first().meter}, {":d", fileDept}})
                                 .toString()
                                 .trimmed();
        QList<ReturnRow> rows;
        QString text;
        for (const SentLine& l : f.lines) {
            ReturnRow r;
            r.yhzh = l.account;
            r.ssje = *Money::parse(l.amount, Rounding::HalfAwayFromZero);
            r.sbbh = l.meter;
            r.zzbz = below(100) < 85 ? QStringLiteral("1") : QStringLiteral("0");
            r.khmc = l.name;
            r.xlbh = l.route;
            rows << r;
            text += QStringLiteral("%1|%2|%3|%4|%5|%6\n").arg(r.sbbh, r.yhzh, l.amount, r.zzbz, r.khmc).arg(l.route);
        }
        const QString path = folder_ + QStringLiteral("incoming/return%1.txt").arg(stepNo_);
        QDir().mkpath(folder_ + QStringLiteral("incoming"));
        QFile out(path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(text.toUtf8());
        out.close();
        const PostingKind postingKind = formatOfFile(f.path) == DebitFormat::Ccb ? PostingKind::Ccb : PostingKind::Standard;
        args << fileDept << bank << path << (postingKind == PostingKind::Ccb ? QStringLiteral("ccb") : QString());
        answered_.insert(fileKey(f));
        returns_.append({fileDept, bank, QFileInfo(f.path).fileName(), rows, postingKind});
        again = [this, rows, fileDept, bank, postingKind, s] {
            PostingContext ctx;
            ctx.departmentCode = fileDept;
            ctx.receivingBank = bank;
            ctx.today = day_;
            ctx.journalMonth = day_.month();
            ctx.isReturnOfNewer = [](const QString&, const QString&) { return true; };
            const PostingResult r = PostBankReturn(db(s), rows, postingKind, ctx);
            return QStringLiteral("%1 paid, %2 refused, %3 skipped").arg(r.paid).arg(r.refused).arg(r.skipped.size());
        };
    } else if (kind == QLatin1String("basket")) {
        QStringList meters = test::sortedTexts(db(0), "select SBBH from sf where BMDM=:d and SFBZ=0 and SSJE>0 and SKFS=2", {{":d", dept}});
        if (meters.size() < 3)
            return QStringLiteral("basket-killed: too few to pay");
        QStringList picked;
        for (int n = 2 + below(3); n > 0 && !meters.isEmpty(); --n)
            picked << meters.takeAt(below(int(meters.size())));
        const QString basket = fillBasket(0, dept, picked);
        args << dept << QStringLiteral("0") << basket;
        again = [this, dept, basket] {
            const BasketPaymentResult r = PayBasket(db(0), childBasketInput(db(0), 0, dept, basket, day_));
            const QStringList rids = test::sortedTexts(db(0), QStringLiteral("select rid from %1 where bmdm=:d").arg(basket), {{":d", dept}});
            for (const QString& rid : rids)
                DeleteBasketRow(db(0), basket, rid.toLongLong());
            return QStringLiteral("%1 paid, %2 passed over").arg(r.paid).arg(r.passedOver);
        };
    }
    const QString label = QStringLiteral("%1-killed st%3 at %2").arg(kind, point).arg(s + 1);
    current_ = label;
    const QString child = runChildStation(QStringList{kind, day_.toString(Qt::ISODate), point} + args, s);
    if (kind == QLatin1String("month-end") && child == QLatin1String("ended (carried)")) {
        lastCarried_ = day_;
        morningList_.clear();
    }
    QString second;
    try {
        second = again();
    } catch (const DbError&) {
        throw;
    } catch (const UserError& e) {
        // Refused after a child that did not finish: the kill must have left nothing behind.
        if (!child.startsWith(QLatin1String("ended")) || child.contains(QLatin1String("refused")))
            throw UserError(label + QStringLiteral(": child %1; pressed again: refused: %2").arg(child, e.message()));
        second = QStringLiteral("refused: ") + e.message();
    }
    if (kind == QLatin1String("bookkeeping") && child == QLatin1String("ended (done)"))
        bookkeepingRan_ = true;
    current_ = label;
    return current_ + QStringLiteral(": child %1; pressed again: %2").arg(child, second);
}

QString Simulation::runChildStation(const QStringList& operation, int station, const std::function<void()>& meanwhile)
{
    const ConnectionSettings& c = database_.settings();
    qputenv("RAVIK_SIM_CHILD", operation.join('|').toUtf8());
    qputenv("RAVIK_SIM_CHILD_DB", QStringList{c.backend == Backend::Postgres ? "pg" : "sqlite", c.sqliteFile, c.host,
                                              QString::number(c.port), c.user, c.database}
                                      .join('|')
                                      .toUtf8());
    qputenv("RAVIK_SIM_CHILD_FOLDER", workstations_[size_t(station)].folder.toUtf8());
    qputenv("RAVIK_SIM_CHILD_STATION", workstations_[size_t(station)].name.toUtf8());
    qputenv("GTEST_FILTER", "SimulationChild.*");
    const QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
    test::ChildProcess child(program.constData());
    qunsetenv("RAVIK_SIM_CHILD");
    qunsetenv("GTEST_FILTER");
    if (!child.started())
        throw std::runtime_error("the child station did not start");
    if (meanwhile) {
        // The child says when it is connected and waiting; its input closed starts it.
        for (std::string line = child.readLine(); !line.empty() && line != "ready"; line = child.readLine()) {
        }
        child.closeInput();
        meanwhile();
    } else {
        child.closeInput();
    }
    QString said;
    for (std::string line = child.readLine(); !line.empty() || said.isEmpty(); line = child.readLine()) {
        if (line.rfind("outcome: ", 0) == 0)
            said = QString::fromStdString(line.substr(9));
        if (line.empty())
            break;
    }
    int status = 0;
    if (!child.waitFor(120000, status))
        return QStringLiteral("did not end");
    if (WIFSIGNALED(status))
        return QStringLiteral("killed");
    return QStringLiteral("ended (%1)").arg(said.isEmpty() ? QStringLiteral("no word") : said);
}

QString Simulation::debitRace()
{
    const std::optional<DebitFileRequest> req = debitRequest(DebitChoice::OneFilePerName);
    if (!req)
        return QStringLiteral("debit-race: nothing waits");
    current_ = QStringLiteral("debit-race %1 bank %2 on both stations").arg(req->selection.departmentCode, req->selection.bankCode);
    const auto outcome = test::raceTwoConnections(database_.settings(), [&](Db& own) { WriteDebitFile(own, *req); });
    const QString a = outcome[0].value_or("?"), c = outcome[1].value_or("?");
    const QString text = current_ + QStringLiteral(": [%1] [%2]").arg(a.isEmpty() ? "written" : a, c.isEmpty() ? "written" : c);
    if (!a.isEmpty() && !c.isEmpty())
        throw UserError(text);
    return text;
}

QString Simulation::debitRaceStations()
{
    // Two stations picked apart: on the one program folder (the two share txt and differ by name
    // alone), or on two (one file of a name a day whatever the folder). One writes; the other
    // waits for it and is refused or finds nothing left.
    const std::optional<DebitFileRequest> req = debitRequest(DebitChoice::AnyWaiting);
    if (!req)
        return QStringLiteral("debit-race-stations: nothing waits");
    const int here = anyStation();
    const int there = (here + 1 + below(int(stations_.size()) - 1)) % int(stations_.size());
    current_ = QStringLiteral("debit-race-stations %1 bank %2 on st%3 and st%4 (%5)")
                   .arg(req->selection.departmentCode, req->selection.bankCode)
                   .arg(here + 1)
                   .arg(there + 1)
                   .arg(workstations_[size_t(here)].folder == workstations_[size_t(there)].folder ? "one folder" : "two folders");
    QString mine;
    Db& d = db(here);
    const QString child = runChildStation({QStringLiteral("debit"), day_.toString(Qt::ISODate), QStringLiteral("race"),
                                           req->selection.departmentCode, req->selection.bankCode, req->bankName},
                                          there, [&] {
                                              try {
                                                  const QList<WrittenDebitFile> files = WriteDebitFile(d, *req);
                                                  mine = QStringLiteral("%1 files").arg(files.size());
                                              } catch (const DbError&) {
                                                  throw;
                                              } catch (const UserError& e) {
                                                  mine = QStringLiteral("refused: ") + e.message();
                                              }
                                          });
    const QString text = current_ + QStringLiteral(": [%1] [child %2]").arg(mine, child);
    if (mine.startsWith(QLatin1String("refused")) && child.contains(QLatin1String("refused")))
        throw UserError(text);
    return text;
}

QString Simulation::postReturn()
{
    const QList<DiskFile> files = openFiles();
    if (files.isEmpty())
        return QStringLiteral("return: no file out");
    const DiskFile f = files[below(int(files.size()))];
    // The bank debits most accounts and refuses some, and answers in its format's layout; the
    // clerk posts the file once per department.
    const DebitFormat format = formatOfFile(f.path);
    QList<bool> debited;
    for (int i = 0; i < f.lines.size(); ++i)
        debited << (below(100) < 85);
    answered_.insert(fileKey(f));
    current_ = QStringLiteral("return of %1").arg(QFileInfo(f.path).fileName());
    return current_ + QStringLiteral(": ") + postAnswer(format, QFileInfo(f.path).fileName(), f.lines, debited, 0);
}

QString Simulation::postOldReturnAgain()
{
    if (returns_.isEmpty())
        return QStringLiteral("old-return: none posted yet");
    // Mostly one whose refused rows are out at the bank again in a newer file: the old answer
    // must not reach them.
    QList<int> resent;
    for (int i = 0; i < returns_.size(); ++i)
        for (const ReturnRow& row : returns_[i].rows)
            if (row.zzbz != QLatin1String("1") && !resent.contains(i)
                && db(0).scalar("select count(*) from sf where SBBH=:m and BMDM=:d and SFBZ=6", {{":m", row.sbbh}, {":d", returns_[i].department}}).toInt() > 0)
                resent << i;
    const PostedReturn& r = returns_[!resent.isEmpty() && below(4) != 0 ? resent[below(int(resent.size()))] : below(int(returns_.size()))];
    PostingContext ctx;
    ctx.departmentCode = r.department;
    ctx.receivingBank = r.bankZryh;
    ctx.today = day_;
    ctx.journalMonth = day_.month();
    current_ = QStringLiteral("old-return %1 of %2 posted again").arg(r.file, r.department);
    const PostingResult p = PostBankReturn(db(1), r.rows, r.kind, ctx);
    return current_ + QStringLiteral(": %1 paid, %2 refused, %3 skipped").arg(p.paid).arg(p.refused).arg(p.skipped.size());
}

QString Simulation::returnAll(QString dept)
{
    if (dept.isEmpty())
        dept = department();
    current_ = QStringLiteral("return-all %1").arg(dept);
    const int n = ReturnAllSentRows(db(anyStation()), dept);
    // Every file of the department is answered: its rows are waiting again.
    for (const DiskFile& f : openFiles()) {
        bool ofDept = !f.lines.isEmpty();
        for (const SentLine& l : f.lines)
            ofDept = ofDept && l.meter.startsWith(dept);
        if (ofDept)
            answered_.insert(fileKey(f));
    }
    return current_ + QStringLiteral(": %1 rows").arg(n);
}

QString Simulation::monthEndAgain(bool afterReading)
{
    // Pressed again later in a month already carried: refused, nothing changes.
    // From the 15th on, a press would carry this month early, as the clerk may.
    // `afterReading`: once the new month's readings came in, which the program's guard reads.
    if (!lastCarried_.isValid() || lastCarried_.month() != day_.month() || day_.day() >= 15)
        return QStringLiteral("month-end-again: not in a carried month's first half");
    if (afterReading && db(0).scalar("select coalesce(sum(BYSF), 0) from sf").toDouble() == 0.0)
        return QStringLiteral("month-end-again: nothing read since the carry");
    return monthEnd();
}

QString Simulation::monthEnd()
{
    current_ = QStringLiteral("month-end");
    monthEndPressed_ = true;
    CarryForwardMonth(db(0), ReadMonthEndSettings(db(0)));
    lastCarried_ = day_;
    morningList_.clear();
    return current_ + QStringLiteral(": carried");
}

// ---------------------------------------------------------------------------------------------
// Files on disk

QString Simulation::fileKey(const DiskFile& f)
{
    return QStringLiteral("%1#%2#%3").arg(f.path).arg(f.inode).arg(qHash(f.bytes));
}

QList<Simulation::DiskFile> Simulation::openFiles()
{
    QList<DiskFile> out;
    // The files in txt, and those delivered and filed away out of it (delivered/<step>/).
    QFileInfoList found;
    for (const QString& txt : txtFolders())
        found << QDir(txt).entryInfoList({"*.TXT", "*.txt"}, QDir::Files, QDir::Name);
    for (const QFileInfo& step : QDir(folder_ + "delivered").entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        found << QDir(step.filePath()).entryInfoList({"*.TXT", "*.txt"}, QDir::Files, QDir::Name);
    QSet<QString> present;
    for (const QFileInfo& fi : found) {
        // Each file read again only when its size, times or inode moved since it was last read.
        struct stat st {};
        const bool stamped = ::stat(QFile::encodeName(fi.filePath()).constData(), &st) == 0;
        ReadFile& known = diskFiles_[fi.filePath()];
        if (!stamped || known.stamp != fileStamp(st)) {
            QFile f(fi.filePath());
            if (!f.open(QIODevice::ReadOnly)) {
                diskFiles_.remove(fi.filePath());
                continue;
            }
            known.file = DiskFile{fi.filePath(), f.readAll(), {}, stamped ? quint64(st.st_ino) : 0};
            // The cooperative's send file has the name of its debit file of the day: the record of
            // the bytes tells them apart.
            known.collection = isCollectionFile(fi.fileName())
                && (!fi.fileName().startsWith(QLatin1String("S"), Qt::CaseInsensitive)
                    || db(0).scalar("select count(*) from fswj where LX='SW' and WJMC=:n and WJZY=:z",
                                    {{":n", fi.fileName()}, {":z", OutputTextFile::digestOfFile(fi.filePath())}}).toInt() > 0);
            if (!known.collection)
                known.file.lines = readDebitLines(fi.fileName(), known.file.bytes);
            known.key = fileKey(known.file);
            known.stamp = stamped ? fileStamp(st) : QString();
        }
        present.insert(fi.filePath());
        if (!known.collection && !answered_.contains(known.key))
            out << known.file;
    }
    for (auto it = diskFiles_.begin(); it != diskFiles_.end();)
        it = present.contains(it.key()) ? std::next(it) : diskFiles_.erase(it);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Checks, by SQL of our own and by reading the files

QStringList Simulation::checkedTables()
{
    QStringList tables{"sf", "BMJL", "zxhy", "znjjl", "base", "BANKCODE", "fswj", "fswjmx"};
    for (int m = 1; m <= 12; ++m)
        tables << monthTable("xjk", m) << monthTable("yhht", m);
    tables << collectionTables();
    return tables;
}

void Simulation::readTables(const QStringList& tables)
{
    // One statement stamps every stretch of every table: the count of its rows with, on
    // PostgreSQL, the sum of the transactions that wrote them (an insert, an update or a delete
    // moves it, even one committed late by a station that was killed), on SQLite the sum of a
    // digest of each row's values.
    const bool postgres = db(0).backend() == Backend::Postgres;
    QStringList parts;
    for (const QString& t : tables) {
        QString stamp = QStringLiteral("sum(xmin::text::bigint)");
        if (!postgres) {
            QString& row = rowStamps_[t];
            if (row.isEmpty()) {
                QSqlQuery c = db(0).query(QStringLiteral("select * from %1 where 1=0").arg(t));
                const QSqlRecord r = c.record();
                // SQLite takes no more than 127 arguments to a function: the digest of the first
                // columns is the first argument of the next.
                row = QStringLiteral("null");
                for (int i = 0; i < r.count(); i += 100) {
                    QStringList columns{row};
                    for (int k = i; k < std::min(i + 100, int(r.count())); ++k)
                        columns << r.fieldName(k);
                    row = QStringLiteral("sim_row_stamp(%1)").arg(columns.join(','));
                }
            }
            stamp = QStringLiteral("sum(%1)").arg(row);
        }
        parts << QStringLiteral("select '%1', rid/%2, count(*), %3 from %1 group by rid/%2").arg(t).arg(kStretch).arg(stamp);
    }
    QHash<QString, std::map<qint64, QString>> now;
    QSqlQuery q = db(0).query(parts.join(QStringLiteral(" union all ")));
    while (q.next())
        now[q.value(0).toString()][q.value(1).toLongLong()] = q.value(2).toString() + "/" + q.value(3).toString();
    q.finish();
    for (const QString& t : tables) {
        TableText& known = tableTexts_[t];
        const std::map<qint64, QString>& stamps = now[t];
        bool moved = false;
        for (auto it = known.stretches.begin(); it != known.stretches.end();) {
            if (stamps.count(it->first)) {
                ++it;
            } else {
                it = known.stretches.erase(it);
                moved = true;
            }
        }
        for (const auto& [stretch, stamp] : stamps) {
            auto& [was, text] = known.stretches[stretch];
            if (was == stamp)
                continue;
            moved = true;
            was = stamp;
            text.clear();
            QSqlQuery r = db(0).query(QStringLiteral("select * from %1 where rid >= :a and rid < :b order by rid").arg(t),
                                      {{":a", stretch * kStretch}, {":b", (stretch + 1) * kStretch}});
            const int columns = r.record().count(); // the driver builds the record anew on each call
            while (r.next()) {
                QStringList cells;
                for (int i = 0; i < columns; ++i)
                    cells << (r.value(i).isNull() ? QStringLiteral("null") : r.value(i).toString());
                text += t + ": " + cells.join('|') + '\n';
            }
        }
        if (!moved)
            continue;
        known.text.clear();
        for (const auto& stretch : known.stretches)
            known.text += stretch.second.second;
        ++known.version;
    }
}

bool Simulation::changedSince(const QString& reader, const QStringList& tables)
{
    if (!tablesRead_)
        readTables(tables);
    bool changed = false;
    for (const QString& t : tables) {
        int& seen = seenVersions_[reader + "|" + t];
        const int version = tableTexts_.value(t).version;
        changed = changed || seen != version;
        seen = version;
    }
    return changed;
}

QString Simulation::everything()
{
    const QStringList tables = checkedTables();
    readTables(tables);
    QString out;
    for (const QString& t : tables)
        out += tableTexts_.value(t).text;
    // Files: each read again only when its size, times or inode moved since it was last read.
    QStringList files;
    QSet<QString> present;
    QStringList subs;
    for (const QString& folder : programFolders())
        for (const char* sub : {"txt", "removable", "fk"})
            subs << folder + QLatin1String(sub);
    for (const QString& sub : subs) {
        QDirIterator it(sub, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat st {};
            if (::stat(QFile::encodeName(path).constData(), &st) != 0)
                continue;
            const QString stamp = fileStamp(st);
            FileStamp& known = fileStamps_[path];
            if (known.stamp != stamp) {
                QFile f(path);
                f.open(QIODevice::ReadOnly);
                known.stamp = stamp;
                known.digest = QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex());
            }
            present.insert(path);
            files << path + ": " + known.digest;
        }
    }
    for (auto it = fileStamps_.begin(); it != fileStamps_.end();)
        it = present.contains(it.key()) ? std::next(it) : fileStamps_.erase(it);
    files.sort();
    return out + files.join('\n');
}

Snapshot Simulation::snapshot()
{
    Snapshot s;
    // The tables first: the reads below take from them what did not change.
    s.everything = everything();
    tablesRead_ = true;
    QSqlQuery q = db(0).query("select BMDM, SBBH, SFBZ, SSJE, SSSL, ZNJ, ZNYF from sf order by rid");
    while (q.next()) {
        const QString key = q.value(0).toString().trimmed() + "|" + q.value(1).toString().trimmed();
        if (owes(q.value(2)))
            s.money[key].owed += cents(q.value(3));
        else
            s.money[key];
        s.billRows[key] = QStringLiteral("%1|%2|%3|%4|%5")
                              .arg(q.value(2).isNull() ? QStringLiteral("0") : q.value(2).toString())
                              .arg(cents(q.value(3)))
                              .arg(q.value(4).toDouble())
                              .arg(cents(q.value(5)))
                              .arg(q.value(6).toInt());
    }
    q.finish();
    for (const QVariantMap& row : readRecords(db(0), QStringLiteral("select * from sf order by rid")))
        s.rows.insert(row.value("bmdm").toString().trimmed() + "|" + row.value("sbbh").toString().trimmed(), row);
    for (int m = 1; m <= 12; ++m) {
        for (const auto& [table, sql] : {std::pair(monthTable("xjk", m), QStringLiteral("select BMDM, SBBH, SSJE from %1 where SFYX is null")),
                                         std::pair(monthTable("yhht", m), QStringLiteral("select BMDM, SBBH, SSJE from %1"))}) {
            QHash<QString, qint64>& sums = journalMoney_[table];
            if (changedSince(QStringLiteral("money"), {table})) {
                sums.clear();
                QSqlQuery j = db(0).query(sql.arg(table));
                while (j.next())
                    sums[j.value(0).toString().trimmed() + "|" + j.value(1).toString().trimmed()] += cents(j.value(2));
            }
            for (auto it = sums.begin(); it != sums.end(); ++it)
                s.money[it.key()].collected += it.value();
        }
    }
    addCollectionMoney(s);
    return s;
}

Findings Simulation::checkAfter(const Snapshot& before, const Snapshot& after, bool refused)
{
    Findings f;
    if (refused && before.everything != after.everything) {
        const QStringList a = before.everything.split('\n'), b = after.everything.split('\n');
        QStringList diff;
        for (const QString& l : a)
            if (!b.contains(l) && diff.size() < 6)
                diff << "- " + l.left(300);
        for (const QString& l : b)
            if (!a.contains(l) && diff.size() < 12)
                diff << "+ " + l.left(300);
        f << QStringLiteral("a refused step changed the database or the files:\n  ") + diff.join("\n  ");
    }
    return f;
}

Findings Simulation::checkNumbers()
{
    Findings f;
    for (int m = 1; m <= 12; ++m) {
        if (!changedSince(QStringLiteral("numbers"), {monthTable("xjk", m)}))
            continue; // as it was when it last passed
        QHash<QString, int> seen;
        // The table holds its month of every year: a number stands once in a month of a year.
        QSqlQuery q = db(0).query(QStringLiteral("select BMDM, FPBH, WSFP, SFRQ from %1 order by rid").arg(monthTable("xjk", m)));
        while (q.next()) {
            const QString dept = q.value(0).toString().trimmed();
            const int year = Db::toDate(q.value(3)).year();
            for (const QString& n : q.value(1).toString().split(';', Qt::SkipEmptyParts))
                if (n.trimmed() != QLatin1String("88888888")) // the paying units' disk: no invoice printed
                    ++seen[QStringLiteral("发票 %1 部门%2 %3年%4月").arg(n.trimmed(), dept).arg(year).arg(m)];
            if (!q.value(2).toString().trimmed().isEmpty())
                ++seen[QStringLiteral("代收票 %1 部门%2 %3年%4月").arg(q.value(2).toString().trimmed(), dept).arg(year).arg(m)];
        }
        for (auto it = seen.begin(); it != seen.end(); ++it)
            if (it.value() > 1)
                f << QStringLiteral("number printed %1 times: %2").arg(it.value()).arg(it.key());
    }
    f << checkCounterNumbers();
    return f;
}

Findings Simulation::checkFiles()
{
    Findings f;
    // Rows marked sent, and the lines of the files out at the bank.
    QHash<QString, QString> sent; // meter -> amount
    QSqlQuery q = db(0).query("select SBBH, SSJE from sf where SFBZ=6");
    while (q.next())
        sent.insert(q.value(0).toString().trimmed(), Money::fromDouble(q.value(1).toDouble(), Rounding::HalfAwayFromZero).format00());
    q.finish();
    QHash<QString, QList<int>> filesOf; // meter -> the files on disk holding it
    const QList<DiskFile> disk = openFiles();
    // The bank takes one file of a name a day: two holding rows out under one name, in any
    // station's folder or delivered, could both be taken.
    QHash<QString, QString> byName;
    for (const DiskFile& d : disk) {
        const QString name = QFileInfo(d.path).fileName().toUpper();
        if (byName.contains(name))
            f << QStringLiteral("two files named %1 hold rows out: %2 and %3").arg(name, byName.value(name), d.path);
        byName.insert(name, d.path);
    }
    for (int i = 0; i < disk.size(); ++i) {
        const DiskFile& d = disk[i];
        if (d.lines.isEmpty())
            f << QStringLiteral("%1 on disk holds no row").arg(QFileInfo(d.path).fileName());
        for (const SentLine& l : d.lines) {
            filesOf[l.meter] << i;
            if (!sent.contains(l.meter))
                f << QStringLiteral("%1 holds 水表%2, which is not marked sent").arg(QFileInfo(d.path).fileName(), l.meter);
            else if (sent.value(l.meter) != l.amount)
                f << QStringLiteral("%1 holds 水表%2 for %3, the row is marked sent for %4")
                         .arg(QFileInfo(d.path).fileName(), l.meter, l.amount, sent.value(l.meter));
        }
    }
    // The file the database names for each row sent: the latest line of the sent-file registry,
    // with its path, the digest of the bytes put there and whether it was said delivered.
    struct Named {
        QString path, digest;
        bool delivered = false;
    };
    QHash<QString, Named> named;
    QSqlQuery r = db(0).query("select s.SBBH, f.LJ, f.WJZY, f.SDSJ from sf s join fswjmx m on m.SFRID=s.rid join fswj f on f.rid=m.WJID"
                              " where s.SFBZ=6 and m.rid=(select max(x.rid) from fswjmx x where x.SFRID=s.rid)");
    while (r.next())
        named.insert(r.value(0).toString().trimmed(), {r.value(1).toString().trimmed(), r.value(2).toString().trimmed(), !r.value(3).isNull()});
    r.finish();
    QHash<int, QString> digests;
    const QStringList txt = txtFolders();
    for (auto it = sent.begin(); it != sent.end(); ++it) {
        const QList<int> in = filesOf.value(it.key());
        QStringList names;
        for (int i : in)
            names << QFileInfo(disk[i].path).fileName();
        if (in.size() != 1) {
            f << QStringLiteral("水表%1 is marked sent and is in %2 files on disk (%3)").arg(it.key()).arg(in.size()).arg(names.join(' '));
            continue;
        }
        const DiskFile& d = disk[in.first()];
        const Named n = named.value(it.key());
        if (!digests.contains(in.first()))
            digests.insert(in.first(), OutputTextFile::digestOfFile(d.path));
        const bool inTxt = txt.contains(QFileInfo(d.path).absolutePath());
        if (names.first().compare(QFileInfo(n.path).fileName(), Qt::CaseInsensitive) != 0)
            f << QStringLiteral("水表%1 is in %2 on disk, the database names %3").arg(it.key(), names.first(), n.path.isEmpty() ? "no file" : n.path);
        else if (inTxt && QFileInfo(d.path).absoluteFilePath() != QFileInfo(n.path).absoluteFilePath())
            f << QStringLiteral("水表%1 is in %2, the database names the path %3").arg(it.key(), d.path, n.path);
        else if (!inTxt && !n.delivered)
            f << QStringLiteral("水表%1 is in %2, filed away out of txt, and its file is not recorded as delivered").arg(it.key(), names.first());
        else if (!n.digest.isEmpty() && n.digest != digests.value(in.first()))
            f << QStringLiteral("水表%1 is in %2, whose bytes are not the ones recorded").arg(it.key(), d.path);
    }
    if (f.size() > 8)
        f = f.mid(0, 8) << QStringLiteral("…");
    return f;
}

// ---------------------------------------------------------------------------------------------
// The run

QString Simulation::fail(const QString& what)
{
    QStringList out;
    out << QStringLiteral("simulation failed: seed %1, %2 days from %3, day %4, step %5")
               .arg(options_.seed)
               .arg(options_.days)
               .arg(options_.start.toString("yyyy-MM-dd"), today())
               .arg(stepNo_);
    QStringList without = options_.without.values();
    without.sort();
    out << QStringLiteral("replay: test_simulation --gtest_filter='*SimulationTest*/%1' --seed %2 --days %3 --customers %4 --steps %5%6")
               .arg(database_.settings().backend == Backend::Postgres ? "Postgres" : "Sqlite")
               .arg(options_.seed)
               .arg(options_.days)
               .arg(options_.customersPerDepartment)
               .arg(options_.stepsPerDay)
               .arg(without.isEmpty() ? QString() : QStringLiteral(" --without ") + without.join(','));
    out << QStringLiteral("steps:");
    const int first = std::max(0, int(steps_.size()) - 60);
    if (first > 0)
        out << QStringLiteral("  … %1 earlier steps").arg(first);
    for (int i = first; i < steps_.size(); ++i)
        out << "  " + steps_[i];
    out << QStringLiteral("broken:") << what;
    return out.join('\n');
}

QString Simulation::run()
{
    std::vector<Step> pool = mix();
    const Step lateFeeStep{"late-fees", Kind::Charging, [this] { return lateFees(); }};
    const Step lateFeeRaceStep{"late-fees-race", Kind::Race, [this] { return lateFeesRace(); }};
    const Step monthEndStep{"month-end", Kind::MonthEnd, [this] { return monthEnd(); }};
    const Step monthEndKilledStep{"month-end-killed", Kind::MonthEnd, [this] { return killedRun("month-end"); }};
    const Step lateFeeKilledStep{"late-fees-killed", Kind::Charging, [this] { return killedRun("late-fees"); }};
    const Step returnStep{"return", Kind::Plain, [this] { return postReturn(); }};

    test::ScopedClock clock(QDateTime(options_.start, QTime(8, 0)));
    day_ = options_.start;
    QDate previous;
    std::optional<Snapshot> last;
    std::function<QString(const Step&)> take = [&](const Step& step) -> QString {
        ++stepNo_;
        clock.clock().advanceSeconds(60 + below(600));
        current_.clear();
        failures_.clear();
        readingNotes_.clear();
        lateFeePressesToday_ = 0;
        monthEndPressed_ = false;
        bookkeepingRan_ = false;
        idle_ = false;
        refusedInside_ = false;
        // Nothing writes between two steps: the last step's after is this step's before.
        const Snapshot before = last ? std::move(*last) : snapshot();
        last.reset();
        tablesRead_ = false;
        bool refused = false;
        QString text;
        try {
            text = step.run();
        } catch (const DbError& e) {
            // A database error is no refusal: the operation failed.
            refused = true;
            text = (current_.isEmpty() ? step.name : current_) + QStringLiteral(" → database error: ") + e.message();
            failures_ << QStringLiteral("%1 failed with a database error: %2").arg(step.name, e.message());
        } catch (const UserError& e) {
            refused = true;
            text = (current_.isEmpty() ? step.name : current_) + QStringLiteral(" → refused: ") + e.message();
        }
        steps_ << QStringLiteral("%1 %2 #%3 %4").arg(today(), clock.clock().now().time().toString("HH:mm")).arg(stepNo_).arg(text);
        last = snapshot();
        const Snapshot& after = *last;
        Tally& t = tally_[step.name];
        ++t.drawn;
        if (refused || refusedInside_)
            ++t.refused;
        else if (current_.isEmpty() || idle_ || !text.startsWith(current_)) { // it answered before doing anything
            ++t.nothing;
            idleOn_[step.name] = day_;
        }
        else
            ++t.ran;
        const bool ranNow = !refused && !refusedInside_ && !current_.isEmpty() && !idle_ && text.startsWith(current_);
        Findings f = failures_;
        f << checkAfter(before, after, refused) << checkModel(step, before, after, refused) << checkNumbers() << checkFiles() << checkCollectionFiles() << checkCollection();
        f << checkCarried(step, refused);
        if (!f.isEmpty())
            return fail(f.join('\n'));
        // An operation whose precondition another one makes, and which has not yet reached the
        // program, is taken right after that one ran: the fire shares taken back after they
        // were shared, the cooperative's documents sent once the bookkeeping made them, the terminal
        // read back after its dispatch, the review after a reading, a debit file after a return.
        static const std::multimap<QString, QString> follows{
            {"fire-share", "modification-unread"}, {"fire-share", "pay-fire-share"}, {"fire-share", "fire-undo"}, {"bookkeeping", "coop-send"},
            {"bookkeeping-twice", "coop-send-killed"}, {"bookkeeping-twice", "coop-send"}, {"bookkeeping", "collection-item-deleted"},
            {"bookkeeping-twice", "collection-item-deleted"},
            {"bookkeeping", "coop-send-killed"},
            {"return", "debit-race-stations"}, {"return", "debit-file-lost-commit"},
            {"handheld-dispatch", "handheld-read-back"}, {"reading", "review-edit"}, {"stale-reading", "review-edit"},
            {"reading", "month-end-again-read"}, {"stale-reading", "month-end-again-read"},
            {"return", "debit-killed-after-commit"}, {"return", "debit-killed-writing"},
            {"return", "invoice-batch-killed"}, {"return", "receipt-batch-killed"},
            {"month-end", "cancel-unit-disk-after-month-end"},
            {"unit-disk", "cancel-unit-disk"},
            {"debit-file", "modification-reading-sent"}, {"debit-file-branches", "modification-reading-sent"},
            {"unit-disk-race", "cancel-unit-disk"}, {"unit-disk-killed", "cancel-unit-disk"},
            {"month-end-killed", "cancel-unit-disk-after-month-end"}, {"reading", "fire-share"},
            {"month-end", "review-edit-paid"}, {"month-end-killed", "review-edit-paid"},
            {"handheld-read-back", "fire-share"}, {"modification-unread", "reading-fire-share"},
            {"reading-fire-share", "review-edit-paid"}, {"reading-fire-share", "review-edit"},
            {"modification-unread", "handheld-fire-share"},
            {"month-end", "handheld-carried-share"}, {"month-end-killed", "handheld-carried-share"}};
        if (ranNow) {
            const auto [from, to] = follows.equal_range(step.name);
            for (auto it = from; it != to; ++it) {
                const auto next = std::find_if(pool.begin(), pool.end(), [&](const Step& p) { return p.name == it->second; });
                if (next != pool.end() && tally_[next->name].ran + tally_[next->name].refused == 0)
                    if (QString e = take(*next); !e.isEmpty())
                        return e;
            }
        }
        return QString();
    };
    // With the steps printed, each day's time is printed as it ends: a day must cost what it
    // does, not more as the tables grow.
    const bool timed = qEnvironmentVariableIsSet("RAVIK_SIM_STEPS");
    QElapsedTimer dayTimer;
    for (int n = 0; n < options_.days; ++n) {
        dayTimer.start();
        while (day_.dayOfWeek() > 5)
            day_ = day_.addDays(1);
        clock.clock().set(QDateTime(day_, QTime(8, 0)));
        // The first business day of a month: the returns posted, then the month carried.
        if (previous.isValid() && previous.month() != day_.month()) {
            for (int k = 0; k < 20 && !openFiles().isEmpty(); ++k)
                if (QString e = take(returnStep); !e.isEmpty())
                    return e;
            if (db(0).scalar("select count(*) from sf where SFBZ=6").toInt() > 0)
                for (const QString& dept : kDepartments)
                    if (QString e = take({"return-all", Kind::Plain, [this, dept] { return returnAll(dept); }}); !e.isEmpty())
                        return e;
            // A reader's tour over the month's turn: the terminal loaded before the carry, one of
            // its meters read by hand meanwhile, the terminal read back after the carry.
            // A terminal whose meters were all read or paid meanwhile is loaded afresh.
            const auto holdsAnUnreadMeter = [this] {
                for (const QVariantMap& a : dispatched_)
                    if (db(0).scalar("select count(*) from sf where SBBH=:m and CBBZ=0 and coalesce(SFBZ, 0)=0",
                                     {{":m", a.value("sbbh").toString().trimmed()}})
                            .toInt()
                        > 0)
                        return true;
                return false;
            };
            if (!options_.without.contains(QStringLiteral("handheld-dispatch")) && !holdsAnUnreadMeter())
                // Named apart from the mix's dispatch, so that no read-back follows before the carry.
                if (QString e = take({"handheld-dispatch-before-carry", Kind::Plain, [this] { return handheldDispatch(true); }}); !e.isEmpty())
                    return e;
            if (!options_.without.contains(QStringLiteral("reading-dispatched")))
                if (QString e = take({"reading-dispatched", Kind::Reading, [this] { return readingDispatched(); }}); !e.isEmpty())
                    return e;
            // The fire meters' water shared out once the month's readings are in: the shares
            // still owed are carried into the new month with the arrears.
            if (!options_.without.contains(QStringLiteral("fire-share")))
                if (QString e = take({"fire-share", Kind::Transfer, [this] { return fireShare(false); }}); !e.isEmpty())
                    return e;
            if (QString e = take(below(2) == 0 ? monthEndKilledStep : monthEndStep); !e.isEmpty())
                return e;
            if (!options_.without.contains(QStringLiteral("handheld-read-back")) && !dispatched_.isEmpty())
                if (QString e = take({"handheld-read-back", Kind::Reading, [this] { return handheldReadBack(); }}); !e.isEmpty())
                    return e;
            // The collection's documents of the new month, pressed twice as clerks do, the
            // abnormal readings skipped first so that the month's documents are built.
            if (!options_.without.contains(QStringLiteral("bookkeeping-twice")))
                if (QString e = take({"bookkeeping-twice", Kind::Reading, [this] { return collectionBookkeeping(2, true); }}); !e.isEmpty())
                    return e;
        }
        const int firstPress = below(6);
        if (QString e = take(firstPress == 0 ? lateFeeRaceStep : firstPress == 1 ? lateFeeKilledStep : lateFeeStep); !e.isEmpty())
            return e;
        for (int s = 0; s < options_.stepsPerDay; ++s) {
            // The first steps of a day go to operations that have not yet reached the program,
            // so that a month's run takes every one; the rest are drawn from the mix.
            std::vector<Step> waiting;
            if (s < 3)
                for (const Step& p : pool)
                    if (tally_[p.name].ran + tally_[p.name].refused == 0 && idleOn_.value(p.name) != day_
                        && std::none_of(waiting.begin(), waiting.end(), [&](const Step& w) { return w.name == p.name; }))
                        waiting.push_back(p);
            const Step& step = waiting.empty() ? pool[size_t(below(int(pool.size())))] : waiting[size_t(below(int(waiting.size())))];
            if (QString e = take(step); !e.isEmpty())
                return e;
        }
        if (timed)
            std::fprintf(stderr, "day %d %s: %lld ms\n", n + 1, qPrintable(today()), qint64(dayTimer.elapsed()));
        previous = day_;
        day_ = day_.addDays(1);
    }
    // Every operation of the mix must have reached the program in a run of a month or more.
    if (options_.days >= 30) {
        QStringList never;
        for (const Step& s : mix())
            if (tally_[s.name].ran + tally_[s.name].refused == 0 && !never.contains(s.name))
                never << s.name;
        if (!never.isEmpty())
            return fail(QStringLiteral("operations of the mix that never ran: ") + never.join(' ') + "\n" + tallyTable());
    }
    return {};
}

QString Simulation::tallyTable() const
{
    QStringList out{QStringLiteral("%1 %2 %3 %4 %5").arg("operation", -30).arg("drawn", 6).arg("ran", 6).arg("refused", 8).arg("nothing", 8)};
    for (const auto& [name, t] : tally_)
        out << QStringLiteral("%1 %2 %3 %4 %5").arg(name, -30).arg(t.drawn, 6).arg(t.ran, 6).arg(t.refused, 8).arg(t.nothing, 8);
    return out.join('\n');
}

} // namespace ravik::sim
