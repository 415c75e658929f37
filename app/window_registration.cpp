#include "app/window_registration.h"

#include "core/ui/window_registry.h"
#include "accounts/windows/registration_window.h"
#include "accounts/windows/unread_meters_window.h"
#include "accounts/windows/manual_reading_window.h"
#include "accounts/windows/fire_meter_windows.h"
#include "accounts/windows/reading_review_window.h"
#include "accounts/windows/route_adjustment_window.h"
#include "accounts/windows/handheld_windows.h"
#include "accounts/windows/sms_windows.h"
#include "core/backup/backup_window.h"
#include "core/code_tables/code_tables_window.h"
#include "core/departments/departments_window.h"
#include "core/fees/fees_window.h"
#include "core/change_log/change_log_window.h"
#include "core/report/designer_launcher_window.h"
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
#include "core/setup/database_registration_window.h"
#include "accounts/windows/customer_browse_window.h"
#include "accounts/windows/customer_maintenance_window.h"
#include "accounts/windows/customer_modification_window.h"
#include "accounts/windows/marked_row_windows.h"
#include "accounts/windows/customer_history_window.h"
#include "reports/windows/sanitation_fee_window.h"
#include "reports/windows/price_report_window.h"
#include "reports/windows/charges_report_window.h"
#include "reports/windows/bank_report_window.h"
#include "reports/windows/invoice_count_window.h"
#include "reports/windows/bank_office_window.h"
#include "reports/windows/reading_report_window.h"
#include "reports/windows/water_sales_window.h"
#include "reports/windows/customer_type_query_window.h"
#include "reports/windows/income_report_window.h"
#include "reports/windows/security_fee_window.h"
#include "reports/windows/sewage_fee_window.h"
#include "collection/windows/collection_receipt_window.h"
#include "collection/windows/collection_query_window.h"
#include "collection/windows/collection_bookkeeping_window.h"
#include "collection/windows/document_list_window.h"
#include "collection/windows/voucher_print_window.h"
#include "charging/windows/late_fee_invoice_window.h"
#include "charging/windows/dunning_windows.h"
#include "charging/windows/cash_report_window.h"
#include "charging/windows/counter_window.h"
#include "printing/windows/collection_invoice_window.h"
#include "printing/windows/collection_receipt_windows.h"
#include "printing/windows/bank_debit_invoice_window.h"
#include "printing/windows/bank_debit_receipt_window.h"
#include "printing/windows/vat_list_windows.h"
#include "collection/sanitation_files.h"
#include "collection/windows/debit_file_window.h"
#include "collection/windows/bank_return_window.h"
#include "collection/windows/sanitation_file_window.h"
#include "collection/unit_payment_disk.h"
#include "core/app_context.h"
#include "charging/windows/unpaid_fees_window.h"
#include "charging/windows/unpaid_cash_window.h"
#include "charging/windows/deferred_accounts_window.h"
#include "charging/windows/removed_meters_window.h"
#include "charging/windows/unit_collection_report_window.h"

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
    registerWindow("TForm24", [](QWidget* p) { return openModification(p); });
    registerWindow("TForm9912", [](QWidget* p) { return forms::createOrWarn<TForm9912>(p); });
    registerWindow("TForm9913", [](QWidget* p) { return forms::createOrWarn<TForm9913>(p); });
    registerWindow("TF_jncs1", [](QWidget* p) { return forms::createOrWarn<TF_jncs1>(p); });
    registerWindow("TForm21", [](QWidget* p) { return forms::createOrWarn<TForm21>(p); });
    registerWindow("TForm18", [](QWidget* p) { return forms::createOrWarn<TForm18>(p); });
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
    registerWindow("TForm41", [](QWidget* p) { return forms::createOrWarn<TForm41>(p); });
    registerWindow("TForm40", [](QWidget* p) { return forms::createOrWarn<TForm40>(p); });
    registerWindow("TForm43", [](QWidget* p) { return forms::createOrWarn<TForm43>(p); });
    registerWindow("TForm42", [](QWidget* p) { return forms::createOrWarn<TForm42>(p); });
    registerWindow("TForm44", [](QWidget* p) { return forms::createOrWarn<TForm44>(p); });
    registerWindow("TForm4101", [](QWidget* p) { return forms::createOrWarn<TForm4101>(p); });
    registerWindow("TForm45", [](QWidget* p) { return forms::createOrWarn<TForm45>(p); });
    registerWindow("TForm96", [](QWidget* p) { return forms::createOrWarn<TForm96>(p); });
    registerWindow("TForm1144", [](QWidget* p) { return forms::createOrWarn<TForm1144>(p); });

    // Bank debit files and the outside files of the collection subsystem
    registerWindow("TForm20", [](QWidget* p) { return forms::createOrWarn<TForm20>(p); });
    registerWindow("TForm22", [](QWidget* p) { return forms::createOrWarn<TForm22>(p); });
    registerWindow("TForm200902", [](QWidget* p) { return new TForm200902(p); });
    registerMainWindowOperation("MakeUnitPaymentDisk", [] { MakeUnitPaymentDisk(appContext().MainWindow); });
    registerMainWindowOperation("ExportSanitationFeeList", [] { ExportSanitationFeeList(appContext().MainWindow); });
    registerMainWindowOperation("ExportSanitationCustomerList", [] { ExportSanitationCustomerList(appContext().MainWindow); });
    registerWindow("TForm83", [](QWidget* p) { return forms::createOrWarn<TForm83>(p); });
    registerWindow("TForm84", [](QWidget* p) { return forms::createOrWarn<TForm84>(p); });
    registerWindow("TForm699", [](QWidget* p) { return forms::createOrWarn<TForm699>(p); });
    registerWindow("TForm97", [](QWidget* p) { return forms::createOrWarn<TForm97>(p); });
    // Unpaid, deferred and removed-meter lists, unit-collection statistics
    registerWindow("TForm13", [](QWidget* p) { return forms::createOrWarn<TForm13>(p); });
    registerWindow("TForm14", [](QWidget* p) { return forms::createOrWarn<TForm14>(p); });
    registerWindow("TForm15", [](QWidget* p) { return forms::createOrWarn<TForm15>(p); });
    registerWindow("TForm17", [](QWidget* p) { return forms::createOrWarn<TForm17>(p); });
    registerWindow("TForm966", [](QWidget* p) { return forms::createOrWarn<TForm966>(p); });
}

} // namespace ravik
