#include "collection/collection_adding.h"
#include "collection/collection_bookkeeping.h"
#include "core/db/schema.h"
#include "tests/collection/support.h"

#include <QSqlQuery>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace ravik::test {
namespace {

class BookkeepingTest : public DbTest {
protected:
    const QDate today{2026, 3, 10};

    // Last month's documents and items of account 6222-01: W05 still out with three items.
    void lastMonthDocument(const QDate& built, const QString& table = "2")
    {
        insertRow(db(), "wyda" + table, {{"WYDH", "W05"}, {"DZZS", 3}, {"YHZH", "6222-01"}, {"KHYH", "110"},
                                          {"SSJE", 30.0}, {"WYRQ", built}});
        for (int i = 1; i <= 3; ++i)
            insertRow(db(), "tsda" + table,
                      {{"WYDH", QString("W05(%1)").arg(i)}, {"SBBH", QString("90000%1").arg(i)}, {"YHZH", "6222-01"},
                       {"KHYH", "110"}, {"SKFS", 3}, {"SSJE", 10.0}, {"ZNJ", 0.0}, {"SSSL", i == 1 ? 10.0 : 0.0},
                       {"SFDJ", 1.38}, {"SFRQ", built}, {"KPBZ", 1}, {"FPBH", QString("000010%1").arg(i)},
                       {"CBRQ", QDate(built.year(), built.month(), 1)}}); // last month's bills
    }
};

// The numbers and the prefix rule every collection window relies on.
TEST_P(BookkeepingTest, NumbersAndItemPrefix)
{
    const struct { qint64 counter; QString document; } cases[] = {{0, "W00"}, {9, "W09"}, {10, "W010"}, {27, "W027"}};
    for (const auto& c : cases)
        EXPECT_EQ(collectionDocumentNumber(c.counter), c.document);
    EXPECT_EQ(collectionItemNumber("W027", 2), "W027(2)");

    // Guards against W01 taking the items of W010.
    for (const char* n : {"W01(1)", "W01(2)", "W010(1)", "W012(1)", "W0(1)"})
        insertRow(db(), "tsda3", {{"WYDH", n}});
    Binds b;
    const QString cond = itemsOfDocumentCondition("W01", b);
    EXPECT_EQ(rows(db(), "select WYDH from tsda3 where " + cond + " order by rid", b), QStringList({"W01(1)", "W01(2)"}));

    // A counter never set gives W00 and becomes "1"; the counter is taken under a row lock.
    setDocumentCounter(db(), QVariant(QMetaType(QMetaType::QString)));
    {
        Transaction tx(db());
        EXPECT_EQ(takeCollectionDocumentNumber(db(), "2"), "W00");
        tx.commit();
    }
    EXPECT_EQ(documentCounter(db()), "1");
    // A department without an office row would hand out the same numbers forever.
    EXPECT_THROW(takeCollectionDocumentNumber(db(), "7"), UserError);
    setDocumentCounter(db(), "1000000");
    EXPECT_THROW(takeCollectionDocumentNumber(db(), "2"), UserError);

    const struct { QString text; bool ok; int month; QDate start, end; } periods[] = {
        {"202612", true, 12, {2026, 12, 1}, {2027, 1, 1}}, {"202601", true, 1, {2026, 1, 1}, {2026, 2, 1}},
        {"202613", false, 0, {}, {}}, {"2026", false, 0, {}, {}}};
    for (const auto& p : periods) {
        const auto got = CollectionPeriod::fromText(p.text);
        ASSERT_EQ(got.has_value(), p.ok) << p.text.toStdString();
        if (got) {
            EXPECT_EQ(got->month, p.month);
            EXPECT_EQ(got->start, p.start);
            EXPECT_EQ(got->end, p.end);
        }
    }
}

// The month's run over a seeded month: documents per account and bank, continuation of last
// month's unreturned document, late fee, carried items, the VAT count and the counter.
TEST_P(BookkeepingTest, RunBuildsDocumentsItemsAndCounter)
{
    ScopedClock clock(QDateTime(today, QTime(9, 0)));
    setDocumentCounter(db(), "27");
    insertRow(db(), "BANKCODE", {{"CODE", "110"}, {"BANKNAME", "建设银行"}, {"ZRYH", "100"}});
    lastMonthDocument(QDate(2026, 2, 5));
    // Last year's February document of another account is no longer at the bank's.
    insertRow(db(), "wyda2", {{"WYDH", "W03"}, {"DZZS", 1}, {"YHZH", "6222-02"}, {"SSJE", 7.0}, {"WYRQ", QDate(2025, 2, 5)}});
    insertRow(db(), "tsda2", {{"WYDH", "W03(1)"}, {"YHZH", "6222-02"}, {"SFRQ", QDate(2025, 2, 5)}});
    // The meter of the unreturned W05(1): a late fee of 10 x 1.38 x 0.0003 x 15 = 0.0621.
    billRow(db(), "900001", "6222-01", "110", 3, 0, 7, {{"SSSL", 10.0}, {"SFDJ", 1.38}, {"ZNYF", QVariant(QMetaType(QMetaType::Int))}});
    billRow(db(), "100002", "6222-01", "110", 3, 20.0, 0, {{"KHQC", QVariant(QMetaType(QMetaType::QString))}});
    billRow(db(), "100003", "6222-02", "110", 4, 5.0);
    billRow(db(), "100004", "6222-02", "110", 4, 6.0, 7);
    billRow(db(), "100005", "6222-02", "110", 3, 0.0);       // nothing due
    billRow(db(), "100006", "6222-02", "110", 3, 9.0, 2);    // paid in cash
    billRow(db(), "100007", QVariant(QMetaType(QMetaType::QString)), "110", 3, 4.0); // no account
    billRow(db(), "100008", "6222-03", "110", 3, 1.5);
    billRow(db(), "100009", "6222-03", "120", 3, 2.5);       // the same account at a second bank

    std::vector<int> gauge;
    int savingAt = -1;
    const BookkeepingResult r = RunCollectionBookkeeping(db(), "2", today, [&](int v) { gauge.push_back(v); },
                                                         [&] { savingAt = int(gauge.size()); });
    EXPECT_EQ(r.documents, 4);
    EXPECT_EQ(r.continued, 1);
    EXPECT_EQ(r.items, 6);
    EXPECT_EQ(r.carried, 3);
    // The gauge only rises, from 0, stays below 100 until the commit (announced before it) and
    // ends at exactly 100.
    ASSERT_GE(gauge.size(), 3u);
    EXPECT_EQ(gauge.front(), 0);
    EXPECT_TRUE(std::is_sorted(gauge.begin(), gauge.end()) && std::adjacent_find(gauge.begin(), gauge.end()) == gauge.end());
    EXPECT_EQ(gauge.back(), 100);
    EXPECT_EQ(savingAt, int(gauge.size()) - 1);

    EXPECT_EQ(rows(db(), "select SBBH, ZNJ, ZNYF, SSJE, SFBZ from sf where SBBH = '900001'"),
              QStringList({"900001|0.06|1|13.86|7"}));
    EXPECT_EQ(rows(db(), "select WYDH, DZZS, YHZH, KHYH, KHQC, ZRYH, SSJE, XFQF from wyda3 order by rid"),
              QStringList({"W05|5|6222-01|110|单位900001|100|63.86|0.00", "W027|1|6222-02|110|单位100003|100|11.00|0.00",
                           "W028|1|6222-03|110|单位100008|100|1.50|0.00", "W029|1|6222-03|120|单位100009|null|2.50|0.00"}));
    EXPECT_EQ(documentCounter(db()), "30");
    EXPECT_EQ(rows(db(), "select WYDH, SBBH, SFBZ, bmdm, KHQC, FPBH, KPBZ from tsda3 order by rid"),
              QStringList({"W05(4)|900001|0|2|单位900001|null|null", "W05(5)|100002|0|2|null|null|null",
                           "W027(1)|100003|0|2|单位100003|null|null", "W027(2)|100004|0|2|单位100004|null|null",
                           "W028(1)|100008|0|2|单位100008|null|null", "W029(1)|100009|0|2|单位100009|null|null",
                           "W05(1)|900001|null|2|null|0000101|1", "W05(2)|900002|null|2|null|0000102|1",
                           "W05(3)|900003|null|2|null|0000103|1"}));
    EXPECT_EQ(rows(db(), "select SBBH, SFBZ from sf where SBBH in ('100005', '100006', '100007') order by SBBH"),
              QStringList({"100005|0", "100006|2", "100007|0"}));
    QSqlQuery built = db().query("select SFRQ from tsda3 where WYDH = 'W027(1)'");
    ASSERT_TRUE(built.next());
    EXPECT_EQ(Db::toDate(built.value(0)), today);
}

// A January run reads December's tables of the previous year.
TEST_P(BookkeepingTest, JanuaryRunReadsDecember)
{
    const QDate january(2026, 1, 15);
    setDocumentCounter(db(), "40");
    lastMonthDocument(QDate(2025, 12, 5), "12");
    billRow(db(), "900001", "6222-01", "110", 3, 0, 7, {{"SSSL", 10.0}, {"SFDJ", 1.38}, {"ZNYF", 2}});
    billRow(db(), "100002", "6222-01", "110", 3, 20.0);
    const BookkeepingResult r = RunCollectionBookkeeping(db(), "2", january);
    EXPECT_EQ(r.continued, 1);
    EXPECT_EQ(rows(db(), "select WYDH, DZZS, SSJE from wyda1"), QStringList({"W05|5|63.86"}));
    EXPECT_EQ(rows(db(), "select WYDH from tsda1 order by rid"),
              QStringList({"W05(4)", "W05(5)", "W05(1)", "W05(2)", "W05(3)"}));
    EXPECT_EQ(rows(db(), "select ZNYF from sf where SBBH = '900001'"), QStringList({"3"}));
    EXPECT_EQ(documentCounter(db()), "40");
}

// A second run rebuilds once (no carried item twice, the account's number given again) and is
// refused once a document it would delete has been receipted or printed.
TEST_P(BookkeepingTest, SecondRunRebuildsOrIsRefusedAfterReceipt)
{
    setDocumentCounter(db(), "1");
    lastMonthDocument(QDate(2025, 12, 20), "2"); // unreturned for two months: older than 60 days
    db().exec("update tsda2 set SFRQ = :d", {{":d", db().dateValue(QDate(2025, 12, 20))}});
    db().exec("update wyda2 set WYRQ = :d", {{":d", db().dateValue(QDate(2026, 2, 2))}});
    billRow(db(), "100002", "6222-01", "110", 3, 20.0);
    billRow(db(), "100003", "6222-02", "110", 3, 5.0);
    RunCollectionBookkeeping(db(), "2", today);
    RunCollectionBookkeeping(db(), "2", today);
    EXPECT_EQ(rows(db(), "select WYDH from wyda3 order by rid"), QStringList({"W05", "W01"}));
    EXPECT_EQ(rows(db(), "select WYDH from tsda3 order by rid"),
              QStringList({"W05(4)", "W01(1)", "W05(1)", "W05(2)", "W05(3)"}));
    EXPECT_EQ(documentCounter(db()), "2");

    db().exec("update wyda3 set HDBZ = 1 where WYDH = 'W01'");
    const QStringList before = rows(db(), "select WYDH, DZZS, SSJE from wyda3 order by rid");
    try {
        RunCollectionBookkeeping(db(), "2", today);
        ADD_FAILURE() << "a run over a receipted document went ahead";
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(kAlreadyReceiptedRefusal));
    }
    EXPECT_EQ(rows(db(), "select WYDH, DZZS, SSJE from wyda3 order by rid"), before);
    EXPECT_EQ(documentCounter(db()), "2");
}

