#pragma once
// TForm12 "未完成抄表用户查询": counts and lists the meters of a route not read this month.
#include "core/db/db.h"

#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace ravik {

class BillRowGrid;

class TForm12 : public QDialog {
    Q_OBJECT
public:
    explicit TForm12(QWidget* parent = nullptr);
    ~TForm12() override;

    void chooseRoute(int route);
    void TeThemeButton1Click(); // 打印

private:
    std::unique_ptr<Db> db_;
    int route_ = 0;
    QTreeWidget* TreeView1;
    BillRowGrid* DBGrid1;
    QLabel* CountPanel; // status panel 3
    QPushButton* TeThemeButton1;
    QPushButton* TeThemeButton2;
};

} // namespace ravik
