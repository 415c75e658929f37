#include "core/backup/backup_files.h"
#include "core/backup/backup_jobs.h"
#include "core/backup/backup_window.h"
#include "core/db/db.h"
#include "core/util/user_error.h"
#include "tests/support/file_failures.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>

using namespace ravik;

namespace {

// Writes a small file in place of a real database backup and records what was asked.
class FakeBackup : public DatabaseBackup {
public:
    void backup(const QString& database, const QString& file, const BackupProgress& progress) override
    {
        if (fail)
            throw UserError(QStringLiteral("登录失败"));
        databases << database;
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write("backup of " + database.toUtf8());
        if (progress)
            progress(100);
    }
    QStringList databases;
    bool fail = false;
};

QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QDateTime at(int y, int m, int d, int h, int min = 0, int s = 0) { return QDateTime(QDate(y, m, d), QTime(h, min, s)); }

void touch(const QString& file, const QDateTime& modified)
{
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write("old");
    f.flush();
    f.setFileTime(modified, QFileDevice::FileModificationTime);
}

} // namespace

TEST(BackupNames, FollowTheFolderTextAndUnpaddedNumbers)
{
    struct Case { QString folder, word; QDateTime when; QString name; };
    const Case cases[] = {
        {"e:/", "ryxo", at(2016, 3, 5, 9), "e:/ryxo2016359.bak"},
        {"h:/", "rynd", at(2024, 3, 7, 21), "h:/rynd20243721.bak"},
        {"d:/bak", "ryxo", at(2024, 11, 5, 9), "d:/bakryxo20241159.bak"}, // no separator: beside the folder
        {"d:/bak", "ryxo", at(2024, 1, 15, 9), "d:/bakryxo20241159.bak"}, // same name in January and November
    };
    for (const Case& c : cases)
        EXPECT_EQ(backupFileName(c.folder, c.word, c.when), c.name);
    EXPECT_EQ(archiveNameFor("e:/ryxo2016359.bak"), "e:/ryxo2016359.zip");
}

TEST(ManualBackup, CompressionDecidesWhatRemains)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    FakeBackup fake;
    EXPECT_EQ(runManualBackup(fake, folder, false, at(2016, 3, 5, 9), {}), "");
    EXPECT_EQ(filesIn(dir.path()), QStringList{"ryxo2016359.bak"});

    QFile::remove(folder + "ryxo2016359.bak");
    EXPECT_EQ(runManualBackup(fake, folder, true, at(2016, 3, 5, 9), {}), "成功备份");
    EXPECT_EQ(filesIn(dir.path()), QStringList{"ryxo2016359.zip"});
    EXPECT_EQ(zipEntries(folder + "ryxo2016359.zip"), QStringList{"ryxo2016359.bak"});
}

// A failed compression must never be reported as a success nor cost the backup file.
TEST(ManualBackup, FailedCompressionKeepsTheBackupAndSaysSo)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    QDir().mkpath(folder + "ryxo2016359.zip"); // a folder where the archive should go
    FakeBackup fake;
    try {
        runManualBackup(fake, folder, true, at(2016, 3, 5, 9), {});
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_TRUE(e.message().startsWith("备份文件压缩失败，备份文件已保留：")) << e.message().toStdString();
    }
    EXPECT_TRUE(QFile::exists(folder + "ryxo2016359.bak"));
}

// The old backup stays until the new one is complete.
TEST(ManualBackup, FailedBackupKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    touch(folder + "ryxo2016359.bak", QDateTime::currentDateTime());
    FakeBackup fake;
    fake.fail = true;
    EXPECT_THROW(runManualBackup(fake, folder, false, at(2016, 3, 5, 9), {}), UserError);
    EXPECT_EQ(filesIn(dir.path()), QStringList{"ryxo2016359.bak"});
}

