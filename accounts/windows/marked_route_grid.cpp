/*
 * Supplies the columns of a route's row list and flips the mark of its current row.
 */
#include "accounts/windows/marked_route_grid.h"

#include "accounts/route_adjustment.h"

namespace ravik {

QList<BillRowColumn> routeRowColumns()
{
    return {{"yhbh", "用户编号"}, {"xlbh", "线"},       {"sbbh", "水表编号"}, {"wjbh", "机号"},
            {"yhmc", "用户名称"}, {"yhdz", "用户地址"}, {"khqc", "开户全称"}, {"yhzh", "用户账号"},
            {"sfdj", "收费单价"}, {"znj", "滞纳金"},    {"znyf", "滞纳月数"}, {"bysf", "本月水费"},
            {"syxd", "上月行度"}, {"byxd", "本月水度"}, {"ssje", "收费金额"}, {"sssl", "本月用水"}};
}

bool toggleCurrentMark(Db& db, BillRowGrid& grid)
{
    const int row = grid.currentRow();
    if (row < 0)
        return false;
    // The table comes first: if this throws, the screen still shows the old mark.
    toggleMark(db, grid.currentRid());
    // A missing or null mark reads as 0, so the flip turns it into 1.
    const bool wasMarked = grid.model()->values(row).value(QStringLiteral("sele")).toInt() == 1;
    grid.model()->setValue(row, QStringLiteral("sele"), wasMarked ? 0 : 1);
    return true;
}

} // namespace ravik
