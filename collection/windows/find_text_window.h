#pragma once
// TForm342 "查找内容": the search text of the receipt screen; Enter closes it.
#include <QDialog>

class QLineEdit;

namespace ravik {

class TForm342 : public QDialog {
    Q_OBJECT
public:
    explicit TForm342(QWidget* parent = nullptr);
    QLineEdit* textBox() const { return text_; }
    QString text() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QLineEdit* text_;
};

} // namespace ravik
