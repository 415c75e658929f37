/*
 * Drives a print run from a timer: a tick prints at most one document and then refreshes the
 * counts. The button's caption is the run state that toggle reads, and inTick_ keeps ticks from
 * nesting. A tick passes the queue limit and the window's own gate, then either closes the run
 * with endRun or calls the subclass's printCurrent, which can use printNumberedRow to keep number
 * box and list position in step. The first printing tick opens one PdfBatch, which survives pauses
 * until finishPdf takes it, called by endRun, leave or the destructor.
 */
#include "printing/windows/batch_print_window.h"

#include "core/main_window/navigation.h"
#include "core/report/pdf_batch.h"
#include "core/report/printers.h"
#include "core/ui/number_box.h"
#include "core/ui/prompter.h"
#include "core/util/user_error.h"
#include "printing/document_numbers.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravik {

namespace {

// The object name matters beyond styling: reprintButton() finds its button by "SpeedItem8".
QToolButton* speedItem(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumWidth(72);
    return b;
}

// An interval of 0 would print as fast as the event loop turns; the box keeps it sensible.
constexpr int kMinInterval = 100;

} // namespace

QString BatchPrintWindow::printingCaption() { return QStringLiteral("正在打印"); }
QString BatchPrintWindow::pausedCaption() { return QStringLiteral("暂停打印"); }
QString BatchPrintWindow::notStartedCaption() { return QStringLiteral("打印"); }
QString BatchPrintWindow::finishedMessage() { return QStringLiteral("已打印完毕！"); }

BatchPrintWindow::BatchPrintWindow(const BatchPrintConfig& config, QWidget* parent)
    : QWidget(parent)
    , config_(config)
{
    setObjectName(config.className);
    setWindowTitle(config.caption);
    setAttribute(Qt::WA_DeleteOnClose); // closing frees it; the main window clears its open flag
    resize(900, 560);

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    // A configured interval below 100 is raised here, so 0 becomes 100 ms.
    timer_->setInterval(std::max(config.interval, kMinInterval));
    connect(timer_, &QTimer::timeout, this, &BatchPrintWindow::tick);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    toolbar_ = new QHBoxLayout;
    layout->addLayout(toolbar_);

    start_ = speedItem(notStartedCaption(), "SpeedItem9", this);
    auto* reprint = speedItem(QStringLiteral("重打"), "SpeedItem8", this);
    auto* exit = speedItem(QStringLiteral("退出"), "SpeedItem22", this);
    toolbar_->addWidget(start_);
    toolbar_->addWidget(reprint);
    toolbar_->addWidget(exit);
    connect(start_, &QToolButton::clicked, this, &BatchPrintWindow::toggle);
    connect(reprint, &QToolButton::clicked, this, [this] { openReprint(); });
    connect(exit, &QToolButton::clicked, this, [this] { leave(); });

    toolbar_->addSpacing(12);
    toolbar_->addWidget(new QLabel(QStringLiteral("打印时间间隔："), this));
    spin_ = new NumberBox(0, this);
    spin_->setObjectName(QStringLiteral("SpinEdit2"));
    // The upper end is 24 * 3600 * 1000 = 86,400,000 ms, one day, which fits an int.
    spin_->setRange(kMinInterval, 24 * 3600 * 1000);
    spin_->setSingleStep(1000);
    spin_->setValue(timer_->interval()); // the box shows the interval that runs
    spin_->setMaximumWidth(120);
    toolbar_->addWidget(numberWithSpin(spin_, "SpinEdit2Up", this));
    toolbar_->addWidget(new QLabel(QStringLiteral("毫秒"), this));
    // Connected only after setValue: setInterval can start the timer and reads edit1_, which does
    // not exist yet at this point of the constructor.
    connect(spin_, &NumberBox::valueChanged, this, &BatchPrintWindow::setInterval);

    edit1_ = new NumberBox(QStringLiteral("0"), 0, this);
    edit1_->setObjectName(QStringLiteral("Edit1"));
    edit1_->setMaximumWidth(120);
    // The box is created even when hidden, so numberBox() is valid in windows without document
    // numbers as well.
    if (config.numberCaption.isEmpty()) {
        edit1_->hide(); // a window without document numbers
    } else {
        toolbar_->addSpacing(12);
        toolbar_->addWidget(new QLabel(config.numberCaption, this));
        toolbar_->addWidget(edit1_);
    }
    // This only warns; the text stays as typed. With a limit of 8 the ninth character brings the
    // message, as does each later change while the text is still too long. Setting the text from
    // code emits textChanged too, so a stored number that is too long also warns.
    if (config.warnLength > 0)
        connect(edit1_, &QLineEdit::textChanged, this, [this](const QString& t) {
            if (t.size() > config_.warnLength)
                warn(config_.warnText, this);
        });

    body_ = new QVBoxLayout;
    layout->addLayout(body_, 1);
}

