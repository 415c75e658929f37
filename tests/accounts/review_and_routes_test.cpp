#include "core/ui/bill_row_grid.h"
#include "accounts/fire_meters.h"
#include "accounts/reading_review.h"
#include "accounts/route_adjustment.h"
#include "accounts/windows/route_adjustment_window.h"
#include "core/db/dialect.h"
#include "core/month_end/month_end.h"
#include "core/report/print_capture.h"
#include "core/report/printers.h"
#include "tests/printing/printing_support.h"
#include "core/ui/number_box.h"
#include "core/ui/record_store.h"
#include "tests/accounts/held_run.h"
#include "tests/code_tables/support.h"
#include "tests/collection/payment_on_another_station.h"

#include <QDir>
#include <QHash>
#include <QSqlQuery>
#include <QFile>
#include <QTreeWidget>

#include <atomic>
#include <mutex>

namespace ravik::test {
namespace {

class RouteDbTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db().exec("delete from sf");
    }
    qint64 meter(const QString& no, QVariant route, QVariant position, QVariantMap more = {})
    {
        more.insert("SBBH", no);
        more.insert("YHBH", "001" + no);
        more.insert("XLBH", route);
        more.insert("WJBH", position);
        more.insert("BMDM", "2");
        return insertRecord(db(), "sf", more);
    }
    // Positions of the route's rows, in position order, as "meter:position".
    QStringList positions(int route)
    {
        QStringList out;
        for (const QVariantMap& r : routeRows(db(), route))
            out << r.value("sbbh").toString() + ":" + valueText(r.value("wjbh"));
        return out;
    }
    void tenRows(int route, const QString& prefix)
    {
        for (int i = 1; i <= 10; ++i)
            meter(prefix + QString::number(i).rightJustified(2, '0'), route, i);
    }
    void markPositions(int route, std::initializer_list<int> ps)
    {
        for (int p : ps)
            db().exec("update sf set sele=1 where xlbh=:a and wjbh=:p", {{":a", route}, {":p", p}});
    }
};

// A cut closes the gap exactly; non-adjacent cuts leave no position twice; the cut rows wait
// and a second cut is refused until they are pasted.
TEST_P(RouteDbTest, CutClosesTheGaps)
{
    tenRows(5, "A0");
    tenRows(6, "B0");
    markPositions(5, {4, 5, 6});
    EXPECT_EQ(cutMarkedRows(db(), 5, "2"), 6);
    EXPECT_EQ(positions(5), (QStringList{"A001:1", "A002:2", "A003:3", "A007:4", "A008:5", "A009:6", "A010:7"}));
    markPositions(6, {3, 7});
    try {
        cutMarkedRows(db(), 6, "2");
        ADD_FAILURE() << "second cut allowed";
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), "有水表资料未粘贴出来，请进行粘贴操作，否则会掉失资料！");
    }
    EXPECT_EQ(positions(6).size(), 10);

    // Pasted behind position 2 of a route of five: they take 3..5 in customer-number order.
    for (int i = 1; i <= 5; ++i)
        meter("C00" + QString::number(i), 7, i);
    pasteWaitingRows(db(), 7, 2, "2");
    EXPECT_EQ(positions(7), (QStringList{"C001:1", "C002:2", "A004:3", "A005:4", "A006:5", "C003:6", "C004:7", "C005:8"}));
    EXPECT_EQ(db().scalar("select count(*) from sf where sele=1 and xlbh=7").toInt(), 0);

    EXPECT_EQ(cutMarkedRows(db(), 6, "2"), 7);
    EXPECT_EQ(positions(6), (QStringList{"B001:1", "B002:2", "B004:3", "B005:4", "B006:5", "B008:6", "B009:7", "B010:8"}));
    // Into an empty route they start at 1.
    pasteWaitingRows(db(), 9, 0, "2");
    EXPECT_EQ(positions(9), (QStringList{"B003:1", "B007:2"}));
    // Nothing marked: nothing cut.
    EXPECT_EQ(cutMarkedRows(db(), 6, "2"), std::nullopt);
}

// Guards against a route change that keeps every counter waiting: a cash payment of another
// department on a second station goes through while a cut holds its transaction (on PostgreSQL;
// a SQLite database has one writer, there the payment comes after it).
TEST_P(RouteDbTest, APaymentGoesThroughWhileARouteIsCut)
{
    const test::ScopedLockWaitLimit waitLimit(3000); // a payment made to wait fails the test rather than stalling it
    PaymentOnAnotherStation station(db(), settings(), GetParam() == Backend::Postgres, QDate(2026, 3, 5));
    tenRows(5, "A0");
    markPositions(5, {4, 5});
    std::optional<int> cut;
    const std::optional<QString> outcome = runHeldAtRow(
        settings(), "select * from sf where sbbh='A005'", [&](Db& own) { cut = cutMarkedRows(own, 5, "2"); },
        [&] { station.pay(station.rowLocks); });

    EXPECT_EQ(outcome, QString());
    EXPECT_EQ(cut, 5);
    ASSERT_TRUE(station.paid);
    EXPECT_EQ(*station.paid, QString());
    EXPECT_EQ(station.inRun, station.rowLocks);
    EXPECT_EQ(db().scalar("select SFBZ from sf where SBBH='100001'").toInt(), 2);
    EXPECT_EQ(positions(5), (QStringList{"A001:1", "A002:2", "A003:3", "A006:4", "A007:5", "A008:6", "A009:7", "A010:8"}));
}

