/*
 * Joins the installed printers and one PDF entry into a single indexed list and remembers, for the
 * whole process, which entry is current. Settings and QPrinter objects are stored by name, so they
 * follow a printer when its index shifts. A print goes from CurrentPrinterIndex through
 * ReusablePrinter to ConfigurePrinter, under a ScopedPrinterList so that the index means the same
 * printer at each step.
 */
#include "core/report/printers.h"

#include "core/platform/program_folder.h"
#include "core/util/user_error.h"

#include <QHash>
#include <QPrinter>
#include <QPrinterInfo>
#include <dlfcn.h>
#include <optional>

namespace ravik {

namespace {

constexpr int kMaxJobs = 1000;

// libcups is opened at run time: the spooler queries need nothing at build time, and a
// machine without CUPS still prints to the PDF printer.
struct CupsApi {
    using GetNamedDest = void* (*)(void* http, const char* name, const char* instance);
    using FreeDests = void (*)(int count, void* dests);
    using GetJobs2 = int (*)(void* http, void** jobs, const char* name, int myjobs, int whichjobs);
    using FreeJobs = void (*)(int count, void* jobs);
    using LastErrorString = const char* (*)();

    GetNamedDest getNamedDest = nullptr;
    FreeDests freeDests = nullptr;
    GetJobs2 getJobs2 = nullptr;
    FreeJobs freeJobs = nullptr;
    LastErrorString lastErrorString = nullptr;

    // The library is opened on the first call and never closed, so the pointers stay valid. The
    // result is null unless all five functions were found, so callers test one pointer before
    // using any of them.
    static const CupsApi* get()
    {
        static const CupsApi api = [] {
            CupsApi a;
            void* lib = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
            if (!lib)
                lib = dlopen("libcups.so", RTLD_NOW | RTLD_LOCAL);
            if (lib) {
                a.getNamedDest = reinterpret_cast<GetNamedDest>(dlsym(lib, "cupsGetNamedDest"));
                a.freeDests = reinterpret_cast<FreeDests>(dlsym(lib, "cupsFreeDests"));
                a.getJobs2 = reinterpret_cast<GetJobs2>(dlsym(lib, "cupsGetJobs2"));
                a.freeJobs = reinterpret_cast<FreeJobs>(dlsym(lib, "cupsFreeJobs"));
                a.lastErrorString = reinterpret_cast<LastErrorString>(dlsym(lib, "cupsLastErrorString"));
            }
            return a;
        }();
        return api.getNamedDest && api.freeDests && api.getJobs2 && api.freeJobs && api.lastErrorString ? &api : nullptr;
    }

    QString lastError(const QString& fallback) const
    {
        const char* e = lastErrorString();
        const QString text = e ? QString::fromUtf8(e) : QString();
        return text.isEmpty() ? fallback : fallback + systemErrorText(text);
    }
};

const QString kInvalidPrinter = QStringLiteral("打印机名无效。");

class CupsPrintSystem : public PrintSystem {
public:
    QStringList printers() const override { return QPrinterInfo::availablePrinterNames(); }
    QString defaultPrinter() const override { return QPrinterInfo::defaultPrinterName(); }

    // This is only a lookup: the destination is freed at once and nothing stays open between this
    // and the job.
    void openPrinter(const QString& name) override
    {
        const CupsApi* cups = CupsApi::get();
        if (!cups)
            throw UserError(kInvalidPrinter);
        void* dest = cups->getNamedDest(nullptr, name.toUtf8().constData(), nullptr);
        if (!dest)
            throw UserError(cups->lastError(kInvalidPrinter));
        cups->freeDests(1, dest);
    }

