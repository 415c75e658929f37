#pragma once
// Collection vouchers (委邮单) and document lists (委邮清单): which documents are printed, the
// voucher's variables and the lists per payer bank.
#include "collection/collection_store.h"
#include "core/report/report.h"

#include <QDate>
#include <QHash>
#include <QVariantMap>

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

// Marks a printed voucher's document.
void markVoucherPrinted(Db& db, const CollectionPeriod& month, qint64 rid);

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
