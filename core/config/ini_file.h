#pragma once
// ryxo.ini: 15 GBK lines in fixed order, read by position and fixed prefix length, always
// rewritten whole. Line 3 (the database password) is kept in the protected form of secret_box.h.
#include "core/config/ini_values.h"

#include <QString>

namespace ravik {

// Reads ryxo.ini in the folder (the program folder when empty). Throws UserError with the file
// layer's message when the file is missing, and with a message naming the line when the file is
// empty, a line does not start with the key text the program writes, or a value is not GBK.
IniValues LoadIniValues(const QString& folder = QString());

// Rewrites all 15 lines of the existing ryxo.ini. Throws UserError (and writes nothing) when
// the file is missing or cannot be written.
void SaveIniValues(const IniValues& values, const QString& folder = QString());

} // namespace ravik
