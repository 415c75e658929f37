/*
 * Each dialog here keeps its own database object in a unique_ptr, and the first three also keep a
 * BillRowGrid that callers reach through grid(). The action methods are public, so code can run
 * them without a click on the button they are captioned for. The grid and edit-box pointers have
 * no initializer, so a constructor must set them before an accessor or action uses them.
 */
#pragma once
// The windows of the tools on bill rows: TForm9912 "批量修改选定的卡册号", TForm9913 "立户日期查询",
// TF_jncs1 "阶梯水量查询" and TForm21 "将当前选定的资料导出".
#include "core/ui/bill_row_grid.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;

namespace ravik {

class TForm9912 : public QDialog {
    Q_OBJECT
public:
    explicit TForm9912(QWidget* parent = nullptr);
    ~TForm9912() override;
    void renumberRunning(); // "递增修改"
    void renumberPrefix();  // "只改前固定位"
    BillRowGrid* grid() const { return grid_; }

private:
    void reload();
    std::unique_ptr<Db> db_;
    BillRowGrid* grid_;
    QLineEdit *Edit1, *Edit2, *Edit3;
};

class TForm9913 : public QDialog {
    Q_OBJECT
public:
    explicit TForm9913(QWidget* parent = nullptr);
    ~TForm9913() override;
    void find(); // "查找"
    BillRowGrid* grid() const { return grid_; }
    QDateEdit* DateEdit1;
    QDateEdit* DateEdit2;

private:
    std::unique_ptr<Db> db_;
    BillRowGrid* grid_;
};

class TF_jncs1 : public QDialog {
    Q_OBJECT
public:
    explicit TF_jncs1(QWidget* parent = nullptr);
    ~TF_jncs1() override;
    void query(); // "查询"
    BillRowGrid* grid() const { return grid_; }
    QComboBox *ComboBox1, *ComboBox2, *ComboBox12, *ComboBox3;

private:
    std::unique_ptr<Db> db_;
    BillRowGrid* grid_;
    QString useCode_;
};

class TForm21 : public QDialog {
    Q_OBJECT
public:
    explicit TForm21(QWidget* parent = nullptr);
    ~TForm21() override;
    void exportRows(); // "确认导出"
    // The position in this list decides the position in the export, so moving a box moves its
    // column.
    QList<QCheckBox*> boxes; // the 23 optional columns in output order
    QCheckBox* nameBox;

private:
    std::unique_ptr<Db> db_;
    bool bankFlag_ = false;
};

} // namespace ravik
