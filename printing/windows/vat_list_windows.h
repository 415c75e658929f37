#pragma once
// The VAT customers' (SKFS 4) collection items of the month with their count and water amount,
// listed and printed from "报表/增值票清单.FR3": TForm866 the items through banks other than the
// credit cooperative not yet returned, TForm8666 the cooperative's items (ZRYH "510").
#include "core/db/db.h"
#include "printing/month_range.h"

#include <QDialog>
#include <memory>

class QLabel;
class QTableView;

namespace ravik {
class BillRowModel;
struct PagedListQuery;
}

namespace ravik {

class Db;

namespace vat_lists {

struct Totals {
    QString count = QStringLiteral("0");
    QString amount = QStringLiteral("0.00");
};
Totals LoadTotals(Db& db, const DocumentMonth& month, bool cooperative);
// The list query; ordered by document number when `ordered`.
QString ListSql(const DocumentMonth& month, bool cooperative, bool ordered);
// The same list for the window, read a page at a time, in the same order.
PagedListQuery PagedList(Db& db, const DocumentMonth& month, bool cooperative, bool ordered);
Binds ListBinds(Db& db, const DocumentMonth& month);

} // namespace vat_lists

class VatListDialog : public QDialog {
    Q_OBJECT
public:
    ~VatListDialog() override;
    void print();   // SpeedItem9 打印
    void preview(); // SpeedItem8 预览
    QString countText() const;
    QString amountText() const;

protected:
    VatListDialog(const QString& className, const QString& caption, bool cooperative, QWidget* parent);

private:
    void run(bool toPreview);
    std::unique_ptr<Db> db_;
    bool cooperative_;
    DocumentMonth month_;
    BillRowModel* model_ = nullptr;
    QTableView* grid_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* amount_ = nullptr;
};

// TForm866 "增值税票清单": VAT items through other banks, not yet returned.
class TForm866 : public VatListDialog {
    Q_OBJECT
public:
    explicit TForm866(QWidget* parent = nullptr);
};

// TForm8666 "信社增值税票清单": the credit cooperative's VAT items.
class TForm8666 : public VatListDialog {
    Q_OBJECT
public:
    explicit TForm8666(QWidget* parent = nullptr);
};

} // namespace ravik