// Unreviewed abnormal readings stop the run; "强制跳过此户" lets it go ahead.
TEST_P(BookkeepingTest, AbnormalReadingsHoldTheRunUntilSkipped)
{
    const qint64 high = billRow(db(), "100002", "6222-01", "110", 3, 20.0, 0, {{"BYYS", 150.0}, {"LSGW", 100.0}});
    const qint64 back = billRow(db(), "100003", "6222-01", "110", 3, 20.0, 0, {{"SYXD", 50.0}, {"BYXD", 40.0}});
    billRow(db(), "100004", "6222-01", "110", 7, 0.0, 0, {{"SYXD", 50.0}, {"BYXD", 40.0}}); // removed meter
    billRow(db(), "100005", "6222-01", "110", 3, 0.0, 0, {{"SYXD", 50.0}, {"BYXD", -1.0}}); // not read
    EXPECT_EQ(abnormalReadingCount(db()), 2);
    EXPECT_THROW(RunCollectionBookkeeping(db(), "2", today), UserError);
    EXPECT_EQ(db().scalar("select count(*) from wyda3").toInt(), 0);
    skipAbnormalReading(db(), high);
    skipAbnormalReading(db(), back);
    EXPECT_EQ(abnormalReadingCount(db()), 0);
    EXPECT_EQ(RunCollectionBookkeeping(db(), "2", today).documents, 1);
}

