#pragma once
// TForm20 "生成银行划款文件": writes the direct-debit file of the chosen bank, undoes a whole
// sending of the department, and checks account numbers of a bank's debit customers.
#include "collection/debit_files.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace ravik {

class Db;

class TForm20 : public QDialog {
    Q_OBJECT
public:
    explicit TForm20(QWidget* parent = nullptr);
    ~TForm20() override;

    void ComboBox1Change();      // a bank was chosen (or typed)
    void TeThemeButton5Click();  // 确认生成文件
    void TeThemeButton3Click();  // 数据全部返回
    void TeThemeButton1Click();  // 查询: account length
    void TeThemeButton4Click();  // 查询: first character

    QComboBox* bankBox() const { return ComboBox1; }

private:
    void showTotals(const WaitingTotals& totals, bool resetFirst);
    void reread(const DebitSelection& selection, bool resetLabels);
    void refreshCounts();
    void fillCheck(const QList<AccountCheckRow>& rows);
    QString currentBankCode() const;
    bool writeOne(DebitFormat format);
    void askAboutGoneFiles();

    std::unique_ptr<Db> db_;
    QList<DebitBank> banks_;
    int currentBank_ = -1;       // the bank whose rows the window lists
    DebitSelection selection_;   // what the row list holds

    QComboBox* ComboBox1;
    QLabel* Label3;
    QLabel* Label5;
    QLineEdit* Edit1;
    QComboBox* DriveComboBox1;
    QCheckBox* CheckBox1;
    QLineEdit* Edit5;
    QProgressBar* Gauge1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLineEdit* Edit6;
    QLineEdit* Edit7;
    QLineEdit* Edit8;
    QLineEdit* Edit9;
    QTableWidget* DBGrid1;
    QPushButton* TeThemeButton1;
    QPushButton* TeThemeButton2;
    QPushButton* TeThemeButton3;
    QPushButton* TeThemeButton4;
    QPushButton* TeThemeButton5;
};

} // namespace ravik