// Two stations cutting routes of one department at once: the second finds the first's rows
// waiting to be pasted and is refused, so no cut rows are mixed up with others.
TEST_P(RouteDbTest, TwoCutsAtOnceLeaveOneSetWaiting)
{
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        db().exec("delete from sf");
        tenRows(5, "A0");
        tenRows(6, "B0");
        markPositions(5, {2, 3});
        markPositions(6, {9});
        std::atomic<int> next{0};
        const auto outcome = raceTwoConnections(settings(), [&](Db& own) { cutMarkedRows(own, 5 + next++ % 2, "2"); });
        ASSERT_TRUE(outcome[0] && outcome[1]);
        const QStringList messages{*outcome[0], *outcome[1]};
        EXPECT_EQ(messages.count(QString()), 1) << messages.join(" | ").toStdString();
        EXPECT_EQ(messages.count("有水表资料未粘贴出来，请进行粘贴操作，否则会掉失资料！"), 1) << messages.join(" | ").toStdString();
        const int waiting = db().scalar("select count(*) from sf where xlbh is null").toInt();
        EXPECT_TRUE(waiting == 2 ? positions(6).size() == 10 && positions(5).size() == 8
                                 : waiting == 1 && positions(5).size() == 10 && positions(6).size() == 9);
    }
}

// Renumbering gives 1, 2, 3 ... by position or by customer number; marks and ranges work on one route.
TEST_P(RouteDbTest, RenumberAndMarks)
{
    meter("000003", 4, 9);
    meter("000001", 4, 30);
    meter("000002", 4, 2);
    meter("000009", 5, 1, {{"SELE", 1}});
    renumberRoute(db(), 4, false);
    EXPECT_EQ(positions(4), (QStringList{"000002:1", "000003:2", "000001:3"}));
    renumberRoute(db(), 4, true);
    EXPECT_EQ(positions(4), (QStringList{"000001:1", "000002:2", "000003:3"}));

    markRange(db(), 4, 0, 0);
    EXPECT_EQ(db().scalar("select count(*) from sf where sele=1").toInt(), 1);
    markRange(db(), 4, 2, 3);
    EXPECT_EQ(db().scalar("select count(*) from sf where sele=1 and xlbh=4").toInt(), 2);
    const qint64 first = db().scalar("select rid from sf where sbbh='000001'").toLongLong();
    toggleMark(db(), first);
    toggleMark(db(), first);
    toggleMark(db(), first);
    EXPECT_EQ(db().scalar("select sele from sf where rid=:r", {{":r", first}}).toInt(), 1);
    unmarkRoute(db(), 4);
    EXPECT_EQ(db().scalar("select count(*) from sf where sele=1").toInt(), 1);
    clearAllMarks(db());
    EXPECT_EQ(db().scalar("select count(*) from sf where sele=1").toInt(), 0);
}

// The two review lists, their confirm and restore, and the edit rule.
TEST_P(RouteDbTest, ReviewListsMarksAndEdits)
{
    meter("000001", 1, 1, {{"BYYS", 50.0}, {"LSGW", 50.0}});
    meter("000002", 1, 2, {{"BYYS", 60.0}, {"LSGW", 50.0}});
    meter("000003", 1, 3, {{"SYXD", 980.0}, {"BYXD", 12.0}, {"SKFS", 11}, {"JBDS", 40}, {"SFDJ", 2.0}, {"CZF", 5.0}, {"LSGW", 50.0}});
    meter("000004", 1, 4, {{"SYXD", 980.0}, {"BYXD", -1.0}, {"SKFS", 2}, {"LSGW", 50.0}});
    const auto meters = [](const QList<QVariantMap>& rows) {
        QStringList out;
        for (const QVariantMap& r : rows)
            out << r.value("sbbh").toString();
        return out;
    };
    EXPECT_EQ(meters(reviewListOnOpen(db(), ReviewKind::Abnormal)), QStringList{"000002"});
    EXPECT_EQ(meters(reviewListForRoute(db(), ReviewKind::Abnormal, 1)), (QStringList{"000001", "000002"}));
    EXPECT_EQ(meters(reviewListOnOpen(db(), ReviewKind::MeterChange)), QStringList{"000003"});
    EXPECT_EQ(meters(reviewListForRoute(db(), ReviewKind::MeterChange, 1)), QStringList{});

    confirmReviewed(db(), db().scalar("select rid from sf where sbbh='000002'").toLongLong());
    EXPECT_EQ(meters(reviewListForRoute(db(), ReviewKind::Abnormal, 1)), QStringList{"000001"});
    restoreReviewMarks(db(), ReviewKind::Abnormal, 1);
    EXPECT_EQ(meters(reviewListAfterRestore(db(), ReviewKind::Abnormal, 1)), (QStringList{"000001", "000002"}));

    const QVariantMap changed = readRecords(db(), "select * from sf where sbbh='000003'").first();
    const QVariantMap saved = saveReviewEdit(db(), changed, "12", "15");
    EXPECT_EQ(valueText(saved.value("byys")), "27");
    EXPECT_EQ(valueText(saved.value("hbsl")), "15");
    EXPECT_EQ(valueText(saved.value("ssje")), "59"); // 27 x 2 + CZF 5
    EXPECT_TRUE(saved.value("sfpj").isNull());
    EXPECT_THROW(saveReviewEdit(db(), saved, "1x", "0"), UserError);
    EXPECT_EQ(valueText(db().scalar("select byys from sf where rid=:r", {{":r", changed.value("rid")}})), "27");
}

