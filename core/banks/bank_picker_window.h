#pragma once
// TForm311 "银行资料": the bank picker of the customer modification form. It lists the banks
// that take savings debits (fixed by code); clearing "银行储蓄划款" lists every bank by name.
// A double click, or Enter on the current row, hands the bank's name over and closes the picker.
#include <QDialog>
#include <QStringList>
#include <memory>

class QCheckBox;
class QLineEdit;
class QTableWidget;

namespace ravik {

class Db;

// The codes of the savings-debit banks; at opening 998 is offered as well.
QStringList SavingsDebitBankCodes(bool atOpening);
// Bank names in list order: the savings-debit banks (database order) or, with savingsOnly
// false, every bank ordered by name.
QStringList PickerBankNames(Db& db, bool savingsOnly, bool atOpening = false);

class TForm311 : public QDialog {
    Q_OBJECT
public:
    explicit TForm311(QWidget* parent = nullptr);
    ~TForm311() override;

    QStringList bankNames() const { return names_; }
    QString chosenBank() const { return chosen_; } // empty unless a bank was double-clicked
    QCheckBox* savingsBox() const { return savings_; }
    QTableWidget* grid() const { return grid_; }

    // Picks a row as a double click does: the name is handed over and the picker closes.
    void pickRow(int row);

    // Opens the picker modally; a double-clicked bank's name is put into box (whose own change
    // handling then runs). Answers whether a bank was chosen.
    static bool pickInto(QLineEdit* box, QWidget* parent = nullptr);

signals:
    void bankChosen(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill(bool savingsOnly, bool atOpening);

    std::unique_ptr<Db> db_;
    QCheckBox* savings_;
    QTableWidget* grid_;
    QStringList names_;
    QString chosen_;
};

} // namespace ravik
