#pragma once
// TForm31 "营业收费": the counter screen of one counter station. Finds bill rows, checks that
// the current one may be paid, opens the payment dialogs and keeps the station's basket.
#include "charging/counter_station.h"
#include "core/db/db.h"
#include "printing/charge_row.h"

#include <QWidget>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QToolButton;
class QWidget;

namespace ravik {

class SelectionQueryModel;

class TForm31 : public QWidget {
    Q_OBJECT
public:
    explicit TForm31(QWidget* parent = nullptr);
    ~TForm31() override;

    // The station state the payment dialogs read and advance.
    CounterStation& station() { return station_; }
    int openingMonth() const { return openingMonth_; }
    Db& db() { return *db_; }
    bool hasCurrentRow() const;
    ChargeRow currentRow() const; // as the list shows it
    // The current row as the database holds it now; the list is refreshed when it shows the row
    // otherwise. nullopt (and the list refreshed) when the row is gone.
    std::optional<ChargeRow> rereadCurrentRow();
    void reloadList(); // the list's statement again (after a payment)
    void focusSearch();

    void search();               // SpeedItem4, Enter in ComboBox1
    void showNeighbourhood();    // DBGridEh1 double-click
    void pay();                  // SpeedItem9 收费
    void addToBasket();          // BitBtn1
    void deleteFromBasket();     // BitBtn2
    void toggleBasket();         // SpeedItem2 多户收费
    void hideBasket();           // BitBtn3 隐藏
    void recountBasket();
    QString basketTable() const { return station_.basketTable(); }
    QString basketTotalText() const;
    // After a basket payment: the list's search again, the basket reopened, counters "0".
    void basketPaid();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void runList(const QString& sql, const Binds& binds, const QString& keepMeter = {});
    void openBasket();
    void openRegistered(const char* className);
    static QString goneMessage();

    std::unique_ptr<Db> db_;
    QString dept_;
    CounterStation station_;
    int openingMonth_ = 1;
    QString listSql_;
    Binds listBinds_;
    QComboBox* search_ = nullptr;
    QTableView* grid_ = nullptr;
    SelectionQueryModel* model_ = nullptr;
    QWidget* basketPanel_ = nullptr;
    QTableView* basketGrid_ = nullptr;
    SelectionQueryModel* basketModel_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* sum_ = nullptr;
    QToolButton* pay_ = nullptr;
    QToolButton* multi_ = nullptr;
    QPushButton* add_ = nullptr;
    bool basketMoved_ = false;
};

} // namespace ravik
