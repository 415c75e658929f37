#pragma once
// One PDF file for a run of many documents: while a run's batch is in use, every document
// printed to the PDF printer adds its pages to the batch's file instead of writing a file of its
// own, so a run of 2,000 invoices leaves one file of 2,000 pages.
//
//   PdfBatch batch(QStringLiteral("发票打印"));     // lives as long as the run
//   { PdfBatch::Use use(&batch); report.print(); }  // around each document the run prints
//   const QString file = batch.finish();             // empty when nothing went to the PDF printer
//
// The file is written under a temporary name beside it and takes its name when finished.
#include <QString>
#include <memory>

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
    // UserError when the file cannot be completed.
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

private:
    QString stem_;
    QString path_; // the final name, chosen at the first page
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
    int pages_ = 0;
};

// The words telling the clerk where a printed PDF went.
QString PdfWrittenMessage(const QString& path);

// A new file name in the PDF printer's folder: "<stem>_<yyyyMMdd_HHmmss>[_n].pdf".
QString UniquePdfPath(const QString& stem);
// Sets the printer's page to the placed page's paper, without margins.
void ApplyPageLayout(QPrinter& printer, const report::PlacedPage& page);

} // namespace ravik
