#pragma once
// Text files handed to banks and outside bodies (debit files, the unit-payment day file, the
// municipal lists, the credit-cooperative files). Every writer of such a file goes through this
// module, so they all behave alike:
//
//   - Files lie in the folder "txt" of the program folder; "TXT" and "txt" are one folder, made
//     when it is missing.
//   - A file is only written when it exists already or the empty template "dbf/JH.TXT" is there
//     (its content is never used; its presence is what the first file of a day needs). A missing
//     template stops the job before anything is marked in the database.
//   - Lines are GBK, each ended by CR LF. Widths that position fields count GBK bytes.
//   - The new content goes to a temporary file beside the target and replaces it only when the
//     caller commits, so a failed run leaves the old file as it was. A job that marks rows for
//     the file commits its database transaction first and the file after, and holds an
//     OutputFileLock from before it chooses the rows until the file is in place.
//   - Copies for the receiver go to the removable-disk folder (a workstation setting standing for
//     drive "A:"); a copy never replaces a file already there, and the outcome is returned so
//     the window always tells the clerk.
//   - Date parts of file names: yy = last two digits of the year, mm = month with a leading zero,
//     d = day without one, dd = day with one.
//
//   OutputTextFile out(OutputTextFile::txtPath("XZ.TXT"));   // throws UserError when it cannot be written
//   out.writeLine(u"...");  out.writeLine(QByteArray(...));
//   out.commit();                                           // renames into place
//   RemovableCopy c = copyToRemovableDisk(out.path(), "XZ.TXT");
//   reportRemovableCopy(c, parent);
#include <QByteArray>
#include <QDate>
#include <QString>
#include <memory>

class QLockFile;
class QSaveFile;
class QWidget;

namespace ravik {

// yy + mm + d ("15095" for 2015-09-05) and yy + mm + dd ("150905").
QString dateNameShortDay(const QDate& day);
QString dateNameLongDay(const QDate& day);

// GBK bytes of a text, filled with blanks (or another byte) to a width; a longer value is kept
// whole and moves what follows.
QByteArray padRight(const QByteArray& value, int width, char fill = ' ');
QByteArray padLeft(const QByteArray& value, int width, char fill = ' ');

class OutputTextFile {
public:
    // Opens `path` for writing (see the header), making its folder when missing. Throws UserError
    // with a clear message when the folder cannot be made, or when neither the file nor the
    // template "dbf/JH.TXT" exists.
    explicit OutputTextFile(const QString& path);
    ~OutputTextFile(); // not committed: the old file stays as it was
    OutputTextFile(const OutputTextFile&) = delete;
    OutputTextFile& operator=(const OutputTextFile&) = delete;

    // The path of a file in the folder "txt" of the program folder, folder case as it exists.
    static QString txtPath(const QString& fileName);
    // The template whose presence lets a new file be made.
    static QString templatePath();

    void writeLine(const QString& text);    // converted to GBK
    void writeLine(const QByteArray& gbk);  // bytes as they are
    void flush();                           // the lines reach the temporary file; throws UserError
    void commit();                          // throws UserError when the file cannot be put in place
    QString path() const { return path_; }
    QString fileName() const;
    int lines() const { return lines_; }

private:
    // "写文件出错：<path>（<reason>）", the reason kept from errno right after the failed call.
    QString writeError(int savedErrno) const;

    QString path_;
    std::unique_ptr<QSaveFile> file_;
    int lines_ = 0;
};

// Serialises the runs that write one file on this program folder (two windows, two programs on
// a shared folder): held from before a run chooses its rows until its file is in place, as the
// lock file `path` + ".lock". A run of a program that ended is no obstacle. Throws UserError when
// another run keeps the file for longer than a short wait.
class OutputFileLock {
public:
    explicit OutputFileLock(const QString& path, int waitMs = 30000);
    ~OutputFileLock();
    OutputFileLock(const OutputFileLock&) = delete;
    OutputFileLock& operator=(const OutputFileLock&) = delete;

private:
    std::unique_ptr<QLockFile> lock_;
};

// The folder standing for the removable disk (drive "A:"): the workstation setting
// "RemovableDiskFolder" of ravik.conf, by default "removable/" beside the program, with "/".
QString removableDiskFolder();

struct RemovableCopy {
    enum class Outcome { Copied, AlreadyThere, Failed };
    Outcome outcome = Outcome::Failed;
    QString target; // full path of the copy
    QString error;  // why it failed
};

// Copies a finished file into `folder` (the removable-disk folder when empty, made when missing;
// another folder must exist, as a disk must be in its drive) as `name`. A file of that name
// already there stays unchanged: when it holds the same bytes the copy counts as made.
RemovableCopy copyToRemovableDisk(const QString& source, const QString& name, const QString& folder = {});

// What went wrong with a copy, for a message: empty when it was made.
QString removableCopyProblem(const RemovableCopy& copy);

// Tells the clerk how the copy went ("已复制到…", "…已有文件…，未复制", "复制失败…").
void reportRemovableCopy(const RemovableCopy& copy, QWidget* parent = nullptr);

} // namespace ravik
