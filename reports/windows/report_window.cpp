/*
 * Builds the common frame of a report dialog and does the shared work of listing offices, filling
 * grids and printing. The constructor leaves the office list empty and the compute and print
 * buttons unconnected, so a subclass must call fillOfficeList and connect them. A subclass does
 * its database work inside run, which turns a UserError into a message and false, so that it can
 * stop before showing rows. officeCode_ is the office to compute and can differ from the list's
 * text, because choosing all offices does not change it.
 */
#include "reports/windows/report_window.h"

#include "core/app_context.h"
#include "core/operators/form_helpers.h"
#include "core/platform/clock.h"
#include "core/report/report.h"
#include "core/text/figures.h"
#include "core/text/number_format.h"
#include "core/ui/month_list.h"
#include "core/ui/busy_work.h"
#include "core/ui/prompter.h"
#include "core/ui/query_table.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ravik {

namespace {

// A column marked as money shows cents even under a name of its own; a price keeps its decimals.
Figure figureOf(const ReportGridColumn& c)
{
    const Figure f = figureOfColumn(c.field);
    return c.money && f != Figure::Price ? Figure::Money : f;
}

} // namespace

ReportWindow::ReportWindow(QWidget* parent, const char* className, const QString& caption, PeriodControl period,
                           bool secondConnection)
    : QDialog(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
{
    // Without the second connection db2() falls back to the first, so callers need no test.
    if (secondConnection)
        db2_ = std::make_unique<Db>(appContext().ConnectionCopy);
    setObjectName(QString::fromLatin1(className));
    setWindowTitle(caption);
    officeCode_ = appContext().DepartmentCode;

    page_ = new QWidget(this);
    grid_ = makeGrid("DBGrid1", page_);

    side_ = new QVBoxLayout;
    // With None the period group, both period controls and the compute button stay null, so such a
    // subclass must not use them.
    if (period != PeriodControl::None) {
        auto* periodGroup = periodGroup_ = new QGroupBox(QStringLiteral("历史统计月份"), page_);
        auto* pl = new QVBoxLayout(periodGroup);
        if (period == PeriodControl::List) {
            periodBox_ = new QComboBox(periodGroup);
            periodBox_->setObjectName(QStringLiteral("ComboBox1"));
            periodBox_->setEditable(true);
            pl->addWidget(periodBox_);
        } else {
            datePicker_ = new QDateEdit(Clock::instance().today(), periodGroup);
            datePicker_->setObjectName(QStringLiteral("DateTimePicker1"));
            datePicker_->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
            datePicker_->setCalendarPopup(true);
            pl->addWidget(datePicker_);
        }
        computeButton_ = forms::button(QStringLiteral("统计"), "TeThemeButton3", periodGroup);
        pl->addWidget(computeButton_);
        side_->addWidget(periodGroup);
    }
    auto* officeGroup = new QGroupBox(QStringLiteral("所属部门"), page_);
    auto* ol = new QVBoxLayout(officeGroup);
    officeBox_ = new QComboBox(officeGroup);
    officeBox_->setObjectName(QStringLiteral("ComboBox2"));
    officeBox_->setMinimumWidth(160);
    ol->addWidget(officeBox_);
    side_->addWidget(officeGroup);
    side_->addStretch();
    printButton_ = forms::button(QStringLiteral("打印"), "TeThemeButton1", page_);
    exitButton_ = forms::button(QStringLiteral("退出"), "TeThemeButton2", page_);
    side_->addWidget(printButton_);
    side_->addWidget(exitButton_);

    auto* layout = new QHBoxLayout(page_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid_, 1);
    layout->addLayout(side_);
    top_ = new QVBoxLayout(this);
    top_->addWidget(page_);

    connect(exitButton_, &QPushButton::clicked, this, &QDialog::reject);
    // Only a user's choice fires textActivated. Code that changes the list must set officeCode_
    // itself.
    connect(officeBox_, &QComboBox::textActivated, this, [this](const QString& text) { selectOffice(text); });
    if (periodBox_)
        FillMonthList(periodBox_);
}

ReportWindow::~ReportWindow() = default;

void ReportWindow::fillOfficeList(const QString& code)
{
    offices_ = ReadOffices(*db_);
    // Clearing and refilling would otherwise announce index changes to anything connected to the
    // box. The block lasts until the function returns.
    const QSignalBlocker block(officeBox_);
    officeBox_->clear();
    officeBox_->addItem(QString::fromUtf8(kAllOffices));
    // Stays -1 for an unknown code, which leaves the box without text. The all-offices entry holds
    // index 0, so the third office read gets index 3: the box then counts 4 entries, less one.
    int current = -1;
    for (const Office& o : offices_) {
        officeBox_->addItem(o.name);
        if (o.code == code)
            current = officeBox_->count() - 1;
    }
    officeBox_->setCurrentIndex(current);
}

void ReportWindow::enableOfficeList(bool allowed) { officeBox_->setEnabled(allowed && appContext().right(14)); }

void ReportWindow::selectOffice(const QString& text)
{
    // Offices are matched by name, so of two with the same name the first one's code is taken. A
    // text that matches none leaves officeCode_ alone.
    for (const Office& o : offices_) {
        if (o.name == text) {
            officeCode_ = o.code;
            return;
        }
    }
}

bool ReportWindow::allOfficesChosen() const { return officeBox_->currentText() == QString::fromUtf8(kAllOffices); }

QString ReportWindow::officeText() const { return officeBox_->currentText(); }

QString ReportWindow::computedOfficeName() const
{
    if (!allOfficesChosen())
        return officeText();
    // Works because selectOffice keeps the last real office: with all offices shown and
    // officeCode_ still naming one, that office's name is returned. If no office has the code, the
    // list's text is used.
    for (const Office& o : offices_)
        if (o.code == officeCode_)
            return o.name;
    return officeText();
}

// Windows with a date picker or no period control get an empty text here.
QString ReportWindow::periodText() const { return periodBox_ ? periodBox_->currentText().trimmed() : QString(); }

QString ReportWindow::periodTitle(const QString& period)
{
    // For 200903, left(4) gives 2009 and mid(4, 2) gives 03. Shorter text does not fail but leaves
    // the missing part blank.
    return period.left(4) + QStringLiteral("年") + period.mid(4, 2) + QStringLiteral("月份");
}

QTableWidget* ReportWindow::makeGrid(const char* name, QWidget* parent)
{
    // Sorting stays off, as is the default. If it were on, setItem could move a row while showRows
    // is still filling it.
    auto* grid = new QTableWidget(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->setVisible(false);
    grid->setMinimumSize(560, 300);
    return grid;
}

void ReportWindow::showRows(const QString& sql, const Binds& binds, const QList<ReportGridColumn>& columns, const GridStyle& style)
{
    showRows(grid_, sql, binds, columns, style);
}

void ReportWindow::showRows(QTableWidget* grid, const QString& sql, const Binds& binds, const QList<ReportGridColumn>& columns,
                            const GridStyle& style)
{
    // The query runs before the grid is cleared, so if it throws, the previous rows stay visible.
    QSqlQuery q = db_->query(sql, binds);
    grid->clearContents();
    grid->setRowCount(0);
    grid->setColumnCount(int(columns.size()));
    QStringList titles;
    for (const ReportGridColumn& c : columns)
        titles << c.title;
    grid->setHorizontalHeaderLabels(titles);
    const QSqlRecord rec = q.record();
    QList<int> at;
    // Positions are looked up once, before the rows are read, and indexOf ignores case, so xlbh
    // finds XLBH. A field the query lacks gives -1, and its cells stay blank.
    for (const ReportGridColumn& c : columns)
        at << rec.indexOf(c.field);
    const int subAt = style.subtotalField.isEmpty() ? -1 : rec.indexOf(style.subtotalField);
    const int totAt = style.totalField.isEmpty() ? -1 : rec.indexOf(style.totalField);
    QList<Money> sums(columns.size());
    QList<bool> numeric(columns.size(), false);
    int row = 0;
    while (q.next()) {
        grid->insertRow(row);
        QColor colour;
        // Each later test overwrites the colour of the earlier ones: a total beats a subtotal, and
        // alternation beats both on the rows with an odd index, the second, fourth and so on.
        if (subAt >= 0 && q.value(subAt).toString().trimmed() == style.subtotalLabel)
            colour = QColor::fromRgb(kSubtotalRgb);
        if (totAt >= 0 && q.value(totAt).toString().trimmed() == QStringLiteral("合计"))
            colour = QColor::fromRgb(kTotalRgb);
        if (style.alternate && row % 2 == 1)
            colour = QColor::fromRgb(kAlternateRgb);
        for (int c = 0; c < columns.size(); ++c) {
            const QVariant v = at[c] >= 0 ? q.value(at[c]) : QVariant();
            QString text;
            if (!v.isNull()) {
                // Only these three types count as numbers. Digits delivered as text are shown
                // trimmed and never enter the sums.
                const bool isNumber = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int
                    || v.typeId() == QMetaType::LongLong;
                if (isNumber) {
                    // One number is enough to give the column a footer sum. Null cells add nothing
                    // and are shown blank.
                    numeric[c] = true;
                    sums[c] += moneyOf(v);
                }
                // Amounts through "0.00", prices, volumes and counts as their columns hold them.
                text = isNumber ? figureText(figureOf(columns[c]), v.toDouble()) : displayText(v).trimmed();
            }
            auto* item = new QTableWidgetItem(text);
            item->setTextAlignment(columns[c].align);
            if (colour.isValid())
                item->setBackground(colour);
            grid->setItem(row, c, item);
        }
        ++row;
    }
    // After the loop row equals the number of data rows, so the footer lands below the last one,
    // or alone at row 0 when the query returned nothing.
    if (style.footer) {
        grid->insertRow(row);
        for (int c = 0; c < columns.size(); ++c) {
            QString text;
            // The first column carries the label even if it is numeric. A money column without a
            // single number still shows its zero sum, while other such columns stay blank.
            if (c == 0)
                text = QStringLiteral("合计");
            else if (numeric[c] || columns[c].money)
                text = figureText(figureOf(columns[c]), sums[c].toDouble());
            auto* item = new QTableWidgetItem(text);
            item->setTextAlignment(columns[c].align);
            item->setForeground(Qt::red);
            grid->setItem(row, c, item);
        }
    }
    grid->resizeColumnsToContents();
}

bool ReportWindow::run(const std::function<void()>& work)
{
    // Lives until the function returns, so it also spans the warning below.
    const BusyWork busy(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        work();
    } catch (const UserError& e) {
        // Override cursors stack, so each set needs one restore. It comes before the warning so
        // that the message does not open under the wait cursor.
        QApplication::restoreOverrideCursor();
        warn(e.message(), this);
        return false;
    }
    QApplication::restoreOverrideCursor();
    return true;
}

void ReportWindow::printReport(const QString& templateFile, const QHash<QString, QString>& texts, const QString& title,
                               const QString& dataset, report::ReportDataset rows)
{
    // Wraps the single dataset in a list, so both overloads share the template check and the title
    // handling.
    printReport(templateFile, texts, title, {{dataset, std::move(rows)}});
}

void ReportWindow::printReport(const QString& templateFile, const QHash<QString, QString>& texts, const QString& title,
                               QList<QPair<QString, report::ReportDataset>> datasets)
{
    Report r = Report::load(templateFile);
    // A missing template is reported and the function returns normally, so a surrounding run still
    // gives true.
    if (!r.exists()) {
        warn(QStringLiteral("报表模板文件“报表/%1”不存在，无法打印。").arg(templateFile), this);
        return;
    }
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it)
        r.setText(it.key(), it.value());
    // The handler keeps its own copy of the title. For other variables it returns nullopt, meaning
    // it has no answer for them.
    r.setVariableHandler([title](const QString& variable) -> std::optional<QString> {
        if (variable == QStringLiteral("报表标题"))
            return title;
        return std::nullopt;
    });
    // The list was passed by value, so moving the rows out empties only this function's copy.
    for (auto& [name, rows] : datasets)
        r.addDataset(name, std::move(rows));
    r.preview(this);
}

QString ReportWindow::today() { return Clock::instance().today().toString(QStringLiteral("yyyy-MM-dd")); }

report::ReportDataset datasetOf(Db& db, const QString& sql, const Binds& binds)
{
    // Errors are not handled here. The windows call this inside run, where a UserError from the
    // query becomes a message and no preview opens.
    QSqlQuery q = db.query(sql, binds);
    return report::ReportDataset::fromQuery(q);
}

} // namespace ravik
