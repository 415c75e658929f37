/*
 * Lists the month's collection invoices and prints picked ones again under new numbers. Month,
 * print date, phone, bank names and number box all come from the TForm25 that opened the dialog,
 * so a reprint continues that window's numbering, while the queries run on a connection of the
 * dialog's own.
 */
#include "printing/windows/collection_invoice_reprint_window.h"

#include "core/app_context.h"
#include "core/ui/prompter.h"
#include "printing/collection_invoices.h"
#include "printing/windows/collection_invoice_window.h"

#include <QLineEdit>

namespace ravik {

// `window` is used in the initializer list already, so it must not be null. It is borrowed and has
// to outlive the dialog.
TForm87::TForm87(TForm25* window, QWidget* parent)
    : ReprintDialog(QStringLiteral("TForm87"), QStringLiteral("托收发票重打"), window->numberBox(),
                    std::make_unique<Db>(appContext().Connection), parent)
    , window_(window)
    , dept_(appContext().DepartmentCode)
{
    setFindOnly(true);
    setNumberWarning(9, QStringLiteral("发票号码不能超过9位！"));
    setColumns({{"FPBH", "发票编号"}, {"wydh", "委邮单号"}, {"SBBH", "水表编号"}, {"YHMC", "用户名称"},
                {"YHDZ", "用户地址"}, {"SKFS", "收费方式"}, {"KHQC", "开户全称"}, {"XLBH", "线"},
                {"KHYH", "开户银行"}, {"YHZH", "用户账号"}, {"SFDJ", "收费单价"}, {"FJFL", "附加费"},
                {"AQFL", "治安费"}, {"WSCLFL", "污水处理费"}, {"ZNJ", "滞纳金"}, {"ZNYF", "滞纳月数"},
                {"BYSF", "本月水费"}, {"SYXD", "上月行度"}, {"BYXD", "本月水度"}, {"SSJE", "收费金额"},
                {"SSSL", "本月用水"}, {"WSF", "卫生费"}});
    // refreshRows comes last, so the rows are read again after the marks have been cleared.
    listMonth();
    clearMarks();
    refreshRows();
}

TForm87::~TForm87() = default;

void TForm87::listMonth()
{
    const DocumentMonth& m = window_->month();
    // The month number shapes the SQL text itself, while the date bounds and the department are
    // bound as values.
    setList(collection::ReprintListSql(m.month, false),
            {{QStringLiteral(":a1"), db().dateValue(m.start)}, {QStringLiteral(":a2"), db().dateValue(m.end)},
             {QStringLiteral(":d"), dept_}});
}

QList<ChargeRow> TForm87::pickedRows() const
{
    return collection::PickedItems(db(), dept_, window_->month().month);
}

bool TForm87::printRow(const ChargeRow& row)
{
    // The options are built anew for each row, and the lambda's result tells printNumbered whether
    // the row was printed.
    return printNumbered([&](QString& box) {
        return collection::ReprintInvoice(db(), dept_, window_->month().month, row,
                                          WaterInvoiceOptions::collection(window_->printDate(), window_->departmentPhone(),
                                                                          appContext().OperatorCode, window_->banks(), false),
                                          box);
    });
}

void TForm87::unpickAll()
{
    const int m = window_->month().month;
    try {
        // Marks go first and the list is replaced after; if clearing throws, setList is not
        // reached and the present list stays. The query built with true takes only the department,
        // no dates.
        clearMarks(QStringLiteral("kpbz is not null"));
        setList(collection::ReprintListSql(m, true), {{QStringLiteral(":d"), dept_}});
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

} // namespace ravik
