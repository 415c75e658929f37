#include "core/report/report.h"

#include "core/platform/clock.h"
#include "core/platform/program_folder.h"
#include "core/report/pdf_batch.h"
#include "core/report/pdf_text_map.h"
#include "core/report/print_capture.h"
#include "core/report/printers.h"
#include "core/ui/prompter.h"
#include "core/util/user_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <malloc.h>

namespace ravik {

using namespace report;

Report::Report()
    : template_(std::make_unique<ReportTemplate>())
{
}

Report::~Report() = default;
Report::Report(Report&&) noexcept = default;
Report& Report::operator=(Report&&) noexcept = default;

Report Report::load(const QString& name)
{
    QString relative = name;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!relative.endsWith(QLatin1String(".fr3"), Qt::CaseInsensitive))
        relative += QLatin1String(".FR3");
    if (!relative.contains(QLatin1Char('/')))
        relative.prepend(QStringLiteral("报表/"));
    return fromFile(programPath(relative));
}

namespace {

// Templates are parsed once and kept while their file stays as it was (same times and size):
// a window printing one document after another copies the parsed tree instead of reading the
// XML again. A file saved anew, by the designer or by hand, is read again at its next use.
struct ParsedTemplate {
    QDateTime modified;
    QDateTime changed; // a file renamed into place changes this too
    qint64 size = -1;
    std::shared_ptr<const ReportTemplate> parsed;
};

QHash<QString, ParsedTemplate>& parsedTemplates()
{
    static QHash<QString, ParsedTemplate> cache;
    return cache;
}

} // namespace

Report Report::fromFile(const QString& path)
{
    Report r;
    r.path_ = path;
    const QFileInfo info(path);
    r.name_ = info.completeBaseName();
    const QDateTime modified = info.lastModified();
    const qint64 size = info.size();
    const auto cached = parsedTemplates().constFind(path);
    if (info.exists() && cached != parsedTemplates().cend() && cached->modified == modified && cached->size == size
        && cached->changed == info.metadataChangeTime()) {
        r.template_ = cached->parsed->clone();
        r.exists_ = true;
        return r;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        r.loadError_ = file.errorString();
        return r;
    }
    QString error;
    auto parsed = ReportTemplate::parse(file.readAll(), &error);
    if (!parsed) {
        parsedTemplates().remove(path);
        r.loadError_ = error;
        return r;
    }
    r.template_ = parsed->clone();
    parsedTemplates().insert(path, {modified, info.metadataChangeTime(), size, std::shared_ptr<const ReportTemplate>(std::move(parsed))});
    r.exists_ = true;
    return r;
}

Report Report::fromXml(const QByteArray& xml, const QString& name)
{
    Report r;
    r.name_ = name;
    QString error;
    auto parsed = ReportTemplate::parse(xml, &error);
    if (!parsed) {
        r.loadError_ = error;
        return r;
    }
    r.template_ = std::move(parsed);
    r.exists_ = true;
    return r;
}

TemplateNode* Report::object(const QString& name) const
{
    return template_->find(name);
}

bool Report::setText(const QString& name, const QString& text)
{
    TemplateNode* o = object(name);
    if (!o)
        return false;
    o->setMemoText(text);
    return true;
}

QString Report::text(const QString& name) const
{
    const TemplateNode* o = object(name);
    return o ? o->memoText() : QString();
}

bool Report::setLeft(const QString& name, double left)
{
    TemplateNode* o = object(name);
    if (!o)
        return false;
    o->setNumber(QStringLiteral("Left"), left);
    return true;
}

bool Report::setTop(const QString& name, double top)
{
    TemplateNode* o = object(name);
    if (!o)
        return false;
    o->setNumber(QStringLiteral("Top"), top);
    return true;
}

bool Report::moveBy(const QString& name, double dx, double dy)
{
    TemplateNode* o = object(name);
    if (!o)
        return false;
    o->setNumber(QStringLiteral("Left"), o->number(QStringLiteral("Left")) + dx);
    o->setNumber(QStringLiteral("Top"), o->number(QStringLiteral("Top")) + dy);
    return true;
}

void Report::setVariable(const QString& name, const QString& value)
{
    variables_.insert(name.toLower(), value);
}

void Report::setVariableHandler(VariableSource handler)
{
    handler_ = std::move(handler);
}

void Report::addDataset(const QString& name, ReportDataset rows)
{
    datasets_.insert(name.toLower(), std::move(rows));
}

PlacedDocument Report::layout() const
{
    LayoutInput input;
    input.datasets = datasets_;
    input.variables = [this](const QString& name) -> std::optional<QString> {
        const auto it = variables_.constFind(name.toLower());
        if (it != variables_.cend())
            return *it;
        if (handler_)
            return handler_(name);
        return std::nullopt;
    };
    return layoutReport(*template_, input);
}

void Report::capture(const PlacedDocument& document, const QString& target, int printerIndex) const
{
    if (!PrintCapture::active())
        return;
    CapturedDocument d;
    d.templateName = name_;
    d.target = target;
    d.printerIndex = printerIndex;
    for (const PlacedPage& p : document.pages) {
        CapturedPage page;
        for (const PlacedObject& o : p.objects)
            if (o.node->tag == QLatin1String("TfrxMemoView") || o.node->tag == QLatin1String("TfrxSysMemoView"))
                page.texts.append({o.name, o.text, o.rect, textFitsWidth(o), memoFont(o)});
        for (const PlacedRow& r : p.rows)
            page.rows.append({r.dataset, r.values});
        d.pages.append(page);
    }
    PrintCapture::record(std::move(d));
}