// What a run leaves behind that a second run of the month must leave the same.
QStringList bookedState(Db& db)
{
    return rows(db, "select SBBH, ZNYF, ZNJ, SSJE, SFBZ from sf order by rid")
        + rows(db, "select WYDH, DZZS, YHZH, SSJE from wyda3 order by rid") + rows(db, "select WYDH, SBBH from tsda3 order by rid")
        + QStringList({documentCounter(db)});
}

// Guards against a second run adding a second overdue month to last month's unreturned meters
// and throwing away the first run's document numbers; it names what it rebuilds.
TEST_P(BookkeepingTest, SecondRunOfTheMonthLeavesWhatOneRunLeaves)
{
    setDocumentCounter(db(), "27");
    lastMonthDocument(QDate(2026, 2, 5));
    billRow(db(), "900001", "6222-01", "110", 3, 0, 7, {{"SSSL", 10.0}, {"SFDJ", 1.38}, {"ZNYF", 2}});
    billRow(db(), "100002", "6222-01", "110", 3, 20.0);
    billRow(db(), "100003", "6222-02", "110", 4, 5.0);
    billRow(db(), "100004", "6222-03", "120", 3, 2.5);
    EXPECT_TRUE(documentsToRebuild(db(), today).isEmpty());

    RunCollectionBookkeeping(db(), "2", today);
    const QStringList once = bookedState(db());
    EXPECT_EQ(rows(db(), "select ZNYF, ZNJ, SSJE from sf where SBBH = '900001'"), QStringList({"3|0.06|13.86"}));
    EXPECT_EQ(documentsToRebuild(db(), today), QStringList({"W05", "W027", "W028"}));

    RunCollectionBookkeeping(db(), "2", today);
    RunCollectionBookkeeping(db(), "2", today.addDays(5));
    EXPECT_EQ(bookedState(db()), once);
}

