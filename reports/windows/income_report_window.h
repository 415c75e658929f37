/*
 * Declares a dialog that owns its database connection, keeps one income sheet by value, and finds
 * its line edits by name through a hash.
 */
#pragma once
// 营业厅收入月报表: the monthly income report sheet of an office or of the whole company.
#include "reports/income_report.h"

#include <QDialog>
#include <QHash>
#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace ravik {

class NumberBox;

class TForm1144 : public QDialog {
    Q_OBJECT
public:
    explicit TForm1144(QWidget* parent = nullptr);
    ~TForm1144() override;
    QString officeCode() const { return officeCode_; }
    // QHash returns a default value for an absent key, so an unknown name gives a null pointer and
    // callers must test it.
    QLineEdit* field(const QString& name) const { return edits_.value(name); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* edit(const char* name, bool readOnly);
    void showSheet();
    void readSheet();
    void refreshTotals();
    void officeChosen(const QString& text);
    void compute();
    void save();
    void print();

    // Members go before the QDialog base deletes its child widgets, so no child may use this
    // connection while being destroyed.
    std::unique_ptr<Db> db_;
    IncomeSheet sheet_;
    QString officeCode_;
    // The hash holds plain pointers, so removing an entry deletes no edit.
    QHash<QString, QLineEdit*> edits_;
    QLabel* title_ = nullptr;
    QWidget* speedBarFirst_ = nullptr; // where the focus goes when the window opens
    QComboBox* officeBox_ = nullptr;
    NumberBox* number_ = nullptr;
    NumberBox* year_ = nullptr;
    NumberBox* month_ = nullptr;
    QDateEdit* reportDate_ = nullptr;
    QPlainTextEdit* remarks_ = nullptr;
    QPlainTextEdit* footnote_ = nullptr;
};

} // namespace ravik
