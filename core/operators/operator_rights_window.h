#pragma once
// TForm16 "设置操作员权限": an operator's 15 rights and the system-wide ID-card switch.
#include <QDialog>
#include <array>
#include <memory>

class QCheckBox;
class QComboBox;

namespace ravik {

class Db;

class TForm16 : public QDialog {
    Q_OBJECT
public:
    explicit TForm16(QWidget* parent = nullptr);
    ~TForm16() override;

private:
    void operatorChosen(const QString& name);
    void saveClicked();

    std::unique_ptr<Db> db_;
    QComboBox* comboBox1_;
    std::array<QCheckBox*, 15> boxes_{};
};

} // namespace ravik
