#pragma once
// The program's printer list and the "current printer" that print windows select by index
// (InvoicePrinterNo, ReceiptPrinterNo or their own choice): the CUPS printers in the order
// Qt lists them, followed by one virtual PDF printer that writes each job into "print/"
// beside the program. Also the spooler look-ups the batch-printing windows need.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class QPrinter;

namespace ravik {

// The operating system's side of printing, behind a small interface so tests can stand a
// fake queue in for CUPS.
class PrintSystem {
public:
    virtual ~PrintSystem() = default;
    virtual QStringList printers() const = 0; // installed printers, in the system's order
    virtual QString defaultPrinter() const = 0;
    // Throws UserError with the system's message when the printer cannot be opened.
    virtual void openPrinter(const QString& name) = 0;
    // Jobs waiting on the printer; throws UserError with the system's message on failure.
    virtual int queuedJobs(const QString& name) = 0;

    static PrintSystem& instance();
    // Takes ownership; nullptr restores CUPS. Resets the current printer to the default.
    static void install(std::unique_ptr<PrintSystem> system);
};

// While one is alive the installed printers are asked of the system once: a print asks for the
// list at every step (the current index, whether it is the PDF printer, its QPrinter, its
// settings), and each ask is a round trip to the spooler.
class ScopedPrinterList {
public:
    ScopedPrinterList();
    ~ScopedPrinterList();
    ScopedPrinterList(const ScopedPrinterList&) = delete;
    ScopedPrinterList& operator=(const ScopedPrinterList&) = delete;
};

QString PdfPrinterName();            // "PDF"
QStringList PrinterNames();          // installed printers, then the PDF printer
int PdfPrinterIndex();               // always the last index
bool IsPdfPrinter(int index);
QString PdfOutputFolder();           // "print/" beside the program

// The current printer: the system default at start (the PDF printer when none is installed).
int CurrentPrinterIndex();
QString CurrentPrinterName();
void SelectPrinter(int index); // throws UserError when the index is not in the list

// What a printer driver keeps of a job's settings: paper size code and size in tenths of a
// millimetre, and the mask of the fields set.
struct DeviceMode {
    static constexpr std::uint32_t kOrientation = 0x1;  // DM_ORIENTATION
    static constexpr std::uint32_t kPaperSize = 0x2;    // DM_PAPERSIZE
    static constexpr std::uint32_t kPaperLength = 0x4;  // DM_PAPERLENGTH
    static constexpr std::uint32_t kPaperWidth = 0x8;   // DM_PAPERWIDTH
    static constexpr std::int16_t kPaperA4 = 9;         // DMPAPER_A4
    static constexpr std::int16_t kPaperUser = 256;     // DMPAPER_USER

    std::int16_t paperSize = kPaperA4;
    std::int16_t paperWidth = 2100;
    std::int16_t paperLength = 2970;
    std::uint32_t fields = kOrientation | kPaperSize;
};
// The current printer's device mode; nullptr when there is no current printer.
DeviceMode* CurrentDeviceMode();

// An open queue of the current printer; closed when destroyed.
class PrinterHandle {
public:
    explicit PrinterHandle(QString name) : name_(std::move(name)) {}
    const QString& printerName() const { return name_; }

private:
    QString name_;
};

std::unique_ptr<PrinterHandle> OpenCurrentPrinter(); // throws UserError with the system's message
// Jobs in the current printer's queue, at most 1000.
int PrintQueueJobCount();
// A user paper size (tenths of a millimetre) on the current printer's device mode, used by
// the next job; a report template's own page size still decides the page it prints.
void SetCustomPaperSize(std::int16_t width, std::int16_t length);

// The QPrinter of the list's printer with that index, made at its first job and kept: each
// further job reuses it and its print engine instead of building both anew.
QPrinter& ReusablePrinter(int index);

// Points a QPrinter at the printer of the list with that index (the PDF printer writes to
// pdfFile). Throws UserError when the index is not in the list.
void ConfigurePrinter(QPrinter& printer, int index, const QString& pdfFile);

} // namespace ravik