// Two workstations starting the run at the same moment, twenty times over: one set of
// documents under the numbers one run gives, and one overdue month.
TEST_P(BookkeepingTest, TwoRunsAtOnceLeaveWhatOneRunLeaves)
{
    setDocumentCounter(db(), "1");
    lastMonthDocument(QDate(2026, 2, 5));
    billRow(db(), "900001", "6222-01", "110", 3, 0, 7, {{"SSSL", 10.0}, {"SFDJ", 1.38}});
    for (int i = 0; i < 4; ++i)
        billRow(db(), QString("10000%1").arg(i), QString("6222-0%1").arg(i), "110", 3, 1.0 + i);
    for (int round = 0; round < 20; ++round) {
        const auto outcome = raceTwoConnections(settings(), [&](Db& own) { RunCollectionBookkeeping(own, "2", today); });
        ASSERT_EQ(outcome[0], QString());
        ASSERT_EQ(outcome[1], QString());
        ASSERT_EQ(rows(db(), "select WYDH from wyda3 order by rid"), QStringList({"W01", "W05", "W02", "W03"})) << "round " << round;
        ASSERT_EQ(db().scalar("select count(*) from tsda3").toInt(), 8);
        ASSERT_EQ(documentCounter(db()), "4");
        ASSERT_EQ(rows(db(), "select ZNYF from sf where SBBH = '900001'"), QStringList({"1"}));
    }
}

// A run whose later statement fails leaves every table as it was: no late fee, no overdue
// month, no number taken, last month's marker unset.
TEST_P(BookkeepingTest, FailedRunLeavesEverythingAsItWas)
{
    setDocumentCounter(db(), "27");
    lastMonthDocument(QDate(2026, 2, 5));
    billRow(db(), "900001", "6222-01", "110", 3, 0, 7, {{"SSSL", 10.0}, {"SFDJ", 1.38}, {"ZNYF", 2}});
    billRow(db(), "100002", "6222-01", "110", 3, 20.0);
    billRow(db(), "100003", "6222-02", "110", 4, 5.0);
    const QStringList before = bookedState(db());
    refuseWrites(db(), "tsda3", "insert", "new.SBBH = '100003'");
    EXPECT_THROW(RunCollectionBookkeeping(db(), "2", today), UserError);
    EXPECT_EQ(bookedState(db()), before);
    EXPECT_EQ(db().scalar("select count(*) from base where SM = '托收做账月份'").toInt(), 0);
}

