#pragma once
// The frame of every report window: its own connections, the office list, the period list (or a
// date picker), the result grid with coloured subtotal and total rows, and printing through a
// template with the title variable "报表标题".
#include "core/report/report_dataset.h"
#include "reports/report_frame.h"

#include <QDialog>
#include <QHash>
#include <functional>
#include <memory>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

namespace ravik {

struct ReportGridColumn {
    QString field;
    QString title;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool money = false; // shown through "0.00" whatever the field's name (see figureOfColumn)
};

// How a grid marks rows: rows whose `subtotalField` holds `subtotalLabel` or `totalField` "合计" take the
// frame's colours (the total wins); `alternate` paints every second row instead; `footer` adds a
// last row "合计" in red with the sum of every numeric column but the first.
struct GridStyle {
    QString subtotalField{};
    QString subtotalLabel = QStringLiteral("小计");
    QString totalField{};
    bool alternate = false;
    bool footer = false;
};

class ReportWindow : public QDialog {
    Q_OBJECT
public:
    enum class PeriodControl { List, DatePicker, None };
    ~ReportWindow() override;

    QComboBox* officeList() const { return officeBox_; }
    QComboBox* periodList() const { return periodBox_; }
    QTableWidget* grid() const { return grid_; }
    QString officeCode() const { return officeCode_; }

protected:
    // Opens the connections (the second one only when asked) and lays out the standard controls;
    // the window's own work starts in the subclass.
    ReportWindow(QWidget* parent, const char* className, const QString& caption, PeriodControl period,
                 bool secondConnection);

    Db& db() { return *db_; }
    Db& db2() { return db2_ ? *db2_ : *db_; }

    // Reads the operating offices, fills the list and shows the office with that code (no text
    // when it is not an operating office).
    void fillOfficeList(const QString& code);
    // The list can be changed only with right 14 and when `allowed`.
    void enableOfficeList(bool allowed = true);
    // The chosen office's code becomes the office code; the first entry or a typed text keeps it.
    void selectOffice(const QString& text);
    bool allOfficesChosen() const;
    QString officeText() const;
    // The title's office words: the list's text, but the computed office's name when the list
    // shows the all-offices entry.
    QString computedOfficeName() const;
    QString periodText() const;
    static QString periodTitle(const QString& period); // "2009年03月份"

    // Shows a statement's rows in the window's grid (or another one).
    void showRows(const QString& sql, const Binds& binds, const QList<ReportGridColumn>& columns, const GridStyle& style = {});
    void showRows(QTableWidget* grid, const QString& sql, const Binds& binds, const QList<ReportGridColumn>& columns,
                  const GridStyle& style = {});
    static QTableWidget* makeGrid(const char* name, QWidget* parent);

    // Runs work under the wait cursor with the windows kept painted (BusyWork); a failure reaches
    // the user as its message. False on failure.
    bool run(const std::function<void()>& work);

    // Loads 报表/<templateFile>, fills the named texts, answers "报表标题" with `title`, hands the
    // rows over under `dataset` and shows the preview. A missing template is reported.
    void printReport(const QString& templateFile, const QHash<QString, QString>& texts, const QString& title,
                     const QString& dataset, report::ReportDataset rows);
    void printReport(const QString& templateFile, const QHash<QString, QString>& texts, const QString& title,
                     QList<QPair<QString, report::ReportDataset>> datasets);

    static QString today();

    QVBoxLayout* sideLayout() const { return side_; }
    // The grid and its side panel; windows with tabs move it into their first tab.
    QWidget* framePage() const { return page_; }
    QVBoxLayout* topLayout() const { return top_; }

    QComboBox* officeBox_ = nullptr;
    QComboBox* periodBox_ = nullptr;
    QDateEdit* datePicker_ = nullptr;
    QGroupBox* periodGroup_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QPushButton* computeButton_ = nullptr;
    QPushButton* printButton_ = nullptr;
    QPushButton* exitButton_ = nullptr;
    QString officeCode_;
    QList<Office> offices_;

private:
    std::unique_ptr<Db> db_;
    std::unique_ptr<Db> db2_;
    QVBoxLayout* side_ = nullptr;
    QWidget* page_ = nullptr;
    QVBoxLayout* top_ = nullptr;
};

// Report datasets hand the table's own columns over (never rid).
report::ReportDataset datasetOf(Db& db, const QString& sql, const Binds& binds = {});

} // namespace ravik