BatchPrintWindow::~BatchPrintWindow()
{
    // A window closed in the middle of a run still says where its pages went.
    try {
        // After 退出 the batch has already been finished by leave(), so finishPdf returns an empty
        // line and the file is not announced twice.
        if (const QString line = finishPdf(); !line.isEmpty())
            notice(line);
    } catch (const UserError& e) {
        notice(e.message());
    }
}

QToolButton* BatchPrintWindow::reprintButton() const
{
    return findChild<QToolButton*>(QStringLiteral("SpeedItem8"));
}

QString BatchPrintWindow::startCaption() const
{
    return start_->text();
}

// The widgets belong to this window and the returned pointers are borrowed. No signal is connected
// here: the caller sets its opening route first and then connects its own handler.
BatchPrintWindow::RouteBoxes BatchPrintWindow::addRouteBoxes(const QString& unprintedCaption, const QString& totalCaption)
{
    auto* form = new QFormLayout;
    auto* route = new NumberBox(0, this);
    route->setObjectName(QStringLiteral("SpinEdit3"));
    route->setRange(0, 999999);
    route->setValue(1);
    route->setMaximumWidth(120);
    form->addRow(QStringLiteral("线路编号："), numberWithSpin(route, "SpinEdit3Up", this));
    auto* unprinted = new QLabel(QStringLiteral("0"), this);
    unprinted->setObjectName(QStringLiteral("Label4"));
    auto* total = new QLabel(QStringLiteral("0"), this);
    total->setObjectName(QStringLiteral("Label7"));
    form->addRow(unprintedCaption, unprinted);
    form->addRow(totalCaption, total);
    body()->addLayout(form);
    body()->addStretch(1);
    return {route, unprinted, total};
}

QLabel* BatchPrintWindow::addCount(const QString& caption, const char* objectName)
{
    toolbar_->addSpacing(12);
    toolbar_->addWidget(new QLabel(caption, this));
    auto* value = new QLabel(QStringLiteral("0"), this);
    value->setObjectName(QString::fromLatin1(objectName));
    toolbar_->addWidget(value);
    return value;
}

bool BatchPrintWindow::numberReady()
{
    // A window whose documents carry no numbers passes without its box being read.
    if (!config_.numbered || NumberBoxValue(edit1_->text()))
        return true;
    warn(NotANumberMessage(), this);
    edit1_->setFocus();
    return false;
}

void BatchPrintWindow::toggle()
{
    // Pausing comes before every check, so a run can be paused even while the interval or number
    // box holds something unusable.
    if (start_->text() == printingCaption()) {
        timer_->stop();
        start_->setText(pausedCaption());
        return;
    }
    // The end is tested before the boxes are, so a finished or empty list gets its closing message
    // even if the number box is blank.
    if (atEnd()) {
        endRun();
        return;
    }
    if (const QString problem = spin_->problem(); !problem.isEmpty()) {
        // A red interval is not silently run at the old one.
        warn(spin_->refusal(QStringLiteral("打印时间间隔")), this);
        spin_->setFocus();
        return;
    }
    if (!numberReady())
        return;
    timer_->start();
    start_->setText(printingCaption());
}

QString BatchPrintWindow::finishPdf()
{
    if (!pdf_)
        return {};
    // The batch leaves pdf_ before finish() is called. If finish() throws, the member is already
    // null, so a later call from leave or the destructor returns empty and does not finish the
    // same batch again.
    const std::unique_ptr<PdfBatch> batch = std::move(pdf_);
    const QString file = batch->finish();
    return file.isEmpty() ? QString() : PdfWrittenMessage(file);
}

void BatchPrintWindow::endRun()
{
    // Stopped before any message is shown: the closing box runs an event loop, and when toggle is
    // the caller inTick_ is false, so a live timer could enter endRun a second time.
    timer_->stop();
    rereadCounts();
    // The run is over: the button offers a new one instead of still saying "正在打印".
    start_->setText(notStartedCaption());
    QString message = finishedMessage();
    const bool allPrinted = passedOver_.isEmpty();
    if (!allPrinted)
        message += QStringLiteral("\n以下记录在列表读出后已经改变，没有打印：") + passedOver_.join(QStringLiteral("、"));
    // allPrinted was taken before this, because the list is emptied for the next run and could no
    // longer tell whether rows were passed over.
    passedOver_.clear();
    bool pdfWritten = true;
    QString pdf;
    try {
        pdf = finishPdf();
    } catch (const UserError& e) {
        pdf = e.message(); // names the documents to print again
        pdfWritten = false;
    }
    if (!pdf.isEmpty())
        message += QLatin1Char('\n') + pdf;
    // One passed-over row or a failed PDF is enough to turn the closing message into a warning.
    if (allPrinted && pdfWritten)
        info(message, this);
    else
        warn(message, this);
}

