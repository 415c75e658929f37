#pragma once
// TForm62 "抄表线路调整": moves meters between routes by cut and paste, renumbers a route, and
// prints the reader's cards of a route one per timer tick.
#include "core/db/db.h"

#include <QTimer>
#include <QWidget>
#include <memory>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace ravik {

class BillRowGrid;
class NumberBox;
class PdfBatch;

class TForm62 : public QWidget {
    Q_OBJECT
public:
    explicit TForm62(QWidget* parent = nullptr);
    ~TForm62() override;

    void chooseRoute(int route);
    void toggleCurrent();
    void search();          // Enter in the search box
    void rangeStart();      // 开始编号
    void rangeEnd();        // 结束编号
    void markAll();         // 全部选定
    void unmarkAll();       // 不选
    void cut();             // 翦切
    void paste();           // 粘贴
    void renumber(bool byCustomerNo); // 重整, 按编号重整
    void showHistory();     // 用户历史资料
    void cardButton(bool front); // 打卡正面 / 打卡背面
    void intervalChanged();

    QTimer& timer(bool front) { return front ? Timer1 : Timer2; }

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void reload(std::optional<int> standOnPosition = std::nullopt);
    void printCard(bool front);
    bool savePosition(int row, const QString& text); // the 机号 typed in place
    void endCardRun(bool front);

    std::unique_ptr<Db> db_;
    std::optional<int> route_;
    int rangeStart_ = 0;
    int rangeEnd_ = 0;
    bool pastEnd_ = false; // the card run moved past the last row
    QTimer Timer1; // front side
    QTimer Timer2; // back side
    std::unique_ptr<PdfBatch> cardPdf_[2]; // one PDF file per side's run, while it runs or is paused
    QTreeWidget* TreeView1;
    BillRowGrid* DBGrid1;
    QLineEdit* Edit1;     // 查询水表编号或用户编号
    NumberBox* SpinEdit1; // 打印时间间隔
    QPushButton* FrontButton;
    QPushButton* BackButton;
};

} // namespace ravik
