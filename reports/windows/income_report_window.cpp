/*
 * Presents a monthly income sheet as a form: it fills the figures, lets the clerk correct some of
 * them, and stores or prints the result. The data lives in sheet_, keyed by field name, and edits_
 * maps the same names to the boxes. showSheet() copies sheet to boxes and readSheet() copies boxes
 * to sheet, so each action that uses the figures reads the boxes first, and compute() shows the
 * sheet again afterwards. While the clerk types, refreshTotals() writes back only the derived
 * figures.
 */
#include "reports/windows/income_report_window.h"

#include "core/app_context.h"
#include "core/operators/form_helpers.h"
#include "core/platform/clock.h"
#include "core/report/report.h"
#include "core/text/number_format.h"
#include "core/ui/busy_work.h"
#include "core/ui/number_box.h"
#include "reports/report_frame.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ravik {

using namespace income;

TForm1144::TForm1144(QWidget* parent)
    : QDialog(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
    , sheet_(NewIncomeSheet())
{
    setObjectName(QStringLiteral("TForm1144"));
    setWindowTitle(QStringLiteral("营业厅收入月报表"));
    const QDate today = Clock::instance().today();

    auto* bar = new QHBoxLayout;
    auto* computeButton = forms::button(QStringLiteral("计算"), "SpeedItem4", this);
    auto* printButton = forms::button(QStringLiteral("打印"), "SpeedItem6", this);
    auto* saveButton = forms::button(QStringLiteral("保存"), "SpeedItem5", this);
    auto* closeButton = forms::button(QStringLiteral("关闭"), "SpeedItem22", this);
    for (QPushButton* b : {computeButton, printButton, saveButton, closeButton})
        bar->addWidget(b);
    bar->addStretch();
    // Kept for showEvent(), which gives this button the focus.
    speedBarFirst_ = computeButton;

    title_ = new QLabel(QStringLiteral("澜渚市供水有限公司水费收入月报表"), this);
    title_->setObjectName(QStringLiteral("Label1"));
    title_->setAlignment(Qt::AlignCenter);
    QFont big = title_->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    title_->setFont(big);
    // The name stored in the database replaces the built-in title. Without a matching row the
    // result is invalid and the title set above stays; with several rows, the one with the lowest
    // rid is used.
    const QVariant company = db_->scalar(QStringLiteral("select MT from base where SM=:s order by rid limit 1"), {{":s", QStringLiteral("单位名称")}});
    if (company.isValid())
        title_->setText(company.toString().trimmed() + QStringLiteral("水费收入月报表"));

    officeBox_ = new QComboBox(this);
    officeBox_->setObjectName(QStringLiteral("ComboBox1"));
    officeBox_->addItem(QString::fromUtf8(kCompanyOffice));
    // Qt selects the first item added to an empty box. The selection is cleared so that the box
    // stays blank, and does not name the whole company, when no office below matches the user's
    // department.
    officeBox_->setCurrentIndex(-1);
    officeCode_ = appContext().DepartmentCode;
    for (const Office& o : ReadOffices(*db_)) {
        officeBox_->addItem(o.name);
        if (o.code == officeCode_)
            officeBox_->setCurrentIndex(officeBox_->count() - 1);
    }
    // Another office can be chosen only when the service centre flag and right 14 are both
    // present; otherwise the box stays on the office selected above.
    officeBox_->setEnabled(appContext().ServiceCentreFlag && appContext().right(14));
    number_ = new NumberBox(0, this);
    number_->setObjectName(QStringLiteral("SpinEdit1"));
    number_->setRange(0, 99999);
    // The report number starts as the department code; a code that is not a number gives 0.
    number_->setValue(officeCode_.toInt());
    year_ = new NumberBox(0, this);
    year_->setObjectName(QStringLiteral("SpinEdit2"));
    year_->setRange(1900, 9999);
    year_->setValue(today.year());
    month_ = new NumberBox(0, this);
    month_->setObjectName(QStringLiteral("SpinEdit3"));
    // One step beyond the calendar at each end is allowed on purpose, so that stepping past
    // December or January reaches a value which the handler below can turn round.
    month_->setRange(0, 13);
    month_->setValue(today.month());
    auto* heading = new QHBoxLayout;
    heading->addWidget(new QLabel(QStringLiteral("填报部门:"), this));
    heading->addWidget(officeBox_);
    heading->addWidget(numberWithSpin(year_, "SpinEdit2Up", this));
    heading->addWidget(new QLabel(QStringLiteral("年"), this));
    heading->addWidget(numberWithSpin(month_, "SpinEdit3Up", this));
    heading->addWidget(new QLabel(QStringLiteral("月"), this));
    heading->addStretch();
    heading->addWidget(new QLabel(QStringLiteral("澄溪(统)字"), this));
    heading->addWidget(numberWithSpin(number_, "SpinEdit1Up", this));
    heading->addWidget(new QLabel(QStringLiteral("号"), this));

    // The sheet.
    auto* sheetWidget = new QWidget(this);
    auto* grid = new QGridLayout(sheetWidget);
    grid->setSpacing(1);
    const QStringList heads{"用水性质", "单价(元)", "本月售水量(m³)", "本年本月止累计售水量(m³)", "本月水费(元)", "本年本月止累计水费(元)"};
    for (int c = 0; c < heads.size(); ++c)
        grid->addWidget(new QLabel(heads[c], sheetWidget), 0, c);
    int row = 1;
    // Lays out one line of the sheet and moves row down, which is captured by reference and shared
    // with the code that follows. Name, price and the month's figures are read-only; the two
    // running totals for the year can be typed over.
    auto slotRow = [&](const SlotFields& s) {
        grid->addWidget(edit(s.name, true), row, 0);
        grid->addWidget(edit(s.price, true), row, 1);
        grid->addWidget(edit(s.monthVolume, true), row, 2);
        grid->addWidget(edit(s.ytdVolume, false), row, 3);
        grid->addWidget(edit(s.monthAmount, true), row, 4);
        grid->addWidget(edit(s.ytdAmount, false), row, 5);
        ++row;
    };
    for (const SlotFields& s : kSlots)
        slotRow(s);
    slotRow(kFire);
    grid->addWidget(new QLabel(QStringLiteral("合  计"), sheetWidget), row, 0);
    // This box is read-only but can still take the focus, and the event filter installed below
    // relies on that.
    grid->addWidget(edit(kTotalMonthVolume, true), row, 2);
    grid->addWidget(edit(kTotalYtdVolume, false), row, 3);
    grid->addWidget(edit(kTotalMonthAmount, true), row, 4);
    grid->addWidget(edit(kTotalYtdAmount, false), row, 5);
    ++row;
    grid->addWidget(edit("Edit93", true), row, 0);
    grid->addWidget(edit(kLateFee, false), row, 4);
    grid->addWidget(edit(kLateFeeYtd, false), row, 5);
    ++row;
    grid->addWidget(edit("Edit92", true), row, 0);
    grid->addWidget(edit(kInstallation, true), row, 4);
    grid->addWidget(edit(kInstallationYtd, false), row, 5);
    ++row;
    // Names and units pair by position with kIndicators, so the three orders must stay the same.
    const char* const indicatorNames[10] = {"应回收水量", "水费回收率", "新装表数", "复用表数", "迁表数",
                                            "换表数",     "拆表数",     "在用水表数量", "其中：公用表", "民用表"};
    const char* const units[10] = {"m3", "%", "只", "只", "只", "只", "只", "只", "只", "只"};
    grid->addWidget(new QLabel(QStringLiteral("指示名称"), sheetWidget), row, 0);
    grid->addWidget(new QLabel(QStringLiteral("单位"), sheetWidget), row, 1);
    grid->addWidget(new QLabel(QStringLiteral("本月情况"), sheetWidget), row, 2);
    grid->addWidget(new QLabel(QStringLiteral("本年止累计"), sheetWidget), row, 3);
    ++row;
    for (int k = 0; k < 10; ++k) {
        grid->addWidget(new QLabel(QString::fromUtf8(indicatorNames[k]), sheetWidget), row, 0);
        grid->addWidget(new QLabel(QString::fromUtf8(units[k]), sheetWidget), row, 1);
        // The first two indicators are closed for the month; the others are left for the clerk to
        // fill in, as is the whole column for the year.
        grid->addWidget(edit(kIndicators[k].first, k == VolumeRead || k == RecoveryRate), row, 2);
        grid->addWidget(edit(kIndicators[k].second, false), row, 3);
        ++row;
    }
    // The heading spans the six columns of the sheet, and row moves on within the call.
    grid->addWidget(new QLabel(QStringLiteral("未交纳水费用户资料：户名 / 拖欠月数 / 拖欠水方数(m3) / 拖欠水费(元)"), sheetWidget), row++, 0, 1, 6);
    for (const ArrearsFields& a : kArrears) {
        grid->addWidget(edit(a.name, false), row, 0, 1, 2);
        grid->addWidget(edit(a.months, false), row, 2);
        grid->addWidget(edit(a.volume, false), row, 3);
        grid->addWidget(edit(a.amount, false), row, 4);
        ++row;
    }
    remarks_ = new QPlainTextEdit(sheetWidget);
    remarks_->setObjectName(QStringLiteral("Memo1"));
    remarks_->setMaximumHeight(90);
    footnote_ = new QPlainTextEdit(sheetWidget);
    footnote_->setObjectName(QStringLiteral("Memo2"));
    // The footnote belongs to the office and the computation: showSheet() and officeChosen() write
    // it, and readSheet() does not take it back.
    footnote_->setReadOnly(true);
    footnote_->setMaximumHeight(90);
    grid->addWidget(new QLabel(QStringLiteral("备注"), sheetWidget), row, 0);
    grid->addWidget(remarks_, row, 1, 1, 3);
    grid->addWidget(footnote_, row, 4, 1, 2);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(sheetWidget);
    scroll->setWidgetResizable(true);
    scroll->setMinimumSize(900, 520);

    reportDate_ = new QDateEdit(today, this);
    reportDate_->setObjectName(QStringLiteral("DateEdit1"));
    reportDate_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("部门负责人:"), this));
    bottom->addStretch();
    bottom->addWidget(new QLabel(QStringLiteral("填报人："), this));
    bottom->addStretch();
    bottom->addWidget(new QLabel(QStringLiteral(" 报出日期："), this));
    bottom->addWidget(reportDate_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(title_);
    layout->addLayout(heading);
    layout->addWidget(scroll, 1);
    layout->addLayout(bottom);

    // Has to come after the last edit() call, because it fills just the boxes already registered
    // in edits_.
    showSheet();
    field(QString::fromLatin1(kTotalMonthVolume))->installEventFilter(this);
    // The totals and rates follow every figure the clerk types over.
    QList<const char*> summed{kFire.ytdVolume, kFire.ytdAmount, kIndicators[VolumeRead].first, kIndicators[VolumeRead].second};
    for (const SlotFields& s : kSlots)
        summed << s.ytdVolume << s.ytdAmount;
    // textEdited fires for typing but not for setText(), so the totals that refreshTotals() writes
    // do not set it off again.
    for (const char* f : summed)
        connect(field(QString::fromLatin1(f)), &QLineEdit::textEdited, this, &TForm1144::refreshTotals);
    // Wraps the month round: 12 plus one step gives 13 and becomes 1, and 1 minus one step gives 0
    // and becomes 12. The inner setValue() may signal again, but 1 and 12 match neither case, so
    // it stops there. The year is left as it is.
    connect(month_, &NumberBox::valueChanged, this, [this](int m) {
        if (m == 0)
            month_->setValue(12);
        else if (m == 13)
            month_->setValue(1);
    });
    connect(officeBox_, &QComboBox::textActivated, this, &TForm1144::officeChosen);
    connect(computeButton, &QPushButton::clicked, this, &TForm1144::compute);
    connect(saveButton, &QPushButton::clicked, this, &TForm1144::save);
    connect(printButton, &QPushButton::clicked, this, &TForm1144::print);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
}

