#pragma once
// TForm24 "用户修改": edits the current bill row of the customer maintenance window, recomputes
// its charges on the form and, on "确认", checks, saves the row with its change-log row and says
// "修改成功" in a box that closes itself.
#include "accounts/windows/clipboard_menus.h"
#include "accounts/recalc_charges.h"
#include "core/db/db.h"
#include "core/text/money.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QVariantMap>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;

namespace ravik {

class TForm2;

class TForm24 : public QDialog {
    Q_OBJECT
public:
    // owner: the maintenance window whose current row is edited. Throws DbError.
    explicit TForm24(TForm2* owner, QWidget* parent = nullptr);
    ~TForm24() override;

    // The form's texts by control name, as the save reads them.
    QString boxText(const QString& name) const;
    void setBoxText(const QString& name, const QString& text);
    QWidget* box(const QString& name) const { return boxes_.value(name); }

    bool recalc();  // RecalcCharges on the form; false (and the message) when it stopped
    void confirm(); // "确认"
    bool CardAccepted = false;
    // The success box while it is open (tests watch it close itself).
    QPointer<QMessageBox> successBox;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void load(const QVariantMap& row);
    void typeOrSizeChanged(bool fromType);
    void useTypeChanged();
    void sanitationTypeChanged();
    void methodChanged();
    void bankChanged();
    void success();
    QList<QPair<QString, QString>> loggedEntries() const; // label, current text
    ChargeTexts chargeTexts() const;
    void showCharges(const ChargeTexts& t);

    std::unique_ptr<Db> db_;
    QPointer<TForm2> owner_;
    QVariantMap row_; // the row as stored when the form opened
    qint64 rid_ = -1;
    double loadedReading_ = 0;
    QString wfxzCode_, ceiling_;
    QStringList loadedValues_;
    QHash<QString, QWidget*> boxes_;
    QList<QWidget*> enterOrder_;
    QList<QWidget*> recalcOnEnter_, recalcOnKey_;
    ClipboardMenus clipboard_;
    bool loading_ = false;
};

// The registered opener: the form on the current row of the maintenance window that asks (or the
// one held by the main window); a database error is its message and opens nothing.
QWidget* openModification(QWidget* parent);

} // namespace ravik
