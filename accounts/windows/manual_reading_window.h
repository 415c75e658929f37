#pragma once
// TFORM998 "抄表输入": the reader's sheet of one route typed in row by row; Enter stores the
// reading of the current row and moves to the next.
#include "core/db/db.h"

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace ravik {

class BillRowGrid;

class TFORM998 : public QDialog {
    Q_OBJECT
public:
    explicit TFORM998(QWidget* parent = nullptr);
    ~TFORM998() override;

    void chooseRoute(int route);
    void saveReading(); // Enter in the reading box

private:
    void showCurrent();

    std::unique_ptr<Db> db_;
    QTreeWidget* TreeView1;
    BillRowGrid* DBGrid1;
    QLabel* NameLabel;
    QLabel* MeterLabel;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QPushButton* TeThemeButton1;
};

} // namespace ravik
