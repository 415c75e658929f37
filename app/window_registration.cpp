#include "app/window_registration.h"

#include "core/ui/window_registry.h"
#include "accounts/tform11.h"
#include "accounts/tform12.h"
#include "accounts/tform998.h"
#include "accounts/fire_meter_windows.h"
#include "accounts/reading_review_window.h"
#include "accounts/tform62.h"
#include "accounts/handheld_windows.h"
#include "accounts/sms_windows.h"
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
#include "accounts/tform19.h"
#include "accounts/tform2.h"
#include "reports/tform39.h"
#include "reports/tform40.h"
#include "reports/tform41.h"
#include "reports/tform42.h"
#include "reports/tform43.h"
#include "reports/tform44.h"
#include "reports/tform399.h"
#include "reports/tform539.h"
#include "collection/tform83.h"
#include "collection/tform84.h"
#include "collection/tform94.h"
#include "charging/tform124.h"
#include "printing/tform25.h"
#include "printing/tform52.h"
#include "printing/vat_lists.h"
#include "collection/sanitation_files.h"
#include "collection/tform20.h"
#include "collection/tform22.h"
#include "collection/tform200902.h"
#include "collection/unit_payment_disk.h"
#include "core/app_context.h"
#include "charging/tform13.h"
#include "charging/tform14.h"
#include "charging/tform15.h"
#include "charging/tform17.h"
#include "charging/tform966.h"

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
    // Customer maintenance and browsing
    registerWindow("TForm2", [](QWidget* p) { return forms::createOrWarn<TForm2>(p); });
    registerWindow("TForm19", [](QWidget* p) { return forms::createOrWarn<TForm19>(p); });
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
    registerWindow("TForm55", [](QWidget* p) { return new TForm55(p); });
    registerWindow("TForm279", [](QWidget* p) { return new TForm279(p); });
    registerWindow("TForm62", [](QWidget* p) { return new TForm62(p); });
    registerWindow("TForm301", [](QWidget* p) { return new TForm301(p); });
    registerWindow("TForm351", [](QWidget* p) { return new TForm351(p); });
    registerWindow("TForm88088", [](QWidget* p) { return new TForm88088(p); });
    registerWindow("TForm9303", [](QWidget* p) { return new TForm9303(p); });
    registerWindow("TFormMESS", [](QWidget* p) { return new TFormMESS(p); });
    // Invoice and receipt printing
    registerWindow("TForm52", [](QWidget* p) { return forms::createOrWarn<TForm52>(p); });
    registerWindow("TForm25", [](QWidget* p) { return forms::createOrWarn<TForm25>(p); });
    registerWindow("TForm124", [](QWidget* p) { return forms::createOrWarn<TForm124>(p); });
    registerWindow("TForm866", [](QWidget* p) { return forms::createOrWarn<TForm866>(p); });
    registerWindow("TForm8666", [](QWidget* p) { return forms::createOrWarn<TForm8666>(p); });
    registerWindow("TForm41", [](QWidget* p) { return forms::createOrWarn<TForm41>(p); });
    registerWindow("TForm40", [](QWidget* p) { return forms::createOrWarn<TForm40>(p); });
    registerWindow("TForm43", [](QWidget* p) { return forms::createOrWarn<TForm43>(p); });
    registerWindow("TForm42", [](QWidget* p) { return forms::createOrWarn<TForm42>(p); });
    registerWindow("TForm44", [](QWidget* p) { return forms::createOrWarn<TForm44>(p); });

    // Bank debit files and the outside files of the collection subsystem
    registerWindow("TForm20", [](QWidget* p) { return forms::createOrWarn<TForm20>(p); });
    registerWindow("TForm22", [](QWidget* p) { return forms::createOrWarn<TForm22>(p); });
    registerWindow("TForm200902", [](QWidget* p) { return new TForm200902(p); });
    registerMainWindowOperation("MakeUnitPaymentDisk", [] { MakeUnitPaymentDisk(appContext().MainWindow); });
    registerMainWindowOperation("ExportSanitationFeeList", [] { ExportSanitationFeeList(appContext().MainWindow); });
    registerMainWindowOperation("ExportSanitationCustomerList", [] { ExportSanitationCustomerList(appContext().MainWindow); });
    registerWindow("TForm83", [](QWidget* p) { return forms::createOrWarn<TForm83>(p); });
    registerWindow("TForm84", [](QWidget* p) { return forms::createOrWarn<TForm84>(p); });
    // Unpaid, deferred and removed-meter lists, unit-collection statistics
    registerWindow("TForm13", [](QWidget* p) { return forms::createOrWarn<TForm13>(p); });
    registerWindow("TForm14", [](QWidget* p) { return forms::createOrWarn<TForm14>(p); });
    registerWindow("TForm15", [](QWidget* p) { return forms::createOrWarn<TForm15>(p); });
    registerWindow("TForm17", [](QWidget* p) { return forms::createOrWarn<TForm17>(p); });
    registerWindow("TForm966", [](QWidget* p) { return forms::createOrWarn<TForm966>(p); });
}

} // namespace ravik
