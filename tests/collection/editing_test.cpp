#include "collection/collection_bookkeeping.h"
#include "collection/collection_editing.h"
#include "collection/collection_receipt.h"
#include "collection/collection_lists.h"
#include "collection/collection_split.h"
#include "collection/windows/item_edit_window.h"
#include "collection/windows/document_items_edit_window.h"
#include "collection/windows/document_edit_window.h"
#include "collection/windows/coop_send_window.h"
#include "collection/windows/coop_return_window.h"
#include "core/month_end/month_end.h"
#include "core/ui/bill_row_grid.h"
#include "tests/collection/support.h"
#include "tests/support/screenshots.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>

namespace ravik::test {
namespace {

class EditingTest : public DbTest {
protected:
    const CollectionPeriod march = *CollectionPeriod::fromText("202603");
    qint64 document()
    {
        insertRow(db(), "BANKCODE", {{"CODE", "110"}, {"BANKNAME", "建设银行"}, {"ZRYH", "100"}});
        insertRow(db(), "BANKCODE", {{"CODE", "100"}, {"BANKNAME", "工商银行"}, {"ZRYH", "100"}});
        return insertRow(db(), "wyda3", {{"WYDH", "W05"}, {"DZZS", 2}, {"KHQC", "东方机械厂"}, {"KHYH", "110"}, {"ZRYH", "520"},
                                         {"YHZH", "6222-01"}, {"SSJE", 30.0}, {"BYSF", 20.0}, {"WSCQF", 4.0}, {"SSSL", 10.0},
                                         {"WYRQ", QDate(2026, 3, 2)}});
    }
};

// The document amount adds the nine amounts exactly, never the arrears, in its shortest form.
TEST_P(EditingTest, DocumentAmountAndSave)
{
    const struct { QStringList nine; QString sum; } cases[] = {
        {{"100", "5.5", "10", "0", "0", "0", "8", "0", "2"}, "125.5"},
        {{"0.1", "0.2", "0", "0", "0", "0", "0", "0", "0"}, "0.3"},
        {{"120", "0", "0", "0", "0", "0", "0", "0", "0"}, "120"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recalcDocumentAmount(c.nine), c.sum);
    EXPECT_THROW(recalcDocumentAmount({"abc"}), UserError);

    CollectionContext app(settings());
    ScopedPrompter prompter;
    const qint64 rid = document();
    TForm234 d(march, rid);
    EXPECT_EQ(d.payerBankBox()->currentText(), "建设银行");
    EXPECT_EQ(d.receivingBankBox()->currentText(), "520"); // no bank of that code: the bare code
    EXPECT_EQ(d.box("SSJE")->text(), "30.00");
    d.box("BYSF")->setText("25");
    d.box("BYSF")->setFocus();
    QTest::keyClick(d.box("BYSF"), Qt::Key_Return);
    EXPECT_EQ(d.box("SSJE")->text(), "25"); // the arrears take no part
    d.spin(-1);
    d.spin(-1);
    d.spin(-1);
    EXPECT_EQ(d.box("DZZS")->text(), "-1");
    d.payerBankBox()->setCurrentText("工商银行");
    d.box("SSSL")->setText("x");
    d.save();
    EXPECT_EQ(prompter->texts(), QStringList({"“x”不是有效的数字"}));
    EXPECT_EQ(rows(db(), "select SSJE, KHYH from wyda3"), QStringList({"30.00|110"}));
    d.box("SSSL")->setText("10");
    d.save();
    EXPECT_EQ(rows(db(), "select SSJE, BYSF, WSCQF, DZZS, KHYH, ZRYH from wyda3"), QStringList({"25.00|25.00|4.00|-1|100|520"}));
    EXPECT_EQ(prompter->texts().last(), "保存成功！");
}

// The item editor reprices from the water-use type (the flat fee as the security fee), works
// the line out again and stores it; deleting the item takes it out of the document and puts its
// bill back to unpaid.
TEST_P(EditingTest, ItemRepriceSaveAndDelete)
{
    CollectionContext app(settings());
    ScopedPrompter prompter;
    document();
    insertRow(db(), "YSXZK", {{"YSXZ", "2"}, {"SZHY", "行政事业"}, {"SFDJ", 3.156}, {"WSCLFL", 0.8}, {"AQFL", 6.0}});
    const qint64 item = insertRow(db(), "tsda3", {{"WYDH", "W05(1)"}, {"SBBH", "100001"}, {"YSXZ", "1"}, {"SSSL", 10.0},
                                                  {"SFDJ", 1.5}, {"BYSF", 15.0}, {"SSJE", 20.0}, {"WSCQF", 2.0}, {"SKFS", 3}});
    insertRow(db(), "tsda3", {{"WYDH", "W05(2)"}, {"SBBH", "100002"}, {"SSSL", 4.0}, {"SSJE", 10.0}, {"SKFS", 3}});
    // The items' bills, in collection.
    billRow(db(), "100001", "6222-01", "110", 3, 20.0, 7, {{"SSSL", 10.0}});
    billRow(db(), "100002", "6222-01", "110", 3, 10.0, 7, {{"SSSL", 4.0}});

    TForm1261 list(march, "W05");
    EXPECT_EQ(list.grid()->model()->rowCount(), 2);
    EXPECT_EQ(list.statusText(2), "2");
    EXPECT_EQ(list.statusText(6), "30");
    list.toggleRow(1);
    EXPECT_EQ(list.statusText(2), "1");
    EXPECT_EQ(list.statusText(4), "4");

    TForm123 d(march, item);
    EXPECT_EQ(d.typeBox()->currentText(), "居民");
    d.typeBox()->setCurrentText("行政事业");
    EXPECT_EQ(d.box("SFDJ")->text(), "3.16");
    EXPECT_EQ(d.box("WSCLF")->text(), "8.00");
    EXPECT_EQ(d.box("AQF")->text(), "6.00");
    EXPECT_EQ(d.box("WSF")->text(), "0.00");
    d.box("BYSF")->setText("99");
    d.box("BYSF")->setFocus();
    QTest::keyClick(d.box("BYSF"), Qt::Key_Return);
    EXPECT_EQ(d.box("BYSF")->text(), "31.60");
    EXPECT_EQ(d.box("SSJE")->text(), "47.60");
    d.save();
    EXPECT_EQ(prompter->texts(), QStringList({"修改成功！"}));
    EXPECT_EQ(rows(db(), "select YSXZ, SFDJ, WSCLF, AQF, BYSF, SSJE from tsda3 where WYDH = 'W05(1)'"),
              QStringList({"2|3.16|8.00|6.00|31.60|47.60"}));
    EXPECT_EQ(rows(db(), "select SSJE from wyda3"), QStringList({"30.00"}));

    // Deleted, the item leaves the document's count and sums, and its bill is owed again; the
    // other item's bill stays in collection.
    list.grid()->setCurrentRow(0);
    prompter->answer({true});
    list.deleteCurrent();
    EXPECT_EQ(rows(db(), "select WYDH from tsda3"), QStringList({"W05(2)"}));
    EXPECT_EQ(rows(db(), "select DZZS, SSJE, BYSF, SSSL from wyda3"), QStringList({"1|-17.60|-11.60|0.00"}));
    EXPECT_EQ(rows(db(), "select SBBH, SFBZ from sf where SBBH like '1%' order by SBBH"), QStringList({"100001|0", "100002|7"}));
}

// Guards against an editor opened before a split writing the old totals back (two documents
// claiming more than their items) and an item editor moving a split item back under its old
// document; an edit writes only what the clerk changed, keeping another's change of the rest.
TEST_P(EditingTest, EditorsRefuseWhatChangedSinceTheyOpened)
{
    CollectionContext app(settings());
    ScopedPrompter prompter;
    setDocumentCounter(db(), "31");
    const qint64 rid = document();
    const qint64 first = insertRow(db(), "tsda3", {{"WYDH", "W05(1)"}, {"SBBH", "100001"}, {"SSJE", 10.0}, {"SSSL", 4.0}});
    const qint64 second = insertRow(db(), "tsda3", {{"WYDH", "W05(2)"}, {"SBBH", "100002"}, {"SSJE", 20.0}, {"SSSL", 6.0},
                                                    {"SFDJ", 2.0}, {"BYSF", 12.0}});
    // The items' bills, in collection.
    billRow(db(), "100001", "6222-01", "110", 3, 10.0, 7, {{"SSSL", 4.0}});
    billRow(db(), "100002", "6222-01", "110", 3, 20.0, 7, {{"SSSL", 6.0}});

    // Another workstation changes the account while this clerk changes the holder.
    {
        TForm234 d(march, rid);
        db().exec("update wyda3 set YHZH = '6222-99' where rid = :r", {{":r", rid}});
        d.box("KHQC")->setText("东方机械总厂");
        d.save();
        EXPECT_EQ(prompter->texts().last(), "保存成功！");
        EXPECT_EQ(rows(db(), "select KHQC, YHZH, SSJE, KHYH from wyda3 where rid = " + QString::number(rid)),
                  QStringList({"东方机械总厂|6222-99|30.00|110"}));
    }

    TForm234 doc(march, rid);
    TForm123 item(march, second);
    db().exec("update tsda3 set SELE = '1' where rid = :r", {{":r", second}});
    ASSERT_EQ(SplitCollectionDocument(db(), "2", march, rid).number, "W031");
    const QStringList split = rows(db(), "select WYDH, DZZS, SSJE, BYSF from wyda3 order by rid")
        + rows(db(), "select WYDH, SSJE, BYSF from tsda3 order by rid");

    doc.box("BYSF")->setText("21");
    doc.save();
    EXPECT_EQ(prompter->texts().last(), QString::fromUtf8(kDocumentChangedRefusal));
    item.box("SSSL")->setText("7");
    item.save();
    EXPECT_EQ(prompter->texts().last(), QString::fromUtf8(kItemChangedRefusal));
    EXPECT_EQ(rows(db(), "select WYDH, DZZS, SSJE, BYSF from wyda3 order by rid") + rows(db(), "select WYDH, SSJE, BYSF from tsda3 order by rid"),
              split);
    EXPECT_EQ(rows(db(), "select WYDH from tsda3 where rid = " + QString::number(first)), QStringList({"W05(1)"}));

    // The item list read before the split deletes no item of the new document.
    EXPECT_THROW(deleteCollectionItem(db(), march, "W05", second), UserError);
    deleteCollectionItem(db(), march, "W05", first);
    EXPECT_EQ(rows(db(), "select WYDH from tsda3 order by rid"), QStringList({"W031(1)"}));
}

// Two workstations saving the same document, or the same item, from forms opened together:
// one save goes through, the other is refused, and what is stored is the first one's whole.
TEST_P(EditingTest, TwoEditorsAtOnceOneSaveStands)
{
    const qint64 rid = document();
    const qint64 item = insertRow(db(), "tsda3", {{"WYDH", "W05(1)"}, {"SBBH", "100001"}, {"SSJE", 10.0}, {"SSSL", 4.0},
                                                  {"SFDJ", 2.5}, {"BYSF", 10.0}});
    const DocumentEdit loadedDocument{"东方机械厂", "建设银行", "6222-01", "30.00", "W05", "2", "520", "10", "20.00",
                                      "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00"};
    ItemBoxes loadedItem;
    for (const char* c : {"SYXD", "BYXD", "HBSL", "QFSL", "BYYS", "XFSL"})
        loadedItem[c] = "0";
    for (const char* c : {"XFJE", "ZNJ", "WSCLF", "WSCQF", "WSCZNJ", "WSF", "WSQF", "WSZNJ", "AQF", "AQQF", "AQZNJ", "CZF"})
        loadedItem[c] = "0.00";
    loadedItem["SSSL"] = "4";
    loadedItem["SFDJ"] = "2.50";
    loadedItem["BYSF"] = "10.00";
    loadedItem["SSJE"] = "10.00";
    loadedItem["WYDH"] = "W05(1)";
    for (int round = 0; round < 20; ++round) {
        db().exec("update wyda3 set SSJE = 30, BYSF = 20 where rid = :r", {{":r", rid}});
        db().exec("update tsda3 set SSJE = 10, BYSF = 10, SSSL = 4 where rid = :r", {{":r", item}});
        const QVariantMap documentRow = readCollectionRow(db(), "wyda3", rid);
        const QVariantMap itemRow = readCollectionRow(db(), "tsda3", item);
        std::atomic<int> who{0};
        const auto outcome = raceTwoConnections(settings(), [&](Db& own) {
            const int k = ++who; // 1 or 2
            DocumentEdit e = loadedDocument;
            e.water = QString::number(20 + k);
            e.amount = QString::number(20 + k);
            saveCollectionDocument(own, march, rid, documentRow, loadedDocument, e);
            ItemBoxes b = loadedItem;
            b["SSSL"] = QString::number(4 + k);
            saveCollectionItem(own, march, item, itemRow, loadedItem, b);
        });
        const QString refusals = outcome[0].value_or("?") + outcome[1].value_or("?");
        ASSERT_TRUE((outcome[0] == QString()) != (outcome[1] == QString())) << refusals.toStdString();
        ASSERT_EQ(refusals, QString::fromUtf8(kDocumentChangedRefusal));
        const QStringList stored = rows(db(), "select BYSF, SSJE from wyda3 where rid = " + QString::number(rid))
            + rows(db(), "select SSSL, BYSF, SSJE from tsda3 where rid = " + QString::number(item));
        ASSERT_TRUE(stored == QStringList({"21.00|21.00", "5.00|12.50|12.50"}) || stored == QStringList({"22.00|22.00", "6.00|15.00|15.00"}))
            << stored.join(" / ").toStdString();
    }
}

// The editing and cooperative-file dialogs open with their captions (pictures kept with
// RAVIK_SCREENSHOTS).
TEST_P(EditingTest, DialogsOpen)
{
    if (GetParam() != Backend::Sqlite)
        GTEST_SKIP() << "one back end is enough for pictures";
    CollectionContext app(settings());
    ScopedClock clock(QDateTime(QDate(2026, 3, 9), QTime(9, 0)));
    FileFolders files;
    const qint64 rid = document();
    const qint64 item = insertRow(db(), "tsda3", {{"WYDH", "W05(1)"}, {"SBBH", "100001"}, {"YSXZ", "1"}, {"SSSL", 10.0},
                                                  {"SFDJ", 1.5}, {"YHMC", "东方机械厂"}, {"KHQC", "东方机械厂"}, {"SSJE", 15.0}});
    insertRow(db(), "wyda3", {{"WYDH", "W07"}, {"YHZH", "621"}, {"KHQC", "某单位"}, {"SSJE", 12.5}, {"ZRYH", "510"}, {"WYRQ", QDate(2026, 3, 2)}});
    auto keep = [&](QDialog& d, const char* title) {
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8(title));
        d.show();
        keepScreenshot(d, d.objectName() + ".png");
    };
    TForm234 doc(march, rid);
    keep(doc, "委邮单修改");
    TForm1261 list(march, "W05");
    keep(list, "发票修改");
    TForm123 one(march, item);
    keep(one, "修改邮委发票");
    TForm311101 send;
    EXPECT_EQ(send.waitingText(), "1");
    EXPECT_EQ(send.amountText(), "12.50");
    keep(send, "生成信社托收发送文件");
    TForm311201 ret(march);
    keep(ret, "信社磁盘返回");
}

// A document W06000 of three bill rows in collection (SFBZ 7), its items copied from them, as the
// month's bookkeeping builds it.
class ItemDeletionTest : public DbTest {
protected:
    const QDate today{2026, 3, 10};
    const CollectionPeriod march = CollectionPeriod::ofDay(today);
    std::vector<qint64> items;

