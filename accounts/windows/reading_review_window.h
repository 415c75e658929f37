#pragma once
// The two review windows of one design: TForm55 "导常表处理" (abnormal meters) and TForm279
// "换表处理" (changed meters), with their edit dialogs TForm278 "异常表修改" and TForm276 "换表修改".
#include "accounts/reading_review.h"

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace ravik {

class BillRowGrid;

class ReadingReviewWindow : public QDialog {
    Q_OBJECT
public:
    ReadingReviewWindow(ReviewKind kind, QWidget* parent);
    ~ReadingReviewWindow() override;

    void chooseRoute(int route);
    void edit();    // 更改
    void confirm(); // 确认
    void restore(); // 恢复至未处理前
    void print();   // 打印, abnormal meters only
    void showHistory();
    int route() const { return route_; }

private:
    void show(const QList<QVariantMap>& rows);

    ReviewKind kind_;
    int route_ = 1;
    std::unique_ptr<Db> db_;
    QTreeWidget* TreeView1;
    BillRowGrid* DBGrid1;
};

class TForm55 : public ReadingReviewWindow {
    Q_OBJECT
public:
    explicit TForm55(QWidget* parent = nullptr) : ReadingReviewWindow(ReviewKind::Abnormal, parent) {}
};

class TForm279 : public ReadingReviewWindow {
    Q_OBJECT
public:
    explicit TForm279(QWidget* parent = nullptr) : ReadingReviewWindow(ReviewKind::MeterChange, parent) {}
};

// The edit dialog: corrects the reading and the old-meter volume of the parent's current row.
class ReviewEditDialog : public QDialog {
    Q_OBJECT
public:
    ReviewEditDialog(ReviewKind kind, Db& db, const QVariantMap& row, QWidget* parent);
    void save(); // 确认
    QVariantMap saved() const { return saved_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    Db& db_;
    QVariantMap row_; // as the list holds it
    QVariantMap saved_;
    QLineEdit* Edit1; // 本月行至
    QLineEdit* Edit2; // 换表水量
    QPushButton* TeThemeButton1;
    QPushButton* TeThemeButton2;
};

} // namespace ravik
