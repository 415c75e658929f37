#pragma once
// The box for a number a clerk types: a count or a document number (whole), money (two
// decimals) or a volume (the decimals typed). Nothing typed is lost without a word:
// - a character that never belongs in a number (a letter, a blank, a second ".") is refused at
//   the key, and a notice under the box says what the box takes;
// - a "." in a whole-number box, more decimals than the box keeps, or a whole number outside the
//   box's range stays as typed, in red, with the notice; the box then holds no number, and the
//   window that uses it refuses it by name (refusal()), leaving the text for the clerk to mend.
// Up and Down step a whole-number box, as the spin button beside it does (numberWithSpin).
#include <QLineEdit>
#include <QPointer>
#include <optional>

class QLabel;

namespace ravik {

class Money;

class NumberBox : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kAnyDecimals = -1; // a volume: as many decimals as typed

    // decimals: how many the box keeps (0: a whole number).
    explicit NumberBox(int decimals = 0, QWidget* parent = nullptr);
    NumberBox(const QString& text, int decimals, QWidget* parent = nullptr);

    int decimals() const { return decimals_; }
    // Whole-number boxes: the numbers taken (a negative minimum lets "-" be typed).
    void setRange(qint64 minimum, qint64 maximum);
    qint64 minimum() const { return minimum_; }
    qint64 maximum() const { return maximum_; }
    // Decimal boxes: whether "-" may be typed (not at first).
    void setNegativeAllowed(bool allowed);
    void setSingleStep(int step) { step_ = step; }
    int singleStep() const { return step_; }

    // The number in the box; nullopt when it is empty or holds what the box does not take.
    std::optional<double> number() const;
    std::optional<qint64> whole() const;
    std::optional<Money> money() const;

    // As a spin box has it (whole-number boxes): the last whole number the box held in range;
    // setValue shows a number and stepBy moves it by steps × singleStep within the range.
    int value() const { return int(value_); }
    void setValue(qint64 value);
    void stepBy(int steps);

    // What the box does not take in its text ("只能输入整数"); empty when it takes it, or the box
    // is empty or holds a number only half typed ("-", ".").
    QString problem() const;
    // The message a window shows when it cannot use the box: "手续费必须是整数！".
    QString refusal(const QString& name) const;
    // The notice shown under the box now; empty when none shows.
    QString notice() const;

    // Wide enough for the box's largest number, as a spin box is, so a crowded row never cuts it.
    QSize minimumSizeHint() const override;

signals:
    // Whole-number boxes: the text became another whole number in range.
    void valueChanged(int value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void textEdited();
    void keyRefused();
    void showNotice(const QString& text);
    void hideNotice();
    void paintProblem(bool problem);
    QString takes() const; // "只能输入整数", "只能输入数字", "最多两位小数"

    int decimals_;
    bool negative_ = false;
    qint64 minimum_;
    qint64 maximum_;
    int step_ = 1;
    qint64 value_ = 0;
    bool painted_ = false;
    QPointer<QLabel> notice_;
};

// A whole-number box and a ▲/▼ pair beside it (▲ named spinName, ▼ spinName + "Down"): ▲ adds
// the box's step, ▼ takes it away. The box may be a plain line edit holding a document number.
QWidget* numberWithSpin(QLineEdit* edit, const char* spinName, QWidget* parent);
// The ▲/▼ pair alone, for a form that places the box itself.
QWidget* spinButtons(QLineEdit* edit, const char* spinName, QWidget* parent);

} // namespace ravik