TForm1144::~TForm1144() = default;

// The base class handles the event first; the focus is set afterwards so that this choice is the
// last one.
void TForm1144::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The window opens with the focus on its button bar, not in the sheet's first box.
    speedBarFirst_->setFocus();
}

// Creates a box and registers it under its name, which is also its key in sheet_.fields. Boxes
// made here are therefore covered by showSheet() and readSheet() without further code. Names must
// be unique, because a second insert under the same name would replace the first box in the map.
QLineEdit* TForm1144::edit(const char* name, bool readOnly)
{
    QLineEdit* e = nullptr;
    // Two tests decide that a box is numeric: a name that begins with CurrencyEdit, or an entry in
    // numericFields(). Other boxes take free text.
    if (QString::fromLatin1(name).startsWith(QLatin1String("CurrencyEdit")) || numericFields().contains(QString::fromLatin1(name))) {
        // Money, volumes and counts: letters are refused, decimals kept as typed.
        auto* n = new NumberBox(NumberBox::kAnyDecimals, this);
        // Corrections may be below zero, which also means that a lone minus sign can stand in the
        // box while a figure is being typed.
        n->setNegativeAllowed(true);
        e = n;
    } else {
        e = new QLineEdit(this);
    }
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(readOnly);
    e->setMinimumWidth(90);
    edits_.insert(QString::fromLatin1(name), e);
    return e;
}