void BatchPrintWindow::setInterval(int ms)
{
    // Stopping first means that a refused number leaves the timer off, with the new interval
    // already stored for the next start.
    timer_->stop();
    timer_->setInterval(std::max(ms, kMinInterval));
    // As the button is left alone, a change of interval starts printing in any state.
    if (numberReady())
        timer_->start();
}

void BatchPrintWindow::stopWithError(const QString& message)
{
    // The timer stops before the box opens, so no ticks fall due while it is read. The paused
    // caption makes the next press of the button take the resume path in toggle.
    timer_->stop();
    start_->setText(pausedCaption());
    warn(message, this);
}

void BatchPrintWindow::tick()
{
    // A message box shown from a tick runs its own event loop; further ticks wait for it.
    if (inTick_)
        return;
    inTick_ = true;
    try {
        // A limit of 3 prints with 0, 1 or 2 jobs waiting and holds at 3. With -1 the queue is not
        // asked at all. A full queue also skips extraGate, and the next tick tries again.
        const bool gateOpen = (config_.queueLimit < 0 || PrintQueueJobCount() < config_.queueLimit) && extraGate();
        if (gateOpen) {
            // The end is looked at only with the gate open, so the closing message too waits until
            // the queue has dropped below the limit.
            if (atEnd()) {
                endRun();
            } else {
                if (!pdf_)
                    pdf_ = std::make_unique<PdfBatch>(config_.caption);
                // This object is scoped to one tick, while the batch stays in pdf_ to collect the
                // documents of the following ticks.
                const PdfBatch::Use use(pdf_.get());
                printCurrent();
                rereadCounts();
            }
        }
    } catch (const UserError& e) {
        // A row can be stored and still fail to print, so the counts are brought up to date before
        // the message appears over them.
        rereadCounts();
        stopWithError(e.message());
    }
    inTick_ = false;
}

void BatchPrintWindow::notePassedOver(const QString& name)
{
    passedOver_ << name;
}

void BatchPrintWindow::printNumberedRow(const QString& name, int& current,
                                        const std::function<bool(QString& box)>& print,
                                        const std::function<void()>& committed)
{
    // `print` works on a copy, so a failure other than DocumentNotPrinted leaves the box and
    // `current` alone. If it turns 120 into 121 and then throws DocumentNotPrinted, the box shows
    // 121 and the row is not tried again; after another UserError the box still shows 120 and the
    // same row comes next.
    QString box = edit1_->text();
    bool printed = false;
    try {
        printed = print(box);
    } catch (const DocumentNotPrinted&) {
        // Reached when the numbers are stored but the paper failed: the box must move on or the
        // next row would start from a number already used. The rethrow lets the caller stop the
        // run.
        edit1_->setText(box);
        committed();
        ++current;
        throw;
    }
    edit1_->setText(box);
    if (printed)
        committed();
    else
        notePassedOver(name);
    // Passed-over rows move on as well; otherwise each tick would meet the same changed row and
    // the run would never end.
    ++current;
}

void BatchPrintWindow::leave()
{
    timer_->stop();
    try {
        if (const QString line = finishPdf(); !line.isEmpty())
            info(line, this);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    // WA_DeleteOnClose deletes later, from the event loop, so config_ can still be read on the
    // next line.
    close();
    showCategoryPanel(config_.categoryPanel);
}

void BatchPrintWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The cast gives null when the window is not inside an MDI area, and it then keeps its own
    // size.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->showMaximized();
    // Show events come again, for instance after a restore, so the flag limits the check to the
    // first one. The zero timer lets the window appear before the message, and with `this` as its
    // context it is dropped if the window is destroyed first.
    if (!shownOnce_) {
        shownOnce_ = true;
        // A run killed midway left its file unfinished: the clerk learns which documents to print again.
        QTimer::singleShot(0, this, [this] {
            if (const QString lost = AbandonedPdfMessage(); !lost.isEmpty())
                warn(lost, this);
        });
    }
}

} // namespace ravik
