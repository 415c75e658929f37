#pragma once
// Operations of the main window whose code lives in subsystems the core does not include (the
// daily late-fee settlement of the charging subsystem, the unit-payment disk of the collection
// subsystem). The program plugs them in at start (app/window_registration.cpp), as it does
// with windows; an operation not plugged in does nothing.
#include "core/text/money.h"

#include <QDate>
#include <QString>
#include <functional>

namespace ravik {

class Db;

// The daily late-fee settlement with the day's record. Returns false when the day turned out to
// be settled already (another workstation was first); throws DbError when the run failed, in
// which case nothing was charged.
using LateFeeSettlementFn =
    std::function<bool(Db& db, Money lateFeeRate, Money minLateFee, const std::function<void(int percent)>& progress)>;
void setLateFeeSettlement(LateFeeSettlementFn fn);
const LateFeeSettlementFn& lateFeeSettlement(); // empty when not plugged in

// Operations run at once by a main-window button ("MakeUnitPaymentDisk").
void registerMainWindowOperation(const QString& name, std::function<void()> operation);
bool isMainWindowOperationRegistered(const QString& name);
// Runs it; false when nothing is registered under the name.
bool runMainWindowOperation(const QString& name);

// True when table znjjl holds a settlement row dated on the day.
bool lateFeesSettledOn(Db& db, const QDate& day);

} // namespace ravik
