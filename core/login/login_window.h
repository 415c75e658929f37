#pragma once
// TRxLoginForm "系统登陆": the login window shown while the main window is being built.
#include "core/login/login_service.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ravik {

class TRxLoginForm : public QDialog {
    Q_OBJECT
public:
    // ctx receives the login values on confirmation; splash is closed once the lists are filled.
    TRxLoginForm(AppContext& ctx, QWidget* splash = nullptr, QWidget* parent = nullptr);
    ~TRxLoginForm() override;

    // The creation steps: reads ryxo.ini, connects, fills the lists, offers the server's clock.
    // False when the database could not be reached: the set-up form has been shown and the
    // login ends as cancelled.
    bool prepare();

    LoginService& service() { return service_; }

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void departmentChanged();
    void confirmClicked();
    void fillOperators();

    AppContext& ctx_;
    QPointer<QWidget> splash_;
    LoginService service_;
    QLabel* RxLabel4;
    QComboBox* ComboBox1;
    QLineEdit* Edit1;
    QComboBox* ComboBox2;
    QPushButton* TeThemeButton3;
    QPushButton* TeThemeButton4;
};

} // namespace ravik