    void SetUp() override
    {
        DbTest::SetUp();
        build("W06000", {"800006", "800007", "800008"}, {36.0, 25.12, 36.0});
    }

    void build(const QString& number, const QStringList& meters, const std::vector<double>& amounts)
    {
        double sum = 0;
        for (int i = 0; i < meters.size(); ++i) {
            qint64 bill = db().scalar("select rid from sf where SBBH = :m", {{":m", meters[i]}}).toLongLong();
            if (!bill) {
                // What it owes is one charge that a month-end carries as it stands.
                QVariantMap more{{"CZF", amounts[size_t(i)]}, {"BYSF", amounts[size_t(i)]}, {"SSSL", 12.0}, {"SYXD", 100.0},
                                 {"BYXD", 112.0}, {"CBRQ", QDate(2026, 3, 1)}};
                for (const char* zero : {"SFDJ", "QFSL", "BYYS", "ZNJ", "AQF", "AQQF", "AQZNJ", "WSCLF", "WSCLFL", "WSCQF", "WSCZNJ",
                                         "WSF", "WSQF", "WSZNJ", "FJF", "XFQF", "XFJE"})
                    more.insert(zero, 0.0);
                bill = billRow(db(), meters[i], "6222-06", "110", 3, amounts[size_t(i)], 7, more);
            }
            insertItemFromBill(db(), march, bill, {collectionItemNumber(number, i + 1), "100", QDate(2026, 3, 2), std::nullopt});
            items.push_back(db().scalar("select max(rid) from tsda3").toLongLong());
            sum += amounts[size_t(i)];
        }
        insertRow(db(), "wyda3", {{"WYDH", number}, {"DZZS", int(meters.size())}, {"YHZH", "6222-06"}, {"KHYH", "110"},
                                  {"SSJE", sum}, {"BYSF", sum}, {"SSSL", 12.0 * meters.size()}, {"WYRQ", QDate(2026, 3, 2)}});
    }

