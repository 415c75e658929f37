#pragma once
// The pieces of the main window's start-up that do not need a window: month bounds, rights,
// the clipboard lines, the settings rows, and the texts the status bar and the operator row get.
#include "core/app_context.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>

namespace ravik {

class Db;

// The application title ("自来水MIS系统", then the company name + "MIS系统" once the login has
// read it), shown by the about box. Kept apart from Qt's display name, which the window system
// would append to every window's caption.
void setApplicationTitle(const QString& title);
QString applicationTitle();

// First day of the month and of the next, numbers without leading zeros: "2015-3-01", "2016-1-01".
QString monthStartText(const QDate& today);
QString nextMonthStartText(const QDate& today);

// Flag k is set when character k of the rights string is "1" (k = 1..15).
std::array<bool, 15> rightFlagsFrom(const QString& rightsString);

// The first 30 lines of PASTE.TXT (GBK), padded with empty lines to 30; 30 empty lines when the
// file is missing.
QStringList readClipboardLines(const QString& path);

// Status panel 1: "当前日期：2015年12月8日9点5分星期二".
QString clockStatusText(const QDateTime& at);

// The operator row's login and log-off stamps: date text, ":", time text ("2015-12-20:9:05:12").
QString operatorStampText(const QDateTime& at);

// Reads the settings rows of base into the context: MinLateFee, LateFeeRate (the row 滞纳金率
// as a percentage, divided by 100), IdCardRequired, ShutdownTime and the four FeeNames. The
// first row of a kind is the lowest rid. Returns the company name (empty without the row).
QString readStartupSettings(Db& db, AppContext& ctx);

} // namespace ravik
