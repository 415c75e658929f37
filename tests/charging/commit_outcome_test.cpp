// The counter's money commits when the connection fails at the worst moment or another station
// holds the bill rows: the clerk is told what happened to the money, never a guess, and a wait
// keeps the window painted and says what for.
#include "charging/arrears_queries.h"
#include "charging/basket_payment.h"
#include "charging/cash_payment.h"
#include "charging/counter_station.h"
#include "charging/payment_cancellation.h"
#include "core/ui/busy_work.h"
#include "tests/printing/window_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QSqlRecord>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace ravik;

namespace {

const QString kNotSaved = QStringLiteral("与数据库服务器的连接在保存时断开。重新连接后查明：本次操作没有保存，"
                                         "所做的修改均未保存。请再操作一次。");

class CounterCommitTest : public test::PrintWindowTest {
protected:
    void SetUp() override
    {
        PrintWindowTest::SetUp();
        db().exec("update BMJL set BMFP='123', BMXJDSP1='500'");
        ctx.OperatorName = "王五";
    }
    void addCashBill(const QString& meter, double charge)
    {
        db().exec("insert into sf (SBBH, YHBH, YHMC, XLBH, WJBH, SKFS, SFBZ, CBBZ, SFDJ, SSSL, SSJE, BMDM) "
                  "values (:m, :y, '张三', 3, 1, 2, 0, 1, 1, :v, :v, '1')",
                  {{":m", meter}, {":y", "2" + meter}, {":v", charge}});
    }
    CashPaymentInput cashInput(const QString& meter)
    {
        QSqlQuery q = db().query("select * from sf where SBBH=:m", {{":m", meter}});
        q.next();
        CashPaymentInput in;
        in.bill = ChargeRow::fromRecord(q.record());
        q.finish();
        in.tendered = "100000";
        in.paymentKind = "现金收费";
        in.station = LoadCounterStation(db(), "1", "一号机");
        in.invoiceBox = in.station.invoiceNo;
        in.receiptBox = in.station.receiptNo;
        in.businessDate = QDate(2026, 5, 6);
        in.invoicePrinter = "0";
        in.receiptPrinter = "0";
        in.departmentCode = "1";
        in.operatorName = "王五";
        in.operatorCode = "07";
        in.now = QDateTime(QDate(2026, 5, 6), QTime(10, 0));
        return in;
    }
    BasketPaymentInput basketInput()
    {
        BasketPaymentInput in;
        in.tendered = "100000";
        in.basketTotal = CountBasket(db(), "table1", "1").sum.formatPlain();
        in.paymentKind = "现金收费";
        in.station = LoadCounterStation(db(), "1", "一号机");
        in.invoiceBox = in.station.invoiceNo;
        in.receiptBox = in.station.receiptNo;
        in.businessDate = QDate(2026, 5, 6);
        in.departmentCode = "1";
        in.operatorName = "王五";
        in.operatorCode = "07";
        in.now = QDateTime(QDate(2026, 5, 6), QTime(10, 0));
        return in;
    }
    void addToBasket(const QString& meter)
    {
        AddToBasket(db(), "table1", ChargeRow({{"SBBH", meter}, {"SSJE", db().scalar("select SSJE from sf where SBBH=:m", {{":m", meter}})}}),
                    "1");
    }
    // The meter's money as stored: its bill row's state and invoice, its journal rows, its basket row.
    QString stored(const QString& meter)
    {
        const Binds m{{":m", meter}};
        QStringList journal;
        QSqlQuery q = db().query("select FPBH || '/' || coalesce(SFYX, '有效') from xjk5 where SBBH=:m order by rid", m);
        while (q.next())
            journal << q.value(0).toString();
        q.finish();
        return db().scalar("select SFBZ || '|' || coalesce(FPBH, '-') from sf where SBBH=:m", m).toString() + " journal:"
               + journal.join(',') + " basket:" + db().scalar("select count(*) from table1 where SBBH=:m", m).toString();
    }
};

RAVIK_DB_TEST_SUITE(CounterCommitTest);

} // namespace

