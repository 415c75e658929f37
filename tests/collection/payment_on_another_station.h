#pragma once
// A cash payment at a second station (department 1, meter 100001) made while a run of another
// department holds its transaction: the run's hooks call pay(true) while its transaction is open
// and pay(false) once it has committed, and the payment is made at the first call.
#include "charging/cash_payment.h"
#include "charging/counter_station.h"
#include "core/db/db.h"
#include "core/util/user_error.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>
#include <memory>
#include <optional>
#include <stdexcept>

namespace ravik::test {

class PaymentOnAnotherStation {
public:
    // Writes department 1 (the BMJL rows go first) and its bill row through `db`, then opens the
    // second station's connection, which on PostgreSQL gives up a lock wait after 5 s so that a
    // wait fails the test instead of hanging it.
    PaymentOnAnotherStation(Db& db, const ConnectionSettings& settings, bool postgres, const QDate& day)
        : rowLocks(postgres)
    {
        db.exec("delete from BMJL");
        db.exec("insert into BMJL (BMDM, BMSM, BMFP, BMXJDSP1, BMXJZYYH) values ('1', '营业', '123', '500', '100')");
        db.exec("insert into sf (SBBH, YHBH, YHMC, YHDZ, XLBH, WJBH, SKFS, SFBZ, CBBZ, SFDJ, SSSL, SSJE, SYXD, BYXD, BMDM) "
                "values ('100001', '2100001', '王五', '东街1号', 3, 1, 2, 0, 1, 1, 30, 30, 100, 130, '1')");
        counter_ = std::make_unique<Db>(settings);
        if (rowLocks)
            counter_->exec("set lock_timeout = '5s'");
        QSqlQuery q = counter_->query("select * from sf where SBBH='100001'");
        if (!q.next())
            throw std::logic_error("the bill row to pay is missing");
        in_.bill = ChargeRow::fromRecord(q.record());
        in_.tendered = "100";
        in_.paymentKind = "现金收费";
        in_.station = LoadCounterStation(*counter_, "1", "一号机");
        in_.invoiceBox = in_.station.invoiceNo;
        in_.receiptBox = in_.station.receiptNo;
        in_.businessDate = day;
        in_.invoicePrinter = "0";
        in_.receiptPrinter = "0";
        in_.departmentCode = "1";
        in_.operatorName = "王五";
        in_.operatorCode = "07";
        in_.now = QDateTime(day, QTime(10, 0, 5));
    }

    void pay(bool runOpen)
    {
        if (paid)
            return;
        inRun = runOpen;
        try {
            CommitCashPayment(*counter_, in_);
            paid = QString();
        } catch (const UserError& e) {
            paid = e.message();
        }
    }

    const bool rowLocks;        // PostgreSQL: the run locks only its rows, so the payment goes through during it
    std::optional<QString> paid; // empty text: paid; otherwise the refusal
    bool inRun = false;          // the payment was made while the run's transaction was open

private:
    std::unique_ptr<Db> counter_;
    CashPaymentInput in_;
};

} // namespace ravik::test
