#pragma once
// TForm311101 "生成信社托收发送文件": writes the month's cooperative documents still out into
// the send file, copies it for the cooperative and prints the file-name sheet.
#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;

namespace ravik {

class BillRowGrid;
class Db;

class TForm311101 : public QDialog {
    Q_OBJECT
public:
    explicit TForm311101(QWidget* parent = nullptr);
    ~TForm311101() override;
    QLineEdit* countBox() const { return edit1_; }
    BillRowGrid* grid() const { return grid_; }
    QString waitingText() const;  // Label3
    QString amountText() const;   // Label5
    void writeFile();             // "生成网扣文件"

private:
    void reload();

    std::unique_ptr<Db> db_;
    QLabel* label3_;
    QLabel* label5_;
    QLineEdit* edit1_;
    QComboBox* drive_;
    BillRowGrid* grid_;
};

} // namespace ravik
