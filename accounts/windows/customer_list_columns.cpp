/*
 * Builds the column lists of two customer grids in one routine, so that shared columns are written
 * once and the differences hang on a single flag. The flag decides the order and footers of the
 * leading columns, the number pattern of the money cells and which date is shown. Fee headings are
 * read from FeeNames on each call, so a list already built keeps the names it was built with.
 */
#include "accounts/windows/customer_list_columns.h"

#include "core/app_context.h"

namespace ravik {

namespace {

using P = BillRowColumn::Pattern;
using F = BillRowColumn::Footer;

QList<BillRowColumn> customerColumns(bool browser)
{
    const auto& fee = appContext().FeeNames; // fee k is FeeNames[k-1]
    const QString f1 = fee[0], f2 = fee[1], f3 = fee[2];
    QList<BillRowColumn> c;
    c.append(BillRowColumn{"SELE", "选定"});
    if (browser) {
        c.append(BillRowColumn{"YHBH", "用户编号"});
        c.append(BillRowColumn{"SBBH", "水表编号", P::Plain, F::Count});
        c.append(BillRowColumn{"XLBH", "线"});
        c.append(BillRowColumn{"YHMC", "用户名称"});
        c.append(BillRowColumn{"YHDZ", "用户地址"});
    } else {
        // The caption stands directly before the count under SBBH and labels it, so these two must
        // stay adjacent. The browser list has the count without a caption.
        c.append(BillRowColumn{"YHBH", "用户编号", P::Plain, F::Caption, P::Plain, false, "总户数："});
        c.append(BillRowColumn{"SBBH", "水表编号", P::Plain, F::Count});
        c.append(BillRowColumn{"YHMC", "用户名称"});
        c.append(BillRowColumn{"YHDZ", "用户地址"});
        c.append(BillRowColumn{"XLBH", "线"});
    }
    // Replaces only the first pattern of an entry. The pattern after F::Sum is the same in both
    // lists, so CZF names P::Cents there even for the browser.
    const P cents = browser ? P::Plain : P::Cents; // the browser shows rates and prices as stored
    c.append(BillRowColumn{"SYXD", "上月行度 "});
    c.append(BillRowColumn{"BYXD", "本月行度"});
    c.append(BillRowColumn{"BYYS", "本月用水", P::Plain, F::Sum, P::Whole});
    c.append(BillRowColumn{"SSSL", "实收水量", P::Plain, F::Sum, P::Whole});
    c.append(BillRowColumn{"QFSL", "欠费水量", P::Whole, F::Sum, P::Plain, true});
    c.append(BillRowColumn{"SSJE", "实收金额", cents, F::Sum, P::Plain});
    c.append(BillRowColumn{"SFDJ", "单价", cents});
    c.append(BillRowColumn{"CZF", "拆装费", cents, F::Sum, P::Cents});
    c.append(BillRowColumn{"ZNJ", "违约金", cents, F::Sum, P::Cents});
    c.append(BillRowColumn{"ZNYF", "违约月数"});
    // The fees run from the third name to the first: AQ, then WS, then WSCL, as in the history
    // list.
    c.append(BillRowColumn{"AQFL", f3 + "率", cents});
    c.append(BillRowColumn{"AQF", f3, cents, F::Sum, P::Cents});
    c.append(BillRowColumn{"AQQF", f3 + "欠费", cents, F::Sum, P::Cents});
    c.append(BillRowColumn{"WSFL", f2 + "率", cents});
    c.append(BillRowColumn{"WSF", f2, cents, F::Sum, P::Cents});
    c.append(BillRowColumn{"WSQF", f2 + "欠费", cents, F::Sum, P::Plain});
    c.append(BillRowColumn{"WSCLFL", f1 + "率", cents});
    c.append(BillRowColumn{"WSCLF", f1, cents, F::Sum, P::Cents});
    c.append(BillRowColumn{"WSCQF", f1 + "欠费", cents, F::Sum, P::Cents});
    c.append(BillRowColumn{"KHQC", "开户全称"});
    c.append(BillRowColumn{"SBKJ", "水表口径"});
    // Key and heading have to switch together, or a date would appear under the wrong title.
    c.append(BillRowColumn{browser ? "CBRQ" : "SFRQ", browser ? "抄表日期" : "收费日期"});
    c.append(BillRowColumn{"YHZH", "银行账号"});
    return c;
}

} // namespace

QList<BillRowColumn> maintenanceColumns()
{
    return customerColumns(false);
}

QList<BillRowColumn> browserColumns()
{
    return customerColumns(true);
}

} // namespace ravik
