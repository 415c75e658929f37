#pragma once
// TForm699 "委邮凭证打印": prints the month's collection vouchers not yet printed, one per tick
// while the printer queue is empty, and marks each document printed.
#include "collection/collection_store.h"
#include "printing/windows/batch_print_window.h"

#include <QDate>
#include <memory>

class QLabel;

namespace ravik {

class Db;

class TForm699 : public BatchPrintWindow {
    Q_OBJECT
public:
    explicit TForm699(QWidget* parent = nullptr);
    ~TForm699() override;
    QString totalText() const;   // Label4
    QString printedText() const; // Label6
    const CollectionPeriod& month() const { return month_; }
    QDate created() const { return created_; }

protected:
    bool atEnd() const override;
    void printCurrent() override;
    void openReprint() override;

private:
    std::unique_ptr<Db> db_;
    QDate created_;
    CollectionPeriod month_;
    QList<qint64> documents_;
    int at_ = 0;
    QLabel* label4_;
    QLabel* label6_;
};

} // namespace ravik
