/*
 * Prints late-fee invoices for the marked items by filling in the hooks of ReprintDialog:
 * pickedRows() supplies the rows and printRow() prints one of them. The department, date and
 * document month are taken once when the dialog is built, so listing, picking and printing work on
 * the same month. The invoice number lives in the number box. It is loaded from the department's
 * BMWYFP value and written back there when the window is deactivated and when the dialog is done.
 */
#include "charging/windows/late_fee_invoice_window.h"

#include "charging/late_fee_invoices.h"
#include "core/app_context.h"
#include "core/platform/clock.h"
#include "core/ui/prompter.h"
#include "printing/document_numbers.h"

#include <QEvent>
#include <QLineEdit>

namespace ravik {

TForm124::TForm124(QWidget* parent)
    : ReprintDialog(QStringLiteral("TForm124"), QStringLiteral("增值违约金打印"), nullptr,
                    std::make_unique<Db>(appContext().Connection), parent)
    , dept_(appContext().DepartmentCode)
    , date_(Clock::instance().today())
    , month_(CurrentDocumentMonth())
{
    hideMeterSearch();
    setNumberCaption(QStringLiteral("增值票号："));
    setColumns({{"fpbh", "发票编号"}, {"XLBH", "线"}, {"SBBH", "水表编号"}, {"YHMC", "用户名称"}, {"YHDZ", "用户地址"},
                {"YSXZ", "用水性质"}, {"YHXZ", "用户性质"}, {"KHQC", "开户全称"}, {"KHYH", "开户银行"},
                {"YHZH", "用户账号"}, {"SFDJ", "收费单价"}, {"ZNJ", "滞纳金"}, {"xfje", "消防水费"},
                {"xfqf", "消防欠费"}, {"AQFL", "治安费"}, {"ZNYF", "滞纳月数"}, {"BYSF", "本月水费"},
                {"SYXD", "上月行度"}, {"BYXD", "本月水度"}, {"SSJE", "收费金额"}, {"SSSL", "本月用水"}});
    setList(late_fee_invoices::ListSql(month_.month),
            {{QStringLiteral(":a1"), db().dateValue(month_.start)}, {QStringLiteral(":a2"), db().dateValue(month_.end)},
             {QStringLiteral(":d"), dept_}});
    clearMarks();
    refreshRows();
    banks_ = LoadBankNames(db());
    // A department without a BMWYFP value starts with an empty number box.
    numberBox()->setText(DepartmentValue(db(), dept_, QStringLiteral("BMWYFP")).value_or(QString()));
    phone_ = DepartmentValue(db(), dept_, QStringLiteral("BMDH")).value_or(QString());
}

TForm124::~TForm124() = default;

QList<ChargeRow> TForm124::pickedRows() const
{
    return late_fee_invoices::PickedItems(db(), dept_, month_.month);
}

bool TForm124::printRow(const ChargeRow& row)
{
    // The number text is handed through by reference. The date and phone are those read at
    // opening, while the operator code is read at each print.
    return printNumbered([&](QString& box) {
        return late_fee_invoices::PrintLateFeeInvoice(
            db(), dept_, month_.month, row,
            WaterInvoiceOptions::lateFee(date_, phone_, appContext().OperatorCode, banks_, Money()), box);
    });
}

void TForm124::unpickAll()
{
    // The listed items only.
    try {
        clearListMarks();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    // Runs after a failed clearing too, so the list is read again in either case.
    refreshRows();
}

void TForm124::writeBack()
{
    WriteBackCounter(db(), departmentCounter(dept_, QStringLiteral("BMWYFP")), numberBox()->text());
}

bool TForm124::event(QEvent* e)
{
    // Silent here: a message box would deactivate the dialog once more.
    if (e->type() == QEvent::WindowDeactivate) {
        try {
            // A failure here does not lose the number: the box keeps its text, and done() writes
            // it again, that time with a warning.
            writeBack();
        } catch (const UserError&) {
        }
    }
    return ReprintDialog::event(e);
}

void TForm124::done(int result)
{
    try {
        // Written before the base class finishes the dialog. A failure is reported but does not
        // keep the dialog open.
        writeBack();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    ReprintDialog::done(result);
}

} // namespace ravik
