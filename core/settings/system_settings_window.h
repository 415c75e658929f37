#pragma once
// TForm63 "系统设置": the department's late-fee and shutdown settings and four options of this
// workstation kept in ryxo.ini.
#include <QDialog>
#include <array>
#include <memory>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace ravik {

class Db;

class TForm63 : public QDialog {
    Q_OBJECT
public:
    explicit TForm63(QWidget* parent = nullptr);
    ~TForm63() override;

private:
    void saveClicked();

    std::unique_ptr<Db> db_;
    QLineEdit* maskEdit2_;
    QLineEdit* edit9_;
    QLineEdit* edit12_;
    std::array<QCheckBox*, 4> feeBoxes_{};
    QCheckBox* checkBox6_;
    QCheckBox* checkBox7_;
    QCheckBox* checkBox8_;
    QRadioButton* station1_;
    QRadioButton* station2_;
};

} // namespace ravik