    // The month-end clears the bill rows at 7, their items now all that holds them; April's
    // bookkeeping carries the items into the document it continues for a new bill of the account.
    const CollectionPeriod april = CollectionPeriod::ofDay(QDate(2026, 4, 1));
    void carryIntoApril()
    {
        {
            ScopedClock clock(QDateTime(QDate(2026, 4, 1), QTime(8, 0)));
            CarryForwardMonth(db(), ReadMonthEndSettings(db()));
        }
        billRow(db(), "800009", "6222-06", "110", 3, 10.0, 0, {{"CBRQ", QDate(2026, 4, 2)}, {"SSSL", 5.0}});
        setDocumentCounter(db(), "7");
        RunCollectionBookkeeping(db(), "2", QDate(2026, 4, 5));
    }
    qint64 itemOf(const CollectionPeriod& p, const QString& number)
    {
        return db().scalar(QStringLiteral("select rid from %1 where WYDH = :w").arg(p.items()), {{":w", number}}).toLongLong();
    }

    QStringList bills() { return rows(db(), "select SBBH, SFBZ from sf order by SBBH"); }
    QStringList document(const QString& number = "W06000")
    {
        return rows(db(), "select DZZS, SSJE, BYSF, SSSL from wyda3 where WYDH = :w", {{":w", number}});
    }
    QStringList itemsLeft() { return rows(db(), "select WYDH from tsda3 order by rid"); }
    // The document says what its items add up to.
    void expectDocumentIsItsItems()
    {
        Binds b;
        const QString cond = itemsOfDocumentCondition("W06000", b);
        EXPECT_EQ(document(), rows(db(), "select count(*), sum(SSJE), sum(BYSF), sum(SSSL) from tsda3 where " + cond, b));
    }
};

// Guards against a bill owed nowhere: an item deleted by hand left its bill row in collection
// (SFBZ 7) with no item to collect it, the month-end cleared it like a collected one, and the
// document still counted the item and its amount. A bill that another unreturned document still
// collects stays in collection; a received item holds the bank's money and is not deleted.
TEST_P(ItemDeletionTest, ADeletedItemsBillIsOwedAgainAndLeavesTheDocument)
{
    const struct {
        const char* deletion;
        std::function<void()> run;
        QStringList bills;
        QStringList items;
        QString refusal;
    } cases[] = {
        {"the item", [&] { deleteCollectionItem(db(), march, "W06000", items[0]); },
         {"800006|0", "800007|7", "800008|7"}, {"W06000(2)", "W06000(3)"}, ""},
        {"the item of a bill another document collects too",
         [&] {
             build("W06001", {"800006"}, {36.0});
             deleteCollectionItem(db(), march, "W06000", items[0]);
         },
         {"800006|7", "800007|7", "800008|7"}, {"W06000(2)", "W06000(3)", "W06001(1)"}, ""},
        {"the document", [&] { deleteCollectionDocument(db(), march, db().scalar("select rid from wyda3").toLongLong()); },
         {"800006|0", "800007|0", "800008|0"}, {}, ""},
        {"a received item",
         [&] {
             db().exec("update tsda3 set HDRQ = :d, HDBZ = 1 where rid = :r", {{":d", db().dateValue(today)}, {":r", items[0]}});
             deleteCollectionItem(db(), march, "W06000", items[0]);
         },
         {"800006|7", "800007|7", "800008|7"}, {"W06000(1)", "W06000(2)", "W06000(3)"}, QString::fromUtf8(kItemReceivedRefusal)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deletion);
        db().exec("delete from sf");
        db().exec("delete from tsda3");
        db().exec("delete from wyda3");
        items.clear();
        build("W06000", {"800006", "800007", "800008"}, {36.0, 25.12, 36.0});
        QString refusal;
        try {
            c.run();
        } catch (const UserError& e) {
            refusal = e.message();
        }
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(bills(), c.bills);
        EXPECT_EQ(itemsLeft(), c.items);
        if (!c.items.isEmpty())
            expectDocumentIsItsItems();
    }

    // The month-end after a deletion: the bill put back to unpaid is carried, still owed; the
    // bills still collected are cleared, their items holding what they owe.
    db().exec("delete from sf");
    db().exec("delete from tsda3");
    db().exec("delete from wyda3");
    items.clear();
    build("W06000", {"800006", "800007", "800008"}, {36.0, 25.12, 36.0});
    deleteCollectionItem(db(), march, "W06000", items[0]);
    EXPECT_EQ(document(), QStringList({"2|61.12|61.12|24.00"}));
    ScopedClock clock(QDateTime(QDate(2026, 4, 1), QTime(8, 0)));
    CarryForwardMonth(db(), ReadMonthEndSettings(db()));
    EXPECT_EQ(rows(db(), "select SBBH, SFBZ, SSJE from sf order by SBBH"),
              QStringList({"800006|0|36.00", "800007|0|0.00", "800008|0|0.00"}));
    EXPECT_EQ(rows(db(), "select SBBH, SSJE from tsda3 order by rid"), QStringList({"800007|25.12", "800008|36.00"}));
}

// Guards against money dropped with an item that alone holds it. After the month-end cleared the
// bill rows at 7, the March items carried into April's continued document are the only record of
// what their payers owe, and a second April bookkeeping carries March's copies again: neither
// copy goes, nor a document holding one. An item whose receipt was undone holds what its bill
// row, still marked collected, no longer owes.
TEST_P(ItemDeletionTest, AnItemThatAloneHoldsItsBillIsNotDeleted)
{
    carryIntoApril();
    ASSERT_EQ(rows(db(), "select WYDH, SBBH, SSJE from tsda4 order by WYDH"),
              QStringList({"W06000(1)|800006|36.00", "W06000(2)|800007|25.12", "W06000(3)|800008|36.00", "W06000(4)|800009|10.00"}));
    const auto everything = [&] {
        return rows(db(), "select SBBH, SFBZ, SSJE from sf where SBBH like '8%' order by SBBH") + rows(db(), "select WYDH, SSJE from tsda3 order by rid")
               + rows(db(), "select WYDH, SSJE from tsda4 order by rid") + rows(db(), "select WYDH, DZZS, SSJE from wyda3")
               + rows(db(), "select WYDH, DZZS, SSJE from wyda4");
    };
    const QString kept = QString::fromUtf8(kItemHoldsItsBillAloneRefusal);
    const QString keptOnDocument = QString::fromUtf8(kDocumentHoldsBillsAloneRefusal);
    const struct {
        const char* deletion;
        std::function<void()> run;
        QString refusal;
    } steps[] = {
        {"March's copy", [&] { deleteCollectionItem(db(), march, "W06000", itemOf(march, "W06000(1)")); }, kept},
        {"April's copy", [&] { deleteCollectionItem(db(), april, "W06000", itemOf(april, "W06000(1)")); }, kept},
        {"April's document", [&] { deleteCollectionDocument(db(), april, db().scalar("select rid from wyda4").toLongLong()); },
         keptOnDocument.arg("W06000(1)、W06000(2)、W06000(3)")},
        {"March's document", [&] { deleteCollectionDocument(db(), march, db().scalar("select rid from wyda3").toLongLong()); },
         keptOnDocument.arg("W06000(1)、W06000(2)、W06000(3)")},
        {"April's new item, its bill row at 7", [&] { deleteCollectionItem(db(), april, "W06000", itemOf(april, "W06000(4)")); }, ""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.deletion);
        const QStringList before = everything();
        QString refusal;
        try {
            step.run();
        } catch (const UserError& e) {
            refusal = e.message();
        }
        EXPECT_EQ(refusal, step.refusal);
        if (!step.refusal.isEmpty()) {
            EXPECT_EQ(everything(), before);
        }
    }
    // 800009 is unpaid again; the carried bills are held by their items as before.
    EXPECT_EQ(rows(db(), "select SBBH, SFBZ, SSJE from sf where SBBH like '8%' order by SBBH"),
              QStringList({"800006|0|0.00", "800007|0|0.00", "800008|0|0.00", "800009|0|10.00"}));
    EXPECT_EQ(rows(db(), "select DZZS, SSJE from wyda4"), QStringList({"3|97.12"}));
    // A second bookkeeping carries March's copies again: nothing was lost.
    RunCollectionBookkeeping(db(), "2", QDate(2026, 4, 6));
    EXPECT_EQ(rows(db(), "select WYDH, SBBH, SSJE from tsda4 where SBBH <> '800009' order by WYDH"),
              QStringList({"W06000(1)|800006|36.00", "W06000(2)|800007|25.12", "W06000(3)|800008|36.00"}));

    // A receipt undone: the items are out again while their bill rows stay marked collected.
    db().exec("delete from sf");
    db().exec("delete from tsda3");
    db().exec("delete from wyda3");
    items.clear();
    build("W06000", {"800006", "800007", "800008"}, {36.0, 25.12, 36.0});
    const qint64 doc = db().scalar("select rid from wyda3").toLongLong();
    ReceiveDocument(db(), march, doc, {today, 0, "100", "张三"}, today);
    UndoReceipt(db(), march, doc);
    const QStringList before = everything();
    QString refusal;
    try {
        deleteCollectionItem(db(), march, "W06000", items[1]);
    } catch (const UserError& e) {
        refusal = e.message();
    }
    EXPECT_EQ(refusal, kept);
    EXPECT_EQ(everything(), before);
}

// Two workstations deleting items of one document at once: each deletion is counted once in the
// document, and the same item is deleted once, the other station told it is gone.
TEST_P(ItemDeletionTest, TwoStationsDeletingAtOnce)
{
    const struct {
        const char* what;
        bool sameItem;
        QStringList document;
        QStringList bills;
    } cases[] = {
        {"two items", false, {"1|36.00|36.00|12.00"}, {"800006|0", "800007|0", "800008|7"}},
        {"one item", true, {"2|61.12|61.12|24.00"}, {"800006|0", "800007|7", "800008|7"}},
    };
    for (const auto& c : cases) {
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(round));
            db().exec("delete from sf");
            db().exec("delete from tsda3");
            db().exec("delete from wyda3");
            items.clear();
            build("W06000", {"800006", "800007", "800008"}, {36.0, 25.12, 36.0});
            std::atomic<int> who{0};
            const auto outcome = raceTwoConnections(settings(), [&](Db& own) {
                const int k = who++;
                deleteCollectionItem(own, march, "W06000", items[c.sameItem ? 0 : size_t(k)]);
            });
            const QString refusals = outcome[0].value_or("?") + outcome[1].value_or("?");
            EXPECT_EQ(refusals, c.sameItem ? QString::fromUtf8(kItemMovedRefusal) : QString());
            EXPECT_EQ(document(), c.document);
            EXPECT_EQ(bills(), c.bills);
            expectDocumentIsItsItems();
        }
    }
}

