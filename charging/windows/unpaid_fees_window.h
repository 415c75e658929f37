#pragma once
// TForm13 "未交水费用户查询": unpaid water fees of the current month, of a past month and by
// water-use type, for one office or all of them.
#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace ravik {

class BillRowGrid;
class Db;
class NumberBox;

class TForm13 : public QDialog {
    Q_OBJECT
public:
    explicit TForm13(QWidget* parent = nullptr);
    ~TForm13() override;

    void ComboBoxChange();      // first page's office
    void TeThemeButton3Click(); // 统计 (past month)
    void ComboBox3Change();     // second page's office: the department only
    void ComboBox4Change();     // third page's office, then the sums by type

    QString department() const { return department_; } // the office the window works for

private:
    bool chooseOffice(const QString& text);
    void fillFirstPage();

    std::unique_ptr<Db> db_;
    QString department_;

    QTabWidget* PageControl1;
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QComboBox* ComboBox3;
    QComboBox* ComboBox4;
    NumberBox* SpinEdit1;
    BillRowGrid* DBGrid1;
    BillRowGrid* DBGrid2;
    BillRowGrid* DBGrid3;
    QList<QLabel*> firstValues_;  // 合计户数, 欠费水量, 纯水费金额, 总金额
    QList<QLabel*> secondValues_; // 合计户数, 当月水量, 当月水费, 所有欠费户数, 所有欠水量, 所有欠费金额
    QPushButton* TeThemeButton3;
};

} // namespace ravik