// Apportioning shares the volume over the eligible attached meters; undoing restores every column.
TEST_P(RouteDbTest, ApportionThenUndoRestoresEveryColumn)
{
    meter("900001", 8, 1, {{"YHXZ", 3}, {"SSSL", 10.0}, {"SFDJ", 2.5}, {"SKFS", 2}, {"SELE", 1}, {"SFBZ", 0}});
    meter("900002", 8, 2, {{"YHXZ", 3}, {"SSSL", 10.0}, {"SFDJ", 2.5}, {"SKFS", 9}, {"SELE", 1}, {"SFBZ", 0}});
    meter("900003", 8, 3, {{"YHXZ", 3}, {"SSSL", 10.0}, {"SFDJ", 2.5}, {"SKFS", 2}, {"SELE", 1}, {"SFBZ", 0}});
    for (int i = 1; i <= 3; ++i)
        meter("00000" + QString::number(i), 2, i, {{"XFSB", "900001"}, {"SFBZ", 0}, {"BYYS", 5.0}, {"SSSL", 5.0}, {"SFDJ", 2.0},
                                                   {"ZNJ", 1.0}, {"SSJE", 11.0}});
    meter("000004", 2, 4, {{"XFSB", "900001"}, {"SFBZ", 2}, {"BYYS", 5.0}, {"SSSL", 5.0}}); // paid
    meter("000005", 2, 5, {{"XFSB", "900003"}, {"SFBZ", 0}, {"BYYS", 0.0}, {"SSSL", 3.0}}); // no consumption
    meter("000006", 2, 6, {{"XFSB", "900002"}, {"SFBZ", 0}, {"BYYS", 4.0}, {"SSSL", 4.0}});

    const QString columns = "sbbh, xfsl, xfje, ssje, sfbz, bezu, sele";
    const auto snapshot = [&] {
        QStringList out;
        for (const QVariantMap& r : readRecords(db(), "select " + columns + " from sf order by sbbh"))
            out << QStringList{r.value("sbbh").toString(), valueText(r.value("xfsl")), valueText(r.value("xfje")),
                               valueText(r.value("ssje")), valueText(r.value("sfbz")), r.value("bezu").toString()}
                       .join('|');
        return out;
    };
    const QStringList before = snapshot();
    ApportionFireMeters(db(), QDate(2026, 3, 5));
    const QVariantMap first = readRecords(db(), "select * from sf where sbbh='000001'").first();
    EXPECT_EQ(valueText(first.value("xfsl")), "3.33");
    EXPECT_EQ(valueText(first.value("xfje")), "8.33"); // 3.33 x 2.5 = 8.325
    EXPECT_EQ(valueText(first.value("ssje")), "19.33");
    const QVariantMap fire = readRecords(db(), "select * from sf where sbbh='900001'").first();
    EXPECT_EQ(valueText(fire.value("sfbz")), "10");
    EXPECT_EQ(fire.value("bezu").toString(), "已分摊收费");
    EXPECT_EQ(Db::toDate(fire.value("sfrq")), QDate(2026, 3, 5));
    EXPECT_EQ(valueText(fire.value("sele")), "0");
    // Payment method 9 and a fire meter without eligible meters stay as they were, still selected.
    EXPECT_EQ(db().scalar("select sele from sf where sbbh='900002'").toInt(), 1);
    EXPECT_EQ(db().scalar("select sele from sf where sbbh='900003'").toInt(), 1);
    EXPECT_EQ(db().scalar("select xfsl from sf where sbbh='000006'").toDouble(), 0.0);
    EXPECT_EQ(db().scalar("select xfsl from sf where sbbh='000004'").toDouble(), 0.0);

    db().exec("update sf set sele=1 where sbbh='900001'");
    CancelFireApportionment(db());
    EXPECT_EQ(snapshot(), before);
}

