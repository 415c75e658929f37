/*
 * Writes text files through a QSaveFile: a failure surfaces as a UserError at construction, at a
 * line, at a flush or at the commit, and the target changes only at the commit. The writer does
 * not take the lock itself, so the caller must hold an OutputFileLock around the whole job.
 * Copying to a disk works on the finished file and hands back a RemovableCopy for a refused or
 * failed copy, which reportRemovableCopy turns into a warning.
 */
#include "collection/bank_text_files.h"

#include "core/config/workstation_settings.h"
#include "core/platform/program_folder.h"
#include "core/text/gbk.h"
#include "core/ui/busy_work.h"
#include "core/ui/prompter.h"
#include "core/util/file_error.h"
#include "core/util/user_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <cerrno>
#include <chrono>
#include <future>
#include <unistd.h>

namespace ravik {

// The month keeps two digits and the day does not, so the result has five or six characters and
// stays unambiguous: 1 November 2015 gives 15111, 11 November gives 151111.
QString dateNameShortDay(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy")).mid(2, 2) + day.toString(QStringLiteral("MM")) + QString::number(day.day());
}

QString dateNameLongDay(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy")).mid(2, 2) + day.toString(QStringLiteral("MMdd"));
}

// The width counts bytes, so text must be converted to GBK before it comes here: two Chinese
// characters are 4 bytes and get 2 fill bytes at width 6.
QByteArray padRight(const QByteArray& value, int width, char fill)
{
    if (value.size() >= width)
        return value;
    return value + QByteArray(width - value.size(), fill);
}

QByteArray padLeft(const QByteArray& value, int width, char fill)
{
    if (value.size() >= width)
        return value;
    return QByteArray(width - value.size(), fill) + value;
}

QString OutputTextFile::txtPath(const QString& fileName)
{
    return programPath(QStringLiteral("txt/") + fileName);
}

QString OutputTextFile::templatePath()
{
    return programPath(QStringLiteral("dbf/JH.TXT"));
}

OutputTextFile::OutputTextFile(const QString& path)
    : path_(path)
{
    const QFileInfo info(path);
    writableFolder(info.absolutePath());
    // An existing target is enough without the template. The check comes before the temporary file
    // is opened, so a refusal leaves nothing behind but the folder.
    if (!info.exists() && !QFileInfo::exists(templatePath()))
        throw UserError(QStringLiteral("找不到文件：") + QDir::toNativeSeparators(templatePath()));
    file_ = std::make_unique<QSaveFile>(path);
    if (!file_->open(QIODevice::WriteOnly))
        throw UserError(QStringLiteral("无法写入文件：") + QDir::toNativeSeparators(path) + QStringLiteral("（")
                        + file_->errorString() + QStringLiteral("）"));
}

OutputTextFile::~OutputTextFile()
{
    // A commit closes the file, so one still open here was given up midway and its temporary
    // content is dropped.
    if (file_ && file_->isOpen())
        file_->cancelWriting();
}

QString OutputTextFile::fileName() const
{
    return QFileInfo(path_).fileName();
}

QString OutputTextFile::writeError(int savedErrno) const
{
    return QStringLiteral("写文件出错：") + QDir::toNativeSeparators(path_) + QStringLiteral("（")
           + fileErrorReason(*file_, savedErrno) + QStringLiteral("）");
}

void OutputTextFile::writeLine(const QString& text)
{
    writeLine(toGbk(text));
}

void OutputTextFile::writeLine(const QByteArray& gbk)
{
    static const QByteArray kLineEnd("\r\n");
    // Cleared first, so that a failure which sets no errno is not reported with the reason of an
    // earlier call.
    errno = 0;
    // errno is passed as an argument, so it is read before writeError builds its strings, which
    // could change it. A line is counted only once both its text and its CR LF were accepted.
    if (file_->write(gbk) != gbk.size() || file_->write(kLineEnd) != kLineEnd.size())
        throw UserError(writeError(errno));
    ++lines_;
}

// A write may only fill a buffer, so a full disk can show here first. The target is still
// untouched at this point.
void OutputTextFile::flush()
{
    errno = 0;
    if (!file_->flush())
        throw UserError(writeError(errno));
}

void OutputTextFile::commit()
{
    // Putting a file of a whole month's rows on the disk takes a while: under long work its lines
    // are written out on a thread of their own while the window keeps its moments, and the
    // commit below finds little left to wait for.
    if (BusyWork::active() && file_->flush() && file_->handle() >= 0) {
        // The thread gets the descriptor by value, and nothing is written here until it ends.
        // Should pulse throw, the future of std::async waits for the thread in its destructor, so
        // the descriptor is not closed while in use.
        auto synced = std::async(std::launch::async, [fd = file_->handle()] { ::fdatasync(fd); });
        while (synced.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            BusyWork::pulse();
    }
    errno = 0;
    if (!file_->commit())
        throw UserError(writeError(errno));
}

OutputFileLock::OutputFileLock(const QString& path, int waitMs)
    : lock_(std::make_unique<QLockFile>(path + QStringLiteral(".lock")))
{
    // Only a run that ended without its lock file being removed is stale, however long a run takes.
    lock_->setStaleLockTime(0);
    // The lock file lies beside the target, so the folder must exist before the lock is tried.
    writableFolder(QFileInfo(path).absolutePath());
    if (!lock_->tryLock(waitMs)) {
        const QString name = QFileInfo(path).fileName();
        // LockFailedError means another holder kept the lock for the whole wait; the other errors
        // mean that the lock file itself could not be made, for instance for want of rights.
        if (lock_->error() == QLockFile::LockFailedError)
            throw UserError(QStringLiteral("另一个窗口正在生成文件 %1，请稍后再试！").arg(name));
        throw UserError(QStringLiteral("无法建立文件 %1：%2").arg(name, QDir::toNativeSeparators(path + QStringLiteral(".lock"))));
    }
}

// Defined here because the header only forward-declares QLockFile, whose destructor releases the
// lock.
OutputFileLock::~OutputFileLock() = default;

QString removableDiskFolder()
{
    const WorkstationSettings settings(programFolder());
    QString folder = settings.value(QStringLiteral("RemovableDiskFolder")).toString().trimmed();
    if (folder.isEmpty())
        folder = programFolder() + QStringLiteral("removable/");
    folder = QDir::fromNativeSeparators(folder);
    // copyToRemovableDisk appends a bare file name, so the folder has to end in a slash.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

RemovableCopy copyToRemovableDisk(const QString& source, const QString& name, const QString& folder)
{
    // The outcome starts as Failed, so the early returns with an error need only fill in the text.
    RemovableCopy result;
    QString dir = folder.isEmpty() ? removableDiskFolder() : QDir::fromNativeSeparators(folder);
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    result.target = dir + name;
    // The workstation's own removable-disk folder is made when missing; any other folder stands
    // for a disk that must be in its drive.
    if (!QFileInfo(dir).isDir() && QDir::cleanPath(dir) == QDir::cleanPath(removableDiskFolder())) {
        try {
            writableFolder(dir);
        } catch (const UserError& e) {
            result.error = e.message();
            return result;
        }
    }
    if (!QFileInfo(dir).isDir()) {
        result.error = QStringLiteral("找不到磁盘 ") + QDir::toNativeSeparators(dir);
        return result;
    }
    // Sizes are compared first, so files of different length are not read. A file that cannot be
    // opened counts as different, which gives AlreadyThere rather than a false Copied.
    const auto sameBytes = [&] {
        QFile a(source), b(result.target);
        return a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.size() == b.size() && a.readAll() == b.readAll();
    };
    if (QFileInfo::exists(result.target)) {
        result.outcome = sameBytes() ? RemovableCopy::Outcome::Copied : RemovableCopy::Outcome::AlreadyThere;
        return result;
    }
    // Copy beside the target first; the rename never replaces a file that appeared meanwhile.
    const QString partial = result.target + QStringLiteral(".part");
    // QFile::copy refuses an existing destination, so a partial file left by an interrupted run
    // would block later copies.
    QFile::remove(partial);
    if (!QFile::copy(source, partial)) {
        // The clerk knows the file by its own name, not by the name it is copied under.
        QFile::remove(partial);
        result.error = QStringLiteral("无法写入 ") + QDir::toNativeSeparators(result.target);
        return result;
    }
    if (!QFile::rename(partial, result.target)) {
        QFile::remove(partial);
        // A target that appeared during the copy is answered as AlreadyThere without comparing
        // bytes.
        if (QFileInfo::exists(result.target)) {
            result.outcome = RemovableCopy::Outcome::AlreadyThere;
            return result;
        }
        result.error = QStringLiteral("无法写入 ") + QDir::toNativeSeparators(result.target);
        return result;
    }
    result.outcome = RemovableCopy::Outcome::Copied;
    return result;
}

QString removableCopyProblem(const RemovableCopy& copy)
{
    switch (copy.outcome) {
    case RemovableCopy::Outcome::Copied:
        return {};
    case RemovableCopy::Outcome::AlreadyThere:
        return QStringLiteral("磁盘上已有文件 ") + QDir::toNativeSeparators(copy.target) + QStringLiteral("，未复制！");
    case RemovableCopy::Outcome::Failed:
        return QStringLiteral("复制到磁盘失败：") + copy.error;
    }
    return {};
}

// Nothing is shown for a copy that was made; a window that wants to confirm it must do so itself.
void reportRemovableCopy(const RemovableCopy& copy, QWidget* parent)
{
    const QString problem = removableCopyProblem(copy);
    if (!problem.isEmpty())
        warn(problem, parent);
}

} // namespace ravik
