#include "charging/late_fee_invoices.h"
#include "printing/bank_debit_invoices.h"
#include "printing/bank_debit_receipts.h"
#include "printing/collection_invoices.h"
#include "printing/collection_receipts.h"
#include "printing/document_numbers.h"
#include "tests/printing/window_support.h"

#include <gtest/gtest.h>

using namespace ravik;

namespace {

const QDate kToday(2026, 5, 6);
const DocumentMonth kMay{QDate(2026, 5, 1), QDate(2026, 6, 1), 5};

struct Host : ReceiptHost {
    ChargeRow row;
    QDate receiptDate() const override { return kToday; }
    ChargeRow receiptRow() const override { return row; }
    QString receiptPhone(int) const override { return {}; }
    QString receiptOperatorCode() const override { return "07"; }
    bool receiptForCollectionItem() const override { return false; }
};

// One window's numbered print: how its two rows (meters 100001 and 100002) are made, where the
// stamp lands, where the number is read back, which counter it draws from, and the print itself
// on the row as the window listed it.
struct Service {
    const char* name;
    std::function<void(const QString& meter, int position)> add;
    QString table;   // the stamped table
    QString number;  // select of the stored number, :m the meter
    QString counter; // BMJL column
    int width;
    std::function<bool(Db&, const ChargeRow& listed, QString& box)> print;
};

class NumberingTest : public test::PrintWindowTest {
protected:
    QList<Service> services()
    {
        const auto debitRow = [this](const QString& m, int pos) {
            addBill(m, 3, pos, 1, 1, 10);
            db().exec("update sf set WSF=20, WSFL=10 where sbbh=:m", {{":m", m}});
        };
        const auto item = [this](int skfs) {
            return [this, skfs](const QString& m, int) {
                addItem(m, "W" + m, skfs, 10, {}, 3.5);
                db().exec("update tsda5 set WSF=5, WSFL=5 where sbbh=:m", {{":m", m}});
            };
        };
        const auto picked = [this](const QString& table, const QString& marks) {
            return [this, table, marks](const QString& m) {
                db().exec(QString("update %1 set sele='1', %2 where sbbh=:m").arg(table, marks), {{":m", m}});
            };
        };
        const auto then = [](auto first, auto second) {
            return [first, second](const QString& m, int pos) {
                first(m, pos);
                second(m);
            };
        };
        const WaterInvoiceOptions debit = WaterInvoiceOptions::bankDebit(kToday, "", 3, {});
        const WaterInvoiceOptions collection = WaterInvoiceOptions::collection(kToday, "", "07", {});
        const WaterInvoiceOptions lateFee = WaterInvoiceOptions::lateFee(kToday, "", "07", {}, Money());
        const auto host = [](const ChargeRow& r) {
            Host h;
            h.row = r;
            return h;
        };
        return {
            {"bank-debit invoice batch", debitRow, "sf", "select fpbh from sf where sbbh=:m", "BMKKFP", 7,
             [=](Db& db, const ChargeRow& r, QString& box) { return bank_debit::PrintInvoice(db, "1", r, debit, box); }},
            {"bank-debit invoice reprint", then(debitRow, picked("sf", "kpbz=1, fpbh='0000007'")), "sf",
             "select fpbh from sf where sbbh=:m", "BMKKFP", 7,
             [=](Db& db, const ChargeRow& r, QString& box) { return bank_debit::ReprintInvoice(db, "1", r, debit, box); }},
            {"collection invoice batch", item(3), "tsda5", "select fpbh from tsda5 where sbbh=:m", "BMWYFP", 7,
             [=](Db& db, const ChargeRow& r, QString& box) {
                 QSet<qint64> stamped;
                 return collection::PrintInvoice(db, "1", kMay, r, collection, box, stamped);
             }},
            {"collection invoice reprint", then(item(3), picked("tsda5", "kpbz=1, fpbh='0000007'")), "tsda5",
             "select fpbh from tsda5 where sbbh=:m", "BMWYFP", 7,
             [=](Db& db, const ChargeRow& r, QString& box) { return collection::ReprintInvoice(db, "1", 5, r, collection, box); }},
            {"late-fee invoice", then(item(4), picked("tsda5", "skfs=4")), "tsda5", "select fpbh from tsda5 where sbbh=:m",
             "BMWYFP", 7,
             [=](Db& db, const ChargeRow& r, QString& box) {
                 return late_fee_invoices::PrintLateFeeInvoice(db, "1", 5, r, lateFee, box);
             }},
            {"bank-debit receipt batch", debitRow, "sf", "select wsfp from sf where sbbh=:m", "BMKKDSP", 7,
             [=](Db& db, const ChargeRow& r, QString& box) {
                 return bank_debit_receipts::PrintRouteReceipt(db, "1", host(r), box);
             }},
            {"bank-debit receipt reprint", then(debitRow, picked("sf", "wspz=1, wsfp='0000007'")), "sf",
             "select wsfp from sf where sbbh=:m", "BMKKDSP", 7,
             [=](Db& db, const ChargeRow& r, QString& box) {
                 return bank_debit_receipts::ReprintRouteReceipt(db, "1", host(r), box);
             }},
            {"collection receipt batch", item(3), "tsda5", "select wsfp from tsda5 where sbbh=:m", "BMWYDSP", 7,
             [=](Db& db, const ChargeRow& r, QString& box) {
                 QSet<qint64> stamped;
                 return collection_receipts::PrintItemReceipt(db, collection_receipts::Kind::Collection, "1", kMay, host(r),
                                                              box, stamped);
             }},
            {"VAT receipt batch", item(4), "tsda5", "select wsfp from tsda5 where sbbh=:m", "BMWYDSP", 7,
             [=](Db& db, const ChargeRow& r, QString& box) {
                 QSet<qint64> stamped;
                 return collection_receipts::PrintItemReceipt(db, collection_receipts::Kind::Vat, "1", kMay, host(r), box,
                                                              stamped);
             }},
            {"collection receipt reprint", then(item(3), picked("tsda5", "wsfp='0000009'")), "tsda5",
             "select wsfp from tsda5 where sbbh=:m", "BMWYDSP", 8,
             [=](Db& db, const ChargeRow& r, QString& box) {
                 return collection_receipts::ReprintItemReceipt(db, collection_receipts::Kind::Collection, "1", 5, host(r),
                                                                box);
             }},
            {"VAT receipt reprint", then(item(4), picked("tsda5", "wsfp='0000009'")), "tsda5",
             "select wsfp from tsda5 where sbbh=:m", "BMWYDSP", 8,
             [=](Db& db, const ChargeRow& r, QString& box) {
                 return collection_receipts::ReprintItemReceipt(db, collection_receipts::Kind::Vat, "1", 5, host(r), box);
             }},
        };
    }

