#pragma once
// TForm966 "单位托收统计报表": the department's unit-collection and VAT-invoice accounts with
// their count, volumes and amount.
#include <QDialog>
#include <memory>

class QLabel;
class QRadioButton;

namespace ravik {

class BillRowGrid;
class Db;

class TForm966 : public QDialog {
    Q_OBJECT
public:
    explicit TForm966(QWidget* parent = nullptr);
    ~TForm966() override;

    void BitBtn1Click(); // 搜索

private:
    std::unique_ptr<Db> db_;
    QList<QRadioButton*> kinds_; // 全部, 单位托收, 开增值税
    QList<QLabel*> values_;      // 用户总数, 本月用水方数, 应收金额, 应收水量
    BillRowGrid* DBGrid1;
};

} // namespace ravik
