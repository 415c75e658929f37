#pragma once
// Editing a collection document and its items by hand: the document's header and amounts, the
// item list with its marks and totals, and one item repriced and recomputed.
#include "collection/collection_store.h"
#include "core/text/money.h"

#include <QStringList>
#include <QVariantMap>

namespace ravik {

class Db;

// Reads a box's text as a four-decimal amount; a text that is not a number throws UserError
// naming it, so nothing is stored.
Money amountOf(const QString& text);

// The document amount: the nine amounts (water, its late fee, sewage treatment and its late
// fee, sanitation and its late fee, security and its late fee, removal) added exactly, shown
// in the shortest form ("125.5", "120").
QString recalcDocumentAmount(const QStringList& nineAmounts);

// The document editor's values, as the boxes hold them.
struct DocumentEdit {
    QString holder;        // KHQC
    QString payerBankName; // "开户银行:", a BANKNAME
    QString account;       // YHZH
    QString amount;        // SSJE
    QString number;        // WYDH
    QString count;         // DZZS
    QString receivingBankName; // "转入银行:", a BANKNAME or a bare code
    QString volume;        // SSSL
    QString water, waterLateFee, sewage, sewageLateFee, sanitation, sanitationLateFee, security, securityLateFee, removal;
};
// A row of the period's documents (items) by rid, its columns by upper-case name; empty when
// there is none. An editor keeps what it loaded, so a save can tell what changed since.
QVariantMap readCollectionRow(Db& db, const QString& table, qint64 rid);

extern const char* const kDocumentChangedRefusal; // the document changed after the editor loaded it
extern const char* const kItemChangedRefusal;     // the item changed after the editor loaded it

// Saves the document: writes the boxes the clerk changed (`edit` against `loaded`, the boxes as
// they were filled from `loadedRow`); a bank name matching no bank leaves its code as it was.
// Numbers are checked before anything is written. Refuses, writing nothing, when the document's
// number, count, amounts or receipt changed since `loadedRow` was read (a split, a receipt, a
// second editor).
void saveCollectionDocument(Db& db, const CollectionPeriod& period, qint64 rid, const QVariantMap& loadedRow,
                            const DocumentEdit& loaded, const DocumentEdit& edit);

// Bank names of the lists: every BANKNAME in CODE order; the receiving list holds, per distinct
// ZRYH, the name of the bank with that code (or the code).
QStringList bankNamesByCode(Db& db);
QStringList receivingBankNames(Db& db);
// The name shown for a code: the bank's name, or (showCode) the code itself when none.
QString bankNameOf(Db& db, const QString& code, bool showCode);

// Item list totals: count and sums of SSJE, SSSL, BYSF, WSCLF, WSF, AQF over the document's
// items (or its marked ones), each plain, empty when NULL.
struct ItemListTotals {
    QString count, amount, volume, water, sewage, sanitation, security;
};
ItemListTotals itemListTotals(Db& db, const CollectionPeriod& period, const QString& document, bool markedOnly);
// Deletes an item of the document, in one transaction: the document no longer counts it (DZZS)
// nor adds its amounts, and the bill row it held in collection (SFBZ 7) goes back to unpaid
// unless another unreturned document holds it. An item moved to another document (a split) or
// gone since the list was read, or received meanwhile, is refused, and so is one that alone holds
// its bill or stands in another month's table too (see deleteItemsReleasingBills).
extern const char* const kItemMovedRefusal;
extern const char* const kItemReceivedRefusal;
// The item is all that still holds its bill (its bill row carried on or marked collected), or
// it stands in another month's table too (carried by the bookkeeping).
extern const char* const kItemHoldsItsBillAloneRefusal;
void deleteCollectionItem(Db& db, const CollectionPeriod& period, const QString& document, qint64 itemRid);

// The item editor's boxes by column name (YHMC, YHDZ, KHQC, YHZH, SYXD, BYXD, HBSL, QFSL, SSSL,
// WYDH, SFDJ, BYYS, XFJE, XFSL, BYSF, ZNJ, SSJE, WSCLF, WSCQF, WSCZNJ, WSF, WSQF, WSZNJ, AQF,
// AQQF, AQZNJ, CZF) and the water-use type's name (YSXZ_NAME).
using ItemBoxes = QMap<QString, QString>;
// A change of the water-use type: price, sewage-treatment fee from the volume, and the type's
// flat monthly fee as the security fee. Unknown type: nothing changes.
void repriceItem(Db& db, const QString& typeName, ItemBoxes& boxes);
// BYSF = SSSL x SFDJ; SSJE = the fire-water amount, BYSF and the other fees and arrears.
void recalcInvoiceLine(ItemBoxes& boxes);
// Saves an item (recomputed first): writes the boxes whose text differs from `loaded`, the
// boxes as they were filled from `loadedRow`; numbers are checked before anything is written.
// Refuses, writing nothing, when the item's number, amounts or receipt changed since
// `loadedRow` was read (a split moved it, a second editor saved it).
void saveCollectionItem(Db& db, const CollectionPeriod& period, qint64 itemRid, const QVariantMap& loadedRow,
                        const ItemBoxes& loaded, ItemBoxes boxes);

} // namespace ravik
