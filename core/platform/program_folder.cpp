#include "core/platform/program_folder.h"

#include "core/util/user_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ravik {

namespace {
QString& overrideFolder()
{
    static QString folder;
    return folder;
}

QString withSlash(QString f)
{
    f.replace('\\', '/');
    if (!f.endsWith('/'))
        f += '/';
    return f;
}
} // namespace

QString programFolder()
{
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    if (QCoreApplication::instance())
        return withSlash(QCoreApplication::applicationDirPath());
    return withSlash(QDir::currentPath());
}

void setProgramFolder(const QString& folder)
{
    overrideFolder() = folder.isEmpty() ? QString() : withSlash(QFileInfo(folder).absoluteFilePath());
}

QString resolveCaseInsensitive(const QString& baseFolder, const QString& relative)
{
    QString rel = relative;
    rel.replace('\\', '/');
    QString current = withSlash(baseFolder);
    current.chop(1);
    const QStringList parts = rel.split('/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        QString next = current + '/' + part;
        if (!QFileInfo::exists(next)) {
            const QDir dir(current);
            const QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            for (const QString& e : entries) {
                if (e.compare(part, Qt::CaseInsensitive) == 0) {
                    next = current + '/' + e;
                    break;
                }
            }
        }
        current = next;
    }
    return current;
}

QString programPath(const QString& relative)
{
    return resolveCaseInsensitive(programFolder(), relative);
}

QString writableFolder(const QString& path)
{
    QString p = path;
    p.replace('\\', '/');
    QString folder = QDir::isAbsolutePath(p) ? resolveCaseInsensitive(QStringLiteral("/"), p) : programPath(p);
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw UserError(QStringLiteral("不能建立文件夹：") + folder);
    return folder;
}

} // namespace ravik
