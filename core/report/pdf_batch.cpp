#include "core/report/pdf_batch.h"

#include "core/platform/clock.h"
#include "core/report/pdf_text_map.h"
#include "core/report/printers.h"
#include "core/report/report_engine.h"
#include "core/util/file_error.h"
#include "core/util/user_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <cerrno>

namespace ravik {

namespace {
PdfBatch* inUse = nullptr;
const char* const kPart = ".part";
const char* const kList = ".list"; // beside the partial file: the documents in it, one a line
const char* const kLock = ".lock";

// The documents of a list, as the clerk reads them: numbered ones by their numbers, the others
// counted by kind ("催收通知单 35份").
QString documentsText(const QStringList& lines)
{
    QStringList named;
    QStringList kinds;
    QHash<QString, int> counts;
    for (const QString& line : lines) {
        if (line.contains(QLatin1Char(' '))) {
            if (named.isEmpty() || named.last() != line) // the sheets of one numbered document
                named << line;
        } else if (!line.isEmpty()) {
            if (!counts.contains(line))
                kinds << line;
            ++counts[line];
        }
    }
    for (const QString& kind : kinds)
        named << QStringLiteral("%1 %2份").arg(kind).arg(counts.value(kind));
    return named.join(QStringLiteral("、"));
}

QString lostDocumentsLine(const QStringList& lines)
{
    const QString text = documentsText(lines);
    return text.isEmpty() ? QString() : QStringLiteral("\n这些票据没有保存下来，请重新打印：") + text;
}

} // namespace

QString PdfWrittenMessage(const QString& path)
{
    return QStringLiteral("打印的PDF文件已保存为：") + QDir::toNativeSeparators(path);
}

QString PdfNotWrittenMessage(const QString& path, const QString& reason)
{
    return QStringLiteral("无法写入PDF文件：%1（%2）")
        .arg(QDir::toNativeSeparators(path), reason.isEmpty() ? QStringLiteral("磁盘已满？") : reason);
}

QString PartialPdfPath(const QString& path)
{
    return path + QLatin1String(kPart);
}

void RequirePdfWritable(const QString& path)
{
    QFile probe(PartialPdfPath(path));
    errno = 0;
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const int error = errno;
        throw UserError(PdfNotWrittenMessage(path, fileErrorReason(probe, error)));
    }
}

bool IsWholePdf(const QByteArray& data)
{
    if (!data.startsWith("%PDF-"))
        return false;
    qsizetype end = data.size();
    while (end > 0 && (data[end - 1] == '\n' || data[end - 1] == '\r' || data[end - 1] == ' '))
        --end;
    if (end < 5 || data.mid(end - 5, 5) != "%%EOF")
        return false;
    const qsizetype mark = data.lastIndexOf("startxref", end);
    if (mark < 0)
        return false;
    bool ok = false;
    const qint64 table = data.mid(mark + 9, end - 5 - mark - 9).trimmed().toLongLong(&ok);
    if (!ok || table <= 0 || table >= mark || data.mid(table, 4) != "xref")
        return false;
    // Each section: "<first> <count>", then one line of 20 bytes per object.
    qsizetype at = table + 4;
    const auto skipSpace = [&] {
        while (at < mark && (data[at] == '\n' || data[at] == '\r' || data[at] == ' '))
            ++at;
    };
    const auto line = [&] {
        const qsizetype eol = data.indexOf('\n', at);
        const QByteArray l = data.mid(at, (eol < 0 ? mark : eol) - at).trimmed();
        at = eol < 0 ? mark : eol + 1;
        return l;
    };
    int sections = 0;
    while (true) {
        skipSpace();
        if (at >= mark)
            return false;
        if (data.mid(at, 7) == "trailer")
            return sections > 0;
        const QList<QByteArray> head = line().split(' ');
        bool okFirst = false, okCount = false;
        const qint64 first = head.value(0).toLongLong(&okFirst);
        const qint64 count = head.size() == 2 ? head.value(1).toLongLong(&okCount) : -1;
        if (!okFirst || !okCount || count < 0 || count > (mark - at) / 18 + 1)
            return false;
        for (qint64 i = 0; i < count; ++i) {
            const QList<QByteArray> entry = line().split(' ');
            if (entry.size() < 3)
                return false;
            if (entry[2] != "n")
                continue;
            const qint64 offset = entry[0].toLongLong(&ok);
            if (!ok || offset <= 0 || offset >= table)
                return false;
            const QByteArray object = QByteArray::number(first + i) + ' ' + QByteArray::number(entry[1].toInt()) + " obj";
            if (data.mid(offset, object.size()) != object)
                return false;
        }
        ++sections;
    }
}

