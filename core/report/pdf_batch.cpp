#include "core/report/pdf_batch.h"

#include "core/platform/clock.h"
#include "core/report/pdf_text_map.h"
#include "core/report/printers.h"
#include "core/report/report_engine.h"
#include "core/util/user_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>

namespace ravik {

namespace {
PdfBatch* inUse = nullptr;
const char* const kPart = ".part";
} // namespace

QString PdfWrittenMessage(const QString& path)
{
    return QStringLiteral("打印的PDF文件已保存为：") + QDir::toNativeSeparators(path);
}

QString UniquePdfPath(const QString& stem)
{
    const QString folder = PdfOutputFolder();
    const QString stamp = Clock::instance().now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString base = stem.isEmpty() ? QStringLiteral("report") : stem;
    base.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]")), QStringLiteral("_"));
    QString path = folder + base + QLatin1Char('_') + stamp + QLatin1String(".pdf");
    // A batch still being written holds its name too.
    for (int n = 2; QFileInfo::exists(path) || QFileInfo::exists(path + QLatin1String(kPart)); ++n)
        path = folder + base + QLatin1Char('_') + stamp + QLatin1Char('_') + QString::number(n) + QLatin1String(".pdf");
    return path;
}

void ApplyPageLayout(QPrinter& printer, const report::PlacedPage& page)
{
    const bool landscape = page.widthMm > page.heightMm;
    const QSizeF portrait(std::min(page.widthMm, page.heightMm), std::max(page.widthMm, page.heightMm));
    printer.setPageLayout(QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                                      landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0)));
}

PdfBatch::PdfBatch(QString stem)
    : stem_(std::move(stem))
{
}

PdfBatch::~PdfBatch()
{
    if (inUse == this)
        inUse = nullptr;
    try {
        finish();
    } catch (const UserError&) {
        // The window is going; what was written stays under its temporary name.
    }
}

PdfBatch* PdfBatch::current() { return inUse; }

PdfBatch::Use::Use(PdfBatch* batch)
    : previous_(inUse)
{
    inUse = batch;
}

PdfBatch::Use::~Use() { inUse = previous_; }

QString PdfBatch::add(const QString& documentName, const report::PlacedDocument& document)
{
    if (document.pages.isEmpty())
        return path_;
    if (!painter_) {
        pages_ = 0;
        path_ = UniquePdfPath(stem_);
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        ConfigurePrinter(*printer_, PdfPrinterIndex(), path_ + QLatin1String(kPart));
        printer_->setFullPage(true);
        printer_->setDocName(documentName);
        ApplyPageLayout(*printer_, document.pages.first());
        painter_ = std::make_unique<QPainter>();
        if (!painter_->begin(printer_.get())) {
            painter_.reset();
            printer_.reset();
            throw UserError(QStringLiteral("无法写入PDF文件：") + QDir::toNativeSeparators(path_));
        }
    } else {
        ApplyPageLayout(*printer_, document.pages.first());
        printer_->newPage();
    }
    for (int i = 0; i < document.pages.size(); ++i) {
        if (i > 0) {
            ApplyPageLayout(*printer_, document.pages[i]);
            printer_->newPage();
        }
        painter_->resetTransform();
        const double scale = printer_->resolution() / 96.0;
        painter_->scale(scale, scale);
        painter_->setRenderHint(QPainter::Antialiasing);
        report::paintPage(*painter_, document.pages[i]);
        ++pages_;
    }
    return path_;
}

QString PdfBatch::finish()
{
    if (!painter_)
        return {};
    painter_->end();
    painter_.reset();
    printer_.reset(); // closes the file
    const QString part = path_ + QLatin1String(kPart);
    report::repairPdfTextMap(part);
    if (!QFile::rename(part, path_))
        throw UserError(QStringLiteral("无法写入PDF文件：") + QDir::toNativeSeparators(path_));
    const QString done = path_;
    path_.clear();
    return done;
}

} // namespace ravik