// With the answer to the payment's COMMIT lost, the clerk read that nothing was saved although
// the journal held the payment (invoice 0000123), and nothing was printed: a clerk believing it
// handed the money back. Now the server is asked: saved means printed as any payment, refused
// at COMMIT means said so.
TEST_P(CounterCommitTest, AMoneyCommitWhoseAnswerWasLostIsReportedAsItStands)
{
    if (GetParam() != Backend::Postgres)
        GTEST_SKIP() << "SQLite runs inside the program: its commit has no answer to lose";
    // The server refuses at COMMIT (as a deferred check does) a journal row of a meter ending in 9,
    // and the cancellation of one ending in 8.
    db().exec("create function refuse_at_commit() returns trigger language plpgsql as $$ begin "
              "if (TG_OP = 'INSERT' and new.SBBH like '%9') or (TG_OP = 'UPDATE' and new.SFYX is not null and new.SBBH like '%8') "
              "then raise exception 'refused'; end if; return new; end $$");
    db().exec("create constraint trigger refuse_at_commit after insert or update on xjk5 deferrable initially deferred "
              "for each row execute function refuse_at_commit()");
    qsizetype seen = 0;
    const auto printed = [&] { // since the last look
        QStringList out;
        for (qsizetype i = seen; i < printing.printed().size(); ++i)
            out << printing.printed()[i].templateName + ":" + printing.printed()[i].text("memo50");
        seen = printing.printed().size();
        return out.join(',');
    };
    const struct {
        const char* what;
        QString meter;
        std::function<QString(const QString&)> run; // what the clerk is told, "done" when nothing
        QString said;
        QString stored;
        QString printed;
    } cases[] = {
        {"cash payment, saved", "100001",
         [&](const QString& m) {
             const CashPaymentResult r = PayCash(db(), cashInput(m));
             return r.printErrors.isEmpty() ? QStringLiteral("done") : r.printErrors.join(';');
         },
         "done", "2|0000123 journal:0000123/有效 basket:0", "发票:20.00"},
        {"cash payment, refused at commit", "100009",
         [&](const QString& m) {
             PayCash(db(), cashInput(m));
             return QStringLiteral("done");
         },
         kNotSaved, "0|- journal: basket:0", ""},
        {"basket, saved", "100002",
         [&](const QString& m) {
             addToBasket(m);
             Db::loseAnswerToNextCommit();
             const BasketPaymentResult r = PayBasket(db(), basketInput());
             return r.error.isEmpty() && r.paid == 1 ? QStringLiteral("done") : r.error;
         },
         "done", "2|0000124 journal:0000124/有效 basket:0", "发票:20.00"},
        {"basket, refused at commit", "100019",
         [&](const QString& m) {
             addToBasket(m);
             Db::loseAnswerToNextCommit();
             const BasketPaymentResult r = PayBasket(db(), basketInput());
             return r.error.isEmpty() ? QStringLiteral("done") : r.error;
         },
         kNotSaved, "0|- journal: basket:1", ""},
        {"cancellation, saved", "100003",
         [&](const QString& m) {
             CancelPayments(db(), QDate(2026, 5, 6), m, "1");
             return QStringLiteral("done");
         },
         "done", "0|- journal:0000125/注销 basket:0", ""},
        {"cancellation, refused at commit", "100008",
         [&](const QString& m) {
             CancelPayments(db(), QDate(2026, 5, 6), m, "1");
             return QStringLiteral("done");
         },
         kNotSaved, "2|0000126 journal:0000126/有效 basket:0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        addCashBill(c.meter, 20);
        if (QString(c.what).startsWith("cancellation")) {
            PayCash(db(), cashInput(c.meter)); // paid as usual first
            printed();
        }
        if (QString(c.what).startsWith("cash") || QString(c.what).startsWith("cancellation"))
            Db::loseAnswerToNextCommit();
        QString said;
        try {
            said = c.run(c.meter);
        } catch (const UserError& e) {
            said = e.message();
        }
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(stored(c.meter), c.stored);
        EXPECT_EQ(printed(), c.printed);
        db().exec("delete from table1");
    }
}

// A 注销 or a basket on one station while another station's month-end held the bill rows froze
// the window without a word (PostgreSQL waited at the first bill-row update for as long as the
// month-end ran). Now each waits painted, says what for, and gives up after the set time having
// changed nothing.
TEST_P(CounterCommitTest, CounterWritesWaitingForAMonthEndSaySoAndGiveUp)
{
    const QString gaveUp = QStringLiteral("另一台工作站的月末结转1秒内没有结束，本次操作没有完成，所做的修改均未保存。"
                                          "请等月末结转完成后再操作一次。");
    addCashBill("100001", 20);
    PayCash(db(), cashInput("100001"));
    addCashBill("100002", 30);
    addToBasket("100002");
    addCashBill("100003", 40);
    const auto state = [&](const QString& meter) {
        return stored(meter) + " SELE:" + db().scalar("select coalesce(SELE, 0) from sf where SBBH=:m", {{":m", meter}}).toString();
    };
    const struct {
        const char* what;
        QString meter;
        std::function<QString()> run;
    } cases[] = {
        {"cancellation", "100001",
         [&] {
             CancelPayments(db(), QDate(2026, 5, 6), "100001", "1");
             return QStringLiteral("done");
         }},
        {"basket", "100002",
         [&] {
             const BasketPaymentResult r = PayBasket(db(), basketInput());
             return r.error.isEmpty() ? QStringLiteral("done") : r.error;
         }},
        {"selection mark (a write of its own)", "100003",
         [&] {
             ToggleSelectionMark(db(), db().scalar("select rid from sf where SBBH='100003'").toLongLong());
             return QStringLiteral("done");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString before = state(c.meter);
        const test::ScopedLockWaitLimit waitLimit(400);
        test::HeldByAnotherStation monthEnd(settings(), [](Db& other) {
            other.markMonthEnd(true);
            other.lockTable("sf");
        });

        QWidget window;
        window.resize(500, 300);
        window.show();
        QCoreApplication::processEvents();
        // Delivered at each moment the wait gives the event loop, it sees what the window says then.
        struct Probe : QObject {
            QWidget* window = nullptr;
            QString shown;
            bool event(QEvent* e) override
            {
                if (e->type() != QEvent::User)
                    return QObject::event(e);
                if (auto* l = window->findChild<QLabel*>("WaitNotice"); l && l->isVisible())
                    shown = l->text();
                else if (shown.isEmpty())
                    QCoreApplication::postEvent(this, new QEvent(QEvent::User)); // the next moment
                return true;
            }
        } probe;
        probe.window = &window;
        QCoreApplication::postEvent(&probe, new QEvent(QEvent::User));

        QElapsedTimer waited;
        waited.start();
        QString said;
        {
            const WaitingWork waiting(&window);
            try {
                said = c.run();
            } catch (const UserError& e) {
                said = e.message();
            }
        }
        EXPECT_EQ(probe.shown, "另一台工作站正在月末结转，请稍候…");
        EXPECT_EQ(said, gaveUp);
        EXPECT_GE(waited.elapsed(), 300); // waited (the busy handler counts its own sleeps, a little short of the clock)
        EXPECT_LT(waited.elapsed(), 2500);
        EXPECT_EQ(state(c.meter), before);
    }
}