TEST(TimedBackup, RunsOncePerSetHourOnWeekdaysAndCopiesTheFirstArchive)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/bak/";
    QDir().mkpath(folder);
    const QString target = dir.path() + "/data.rar";
    FakeBackup fake;
    auto tick = [&](const QDateTime& now) { return runTimedBackupTick(fake, folder, "18:00:00", "13:00:00", target, now, {}); };

    EXPECT_EQ(tick(at(2016, 3, 6, 13, 0, 20)), TickResult::Nothing); // a Sunday
    EXPECT_EQ(tick(at(2016, 3, 7, 12, 59, 50)), TickResult::Nothing); // not a set hour
    EXPECT_EQ(tick(at(2016, 3, 7, 13, 0, 20)), TickResult::BackedUp);
    EXPECT_EQ(tick(at(2016, 3, 7, 13, 1, 10)), TickResult::Nothing); // same hour again
    EXPECT_EQ(filesIn(folder), QStringList{"ryxo20163713.zip"});
    EXPECT_EQ(zipEntries(folder + "ryxo20163713.zip"), QStringList{"ryxo20163713.bak"});
    ASSERT_TRUE(QFile::exists(target));
    const QDateTime firstCopy = QFileInfo(target).lastModified();

    EXPECT_EQ(tick(at(2016, 3, 7, 18, 0, 40)), TickResult::BackedUp);
    EXPECT_EQ(filesIn(folder), (QStringList{"ryxo20163713.zip", "ryxo20163718.zip"}));
    EXPECT_EQ(QFileInfo(target).lastModified(), firstCopy); // the first copy stays
}

TEST(TimedBackup, HourIsTakenFromTheFirstTwoCharacters)
{
    QTemporaryDir dir;
    FakeBackup fake;
    EXPECT_EQ(runTimedBackupTick(fake, dir.path() + '/', "09:30:00", "13:00:00", {}, at(2016, 3, 7, 9, 59, 0), {}),
              TickResult::BackedUp);
    EXPECT_EQ(backupHour("21:45:00"), 21);
}

QByteArray contentOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// Numbers without leading zeros repeat a name (1 Dec 17:00 and 11 Dec 07:00 are both
// "ryxo202612117"; 15 January and 5 November): the older backup was removed to make room. It is
// kept under its own date and time, and the timed and the tray backups still run.
TEST(TimedBackup, ABackupOfAnotherDayUnderTheNameIsMovedAsideAndKept)
{
    const QDateTime made = at(2026, 12, 1, 17, 0, 5);
    const QDateTime now = at(2026, 12, 11, 7, 0, 30); // a Friday
    struct Case { const char* what; std::function<TickResult(DatabaseBackup&, const QString&)> tick; QStringList old, after; };
    const Case cases[] = {
        {"timed", [&](DatabaseBackup& b, const QString& folder) { return runTimedBackupTick(b, folder, "07:00:00", "13:00:00", {}, now, {}); },
         {"ryxo202612117.bak", "ryxo202612117.zip"},
         {"ryxo202612117.zip", "ryxo202612117_20261201_170005.bak", "ryxo202612117_20261201_170005.zip"}},
        {"tray", [&](DatabaseBackup& b, const QString& folder) { return runTrayBackupTick(b, folder, "07:00:00", "21:00:00", now, {}); },
         {"ryxo202612117.bak"},
         {"rynd202612117.bak", "ryxo202612117.bak", "ryxo202612117_20261201_170005.bak"}},
        {"tray immediate", [&](DatabaseBackup& b, const QString& folder) { runTrayImmediateBackup(b, folder, now, {}); return TickResult::BackedUp; },
         {"ryxo202612117.bak"},
         {"ryxo202612117.bak", "ryxo202612117_20261201_170005.bak"}},
        {"manual", [&](DatabaseBackup& b, const QString& folder) { runManualBackup(b, folder, true, now, {}); return TickResult::BackedUp; },
         {"ryxo202612117.zip"},
         {"ryxo202612117.zip", "ryxo202612117_20261201_170005.zip"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString folder = dir.path() + '/';
        for (const QString& old : c.old)
            touch(folder + old, made);
        FakeBackup fake;
        EXPECT_EQ(c.tick(fake, folder), TickResult::BackedUp);
        EXPECT_EQ(filesIn(dir.path()), c.after);
        for (const QString& f : c.after) {
            if (f.contains("_2026")) {
                EXPECT_EQ(contentOf(folder + f), "old") << f.toStdString();
            }
        }
    }
}

// The tray's rotation removes the backup made in the hour five and six days back, not a file of
// another day that shares its name.
TEST(TrayBackup, RotationKeepsAnotherDaysFileUnderTheSameName)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    const QDateTime now = at(2026, 12, 16, 7, 0, 30); // a Wednesday; five days back is 11 Dec 07:00
    touch(folder + "ryxo202612117.bak", at(2026, 12, 1, 17, 0, 5));
    touch(folder + "rynd202612117.bak", at(2026, 12, 11, 7, 3));
    FakeBackup fake;
    EXPECT_EQ(runTrayBackupTick(fake, folder, "07:00:00", "21:00:00", now, {}), TickResult::BackedUp);
    EXPECT_EQ(filesIn(dir.path()), QStringList({"rynd202612167.bak", "ryxo202612117.bak", "ryxo202612167.bak"}));
}

TEST(TrayBackup, TickBacksUpBothDatabasesAndRemovesTheSameHourFiveAndSixDaysBack)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    const QDateTime now = at(2024, 3, 7, 21, 0, 30); // a Thursday
    for (int back : {5, 6})
        for (const char* word : {"ryxo", "rynd"})
            touch(backupFileName(folder, word, now.addDays(-back)), now.addDays(-back));
    touch(backupFileName(folder, "ryxo", now.addDays(-5).addSecs(-3600)), now.addDays(-5)); // another hour stays
    FakeBackup fake;
    EXPECT_EQ(runTrayBackupTick(fake, folder, "21:45:00", "09:00:00", now, {}), TickResult::BackedUp);
    EXPECT_EQ(fake.databases, (QStringList{"ryxo", "rynd1"}));
    EXPECT_TRUE(QFile::exists(folder + "ryxo20243721.bak"));
    EXPECT_TRUE(QFile::exists(folder + "rynd20243721.bak"));
    EXPECT_FALSE(QFile::exists(folder + "ryxo20243221.bak"));
    EXPECT_FALSE(QFile::exists(folder + "rynd20243121.bak"));
    EXPECT_TRUE(QFile::exists(folder + "ryxo20243220.bak"));

    EXPECT_EQ(runTrayBackupTick(fake, folder, "21:45:00", "09:00:00", now.addSecs(50), {}), TickResult::Nothing);
    EXPECT_EQ(runTrayBackupTick(fake, folder, "21:45:00", "09:00:00", at(2024, 3, 10, 21), {}), TickResult::Nothing); // Sunday
}

