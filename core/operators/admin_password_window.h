/*
 * Declares a form of two password boxes with its own connection; confirmClicked is the step that
 * accepts it.
 */
#pragma once
// TForm67 "更改系统管理员密码".
#include <QDialog>
#include <memory>

class QLineEdit;

namespace ravik {

class Db;

class TForm67 : public QDialog {
    Q_OBJECT
public:
    explicit TForm67(QWidget* parent = nullptr);
    ~TForm67() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void confirmClicked();

    std::unique_ptr<Db> db_;
    QLineEdit* edit1_;
    QLineEdit* edit2_;
};

} // namespace ravik