    int queuedJobs(const QString& name) override
    {
        const CupsApi* cups = CupsApi::get();
        if (!cups)
            throw UserError(kInvalidPrinter);
        void* jobs = nullptr;
        // The null connection means the default server, and the first 0 asks for every user's
        // jobs. A negative count signals an error, while 0 is an empty queue.
        const int count = cups->getJobs2(nullptr, &jobs, name.toUtf8().constData(), 0, 0 /* active jobs */);
        if (count < 0)
            throw UserError(cups->lastError(kInvalidPrinter));
        cups->freeJobs(count, jobs);
        return count;
    }
};

struct PrinterState {
    std::unique_ptr<PrintSystem> system;
    int current = -1; // -1: not chosen yet, the default applies
    QHash<QString, DeviceMode> deviceModes;
    QHash<QString, QPrinter*> printers; // by name; kept to the end of the program
    int listHolds = 0; // ScopedPrinterList objects alive
    // Filled by the first request during a hold, not when the hold begins; unset means not asked
    // yet, unlike a held empty list.
    std::optional<QStringList> heldList;
};

PrinterState& state()
{
    // Never destroyed: a printer outliving the application object would take the font
    // database down with it at exit.
    static PrinterState* s = new PrinterState;
    if (!s->system)
        s->system = std::make_unique<CupsPrintSystem>();
    return *s;
}

QStringList installedPrinters()
{
    PrinterState& s = state();
    if (s.listHolds == 0)
        return s.system->printers();
    if (!s.heldList)
        s.heldList = s.system->printers();
    return *s.heldList;
}

} // namespace

ScopedPrinterList::ScopedPrinterList()
{
    ++state().listHolds;
}

ScopedPrinterList::~ScopedPrinterList()
{
    // Scopes nest: Report::print(int) holds one while print() takes another, so the count goes 1,
    // 2, 1, 0 and only the last drops the list.
    if (--state().listHolds == 0)
        state().heldList.reset();
}

PrintSystem& PrintSystem::instance()
{
    return *state().system;
}

// The current index, settings and QPrinter objects belong to the old system's printers and go with
// it. References from ReusablePrinter and pointers from CurrentDeviceMode end here.
void PrintSystem::install(std::unique_ptr<PrintSystem> system)
{
    state().system = system ? std::move(system) : std::make_unique<CupsPrintSystem>();
    state().current = -1;
    state().heldList.reset();
    state().deviceModes.clear();
    qDeleteAll(state().printers);
    state().printers.clear();
}

QString PdfPrinterName()
{
    return QStringLiteral("PDF");
}

QStringList PrinterNames()
{
    QStringList names = installedPrinters();
    names << PdfPrinterName();
    return names;
}

int PdfPrinterIndex()
{
    return int(installedPrinters().size());
}

bool IsPdfPrinter(int index)
{
    return index == PdfPrinterIndex();
}

QString PdfOutputFolder()
{
    return writableFolder(QStringLiteral("print")) + QLatin1Char('/');
}

// The default is resolved once and stored, so a later change of system default is not followed. An
// index beyond a shortened list is resolved again.
int CurrentPrinterIndex()
{
    PrinterState& s = state();
    const QStringList names = PrinterNames();
    if (s.current < 0 || s.current >= names.size()) {
        const int d = int(names.indexOf(s.system->defaultPrinter()));
        // The last entry is the PDF printer, so a default counts only below it. With A, B, PDF and
        // default B this gives 1; with an unknown default, 0; with PDF alone, 1 - 1 = 0.
        s.current = d >= 0 && d < names.size() - 1 ? d : (names.size() > 1 ? 0 : int(names.size()) - 1);
    }
    return s.current;
}

QString CurrentPrinterName()
{
    return PrinterNames().value(CurrentPrinterIndex());
}

void SelectPrinter(int index)
{
    if (index < 0 || index >= PrinterNames().size())
        throw UserError(QStringLiteral("Printer index out of range"));
    state().current = index;
}

DeviceMode* CurrentDeviceMode()
{
    const QString name = CurrentPrinterName();
    if (name.isEmpty())
        return nullptr;
    // The first request creates an A4 mode. The pointer leads into the hash, so fetch it again
    // once another printer's mode may have been added.
    return &state().deviceModes[name];
}

std::unique_ptr<PrinterHandle> OpenCurrentPrinter()
{
    const int index = CurrentPrinterIndex();
    const QString name = CurrentPrinterName();
    if (!IsPdfPrinter(index))
        PrintSystem::instance().openPrinter(name);
    return std::make_unique<PrinterHandle>(name);
}

int PrintQueueJobCount()
{
    const auto handle = OpenCurrentPrinter();
    if (IsPdfPrinter(CurrentPrinterIndex()))
        return 0; // the PDF printer writes each job at once and keeps no queue
    const int count = PrintSystem::instance().queuedJobs(handle->printerName());
    return std::min(count, kMaxJobs);
}

void SetCustomPaperSize(std::int16_t width, std::int16_t length)
{
    DeviceMode* mode = CurrentDeviceMode();
    if (!mode)
        return;
    mode->paperSize = DeviceMode::kPaperUser;
    mode->paperWidth = width;
    mode->paperLength = length;
    // The width bit must accompany the sizes, because ConfigurePrinter ignores the paper without
    // it. The default mask 0x3 becomes 0xF here.
    mode->fields |= DeviceMode::kPaperSize | DeviceMode::kPaperLength | DeviceMode::kPaperWidth;
}

// The state keeps ownership, so callers must not delete the result. Settings of the previous job
// are still on it, so run ConfigurePrinter before each job.
QPrinter& ReusablePrinter(int index)
{
    const QString name = PrinterNames().value(index);
    QPrinter*& printer = state().printers[name];
    if (!printer)
        printer = new QPrinter(QPrinter::HighResolution);
    return *printer;
}

void ConfigurePrinter(QPrinter& printer, int index, const QString& pdfFile)
{
    const QStringList names = PrinterNames();
    if (index < 0 || index >= names.size())
        throw UserError(QStringLiteral("Printer index out of range"));
    if (index == names.size() - 1) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfFile);
    } else {
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(names[index]);
    }
    // The device mode's paper is the job's paper until a report page sets its own.
    const DeviceMode mode = state().deviceModes.value(names[index]);
    // An untouched mode has mask 0x3, without the width bit, so the page size is left alone. A
    // custom 2410 by 1400 becomes 241 by 140 mm; zero or negative sizes are skipped.
    if (mode.fields & DeviceMode::kPaperWidth && mode.paperSize == DeviceMode::kPaperUser && mode.paperWidth > 0
        && mode.paperLength > 0)
        printer.setPageSize(QPageSize(QSizeF(mode.paperWidth / 10.0, mode.paperLength / 10.0), QPageSize::Millimeter));
}

} // namespace ravik