TEST(TrayBackup, FailedRyxoBackupSkipsTheRestOfTheTick)
{
    QTemporaryDir dir;
    FakeBackup fake;
    fake.fail = true;
    EXPECT_THROW(runTrayBackupTick(fake, dir.path() + '/', "21:00:00", "21:00:00", at(2024, 3, 7, 21), {}), UserError);
    EXPECT_TRUE(fake.databases.isEmpty());
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());
}

TEST(BackupWindow, ImmediateBackupWithCompressionSaysDone)
{
    QTemporaryDir dir;
    test::ScopedPrompter prompter;
    test::ScopedClock clock(at(2016, 3, 5, 9));
    auto* fake = new FakeBackup;
    Tback window(nullptr, [&] { return std::unique_ptr<DatabaseBackup>(new FakeBackup(*fake)); });
    window.findChild<QLineEdit*>("DirectoryEdit1")->setText(dir.path() + '/');
    window.findChild<QPushButton*>("TeThemeButton1")->click();
    EXPECT_EQ(prompter->texts(), QStringList{"成功备份"});
    EXPECT_EQ(filesIn(dir.path()), QStringList{"ryxo2016359.zip"});
    delete fake;
}

// Guards against a second backup within the hour replacing the first without a word (the name
// carries only the hour): the clerk is asked, and a refusal leaves the earlier file as it was.
TEST(BackupWindow, SecondBackupWithinTheHourAsksBeforeReplacing)
{
    QTemporaryDir dir;
    test::ScopedPrompter prompter;
    test::ScopedClock clock(at(2016, 3, 5, 9, 10));
    auto* fake = new FakeBackup;
    Tback window(nullptr, [&] { return std::unique_ptr<DatabaseBackup>(new FakeBackup(*fake)); });
    window.findChild<QLineEdit*>("DirectoryEdit1")->setText(dir.path() + '/');
    auto* run = window.findChild<QPushButton*>("TeThemeButton1");
    run->click();
    ASSERT_EQ(filesIn(dir.path()), QStringList{"ryxo2016359.zip"});
    const QString zip = dir.filePath("ryxo2016359.zip");
    touch(zip, at(2016, 3, 5, 9, 5)); // the earlier backup, as its bytes stand
    prompter->shown.clear();

    prompter->answer({false});
    run->click();
    const QString question = "本小时已经备份过：" + QDir::toNativeSeparators(zip) + "\n再备份将替换它，选择确认备份或取消退出！";
    EXPECT_EQ(prompter->texts(), QStringList{question});
    QFile kept(zip);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
    kept.close();

    prompter->shown.clear();
    prompter->answer({true});
    run->click();
    EXPECT_EQ(prompter->texts(), QStringList({question, "成功备份"}));
    EXPECT_EQ(filesIn(dir.path()), QStringList{"ryxo2016359.zip"});
    EXPECT_NE(QFileInfo(zip).size(), 3); // the new archive

    // An earlier hour's file is no question.
    prompter->shown.clear();
    clock.clock().set(at(2016, 3, 5, 10, 1));
    run->click();
    EXPECT_EQ(prompter->texts(), QStringList{"成功备份"});
    delete fake;
}

