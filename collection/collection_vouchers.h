#pragma once
// Collection vouchers (委邮单) and document lists (委邮清单): which documents are printed, the
// voucher's variables and the lists per payer bank.
#include "collection/collection_store.h"
#include "core/report/report.h"

#include <QDate>
#include <QHash>
#include <QVariantMap>
#include <optional>

namespace ravik {

class Db;

// The month's documents still to be printed, by receiving bank, payer bank and number: not
// yet printed, and not for the credit cooperative unless its holder is a credit cooperative.
QString voucherRunQuery(Db& db, const CollectionPeriod& month, Binds& binds);
// Opening the run drops the month's documents that have no number.
void dropUnnumberedDocuments(Db& db, const CollectionPeriod& month);

// The voucher's variables for one document (its columns by upper-case name), the dates from
// the window's creation day. The company's name, account and bank are answered only when the
// receiving bank is a known bank.
QHash<QString, QString> voucherVariables(Db& db, const QVariantMap& document, const QDate& created);
// The holder's font on the voucher: 11 up to 40 GBK bytes, 10 beyond.
int voucherHolderFontSize(const QString& holder);
// The voucher of one document, ready to print or preview ("报表/委邮单.FR3"). Throws UserError
// when the template is missing.
Report prepareVoucher(Db& db, const QVariantMap& document, const QDate& created);
QVariantMap documentRow(Db& db, const CollectionPeriod& month, qint64 rid);

// A voucher claimed for printing: the document's number and its voucher, ready to print.
struct ClaimedVoucher {
    QString number;
    Report voucher;
};
// The run's claim on one document: under the month's lock it is marked printed when it is
// still unprinted, its voucher prepared and the mark committed; the caller prints only after
// that, so two workstations (or the run and the reprint) never print one voucher twice.
// Nothing when the document has been printed meanwhile or is gone. A voucher that cannot be
// prepared (no template) leaves the document unmarked.
std::optional<ClaimedVoucher> claimVoucherForPrint(Db& db, const CollectionPeriod& month, qint64 rid, const QDate& created);
// The reprint's claim on a marked document, under the month's lock: its mark is cleared and,
// unless it is only previewed, a document never printed is marked printed so the run passes it
// over; committed with the voucher prepared. `shownUnprinted`: the clerk marked it while it
// was listed as unprinted, so it is a first print, and one printed by the run meanwhile is not
// printed again (its mark is cleared). A mark gone meanwhile (reprinted on another
// workstation) gives NotMarked.
struct ReprintClaim {
    enum Outcome { Claimed, NotMarked, PrintedMeanwhile };
    Outcome outcome = NotMarked;
    QString number;
    std::optional<Report> voucher; // when Claimed
};
ReprintClaim claimMarkedVoucher(Db& db, const CollectionPeriod& month, qint64 rid, const QDate& created, bool preview,
                                bool shownUnprinted);

// The list dialog: documents of the month for all payer banks or one.
struct VoucherListTotals {
    QString count = QStringLiteral("0");
    QString amount = QStringLiteral("0");
};
VoucherListTotals voucherListTotals(Db& db, const CollectionPeriod& month, const std::optional<QString>& bankCode);
// The banks' names in CODE... order of ZRZH, as the bank box lists them.
QStringList voucherListBankNames(Db& db);
// The code of the bank with that name; nullopt when none.
std::optional<QString> bankCodeByName(Db& db, const QString& name);

// Prints the document list of one payer bank (its code, its shown name); answers the report
// for the caller to print. The list's rows are that bank's documents of the month by number.
Report prepareVoucherList(Db& db, const CollectionPeriod& month, const QString& bankCode, const QString& bankName,
                          const VoucherListTotals& totals);
// "全部": one list per payer bank in the month's documents, most documents first; a bank code
// unknown to BANKCODE is named by its code.
struct PayerBankGroup {
    QString code;
    QString name;
};
QList<PayerBankGroup> payerBankGroups(Db& db, const CollectionPeriod& month);

} // namespace ravik
