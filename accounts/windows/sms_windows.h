#pragma once
// TFormMESS "移动短信平台" and its five small windows: failed messages, sent messages, staging
// by office, the must-send group and the send buffer.
#include "core/db/db.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTableWidget;

namespace ravik {

class BillRowGrid;

class TFormMESS : public QDialog {
    Q_OBJECT
public:
    explicit TFormMESS(QWidget* parent = nullptr);
    ~TFormMESS() override;

    void search();
    void stageAll();      // 全部用户添加
    void stageQueried();  // 将查询户添加
    void stageOffice(const QString& officeCode); // from TFormmess3
    void clearAll();      // 清除所有用户
    void start();         // 确认启动发短信
    void writeFiles();    // 制短信文件
    void showWrongMobiles(); // 有错手机查询
    void filter();        // 条件查询
    void deleteCurrentStaged();
    void reloadStaging();
    QString message() const;

private:
    void showCustomers(const QList<QVariantMap>& rows);
    bool ready(const QString& question);

    std::unique_ptr<Db> db_;
    BillRowGrid* DBGrid1;  // customers
    BillRowGrid* DBGrid2;  // staged rows
    QComboBox* ComboBox1; // 查询
    QGroupBox* GroupBox2; // 短信内容
    QPlainTextEdit* Memo1;
    QLabel* CustomerCount;
    QLabel* StagedCount;
    QProgressBar* ProgressBar1;
};

class TFormmess1 : public QDialog {
    Q_OBJECT
public:
    TFormmess1(Db& db, QWidget* parent = nullptr);
};

class TFormmess2 : public QDialog {
    Q_OBJECT
public:
    TFormmess2(Db& db, QWidget* parent = nullptr);
};

class TFormmess3 : public QDialog {
    Q_OBJECT
public:
    TFormmess3(Db& db, TFormMESS* owner);
};

class TFormmess4 : public QDialog {
    Q_OBJECT
public:
    TFormmess4(Db& db, QWidget* parent = nullptr);
};

class TFormmess5 : public QDialog {
    Q_OBJECT
public:
    TFormmess5(Db& db, QWidget* parent = nullptr);
};

} // namespace ravik
