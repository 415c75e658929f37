#pragma once
// The handheld terminal windows: TForm88088 "新抄表机派工" (dispatch), TForm9303 "新抄表机回填"
// (read-back) and their link settings dialog "设置通信参数" (TCBJCS, TCBJCS1).
#include "core/db/db.h"
#include "core/ui/number_box.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace ravik {

class BillRowGrid;

class TCBJCS : public QDialog {
    Q_OBJECT
public:
    explicit TCBJCS(const QString& objectName, QWidget* parent = nullptr);
    void save(); // 保存

private:
    QComboBox* ComboBox1; // 通信口
    QComboBox* ComboBox2; // 波特率
};

class TForm88088 : public QDialog {
    Q_OBJECT
public:
    explicit TForm88088(QWidget* parent = nullptr);
    ~TForm88088() override;

    void chooseRoute(int route);
    void dispatch();    // 开始派工
    void sendProgram(); // 发送程序

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::unique_ptr<Db> db_;
    int route_ = 0;
    QTreeWidget* TreeView1;
    BillRowGrid* DBGrid1;
    QComboBox* ComboBox1; // 抄表机型号
    NumberBox* Edit1;     // 编号从
    NumberBox* Edit2;     // 至
    QLabel* Label4;       // 户数
    QPushButton* TeThemeButton1;
};

class TForm9303 : public QDialog {
    Q_OBJECT
public:
    explicit TForm9303(QWidget* parent = nullptr);
    ~TForm9303() override;
    void readBack(); // 回填

private:
    std::unique_ptr<Db> db_;
    bool customerNo_ = false;
    QComboBox* ComboBox1;
    QProgressBar* ProgressBar1;
};

} // namespace ravik