namespace {

// Qt's PDF writer reads each page's content through two 16 MiB buffers. Under glibc's sliding
// thresholds the heap grows by them and is trimmed back after every file, and the next file maps
// and faults them in again: a quarter of writing a one-page invoice. Raised once, they stay in
// the heap; only pages touched count as memory, so the program's resident size does not grow.
void keepPdfWriterBuffers()
{
#ifdef M_MMAP_THRESHOLD
    static const bool once = [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
        return true;
    }();
    Q_UNUSED(once);
#endif
}

} // namespace

bool Report::paint(QPrinter& printer, const PlacedDocument& document) const
{
    if (document.pages.isEmpty())
        return true;
    keepPdfWriterBuffers();
    printer.setFullPage(true);
    printer.setDocName(name_);
    ApplyPageLayout(printer, document.pages.first());
    QPainter painter;
    if (!painter.begin(&printer))
        throw UserError(QStringLiteral("打印机名无效。"));
    for (int i = 0; i < document.pages.size(); ++i) {
        if (i > 0) {
            ApplyPageLayout(printer, document.pages[i]);
            printer.newPage();
        }
        painter.resetTransform();
        const double scale = printer.resolution() / 96.0;
        painter.scale(scale, scale);
        painter.setRenderHint(QPainter::Antialiasing);
        paintPage(painter, document.pages[i]);
    }
    return painter.end();
}

QString Report::print(int printerIndex)
{
    const ScopedPrinterList once;
    SelectPrinter(printerIndex);
    return print();
}

QString Report::print()
{
    const ScopedPrinterList once;
    const int index = CurrentPrinterIndex();
    const PlacedDocument document = layout();
    if (const QString failure = PrintCapture::printFailure(); !failure.isEmpty())
        throw UserError(failure);
    capture(document, QStringLiteral("print"), index);
    const bool pdf = IsPdfPrinter(index);
    if (PrintCapture::active() && !pdf)
        return {}; // a test never reaches a real printer
    if (document.pages.isEmpty())
        return {};
    if (pdf) {
        // A run of many documents writes them all into its one file and says where at its end.
        if (PdfBatch* batch = PdfBatch::current())
            return batch->add(name_, document);
    }
    QString file;
    if (pdf) {
        file = UniquePdfPath(name_);
        RequirePdfWritable(file); // a folder that refuses the file is named as such, not as a printer
    }
    QPrinter& printer = ReusablePrinter(index);
    ConfigurePrinter(printer, index, pdf ? PartialPdfPath(file) : QString());
    bool ended = false;
    try {
        ended = paint(printer, document);
    } catch (const UserError&) {
        if (!pdf)
            throw;
    }
    if (pdf) {
        // Qt's writer says nothing of a write the disk refused: the file itself is checked.
        CompletePdfFile(file, ended);
        notice(PdfWrittenMessage(file));
    }
    return file;
}

void Report::preview(QWidget* parent)
{
    const PlacedDocument document = layout();
    capture(document, QStringLiteral("preview"), CurrentPrinterIndex());
    if (PrintCapture::active())
        return;
    QPrinter printer(QPrinter::HighResolution);
    const int index = CurrentPrinterIndex();
    // The preview's print button prints to the current printer; for the PDF printer that is
    // a new file under print/.
    QString file;
    if (IsPdfPrinter(index)) {
        file = UniquePdfPath(name_);
    }
    ConfigurePrinter(printer, index, file);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(name_);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [this, &document](QPrinter* p) { paint(*p, document); });
    dialog.showMaximized();
    dialog.exec();
    if (!file.isEmpty() && QFileInfo::exists(file)) {
        // The dialog's writer says nothing of a write the disk refused: the file itself is checked.
        QFile written(file);
        const bool whole = repairPdfTextMap(file) && written.open(QIODevice::ReadOnly) && IsWholePdf(written.readAll());
        written.close();
        if (whole) {
            notice(PdfWrittenMessage(file), parent);
        } else {
            QFile::remove(file);
            warn(PdfNotWrittenMessage(file), parent);
        }
    }
}

void Report::exportPdf(const QString& path)
{
    const PlacedDocument document = layout();
    capture(document, QStringLiteral("pdf"), -1);
    writableFolder(QFileInfo(path).absolutePath());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    if (document.pages.isEmpty()) {
        // Even an empty report leaves a file behind, one blank page.
        QPainter painter(&printer);
        return;
    }
    paint(printer, document);
    if (!repairPdfTextMap(path))
        throw UserError(QStringLiteral("无法写入文件“%1”。").arg(QDir::toNativeSeparators(path)));
}

void Report::save()
{
    if (path_.isEmpty())
        throw UserError(QStringLiteral("报表模板没有文件名，无法保存。"));
    saveAs(path_);
}

QString Report::unreadableMessage() const
{
    return QStringLiteral("无法读取报表模板“%1”：%2").arg(QDir::toNativeSeparators(path_), loadError_);
}

bool Report::unreadable() const
{
    return !exists_ && !loadError_.isEmpty() && !path_.isEmpty() && QFileInfo::exists(path_);
}

void Report::saveAs(const QString& path)
{
    // A file that was there but could not be read is never replaced by what we hold instead.
    if (unreadable() && QFileInfo(path) == QFileInfo(path_))
        throw UserError(unreadableMessage());
    writableFolder(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(template_->toXml()) < 0 || !file.commit())
        throw UserError(QStringLiteral("无法写入文件“%1”。").arg(QDir::toNativeSeparators(path)) + systemErrorText(file.errorString()));
    path_ = path;
    exists_ = true;
}

} // namespace ravik
