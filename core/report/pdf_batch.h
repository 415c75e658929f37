#pragma once
// One PDF file for a run of many documents: while a run's batch is in use, every document
// printed to the PDF printer adds its pages to the batch's file instead of writing a file of its
// own, so a run of 2,000 invoices leaves one file of 2,000 pages.
//
//   PdfBatch batch(QStringLiteral("发票打印"));     // lives as long as the run
//   { PdfBatch::Use use(&batch); report.print(); }  // around each document the run prints
//   const QString file = batch.finish();             // empty when nothing went to the PDF printer
//
// The file is written under a temporary name beside it and takes its name when finished and
// found whole. Beside it a list names each document added, so a run that was killed midway can
// still say which documents its unfinished file held (AbandonedPdfMessage).
#include <QString>
#include <QStringList>
#include <memory>

class QFile;
class QLockFile;
class QPainter;
class QPrinter;

namespace ravik {

namespace report {
struct PlacedDocument;
struct PlacedPage;
}

class PdfBatch {
public:
    // stem names the file: "<stem>_<yyyyMMdd_HHmmss>.pdf" in the PDF printer's folder.
    explicit PdfBatch(QString stem);
    ~PdfBatch(); // finishes the file
    PdfBatch(const PdfBatch&) = delete;
    PdfBatch& operator=(const PdfBatch&) = delete;

    // Ends the file; answers its path, or an empty text when no page was printed. Throws
    // UserError when the file cannot be completed: nothing is left under its name, and the
    // message names the documents it held, to be printed again.
    QString finish();
    int pages() const { return pages_; } // of the file being written or last finished

    // The batch the documents printed now belong to (nullptr outside a Use).
    static PdfBatch* current();
    class Use {
    public:
        explicit Use(PdfBatch* batch);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        PdfBatch* previous_;
    };

    // Adds a document's pages (used by the report engine); answers the file's final path.
    QString add(const QString& documentName, const report::PlacedDocument& document);
    // What the documents added from now on are called in the file's list besides their
    // template's name (their numbers, "0000041"), until the label is changed or cleared.
    void labelNext(const QString& label) { label_ = label; }
    // Names a numbered document in the file's list before its numbers are committed, so that a
    // run killed between the commit and the document's last page still names it to be printed
    // again. Opens the file first when the PDF printer is the current printer; otherwise, with
    // no file yet, does nothing (the document goes to paper).
    void reserve(const QString& label);

private:
    void discard();
    void openFiles(); // the partial file, its lock and its list

    QString stem_;
    QString path_; // the final name, chosen at the first page
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<QLockFile> lock_; // held while the file is written: it is no one's leftover
    std::unique_ptr<QFile> list_;
    QStringList documents_;
    QString label_;
    QString reserved_; // named in the list already by reserve()
    int pages_ = 0;
};

// The words telling the clerk where a printed PDF went.
QString PdfWrittenMessage(const QString& path);
// "无法写入PDF文件：<path>（<reason>）"; the reason defaults to "磁盘已满？", what a PDF that came
// out cut short almost always means.
QString PdfNotWrittenMessage(const QString& path, const QString& reason = QString());

// The name a PDF is written under until it is complete: "<path>.part".
QString PartialPdfPath(const QString& path);
// Throws UserError (PdfNotWrittenMessage with the system's reason) when the partial file of path
// cannot be made, before anything is painted.
void RequirePdfWritable(const QString& path);
// Ends a PDF written under its partial name: repairs its text maps, checks that the file is
// whole (a full disk leaves it cut short or with a gap) and gives it its name. On failure
// removes the partial file and throws UserError (PdfNotWrittenMessage).
void CompletePdfFile(const QString& path, bool painterEnded);
// Whether the bytes are a whole PDF as Qt writes it: header, every object where the cross
// reference table says, the table where the trailer says, and the end mark.
bool IsWholePdf(const QByteArray& data);

// Partial PDF files in the PDF printer's folder left by a run that was killed (no running
// print holds them): a text naming each file and the documents its list names, or empty when
// there is none. The files are removed: no reader opens them, and their documents are to be
// printed again.
QString AbandonedPdfMessage();

// A new file name in the PDF printer's folder: "<stem>_<yyyyMMdd_HHmmss>[_n].pdf".
QString UniquePdfPath(const QString& stem);
// Sets the printer's page to the placed page's paper, without margins.
void ApplyPageLayout(QPrinter& printer, const report::PlacedPage& page);

} // namespace ravik
