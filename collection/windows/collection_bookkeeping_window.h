#pragma once
// TForm94 "托收做账": the month's collection bookkeeping, held back while abnormal readings
// are unreviewed.
#include <QDialog>
#include <memory>

class QProgressBar;
class QPushButton;

namespace ravik {

class BillRowGrid;
class Db;

class TForm94 : public QDialog {
    Q_OBJECT
public:
    explicit TForm94(QWidget* parent = nullptr);
    ~TForm94() override;

    BillRowGrid* grid() const { return grid_; }
    QProgressBar* gauge() const { return gauge_; }
    void reloadAbnormalReadings();
    void skipCurrentRow(); // "强制跳过此户"
    void runBookkeeping(); // "做账"

private:
    std::unique_ptr<Db> db_;
    BillRowGrid* grid_;
    QProgressBar* gauge_;
    QPushButton* run_;
};

} // namespace ravik
