#pragma once
// The additional fees collected with the water charge: base rows of kind "附加费" with the fee's
// number (ST), name (MT) and charging mode (BH). Fees 1 to 4 give the names the other windows
// show (AppContext::FeeNames).
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <array>

namespace ravik {

class Db;

extern const char* const kFeeKind; // "附加费"

// The three charging modes offered in "模式：".
QStringList FeeModes();

// The fee list, in the window's order (by number).
QList<QVariantMap> FeeRows(Db& db);
// A new fee numbered one past the count of fee rows, named "附加费1", mode "按方数收费".
// Answers its rid.
qint64 AddFee(Db& db);
// Writes one fee from the edit dialog's texts; a number that is not whole is refused before
// anything is written.
void SaveFee(Db& db, qint64 rid, const QString& number, const QString& name, const QString& mode);

// The names to publish from fee rows in list order: for fee k, the MT of the first row with
// ST = k (empty when MT is NULL); a number without a row keeps its old name.
std::array<QString, 4> PublishedFeeNames(const QList<QVariantMap>& rows, const std::array<QString, 4>& old);

} // namespace ravik
