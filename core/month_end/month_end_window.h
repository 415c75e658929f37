/*
 * Holds the connection and the late-fee settings from construction until the dialog is destroyed,
 * so every attempt made in it uses the same pair.
 */
#pragma once
// TForm38 "数据结转": the month-end carry-forward.
#include "core/month_end/month_end.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QProgressBar;
class QPushButton;

namespace ravik {

class Db;

class TForm38 : public QDialog {
    Q_OBJECT
public:
    explicit TForm38(QWidget* parent = nullptr);
    ~TForm38() override;

private:
    void carryClicked();

    std::unique_ptr<Db> db_;
    MonthEndSettings settings_;
    QProgressBar* gauge1_;
    QCheckBox* checkBox1_;
    QPushButton* carryButton_;
};

} // namespace ravik