// Guards against last month's document without a bank code (kept before bank codes were) being
// passed over: its account gets a new number and its items stand under no document.
TEST_P(BookkeepingTest, LastMonthDocumentWithoutBankIsContinued)
{
    setDocumentCounter(db(), "27");
    insertRow(db(), "wyda2", {{"WYDH", "W05"}, {"DZZS", 1}, {"YHZH", "6222-01"}, {"SSJE", 10.0}, {"WYRQ", QDate(2026, 2, 5)}});
    insertRow(db(), "wyda2", {{"WYDH", "W06"}, {"DZZS", 1}, {"YHZH", "6222-02"}, {"KHYH", ""}, {"SSJE", 3.0},
                              {"WYRQ", QDate(2026, 2, 5)}});
    insertRow(db(), "tsda2", {{"WYDH", "W05(1)"}, {"SBBH", "900001"}, {"YHZH", "6222-01"}, {"SFRQ", QDate(2026, 2, 5)}});
    insertRow(db(), "tsda2", {{"WYDH", "W06(1)"}, {"SBBH", "900002"}, {"YHZH", "6222-02"}, {"SFRQ", QDate(2026, 2, 5)}});
    billRow(db(), "100002", "6222-01", "110", 3, 20.0);
    billRow(db(), "100003", "6222-02", "120", 3, 5.0);
    const BookkeepingResult r = RunCollectionBookkeeping(db(), "2", today);
    EXPECT_EQ(r.continued, 2);
    EXPECT_EQ(rows(db(), "select WYDH, DZZS, SSJE from wyda3 order by rid"), QStringList({"W05|2|30.00", "W06|2|8.00"}));
    EXPECT_EQ(rows(db(), "select WYDH from tsda3 order by rid"), QStringList({"W05(2)", "W06(2)", "W05(1)", "W06(1)"}));
    EXPECT_EQ(documentCounter(db()), "27");
}

