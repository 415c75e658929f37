#pragma once
// What the printing tests share: our templates in a temporary program folder, a printer queue
// whose length a test sets, and the captured documents.
#include "core/report/print_capture.h"
#include "core/report/printers.h"
#include "tests/support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <initializer_list>

namespace ravik::test {

// The pages of a PDF file as its page objects count them (Qt writes them uncompressed); -1 when
// the file cannot be read.
inline int pdfPageCount(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QString bytes = QString::fromLatin1(f.readAll());
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    int n = 0;
    for (auto it = page.globalMatch(bytes); it.hasNext(); it.next())
        ++n;
    return n;
}

class FakeQueue : public PrintSystem {
public:
    int jobs = 0;
    QStringList printers() const override { return {QStringLiteral("Counter")}; }
    QString defaultPrinter() const override { return QStringLiteral("Counter"); }
    void openPrinter(const QString&) override {}
    int queuedJobs(const QString&) override { return jobs; }
};

// A program folder holding our templates (the invoice and the receipt unless others are named),
// a fake printer with a settable queue, and the capture.
class PrintingSetup {
public:
    explicit PrintingSetup(std::initializer_list<const char*> names = {"发票.FR3", "代收票.FR3"})
    {
        QDir().mkpath(folder.file("报表"));
        const QString templates = qEnvironmentVariable("RAVIK_TEMPLATES");
        for (const char* name : names)
            QFile::copy(templates + "/" + QString::fromUtf8(name), folder.file("报表/") + QString::fromUtf8(name));
        auto q = std::make_unique<FakeQueue>();
        queue = q.get();
        PrintSystem::install(std::move(q));
    }
    ~PrintingSetup() { PrintSystem::install(nullptr); }
    const QList<report::CapturedDocument>& printed() const { return capture.documents(); }
    void removeTemplate(const char* name) { QFile::remove(folder.file("报表/") + QString::fromUtf8(name)); }

    ScopedProgramFolder folder;
    FakeQueue* queue = nullptr;
    report::ScopedPrintCapture capture;
};

} // namespace ravik::test