// The share is rounded once, to cents (10.0049 over three meters is 3.33, not 3.3350 and then
// 3.34); a selected fire meter paid at the counter is neither apportioned nor undone, and named.
TEST_P(RouteDbTest, ShareRoundedOnceAndPaidFireMetersLeftAlone)
{
    meter("900001", 8, 1, {{"YHXZ", 3}, {"SSSL", 10.0049}, {"SFDJ", 1.0}, {"SKFS", 2}, {"SELE", 1}, {"SFBZ", 0}});
    meter("900002", 8, 2, {{"YHXZ", 3}, {"SSSL", 9.0}, {"SFDJ", 1.0}, {"SKFS", 2}, {"SELE", 1}, {"SFBZ", 2}}); // paid
    for (int i = 1; i <= 3; ++i)
        meter("00000" + QString::number(i), 2, i, {{"XFSB", "900001"}, {"SFBZ", 0}, {"BYYS", 5.0}, {"SSSL", 5.0}, {"SFDJ", 2.0}, {"SSJE", 10.0}});
    meter("000011", 2, 11, {{"XFSB", "900002"}, {"SFBZ", 0}, {"BYYS", 5.0}, {"SSSL", 5.0}, {"SFDJ", 2.0}, {"SSJE", 10.0}});
    const auto row = [&](const char* no) { return readRecords(db(), "select * from sf where sbbh=:a", {{":a", no}}).first(); };

    EXPECT_EQ(ApportionFireMeters(db(), QDate(2026, 3, 5)), QStringList{"900002"});
    EXPECT_EQ(valueText(row("000001").value("xfsl")), "3.33");
    EXPECT_EQ(valueText(row("000003").value("xfje")), "3.33");
    EXPECT_EQ(valueText(row("000003").value("ssje")), "13.33");
    EXPECT_EQ(valueText(row("900002").value("sfbz")), "2");
    EXPECT_EQ(valueText(row("000011").value("xfsl")), "0");

    db().exec("update sf set sele=1 where sbbh='900001'");
    EXPECT_EQ(CancelFireApportionment(db()).paidFireMeters, QStringList{"900002"});
    EXPECT_EQ(valueText(row("900001").value("sfbz")), "0");
    EXPECT_EQ(valueText(row("000003").value("ssje")), "10");
    EXPECT_EQ(valueText(row("900002").value("sfbz")), "2");
    EXPECT_EQ(FireMetersLeftAlone({"900002", "900003"}, "注销分摊"), "以下消防表已收费，未注销分摊：900002、900003");
    EXPECT_EQ(FireMetersLeftAlone({}, "分摊"), "");
}

// A fire meter carried over a month-end owes a late fee (or other charges) of its own that no
// share carries: marking it settled would drop that money, so it is left as it is and named.
TEST_P(RouteDbTest, FireMeterOwingChargesOfItsOwnIsNotApportioned)
{
    const struct {
        const char* column;
        double amount;
        const char* named; // empty: apportioned
    } cases[] = {
        {"ZNJ", 0.8, "900001 违约金等0.80元"},
        {"CZF", 5.0, "900001 违约金等5.00元"},
        {"ZNJ", 0.0, ""},
    };
    for (const auto& c : cases) {
        db().exec("delete from sf");
        meter("900001", 8, 1, {{"YHXZ", 3}, {"SSSL", 11.0}, {"SFDJ", 2.0}, {"SSJE", 22.0 + c.amount}, {"SKFS", 2}, {"SELE", 1},
                               {"SFBZ", 0}, {"ZNYF", 1}, {QString::fromLatin1(c.column), c.amount}});
        meter("000001", 2, 1, {{"XFSB", "900001"}, {"SFBZ", 0}, {"BYYS", 5.0}, {"SSSL", 5.0}, {"SFDJ", 2.0}, {"SSJE", 10.0}});
        QStringList owing;
        EXPECT_EQ(ApportionFireMeters(db(), QDate(2026, 6, 9), &owing), QStringList{}) << c.column;
        EXPECT_EQ(owing, *c.named ? QStringList{QString::fromUtf8(c.named)} : QStringList{}) << c.column;
        const bool shared = !*c.named;
        EXPECT_EQ(valueText(db().scalar("select sfbz from sf where sbbh='900001'")), shared ? "10" : "0") << c.column;
        EXPECT_EQ(valueText(db().scalar("select ssje from sf where sbbh='000001'")), shared ? "32" : "10") << c.column;
    }
    EXPECT_EQ(FireMetersOwing({"900001 违约金等0.80元"}),
              "以下消防表还有分摊不能转走的费用，未分摊，请先收取或在资料修改中处理：900001 违约金等0.80元");
    EXPECT_EQ(FireMetersOwing({}), "");
}