// Copies the sheet into the boxes and overwrites whatever they hold, so typed text that is still
// needed must go through readSheet() first. A name without a value in the sheet gives an empty
// box.
void TForm1144::showSheet()
{
    for (auto it = edits_.constBegin(); it != edits_.constEnd(); ++it)
        it.value()->setText(sheet_.fields.value(it.key()));
    remarks_->setPlainText(sheet_.remarks.join(QLatin1Char('\n')));
    footnote_->setPlainText(sheet_.footnote.join(QLatin1Char('\n')));
}

// Copies the boxes into the sheet, read-only ones included. Callers run it before a calculation, a
// save or a print, since typing alone does not change sheet_.
void TForm1144::readSheet()
{
    for (auto it = edits_.constBegin(); it != edits_.constEnd(); ++it)
        sheet_.fields.insert(it.key(), it.value()->text());
    const QString remarks = remarks_->toPlainText();
    // Splitting an empty text would give a list with one empty line, so no remarks are stored as
    // an empty list.
    sheet_.remarks = remarks.isEmpty() ? QStringList() : remarks.split(QLatin1Char('\n'));
}

void TForm1144::refreshTotals()
{
    readSheet();
    try {
        IncomeReportTotals(sheet_);
    } catch (const UserError&) {
        return; // a figure still being typed ("-"): the totals wait for a number
    }
    // Only the derived boxes are written. A full showSheet() would also reset the box being typed
    // in and move its cursor to the end.
    for (const char* f : {kTotalYtdVolume, kTotalYtdAmount, kIndicators[RecoveryRate].first, kIndicators[RecoveryRate].second})
        field(QString::fromLatin1(f))->setText(sheet_.text(f));
}

