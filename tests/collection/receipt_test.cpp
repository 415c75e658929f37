#include "collection/collection_lists.h"
#include "collection/collection_receipt.h"
#include "collection/coop_collection_files.h"
#include "tests/collection/support.h"

namespace ravik::test {
namespace {

class ReceiptTest : public DbTest {
protected:
    const QDate today{2026, 3, 10};
    const ReceiptInput input{QDate(2026, 3, 9), 3, "100", "张三"};

    // A document W01 of two items in month table m, and W010 beside it.
    qint64 document(int month, const QDate& built, const QString& number = "W01")
    {
        const QString m = QString::number(month);
        const qint64 rid = insertRow(db(), "wyda" + m, {{"WYDH", number}, {"DZZS", 2}, {"YHZH", "6222-01"}, {"KHYH", "110"},
                                                        {"SSJE", 30.0}, {"WYRQ", built}, {"sele", "1"}});
        insertRow(db(), "tsda" + m, {{"WYDH", number + "(1)"}, {"SBBH", "100001"}, {"SKFS", 3}, {"SSJE", 10.0}, {"SFRQ", built}});
        insertRow(db(), "tsda" + m, {{"WYDH", number + "(2)"}, {"SBBH", "100002"}, {"SKFS", 4}, {"SSJE", 20.0}, {"SFRQ", built}});
        return rid;
    }
    QString receiptDay(const QString& sql)
    {
        QSqlQuery q = db().query(sql);
        return q.next() && !q.value(0).isNull() ? Db::toDate(q.value(0)).toString("yyyy-MM-dd") : "null";
    }
};

// A receipt of the current period marks the document, its items and the meters' bill rows;
// W010's item stays out; an item without a bill row is still marked; the undo takes the marks
// back from the document and items only.
TEST_P(ReceiptTest, ReceiptOfTheCurrentPeriodAndItsUndo)
{
    const CollectionPeriod march = CollectionPeriod::ofDay(today);
    const qint64 doc = document(3, QDate(2026, 3, 2));
    document(3, QDate(2026, 3, 2), "W010");
    db().exec("delete from tsda3 where WYDH = 'W010(2)'");
    billRow(db(), "100001", "6222-01", "110", 3, 10.0, 7);
    // 100002 changed its payment method: no collection bill row any more
    billRow(db(), "100002", "6222-01", "110", 2, 20.0, 7);

    EXPECT_THROW(ReceiveDocument(db(), march, doc, {input.receiptDate, 0, " ", "张三"}, today), UserError);
    ReceiveDocument(db(), march, doc, input, today);
    EXPECT_EQ(rows(db(), "select WYDH, HDBZ, HDLRY, ZRYH, SXF, sele from wyda3 order by rid"),
              QStringList({"W01|1|张三|100|3.00|1", "W010|null|null|null|null|0"})); // only unreturned marks are cleared
    EXPECT_EQ(receiptDay("select HDRQ from wyda3 where WYDH = 'W01'"), "2026-03-09");
    EXPECT_EQ(rows(db(), "select WYDH, HDBZ, ZRYH from tsda3 order by rid"),
              QStringList({"W01(1)|1|100", "W01(2)|1|100", "W010(1)|null|null"}));
    EXPECT_EQ(rows(db(), "select SBBH, SFBZ from sf where SBBH like '10000%' order by SBBH"), QStringList({"100001|3", "100002|7"}));
    EXPECT_EQ(receiptDay("select SFRQ from sf where SBBH = '100001'"), "2026-03-09");
    // A second receipt of the same document (another workstation) is refused.
    EXPECT_THROW(ReceiveDocument(db(), march, doc, input, today), UserError);

    UndoReceipt(db(), march, doc);
    EXPECT_EQ(rows(db(), "select WYDH, HDRQ, HDBZ, HDLRY, ZRYH from wyda3 where WYDH = 'W01'"), QStringList({"W01|null|1|张三|100"}));
    EXPECT_EQ(rows(db(), "select WYDH, HDRQ, HDBZ, ZRYH from tsda3 order by rid"),
              QStringList({"W01(1)|null|0|null", "W01(2)|null|0|null", "W010(1)|null|null|null"}));
    EXPECT_EQ(rows(db(), "select SBBH, SFBZ from sf where SBBH = '100001'"), QStringList({"100001|3"}));
}

// An earlier period (the same month number a year ago counts too) marks the archived rows;
// the single entry reaches 60 days before the period and sets the archive's SFRQ, the marked
// entry starts at the period and leaves it. Guards against the receipt rewriting the payment
// date of this month's bill row, paid at the counter on 5 March.
TEST_P(ReceiptTest, EarlierPeriodMarksTheArchive)
{
    const struct { bool marked; QString cbrq; QString sfbz; QString archiveDay; } cases[] = {
        {false, "2026-01-20", "3", "2026-03-10"},
        {false, "2025-11-01", "7", "null"},   // before the window
        {true, "2026-01-20", "7", "null"},    // before the marked entry's window
        {true, "2026-02-03", "3", "null"},
    };
    const CollectionPeriod february = *CollectionPeriod::fromText("202602");
    for (const auto& c : cases) {
        db().exec("delete from wyda2");
        db().exec("delete from tsda2");
        db().exec("delete from dak2");
        db().exec("delete from sf where SBBH like '10000%'");
        const qint64 doc = document(2, QDate(2026, 2, 2));
        billRow(db(), "100001", "6222-01", "110", 3, 10.0, 2, {{"SFRQ", QDate(2026, 3, 5)}});
        insertRow(db(), "dak2", {{"SBBH", "100001"}, {"SKFS", 3}, {"SFBZ", 7}, {"CBRQ", QDate::fromString(c.cbrq, "yyyy-MM-dd")}});
        if (c.marked)
            EXPECT_EQ(ReceiveMarkedDocuments(db(), february, input, today).documents, 1);
        else
            ReceiveDocument(db(), february, doc, input, today);
        EXPECT_EQ(rows(db(), "select SFBZ from dak2"), QStringList({c.sfbz})) << c.cbrq.toStdString();
        EXPECT_EQ(receiptDay("select SFRQ from dak2"), c.archiveDay);
        EXPECT_EQ(rows(db(), "select SFBZ from sf where SBBH = '100001'"), QStringList({"2"}));
        EXPECT_EQ(receiptDay("select SFRQ from sf where SBBH = '100001'"), "2026-03-05");
    }
    // A year-old period of the same month number is an earlier period too.
    const CollectionPeriod lastMarch = *CollectionPeriod::fromText("202503");
    document(3, QDate(2025, 3, 2));
    billRow(db(), "100002", "6222-01", "110", 4, 20.0, 7);
    ReceiveMarkedDocuments(db(), lastMarch, input, today);
    EXPECT_EQ(rows(db(), "select SFBZ from sf where SBBH = '100002'"), QStringList({"7"}));
}

// A receipt whose archive row cannot be written leaves the document, its items and the bill
// rows as they were.
TEST_P(ReceiptTest, FailedReceiptMarksNothing)
{
    const CollectionPeriod february = *CollectionPeriod::fromText("202602");
    const qint64 doc = document(2, QDate(2026, 2, 2));
    billRow(db(), "100001", "6222-01", "110", 3, 10.0, 2, {{"SFRQ", QDate(2026, 3, 5)}});
    insertRow(db(), "dak2", {{"SBBH", "100001"}, {"SKFS", 3}, {"SFBZ", 7}, {"CBRQ", QDate(2026, 2, 3)}});
    const auto state = [&] {
        return rows(db(), "select HDBZ, HDLRY, SXF from wyda2") + rows(db(), "select HDBZ, ZRYH from tsda2 order by rid")
            + rows(db(), "select SFBZ, SFRQ from dak2") + rows(db(), "select SFBZ from sf where SBBH = '100001'");
    };
    const QStringList before = state();
    refuseWrites(db(), "dak2", "update");
    EXPECT_THROW(ReceiveDocument(db(), february, doc, input, today), UserError);
    EXPECT_EQ(state(), before);
}

// The marked entry takes every unreturned marked document and clears every mark; with none
// marked it writes nothing.
TEST_P(ReceiptTest, MarkedEntryTakesMarkedDocuments)
{
    const CollectionPeriod march = CollectionPeriod::ofDay(today);
    const qint64 a = document(3, QDate(2026, 3, 2), "W01");
    document(3, QDate(2026, 3, 2), "W02");
    db().exec("update wyda3 set sele = '0' where WYDH = 'W02'");
    EXPECT_EQ(toggleDocumentMark(db(), march, a), "0");
    EXPECT_EQ(ReceiveMarkedDocuments(db(), march, input, today).documents, 0);
    EXPECT_EQ(db().scalar("select count(*) from wyda3 where HDRQ is not null").toInt(), 0);
    EXPECT_EQ(toggleDocumentMark(db(), march, a), "1");
    const Totals marked = markedDocumentTotals(db(), march);
    EXPECT_EQ(marked.count, "1");
    EXPECT_EQ(marked.amount, "30.00");
    EXPECT_EQ(ReceiveMarkedDocuments(db(), march, input, today).documents, 1);
    EXPECT_EQ(rows(db(), "select WYDH, HDBZ, sele from wyda3 order by rid"), QStringList({"W01|1|0", "W02|null|0"}));
    EXPECT_EQ(unreturnedDocumentTotals(db(), march).count, "1");
    EXPECT_EQ(unreturnedDocumentTotals(db(), march).amount, "30.00");
}

// Guards against a receipt marking collected a bill row paid at the counter or by the bank while
// its document was out: the payment would count twice and nobody would be told. The row keeps
// its state and payment day, its item is received, and the receipt names it; the row beside it,
// still in collection, is marked. The cooperative's return file receives the same way.
TEST_P(ReceiptTest, RowPaidWhileItsDocumentWasOutIsLeftAndNamed)
{
    const CollectionPeriod march = CollectionPeriod::ofDay(today);
    const struct { const char* entry; int state; } cases[] = {{"single", 2}, {"marked", 1}, {"coop", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        db().exec("delete from wyda3");
        db().exec("delete from tsda3");
        db().exec("delete from sf where SBBH like '10000%'");
        const qint64 doc = document(3, QDate(2026, 3, 2));
        db().exec("update wyda3 set ZRYH = :z", {{":z", QString::fromLatin1(kCoopReceivingBank)}});
        billRow(db(), "100001", "6222-01", "110", 3, 10.0, 7);
        billRow(db(), "100002", "6222-01", "110", 4, 20.0, c.state, {{"SFRQ", QDate(2026, 3, 5)}});
        std::vector<PassedOverBill> passed;
        if (QString(c.entry) == "single") {
            passed = ReceiveDocument(db(), march, doc, input, today).passedOver;
        } else if (QString(c.entry) == "marked") {
            passed = ReceiveMarkedDocuments(db(), march, input, today).passedOver;
        } else {
            ReturnRow r;
            r.sbbh = "W01";
            r.ssje = Money::fromDouble(30.0, Rounding::HalfAwayFromZero);
            r.zzbz = "1";
            const CoopPostResult posted = PostCoopReturn(db(), {r}, march, today, "张三");
            EXPECT_EQ(posted.documents, 1);
            passed = posted.passedOver;
        }
        EXPECT_EQ(passedOverText(passed),
                  QString("以下水表的账单回单前已收费，不在托收中，账单未改，请核对重复收费：\n水表100002（W01(2)）收费标志为%1").arg(c.state));
        EXPECT_EQ(rows(db(), "select SBBH, SFBZ from sf where SBBH like '10000%' order by SBBH"),
                  QStringList({"100001|3", QString("100002|%1").arg(c.state)}));
        EXPECT_EQ(receiptDay("select SFRQ from sf where SBBH = '100002'"), "2026-03-05");
        EXPECT_EQ(rows(db(), "select WYDH, HDBZ from tsda3 order by rid"), QStringList({"W01(1)|1", "W01(2)|1"}));
    }
}

// Guards against false double payments on a continued document: the item carried from last month
// and this month's item of one meter both stand on it; the first marked the bill row collected,
// and the second, finding it no longer at 7, named it as paid before the receipt. Only a row not
// at 7 when the receipt began is named; here the meter paid at the counter beforehand is.
TEST_P(ReceiptTest, AContinuedDocumentsMeterTwiceIsNoDoublePayment)
{
    const CollectionPeriod march = CollectionPeriod::ofDay(today);
    const struct { const char* entry; } cases[] = {{"single"}, {"marked"}, {"coop"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        db().exec("delete from wyda3");
        db().exec("delete from tsda3");
        db().exec("delete from sf where SBBH like '10000%'");
        const qint64 doc = document(3, QDate(2026, 3, 2)); // W01(1) 100001, W01(2) 100002
        insertRow(db(), "tsda3", {{"WYDH", "W01(3)"}, {"SBBH", "100001"}, {"SKFS", 3}, {"SSJE", 12.0}, {"SFRQ", QDate(2026, 3, 2)}});
        insertRow(db(), "tsda3", {{"WYDH", "W01(4)"}, {"SBBH", "100003"}, {"SKFS", 3}, {"SSJE", 5.0}, {"SFRQ", QDate(2026, 3, 2)}});
        db().exec("update wyda3 set ZRYH = :z, SSJE = 47, DZZS = 4", {{":z", QString::fromLatin1(kCoopReceivingBank)}});
        billRow(db(), "100001", "6222-01", "110", 3, 22.0, 7);
        billRow(db(), "100002", "6222-01", "110", 4, 20.0, 7);
        billRow(db(), "100003", "6222-01", "110", 3, 5.0, 2, {{"SFRQ", QDate(2026, 3, 5)}}); // paid at the counter
        std::vector<PassedOverBill> passed;
        if (QString(c.entry) == "single") {
            passed = ReceiveDocument(db(), march, doc, input, today).passedOver;
        } else if (QString(c.entry) == "marked") {
            passed = ReceiveMarkedDocuments(db(), march, input, today).passedOver;
        } else {
            ReturnRow r;
            r.sbbh = "W01";
            r.ssje = Money::fromDouble(47.0, Rounding::HalfAwayFromZero);
            r.zzbz = "1";
            passed = PostCoopReturn(db(), {r}, march, today, "张三").passedOver;
        }
        EXPECT_EQ(passedOverText(passed),
                  "以下水表的账单回单前已收费，不在托收中，账单未改，请核对重复收费：\n水表100003（W01(4)）收费标志为2");
        EXPECT_EQ(rows(db(), "select SBBH, SFBZ from sf where SBBH like '10000%' order by SBBH"),
                  QStringList({"100001|3", "100002|4", "100003|2"}));
        EXPECT_EQ(rows(db(), "select WYDH, HDBZ from tsda3 order by rid"),
                  QStringList({"W01(1)|1", "W01(2)|1", "W01(3)|1", "W01(4)|1"}));
    }
}

RAVIK_DB_TEST_SUITE(ReceiptTest);

} // namespace
} // namespace ravik::test
