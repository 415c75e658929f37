#pragma once
// Cancelling counter payments of one day: the operator's valid journal rows of the date are
// listed; a cancellation marks every valid journal row of the chosen meter and date "注销" and
// returns its bill row to unpaid, in one transaction.
#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>
#include <optional>

namespace ravik {

class Db;
struct ListQuery;
struct PagedListQuery;

// The journal rows the dialog lists (the columns it shows and reads), in rid order.
PagedListQuery CancellationListQuery(Db& db, const QDate& date, const QString& operatorName, const QString& departmentCode);

// The bill rows a cancellation may act on (their sbbh and ssje), by meter number: the
// department's rows in a state a counter payment can be cancelled from, narrowed by a search
// text when one is given. A statement, read for one meter when a cancellation asks
// (CandidateAmount): the department's rows are never read whole.
ListQuery CancellationCandidates(const QString& departmentCode, const QString& searchText = {});
// The amount due of the meter's first candidate row; nullopt when the meter is not a candidate.
std::optional<double> CandidateAmount(Db& db, const ListQuery& candidates, const QString& meter);

// The amount due of the meter's bill row in the department as it stands now, for the question
// asked before a cancellation; nullopt when the row is gone.
std::optional<double> BillAmountNow(Db& db, const QString& meter, const QString& departmentCode);

// Whether the meter's amount due moved since the payment in a journal row (its SSJE and BYXD):
// the payment of a meter not read that month (BYXD -1) left the bill row's amount at 0, any
// other payment left it as paid. The question before a cancellation warns only when it moved.
bool AmountMovedSincePayment(double billAmountNow, const QVariant& paidSsje, const QVariant& paidByxd);

// The list is older than the journal: the listed journal row (its rid, in the journal of `date`)
// was cancelled or removed since, by another workstation. Answers what the clerk is told
// ("水表…的这笔收费已经注销，…"), empty while the row is still valid.
QString CancelledMeanwhileMessage(Db& db, const QDate& date, const QVariant& journalRid, const QString& meter);

QString CancelQuestion();      // "选择确认注销此水表号的全部记录或取消退出！"
QString AmountDiffersQuestion();

// Marks the valid journal rows of the meter and date cancelled and puts its bill row of the
// department back as it was before the first of these payments (charge state, payment date,
// invoice and receipt numbers, and the amounts a payment of an unread meter zeroed), under the
// journal rows' and the bill row's locks: a second workstation cancelling the same payment at the
// same moment finds nothing left and changes nothing. A bill row that owes again since the
// payment keeps the money in one place: after a reading of a meter the payment found unread, the
// journal row's amounts are added back to the new charge (the customer owes what they owed before
// plus the new water); after a month-end ("该笔收费之后已结转") or a reading of a read meter
// ("之后已抄表") the cancellation is refused. A row paid again since is refused too. Returns the
// number of journal rows cancelled (0: nothing was changed). A bill row that is gone or has left
// the cancellable states meanwhile (sent to or debited by the bank, in collection, removed for
// arrears) refuses with UserError saying why, and nothing is changed.
int CancelPayments(Db& db, const QDate& date, const QString& meter, const QString& departmentCode);

} // namespace ravik