// Watches the box with the month's total volume. Enter recalculates the totals and shows the whole
// sheet; any key press, Enter or not, then moves the focus to the first indicator. Returning true
// keeps the key from the box, so Enter does not go on to press a default button of the dialog
// either.
bool TForm1144::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field(QString::fromLatin1(kTotalMonthVolume)) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            readSheet();
            try {
                // Unlike refreshTotals(), this is a deliberate request, so a figure that cannot be
                // used is reported.
                IncomeReportTotals(sheet_);
            } catch (const UserError& e) {
                warn(e.message(), this);
            }
            showSheet();
        }
        field(QString::fromLatin1(kIndicators[VolumeRead].first))->setFocus();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm1144::officeChosen(const QString& text)
{
    // Works on a copy, so the number box changes only when the office is accepted.
    int number = number_->value();
    // The office code and the footnote are passed in as members of the window and the sheet; the
    // new footnote is shown below without refilling the other boxes.
    if (!SelectIncomeOffice(text, officeCode_, number, sheet_.footnote)) {
        warn(QStringLiteral("“%1”不是可以填报的部门，统计部门未改变。").arg(text), this);
        return;
    }
    number_->setValue(number);
    footnote_->setPlainText(sheet_.footnote.join(QLatin1Char('\n')));
}

void TForm1144::compute()
{
    // The computation works on sheet_, so figures typed by hand have to be in it beforehand.
    readSheet();
    // Declared outside the try block because its flag is looked at after the sheet has been shown.
    IncomeComputeResult r;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const BusyWork busy(this);
        r = IncomeReportCompute(*db_, sheet_, officeCode_, year_->value(), month_->value(), Clock::instance().today());
    } catch (const UserError& e) {
        // The cursor is restored once on each path, before a message box can open.
        QApplication::restoreOverrideCursor();
        // The boxes are filled again even after a failure, so that they match whatever state the
        // sheet is in.
        showSheet();
        warn(e.message(), this);
        return;
    }
    QApplication::restoreOverrideCursor();
    showSheet();
    // A missing previous month does not stop the report: the figures are already on show and the
    // warning comes on top of them.
    if (r.previousMonthMissing)
        warn(QString::fromUtf8(kPreviousMonthNotSaved), this);
}

void TForm1144::save()
{
    // Stores the figures as they stand in the boxes, corrections included; nothing is recomputed
    // here.
    readSheet();
    try {
        IncomeReportStore(*db_, sheet_, officeCode_, officeBox_->currentText(), number_->value(), year_->value(), month_->value());
    } catch (const UserError& e) {
        warn(e.message(), this);
        // Leaves before the success message below.
        return;
    }
    info(QStringLiteral("保存成功！"), this);
}

