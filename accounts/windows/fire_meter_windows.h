#pragma once
// The fire-service meter windows: TForm301 "消防资料" (list, select, apportion, undo),
// TForm302 "此消除表所属水表明细" (the meters attached to one) and TForm351 "消防录入" (attach).
#include "core/db/db.h"

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace ravik {

class BillRowGrid;

class TForm301 : public QDialog {
    Q_OBJECT
public:
    explicit TForm301(QWidget* parent = nullptr);
    ~TForm301() override;

    void search();       // Enter in "消防水表号："
    void selectAll();    // 全选
    void apportion();    // 分摊消防表
    void cancelShares(); // 注销分摊
    void showAttached(); // 所属水表
    void showHistory();
    void toggleCurrent();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void list();

    std::unique_ptr<Db> db_;
    BillRowGrid* DBGrid1;
    QLineEdit* Edit1;
    QLabel* CountPanel;
};

class TForm302 : public QDialog {
    Q_OBJECT
public:
    TForm302(Db& db, const QString& fireMeterNo, QWidget* parent = nullptr);
};

class TForm351 : public QDialog {
    Q_OBJECT
public:
    explicit TForm351(QWidget* parent = nullptr);
    ~TForm351() override;

    void chooseRoute(int route);
    void toggleCurrent();
    void save(); // 保存

private:
    void list();

    std::unique_ptr<Db> db_;
    int route_ = 1;
    QTreeWidget* TreeView1;
    BillRowGrid* DBGrid1;
    QLineEdit* Edit1; // 所属消防表
    QLabel* CountPanel;
    QPushButton* SaveButton;
};

} // namespace ravik
