#include "collection/collection_adding.h"
#include "collection/collection_lists.h"
#include "collection/collection_split.h"
#include "tests/collection/support.h"

#include <functional>

namespace ravik::test {
namespace {

class AddingSplitTest : public DbTest {
protected:
    const QDate today{2026, 3, 10};
    const CollectionPeriod february = *CollectionPeriod::fromText("202602");
};

// The search picks its statement by the text's GBK length; "14" is a route, "15" and "01" are not.
TEST_P(AddingSplitTest, SearchChoosesByTextLength)
{
    billRow(db(), "100001", "6222-01", "110", 3, 1.0, 0, {{"XLBH", 14}, {"YHMC", "张三丰"}, {"YHDZ", "北街15号"}});
    billRow(db(), "100002", "6222-15", "110", 4, 1.0, 0, {{"XLBH", 1}, {"YHMC", "李四"}, {"YHBH", "015000002"}});
    billRow(db(), "100003", "6222-03", "110", 2, 1.0, 0, {{"XLBH", 14}, {"YHMC", "张三丰"}}); // cash customer
    const struct { QString text; QStringList meters; } cases[] = {
        {"14", {"100001"}},
        {"1", {"100002"}},
        {"15", {"100001", "100002"}},   // address of 100001, account of 100002
        {"01", {"100001", "100002"}},   // accounts contain "01"; customer numbers begin with "01"
        {"张三丰", {"100001"}},          // six bytes: meter, name or address
        {"100002", {"100002"}},
    };
    for (const auto& c : cases) {
        const BillSearch s = collectionBillSearch(c.text);
        QStringList got;
        QSqlQuery q = db().query(s.sql, s.binds);
        while (q.next())
            got << q.record().value("SBBH").toString();
        got.sort();
        EXPECT_EQ(got, c.meters) << c.text.toStdString();
    }
    EXPECT_TRUE(collectionBillSearch("").sql.isEmpty());
}

// Adding puts the picked due rows of the chosen account on a new document of the period and
// clears their picks; pressing again with nothing picked is refused and writes nothing.
TEST_P(AddingSplitTest, AddingBuildsOneDocumentAndRefusesAnEmptyPick)
{
    setDocumentCounter(db(), "31");
    insertRow(db(), "BANKCODE", {{"CODE", "110"}, {"BANKNAME", "建设银行"}, {"ZRYH", "100"}});
    const qint64 a = billRow(db(), "100001", "6222-01", "110", 4, 12.5, 0, {{"BMDM", "3"}, {"XFQF", 2.0}});
    const qint64 b = billRow(db(), "100002", "6222-01", "110", 3, 7.5, 7);
    const qint64 zero = billRow(db(), "100003", "6222-01", "110", 3, 0.0);
    const qint64 other = billRow(db(), "100004", "6222-02", "110", 3, 3.0);
    billRow(db(), "100005", "6222-01", "110", 3, 4.0); // not picked
    for (qint64 rid : {a, b, zero, other})
        EXPECT_EQ(toggleCollectionPick(db(), rid), 1);
    const PickTotals t = collectionPickTotals(db());
    EXPECT_EQ(t.count, "4");
    EXPECT_EQ(t.amount, "23.00");

    const AddedCollection added = AddCollection(db(), "2", february, "6222-01", today);
    EXPECT_EQ(added.number, "W031");
    EXPECT_EQ(added.items, 2);
    EXPECT_EQ(rows(db(), "select WYDH, DZZS, KHQC, KHYH, ZRYH, SSJE, XFQF from wyda2"),
              QStringList({"W031|2|单位100002|110|100|20.00|null"}));
    EXPECT_EQ(rows(db(), "select WYDH, SBBH, bmdm, SFBZ, ZRYH from tsda2 order by rid"),
              QStringList({"W031(1)|100002|2|0|100", "W031(2)|100001|2|0|100"})); // the state before collection
    EXPECT_EQ(rows(db(), "select SBBH, SFBZ, SELE from sf where SBBH like '10000%' order by SBBH"),
              QStringList({"100001|7|0", "100002|7|0", "100003|0|1", "100004|0|1", "100005|0|null"}));
    EXPECT_EQ(documentCounter(db()), "32");

    EXPECT_THROW(AddCollection(db(), "2", february, "6222-01", today), UserError);
    EXPECT_THROW(AddCollection(db(), "2", february, "", today), UserError);
    EXPECT_EQ(db().scalar("select count(*) from wyda2").toInt(), 1);
    EXPECT_EQ(documentCounter(db()), "32");
    clearCollectionPicks(db());
    EXPECT_EQ(collectionPickTotals(db()).count, "0");
}

// Guards against a picked row already on an unreturned document of the period (W010) being put
// on a second one, so its payer would be collected twice: it is left out and named; a row whose
// document came back is taken; a later failing statement leaves nothing half-added.
TEST_P(AddingSplitTest, AddingLeavesOutRowsStillOnAnUnreturnedDocument)
{
    setDocumentCounter(db(), "31");
    insertRow(db(), "wyda2", {{"WYDH", "W010"}, {"DZZS", 1}, {"YHZH", "6222-01"}, {"SSJE", 13.86}, {"WYRQ", QDate(2026, 2, 5)}});
    insertRow(db(), "tsda2", {{"WYDH", "W010(1)"}, {"SBBH", "100002"}, {"SSJE", 13.86}, {"SFRQ", QDate(2026, 2, 5)}});
    insertRow(db(), "wyda2", {{"WYDH", "W011"}, {"DZZS", 1}, {"YHZH", "6222-01"}, {"SSJE", 5.0}, {"WYRQ", QDate(2026, 2, 5)},
                              {"HDRQ", QDate(2026, 2, 20)}, {"HDBZ", 1}});
    insertRow(db(), "tsda2", {{"WYDH", "W011(1)"}, {"SBBH", "100003"}, {"SSJE", 5.0}, {"SFRQ", QDate(2026, 2, 5)},
                              {"HDRQ", QDate(2026, 2, 20)}, {"HDBZ", 1}});
    const qint64 fresh = billRow(db(), "100001", "6222-01", "110", 3, 12.5);
    const qint64 onW010 = billRow(db(), "100002", "6222-01", "110", 3, 13.86, 7);
    const qint64 returned = billRow(db(), "100003", "6222-01", "110", 3, 5.0, 7);
    for (qint64 rid : {fresh, onW010, returned})
        toggleCollectionPick(db(), rid);

    const AddedCollection added = AddCollection(db(), "2", february, "6222-01", today);
    EXPECT_EQ(added.number, "W031");
    EXPECT_EQ(added.items, 2);
    ASSERT_EQ(added.leftOut.size(), 1u);
    EXPECT_EQ(leftOutText(added.leftOut), "以下选定的用户已在未回单的委邮单上，没有再增加：\n水表100002已在未回单的委邮单W010上");
    EXPECT_EQ(rows(db(), "select WYDH, DZZS, SSJE from wyda2 order by rid"), QStringList({"W010|1|13.86", "W011|1|5.00", "W031|2|17.50"}));
    EXPECT_EQ(rows(db(), "select WYDH, SBBH from tsda2 where WYDH like 'W031%' order by rid"),
              QStringList({"W031(1)|100001", "W031(2)|100003"}));
    EXPECT_EQ(rows(db(), "select SBBH, SFBZ, SELE from sf where SBBH like '10000%' order by rid"),
              QStringList({"100001|7|0", "100002|7|1", "100003|7|0"}));

    // Pressing again finds only the row on W010: refused with the same words, nothing written.
    try {
        AddCollection(db(), "2", february, "6222-01", today);
        ADD_FAILURE() << "a row on W010 went onto a second document";
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), leftOutText(added.leftOut));
    }
    EXPECT_EQ(db().scalar("select count(*) from wyda2").toInt(), 3);
    EXPECT_EQ(documentCounter(db()), "32");