    // A fresh pair of rows for the service; the rows as the window listed them.
    QList<ChargeRow> listed(const Service& s)
    {
        for (const char* t : {"sf", "tsda5"})
            db().exec(QString("delete from %1").arg(t));
        db().exec("update BMJL set BMKKFP='41', BMWYFP='41', BMKKDSP='41', BMWYDSP='41'");
        s.add("100001", 1);
        s.add("100002", 2);
        QList<ChargeRow> rows;
        QSqlQuery q = db().query(QString("select * from %1 order by sbbh").arg(s.table));
        while (q.next())
            rows << ChargeRow::fromRecord(q.record());
        return rows;
    }
    QString stored(const Service& s, const QString& meter)
    {
        return db().scalar(s.number, {{":m", meter}}).toString();
    }
    QString counter(const Service& s) { return value("select " + s.counter + " from BMJL"); }
    QString numberText(const Service& s, int n) { return QString::number(n).rightJustified(s.width, '0'); }
    // Makes the database skip updates of the row where `condition` holds: the statement succeeds
    // and changes nothing, as if the row had changed under it.
    void ignoreUpdates(const QString& table, const QString& condition)
    {
        static int serial = 0;
        const QString name = QString("ignore_%1_%2").arg(table).arg(++serial);
        if (db().backend() == Backend::Sqlite) {
            db().exec(QString("create trigger %1 before update on %2 when (%3) begin select raise(ignore); end")
                          .arg(name, table, condition));
        } else {
            db().exec("create or replace function ravik_ignore() returns trigger as $$ begin return null; end $$ "
                      "language plpgsql");
            db().exec(QString("create trigger %1 before update on %2 for each row when (%3) execute function ravik_ignore()")
                          .arg(name, table, condition));
        }
    }
    void dropTriggers(const QString& table)
    {
        QStringList names;
        QSqlQuery q = db().query(db().backend() == Backend::Sqlite
                                     ? QString("select name from sqlite_master where type='trigger' and tbl_name='%1'").arg(table)
                                     : QString("select tgname from pg_trigger where not tgisinternal and tgrelid='%1'::regclass").arg(table));
        while (q.next())
            names << q.value(0).toString();
        for (const QString& n : names)
            db().exec(db().backend() == Backend::Sqlite ? QString("drop trigger %1").arg(n)
                                                       : QString("drop trigger %1 on %2").arg(n, table));
    }
};

} // namespace

