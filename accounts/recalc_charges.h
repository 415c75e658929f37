#pragma once
// The charge recalculation of the customer modification form: from the texts of its boxes to the
// texts of its computed labels, as the form shows and then stores them. Pure: no database, no
// window. Its formula is the form's own and stays apart from the reading-entry charges.
#include <QString>
#include <QVariant>

namespace ravik {

struct ChargeTexts {
    // Readings and volumes
    QString syxd, byxd, hbsl, qfsl, jbds;
    // Rates: price, additional fee, the sewage and security rate lists, the sanitation rate box
    QString sfdj, fjfl, wsclflList, aqflList, wsfl;
    // Amounts taken as they stand
    QString wsqf, znj, wsznj, czf, aqznj, wscznj, aqqf, xfqf;
    QString xfsb; // the fire meter this one belongs to
    QVariant storedWsclfl; // the sewage rate stored in the row, not the form's list
    // Results (the fire values and the sewage arrears are operands too)
    QString wscqf, byys, sssl, bysf, wsclf, aqf, wsf, fjf, ssje, xfsl, xfje;
};

struct RecalcOutcome {
    ChargeTexts texts; // what the form shows afterwards (partly updated when refused)
    QString refusal;   // empty when the recalculation ran to its end
    bool ok() const { return refusal.isEmpty(); }
};

inline const char* const kEmptyBoxMessage = "有资料为空！请将金额.水量等资料输0";

// The volume case that applied ('A'..'E'), or 0 for none; for tests and the form's log.
struct RecalcTrace {
    char volumeCase = 0;
};

RecalcOutcome RecalcCharges(const ChargeTexts& in, RecalcTrace* trace = nullptr);

} // namespace ravik
