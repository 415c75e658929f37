#pragma once
// TForm22 "磁盘返回": reads a bank's return file into zhsj, shows its totals and posts it back
// to the bill rows; "只回成功文件" reads the construction bank's file of successful debits.
#include "collection/bank_returns.h"

#include <QDate>
#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ravik {

class Db;

class TForm22 : public QDialog {
    Q_OBJECT
public:
    explicit TForm22(QWidget* parent = nullptr);
    ~TForm22() override;

    void ComboBox1Change();
    void Button1Click();        // ....: pick the file
    void TeThemeButton1Click(); // 回盘
    void Button2Click();        // 只回成功文件

private:
    bool read(DebitFormat format);
    void showRows(const QList<ReturnRow>& rows);
    void finish(const PostingResult& result);
    PostingContext context() const;

    std::unique_ptr<Db> db_;
    QList<DebitBank> banks_;
    int chosen_ = -1;
    QDate opened_;

    QLineEdit* Edit1;
    QComboBox* ComboBox1;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    QTableWidget* DBGrid1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* TeThemeButton1;
    QPushButton* TeThemeButton2;
};

} // namespace ravik
