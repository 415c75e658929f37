#include "app/window_registration.h"

#include "core/ui/window_registry.h"
#include "accounts/tform11.h"
#include "accounts/tform12.h"
#include "accounts/tform998.h"
#include "core/backup/tback.h"
#include "core/code_tables/tform3.h"
#include "core/departments/tformbm.h"
#include "core/fees/tfjfsm.h"
#include "core/change_log/trz.h"
#include "core/report/tform912.h"
#include "charging/late_fees.h"
#include "core/main_window/main_window_operations.h"
#include "core/month_end/month_end_window.h"
#include "core/operators/admin_gate_window.h"
#include "core/operators/admin_password_window.h"
#include "core/operators/form_helpers.h"
#include "core/operators/operator_maintenance_window.h"
#include "core/operators/operator_rights_window.h"
#include "core/operators/own_password_window.h"
#include "core/settings/system_settings_window.h"
#include "core/settings/theme_window.h"
#include "core/setup/tregsql.h"
#include "reports/tform39.h"
#include "reports/tform399.h"
#include "reports/tform539.h"
#include "collection/tform94.h"
#include "charging/tform124.h"
#include "charging/dunning_windows.h"
#include "charging/tform101.h"
#include "charging/tform31.h"
#include "printing/tform25.h"
#include "printing/collection_receipt_windows.h"
#include "printing/tform52.h"
#include "printing/tform53.h"
#include "printing/vat_lists.h"

namespace ravik {

// Each subsystem adds its windows here, one line per window:
//   registerWindow("TForm3", [](QWidget* p) { return new TForm3(p); });
void registerAllWindows()
{
    registerWindow("TRZ", [](QWidget* p) { return new TRZ(p); });
    registerWindow("TREGSQL", [](QWidget* p) { return new TREGSQL(p); });
    registerWindow("Tback", [](QWidget* p) { return new Tback(p); });
    registerWindow("TForm912", [](QWidget* p) { return new TForm912(p); });
    setLateFeeSettlement([](Db& db, Money rate, Money min, const std::function<void(int)>& progress) { return SettleLateFees(db, rate, min, progress).ran; });
    registerWindow("TForm34", [](QWidget* p) { return forms::createOrWarn<TForm34>(p); });
    registerWindow("TForm32", [](QWidget* p) { return forms::createOrWarn<TForm32>(p); });
    registerWindow("TForm16", [](QWidget* p) { return forms::createOrWarn<TForm16>(p); });
    registerWindow("TForm67", [](QWidget* p) { return forms::createOrWarn<TForm67>(p); });
    registerWindow("TForm408", [](QWidget* p) { return forms::createOrWarn<TForm408>(p); });
    registerWindow("TForm63", [](QWidget* p) { return forms::createOrWarn<TForm63>(p); });
    registerWindow("TForm908", [](QWidget* p) { return new TForm908(p); });
    registerWindow("TForm38", [](QWidget* p) { return forms::createOrWarn<TForm38>(p); });
    registerWindow("TForm3", [](QWidget* p) { return new TForm3(p); });
    registerWindow("TFORMBM", [](QWidget* p) { return new TFORMBM(p); });
    registerWindow("TFJFSM", [](QWidget* p) { return new TFJFSM(p); });
    // Customer registration and meter reading
    registerWindow("TForm11", [](QWidget* p) { return new TForm11(p); });
    registerWindow("TFORM998", [](QWidget* p) { return new TFORM998(p); });
    registerWindow("TForm12", [](QWidget* p) { return new TForm12(p); });
    // management reports
    registerWindow("TForm39", [](QWidget* p) { return forms::createOrWarn<TForm39>(p); });
    registerWindow("TForm399", [](QWidget* p) { return forms::createOrWarn<TForm399>(p); });
    registerWindow("TForm539", [](QWidget* p) { return forms::createOrWarn<TForm539>(p); });
    // Collection documents
    registerWindow("TForm94", [](QWidget* p) { return forms::createOrWarn<TForm94>(p); });
    // Counter charging, invoice and receipt printing
    registerWindow("TForm31", [](QWidget* p) { return forms::createOrWarn<TForm31>(p); });
    registerWindow("TForm101", [](QWidget* p) { return forms::createOrWarn<TForm101>(p); });
    registerWindow("TForm30", [](QWidget* p) { return forms::createOrWarn<TForm30>(p); });
    registerWindow("TForm300", [](QWidget* p) { return forms::createOrWarn<TForm300>(p); });
    registerWindow("TForm52", [](QWidget* p) { return forms::createOrWarn<TForm52>(p); });
    registerWindow("TForm25", [](QWidget* p) { return forms::createOrWarn<TForm25>(p); });
    registerWindow("TForm53", [](QWidget* p) { return forms::createOrWarn<TForm53>(p); });
    registerWindow("TForm114", [](QWidget* p) { return forms::createOrWarn<TForm114>(p); });
    registerWindow("TForm26", [](QWidget* p) { return forms::createOrWarn<TForm26>(p); });
    registerWindow("TForm124", [](QWidget* p) { return forms::createOrWarn<TForm124>(p); });
    registerWindow("TForm866", [](QWidget* p) { return forms::createOrWarn<TForm866>(p); });
    registerWindow("TForm8666", [](QWidget* p) { return forms::createOrWarn<TForm8666>(p); });
}

} // namespace ravik
