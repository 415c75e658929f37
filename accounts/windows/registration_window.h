/*
 * Declares the registration form as a single QWidget that owns its database handle and clipboard
 * menus and reaches its input boxes through plain pointers. The two button handlers, the menu
 * refresh and the menu accessor are public, while building the panes, reacting to changed boxes
 * and collecting the input stay private. form() is const and hands the input back as a separate
 * RegistrationForm value.
 */
#pragma once
// TForm11 "登记新用户": registers a new customer with its meter, keeping every box after a save
// so a run of similar customers needs only a few changes; prints the meter card front.
#include "accounts/windows/clipboard_menus.h"
#include "core/db/db.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ravik {

class NumberBox;
// The forward declaration is enough to declare form(), but code that defines or calls it needs the
// full struct.
struct RegistrationForm;

class TForm11 : public QWidget {
    Q_OBJECT
public:
    explicit TForm11(QWidget* parent = nullptr);
    ~TForm11() override;

    void TeThemeButton1Click(); // 确认
    void TeThemeButton3Click(); // 打印
    void RefreshClipboardMenus();
    // The reference points into this window, so it must not be kept after the window is destroyed.
    ClipboardMenus& clipboardMenus() { return menus_; }
    bool CardAccepted = false;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    QWidget* buildLeft();
    QWidget* buildRight();
    void fillLists();
    void customerTypeChanged();
    void meterSizeChanged();
    void waterUseChanged();
    void sanitationTypeChanged();
    void paymentMethodChanged();
    void readingChanged();
    void readingEntered();
    RegistrationForm form() const;
    bool applyAmount(const QString& zeroText);

    // Members are destroyed in reverse order, so menus_ goes before db_, and both go before
    // QWidget deletes its remaining child widgets.
    std::unique_ptr<Db> db_;
    ClipboardMenus menus_;
    QString sanitationCode_ = QStringLiteral("0"); // the kept sanitation-fee type code
    bool frameHooked_ = false;

    // These pointers have no initialiser, so none may be read before it has been assigned.
    QLineEdit* Edit10; // 水表编号
    NumberBox* SpinEdit1;
    QLineEdit* Edit1;
    QLineEdit* ComboEdit3;
    QLineEdit* Edit3;
    QLineEdit* ComboEdit2;
    QLineEdit* Edit4;
    QLineEdit* Edit11;
    QComboBox* ComboBox3;
    QComboBox* ComboBox7;
    QLineEdit* Edit5;
    QLineEdit* ComboEdit1;
    QLineEdit* Edit7;
    QLineEdit* Edit12;
    QLineEdit* Edit8;
    QLineEdit* Edit9;
    QLineEdit* Edit6;
    QComboBox* ComboBox1;
    QComboBox* ComboBox4;
    QComboBox* ComboBox2;
    QComboBox* ComboBox5;
    QDateEdit* DateEdit2;
    QDateEdit* DateEdit1;
    QLabel* Label27;
    QComboBox* ComboBox6;
    QComboBox* ComboBox8;
    QLabel* Label32;
    QLabel* Label30;
    QLabel* Label31;
    QLabel* Label33;
    QLabel* Label34;
    QPushButton* MobileCount;
    QPushButton* AccountCount;
    QPushButton* TeThemeButton1;
    QPushButton* TeThemeButton2;
    QPushButton* TeThemeButton3;
};

} // namespace ravik
