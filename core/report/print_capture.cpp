/*
 * Keeps one process-wide record of captured documents for tests to read back. start() empties the
 * record and switches it on, Report hands each laid-out document to record(), and the lookup
 * methods then answer from the stored pages. Whether capture is on is for the caller to check,
 * since record() appends regardless.
 */
#include "core/report/print_capture.h"

#include <QMutex>

namespace ravik::report {

namespace {
struct CaptureState {
    bool active = false;
    QList<CapturedDocument> documents;
    QString failure;
};
// Two stations of one test may print at the same moment, each on its own thread.
QMutex& recording()
{
    static QMutex m;
    return m;
}
CaptureState& state()
{
    static CaptureState s;
    return s;
}
} // namespace

const CapturedText* CapturedPage::find(const QString& name) const
{
    for (const CapturedText& t : texts)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

QString CapturedPage::text(const QString& name) const
{
    const CapturedText* t = find(name);
    return t ? t->text : QString();
}

QStringList CapturedPage::allTexts() const
{
    QStringList out;
    for (const CapturedText& t : texts)
        out << t.text;
    return out;
}

// The search ends at the first page holding the object, even when its text is empty there: with ""
// on page one and "12" on page two the result is empty.
QString CapturedDocument::text(const QString& name) const
{
    for (const CapturedPage& p : pages)
        if (const CapturedText* t = p.find(name))
            return t->text;
    return {};
}

QList<CapturedRow> CapturedDocument::rows() const
{
    QList<CapturedRow> out;
    for (const CapturedPage& p : pages)
        out += p.rows;
    return out;
}

bool PrintCapture::active() { return state().active; }
void PrintCapture::start()
{
    state().documents.clear();
    state().failure.clear();
    state().active = true;
}
// The documents stay readable after capture ends; the next start() or clear() drops them.
void PrintCapture::stop()
{
    state().active = false;
    state().failure.clear();
}
void PrintCapture::clear()
{
    const QMutexLocker lock(&recording());
    state().documents.clear();
}
const QList<CapturedDocument>& PrintCapture::documents() { return state().documents; }
void PrintCapture::record(CapturedDocument document)
{
    const QMutexLocker lock(&recording());
    state().documents.append(std::move(document));
}
// Set this after start(), which would wipe it.
void PrintCapture::failPrints(const QString& message) { state().failure = message; }
QString PrintCapture::printFailure() { return state().active ? state().failure : QString(); }

} // namespace ravik::report
