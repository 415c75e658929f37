#pragma once
// TForm30 "打印催收通知单" (bank-debit customers) and TForm300 "打印现金催收通知单" (cash
// customers): dunning notices of a route, paced one sheet per tick or printed at once for the
// marked rows ("选打").
#include "charging/dunning.h"
#include "core/db/db.h"
#include "printing/windows/batch_print_window.h"

#include <memory>
#include <optional>

class QLabel;
class QTableView;

namespace ravik {

class SelectionQueryModel;

class DunningWindow : public BatchPrintWindow {
    Q_OBJECT
public:
    ~DunningWindow() override;
    void setRoute(int route);       // SpinEdit3
    void toggleRow(int row);        // grid click
    void setRangeStart();           // N1 起始用户
    void setRangeEnd();             // N2 结束用户: marks the range
    void printMarked();             // SpeedItem8 选打
    QTableView* grid() const { return grid_; }
    int route() const;

protected:
    DunningWindow(DunningKind kind, const QString& className, const QString& caption, QWidget* parent);
    bool atEnd() const override;
    void printCurrent() override;
    void openReprint() override { printMarked(); }

private:
    void reloadRows();
    int current() const;
    ChargeRow rowAt(int i) const;
    // The listed row i as the database holds it now, or nullopt when it has left the list
    // (paid or sent to the bank since the list was loaded).
    std::optional<ChargeRow> listedNow(int i) const;

    DunningKind kind_;
    std::unique_ptr<Db> db_;
    QString dept_;
    DunningContext context_;
    int rangeStart_ = 0, rangeEnd_ = 0;
    NumberBox* route_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* printed_ = nullptr;
    QTableView* grid_ = nullptr;
    SelectionQueryModel* model_ = nullptr;
    int position_ = 0;
};

class TForm30 : public DunningWindow {
    Q_OBJECT
public:
    explicit TForm30(QWidget* parent = nullptr);
};

class TForm300 : public DunningWindow {
    Q_OBJECT
public:
    explicit TForm300(QWidget* parent = nullptr);
};

} // namespace ravik