    // A failing later statement: nothing written, no number taken.
    toggleCollectionPick(db(), billRow(db(), "100004", "6222-01", "110", 3, 4.0));
    const auto state = [&] {
        return rows(db(), "select SBBH, SFBZ, SELE from sf order by rid") + rows(db(), "select WYDH from wyda2 order by rid")
            + rows(db(), "select WYDH from tsda2 order by rid") + QStringList({documentCounter(db())});
    };
    const QStringList before = state();
    refuseWrites(db(), "sf", "update", "old.SBBH = '100004'");
    EXPECT_THROW(AddCollection(db(), "2", february, "6222-01", today), UserError);
    EXPECT_EQ(state(), before);
}

// Splitting W05 (items 1 to 4, picking 2 and 4, counter 31): W031(1), W031(2) move with their sums.
TEST_P(AddingSplitTest, SplitMovesPickedItemsToANewDocument)
{
    setDocumentCounter(db(), "31");
    const qint64 doc = insertRow(db(), "wyda2", {{"WYDH", "W05"}, {"DZZS", 4}, {"KHQC", "某单位"}, {"KHYH", "110"},
                                                 {"YHZH", "6222-01"}, {"ZRYH", "100"}, {"WYRQ", QDate(2026, 2, 3)},
                                                 {"SSJE", 100.0}, {"SSSL", 40.0}, {"ZNJ", 1.0}, {"KPBZ", 1}, {"xfje", 5.0}});
    std::vector<qint64> items;
    for (int i = 1; i <= 4; ++i)
        items.push_back(insertRow(db(), "tsda2", {{"WYDH", QString("W05(%1)").arg(i)}, {"SSJE", 10.0 * i},
                                                  {"SSSL", 2.0 * i}, {"ZNJ", 0.25}, {"FPBH", QString("000000%1").arg(i)}}));
    insertRow(db(), "tsda2", {{"WYDH", "W050(1)"}, {"SSJE", 99.0}, {"SELE", "1"}});

    // Nothing picked: nothing written.
    EXPECT_TRUE(SplitCollectionDocument(db(), "2", february, doc).number.isEmpty());
    EXPECT_EQ(documentCounter(db()), "31");

    EXPECT_EQ(toggleItemPick(db(), february, items[1]), "1");
    EXPECT_EQ(toggleItemPick(db(), february, items[3]), "1");
    const ItemPickTotals t = itemPickTotals(db(), february, "W05");
    EXPECT_EQ(t.count, "2");
    EXPECT_EQ(t.volume, "12");
    EXPECT_EQ(t.amount, "60.00");

    EXPECT_EQ(SplitCollectionDocument(db(), "2", february, doc).number, "W031");
    EXPECT_EQ(rows(db(), "select WYDH, SELE, FPBH from tsda2 order by rid"),
              QStringList({"W05(1)|null|0000001", "W031(1)|0|0000002", "W05(3)|null|0000003", "W031(2)|0|0000004",
                           "W050(1)|1|null"}));
    EXPECT_EQ(rows(db(), "select WYDH, DZZS, KHQC, YHZH, ZRYH, SSJE, SSSL, ZNJ, WSF, KPBZ, xfje, XFQF from wyda2 order by rid"),
              QStringList({"W05|2|某单位|6222-01|100|40.00|28.00|0.50|null|1|5.00|null",
                           "W031|2|某单位|6222-01|100|60.00|12.00|0.50|0.00|null|0.00|0.00"}));
    EXPECT_EQ(documentCounter(db()), "32");
    QSqlQuery q = db().query("select WYRQ from wyda2 where WYDH = 'W031'");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(Db::toDate(q.value(0)), QDate(2026, 2, 3));
}