// The stamp is written and committed before the sheet goes out: when the database refuses it,
// or the row changed under it, nothing prints and the number is still free, so the next row
// prints it once. (Printing first left a sheet with a number the next row printed again.)
TEST_P(NumberingTest, ARefusedStampPrintsNothingAndTheNextRowPrintsTheNumberOnce)
{
    for (const Service& s : services()) {
        SCOPED_TRACE(s.name);
        for (const bool refuse : {true, false}) {
            const QList<ChargeRow> rows = listed(s);
            ASSERT_EQ(rows.size(), 2);
            if (refuse)
                test::refuseWrites(db(), s.table, "update", "new.sbbh='100001'");
            else
                ignoreUpdates(s.table, "new.sbbh='100001'");
            report::PrintCapture::clear();
            QString box = "41";
            EXPECT_THROW(s.print(db(), rows[0], box), UserError);
            EXPECT_EQ(box, "41");
            EXPECT_TRUE(printing.printed().isEmpty());
            EXPECT_EQ(counter(s), "41");
            EXPECT_TRUE(s.print(db(), rows[1], box));
            EXPECT_EQ(printing.printed().size(), 1);
            EXPECT_EQ(stored(s, "100002"), numberText(s, 41));
            EXPECT_EQ(counter(s), "42");
            dropTriggers(s.table);
        }
    }
}

// A print that fails after the commit keeps its number on the row, says which number it was,
// and the number is not handed out again.
TEST_P(NumberingTest, APrintFailingAfterTheCommitKeepsItsNumber)
{
    for (const Service& s : services()) {
        SCOPED_TRACE(s.name);
        const QList<ChargeRow> rows = listed(s);
        report::PrintCapture::clear();
        report::PrintCapture::failPrints("打印机缺纸");
        QString box = "41";
        try {
            s.print(db(), rows[0], box);
            ADD_FAILURE() << "no failure reported";
        } catch (const DocumentNotPrinted& e) {
            EXPECT_EQ(e.numbers(), numberText(s, 41));
            EXPECT_TRUE(e.message().contains(numberText(s, 41))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains("打印机缺纸"));
        }
        EXPECT_EQ(stored(s, "100001"), numberText(s, 41));
        EXPECT_EQ(box, "42");
        report::PrintCapture::failPrints({});
        EXPECT_TRUE(s.print(db(), rows[1], box));
        EXPECT_EQ(stored(s, "100002"), numberText(s, 42));
        EXPECT_EQ(counter(s), "43");
    }
}

// A row no longer in the state its list showed is passed over: nothing printed, no number used.
TEST_P(NumberingTest, ARowThatLeftItsListIsPassedOver)
{
    for (const Service& s : services()) {
        SCOPED_TRACE(s.name);
        const QList<ChargeRow> rows = listed(s);
        // Printed meanwhile by another window, or (reprints) no longer picked.
        db().exec(QString("update %1 set fpbh='0000099', kpbz=1, wsfp='0000099', sele='0'").arg(s.table));
        if (s.table == "sf")
            db().exec("update sf set wspz=1");
        report::PrintCapture::clear();
        QString box = "41";
        EXPECT_FALSE(s.print(db(), rows[0], box));
        EXPECT_EQ(box, "41");
        EXPECT_TRUE(printing.printed().isEmpty());
        EXPECT_EQ(counter(s), "41");
        EXPECT_EQ(stored(s, "100001"), "0000099");
    }
}

// A row corrected after the list was read prints what it holds now, not what the list showed.
TEST_P(NumberingTest, ARowChangedSinceListedPrintsWhatItHoldsNow)
{
    for (const Service& s : services()) {
        SCOPED_TRACE(s.name);
        const QList<ChargeRow> rows = listed(s);
        db().exec(QString("update %1 set yhmc='王五' where sbbh='100001'").arg(s.table));
        report::PrintCapture::clear();
        QString box = "41";
        EXPECT_TRUE(s.print(db(), rows[0], box));
        ASSERT_EQ(printing.printed().size(), 1);
        EXPECT_TRUE(printing.printed().at(0).pages.value(0).allTexts().contains("王五"));
    }
}

RAVIK_DB_TEST_SUITE(NumberingTest);