// A deletion while another workstation runs the month-end: the item goes and its bill is carried
// as unpaid, or the month-end clears the bill first and the item stays holding it; never the item
// gone and the bill cleared.
TEST_P(ItemDeletionTest, ADeletionAndTheMonthEndAtOnce)
{
    ScopedClock clock(QDateTime(QDate(2026, 4, 1), QTime(8, 0)));
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        for (const char* table : {"sf", "tsda3", "wyda3"})
            db().exec(QStringLiteral("delete from %1").arg(table));
        db().exec("delete from base where SM = '已结转月份'"); // the month-end runs again each round
        items.clear();
        build("W06000", {"800006", "800007", "800008"}, {36.0, 25.12, 36.0});
        std::atomic<int> who{0};
        const auto outcome = raceTwoConnections(settings(), [&](Db& own) {
            if (who++ == 0)
                deleteCollectionItem(own, march, "W06000", items[0]);
            else
                CarryForwardMonth(own, ReadMonthEndSettings(own));
        });
        const QString refusals = outcome[0].value_or("?") + outcome[1].value_or("?");
        const bool deleted = rows(db(), "select WYDH from tsda3 where WYDH = 'W06000(1)'").isEmpty();
        EXPECT_EQ(refusals, deleted ? QString() : QString::fromUtf8(kItemHoldsItsBillAloneRefusal));
        EXPECT_EQ(rows(db(), "select SFBZ, SSJE from sf where SBBH = '800006'"), QStringList({deleted ? "0|36.00" : "0|0.00"}));
    }
}

// Guards against a deletion left half done when the database refuses a later statement: the
// item gone but its bill still in collection, or the bill unpaid and the document still counting
// it. Everything stays as it was.
TEST_P(ItemDeletionTest, ADeletionRefusedByTheDatabaseChangesNothing)
{
    const QStringList before = bills() + itemsLeft() + document();
    const struct {
        const char* refused;
        const char* table;
        const char* condition;
        int item;
    } cases[] = {{"the bill put back", "sf", "old.SBBH = '800006'", 0},
                 {"the document's count and sums", "wyda3", "old.WYDH = 'W06000' and new.DZZS = 2", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        refuseWrites(db(), c.table, "update", c.condition);
        EXPECT_THROW(deleteCollectionItem(db(), march, "W06000", items[size_t(c.item)]), UserError);
        EXPECT_EQ(bills() + itemsLeft() + document(), before);
    }
}

RAVIK_DB_TEST_SUITE(ItemDeletionTest);

RAVIK_DB_TEST_SUITE(EditingTest);

} // namespace
} // namespace ravik::test