// Guards against a bill on two documents out: W05 of February was continued in March, its two
// items carried under their numbers. Moving a carried item to a new document in either month
// left the other month's copy out on W05, so both documents would collect it; a new item of the
// continued document moves as before.
TEST_P(AddingSplitTest, SplitRefusesAnItemCarriedBetweenMonths)
{
    const CollectionPeriod march = CollectionPeriod::ofDay(today);
    setDocumentCounter(db(), "31");
    const qint64 feb = insertRow(db(), "wyda2", {{"WYDH", "W05"}, {"DZZS", 2}, {"SSJE", 3.0}, {"WYRQ", QDate(2026, 2, 5)}});
    const qint64 mar = insertRow(db(), "wyda3", {{"WYDH", "W05"}, {"DZZS", 3}, {"SSJE", 7.0}, {"WYRQ", QDate(2026, 3, 2)}});
    QHash<QString, qint64> item;
    for (int i = 1; i <= 2; ++i) {
        const QString n = QString("W05(%1)").arg(i), meter = QString("10000%1").arg(i);
        item.insert("2" + n, insertRow(db(), "tsda2", {{"WYDH", n}, {"SBBH", meter}, {"SSJE", double(i)}, {"SFRQ", QDate(2026, 2, 5)}}));
        item.insert("3" + n, insertRow(db(), "tsda3", {{"WYDH", n}, {"SBBH", meter}, {"SSJE", double(i)}, {"SFRQ", QDate(2026, 2, 5)}}));
    }
    item.insert("3W05(3)", insertRow(db(), "tsda3", {{"WYDH", "W05(3)"}, {"SBBH", "100003"}, {"SSJE", 4.0}, {"SFRQ", QDate(2026, 3, 2)}}));
    const QStringList before = rows(db(), "select WYDH, SBBH, SSJE from tsda2 order by rid") + rows(db(), "select WYDH, SBBH, SSJE from tsda3 order by rid");

    const struct { const char* what; CollectionPeriod period; qint64 document; const char* pick; } refused[] = {
        {"March's copy", march, mar, "3W05(1)"},
        {"February's original", february, feb, "2W05(2)"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        toggleItemPick(db(), c.period, item.value(c.pick));
        try {
            SplitCollectionDocument(db(), "2", c.period, c.document);
            ADD_FAILURE() << "a carried item was split off in one month only";
        } catch (const UserError& e) {
            EXPECT_TRUE(e.message().contains(QString(c.pick).mid(1))) << e.message().toStdString();
        }
        EXPECT_EQ(rows(db(), "select WYDH, SBBH, SSJE from tsda2 order by rid") + rows(db(), "select WYDH, SBBH, SSJE from tsda3 order by rid"), before);
        EXPECT_EQ(documentCounter(db()), "31");
        toggleItemPick(db(), c.period, item.value(c.pick));
    }

    toggleItemPick(db(), march, item.value("3W05(3)"));
    EXPECT_EQ(SplitCollectionDocument(db(), "2", march, mar).number, "W031");
    EXPECT_EQ(rows(db(), "select WYDH, SSJE from wyda3 order by rid"), QStringList({"W05|3.00", "W031|4.00"}));
}

// Guards against splitting or deleting a document the screen listed as out after another
// workstation entered its receipt: received items would stand under a document listed as
// unreturned, or the receipt would be lost.
TEST_P(AddingSplitTest, DocumentReceivedMeanwhileIsNeitherSplitNorDeleted)
{
    setDocumentCounter(db(), "31");
    const qint64 doc = insertRow(db(), "wyda2", {{"WYDH", "W05"}, {"DZZS", 1}, {"YHZH", "6222-01"}, {"SSJE", 10.0},
                                                 {"WYRQ", QDate(2026, 2, 3)}, {"HDRQ", QDate(2026, 2, 20)}, {"HDBZ", 1}});
    insertRow(db(), "tsda2", {{"WYDH", "W05(1)"}, {"SSJE", 10.0}, {"SELE", "1"}, {"HDRQ", QDate(2026, 2, 20)}, {"HDBZ", 1}});
    const struct { const char* what; std::function<void()> act; const char* refusal; } cases[] = {
        {"split", [&] { SplitCollectionDocument(db(), "2", february, doc); }, kSplitReceivedRefusal},
        {"delete", [&] { deleteCollectionDocument(db(), february, doc); }, kDeleteReceivedRefusal},
    };
    for (const auto& c : cases) {
        try {
            c.act();
            ADD_FAILURE() << c.what;
        } catch (const UserError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.refusal)) << c.what;
        }
    }
    EXPECT_EQ(rows(db(), "select WYDH, DZZS, HDBZ from wyda2"), QStringList({"W05|1|1"}));
    EXPECT_EQ(rows(db(), "select WYDH, HDBZ from tsda2"), QStringList({"W05(1)|1"}));
    EXPECT_EQ(documentCounter(db()), "31");
}

RAVIK_DB_TEST_SUITE(AddingSplitTest);

} // namespace
} // namespace ravik::test
