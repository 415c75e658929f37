/*
 * Builds the names of database backups and packs finished files into zip archives through libzip.
 * The name functions only work on text and never touch the disk; zipFileList reports failure as
 * text instead of throwing, and zipEntries lets a caller read back what an archive really holds.
 */
#include "core/backup/backup_files.h"

#include "core/platform/program_folder.h"

#include <QFile>
#include <QFileInfo>
#include <zip.h>

namespace ravik {

QString backupFileName(const QString& folderText, const QString& word, const QDateTime& at)
{
    const QDate d = at.date();
    return folderText + word + QString::number(d.year()) + QString::number(d.month()) + QString::number(d.day())
        + QString::number(at.time().hour()) + QStringLiteral(".bak");
}

QString backupPath(QString text)
{
    text.replace('\\', '/');
    // An empty text stays empty instead of turning into the program folder.
    if (text.isEmpty() || QFileInfo(text).isAbsolute())
        return text;
    return programFolder() + text;
}

QString archiveNameFor(const QString& backupFile)
{
    QString a = backupFile;
    // A name without ".bak" is kept whole: "a.dat" gives "a.dat.zip".
    if (a.endsWith(QStringLiteral(".bak"), Qt::CaseInsensitive))
        a.chop(4);
    return a + QStringLiteral(".zip");
}

QString zipFileList(const QString& archive, const QStringList& files)
{
    if (archive.trimmed().isEmpty() || files.isEmpty())
        return QStringLiteral("没有要压缩的文件");
    int error = 0;
    const QByteArray path = QFile::encodeName(archive);
    // ZIP_TRUNCATE drops the entries of an existing archive, so old and new files never mix.
    zip_t* z = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const QString text = QString::fromLocal8Bit(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return text;
    }
    for (const QString& f : files) {
        const QByteArray src = QFile::encodeName(f);
        zip_source_t* s = zip_source_file(z, src.constData(), 0, 0);
        if (!s || zip_file_add(z, QFileInfo(f).fileName().toUtf8().constData(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            // The archive owns the source only after a successful add; on failure it must be freed
            // here.
            if (s)
                zip_source_free(s);
            // The message is copied before zip_discard frees the handle it belongs to.
            const QString text = QString::fromLocal8Bit(zip_strerror(z));
            zip_discard(z);
            return text;
        }
    }
    // libzip reads the sources and writes the archive here, so the files must exist until this
    // call returns.
    if (zip_close(z) != 0) {
        const QString text = QString::fromLocal8Bit(zip_strerror(z));
        zip_discard(z);
        return text;
    }
    return {};
}

QStringList zipEntries(const QString& archive)
{
    QStringList names;
    int error = 0;
    const QByteArray path = QFile::encodeName(archive);
    zip_t* z = zip_open(path.constData(), ZIP_RDONLY, &error);
    if (!z)
        return names;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i)
        names << QString::fromUtf8(zip_get_name(z, i, 0));
    zip_discard(z);
    return names;
}

} // namespace ravik