// 即时备份 replaced a backup of another day that shares the name without a word: the clerk is
// asked, a refusal changes nothing, and an answer yes keeps it under its own date and time.
TEST(BackupWindow, ABackupOfAnotherDayUnderTheNameIsKeptAfterAsking)
{
    QTemporaryDir dir;
    test::ScopedPrompter prompter;
    test::ScopedClock clock(at(2026, 12, 11, 7, 10));
    const QString zip = dir.filePath("ryxo202612117.zip");
    touch(zip, at(2026, 12, 1, 17, 0, 5));
    auto* fake = new FakeBackup;
    Tback window(nullptr, [&] { return std::unique_ptr<DatabaseBackup>(new FakeBackup(*fake)); });
    window.findChild<QLineEdit*>("DirectoryEdit1")->setText(dir.path() + '/');
    auto* run = window.findChild<QPushButton*>("TeThemeButton1");
    const QString question = "已有同名的备份文件：\n" + QDir::toNativeSeparators(zip)
                             + "（2026-12-01 17:00的备份）将改名为ryxo202612117_20261201_170005.zip\n"
                               "旧文件改名保留，选择确认备份或取消退出！";
    prompter->answer({false});
    run->click();
    EXPECT_EQ(prompter->texts(), QStringList{question});
    EXPECT_EQ(filesIn(dir.path()), QStringList{"ryxo202612117.zip"});
    EXPECT_EQ(contentOf(zip), "old");

    prompter->shown.clear();
    prompter->answer({true});
    run->click();
    EXPECT_EQ(prompter->texts(), QStringList({question, "成功备份"}));
    EXPECT_EQ(filesIn(dir.path()), QStringList({"ryxo202612117.zip", "ryxo202612117_20261201_170005.zip"}));
    EXPECT_EQ(contentOf(dir.filePath("ryxo202612117_20261201_170005.zip")), "old");
    delete fake;
}

namespace {

// Stands for a modal box: while it is "open", the timer keeps ticking.
class TickingPrompter : public test::ScriptedPrompter {
public:
    std::function<void()> whileOpen;
    void warn(const QString& text, QWidget* parent) override
    {
        test::ScriptedPrompter::warn(text, parent);
        if (whileOpen)
            whileOpen();
    }
};

} // namespace