// Undoing a share of which any attached meter has paid (or sent to the bank) part would charge
// the fire water twice: that fire meter is left as it is, the meters are named, and the window
// says "注销成功！" only when something was undone.
TEST_P(RouteDbTest, ShareOnceNoPartPaidIsUndone)
{
    const struct {
        const char* what;
        const char* meanwhile;  // after the share, before the undo
        const char* fire;       // F's SFBZ afterwards
        const char* shares;     // XFJE of A|B afterwards
        QString message;        // of the window
    } cases[] = {
        {"nothing paid", "", "0", "0|0", "注销成功！"},
        {"A paid", "update sf set SFBZ=2 where SBBH='000001'", "10", "30|30",
         "没有注销任何分摊！\n消防表900001的分摊已由水表000001收费，未注销分摊，请先注销这些水表的收费"},
        {"A and B paid", "update sf set SFBZ=2 where SBBH in ('000001', '000002')", "10", "30|30",
         "没有注销任何分摊！\n消防表900001的分摊已由水表000001、000002收费，未注销分摊，请先注销这些水表的收费"},
        {"B sent to the bank", "update sf set SFBZ=6 where SBBH='000002'", "10", "30|30",
         "没有注销任何分摊！\n消防表900001的分摊已由水表000002收费，未注销分摊，请先注销这些水表的收费"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db().exec("delete from sf");
        meter("900001", 8, 1, {{"YHXZ", 3}, {"SSSL", 30.0}, {"SFDJ", 2.0}, {"SKFS", 2}, {"SELE", 1}, {"SFBZ", 0}});
        // A fire meter with nothing shared: named, never counted as undone.
        meter("900009", 8, 9, {{"YHXZ", 3}, {"SSSL", 0.0}, {"SFDJ", 2.0}, {"SKFS", 2}, {"SELE", 0}, {"SFBZ", 0}});
        for (const char* no : {"000001", "000002"})
            meter(no, 2, QString(no).toInt(), {{"XFSB", "900001"}, {"SFBZ", 0}, {"BYYS", 5.0}, {"SSSL", 5.0}, {"SFDJ", 1.0}, {"SSJE", 5.0}});
        ApportionFireMeters(db(), QDate(2026, 3, 5));
        ASSERT_EQ(valueText(db().scalar("select xfje from sf where sbbh='000001'")), "30");
        if (*c.meanwhile)
            db().exec(c.meanwhile);
        db().exec("update sf set sele=1 where yhxz=3");
        const QString message = FireUndoMessage(CancelFireApportionment(db()));
        EXPECT_EQ(message, c.message + "\n以下消防表没有可注销的分摊：900009");
        EXPECT_EQ(valueText(db().scalar("select sfbz from sf where sbbh='900001'")), c.fire);
        EXPECT_EQ(valueText(db().scalar("select xfje from sf where sbbh='000001'")) + "|"
                      + valueText(db().scalar("select xfje from sf where sbbh='000002'")),
                  c.shares);
    }
}

// Guards against "注销成功！" for an undo that changed nothing: after the month-end the shares stand
// in the attached meters' fire arrears (XFQF) of a closed month and the fire meter is unpaid
// again; the undo names that and changes nothing. A share made after the month-end is undone as
// any other, the carried arrears staying where they are. A refused later statement changes nothing.
TEST_P(RouteDbTest, UndoAfterTheMonthEndSaysItCannotAndChangesNothing)
{
    const QString carried = "没有注销任何分摊！\n消防表900001的分摊已在月末结转时转入水表000001、000002的消防欠费，不能注销分摊！"
                            "如需更正请在用户资料维护中修改消防欠费";
    const struct {
        const char* what;
        bool monthEnd, shareAgain;
        QString message;
        const char* after; // XFJE|XFQF|SSJE of 000001, then SFBZ of the fire meter
    } cases[] = {
        {"before the month-end", false, false, "注销成功！", "0|0|5|0"},
        {"after the month-end", true, false, carried, "0|30|35|0"},
        {"shared again after it", true, true, "注销成功！", "0|30|35|0"},
    };
    test::ScopedClock clock(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
    const auto state = [&] {
        const QVariantMap m = readRecords(db(), "select * from sf where sbbh='000001'").first();
        return QStringList{valueText(m.value("xfje")), valueText(m.value("xfqf")), valueText(m.value("ssje")),
                           valueText(db().scalar("select sfbz from sf where sbbh='900001'"))}
            .join('|');
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db().exec("delete from sf");
        db().exec("delete from dak3");
        db().exec("delete from base where SM='已结转月份'");
        clock.clock().set(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        meter("900001", 8, 1, {{"YHXZ", 3}, {"SSSL", 60.0}, {"SFDJ", 1.0}, {"SKFS", 2}, {"SELE", 1}, {"SFBZ", 0}});
        for (const char* no : {"000001", "000002"})
            meter(no, 2, QString(no).toInt(), {{"XFSB", "900001"}, {"SFBZ", 0}, {"SYXD", 100.0}, {"BYXD", 105.0}, {"BYYS", 5.0},
                                              {"SSSL", 5.0}, {"SFDJ", 1.0}, {"BYSF", 5.0}, {"SSJE", 5.0}});
        ApportionFireMeters(db(), QDate(2026, 3, 5));
        ASSERT_EQ(state(), "30|0|35|10");
        if (c.monthEnd) {
            clock.clock().set(QDateTime(QDate(2026, 4, 1), QTime(8, 0)));
            CarryForwardMonth(db(), ReadMonthEndSettings(db()), {});
            ASSERT_EQ(state(), "0|30|35|0");
        }
        if (c.shareAgain) {
            db().exec("update sf set SSSL=60 where sbbh='900001'");
            db().exec("update sf set BYXD=110, BYYS=5, SSSL=5 where xfsb='900001'");
            db().exec("update sf set sele=1 where sbbh='900001'");
            ApportionFireMeters(db(), QDate(2026, 4, 5));
            ASSERT_EQ(state(), "30|30|65|10");
        }
        db().exec("update sf set sele=1 where yhxz=3");
        EXPECT_EQ(FireUndoMessage(CancelFireApportionment(db())), c.message);
        EXPECT_EQ(state(), c.after);
    }

    // The fire meter's own update refused: the shares stay as they were.
    db().exec("delete from sf");
    meter("900001", 8, 1, {{"YHXZ", 3}, {"SSSL", 60.0}, {"SFDJ", 1.0}, {"SKFS", 2}, {"SELE", 1}, {"SFBZ", 0}});
    for (const char* no : {"000001", "000002"})
        meter(no, 2, QString(no).toInt(), {{"XFSB", "900001"}, {"SFBZ", 0}, {"BYYS", 5.0}, {"SSSL", 5.0}, {"SFDJ", 1.0}, {"SSJE", 5.0}});
    ApportionFireMeters(db(), QDate(2026, 3, 5));
    db().exec("update sf set sele=1 where yhxz=3");
    test::refuseWrites(db(), "sf", "update", "old.SBBH='900001'");
    EXPECT_THROW(CancelFireApportionment(db()), std::exception);
    EXPECT_EQ(state(), "30|0|35|10");
}

// An undo and a counter paying attached meters at once: either the share stays whole (some part
// was paid first) or it is taken back from every meter before any pays; never half of each.
TEST_P(RouteDbTest, UndoNeverTakesBackAShareHalfPaid)
{
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        db().exec("delete from sf");
        meter("900001", 8, 1, {{"YHXZ", 3}, {"SSSL", 60.0}, {"SFDJ", 1.0}, {"SKFS", 2}, {"SELE", 0}, {"SFBZ", 0}});
        QList<qint64> attached;
        for (int i = 1; i <= 3; ++i)
            attached << meter(QStringLiteral("00000%1").arg(i), 2, i,
                              {{"XFSB", "900001"}, {"SFBZ", 0}, {"BYYS", 5.0}, {"SSSL", 5.0}, {"SFDJ", 1.0}, {"SSJE", 5.0}});
        db().exec("update sf set sele=1 where sbbh='900001'");
        ApportionFireMeters(db(), QDate(2026, 3, 5));
        db().exec("update sf set sele=1 where sbbh='900001'");
        std::atomic<int> next{0};
        const auto outcome = raceTwoConnections(settings(), [&](Db& own) {
            if (next++ == round % 2) {
                CancelFireApportionment(own);
                return;
            }
            // The counter pays the first two meters, each under its lock.
            Transaction tx(own);
            for (qint64 rid : attached.mid(0, 2)) {
                QSqlQuery q = own.query("select ssje from sf where rid=:r and sfbz=0" + own.dialect().rowLockSuffix(), {{":r", rid}});
                if (q.next())
                    own.exec("update sf set sfbz=2 where rid=:r", {{":r", rid}});
            }
            tx.commit();
        });
        ASSERT_EQ(outcome[0], QString());
        ASSERT_EQ(outcome[1], QString());
        const QString fire = valueText(db().scalar("select sfbz from sf where sbbh='900001'"));
        QStringList shareList;
        for (const QVariantMap& r : readRecords(db(), "select xfje from sf where xfsb='900001' order by sbbh"))
            shareList << valueText(r.value("xfje"));
        const QString shares = shareList.join(' ');
        EXPECT_TRUE((fire == "10" && shares == "20 20 20") || (fire == "0" && shares == "0 0 0")) << fire.toStdString() << " "
                                                                                                  << shares.toStdString();
    }
}

// An apportionment and a counter paying the attached meters at once: every meter paid keeps the
// amount the counter took, and no meter is left with a share it was not charged.
TEST_P(RouteDbTest, ApportionmentNeverRewritesAMeterPaidMeanwhile)
{
    for (int round = 0; round < 20; ++round) {
        db().exec("delete from sf");
        meter("900001", 8, 1, {{"YHXZ", 3}, {"SSSL", 60.0}, {"SFDJ", 1.0}, {"SKFS", 2}, {"SELE", 1}, {"SFBZ", 0}});
        QList<qint64> attached;
        for (int i = 1; i <= 6; ++i)
            attached << meter(QStringLiteral("0000%1").arg(i, 2, 10, QLatin1Char('0')), 2, i,
                              {{"XFSB", "900001"}, {"SFBZ", 0}, {"BYYS", 5.0}, {"SSSL", 2.5}, {"SFDJ", 2.0}, {"SSJE", 5.0}});
        std::atomic<int> next{0};
        std::mutex lock;
        QHash<qint64, double> takenAt;
        const auto outcome = raceTwoConnections(settings(), [&](Db& own) {
            if (next++ == 0) {
                ApportionFireMeters(own, QDate(2026, 3, 5));
                return;
            }
            // The counter: each unpaid meter read under its lock, paid at what it then owes.
            Transaction tx(own);
            for (qint64 rid : attached) {
                QSqlQuery q = own.query("select ssje from sf where rid=:r and sfbz=0" + own.dialect().rowLockSuffix(), {{":r", rid}});
                if (!q.next())
                    continue;
                const double amount = q.value(0).toDouble();
                own.exec("update sf set sfbz=2 where rid=:r", {{":r", rid}});
                std::lock_guard g(lock);
                takenAt.insert(rid, amount);
            }
            tx.commit();
        });
        ASSERT_EQ(outcome[0], QString());
        ASSERT_EQ(outcome[1], QString());
        ASSERT_EQ(takenAt.size(), attached.size());
        for (qint64 rid : attached) {
            const QVariantMap r = readRecord(db(), "sf", rid);
            EXPECT_DOUBLE_EQ(r.value("ssje").toDouble(), takenAt.value(rid)) << "round " << round << " meter " << r.value("sbbh").toString().toStdString();
            EXPECT_DOUBLE_EQ(r.value("ssje").toDouble(), 5 + r.value("xfje").toDouble()) << "round " << round;
        }
    }
}

// A second run after the shares changed hands: a share paid or out at the bank keeps the fire
// meter as it is (its water would be charged twice); while every share is still owed, a meter
// read since takes its part and the shares still add up to the fire meter's water.
TEST_P(RouteDbTest, SecondApportionmentNeverChargesTheFireWaterTwice)
{
    struct Case {
        const char* holderState; // what became of 000001's share before the second run
        QStringList leftAlone;
        const char* shares;      // xfje of 000001..000004 after the second run
    } cases[] = {
        {"2", {"900001"}, "20|20|20|0"},
        {"6", {"900001"}, "20|20|20|0"},
        {"0", {}, "15|15|15|15"},
    };
    for (const Case& c : cases) {
        db().exec("delete from sf");
        meter("900001", 8, 1, {{"YHXZ", 3}, {"SSSL", 60.0}, {"SFDJ", 1.0}, {"SKFS", 2}, {"SELE", 1}, {"SFBZ", 0}});
        for (int i = 1; i <= 4; ++i)
            meter("00000" + QString::number(i), 2, i, {{"XFSB", "900001"}, {"SFBZ", 0}, {"BYYS", i < 4 ? 5.0 : 0.0},
                                                       {"SSSL", 2.5}, {"SFDJ", 2.0}, {"SSJE", 5.0}});
        ApportionFireMeters(db(), QDate(2026, 3, 5));
        db().exec("update sf set sfbz=:s where sbbh='000001'", {{":s", c.holderState}});
        db().exec("update sf set byys=5 where sbbh='000004'");
        db().exec("update sf set sele=1 where sbbh='900001'");
        EXPECT_EQ(ApportionFireMeters(db(), QDate(2026, 3, 6)), c.leftAlone) << c.holderState;
        QStringList shares;
        for (const QVariantMap& r : readRecords(db(), "select xfje from sf where xfsb='900001' order by sbbh"))
            shares << valueText(r.value("xfje"));
        EXPECT_EQ(shares.join('|'), c.shares)
            << c.holderState;
    }
}

// A run that fails on its last statement leaves every meter as it was.
TEST_P(RouteDbTest, FailingApportionmentChangesNothing)
{
    meter("900001", 8, 1, {{"YHXZ", 3}, {"SSSL", 10.0}, {"SFDJ", 2.5}, {"SKFS", 2}, {"SELE", 1}, {"SFBZ", 0}});
    meter("000001", 2, 1, {{"XFSB", "900001"}, {"SFBZ", 0}, {"BYYS", 5.0}, {"SSSL", 5.0}, {"SFDJ", 2.0}, {"SSJE", 10.0}});
    const QList<QVariantMap> before = readRecords(db(), "select * from sf order by rid");
    refuseWrites(db(), "sf", "update", "new.yhxz=3");
    EXPECT_THROW(ApportionFireMeters(db(), QDate(2026, 3, 5)), UserError);
    EXPECT_EQ(readRecords(db(), "select * from sf order by rid"), before);
}

// Attaching stores the typed number on the marked meters; one longer than its column is refused first.
TEST_P(RouteDbTest, AttachMarkedMeters)
{
    meter("000001", 3, 1, {{"SELE", 1}});
    meter("000002", 3, 2, {{"SELE", 0}});
    EXPECT_THROW(attachMarkedMeters(db(), 3, "90000123456"), UserError);
    EXPECT_EQ(markedMeterCount(db(), 3), 1);
    attachMarkedMeters(db(), 3, "900001");
    EXPECT_EQ(attachedMeterCount(db(), "900001"), 1);
    EXPECT_EQ(markedMeterCount(db(), 3), 0);
}

// In the window a click flips the row's mark and paints it lime; 机号 typed in place is written,
// anything but a whole number is refused and the cell shows the stored position again.
TEST_P(RouteDbTest, RouteWindowMarksAndTypedPositions)
{
    db().exec("delete from sfyuan");
    insertRecord(db(), "SFYUAN", {{"XILU", 3.0}, {"CBYM", "王五"}, {"BMDM", "2"}});
    meter("000001", 3, 1);
    meter("000002", 3, 2);
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    TForm62 w;
    auto* tree = w.findChild<QTreeWidget*>("TreeView1");
    emit tree->itemDoubleClicked(tree->topLevelItem(0), 0);
    auto* grid = w.findChild<BillRowGrid*>("DBGrid1");
    BillRowModel* rows = grid->model();
    ASSERT_EQ(rows->rowCount(), 2);

    grid->setCurrentRow(1);
    emit grid->clicked(1, 0);
    EXPECT_EQ(db().scalar("select sele from sf where sbbh='000002'").toInt(), 1);
    EXPECT_EQ(rows->index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0, 255, 0));
    EXPECT_FALSE(rows->index(0, 0).data(Qt::BackgroundRole).isValid());

    EXPECT_FALSE(rows->flags(rows->index(1, 2)) & Qt::ItemIsEditable);
    ASSERT_TRUE(rows->flags(rows->index(1, 3)) & Qt::ItemIsEditable);
    EXPECT_TRUE(rows->setData(rows->index(1, 3), "7", Qt::EditRole));
    EXPECT_EQ(db().scalar("select wjbh from sf where sbbh='000002'").toInt(), 7);
    EXPECT_EQ(rows->index(1, 3).data().toString(), "7");
    EXPECT_FALSE(rows->setData(rows->index(1, 3), "7a", Qt::EditRole));
    EXPECT_EQ(prompter->texts(), QStringList{"机号必须是整数！"});
    EXPECT_EQ(db().scalar("select wjbh from sf where sbbh='000002'").toInt(), 7);
    EXPECT_EQ(rows->index(1, 3).data().toString(), "7");
}

// Card printing on a short timer prints one card per row from the current row and then says so.
TEST_P(RouteDbTest, CardRunPrintsFromTheCurrentRow)
{
    db().exec("delete from sfyuan");
    insertRecord(db(), "SFYUAN", {{"XILU", 3.0}, {"CBYM", "王五"}, {"BMDM", "2"}});
    for (int i = 1; i <= 4; ++i)
        meter("00000" + QString::number(i), 3, i, {{"YHMC", "户" + QString::number(i)}, {"YSXZ", "1"}});
    ScopedProgramFolder folder;
    QDir().mkpath(folder.file("报表"));
    QFile card(folder.file("报表/卡册正面.FR3"));
    ASSERT_TRUE(card.open(QIODevice::WriteOnly));
    card.write(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="4.7.9"><TfrxReportPage Name="Page1" PaperWidth="100" PaperHeight="60">
<TfrxReportTitle Name="ReportTitle1" Height="100" Top="0" Width="300">
<TfrxMemoView Name="Memo2" Left="0" Top="0" Width="200" Height="20" Text=""/>
</TfrxReportTitle></TfrxReportPage></TfrxReport>)");
    card.close();
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    report::ScopedPrintCapture capture;
    TForm62 w;
    auto* tree = w.findChild<QTreeWidget*>("TreeView1");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    emit tree->itemDoubleClicked(tree->topLevelItem(0), 0);
    auto* grid = w.findChild<BillRowGrid*>("DBGrid1");
    ASSERT_EQ(grid->model()->rowCount(), 4);
    grid->setCurrentRow(1);

    // Changing the interval leaves a stopped run stopped.
    w.findChild<NumberBox*>("SpinEdit1")->setValue(1000);
    EXPECT_FALSE(w.timer(true).isActive());
    // 打卡正面 does not run at the old interval behind a red one.
    w.findChild<NumberBox*>("SpinEdit1")->setText("1.5");
    w.cardButton(true);
    EXPECT_FALSE(w.timer(true).isActive());
    EXPECT_EQ(w.findChild<QPushButton*>("TeThemeButton5")->text(), "打卡正面");
    EXPECT_EQ(prompter->texts(), QStringList{"打印时间间隔必须是整数！"});
    prompter->shown.clear();
    w.findChild<NumberBox*>("SpinEdit1")->setValue(1000);
    w.timer(true).setInterval(1);
    // Printed to PDF, the run's three cards go into one file the last word names.
    SelectPrinter(PdfPrinterIndex());
    w.cardButton(true);
    EXPECT_EQ(w.findChild<QPushButton*>("TeThemeButton5")->text(), "正在打印");
    QTRY_VERIFY_WITH_TIMEOUT(!w.timer(true).isActive(), 5000);
    const QStringList files = QDir(PdfOutputFolder()).entryList({"*"}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(" ").toStdString();
    const QString pdf = PdfOutputFolder() + files.first();
    EXPECT_EQ(test::pdfPageCount(pdf), 3);
    EXPECT_EQ(prompter->texts(), QStringList{"已打印完毕！\n打印的PDF文件已保存为：" + QDir::toNativeSeparators(pdf)});
    QStringList names;
    for (const auto& d : capture.documents()) {
        EXPECT_EQ(d.templateName, "卡册正面");
        names << d.text("memo2");
    }
    EXPECT_EQ(names, (QStringList{"户2", "户3", "户4"}));
    EXPECT_EQ(w.findChild<QPushButton*>("TeThemeButton5")->text(), "正在打印");
    w.cardButton(true);
    EXPECT_EQ(w.findChild<QPushButton*>("TeThemeButton5")->text(), "暂停打印");
    // Resuming with nothing left says so at once instead of after an interval.
    w.cardButton(true);
    EXPECT_FALSE(w.timer(true).isActive());
    EXPECT_EQ(prompter->texts().value(1), "已打印完毕！");
    EXPECT_EQ(prompter->texts().size(), 2);
}

RAVIK_DB_TEST_SUITE(RouteDbTest);

} // namespace
} // namespace ravik::test
