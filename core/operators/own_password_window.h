#pragma once
// TForm408: the logged-in operator changes his own password.
#include <QDialog>
#include <memory>

class QLineEdit;

namespace ravik {

class Db;

class TForm408 : public QDialog {
    Q_OBJECT
public:
    explicit TForm408(QWidget* parent = nullptr);
    ~TForm408() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void confirmClicked();

    std::unique_ptr<Db> db_;
    QLineEdit* edit3_;
    QLineEdit* edit4_;
};

} // namespace ravik