void TForm1144::print()
{
    // Printing takes the boxes as they are, so the sheet need not have been saved.
    readSheet();
    Report r = Report::load(QStringLiteral("水费收入月报表.FR3"));
    if (!r.exists()) {
        warn(QStringLiteral("报表模板文件“报表/水费收入月报表.FR3”不存在，无法打印。"), this);
        return;
    }
    // The template's fields are addressed by number: put(81, text) fills memo81. The numbers below
    // must match the template.
    auto put = [&](int memo, const QString& text) { r.setText(QStringLiteral("memo%1").arg(memo), text); };
    // Amounts and prices through "0.00"; the rest as the fields show them.
    auto money = [&](const char* f) {
        // Text that is not a number, such as an empty field, is passed on unchanged; 12.5 becomes
        // 12.50.
        bool ok = false;
        const double v = sheet_.text(f).toDouble(&ok);
        return ok ? format00(v) : sheet_.text(f);
    };
    put(1, title_->text());
    put(3, officeBox_->currentText());
    put(4, ChinesePeriod(year_->value(), month_->value()));
    put(6, QString::number(number_->value()));
    // Each column of the sheet has its own run of memo numbers. For i = 0 the price goes to memo81
    // and the month's volume to memo100; for i = 17 they go to memo98 and memo117. The names break
    // the pattern: 0 to 15 use memo59 to memo74, then 16 uses memo75 and 17 uses memo77.
    for (int i = 0; i < 18; ++i) {
        put(i < 16 ? 59 + i : (i == 16 ? 75 : 77), sheet_.text(kSlots[i].name));
        put(81 + i, money(kSlots[i].price));
        put(100 + i, sheet_.text(kSlots[i].monthVolume));
        put(120 + i, sheet_.text(kSlots[i].ytdVolume));
        put(140 + i, money(kSlots[i].monthAmount));
        put(160 + i, money(kSlots[i].ytdAmount));
    }
    // The fire row and the totals take the numbers directly after each run above: prices end at
    // memo98, so the fire price is memo99, and volumes end at memo117, so memo118 and memo119
    // follow.
    put(99, money(kFire.price));
    put(118, sheet_.text(kFire.monthVolume));
    put(119, sheet_.text(kTotalMonthVolume));
    put(138, sheet_.text(kFire.ytdVolume));
    put(139, sheet_.text(kTotalYtdVolume));
    put(158, money(kFire.monthAmount));
    put(159, money(kTotalMonthAmount));
    put(178, money(kFire.ytdAmount));
    put(179, money(kTotalYtdAmount));
    put(180, money(kLateFee));
    put(181, money(kInstallation));
    put(183, money(kLateFeeYtd));
    put(184, money(kInstallationYtd));
    // The indicators are printed in two blocks of five, each with a run for the month and a run
    // for the year. VolumeRead fills memo185 and memo190, Changed fills memo195 and memo200.
    const Indicator first[5] = {VolumeRead, RecoveryRate, NewMeters, Reused, Relocated};
    const Indicator second[5] = {Changed, Removed, InUse, Public, Residential};
    for (int k = 0; k < 5; ++k) {
        put(185 + k, sheet_.text(kIndicators[first[k]].first));
        put(190 + k, sheet_.text(kIndicators[first[k]].second));
        put(195 + k, sheet_.text(kIndicators[second[k]].first));
        put(200 + k, sheet_.text(kIndicators[second[k]].second));
    }
    // Two entries stand on the left and two on the right, and their memo numbers interleave. For i
    // = 0 the left entry uses 205, 207, 211 and 213, and the right one 215, 209, 219 and 217.
    for (int i = 0; i < 2; ++i) {
        const ArrearsFields& left = kArrears[i];
        const ArrearsFields& right = kArrears[3 + i];
        put(205 + i, sheet_.text(left.name));
        put(207 + i, sheet_.text(left.months));
        put(211 + i, sheet_.text(left.volume));
        // An empty or zero amount converts to 0 and the memo is not set, so it keeps what the
        // template holds.
        if (sheet_.text(left.amount).toDouble() > 0)
            put(213 + i, money(left.amount));
        put(215 + i, sheet_.text(right.name));
        put(209 + i, sheet_.text(right.months));
        put(219 + i, sheet_.text(right.volume));
        put(217 + i, money(right.amount)); // with cents like every amount of the sheet, 0 included
    }
    const QDate d = reportDate_->date();
    // Month and day carry no leading zero: the fifth of March ends in 3月5日. The date is the one in
    // the box, which starts as today but can be changed.
    put(57, QStringLiteral("%1年%2月%3日").arg(d.year()).arg(d.month()).arg(d.day()));
    r.preview(this);
}

} // namespace ravik
