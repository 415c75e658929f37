// The simulation's counter and customer operations: basket payments, the bank-debit invoice and
// receipt batches and their reprints, registrations, customer edits and the handheld read-back;
// and the checks of the month's archive and of the numbers those documents hold.
#include "tests/simulation/simulation.h"

#include "accounts/customer_modification.h"
#include "accounts/handheld_exchange.h"
#include "accounts/manual_reading.h"
#include "accounts/recalc_charges.h"
#include "accounts/registration.h"
#include "charging/basket_payment.h"
#include "charging/cash_payment.h"
#include "charging/counter_station.h"
#include "core/db/counter.h"
#include "core/month_end/month_end.h"
#include "core/platform/clock.h"
#include "core/report/pdf_batch.h"
#include "core/report/print_capture.h"
#include "core/report/printers.h"
#include "core/text/number_format.h"
#include "core/ui/record_store.h"
#include "core/util/user_error.h"
#include "handheld/dbase/dbf_table.h"
#include "printing/bank_debit_invoices.h"
#include "printing/bank_debit_receipts.h"
#include "printing/document_numbers.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <atomic>
#include <cmath>

namespace ravik::sim {

namespace {

// The two departments the counter steps work in. createCounterSetUp writes printing settings for
// each of them, and the batch steps look through their routes 1 to 4, so a department added here
// gets its settings and joins the batches, but it also needs rows in BMJL and sf.
const QStringList kOffices{"2", "3"};
// registerCustomer draws an index of 0 to 2 into this list, so its length and that draw have to
// change together.
const char* const kBankNames[] = {"邮政储蓄银行", "邮政储蓄银行城东", "中国银行"};

// One printer whose queue is always empty: the documents go to the capture.
class SimulationPrinters : public PrintSystem {
public:
    QStringList printers() const override { return {QStringLiteral("Counter")}; }
    QString defaultPrinter() const override { return QStringLiteral("Counter"); }
    void openPrinter(const QString&) override {}
    int queuedJobs(const QString&) override { return 0; }
};

// Holds the printing environment for as long as printing_ keeps it. The capture is a member, so it
// exists before the constructor body installs the printers and outlives the destructor body that
// takes them away. No document can therefore be printed through these printers without a capture
// behind it.
struct CounterPrinting {
    CounterPrinting() { PrintSystem::install(std::make_unique<SimulationPrinters>()); }
    ~CounterPrinting() { PrintSystem::install(nullptr); }
    report::ScopedPrintCapture capture;
};

// The receipt batch window as its rows' host.
class BatchReceiptHost : public ReceiptHost {
public:
    // Takes the row and the phones by value and moves them in, so the host does not depend on the
    // loop variable or array it was made from. The batches build a fresh one for each row, as a
    // temporary that lives for one print call.
    BatchReceiptHost(QDate date, ChargeRow row, std::array<QString, 3> phones)
        : date_(date), row_(std::move(row)), phones_(std::move(phones)) {}
    QDate receiptDate() const override { return date_; }
    ChargeRow receiptRow() const override { return row_; }
    // The receipt counts its phones from 1 and the array from 0. A number outside 1 to 3 is
    // clamped to the nearest end: 0 gives the first phone, 5 gives the third, so the index stays
    // within the array.
    QString receiptPhone(int k) const override { return phones_[size_t(std::clamp(k, 1, 3) - 1)]; }
    QString receiptOperatorCode() const override { return QStringLiteral("03"); }
    bool receiptForCollectionItem() const override { return false; }

private:
    QDate date_;
    ChargeRow row_;
    std::array<QString, 3> phones_;
};

// Station 0 has the first name, and any other value gets the second. These names are the key
// LoadCounterStation is called with, so they decide which basket table and which invoice numbers a
// station works with.
QString stationName(int station)
{
    return station == 0 ? QStringLiteral("一号机") : QStringLiteral("二号机");
}

// Money is compared in whole cents, because a double seldom holds a decimal amount exactly: 0.29 *
// 100 comes to just under 29, which a plain cast would cut to 28 and llround brings back to 29. A
// null converts to 0.0 and so counts as 0 cents.
qint64 centsOf(const QVariant& v)
{
    return qint64(std::llround(v.toDouble() * 100.0));
}

// A row carried by the month-end: unpaid, something owed, a reading this month or last.
bool carried(const QVariant& sfbz, const QVariant& ssje, const QVariant& byxd, const QVariant& syxd)
{
    // The null test must come first, since toInt() turns a null SFBZ into 0, which would pass as
    // unpaid. BYXD at -1 stands for a month without a reading, and SYXD is looked at instead. With
    // SFBZ 0, SSJE 12.50, BYXD -1 and SYXD 340 the row is carried; with both readings at -1 it is
    // not, whatever it owes.
    return !sfbz.isNull() && sfbz.toInt() == 0 && centsOf(ssje) > 0 && (byxd.toDouble() == -1 ? syxd : byxd).toDouble() != -1;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Set-up

void Simulation::createCounterSetUp()
{
    // The print templates come from the directory named in RAVIK_TEMPLATES and are copied into
    // every program folder, because each station looks for its forms below its own folder.
    // QFile::copy does not overwrite, so a file already in place stays as it is.
    const QDir templates(qEnvironmentVariable("RAVIK_TEMPLATES"));
    for (const QString& folder : programFolders()) {
        QDir(folder).mkpath(QStringLiteral("报表"));
        QDir(folder).mkpath(QStringLiteral("dbf/dmdbf"));
        for (const QString& name : {QStringLiteral("发票.FR3"), QStringLiteral("代收票.FR3")})
            QFile::copy(templates.filePath(name), QDir(folder).filePath(QStringLiteral("报表/") + name));
        QFile::copy(templates.filePath(QStringLiteral("dbf/dmdbf/fs.dbf")), QDir(folder).filePath(QStringLiteral("dbf/dmdbf/fs.dbf")));
        // folder_ is the source of JH.TXT, so it is left out as a target; the other program
        // folders get their copy from it.
        if (folder != folder_)
            QFile::copy(QDir(folder_).filePath(QStringLiteral("dbf/JH.TXT")), QDir(folder).filePath(QStringLiteral("dbf/JH.TXT")));
    }
    // Installed before any step runs and kept in a member: once the last reference goes, the
    // destructor removes the printers again and the capture ends.
    printing_ = std::make_shared<CounterPrinting>();

    // The settings and the fee changes go in under one transaction, so the steps start either from
    // the whole set-up or from none of it.
    Db& d = db(0);
    Transaction t(d);
    // Both number counters, BMKKFP for invoices and BMKKDSP for receipts, start at 1001 in each
    // department. They run separately, which is why noteHanded keeps kind and department in its
    // key. BMSBH is built from the department, so department 2 gets 260000. The three BMDSDH
    // columns are the phones the receipt host hands out.
    for (const QString& dept : kOffices)
        d.exec("update BMJL set BMKKFP='1001', BMKKDSP='1001', BMSBH=:s, BMDSDH1='污水', BMDSDH2='卫生', BMDSDH3='治安'"
               " where BMDM=:d",
               {{":s", dept + "60000"}, {":d", dept}});
    // In SQL a sum with a null in it is null, so one empty fee column would wipe out a whole
    // total. Zeros are written where a value is absent, and amounts already there are left alone.
    // The column name is put into the text because an identifier cannot be bound as a parameter.
    for (const char* c : {"WSF", "WSQF", "WSZNJ", "AQF", "AQQF", "AQZNJ", "WSCLF", "WSCQF", "WSCZNJ"})
        d.exec(QStringLiteral("update sf set %1=0 where %1 is null").arg(QString::fromLatin1(c)));
    // Every third debit customer pays a sanitation fee with the water: the receipt batch prints it.
    d.exec("update sf set WSFL=3, WSF=3, SSJE=SSJE+3 where SKFS=1 and mod(WJBH, 3)=0");
    // The commit comes before noteCarryState, so the baseline holds the totals as raised by the
    // sanitation fee. Taken earlier, it would describe amounts that no longer stand in sf when the
    // first month-end is checked against it.
    t.commit();
    noteCarryState();
}

// ---------------------------------------------------------------------------------------------
// Basket payments

QString Simulation::fillBasket(int station, const QString& dept, const QStringList& meters)
{
    // Copies the named accounts into the station's basket as they stand at this moment and returns
    // the basket's table name. That moment matters: payBasket lets the other station take a
    // payment after this call, and the basket must then still hold the older state. A meter
    // without a row in the department is left out silently, so the basket can be smaller than the
    // list.
    Db& d = db(station);
    const QString basket = LoadCounterStation(d, dept, stationName(station)).basketTable();
    for (const QString& meter : meters) {
        QSqlQuery q = d.query("select * from sf where SBBH=:m and BMDM=:d", {{":m", meter}, {":d", dept}});
        if (q.next())
            AddToBasket(d, basket, ChargeRow::fromRecord(q.record()), dept);
    }
    return basket;
}

namespace {

BasketPaymentInput basketInput(Db& d, int station, const QString& dept, const QString& basket, const QDate& day)
{
    // Call this after the basket is filled, because the total is counted from the basket's rows.
    // The tendered sum equals that total, so there is no change to give. The station is loaded
    // anew each time to pick up the invoice and receipt numbers as they stand now. Station 0 pays
    // as operator 01, station 1 as 02. The time comes from the Clock instance and not from the
    // system directly, so it follows the simulation's time.
    BasketPaymentInput in;
    in.station = LoadCounterStation(d, dept, stationName(station));
    in.basketTotal = CountBasket(d, basket, dept).sum.formatPlain();
    in.tendered = in.basketTotal;
    in.paymentKind = QStringLiteral("现金收费");
    in.invoiceBox = in.station.invoiceNo;
    in.receiptBox = in.station.receiptNo;
    in.businessDate = day;
    in.departmentCode = dept;
    in.operatorName = QStringLiteral("收费员%1").arg(station + 1);
    in.operatorCode = QStringLiteral("0%1").arg(station + 1);
    in.now = Clock::instance().now();
    return in;
}

// What the clerk does after the payment: the rows passed over are taken out of the basket.
void emptyBasket(Db& d, const QString& basket, const QString& dept)
{
    // The row ids are collected in full before the first delete, so no open result is read while
    // its table changes. An empty basket gives an empty list, and calling this twice does no harm,
    // which payBasket relies on when it throws after the basket was already emptied.
    const QStringList rids = test::sortedTexts(d, QStringLiteral("select rid from %1 where bmdm=:d").arg(basket), {{":d", dept}});
    for (const QString& rid : rids)
        DeleteBasketRow(d, basket, rid.toLongLong());
}

QString basketOutcome(const BasketPaymentResult& r)
{
    // Builds the text shown for one payment, for example "2 paid, 1 passed over" with the reasons
    // in brackets. The error is added as "stopped", since a payment can take some rows and then
    // end on an error; both facts belong in the log.
    QString text = QStringLiteral("%1 paid, %2 passed over").arg(r.paid).arg(r.passedOver);
    if (!r.passedOverReasons.isEmpty())
        text += QStringLiteral(" (") + r.passedOverReasons.join(' ') + QStringLiteral(")");
    if (!r.error.isEmpty())
        text += QStringLiteral(", stopped: ") + r.error;
    return text;
}

} // namespace

// basketInput lives in an unnamed namespace and cannot be called from another source file. This
// forwards to it unchanged, so a payment prepared elsewhere gets exactly the same input as one
// pressed here.
BasketPaymentInput childBasketInput(Db& d, int station, const QString& dept, const QString& basket, const QDate& day)
{
    return basketInput(d, station, dept, basket, day);
}

// Pays a basket of two to four accounts. With staleRow the other station pays the first account
// after the basket is filled, and the basket must then pass over at least one row. The candidates
// are unpaid rows with something owed and SKFS 2. Findings go to failures_, while a commit refused
// before anything was paid is thrown as a UserError.
QString Simulation::payBasket(int station, bool staleRow)
{
    const QString dept = department();
    QStringList meters = test::sortedTexts(db(station), "select SBBH from sf where BMDM=:d and SFBZ=0 and SSJE>0 and SKFS=2",
                                           {{":d", dept}});
    // Fewer than three candidates end the step without a payment. That still leaves a basket of at
    // least two whenever the step goes on, since the smallest draw is two.
    if (meters.size() < 3)
        return QStringLiteral("basket: too few to pay in %1").arg(dept);
    QStringList picked;
    // takeAt removes the meter it returns, so no account can be in the basket twice. With three
    // candidates and a draw of four, the loop ends when the list runs empty and the basket holds
    // three.
    for (int n = 2 + below(3); n > 0 && !meters.isEmpty(); --n)
        picked << meters.takeAt(below(int(meters.size())));
    current_ = QStringLiteral("basket st%1 %2 %3").arg(station + 1).arg(dept, picked.join(','));
    Db& d = db(station);
    const QString basket = fillBasket(station, dept, picked);
    QString between;
    try {
        // The basket was filled a while ago; meanwhile the other station took one of its accounts.
        if (staleRow) {
            // With two stations, 1 - station is the other one: 0 gives 1 and 1 gives 0. The text
            // below counts them from 1, hence 2 - station. The row is read anew on that
            // connection, so its payment is an ordinary one based on current data.
            Db& other = db(1 - station);
            QSqlQuery q = other.query("select * from sf where SBBH=:m and BMDM=:d", {{":m", picked.first()}, {":d", dept}});
            q.next();
            CommitCashPayment(other, cashPayment(other, 1 - station, dept, q));
            between = QStringLiteral(" (%1 paid meanwhile on st%2)").arg(picked.first()).arg(2 - station);
        }
        // The input is built after the other station's payment and before armLostCommit, so the
        // reads needed for it are done by the time the payment is armed. Moving the arming up
        // would put those reads under it as well.
        const BasketPaymentInput in = basketInput(d, station, dept, basket, day_);
        armLostCommit();
        const BasketPaymentResult r = PayBasket(d, in);
        emptyBasket(d, basket, dept);
        // Two conditions make this a refusal of the whole press: the error is one refusedAtCommit
        // recognises, and no row was paid. If a row had been paid, the press did change the
        // accounts, so the same error is recorded as a failure below instead.
        if (!r.error.isEmpty() && r.paid == 0 && refusedAtCommit(r.error))
            throw UserError(current_ + QStringLiteral(" → ") + r.error);
        if (!r.error.isEmpty())
            failures_ << QStringLiteral("the basket stopped on an error: ") + r.error;
        // Other rows may be passed over too (one read anew over its payment meanwhile); a second
        // payment of the row itself shows in the money.
        if (staleRow && r.passedOver < 1)
            failures_ << QStringLiteral("the basket paid %1 again, paid meanwhile on the other station").arg(picked.first());
        return current_ + between + QStringLiteral(": ") + basketOutcome(r);
    } catch (...) {
        // A basket left filled would show up in checkCarried, which expects the basket tables to
        // be empty after every step, and its rows would mix with the next basket of this station.
        // So it is emptied on the way out of an error too, and the error then goes on to the
        // caller.
        emptyBasket(d, basket, dept);
        throw;
    }
}

QString Simulation::payBasketRace()
{
    // Two stations each hold a basket of the same accounts and press at the same moment.
    const QString dept = department();
    QStringList meters = test::sortedTexts(db(0), "select SBBH from sf where BMDM=:d and SFBZ=0 and SSJE>0 and SKFS=2", {{":d", dept}});
    if (meters.size() < 3)
        return QStringLiteral("basket-race: too few to pay");
    QStringList picked;
    for (int n = 2 + below(2); n > 0 && !meters.isEmpty(); --n)
        picked << meters.takeAt(below(int(meters.size())));
    current_ = QStringLiteral("basket-race %1 %2 on both stations").arg(dept, picked.join(','));
    // Both baskets are filled before the race starts, so each holds every picked account in its
    // unpaid state. Filled inside the race, one could miss accounts the other had already paid,
    // and there would be no contest.
    const QString baskets[] = {fillBasket(0, dept, picked), fillBasket(1, dept, picked)};
    const QDate day = day_;
    // The atomic counter gives each of the two callers its own index, whichever arrives first.
    // That index picks the basket and the result slot, so the threads write to different elements
    // and need no lock. The random draws are all made before the race, as a draw inside it would
    // depend on timing.
    std::atomic<int> next{0};
    BasketPaymentResult results[2];
    const auto outcome = test::raceTwoConnections(database_.settings(), [&](Db& own) {
        const int station = next++;
        results[station] = PayBasket(own, basketInput(own, station, dept, baskets[station], day));
    });
    for (int s = 0; s < 2; ++s)
        emptyBasket(db(s), baskets[s], dept);
    QStringList said;
    // An empty outcome text means that side ended without an exception, and its basket result is
    // shown. Any other text is the error itself. A side without a value is given "?", which is not
    // empty and so counts as not having ended cleanly.
    for (int s = 0; s < 2; ++s)
        said << (outcome[size_t(s)].value_or("?").isEmpty() ? basketOutcome(results[s]) : outcome[size_t(s)].value_or("?"));
    // The count is judged when both sides ended cleanly, because a side that broke off may rightly
    // have paid less. Which station won an account does not matter, so the sum is compared: for
    // three accounts 2 + 1 or 3 + 0 is right, 3 + 1 means one was paid twice, and 2 + 0 means one
    // was left unpaid.
    if (outcome[0].value_or("?").isEmpty() && outcome[1].value_or("?").isEmpty() && results[0].paid + results[1].paid != picked.size())
        failures_ << QStringLiteral("two baskets of %1 accounts paid %2 between them").arg(picked.size()).arg(results[0].paid + results[1].paid);
    return current_ + QStringLiteral(": [%1] [%2]").arg(said[0], said[1]);
}

// ---------------------------------------------------------------------------------------------
// The bank-debit invoice and receipt batches and their reprints

QString Simulation::noteHanded(const QString& kind, const QString& dept, const QString& table, const QVariant& rid,
                               const QString& column)
{
    // Reads the number back from the table instead of trusting what a print call reported, so what
    // is noted is what the row holds. Call this once for each number issued: a second call on an
    // unchanged row finds its own key in handed_ and reports the number as handed out again.
    const QString numbers = db(0).scalar(QStringLiteral("select %1 from %2 where rid=:r").arg(column, table), {{":r", rid}}).toString();
    for (const QString& n : numbers.split(';', Qt::SkipEmptyParts)) {
        // A field such as "0000041;0000042" gives two keys, one for each number. Kind, department
        // and month are part of the key, so number 41 may be held by an invoice and a receipt, or
        // by both departments, without a finding. The stored step and row tell where the first use
        // was when a second turns up.
        const QString key = QStringLiteral("%1 %2 部门%3 月%4").arg(kind, n.trimmed(), dept).arg(day_.month());
        const QString where = QStringLiteral("step %1 row %2").arg(stepNo_).arg(rid.toString());
        if (handed_.contains(key))
            failures_ << QStringLiteral("number handed out again: %1 (first %2, now %3)").arg(key, handed_.value(key), where);
        else
            handed_.insert(key, where);
    }
    return numbers;
}

// Prints one route of one department as the batch window does: read the counter into a box, pass
// that box to each print, write it back at the end. Each printed row's number is noted with
// noteHanded. With failingPrinter one row drawn at random meets a printer error, and the batch
// stops there with its number kept.
QString Simulation::printBatch(Batch batch, bool failingPrinter)
{
    report::PrintCapture::clear(); // what the last batch printed is let go
    const bool invoices = batch == Batch::Invoice;
    const QString counterColumn = invoices ? QStringLiteral("BMKKFP") : QStringLiteral("BMKKDSP");
    QString dept = department();
    int route = 1 + below(4);
    const int station = below(2);
    Db& d = db(station);
    // Mostly a route with something to print, as the clerk's counts show it.
    QStringList waiting;
    // Collects every department and route with unprinted documents as texts such as "2|3",
    // department 2 and route 3. Invoices and receipts have separate counts, so a route done for
    // one kind can still be waiting for the other.
    for (const QString& o : kOffices)
        for (int r = 1; r <= 4; ++r)
            if ((invoices ? bank_debit::LoadRoute(d, o, r, false).unprinted : bank_debit_receipts::LoadRoute(d, o, r, false).unprinted) > 0)
                waiting << QStringLiteral("%1|%2").arg(o).arg(r);
    // A failing printer is tried while something is left to print.
    if (!waiting.isEmpty() && (failingPrinter || below(4) != 0)) {
        const QStringList pick = waiting[below(int(waiting.size()))].split('|');
        dept = pick[0];
        route = pick[1].toInt();
    }
    // The window opens: its box shows the counter; now and then the clerk types an old number.
    QString box = below(6) == 0 ? QStringLiteral("0000001") : DepartmentValue(d, dept, counterColumn).value_or(QString());
    const QString phone = DepartmentValue(d, dept, QStringLiteral("BMDH")).value_or(QString());
    const std::array<QString, 3> phones{DepartmentValue(d, dept, "BMDSDH1").value_or(QString()),
                                        DepartmentValue(d, dept, "BMDSDH2").value_or(QString()),
                                        DepartmentValue(d, dept, "BMDSDH3").value_or(QString())};
    // All rows are loaded before the first print, so the list does not shift while printing marks
    // rows as done. A row another station prints meanwhile stays in the list, and the print call
    // then returns false and it is counted as passed over.
    QList<ChargeRow> rows = invoices ? bank_debit::LoadRoute(d, dept, route).rows : bank_debit_receipts::LoadRoute(d, dept, route).rows;
    if (rows.isEmpty())
        return QStringLiteral("%1: nothing to print on route %2 of %3").arg(invoices ? "invoice-batch" : "receipt-batch").arg(route).arg(dept);
    current_ = QStringLiteral("%1 st%2 %3 route %4 from %5%6")
                   .arg(invoices ? "invoice-batch" : "receipt-batch")
                   .arg(station + 1)
                   .arg(dept)
                   .arg(route)
                   .arg(box, failingPrinter ? QStringLiteral(", the printer fails") : QString());
    const WaterInvoiceOptions options = WaterInvoiceOptions::bankDebit(day_, phone, route, LoadBankNames(d));
    int printed = 0, passed = 0;
    QString stopped;
    // Without a failing printer the index is -1, which no loop index equals. Otherwise it lies
    // within the list, which is known not to be empty by now, so one row is sure to meet the
    // failure.
    const int failAt = failingPrinter ? below(int(rows.size())) : -1;
    for (int i = 0; i < rows.size(); ++i) {
        const ChargeRow& row = rows[i];
        if (i == failAt)
            report::PrintCapture::failPrints(QStringLiteral("打印机缺纸"));
        try {
            const bool done = invoices ? bank_debit::PrintInvoice(d, dept, row, options, box)
                                       : bank_debit_receipts::PrintRouteReceipt(d, dept, BatchReceiptHost(day_, row, phones), box);
            // The conditional picks which of the two counters is raised, so printed and passed
            // together count the rows that came through without an exception. The row that threw
            // is in neither count and appears through the "stopped" text.
            ++(done ? printed : passed);
            if (done)
                noteHanded(invoices ? "划款发票" : "划款代收票", dept, "sf", row.value("rid"), invoices ? "FPBH" : "WSFP");
        } catch (const DocumentNotPrinted& e) {
            // Committed, not printed: the row keeps its number and the clerk reprints it later.
            noteHanded(invoices ? "划款发票" : "划款代收票", dept, "sf", row.value("rid"), invoices ? "FPBH" : "WSFP");
            stopped = e.message();
        }
        // This tests the index and not the exception, because the row chosen to fail may be passed
        // over without printing, and then nothing is thrown. The printer has to be restored in
        // that case too, or the failure could reach a later print. Rows after this one stay
        // unprinted for another batch.
        if (i == failAt) {
            report::PrintCapture::start(); // the printer is back; what was captured is let go
            break;
        }
    }
    // The window closes: its box goes back to the counter.
    WriteBackCounter(d, departmentCounter(dept, counterColumn), box);
    return current_ + QStringLiteral(": %1 printed, %2 passed over%3, box %4")
                          .arg(printed)
                          .arg(passed)
                          .arg(stopped.isEmpty() ? QString() : QStringLiteral(", stopped: ") + stopped)
                          .arg(box);
}

QString Simulation::printBatchRace(Batch batch)
{
    // Two stations open the batch window on the same route and print it at the same moment.
    report::PrintCapture::clear();
    const bool invoices = batch == Batch::Invoice;
    const QString counterColumn = invoices ? QStringLiteral("BMKKFP") : QStringLiteral("BMKKDSP");
    QStringList waiting;
    for (const QString& o : kOffices)
        for (int r = 1; r <= 4; ++r)
            if ((invoices ? bank_debit::LoadRoute(db(0), o, r, false).unprinted : bank_debit_receipts::LoadRoute(db(0), o, r, false).unprinted) > 0)
                waiting << QStringLiteral("%1|%2").arg(o).arg(r);
    if (waiting.isEmpty())
        return QStringLiteral("%1-race: nothing to print").arg(invoices ? "invoice-batch" : "receipt-batch");
    const QStringList pick = waiting[below(int(waiting.size()))].split('|');
    const QString dept = pick[0];
    const int route = pick[1].toInt();
    // One list, loaded before the race, serves both windows, so every row is offered to both and
    // exactly one of them should print it. Loading it separately in each thread could give the
    // later one a shorter list and hide the contest.
    const QList<ChargeRow> rows = invoices ? bank_debit::LoadRoute(db(0), dept, route).rows : bank_debit_receipts::LoadRoute(db(0), dept, route).rows;
    current_ = QStringLiteral("%1-race %2 route %3 on both stations").arg(invoices ? "invoice-batch" : "receipt-batch", dept).arg(route);
    const QDate day = day_;
    int printed[2] = {0, 0};
    std::atomic<int> next{0};
    const auto outcome = test::raceTwoConnections(database_.settings(), [&](Db& own) {
        const int station = next++;
        // Each window reads the counter through its own connection, so both may start from the
        // same number. The boxes are local to the threads, and keeping the issued numbers apart is
        // left to the print calls; that is what this step puts to the test.
        QString box = DepartmentValue(own, dept, counterColumn).value_or(QString());
        const std::array<QString, 3> phones{DepartmentValue(own, dept, "BMDSDH1").value_or(QString()),
                                            DepartmentValue(own, dept, "BMDSDH2").value_or(QString()),
                                            DepartmentValue(own, dept, "BMDSDH3").value_or(QString())};
        const WaterInvoiceOptions options =
            WaterInvoiceOptions::bankDebit(day, DepartmentValue(own, dept, "BMDH").value_or(QString()), route, LoadBankNames(own));
        for (const ChargeRow& row : rows)
            if (invoices ? bank_debit::PrintInvoice(own, dept, row, options, box)
                         : bank_debit_receipts::PrintRouteReceipt(own, dept, BatchReceiptHost(day, row, phones), box))
                ++printed[station];
        WriteBackCounter(own, departmentCounter(dept, counterColumn), box);
    });
    // Noted after both windows are done and once for each row, not once for each window:
    // noteHanded reads the number from the row, and a second call for the same row would report it
    // as handed out twice.
    for (const ChargeRow& row : rows)
        noteHanded(invoices ? "划款发票" : "划款代收票", dept, "sf", row.value("rid"), invoices ? "FPBH" : "WSFP");
    const QString a = outcome[0].value_or("?"), b = outcome[1].value_or("?");
    // Five rows may be split 3 and 2 or 5 and 0. A sum of 6 means a document came out twice, and 4
    // means a row was left out by both. If either window ended on an error its count proves
    // nothing, so the check is skipped.
    if (a.isEmpty() && b.isEmpty() && printed[0] + printed[1] != rows.size())
        failures_ << QStringLiteral("two windows printed %1 documents for %2 rows").arg(printed[0] + printed[1]).arg(rows.size());
    return current_ + QStringLiteral(": [%1] [%2]")
                          .arg(a.isEmpty() ? QStringLiteral("%1 printed").arg(printed[0]) : a,
                               b.isEmpty() ? QStringLiteral("%1 printed").arg(printed[1]) : b);
}

// Reprints one or two documents of a route that has some. Each goes out under a new number, which
// is noted like a first print, and the returned text shows old and new side by side. Rows that are
// refused or passed over are listed in the text and are no failure here.
QString Simulation::reprint(Batch batch)
{
    report::PrintCapture::clear(); // what the last batch printed is let go
    const bool invoices = batch == Batch::Invoice;
    const QString counterColumn = invoices ? QStringLiteral("BMKKFP") : QStringLiteral("BMKKDSP");
    const int station = below(2);
    Db& d = db(station);
    // The pairs come from the rows already printed: KPBZ 1 together with SFBZ 1 for invoices, WSPZ
    // 1 for receipts. distinct gives each department and route once, so a route with many
    // documents is no likelier to be drawn than one with a single document.
    const QStringList printedOn = test::sortedTexts(
        d, invoices ? QStringLiteral("select distinct BMDM || '|' || XLBH from sf where SKFS=1 and SFBZ=1 and KPBZ=1")
                    : QStringLiteral("select distinct BMDM || '|' || XLBH from sf where SKFS=1 and WSPZ=1"));
    if (printedOn.isEmpty())
        return QStringLiteral("%1: nothing printed").arg(invoices ? "invoice-reprint" : "receipt-reprint");
    const QStringList pick = printedOn[below(int(printedOn.size()))].split('|');
    const QString dept = pick[0];
    const int route = pick[1].toInt();
    const QList<QVariantMap> listed =
        readRecords(d, invoices ? bank_debit::ReprintListSql(false).sql : bank_debit_receipts::ReprintListSql(false).sql, {{":c", route}, {":d", dept}});
    if (listed.isEmpty())
        return QStringLiteral("%1: nothing printed on route %2 of %3").arg(invoices ? "invoice-reprint" : "receipt-reprint").arg(route).arg(dept);
    QString box = DepartmentValue(d, dept, counterColumn).value_or(QString());
    const QString phone = DepartmentValue(d, dept, QStringLiteral("BMDH")).value_or(QString());
    const std::array<QString, 3> phones{DepartmentValue(d, dept, "BMDSDH1").value_or(QString()),
                                        DepartmentValue(d, dept, "BMDSDH2").value_or(QString()),
                                        DepartmentValue(d, dept, "BMDSDH3").value_or(QString())};
    // The clerk ticks one or two rows; the dialog marks them in the table.
    QList<QVariant> picked;
    // The same row can be drawn twice, since nothing is taken out of the list. It is then
    // reprinted twice, and because the loop below reads the row anew each time, the second pass
    // starts from the number the first one stored.
    for (int n = 1 + below(2); n > 0; --n)
        picked << listed[below(int(listed.size()))].value("rid");
    QStringList meters;
    for (const QVariant& rid : picked) {
        d.exec("update sf set SELE='1' where rid=:r", {{":r", rid}});
        meters << d.scalar("select SBBH from sf where rid=:r", {{":r", rid}}).toString().trimmed();
    }
    current_ = QStringLiteral("%1 st%2 %3 route %4 %5").arg(invoices ? "invoice-reprint" : "receipt-reprint").arg(station + 1).arg(dept).arg(route).arg(meters.join(','));
    const WaterInvoiceOptions options = WaterInvoiceOptions::bankDebit(day_, phone, route, LoadBankNames(d), false);
    QStringList out;
    for (const QVariant& rid : picked) {
        QSqlQuery q = d.query("select * from sf where rid=:r", {{":r", rid}});
        q.next();
        const ChargeRow row = ChargeRow::fromRecord(q.record());
        // ChargeRow holds its own copy of the record by now, so the result can be released before
        // the reprint writes to the same table over the same connection.
        q.finish();
        const QString before = (invoices ? row.text("FPBH") : row.text("WSFP"));
        try {
            const bool done = invoices ? bank_debit::ReprintInvoice(d, dept, row, options, box)
                                       : bank_debit_receipts::ReprintRouteReceipt(d, dept, BatchReceiptHost(day_, row, phones), box);
            // The number is noted just for a reprint that took place. For a row passed over it is
            // unchanged and already in handed_, so noting it would raise a false report.
            const QString now = done ? noteHanded(invoices ? "划款发票" : "划款代收票", dept, "sf", rid, invoices ? "FPBH" : "WSFP") : QString();
            out << (done ? before + QStringLiteral("→") + now : QStringLiteral("passed over"));
        } catch (const UserError& e) {
            // The refusal is caught row by row, so a refused first document does not keep the
            // second from being tried, and the marks set above are still cleared and the counter
            // still written back.
            out << QStringLiteral("refused: ") + e.message();
        }
    }
    // The dialog closes: the marks go, the box goes back to the counter.
    d.exec("update sf set SELE='0' where SELE='1' and SKFS=1 and SFBZ=1 and XLBH=:c and BMDM=:d", {{":c", route}, {":d", dept}});
    WriteBackCounter(d, departmentCounter(dept, counterColumn), box);
    return current_ + QStringLiteral(": ") + out.join(", ");
}

// ---------------------------------------------------------------------------------------------
// The batches killed in a child station

namespace {

// The numbers of a document's number text ("0000041;0000042"), as whole numbers.
QList<qint64> numbersIn(const QString& text)
{
    // Parts that NumberBoxValue gives no value for are dropped, and so are empty parts.
    // "0000041;0000042" becomes 41 and 42, without the leading zeros, so the numbers can be
    // compared with a counter that is counted up as a whole number.
    QList<qint64> out;
    for (const QString& n : text.split(';', Qt::SkipEmptyParts))
        if (const std::optional<qint64> v = NumberBoxValue(n))
            out << *v;
    return out;
}

} // namespace

// The batch as the killed child process runs it. It makes its own printers and prints through one
// PdfBatch, so the whole route goes to one file. Nothing is caught here: an error leaves the
// function before the counter is written back and the file is finished, and the caller has to deal
// with it.
QString childBatchRun(Db& d, bool invoices, const QString& dept, int route, const QDate& day, const std::function<void()>& arm)
{
    // The window prints to the PDF printer: its sheets are writes of one file, which a kill can
    // end in the middle.
    PrintSystem::install(std::make_unique<SimulationPrinters>());
    SelectPrinter(PdfPrinterIndex());
    const QString counterColumn = invoices ? QStringLiteral("BMKKFP") : QStringLiteral("BMKKDSP");
    QString box = DepartmentValue(d, dept, counterColumn).value_or(QString());
    const std::array<QString, 3> phones{DepartmentValue(d, dept, "BMDSDH1").value_or(QString()),
                                        DepartmentValue(d, dept, "BMDSDH2").value_or(QString()),
                                        DepartmentValue(d, dept, "BMDSDH3").value_or(QString())};
    const WaterInvoiceOptions options =
        WaterInvoiceOptions::bankDebit(day, DepartmentValue(d, dept, "BMDH").value_or(QString()), route, LoadBankNames(d));
    const QList<ChargeRow> rows = invoices ? bank_debit::LoadRoute(d, dept, route).rows : bank_debit_receipts::LoadRoute(d, dept, route).rows;
    PdfBatch batch(invoices ? QStringLiteral("银行划款打印") : QStringLiteral("划款代收票打印"));
    // arm is called once the box, the options and the rows are loaded and the batch object exists.
    // What it counts from here on is therefore the printing, the counter's write-back and the
    // closing of the file, and not the preparation. Loading more after this line would shift every
    // stopping point.
    arm();
    int printed = 0;
    for (const ChargeRow& row : rows) {
        // The guard lives for one turn of the loop, so the batch is in use while this row prints
        // and released before the next. The batch object itself lasts across all rows, which keeps
        // their sheets together.
        const PdfBatch::Use use(&batch);
        if (invoices ? bank_debit::PrintInvoice(d, dept, row, options, box)
                     : bank_debit_receipts::PrintRouteReceipt(d, dept, BatchReceiptHost(day, row, phones), box))
            ++printed;
    }
    // The counter is written before the file is finished. A kill between the two leaves a counter
    // that is up to date and a file that is still open, and printBatchKilled then expects the
    // documents in it to be named as lost.
    WriteBackCounter(d, departmentCounter(dept, counterColumn), box);
    batch.finish();
    return QStringLiteral("%1 printed").arg(printed);
}

// Runs a batch in a child process that is killed at a random point, then does what a clerk would:
// read the message about the unfinished file, reprint what it names, and press the batch again.
// After that each document must have been printed once and every number issued must be accounted
// for.
QString Simulation::printBatchKilled(Batch batch)
{
    report::PrintCapture::clear();
    const bool invoices = batch == Batch::Invoice;
    const QString name = invoices ? QStringLiteral("invoice-batch-killed") : QStringLiteral("receipt-batch-killed");
    const QString kind = invoices ? QStringLiteral("划款发票") : QStringLiteral("划款代收票");
    const QString counterColumn = invoices ? QStringLiteral("BMKKFP") : QStringLiteral("BMKKDSP");
    const QString numberColumn = invoices ? QStringLiteral("FPBH") : QStringLiteral("WSFP");
    Db& d = db(0);
    QStringList waiting;
    for (const QString& o : kOffices)
        for (int r = 1; r <= 4; ++r)
            if ((invoices ? bank_debit::LoadRoute(d, o, r, false).unprinted : bank_debit_receipts::LoadRoute(d, o, r, false).unprinted) > 0)
                waiting << QStringLiteral("%1|%2").arg(o).arg(r);
    if (waiting.isEmpty())
        return name + QStringLiteral(": nothing to print");
    const QStringList pick = waiting[below(int(waiting.size()))].split('|');
    const QString dept = pick[0];
    const int route = pick[1].toInt();
    const QList<ChargeRow> listed = invoices ? bank_debit::LoadRoute(d, dept, route).rows : bank_debit_receipts::LoadRoute(d, dept, route).rows;
    if (listed.isEmpty())
        return name + QStringLiteral(": nothing to print on route %1 of %2").arg(route).arg(dept);
    const auto numberOf = [&](const QVariant& rid) {
        return d.scalar(QStringLiteral("select %1 from sf where rid=:r").arg(numberColumn), {{":r", rid}}).toString().trimmed();
    };
    // This snapshot is the sole means of telling which rows the child worked on, as the child's
    // own list is lost with it. It has to be taken before the child starts; a row whose number
    // text differs afterwards was committed by the child.
    QHash<qint64, QString> before; // rid -> its number text before the presses
    for (const ChargeRow& row : listed)
        before.insert(row.value("rid").toLongLong(), numberOf(row.value("rid")));
    // Read anew at each call, so first and last frame the numbers issued by the child, the
    // reprints and the second press together. An empty or unreadable counter counts as 0.
    const auto counter = [&] { return NumberBoxValue(DepartmentValue(d, dept, counterColumn).value_or(QString())).value_or(0); };
    const qint64 first = counter();
    // Killed at a statement of the run or at a write of its PDF file (a page, its list, its lock).
    const QString point = below(2) == 0 ? QStringLiteral("statement:%1").arg(1 + below(8 * int(listed.size())))
                                        : QStringLiteral("page:%1").arg(1 + below(6 * int(listed.size())));
    current_ = QStringLiteral("%1 %2 route %3 at %4").arg(name, dept).arg(route).arg(point);
    const QString child = runChildStation({invoices ? QStringLiteral("invoice-batch") : QStringLiteral("receipt-batch"),
                                           day_.toString(Qt::ISODate), point, dept, QString::number(route)});
    // The stopping point is drawn from a range wider than a run may need: for five rows up to
    // statement 40 or page 30. The child can thus reach its end first, and then all its documents
    // count as printed. An "ended" text that also speaks of a refusal is not treated as a finished
    // run.
    const bool finished = child.startsWith(QLatin1String("ended")) && !child.contains(QLatin1String("refused"));
    QHash<qint64, QString> stamped; // rid -> the number the killed run committed on it
    for (auto it = before.begin(); it != before.end(); ++it)
        if (const QString now = numberOf(it.key()); now != it.value())
            stamped.insert(it.key(), now);
    // The clerk starts the program again and opens the window: it names what the killed run's
    // unfinished file held, to be printed again.
    const QString lost = AbandonedPdfMessage();
    QList<qint64> printedRows; // rid of each document that reached paper or a finished file
    QList<qint64> toReprint;
    // Each row the child committed must be in one of two places. After a finished run it is in the
    // finished file. After a kill it has to be named in the message, which puts it on the reprint
    // list; a number the message does not contain is a document the clerk would never learn about,
    // and is recorded as a failure.
    for (auto it = stamped.begin(); it != stamped.end(); ++it) {
        if (finished) {
            printedRows << it.key();
            continue;
        }
        if (lost.contains(it.value()))
            toReprint << it.key();
        else
            failures_ << QStringLiteral("%1 %2 was committed on row %3 by the killed run, is in no finished file and the window names it nowhere")
                             .arg(kind, it.value())
                             .arg(it.key());
    }
    // QHash returns its entries in no dependable order, and that order can differ from one run to
    // the next. Sorting by rid makes the reprints take their new numbers in the same order each
    // time.
    std::sort(toReprint.begin(), toReprint.end());
    const std::array<QString, 3> phones{DepartmentValue(d, dept, "BMDSDH1").value_or(QString()),
                                        DepartmentValue(d, dept, "BMDSDH2").value_or(QString()),
                                        DepartmentValue(d, dept, "BMDSDH3").value_or(QString())};
    const QString phone = DepartmentValue(d, dept, QStringLiteral("BMDH")).value_or(QString());
    // What the message names is printed again from the reprint window, each under a new number.
    QString box = DepartmentValue(d, dept, counterColumn).value_or(QString());
    const WaterInvoiceOptions reprintOptions = WaterInvoiceOptions::bankDebit(day_, phone, route, LoadBankNames(d), false);
    int reprinted = 0;
    for (const qint64 rid : toReprint) {
        d.exec("update sf set SELE='1' where rid=:r", {{":r", rid}});
        QSqlQuery q = d.query("select * from sf where rid=:r", {{":r", rid}});
        q.next();
        const ChargeRow row = ChargeRow::fromRecord(q.record());
        q.finish();
        if (invoices ? bank_debit::ReprintInvoice(d, dept, row, reprintOptions, box)
                     : bank_debit_receipts::ReprintRouteReceipt(d, dept, BatchReceiptHost(day_, row, phones), box)) {
            printedRows << rid;
            ++reprinted;
        }
    }
    d.exec("update sf set SELE='0' where SELE='1' and SKFS=1 and XLBH=:c and BMDM=:d", {{":c", route}, {":d", dept}});
    WriteBackCounter(d, departmentCounter(dept, counterColumn), box);
    // Then the batch once more, from the counter, over what is left on the route.
    box = DepartmentValue(d, dept, counterColumn).value_or(QString());
    const WaterInvoiceOptions options = WaterInvoiceOptions::bankDebit(day_, phone, route, LoadBankNames(d));
    int printed = 0;
    // The route is loaded again, so this press works on what the child and the reprints left
    // behind. The rows just reprinted should not print here once more; if one does, its rid enters
    // printedRows a second time and the count below finds it.
    for (const ChargeRow& row : invoices ? bank_debit::LoadRoute(d, dept, route).rows : bank_debit_receipts::LoadRoute(d, dept, route).rows)
        if (invoices ? bank_debit::PrintInvoice(d, dept, row, options, box)
                     : bank_debit_receipts::PrintRouteReceipt(d, dept, BatchReceiptHost(day_, row, phones), box)) {
            printedRows << row.value("rid").toLongLong();
            ++printed;
        }
    WriteBackCounter(d, departmentCounter(dept, counterColumn), box);
    const qint64 last = counter();

    // Together the presses did what one press does: the route is printed, each document once,
    // and every number issued meanwhile is on a row or named to the clerk as lost.
    const int left = invoices ? bank_debit::LoadRoute(d, dept, route, false).unprinted : bank_debit_receipts::LoadRoute(d, dept, route, false).unprinted;
    if (left > 0)
        failures_ << QStringLiteral("%1 route %2 of %3: %4 rows still to print after the second press").arg(kind).arg(route).arg(dept).arg(left);
    QHash<qint64, int> times;
    for (const qint64 rid : printedRows)
        ++times[rid];
    for (auto it = times.begin(); it != times.end(); ++it)
        if (it.value() > 1)
            failures_ << QStringLiteral("%1 of row %2 printed %3 times by the killed run and the second press").arg(kind).arg(it.key()).arg(it.value());
    // The capture was cleared at the start and sees just the prints of this process, as the child
    // has its own. It must therefore hold the reprints and the second press, and nothing from the
    // child. A difference means a print call returned true without a document, or the reverse.
    if (report::PrintCapture::documents().size() != reprinted + printed)
        failures_ << QStringLiteral("the second press printed %1 documents, it says %2").arg(report::PrintCapture::documents().size()).arg(reprinted + printed);
    // A number counts as accounted for if a row holds it now or if the killed run had put it on a
    // row that was later reprinted. The reprint overwrites the old number, so those come from
    // stamped. Rows whose text did not change are skipped, since their numbers belong to an
    // earlier step and are already noted.
    QSet<qint64> recorded;
    for (const ChargeRow& row : listed) {
        const QVariant rid = row.value("rid");
        if (numberOf(rid) != before.value(rid.toLongLong()))
            for (const qint64 n : numbersIn(noteHanded(kind, dept, "sf", rid, numberColumn)))
                recorded.insert(n);
    }
    for (const qint64 rid : toReprint)
        for (const qint64 n : numbersIn(stamped.value(rid)))
            recorded.insert(n);
    QStringList skipped;
    // last is the next number to be issued and is left out. Say first is 1001 and each document
    // takes one number: the child commits 1001 and 1002 and is killed, the reprints take 1003 and
    // 1004, the second press 1005, and last is 1006. The rows hold 1003 to 1005 and stamped gives
    // 1001 and 1002, so nothing is skipped.
    for (qint64 n = first; n < last; ++n)
        if (!recorded.contains(n))
            skipped << QString::number(n);
    if (!skipped.isEmpty())
        failures_ << QStringLiteral("%1 numbers issued from %2 to %3 that no row holds and no message names: %4")
                         .arg(kind)
                         .arg(first)
                         .arg(last - 1)
                         .arg(skipped.join(' '));
    return current_ + QStringLiteral(": child %1, %2 committed by it; %3 named lost and printed again, %4 printed by the second press, numbers %5 to %6")
                          .arg(child)
                          .arg(stamped.size())
                          .arg(reprinted)
                          .arg(printed)
                          .arg(first)
                          .arg(last - 1);
}

// ---------------------------------------------------------------------------------------------
// Customers

QString Simulation::registerCustomer(bool refused)
{
    const QString dept = department();
    const int station = below(2);
    Db& d = db(station);
    RegistrationForm f;
    f.meterNo = currentMeterNumber(d, dept);
    // Overwrites the free number with that of the first row of the department, so the registration
    // has to collide. Nothing is caught here, so the refusal reaches the caller as an exception.
    if (refused) // a meter number already in use
        f.meterNo = d.scalar("select SBBH from sf where BMDM=:d order by rid limit 1", {{":d", dept}}).toString().trimmed();
    const bool bank = below(10) < 4;
    const int bankNo = below(3);
    f.route = 1 + below(4);
    // The customer number is the department, a 7 and the last five digits of the meter number:
    // department 2 with meter 200123 gives 2700123. It follows the meter number, so new meters
    // whose last five digits differ get different customer numbers.
    f.customerNo = dept + QStringLiteral("7%1").arg(f.meterNo.right(5));
    f.name = QStringLiteral("新户%1").arg(f.meterNo);
    f.address = QStringLiteral("新街%1号").arg(stepNo_);
    f.meterAddress = f.address;
    f.paymentMethod = bank ? QStringLiteral("银行储蓄划款") : QStringLiteral("交现金");
    f.bank = bank ? QString::fromUtf8(kBankNames[bankNo]) : QString();
    // A made-up account derived from the meter number: the product is padded with zeros to 15
    // digits behind 6221. Meter 200123 gives 1584774037 and so 6221000001584774037. Different
    // meters get different accounts, and editCustomer uses the same formula, so a customer moved
    // to the bank later gets the account a registration would have given.
    f.account = bank ? QStringLiteral("6221%1").arg(f.meterNo.toLongLong() * 7919, 15, 10, QLatin1Char('0')) : QString();
    f.holder = QStringLiteral("户名%1").arg(f.meterNo);
    f.customerType = QStringLiteral("个人");
    f.waterUse = QStringLiteral("居民");
    f.meterSize = QStringLiteral("20");
    f.readingDate = day_;
    f.openingDate = day_;
    const int last = below(50);
    // The current reading is the last one plus 0 to 29, so it does not run backwards; equal
    // readings, and so no water used, are possible.
    f.amount = {QString::number(last), QString::number(last + below(30)), QStringLiteral("1.50"), QStringLiteral("0"),
                QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
    current_ = QStringLiteral("register st%1 %2 meter %3 %4 reads %5→%6")
                   .arg(station + 1)
                   .arg(dept, f.meterNo, f.paymentMethod, f.amount.lastReading, f.amount.reading);
    // Prepared and saved over the same connection. The result is the meter number the form would
    // offer next, which is shown in the log.
    const QString next = saveRegistration(d, prepareRegistration(d, f, dept, QStringLiteral("营业员"), Clock::instance().now()), dept);
    return current_ + QStringLiteral(": next meter %1").arg(next);
}

QString Simulation::editCustomer(bool stale)
{
    // The modification form loaded on the second station; what the clerk changes is a name, an
    // address, a phone, or how the customer pays. `stale`: the first station takes the row's
    // payment while the form is open.
    const QString dept = department();
    // The stale case needs a row the other station can take cash for: unpaid, something owed and
    // SKFS 2. Otherwise any row of the department will do. Rows with YHXZ 3 are left out in both
    // cases.
    const QString where = stale ? QStringLiteral("BMDM=:d and SFBZ=0 and SSJE>0 and SKFS=2 and YHXZ<>3")
                                : QStringLiteral("BMDM=:d and YHXZ<>3");
    const QStringList rids = test::sortedTexts(db(1), QStringLiteral("select rid from sf where ") + where, {{":d", dept}});
    if (rids.isEmpty())
        return QStringLiteral("customer-edit: nobody to edit");
    std::vector<qint64> ids;
    for (const QString& r : rids)
        ids.push_back(r.toLongLong());
    // The ids arrive in text order, where 10 stands before 9. They are turned into numbers and
    // sorted again, so the drawn index refers to plain numeric order.
    std::sort(ids.begin(), ids.end());
    const qint64 rid = ids[size_t(below(int(ids.size())))];
    // This copy is the state the form was loaded with, and it goes to SaveCustomerChanges along
    // with the edits so that a row changed since can be told apart. It has to be read before the
    // other station's payment; read afterwards, it would match the row and the stale edit would
    // pass.
    const QVariantMap loaded = readRecords(db(1), "select * from sf where rid=:r", {{":r", rid}}).first();
    const QString meter = loaded.value("sbbh").toString().trimmed();
    QVariantMap columns;
    QList<LoggedValue> logged;
    const int what = below(4);
    if (what == 0) {
        columns.insert("YHMC", QStringLiteral("改名%1").arg(stepNo_));
        logged.append({QStringLiteral("名称:"), loaded.value("yhmc").toString().trimmed(), columns.value("YHMC").toString()});
    } else if (what == 1) {
        columns.insert("YHDZ", QStringLiteral("新址%1号").arg(stepNo_));
        logged.append({QStringLiteral("地址:"), loaded.value("yhdz").toString().trimmed(), columns.value("YHDZ").toString()});
    } else if (what == 2) {
        // The step number padded to four digits makes the phone, so step 12 gives 5550012 and a
        // value found later can be traced to its step.
        columns.insert("YHDH", QStringLiteral("555%1").arg(stepNo_, 4, 10, QLatin1Char('0')));
        logged.append({QStringLiteral("电话:"), loaded.value("yhdh").toString().trimmed(), columns.value("YHDH").toString()});
    } else {
        // To the bank or back to cash; a row out at the bank keeps its bank until its return, one
        // in collection its way of paying until its receipt (the return and the receipt find the
        // row by it): the program refuses those.
        const bool toBank = loaded.value("skfs").toInt() != 1;
        const int bankNo = below(3);
        const char* codes[] = {"301", "302", "401"};
        // The four columns change together. Going to the bank fills the bank code and the account,
        // going back to cash empties both, so no cash customer is left with bank details from
        // before.
        columns.insert("SKFS", toBank ? 1 : 2);
        columns.insert("KHYH", toBank ? QString::fromLatin1(codes[bankNo]) : QString());
        columns.insert("YHZH", toBank ? QStringLiteral("6221%1").arg(meter.toLongLong() * 7919, 15, 10, QLatin1Char('0')) : QString());
        columns.insert("KHQC", QStringLiteral("户名%1").arg(meter));
        logged.append({QStringLiteral("收款方式:"), loaded.value("skfs").toString(), columns.value("SKFS").toString()});
    }
    current_ = QStringLiteral("%1 %2 %3 %4").arg(stale ? "customer-edit-stale" : "customer-edit", dept, meter, QStringList(columns.keys()).join(','));
    QString between;
    // The payment goes through the first station's connection while the form belongs to the
    // second. It uses the row as it is now and commits, so the form's copy is out of date from
    // here on.
    if (stale) {
        Db& other = db(0);
        QSqlQuery q = other.query("select * from sf where rid=:r", {{":r", rid}});
        q.next();
        CommitCashPayment(other, cashPayment(other, 0, dept, q));
        between = QStringLiteral(" (paid meanwhile on st1)");
    }
    const QDateTime now = Clock::instance().now();
    const QString log = ChangeLogText(meter, QStringLiteral("操作员：营业员"), ChangeLogTime(now.time()), logged);
    try {
        SaveCustomerChanges(db(1), rid, loaded, columns, day_, log);
    } catch (const RowChangedError& e) {
        // A changed row is the expected answer in the stale case and ends the step normally.
        // Without a payment in between nobody changed the row, so the same error is unexpected and
        // is passed on.
        if (!stale)
            throw;
        return current_ + between + QStringLiteral(": refused: ") + e.message();
    }
    // Getting here with stale set means the save went through on top of the payment, which the
    // form's copy did not know of.
    if (stale)
        failures_ << QStringLiteral("an edit loaded before the payment of 水表%1 was saved over it").arg(meter);
    return current_ + between + QStringLiteral(": saved");
}

QString Simulation::modificationReading(int state)
{
    // A reading typed in the modification window for a meter not read this month whose arrears
    // the bank took (SFBZ 1) or the counter did (2): the row starts over owing the new water
    // alone; out at the bank (6) or in collection (7): refused.
    const QList<QVariantMap> rows = readRecords(db(1), "select * from sf where BYXD=-1 and SFBZ=:s and YHXZ<>3 order by rid", {{":s", state}});
    if (rows.isEmpty())
        return QStringLiteral("modification-reading: no unread meter at SFBZ %1").arg(state);
    const QVariantMap loaded = rows[below(int(rows.size()))];
    const QString dept = loaded.value("bmdm").toString().trimmed(), meter = loaded.value("sbbh").toString().trimmed();
    // The last reading without its decimals plus 0 to 39. For a last reading in whole units the
    // new one is therefore never lower.
    const QString value = QString::number(qint64(loaded.value("syxd").toDouble()) + below(40));
    current_ = QStringLiteral("modification-reading %1 %2 at SFBZ %3 reads %4").arg(dept, meter, loaded.value("sfbz").toString(), value);
    noteReading(dept + "|" + meter, value.toDouble(), 0, ReadingRule::Manual);
    // The reading, its date and CBBZ 3 are saved together, so the row is marked as read in the
    // same change that gives it a value. modificationUnread does the opposite and sets BYXD to -1
    // with CBBZ 0.
    const QVariantMap columns{{"BYXD", value.toDouble()}, {"CBRQ", db(1).dateValue(day_)}, {"CBBZ", 3}};
    const QString log = ChangeLogText(meter, QStringLiteral("操作员：营业员"), ChangeLogTime(Clock::instance().now().time()),
                                      {{QStringLiteral("本月行度:"), QStringLiteral("-1"), value}});
    SaveCustomerChanges(db(1), loaded.value("rid").toLongLong(), loaded, columns, day_, log);
    return current_ + QStringLiteral(": saved");
}

QString Simulation::modificationUnread()
{
    // A reading typed by mistake taken back in the modification window (本月行度 -1): the form
    // works the charges out again as for a meter not read, and the meter is unread again. Two
    // meters that hold this month's fire share, which stays owed with their next reading.
    const QList<QVariantMap> rows = readRecords(db(1), "select * from sf where BYXD<>-1 and CBBZ<>0 and SFBZ=0 and XFJE<>0 and YHXZ<>3"
                                                       " and SKFS<>7 and SKFS<>9 and SKFS<>11 and SKFS<>12 order by rid");
    if (rows.isEmpty())
        return QStringLiteral("modification-unread: no read meter holds a fire share");
    const int first = below(int(rows.size()));
    QList<QVariantMap> chosen{rows[first]};
    // Picks a second row that cannot be the first. With five rows and first at 3 the offset is 1
    // to 4, which leads to 4, 0, 1 or 2 after the remainder. A single row is worked on alone,
    // since the draw needs at least two.
    if (rows.size() > 1)
        chosen << rows[(first + 1 + below(int(rows.size()) - 1)) % rows.size()];
    // The form works on texts, so the stored values are turned into the texts its boxes would
    // show, amounts through format00 and quantities and readings through formatPlain. A null shows
    // as zero in both.
    const auto cents = [](const QVariant& v) { return format00(v.isNull() ? 0.0 : v.toDouble()); };
    const auto plain = [](const QVariant& v) { return formatPlain(v.isNull() ? 0.0 : v.toDouble()); };
    QStringList meters;
    for (const QVariantMap& r : chosen)
        meters << r.value("bmdm").toString().trimmed() + "|" + r.value("sbbh").toString().trimmed();
    current_ = QStringLiteral("modification-unread %1").arg(meters.join(' '));
    for (const QVariantMap& loaded : chosen) {
        // The boxes as the form loads them, the reading set to -1, the form's recalculation.
        ChargeTexts t;
        t.syxd = plain(loaded.value("syxd")), t.byxd = QStringLiteral("-1"), t.hbsl = plain(loaded.value("hbsl"));
        t.qfsl = plain(loaded.value("qfsl")), t.jbds = plain(loaded.value("jbds"));
        t.sfdj = cents(loaded.value("sfdj")), t.fjfl = cents(loaded.value("fjfl")), t.wsclflList = cents(loaded.value("wsclfl"));
        t.aqflList = cents(loaded.value("aqfl")), t.wsfl = cents(loaded.value("wsfl"));
        t.wsqf = cents(loaded.value("wsqf")), t.znj = cents(loaded.value("znj")), t.wsznj = cents(loaded.value("wsznj"));
        t.czf = cents(loaded.value("czf")), t.aqznj = cents(loaded.value("aqznj")), t.wscznj = cents(loaded.value("wscznj"));
        t.aqqf = cents(loaded.value("aqqf")), t.xfqf = cents(loaded.value("xfqf")), t.xfsb = loaded.value("xfsb").toString().trimmed();
        // Passed on as the raw value beside its text form, because the text turns a null into a
        // zero and the difference between the two would be lost.
        t.storedWsclfl = loaded.value("wsclfl");
        t.wscqf = cents(loaded.value("wscqf")), t.byys = plain(loaded.value("byys")), t.sssl = plain(loaded.value("sssl"));
        t.bysf = cents(loaded.value("bysf")), t.wsclf = cents(loaded.value("wsclf")), t.aqf = cents(loaded.value("aqf"));
        t.wsf = cents(loaded.value("wsf")), t.fjf = cents(loaded.value("fjf")), t.ssje = cents(loaded.value("ssje"));
        t.xfsl = cents(loaded.value("xfsl")), t.xfje = cents(loaded.value("xfje"));
        const RecalcOutcome out = RecalcCharges(t);
        // A refused recalculation ends the step before this row is saved, so no half-worked
        // charges reach the table.
        if (!out.ok())
            throw UserError(out.refusal);
        const ChargeTexts& c = out.texts;
        QVariantMap columns{{"BYXD", -1.0}, {"CBBZ", 0}};
        const std::pair<const char*, QString> results[] = {{"BYYS", c.byys}, {"SSSL", c.sssl}, {"BYSF", c.bysf}, {"WSCLF", c.wsclf},
                                                           {"AQF", c.aqf},   {"WSF", c.wsf},   {"FJF", c.fjf},   {"SSJE", c.ssje},
                                                           {"WSCQF", c.wscqf}, {"XFSL", c.xfsl}, {"XFJE", c.xfje}};
        // The recalculated texts are turned back into numbers and saved in the same change as the
        // reading. Setting BYXD alone would leave the row unread but still charged for the water
        // of the withdrawn reading.
        for (const auto& [column, text] : results)
            columns.insert(QString::fromLatin1(column), text.toDouble());
        const QString meter = loaded.value("sbbh").toString().trimmed();
        // Noted with -1 and the rule Cleared, so the simulation's own record of this meter also
        // goes back to unread and later checks do not expect the withdrawn reading.
        noteReading(loaded.value("bmdm").toString().trimmed() + "|" + meter, -1, 0, ReadingRule::Cleared);
        const QString log = ChangeLogText(meter, QStringLiteral("操作员：营业员"), ChangeLogTime(Clock::instance().now().time()),
                                          {{QStringLiteral("本月行度:"), plain(loaded.value("byxd")), QStringLiteral("-1")}});
        SaveCustomerChanges(db(1), loaded.value("rid").toLongLong(), loaded, columns, day_, log);
    }
    return current_ + QStringLiteral(": saved");
}

QString Simulation::readingFireShare()
{
    // A typed reading of a meter that holds this month's fire share and is unread again; it reads
    // high, so the review lists it.
    QList<QVariantMap> list = rowsForManualEntry(db(1), 1);
    // Keeps the rows with SFBZ 0 whose XFJE is not zero. A missing value converts to 0, so a null
    // XFJE drops out as holding no share.
    list.removeIf([](const QVariantMap& r) { return r.value("sfbz").toInt() != 0 || r.value("xfje").toDouble() == 0; });
    if (list.isEmpty())
        return QStringLiteral("reading-fire-share: no unread meter holds a share");
    const QVariantMap row = list[below(int(list.size()))];
    // Between 100 and 139 above the last reading: a last reading of 340 becomes 440 to 479. The
    // fixed 100 is what makes the consumption high; the draw just varies it.
    const QString value = QString::number(qint64(row.value("syxd").toDouble()) + 100 + below(40));
    current_ = QStringLiteral("reading-fire-share %1 %2 reads %3").arg(row.value("bmdm").toString().trimmed(), row.value("sbbh").toString().trimmed(), value);
    noteReading(row.value("bmdm").toString().trimmed() + "|" + row.value("sbbh").toString().trimmed(), value.toDouble(), 0, ReadingRule::Manual);
    saveManualReading(db(1), row, value, QStringLiteral("0"));
    return current_;
}

QString Simulation::readingDispatched()
{
    // A meter on the terminal read by hand before the terminal comes back: once its month is
    // carried, it starts from this reading and the terminal's must be passed over.
    QSet<QString> onTerminal;
    // The meter numbers are trimmed on both sides of the comparison, because a padded column would
    // otherwise keep equal numbers from matching.
    for (const QVariantMap& a : dispatched_)
        onTerminal.insert(a.value("sbbh").toString().trimmed());
    if (onTerminal.isEmpty())
        return QStringLiteral("reading-dispatched: nothing on the terminal");
    // A dispatch covers one route, so the route of its first account stands for all of them. The
    // list of dispatched accounts is not empty here, as the empty case has returned above.
    QList<QVariantMap> list = rowsForManualEntry(db(1), dispatched_.first().value("xlbh").toInt());
    list.removeIf([&](const QVariantMap& r) { return r.value("sfbz").toInt() != 0 || !onTerminal.contains(r.value("sbbh").toString().trimmed()); });
    if (list.isEmpty())
        return QStringLiteral("reading-dispatched: no meter on the terminal unread");
    // A meter with a base volume when there is one, read a little on: the base volume is charged.
    QList<QVariantMap> based = list;
    based.removeIf([](const QVariantMap& r) { return r.value("jbds").toDouble() <= 0; });
    const QVariantMap row = based.isEmpty() ? list[below(int(list.size()))] : based[below(int(based.size()))];
    // With a last reading of 340 a meter with a base volume reads 341 to 343, and any other 341 to
    // 380. The small step keeps the use low where there is a base volume to be charged in its
    // place.
    const QString value = QString::number(qint64(row.value("syxd").toDouble()) + 1 + below(based.isEmpty() ? 40 : 3));
    current_ = QStringLiteral("reading-dispatched %1 %2 reads %3").arg(row.value("bmdm").toString().trimmed(), row.value("sbbh").toString().trimmed(), value);
    noteReading(row.value("bmdm").toString().trimmed() + "|" + row.value("sbbh").toString().trimmed(), value.toDouble(), 0, ReadingRule::Manual);
    saveManualReading(db(1), row, value, QStringLiteral("0"));
    return current_;
}

QString Simulation::payFireShare()
{
    // A read meter holding this month's fire share paid at the counter: the share is paid with
    // the water, and taking the shares back must now leave its fire meter alone.
    const int station = below(2);
    Db& d = db(station);
    // The share must not be zero, the row must be unpaid with something owed, and the meter must
    // be read. sortedTexts gives the ids in a fixed order, so the drawn index points to the same
    // row when the same data is run again.
    const QStringList rids = test::sortedTexts(d, QStringLiteral("select rid from sf where XFJE<>0 and SFBZ=0 and SSJE>0 and BYXD<>-1"));
    if (rids.isEmpty())
        return QStringLiteral("pay-fire-share: no unpaid meter holds a share");
    QSqlQuery q = d.query("select * from sf where rid=:r", {{":r", rids[below(int(rids.size()))].toLongLong()}});
    q.next();
    const QString dept = q.value("BMDM").toString().trimmed();
    const CashPaymentInput in = cashPayment(d, station, dept, q);
    current_ = QStringLiteral("pay-fire-share st%1 %2 %3").arg(station + 1).arg(in.bill.value("SBBH").toString().trimmed(), in.tendered);
    const CommittedPayment p = CommitCashPayment(d, in);
    return current_ + QStringLiteral(" invoice %1").arg(p.journalInvoices);
}

// ---------------------------------------------------------------------------------------------
// The handheld terminal

QString Simulation::handheldDispatch(bool routeWithUnread)
{
    // Half the time the fire meters' route, whose attached meters carry their shares over months.
    int route = below(2) == 0 ? 1 : 1 + below(4);
    Db& d = db(below(2));
    // Starts at the drawn route and goes round the four: from 3 it tries 3, 4, 1 and 2, and takes
    // the first with unread accounts. If none has any, the drawn route stays and the dispatch may
    // come out empty.
    for (int k = 0; routeWithUnread && k < 4; ++k) {
        const int r = 1 + (route - 1 + k) % 4;
        if (unreadAccounts(d, r).size() > 0) {
            route = r;
            break;
        }
    }
    current_ = QStringLiteral("handheld-dispatch route %1").arg(route);
    const std::optional<int> last = lastPosition(d, route);
    if (!last)
        return current_ + QStringLiteral(": no rows");
    const int n = writeDispatchFile(d, HandheldFamily::Legacy, folder_, route, 0, *last, false);
    // Remembers which accounts went out and with which last readings, over the same route and
    // positions as the file. handheldReadBack builds the terminal's answer from this copy, even if
    // the accounts have been read, paid or carried since. A new dispatch replaces the one before
    // it.
    dispatched_ = unreadAccounts(d, route, 0, *last);
    idle_ = n == 0;
    return current_ + QStringLiteral(": %1 accounts").arg(n);
}

QString Simulation::handheldReadBack()
{
    // The terminal comes back with the accounts dispatched earlier, perhaps after a month-end
    // (meanwhile some were read by hand or paid, their month carried); a few are still unread on
    // it, one is an account the terminal never had.
    if (dispatched_.isEmpty())
        return QStringLiteral("handheld-read-back: nothing dispatched");
    // Copied and cleared before the read-back starts, so a dispatch is brought back once, even
    // when applying the file ends in an exception.
    const QList<QVariantMap> accounts = dispatched_;
    dispatched_.clear();
    return readBackFromTerminal(accounts, QStringLiteral("handheld-read-back"), false);
}

// Writes the file a terminal would return for these accounts and applies it. With everyOneRead
// each account gets a reading and no foreign record is added. Otherwise about one in ten comes
// back unread, and one file in three holds a meter the program does not know. Each reading made up
// here is noted before the file is applied.
QString Simulation::readBackFromTerminal(const QList<QVariantMap>& accounts, const QString& name, bool everyOneRead)
{
    const ExchangeFile f = exchangeFile(HandheldFamily::Legacy, folder_);
    QFile::remove(f.path);
    int records = 0;
    {
        // The table lives inside this block, so it is closed before applyReturnedFile opens the
        // same path below. Without the block the records might not all be on disk when the file is
        // read.
        dbase::DbfTable t = dbase::DbfTable::createFromTemplate(f.templatePath.toStdString(), f.path.toStdString());
        for (const QVariantMap& a : accounts) {
            // The last reading is the one from the dispatch, not the one now in sf. The two differ
            // once the month was carried or the meter read by hand, and it is up to the read-back
            // to notice. An account left unread goes out with -1 and is not noted, since no
            // reading is expected from it.
            const double last = a.value("syxd").toDouble();
            const double read = !everyOneRead && below(10) == 0 ? -1 : last + below(40);
            if (read >= 0)
                noteReadBack(a.value("sbbh").toString().trimmed(), read, last, accounts.first().value("xlbh").toInt());
            auto rec = t.newRecord();
            rec.setNumber("xlbh", a.value("xlbh").toInt())
                .set("sbbh", a.value("sbbh").toString().trimmed().toStdString())
                .setNumber("byxd", read)
                .setNumber("syxd", last)
                .setNumber("hbsl", 0);
            t.append(rec);
            ++records;
        }
        if (!everyOneRead && below(3) == 0) {
            auto rec = t.newRecord();
            rec.setNumber("xlbh", accounts.first().value("xlbh").toInt()).set("sbbh", "999999").setNumber("byxd", 5).setNumber("syxd", 1).setNumber("hbsl", 0);
            t.append(rec);
            ++records;
        }
    }
    current_ = QStringLiteral("%1 %2 records").arg(name).arg(records);
    const ReadBackOutcome r = applyReturnedFile(db(below(2)), HandheldFamily::Legacy, f.path, false, day_);
    // A file from which nothing was applied marks the step as idle, so a step that changed no
    // reading can be told from one that did.
    idle_ = r.applied == 0;
    return current_ + QStringLiteral(": %1 applied, %2 passed over").arg(r.applied).arg(r.passedOver.size());
}

QString Simulation::handheldShareRoute(const char* column)
{
    // One position of the fire meters' route, where an unread meter holds a fire share, is
    // dispatched and read back at once: the read-back must charge the share with the reading.
    const bool carried = QLatin1String(column) == QLatin1String("xfqf");
    const QString name = carried ? QStringLiteral("handheld-carried-share") : QStringLiteral("handheld-fire-share");
    Db& d = db(below(2));
    const QList<QVariantMap> holders = readRecords(
        d, QStringLiteral("select * from sf where XLBH=1 and CBBZ=0 and SFBZ=0 and %1<>0 and SKFS<>7 and SKFS<>11 and SKFS<>12 order by rid")
               .arg(QLatin1String(column)));
    if (holders.isEmpty())
        return name + QStringLiteral(": no unread meter holds a share");
    const int position = holders[below(int(holders.size()))].value("wjbh").toInt();
    const int n = writeDispatchFile(d, HandheldFamily::Legacy, folder_, 1, position, position, false);
    // Read with the position as both ends of the range, like the file just written, so the answer
    // covers exactly the accounts sent out. dispatched_ is not touched, and an earlier dispatch
    // can still come back later.
    const QList<QVariantMap> accounts = unreadAccounts(d, 1, position, position);
    if (n == 0 || accounts.isEmpty())
        return name + QStringLiteral(": nothing dispatched");
    return readBackFromTerminal(accounts, name + QStringLiteral(" position %1,").arg(position), true);
}

// ---------------------------------------------------------------------------------------------
// Checks

Findings Simulation::checkCounterNumbers()
{
    // The bank-debit invoices and receipts: on the bill rows of the open month and in each
    // month's archive; a number twice within kind, department and month is a fault.
    Findings f;
    const QString open = QStringLiteral("sf");
    QStringList tables{open};
    for (int m = 1; m <= 12; ++m)
        tables << monthTable("dak", m);
    for (const QString& table : tables) {
        // The open month is read at every check, because any step may add numbers to it. An
        // archive is read again if it changed since its last check, which spares going through
        // twelve months after each step.
        if (table != open && !changedSince(QStringLiteral("counter numbers"), {table}))
            continue; // as it was when it last passed
        // Starts empty for each table, and the key carries the table's name too, so a number is
        // compared within one month. The same number in sf and in an archive, or in two archives,
        // is no finding.
        QHash<QString, QStringList> seen;
        const struct {
            const char* kind;
            const char* sql;
        } kinds[] = {{"划款发票", "select BMDM, FPBH, SBBH from %1 where SKFS=1 and KPBZ=1 and FPBH is not null"},
                     {"划款代收票", "select BMDM, WSFP, SBBH from %1 where SKFS=1 and WSPZ=1 and WSFP is not null"}};
        for (const auto& k : kinds) {
            QSqlQuery q = db(0).query(QString::fromLatin1(k.sql).arg(table));
            while (q.next())
                for (const QString& n : q.value(1).toString().split(';', Qt::SkipEmptyParts))
                    seen[QStringLiteral("%1 %2 部门%3 %4").arg(QString::fromUtf8(k.kind), n.trimmed(), q.value(0).toString().trimmed(), table)]
                        << q.value(2).toString().trimmed();
        }
        // Each entry lists the meters holding that number. Every part of a field like
        // "0000041;0000042" is entered by itself, so a clash on the second number alone is found
        // as well.
        for (auto it = seen.begin(); it != seen.end(); ++it)
            if (it.value().size() > 1)
                f << QStringLiteral("number held by %1 documents: %2 (水表 %3)").arg(it.value().size()).arg(it.key(), it.value().join(' '));
    }
    return f;
}

void Simulation::noteCarryState()
{
    carryRows_.clear();
    QSqlQuery q = db(0).query("select BMDM, SBBH, SFBZ, SSJE, ZNYF, BYXD, SYXD from sf order by rid");
    while (q.next())
        carryRows_.insert(q.value(0).toString().trimmed() + "|" + q.value(1).toString().trimmed(),
                          QStringLiteral("%1|%2|%3|%4")
                              .arg(q.value(2).isNull() ? QStringLiteral("null") : q.value(2).toString())
                              .arg(centsOf(q.value(3)))
                              .arg(q.value(4).toInt())
                              .arg(carried(q.value(2), q.value(3), q.value(5), q.value(6)) ? 1 : 0));
    q.finish();
    archiveRows_.clear();
    // rizhi, table1 and table2 are counted with the archives because checkCarried watches them
    // too, but by other rules: it tells them apart by their names not starting with dak.
    QStringList counted{QStringLiteral("rizhi"), QStringLiteral("table1"), QStringLiteral("table2")};
    for (int m = 1; m <= 12; ++m)
        counted << monthTable("dak", m);
    for (const QString& table : counted)
        archiveRows_.insert(table, db(0).scalar(QStringLiteral("select count(*) from %1").arg(table)).toInt());
}

Findings Simulation::checkCarried(const Step& step, bool refused)
{
    // After a month-end each bill row of the month is in the month's archive exactly once, as
    // it stood, and an overdue month is counted once; any other step, or a refused press, adds
    // nothing to any archive.
    Findings f;
    // Copies the old picture before noteCarryState overwrites it. The check has to run after every
    // step: were one left out, its additions would be charged to the next step, and the state
    // before a month-end would be out of date.
    const QHash<QString, QString> rowsBefore = carryRows_;
    const QHash<QString, int> archivesBefore = archiveRows_;
    noteCarryState();
    // The month-end of the first business day carries; a press later in the month must not.
    const bool carriedNow = monthEndPressed_ && !refused;
    const QString archive = monthTable("dak", archiveMonthFor(day_).month);
    for (auto it = archiveRows_.begin(); it != archiveRows_.end(); ++it) {
        const int added = it.value() - archivesBefore.value(it.key());
        // rizhi may grow in a step that succeeds and must not in one that is refused. The basket
        // tables have to be empty after any step. None of them takes part in the archive counts
        // below.
        if (!it.key().startsWith(QLatin1String("dak"))) {
            // The change log and the baskets: a refused step writes no log row, and no basket
            // keeps a row once its payment is over.
            if (refused && added != 0)
                f << QStringLiteral("a refused step added %1 rows to %2").arg(added).arg(it.key());
            else if (it.key() != QLatin1String("rizhi") && it.value() != 0)
                f << QStringLiteral("%1 rows left in %2 after the step").arg(it.value()).arg(it.key());
            continue;
        }
        // A month-end that went through adds every bill row to the one archive of its month, so
        // 200 bill rows mean 200 more there. The other archives, and all of them after any other
        // step, must gain nothing.
        const int expected = carriedNow && it.key() == archive ? int(rowsBefore.size()) : 0;
        if (added != expected)
            f << QStringLiteral("%1 gained %2 rows, %3 expected (%4 bill rows)").arg(it.key()).arg(added).arg(expected).arg(rowsBefore.size());
    }
    // The comparison row by row makes sense once the count is right. After a wrong count it would
    // repeat the same fault for row after row.
    if (!carriedNow || !f.isEmpty())
        return f;
    // The rows this press added: each bill row once, with the state it had before the press.
    QHash<QString, QStringList> archived;
    QSqlQuery q = db(0).query(QStringLiteral("select BMDM, SBBH, SFBZ, SSJE, ZNYF from %1 order by rid").arg(archive));
    // The archive may hold rows from before, so as many as it had are passed over in rid order.
    // With 200 before and 400 now, the first 200 are skipped and the rest are this press's rows.
    // This rests on new rows getting higher rids than the old ones.
    int skip = archivesBefore.value(archive);
    while (q.next()) {
        if (skip-- > 0)
            continue;
        archived[q.value(0).toString().trimmed() + "|" + q.value(1).toString().trimmed()]
            << QStringLiteral("%1|%2|%3").arg(q.value(2).isNull() ? QStringLiteral("null") : q.value(2).toString()).arg(centsOf(q.value(3))).arg(q.value(4).toInt());
    }
    q.finish();
    QHash<QString, int> overdueNow;
    QSqlQuery z = db(0).query("select BMDM, SBBH, ZNYF from sf");
    while (z.next())
        overdueNow.insert(z.value(0).toString().trimmed() + "|" + z.value(1).toString().trimmed(), z.value(2).toInt());
    z.finish();
    for (auto it = rowsBefore.begin(); it != rowsBefore.end(); ++it) {
        // The parts are SFBZ, the cents owed, the overdue months and the carried mark. The first
        // three must equal what the archive holds; the fourth is worked out here and has no place
        // in the archive, which is why it is cut off for the comparison.
        const QStringList was = it.value().split('|');
        const QStringList in = archived.value(it.key());
        if (in.size() != 1)
            f << QStringLiteral("%1 is in %2 %3 times").arg(it.key()).arg(archive).arg(in.size());
        else if (in.first() != QStringList(was.mid(0, 3)).join('|'))
            f << QStringLiteral("%1 archived as %2, it stood at %3").arg(it.key(), in.first(), QStringList(was.mid(0, 3)).join('|'));
        const int znyf = was.value(2).toInt();
        // A row gone from sf gives -1, which matches none of the expected counts, so its loss is
        // reported too.
        const int now = overdueNow.value(it.key(), -1);
        const bool carriedRow = was.value(3) == QLatin1String("1");
        const bool unpaid = was.value(0) == QLatin1String("0");
        const bool reset = (!unpaid && was.value(0) != QLatin1String("null")) || (unpaid && was.value(1).toLongLong() == 0);
        // From two overdue months, "0|1250|2|1" goes to 3. "1|1250|2|0" has SFBZ other than 0 and
        // falls to 0, as does "0|0|2|0", unpaid with nothing owed. The count stays at 2 for a null
        // SFBZ, for a row that owes but has no reading this month or last, and for a negative
        // amount.
        const int expected = carriedRow ? znyf + 1 : reset ? 0 : znyf;
        if (now != expected)
            f << QStringLiteral("%1: overdue months %2 → %3 over the month-end, %4 expected").arg(it.key()).arg(znyf).arg(now).arg(expected);
        // One mistake in the month-end tends to hit many rows alike, so the list ends once it
        // holds more than eight findings.
        if (f.size() > 8)
            break;
    }
    return f;
}

} // namespace ravik::sim
