#pragma once
// The shape shared by every timer-driven batch print window (invoices, collection receipts,
// dunning notices, collection vouchers): a start/pause button whose caption is its state
// ("打印" not started, "正在打印" printing, "暂停打印" paused), one document per tick of Timer1,
// the interval box SpinEdit2, an optional printer-queue gate, the number box Edit1 with its
// length warning, "重打" for the reprint dialog and "退出".
//
// A window derives from BatchPrintWindow, puts its list into body(), and implements atEnd()
// and printCurrent(). printCurrent() stores the current row's numbers and marks (one
// transaction, the row re-read under its lock, numbers claimed with ClaimDocumentNumbers),
// prints the document once that has committed, and moves to the next row (printNumberedRow);
// a UserError thrown from it stops the timer, sets "暂停打印" and is shown once. Rows passed over
// because they changed since the list was read are named with the closing "已打印完毕！".
// Pressing 打印 with nothing left to print says so at once. Documents printed to the PDF printer
// in one run (paused or not) go into one file, named by the closing message; a run's file left
// unfinished by a killed program is named, with its documents, when the window next opens.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;

namespace ravik {

class NumberBox;
class PdfBatch;

struct BatchPrintConfig {
    QString className;        // "TForm52"
    QString caption;          // "银行划款打印"
    int interval = 4000;      // Timer1 at opening, ms
    int queueLimit = -1;      // prints only while fewer jobs than this wait; -1: no gate
    int warnLength = 0;       // Edit1 longer than this warns; 0: no warning
    QString warnText;         // "发票号码不能超过9位！"
    bool numbered = true;     // Edit1 is the next document number (printing needs a number there)
    int categoryPanel = 5;    // shown again by 退出
    QString numberCaption = QStringLiteral("起始号码："); // the label of Edit1; empty: no number box
};

class BatchPrintWindow : public QWidget {
    Q_OBJECT
public:
    explicit BatchPrintWindow(const BatchPrintConfig& config, QWidget* parent = nullptr);
    ~BatchPrintWindow() override;

    const BatchPrintConfig& config() const { return config_; }
    QTimer* timer() const { return timer_; }
    QLineEdit* numberBox() const { return edit1_; }
    QString startCaption() const;

    // SpeedItem9: start, pause or resume.
    void toggle();
    // One tick of Timer1 (public so tests can drive it without waiting).
    void tick();
    // SpinEdit2: restart the timer with the new interval (this also starts printing).
    void setInterval(int ms);

    static QString printingCaption();   // "正在打印"
    static QString pausedCaption();     // "暂停打印"
    static QString notStartedCaption(); // "打印"
    static QString finishedMessage();   // "已打印完毕！"

protected:
    virtual bool atEnd() const = 0;
    virtual void printCurrent() = 0;
    // Shows the window's counts as the database holds them now: called after each printed row
    // (another station may print the same list) and before the closing message.
    virtual void rereadCounts() {}
    // A gate of the window's own besides the queue (true lets the tick print).
    virtual bool extraGate() { return true; }
    // SpeedItem8 "重打" (a window may give it another caption and action).
    virtual void openReprint() {}
    QToolButton* reprintButton() const;
    // SpeedItem22 "退出": subclasses write back first, then call this.
    virtual void leave();

    QVBoxLayout* body() const { return body_; }
    QHBoxLayout* toolbar() const { return toolbar_; }
    // A "label: value" pair on the toolbar; the value label is returned.
    QLabel* addCount(const QString& caption, const char* objectName);
    // The route box "线路编号：" (SpinEdit3, starting at 1) over the unprinted (Label4) and total
    // (Label7) counts of a window that prints route by route.
    struct RouteBoxes {
        NumberBox* route;
        QLabel* unprinted;
        QLabel* total;
    };
    RouteBoxes addRouteBoxes(const QString& unprintedCaption, const QString& totalCaption);
    void stopWithError(const QString& message);
    // One listed row, numbered and printed by `print` (which takes the box's text and answers
    // false for a row it passed over); the box takes what `print` left in it. `committed` runs and
    // `current` moves on once the row's numbers are stored, also when its print then fails (the
    // failure is thrown on); a row passed over is noted under `name` and `current` moves on; any
    // other failure leaves both, so the row is tried again.
    void printNumberedRow(const QString& name, int& current, const std::function<bool(QString& box)>& print,
                          const std::function<void()>& committed);
    // A row passed over, named in the closing message.
    void notePassedOver(const QString& name);

    void showEvent(QShowEvent* e) override;

private:
    bool numberReady();
    // The run is over: timer off, the button offers a new run, and the closing message names
    // the rows passed over and the PDF file the run wrote.
    void endRun();
    // Ends the run's PDF file; the line naming it, or empty when nothing went to the PDF printer.
    QString finishPdf();

    BatchPrintConfig config_;
    QTimer* timer_ = nullptr;
    NumberBox* spin_ = nullptr;
    QToolButton* start_ = nullptr;
    QLineEdit* edit1_ = nullptr;
    QHBoxLayout* toolbar_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    bool inTick_ = false;
    bool shownOnce_ = false;
    QStringList passedOver_;
    std::unique_ptr<PdfBatch> pdf_; // the run's one PDF file, while it runs or is paused
};

} // namespace ravik