// A counter payment committing while the run waits for its rows: the paid row gets no late fee
// and no item, and each document's count and total are those of its items.
TEST_P(BookkeepingTest, RowPaidDuringTheRunIsLeftAlone)
{
    setDocumentCounter(db(), "27");
    lastMonthDocument(QDate(2026, 2, 5));
    const struct { const char* what; const char* meter; int state; } cases[] = {
        {"the late-fee row", "900001", 7},
        {"a row of the account's new document", "100003", 0},
    };
    billRow(db(), "900001", "6222-01", "110", 3, 10.0, 7, {{"SSSL", 10.0}, {"SFDJ", 1.38}, {"ZNYF", 2}, {"ZNJ", 0.0}});
    billRow(db(), "100002", "6222-02", "110", 3, 20.0);
    billRow(db(), "100003", "6222-02", "110", 3, 5.0);
    QDate day = today;
    for (const auto& c : cases) {
        db().exec("update sf set SFBZ = :s, SSJE = 10.0 where SBBH = :m", {{":s", c.state}, {":m", QString(c.meter)}});
        const QStringList paidBefore = rows(db(), "select ZNYF, ZNJ from sf where SBBH = :m", {{":m", QString(c.meter)}});
        Db counter(settings());
        Transaction payment(counter);
        counter.exec("update sf set SFBZ = 2, SSJE = 10.0 where SBBH = :m", {{":m", QString(c.meter)}});
        QString failed;
        std::thread run([&] {
            try {
                Db own(settings());
                RunCollectionBookkeeping(own, "2", day);
            } catch (const UserError& e) {
                failed = e.message();
            }
        });
        // The run reaches the paid row and waits for its lock before the payment commits.
        for (int i = 0; i < 100; ++i) {
            if (db().backend() == Backend::Sqlite) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                break;
            }
            if (db().scalar("select count(*) from pg_stat_activity where datname = current_database() and wait_event_type = 'Lock'").toInt() > 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        payment.commit();
        run.join();
        ASSERT_EQ(failed, QString()) << c.what;
        EXPECT_EQ(rows(db(), "select SFBZ, SSJE from sf where SBBH = :m", {{":m", QString(c.meter)}}), QStringList({"2|10.00"})) << c.what;
        EXPECT_EQ(rows(db(), "select ZNYF, ZNJ from sf where SBBH = :m", {{":m", QString(c.meter)}}), paidBefore) << c.what;
        EXPECT_EQ(db().scalar("select count(*) from tsda3 where SBBH = :m and SFRQ >= :d", {{":m", QString(c.meter)}, {":d", db().dateValue(day)}}).toInt(), 0) << c.what;
        QSqlQuery docs = db().query("select WYDH, DZZS, SSJE from wyda3 where WYRQ >= :d", {{":d", db().dateValue(day)}});
        while (docs.next()) {
            Binds b{{":d", db().dateValue(day)}};
            const QString cond = itemsOfDocumentCondition(docs.value(0).toString(), b);
            QSqlQuery items = db().query("select count(*), sum(SSJE) from tsda3 where SFRQ >= :d and " + cond, b);
            ASSERT_TRUE(items.next());
            EXPECT_EQ(docs.value(1).toInt(), items.value(0).toInt()) << c.what << " " << docs.value(0).toString().toStdString();
            EXPECT_DOUBLE_EQ(docs.value(2).toDouble(), items.value(1).toDouble()) << c.what;
        }
        day = day.addDays(1);
    }
}

// A counter payment and the run at the same moment, twenty times over: a paid row keeps what
// the payment wrote, and every document's count and total are those of its items.
TEST_P(BookkeepingTest, PaymentAndRunAtOnceKeepDocumentsWhole)
{
    lastMonthDocument(QDate(2026, 2, 5));
    billRow(db(), "900001", "6222-01", "110", 3, 10.0, 7, {{"SSSL", 10.0}, {"SFDJ", 1.38}, {"ZNYF", 2}});
    billRow(db(), "100002", "6222-02", "110", 3, 20.0);
    billRow(db(), "100003", "6222-02", "110", 3, 5.0);
    for (int round = 0; round < 20; ++round) {
        db().exec("delete from wyda3");
        db().exec("delete from tsda3");
        db().exec("delete from base where SM = '托收做账月份'");
        db().exec("update sf set SFBZ = 7, SSJE = 10, ZNJ = 0, ZNYF = 2 where SBBH = '900001'");
        db().exec("update sf set SFBZ = 0, SSJE = 5 where SBBH = '100003'");
        db().exec("update sf set SFBZ = 0 where SBBH = '100002'");
        setDocumentCounter(db(), "27");
        std::atomic<int> who{0};
        const auto outcome = raceTwoConnections(settings(), [&](Db& own) {
            if (++who == 1) {
                RunCollectionBookkeeping(own, "2", today);
                return;
            }
            for (const char* meter : {"900001", "100003"}) {
                Transaction payment(own);
                own.exec("update sf set SFBZ = 2, SSJE = 10 where SBBH = :m and (SFBZ = 0 or SFBZ = 7)", {{":m", QString(meter)}});
                payment.commit();
            }
        });
        ASSERT_EQ(outcome[0], QString());
        ASSERT_EQ(outcome[1], QString());
        ASSERT_EQ(rows(db(), "select SBBH, SFBZ, SSJE from sf where SBBH in ('900001', '100003') order by SBBH"),
                  QStringList({"100003|2|10.00", "900001|2|10.00"}))
            << "round " << round;
        QSqlQuery docs = db().query("select WYDH, DZZS, SSJE from wyda3");
        while (docs.next()) {
            const bool continued = docs.value(0).toString() == "W05";
            Binds b{{":d", db().dateValue(today)}};
            const QString cond = itemsOfDocumentCondition(docs.value(0).toString(), b);
            QSqlQuery items = db().query("select count(*), sum(SSJE) from tsda3 where SFRQ >= :d and " + cond, b);
            ASSERT_TRUE(items.next());
            ASSERT_EQ(docs.value(1).toInt(), items.value(0).toInt() + (continued ? 3 : 0)) << "round " << round;
            ASSERT_DOUBLE_EQ(docs.value(2).toDouble(), items.value(1).toDouble() + (continued ? 30.0 : 0.0)) << "round " << round;
        }
    }
}

// Every column of what the month's run leaves: the bill rows, the documents and items, the counter.
QStringList everyColumn(Db& db)
{
    QStringList out;
    for (const char* table : {"sf", "wyda3", "tsda3"})
        out += rows(db, QStringLiteral("select %1 from %2 order by rid").arg(businessColumns(table).join(','), table));
    return out + QStringList({documentCounter(db)});
}

// Guards against a second run rebuilding its items with SFBZ 7 where one run leaves 0 (the rows
// it takes again are at 7 by then): a second press leaves what one press leaves, column for
// column, a row at 7 that stands on no document included.
TEST_P(BookkeepingTest, SecondRunLeavesEveryColumnAsOneRunLeaves)
{
    setDocumentCounter(db(), "27");
    lastMonthDocument(QDate(2026, 2, 5));
    billRow(db(), "900001", "6222-01", "110", 3, 0, 0, {{"SSSL", 10.0}, {"SFDJ", 1.38}, {"ZNYF", 2}});
    billRow(db(), "100002", "6222-01", "110", 3, 20.0);
    billRow(db(), "100003", "6222-02", "110", 4, 5.0);
    billRow(db(), "100004", "6222-02", "110", 4, 6.0, 7); // its document was deleted by hand
    RunCollectionBookkeeping(db(), "2", today);
    const QStringList once = everyColumn(db());
    EXPECT_EQ(rows(db(), "select SBBH, SFBZ from tsda3 where SFRQ >= :d order by rid", {{":d", db().dateValue(today)}}),
              QStringList({"900001|0", "100002|0", "100003|0", "100004|0"}));
    RunCollectionBookkeeping(db(), "2", today);
    EXPECT_EQ(everyColumn(db()), once);
}

// Guards against money in neither place: a second run deleted the first run's items and took back
// only the rows still paid by collection, so a row whose payment method or account changed in
// between stayed in collection (SFBZ 7) with no item, refused at the counter, and the month-end
// cleared what it owed.
TEST_P(BookkeepingTest, SecondRunReleasesARowNoLongerCollected)
{
    const struct {
        const char* change;
        const char* set;
    } cases[] = {{"paid at the counter now", "SKFS = 1"}, {"no account now", "YHZH = ''"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        db().exec("delete from sf");
        db().exec("delete from tsda3");
        db().exec("delete from wyda3");
        setDocumentCounter(db(), "27");
        const qint64 changed = billRow(db(), "100002", "6222-01", "110", 3, 20.0);
        billRow(db(), "100003", "6222-02", "110", 4, 5.0);
        RunCollectionBookkeeping(db(), "2", today);
        ASSERT_EQ(rows(db(), "select SBBH, SFBZ from sf order by SBBH"), QStringList({"100002|7", "100003|7"}));
        db().exec(QStringLiteral("update sf set %1 where rid = :r").arg(QLatin1String(c.set)), {{":r", changed}});
        RunCollectionBookkeeping(db(), "2", today);
        EXPECT_EQ(rows(db(), "select SBBH, SFBZ, SSJE from sf order by SBBH"), QStringList({"100002|0|20.00", "100003|7|5.00"}));
        EXPECT_EQ(rows(db(), "select SBBH from tsda3 order by SBBH"), QStringList({"100003"}));
    }
}

// Guards against two items under one number: a split took W05(2) off last month's W05 and left
// its count at 2, so the continued W05 numbered its new item W05(3), the number of a carried one.
TEST_P(BookkeepingTest, ContinuedDocumentNumbersNewItemsAfterItsHighest)
{
    setDocumentCounter(db(), "27");
    lastMonthDocument(QDate(2026, 2, 5));
    db().exec("update wyda2 set DZZS = 2 where WYDH = 'W05'");
    db().exec("update tsda2 set WYDH = 'W031(1)' where WYDH = 'W05(2)'");
    billRow(db(), "100002", "6222-01", "110", 3, 20.0);
    RunCollectionBookkeeping(db(), "2", today);
    EXPECT_EQ(rows(db(), "select WYDH, SBBH from tsda3 where SBBH = '100002' or WYDH like 'W05(%' order by WYDH"),
              QStringList({"W05(1)|900001", "W05(3)|900003", "W05(4)|100002"}));
}

// Guards against a second run of the month that drops a document: a bill row the month-end put
// back to unpaid keeps its reading day when it was read within the month carried, so its new
// bill (here the late fee on last month's unreturned item) looked like the bill still out on
// last month's document and was left off the rebuilt one.
TEST_P(BookkeepingTest, SecondRunAfterMonthEndKeepsANewBillWithTheOldReadingDay)
{
    setDocumentCounter(db(), "27");
    const qint64 bill = billRow(db(), "100002", "6222-01", "110", 3, 20.0, 0,
                                {{"CBRQ", QDate(2026, 2, 5)}, {"SYXD", 100.0}, {"BYXD", 120.0}, {"SSSL", 20.0}, {"SFDJ", 1.0}});
    RunCollectionBookkeeping(db(), "2", QDate(2026, 2, 10));
    ASSERT_EQ(rows(db(), "select WYDH, SBBH from tsda2"), QStringList({"W027(1)|100002"}));
    // The month-end: the row starts March from February's reading, not read yet, its reading day kept.
    db().exec("update sf set SFBZ = 0, SSJE = 0, SYXD = 120, BYXD = -1, SSSL = 0 where rid = :r", {{":r", bill}});

    RunCollectionBookkeeping(db(), "2", today);
    const QStringList once = bookedState(db());
    ASSERT_EQ(rows(db(), "select WYDH, SBBH, SSJE from tsda3 order by rid"),
              QStringList({"W027(2)|100002|0.09", "W027(1)|100002|20.00"}));
    RunCollectionBookkeeping(db(), "2", today);
    EXPECT_EQ(bookedState(db()), once);
}

// Guards against a payer collected twice: May's bills still out on W050 when June's run comes
// before the month-end got new items on the continued W050 (six items for three bills), and
// adding a collection in June put them on a new document as well. A bill on an unreturned
// document of any period stays there; after the month-end the meters' new bills (read on a new
// day) continue W050 as before.
TEST_P(BookkeepingTest, BillStillOutOnADocumentGoesOnNoOther)
{
    const QDate may(2026, 5, 10), june(2026, 6, 8);
    const CollectionPeriod junePeriod = CollectionPeriod::ofDay(june);
    const struct { const char* when; bool monthEnd; int left; QStringList juneItems; } cases[] = {
        {"before the month-end", false, 3, {"W050(1)|800001", "W050(2)|800002", "W050(3)|800003"}},
        {"after the month-end", true, 0,
         {"W050(4)|800001", "W050(5)|800002", "W050(6)|800003", "W050(1)|800001", "W050(2)|800002", "W050(3)|800003"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        for (const char* t : {"wyda5", "tsda5", "wyda6", "tsda6", "sf"})
            db().exec(QStringLiteral("delete from %1").arg(t));
        db().exec("delete from base where SM = '托收做账月份'");
        setDocumentCounter(db(), "50");
        for (const char* meter : {"800001", "800002", "800003"})
            billRow(db(), meter, "6222-01", "110", 3, 34.0, 0, {{"CBRQ", QDate(2026, 5, 1)}, {"SSSL", 10.0}, {"SFDJ", 3.4}});
        RunCollectionBookkeeping(db(), "2", may);
        ASSERT_EQ(rows(db(), "select WYDH, DZZS from wyda5"), QStringList({"W050|3"}));
        if (c.monthEnd)
            db().exec("update sf set SFBZ = 0, CBRQ = :d", {{":d", db().dateValue(QDate(2026, 6, 1))}});

        const BookkeepingResult r = RunCollectionBookkeeping(db(), "2", june);
        EXPECT_EQ(r.leftOnDocuments, c.left);
        EXPECT_EQ(rows(db(), "select WYDH, SBBH from tsda6 order by rid"), c.juneItems);
        EXPECT_EQ(rows(db(), "select SFBZ from sf group by SFBZ"), QStringList({"7"}));

        // Adding them in June: refused while they are out (on May's W050, or after the month-end
        // on June's), naming the document.
        db().exec("update sf set SELE = 1");
        try {
            AddCollection(db(), "2", junePeriod, "6222-01", june);
            ADD_FAILURE() << "bills out on W050 went onto a second document";
        } catch (const UserError& e) {
            EXPECT_EQ(e.message(), "以下选定的用户已在未回单的委邮单上，没有再增加：\n水表800001已在未回单的委邮单W050上\n"
                                   "水表800002已在未回单的委邮单W050上\n水表800003已在未回单的委邮单W050上");
        }
        EXPECT_EQ(db().scalar("select count(*) from wyda6 where WYDH <> 'W050'").toInt(), 0);
        EXPECT_EQ(documentCounter(db()), "51");
    }
}

RAVIK_DB_TEST_SUITE(BookkeepingTest);

} // namespace
} // namespace ravik::test
