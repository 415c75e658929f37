#pragma once
// TREGSQL "数据库注册": the database lines of ryxo.ini (server, login, password, database type)
// and the creation of the database. The main program shows it when it cannot reach its
// database; tavrin shows it as its only window.
#include "core/config/ini_values.h"

#include <QDialog>
#include <QString>

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace ravik {

class TREGSQL : public QDialog {
    Q_OBJECT
public:
    explicit TREGSQL(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void RadioGroup1Click(int item);
    void TeThemeButton4Click(); // 保存
    void TeThemeButton3Click(); // 退出
    void TeThemeButton1Click(); // 创建数据库

    IniValues ini_; // as read; lines 4 to 14 go back unchanged
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QGroupBox* RadioGroup1;
    QButtonGroup* radioItems_;
    QPushButton* TeThemeButton4;
    QPushButton* TeThemeButton3;
    QPushButton* TeThemeButton1;
    bool centred_ = false;
};

} // namespace ravik
