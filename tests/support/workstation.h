#pragma once
// A workstation's program folder for the tests that start the main window: ryxo.ini and the
// embedded database, and the main window after a login.
#include "tests/support/fixtures.h"

#include <QString>
#include <memory>

namespace ravik {
class TFORM1;
}

namespace ravik::test {

// Copies the template's database in as data/GSData.db and writes ryxo.ini (neither automatic
// switch on).
void setUpWorkstation(const ScopedProgramFolder& folder, const TestDatabase& sqliteTemplate);
// ryxo.ini of 管理员 at 客户服务中心 on the embedded database, with the texts of 自动关机 and
// 自动结算滞纳金.
void writeWorkstationIni(const ScopedProgramFolder& folder, const QString& autoShutdown, const QString& autoLateFee);
// A shown main window after a confirmed login of the seeded operator (管理员, code 88) with the
// given rights.
std::unique_ptr<TFORM1> loggedInMainWindow(const ScopedProgramFolder& folder, const QString& rights,
                                           const QString& department = QStringLiteral("2"));

} // namespace ravik::test
