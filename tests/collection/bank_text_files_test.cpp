// The common rules of the text files handed to banks and outside bodies.
#include "collection/bank_text_files.h"
#include "core/text/gbk.h"
#include "core/util/file_error.h"
#include "core/util/user_error.h"
#include "tests/collection/support.h"
#include "tests/support/file_failures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace ravik::test {
namespace {

// Guards against file names that the receivers do not recognise.
TEST(BankTextFileNames, DatePartsOfFileNames)
{
    struct Case {
        QDate day;
        const char* shortDay;
        const char* longDay;
    };
    const Case cases[] = {
        {QDate(2015, 9, 5), "15095", "150905"},
        {QDate(2015, 12, 25), "151225", "151225"},
        {QDate(2015, 3, 7), "15037", "150307"},
        {QDate(2007, 1, 31), "070131", "070131"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dateNameShortDay(c.day), c.shortDay);
        EXPECT_EQ(dateNameLongDay(c.day), c.longDay);
    }
}

// Guards against byte widths counted in characters (a Chinese character is two GBK bytes).
TEST(BankTextFileNames, PaddingCountsGbkBytes)
{
    EXPECT_EQ(padRight(toGbk("张三"), 6), toGbk("张三") + "  ");
    EXPECT_EQ(padLeft("12.5", 6), QByteArray("  12.5"));
    EXPECT_EQ(padLeft("123", 2, '0'), QByteArray("123")); // longer values stay whole
}

// Guards against lost files: a missing template stops the job, an uncommitted run leaves the old
// file, a committed one replaces it with GBK CR LF lines, and "TXT" is "txt". A fresh program
// folder has no "txt": it is made.
TEST(OutputTextFileTest, WritesOnlyWhenTemplateIsThere)
{
    ScopedProgramFolder folder;
    try {
        OutputTextFile f(OutputTextFile::txtPath("A.TXT"));
        FAIL() << "no template";
    } catch (const UserError& e) {
        EXPECT_TRUE(e.message().startsWith("找不到文件")) << e.message().toStdString();
    }
    EXPECT_TRUE(QFileInfo(folder.file("txt")).isDir());
    QDir(folder.path()).rmdir("txt");
    QDir(folder.path()).mkpath("TXT");
    try {
        OutputTextFile f(OutputTextFile::txtPath("A.TXT"));
        FAIL() << "no template";
    } catch (const UserError& e) {
        EXPECT_TRUE(e.message().startsWith("找不到文件")) << e.message().toStdString();
    }
    writeFile(folder.file("TXT/old.txt"), "old\r\n"); // an existing file needs no template
    {
        OutputTextFile f(OutputTextFile::txtPath("old.txt"));
        f.writeLine(QStringLiteral("新"));
    } // not committed
    EXPECT_EQ(readFile(folder.file("TXT/old.txt")), QByteArray("old\r\n"));

    QDir(folder.path()).mkpath("DBF");
    writeFile(folder.file("DBF/jh.txt"), "template text is never used");
    {
        OutputTextFile f(OutputTextFile::txtPath("A.TXT"));
        EXPECT_EQ(f.path(), folder.file("TXT/A.TXT"));
        f.writeLine(QStringLiteral("水费,1"));
        f.writeLine(QByteArray("\x10"));
        f.commit();
    }
    EXPECT_EQ(readFile(folder.file("TXT/A.TXT")), toGbk("水费,1") + "\r\n\x10\r\n");
}

// A full txt/ said "写文件出错：…（Unknown error）": the reason is kept on the way, and a full disk
// says so in Chinese.
TEST(OutputTextFileTest, AWriteTheDiskRefusesSaysWhy)
{
    ScopedProgramFolder folder;
    QDir(folder.path()).mkpath("dbf");
    writeFile(folder.file("dbf/JH.TXT"), "t");
    QString message;
    {
        OutputTextFile f(OutputTextFile::txtPath("A.TXT"));
        const test::ScopedFileSizeLimit full(4096); // the disk fills up after the first lines
        try {
            for (int i = 0; i < 2000; ++i)
                f.writeLine(QByteArray(100, 'x'));
            f.commit();
        } catch (const UserError& e) {
            message = e.message();
        }
    }
    EXPECT_EQ(message, "写文件出错：" + folder.file("txt/A.TXT") + "（" + QString::fromLocal8Bit(std::strerror(EFBIG)) + "）");
    EXPECT_FALSE(QFileInfo::exists(folder.file("txt/A.TXT")));

    QFile full("/dev/full"); // every write: no space left
    ASSERT_TRUE(full.open(QIODevice::WriteOnly));
    errno = 0;
    const bool written = full.write(QByteArray(100000, 'x')) == 100000 && full.flush();
    const int error = errno;
    EXPECT_FALSE(written);
    EXPECT_EQ(fileErrorReason(full, error), "磁盘已满");
    EXPECT_EQ(fileErrorReason(ENOSPC), "磁盘已满");
}

// Guards against a copy that replaces the receiver's file or fails without a word. The
// workstation's removable-disk folder is made when missing; a chosen disk must be there.
TEST(OutputTextFileTest, RemovableCopyNeverReplacesAndReportsEveryOutcome)
{
    ScopedProgramFolder folder;
    ScopedPrompter prompter;
    writeFile(folder.file("src.txt"), "new");

    RemovableCopy missing = copyToRemovableDisk(folder.file("src.txt"), "XZ.TXT", folder.file("udisk"));
    EXPECT_EQ(missing.outcome, RemovableCopy::Outcome::Failed);
    EXPECT_FALSE(QFileInfo::exists(folder.file("udisk")));
    reportRemovableCopy(missing);

    RemovableCopy first = copyToRemovableDisk(folder.file("src.txt"), "XZ.TXT");
    EXPECT_EQ(first.outcome, RemovableCopy::Outcome::Copied);
    EXPECT_EQ(readFile(folder.file("removable/XZ.TXT")), QByteArray("new"));
    reportRemovableCopy(first);
    // The same file again: it is on the disk already, which is what the copy is for.
    EXPECT_EQ(copyToRemovableDisk(folder.file("src.txt"), "XZ.TXT").outcome, RemovableCopy::Outcome::Copied);

    writeFile(folder.file("src.txt"), "newer");
    RemovableCopy second = copyToRemovableDisk(folder.file("src.txt"), "XZ.TXT");
    EXPECT_EQ(second.outcome, RemovableCopy::Outcome::AlreadyThere);
    EXPECT_EQ(readFile(folder.file("removable/XZ.TXT")), QByteArray("new"));
    reportRemovableCopy(second);

    ASSERT_EQ(prompter->shown.size(), 2u);
    EXPECT_TRUE(prompter->shown[0].text.startsWith("复制到磁盘失败：找不到磁盘"));
    EXPECT_EQ(prompter->shown[1].text,
              "磁盘上已有文件 " + QDir::toNativeSeparators(folder.file("removable/XZ.TXT")) + "，未复制！");
}

// Guards against a failure that names the temporary file the copy goes through: the clerk
// knows the file by its own name.
TEST(OutputTextFileTest, FailedRemovableCopyNamesTheClerksFile)
{
    ScopedProgramFolder folder;
    writeFile(folder.file("src.txt"), "new");
    QDir(folder.path()).mkpath("removable/S261217.TXT.part"); // nothing can be written under this name

    const RemovableCopy copy = copyToRemovableDisk(folder.file("src.txt"), "S261217.TXT");
    ASSERT_EQ(copy.outcome, RemovableCopy::Outcome::Failed);
    EXPECT_EQ(removableCopyProblem(copy),
              "复制到磁盘失败：无法写入 " + QDir::toNativeSeparators(folder.file("removable/S261217.TXT")));
    EXPECT_FALSE(QFileInfo::exists(folder.file("removable/S261217.TXT")));
}

// Guards against two runs writing one file at once: the second waits for the first, and is
// refused with a clear message when the first takes too long; a lock left by a run that ended
// is no obstacle.
TEST(OutputTextFileTest, OneRunAtATimePerFile)
{
    ScopedProgramFolder folder;
    const QString path = OutputTextFile::txtPath("YZ150905.TXT");
    {
        OutputFileLock first(path);
        try {
            OutputFileLock second(path, 50);
            FAIL() << "two runs held one file";
        } catch (const UserError& e) {
            EXPECT_EQ(e.message(), "另一个窗口正在生成文件 YZ150905.TXT，请稍后再试！");
        }
        OutputFileLock other(OutputTextFile::txtPath("ZH15095.TXT"), 50); // another file: no wait
    }
    OutputFileLock again(path, 50);
    // A lock file of a program that is no longer running.
    writeFile(folder.file("txt/GH15095.TXT.lock"), "999999999\nravik\n\n");
    OutputFileLock afterCrash(OutputTextFile::txtPath("GH15095.TXT"), 50);
}

} // namespace
} // namespace ravik::test
