#pragma once
// Print capture: while a test has it on, every printed, previewed or exported report is
// recorded page by page (template name, each text object's final text and place, the
// dataset rows printed), so a test can assert what a document says without reading pixels.
// Captured prints never reach a real printer and previews open no window; the PDF printer
// and PDF exports still write their file.
#include <QList>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QVariantMap>

namespace ravik::report {

struct CapturedText {
    QString name;
    QString text;
    QRectF rect; // pixels at 96 per inch from the paper's top left corner
    bool fitsWidth = true; // no line wider than the box: nothing wrapped or cut
    QFont font = {};       // as printed: the template's, or shrunk to fit
};

struct CapturedRow {
    QString dataset;
    QVariantMap values;
};

struct CapturedPage {
    QList<CapturedText> texts;
    QList<CapturedRow> rows;
    // The final text of a named object (name without regard to case); empty when absent.
    QString text(const QString& name) const;
    const CapturedText* find(const QString& name) const;
    QStringList allTexts() const; // every text on the page, in paint order
};

struct CapturedDocument {
    QString templateName; // "发票" for 报表/发票.FR3
    QString target;       // "print", "preview" or "pdf"
    int printerIndex = -1;
    QList<CapturedPage> pages;
    // The text of an object on the first page that has it.
    QString text(const QString& name) const;
    QList<CapturedRow> rows() const; // every dataset row printed, in order
};

class PrintCapture {
public:
    static bool active();
    static void start(); // clears what was recorded
    static void stop();
    static void clear();
    static const QList<CapturedDocument>& documents();
    static void record(CapturedDocument document); // used by the report engine
    // A printer that fails: while set, every print throws UserError(message) and records
    // nothing. start() and stop() clear it.
    static void failPrints(const QString& message);
    static QString printFailure(); // empty while prints go through
};

// Turns the capture on for a scope.
class ScopedPrintCapture {
public:
    ScopedPrintCapture() { PrintCapture::start(); }
    ~ScopedPrintCapture() { PrintCapture::stop(); }
    ScopedPrintCapture(const ScopedPrintCapture&) = delete;
    ScopedPrintCapture& operator=(const ScopedPrintCapture&) = delete;
    const QList<CapturedDocument>& documents() const { return PrintCapture::documents(); }
};

} // namespace ravik::report
