#pragma once
// TForm34: the administrator gate in front of the operator maintenance window.
#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ravik {

class Db;

class TForm34 : public QDialog {
    Q_OBJECT
public:
    explicit TForm34(QWidget* parent = nullptr);
    ~TForm34() override;

    // True while the database has no administrator password: the gate asks for a new one twice.
    bool settingFirstPassword() const { return firstPassword_; }

private:
    void edit1Return();
    void confirmClicked();
    void openMaintenance();

    std::unique_ptr<Db> db_;
    bool firstPassword_ = false;
    QLineEdit* edit1_;
    QLineEdit* edit2_;
    QLabel* label1_;
    QLabel* label2_;
    QPushButton* okButton_;
};

} // namespace ravik
