#pragma once
// TForm2 "用户资料修改": the operator's working list of bill rows: search, modify, details,
// marks for the batch tools, the custom query, and the receipt and card prints.
#include "accounts/windows/customer_list_window.h"
#include "core/text/money.h"

namespace ravik {

class TForm2 : public CustomerListWindow {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    // Read by the modification dialog: taken when "修改" is pressed.
    Money AmountAtOpen;
    QString MeterSizeAtOpen;
    bool SaveQueryRequested = false;
    QString SaveQueryName;
    bool SelectQueriedRows = false;

    // The actions of the buttons and menu items, also driven by tests.
    void modify();           // "修改"
    // Its checks: keeps the amount and meter size at opening and asks about a paid row; true
    // when the modification form may open.
    bool prepareModify();
    void showDetail();       // "明细"
    void RunCustomQuery();   // "查询"
    void PrintSelectedRows(); // "打印选定"
    void listMarked();       // "所有选定"
    void clearMarks();       // "清除选定"
    void markAllListed();    // "将查询的记录全部选定"
    void markHighlighted(bool mark); // "将所有虚选的确认选定" / "将虚选的全部取消选定"
    void openChangeLog();    // "修改日志"

    // The row the modification dialog edits and posts: rid and values of the current row.
    qint64 currentRid() const;
    // Re-reads the current row from the database after the dialog posted it.
    void refreshCurrentRow();
    // Runs the list's statement again (after a tool changed rows).
    Q_INVOKABLE void refreshList();

private:
    void markRows(const QList<int>& rows, int value);
};

} // namespace ravik