// A failing timed backup shows one box; the ticks that come while it is open add none.
TEST(BackupWindow, TickDoesNotStackErrorBoxes)
{
    QTemporaryDir dir;
    test::ScopedClock clock(at(2016, 3, 7, 13, 0, 20));
    auto owned = std::make_unique<TickingPrompter>();
    TickingPrompter* prompter = owned.get();
    Prompter::install(std::move(owned));
    Tback window(nullptr, [] {
        auto fake = std::make_unique<FakeBackup>();
        fake->fail = true;
        return std::unique_ptr<DatabaseBackup>(std::move(fake));
    });
    window.findChild<QLineEdit*>("DirectoryEdit1")->setText(dir.path() + '/');
    int ticks = 0;
    prompter->whileOpen = [&] {
        if (++ticks < 3)
            window.timerTick();
    };
    window.timerTick();
    const QStringList texts = prompter->texts();
    Prompter::install(nullptr);
    EXPECT_EQ(texts, QStringList{"登录失败"});
}

class BackupRoundTrip : public test::DbTest {};

// A backup restores into a database with the same rows.
TEST_P(BackupRoundTrip, RestoredCopyHasTheSameRows)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/ryxo.bak";
    auto backup = makeDatabaseBackup(settings());
    backupInto(*backup, settings().database, file, {});
    ASSERT_TRUE(QFile::exists(file));

    const int sf = db().scalar("select count(*) from sf").toInt();
    const int base = db().scalar("select count(*) from base").toInt();
    ConnectionSettings restored;
    std::unique_ptr<test::TestDatabase> target;
    if (GetParam() == Backend::Sqlite) {
        restored.backend = Backend::Sqlite;
        restored.sqliteFile = file;
        restored.createSqliteWhenMissing = false;
    } else {
        const ConnectionSettings server = test::TestDatabase::postgresServer();
        const QString name = settings().database + "_restored";
        {
            Db admin(server);
            admin.exec("drop database if exists " + name);
            admin.exec("create database " + name + " ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0");
        }
        QStringList args{"--no-password", "--dbname", name, "--username", server.user, "--host", server.host};
        if (server.port > 0)
            args << "--port" << QString::number(server.port);
        args << file;
        QProcess p;
        p.start("pg_restore", args);
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        restored = server;
        restored.database = name;
    }
    {
        Db copy(restored);
        EXPECT_EQ(copy.scalar("select count(*) from sf").toInt(), sf);
        EXPECT_EQ(copy.scalar("select count(*) from base").toInt(), base);
    }
    if (GetParam() == Backend::Postgres) {
        Db admin(test::TestDatabase::postgresServer());
        admin.exec("drop database if exists " + restored.database);
    }
}

RAVIK_DB_TEST_SUITE(BackupRoundTrip);

class BackupFailures : public test::DbTest {};

// A folder refusing the backup was named by the temporary ".part" file; PostgreSQL's failure was
// pg_dump's English line alone; a SQLite copy failing midway left its "-journal" behind.
TEST_P(BackupFailures, AFailedBackupSaysWhyAndLeavesNothing)
{
    auto backup = makeDatabaseBackup(settings());
    const auto messageOf = [&](const QString& file) {
        try {
            backupInto(*backup, settings().database, file, {});
        } catch (const UserError& e) {
            return e.message();
        }
        return QString("no error");
    };
    // Larger than SQLite's page cache, so its copy spills to disk through a journal of its own.
    db().exec("create table scratch (a varchar(1000))");
    db().exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 6000) "
              "insert into scratch (a) select cast(:v as varchar(1000)) from n",
              {{":v", QString(1000, 'x')}});
    QTemporaryDir dir;
    const QString file = dir.path() + "/ryxo2016359.bak";
    QString full;
    {
        // The disk fills up during the copy (pg_dump compresses: it fills a smaller one).
        test::ScopedFileSizeLimit limit(GetParam() == Backend::Sqlite ? 3000000 : 8192);
        full = messageOf(file);
    }
    EXPECT_TRUE(full.startsWith("操作没有完成，系统报告的原因：")) << full.toStdString();
    EXPECT_EQ(filesIn(dir.path()), QStringList());

    const QString refusing = test::folderRefusingFiles();
    if (refusing.isEmpty())
        GTEST_SKIP() << "no folder that refuses files";
    EXPECT_EQ(messageOf(refusing + "/ryxo2016359.bak"), "无法写入备份文件：" + refusing + "/ryxo2016359.bak（没有写入权限）");
}

RAVIK_DB_TEST_SUITE(BackupFailures);