void CompletePdfFile(const QString& path, bool painterEnded)
{
    const QString part = PartialPdfPath(path);
    bool whole = painterEnded && report::repairPdfTextMap(part);
    if (whole) {
        QFile file(part);
        whole = file.open(QIODevice::ReadOnly) && IsWholePdf(file.readAll());
    }
    if (!whole || !QFile::rename(part, path)) {
        QFile::remove(part);
        throw UserError(PdfNotWrittenMessage(path));
    }
}

QString AbandonedPdfMessage()
{
    QString folder;
    try {
        folder = PdfOutputFolder();
    } catch (const UserError&) {
        return {}; // no folder, no leftovers; a print says what is wrong with it
    }
    QStringList lines;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.pdf") + QLatin1String(kPart)}, QDir::Files, QDir::Name)) {
        const QString part = dir.filePath(name);
        QLockFile lock(part + QLatin1String(kLock));
        lock.setStaleLockTime(0); // only a lock whose program is gone is stale
        if (!lock.tryLock(0))
            continue; // being written now
        QFile list(part + QLatin1String(kList));
        QStringList documents;
        if (list.open(QIODevice::ReadOnly))
            documents = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        list.close();
        QString line = QStringLiteral("上次打印没有完成，PDF文件没有写完，已经删除：")
                       + QDir::toNativeSeparators(part.chopped(int(qstrlen(kPart))));
        line += lostDocumentsLine(documents);
        lines << line;
        QFile::remove(part);
        list.remove();
    }
    return lines.join(QLatin1Char('\n'));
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
        // The window is going and says nothing more; the file was not completed.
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
    const QString label = label_;
    if (document.pages.isEmpty())
        return path_;
    if (!painter_) {
        if (!list_)
            openFiles();
        const QString part = PartialPdfPath(path_);
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        ConfigurePrinter(*printer_, PdfPrinterIndex(), part);
        printer_->setFullPage(true);
        printer_->setDocName(documentName);
        ApplyPageLayout(*printer_, document.pages.first());
        painter_ = std::make_unique<QPainter>();
        if (!painter_->begin(printer_.get())) {
            const QString path = path_;
            discard();
            throw UserError(PdfNotWrittenMessage(path));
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
    const QString entry = label.isEmpty() ? documentName : documentName + QLatin1Char(' ') + label;
    documents_ << entry;
    if (list_ && list_->isOpen() && (label.isEmpty() || label != reserved_)) {
        list_->write((entry + QLatin1Char('\n')).toUtf8());
        list_->flush();
    }
    reserved_.clear();
    return path_;
}

void PdfBatch::openFiles()
{
    pages_ = 0;
    documents_.clear();
    path_ = UniquePdfPath(stem_);
    const QString part = PartialPdfPath(path_);
    try {
        RequirePdfWritable(path_);
    } catch (const UserError&) {
        path_.clear();
        throw;
    }
    lock_ = std::make_unique<QLockFile>(part + QLatin1String(kLock));
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        const QString path = path_;
        discard();
        throw UserError(PdfNotWrittenMessage(path));
    }
    list_ = std::make_unique<QFile>(part + QLatin1String(kList));
    list_->open(QIODevice::WriteOnly | QIODevice::Truncate); // only says what a killed run held
}

void PdfBatch::reserve(const QString& label)
{
    if (label.isEmpty())
        return;
    if (!list_) {
        if (!IsPdfPrinter(CurrentPrinterIndex()))
            return;
        openFiles();
    }
    if (list_->isOpen()) {
        list_->write((stem_ + QLatin1Char(' ') + label + QLatin1Char('\n')).toUtf8());
        list_->flush();
    }
    reserved_ = label;
}

void PdfBatch::discard()
{
    if (painter_ && painter_->isActive())
        painter_->end();
    painter_.reset();
    printer_.reset();
    if (list_) {
        list_->remove();
        list_.reset();
    }
    if (!path_.isEmpty())
        QFile::remove(PartialPdfPath(path_));
    lock_.reset(); // unlocks and removes the lock file
    path_.clear();
}

QString PdfBatch::finish()
{
    if (!painter_) {
        // Names reserved for documents that never reached the file (their print failed and
        // said so): nothing is left behind.
        if (list_)
            discard();
        return {};
    }
    const bool ended = painter_->end();
    painter_.reset();
    printer_.reset(); // closes the file
    const QString done = path_;
    const QStringList documents = documents_;
    try {
        CompletePdfFile(done, ended);
    } catch (const UserError& e) {
        discard();
        throw UserError(e.message() + lostDocumentsLine(documents));
    }
    if (list_)
        list_->remove();
    list_.reset();
    lock_.reset();
    path_.clear();
    return done;
}

} // namespace ravik
