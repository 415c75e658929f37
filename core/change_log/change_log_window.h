#pragma once
// TRZ "系统操作日志": reads the change log by day, date range, change type, free text or meter.
#include "core/db/db.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ravik {

class BillRowGrid;
struct PagedListQuery;

class TRZ : public QDialog {
    Q_OBJECT
public:
    explicit TRZ(QWidget* parent = nullptr);
    ~TRZ() override;

    void query();      // "查询"
    void searchLike(); // the search button of "类似查询"

protected:
    void done(int result) override; // every way of closing clears LogMeterNo

private:
    void showList(const PagedListQuery& q);
    void showCurrentText();

    std::unique_ptr<Db> db_;
    QDateEdit* DateTimePicker1;
    QDateEdit* DateTimePicker2;
    QComboBox* ComboBox1;
    QLineEdit* Edit1;
    QPushButton* SearchButton;
    QPushButton* TeThemeButton1; // 查询
    QPushButton* TeThemeButton2; // 退出
    BillRowGrid* DBGrid1; // its view is DBGrid1
    QPlainTextEdit* Memo1;
};

} // namespace ravik
