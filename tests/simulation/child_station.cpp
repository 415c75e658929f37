// A child station of the simulation: a copy of the test program that runs one long operation on
// the simulated utility's database and folder, ended (or not) at its kill point; see
// kill_points.cpp. The operation and its arguments come as "kind|day|point|arguments…".
#include "tests/simulation/simulation.h"

#include "charging/basket_payment.h"
#include "charging/late_fees.h"
#include "collection/bank_returns.h"
#include "collection/collection_bookkeeping.h"
#include "collection/coop_collection_files.h"
#include "collection/debit_files.h"
#include "collection/unit_payment_disk.h"
#include "core/month_end/month_end.h"
#include "core/platform/clock.h"
#include "core/util/user_error.h"
#include "tests/simulation/kill_points.h"

#include <QFile>
#include <cstdio>
#include <unistd.h>

namespace ravik::sim {

// Runs one operation and returns its outcome as text. The usual path is to prepare the input, arm
// the kill point, run, then disarm; when the point is hit the process dies and nothing is
// returned. With "statement:3" the counter goes 3, 2, 1 and the process ends as the third
// statement arrives, before it is passed on to the database library.
QString runChildOperation(Db& db, const QStringList& op)
{
    const QString kind = op.value(0);
    const QDate day = QDate::fromString(op.value(1), Qt::ISODate);
    const QString point = op.value(2);
    // Arguments start after kind, day and point. Missing ones read as empty strings through
    // value(), so a short list does not go out of range.
    const QStringList a = op.mid(3);
    try {
        if (kind == QLatin1String("debit")) {
            DebitFileRequest req;
            req.selection.departmentCode = a.value(0);
            req.selection.bankCode = a.value(1);
            req.bankName = a.value(2);
            req.format = DebitFormatsOf(req.bankName).first();
            req.sendCount = a.value(3);
            req.perFile = a.value(4);
            req.today = day;
            // No kill point is armed on this path: the station is meant to run to its end
            // alongside another one.
            if (point == QLatin1String("race")) {
                // Pressed at the moment another station presses: connected, it waits for its
                // input to close.
                db.scalar(QStringLiteral("select 1"));
                std::printf("ready\n");
                // Output to a pipe is buffered, so without the flush "ready" would stay in this
                // process while the loop below blocks.
                std::fflush(stdout);
                char c;
                // Received bytes are dropped; the wait ends when read returns 0 at end of input,
                // or -1 on an error.
                while (::read(0, &c, 1) > 0) {
                }
            } else {
                armKillPoint(point);
            }
            const QList<WrittenDebitFile> files = WriteDebitFile(db, req);
            // Disarming here keeps statements and file writes after the operation from triggering
            // a point that was not reached.
            armKillPoint({});
            return QStringLiteral("%1 files").arg(files.size());
        }
        if (kind == QLatin1String("month-end")) {
            // Read before arming, so its statements are not counted: "statement:1" means the first
            // statement of the carry itself.
            const MonthEndSettings settings = ReadMonthEndSettings(db);
            armKillPoint(point);
            CarryForwardMonth(db, settings);
            armKillPoint({});
            return QStringLiteral("carried");
        }
        if (kind == QLatin1String("late-fees")) {
            armKillPoint(point);
            // The rate 0.003 and the minimum of 0.10 are the figures checkModel uses for its own
            // late fees; changing one side alone makes the model and the program differ.
            const LateFeeSettlementResult r = SettleLateFees(db, Money::fromRaw(30), Money::fromCents(10));
            armKillPoint({});
            return r.ran ? QStringLiteral("settled") : QStringLiteral("already settled");
        }
        if (kind == QLatin1String("bookkeeping")) {
            armKillPoint(point);
            RunCollectionBookkeeping(db, a.value(0), day);
            armKillPoint({});
            return QStringLiteral("done");
        }
        if (kind == QLatin1String("unit-disk")) {
            armKillPoint(point);
            SettleUnitPayments(db, {a.value(0), a.value(1), day, Clock::instance().now()});
            armKillPoint({});
            return QStringLiteral("settled");
        }
        if (kind == QLatin1String("coop-send")) {
            armKillPoint(point);
            WriteCoopCollectionFile(db, day, a.value(0).toDouble());
            armKillPoint({});
            return QStringLiteral("written");
        }
        if (kind == QLatin1String("return")) {
            // The return's lines: meter|account|amount|debited|name|route, one a line.
            QFile f(a.value(2));
            f.open(QIODevice::ReadOnly);
            QList<ReturnRow> rows;
            // Skipping empty parts keeps the file's final line break from adding an empty row.
            for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
                const QStringList c = line.split('|');
                ReturnRow r;
                r.sbbh = c.value(0);
                r.yhzh = c.value(1);
                r.ssje = *Money::parse(c.value(2), Rounding::HalfAwayFromZero);
                r.zzbz = c.value(3);
                r.khmc = c.value(4);
                r.xlbh = c.value(5).toInt();
                rows << r;
            }
            PostingContext ctx;
            ctx.departmentCode = a.value(0);
            ctx.receivingBank = a.value(1);
            ctx.today = day;
            ctx.journalMonth = day.month();
            // The answer is fixed at true, so the posting does not depend on the two strings it
            // asks about.
            ctx.isReturnOfNewer = [](const QString&, const QString&) { return true; };
            armKillPoint(point);
            const PostingResult r = PostBankReturn(db, rows, a.value(3) == QLatin1String("ccb") ? PostingKind::Ccb : PostingKind::Standard, ctx);
            armKillPoint({});
            return QStringLiteral("%1 paid").arg(r.paid);
        }
        if (kind == QLatin1String("invoice-batch") || kind == QLatin1String("receipt-batch")) {
            // Arming is handed over as a callback, so the batch run decides when counting starts.
            // The captured point is a local of this function, so the callback must not be kept
            // after the call. With "page:2" the first write into print/ passes and the second ends
            // the process.
            const QString r = childBatchRun(db, kind == QLatin1String("invoice-batch"), a.value(0), a.value(1).toInt(), day,
                                            [&point] { armKillPoint(point); });
            armKillPoint({});
            return r;
        }
        if (kind == QLatin1String("basket")) {
            // Built before arming, so database work done for the input does not use up the count
            // meant for the payment.
            const BasketPaymentInput in = childBasketInput(db, a.value(1).toInt(), a.value(0), a.value(2), day);
            armKillPoint(point);
            const BasketPaymentResult r = PayBasket(db, in);
            armKillPoint({});
            return QStringLiteral("%1 paid").arg(r.paid);
        }
    } catch (const UserError& e) {
        // The exception skipped the branch's own disarming, so it is done here. A refusal is a
        // normal result that the caller can tell from a kill by the returned text.
        armKillPoint({});
        return QStringLiteral("refused: ") + e.message();
    }
    // Reached when no branch matched, so no kill point was armed in this call.
    return QStringLiteral("no such operation: ") + kind;
}

} // namespace ravik::sim
