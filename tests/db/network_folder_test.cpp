// The embedded database in a program folder on a shared drive: SQLite's WAL cannot work across
// machines there, so such a file is opened with the rollback journal, or refused while a station
// holds it in WAL mode.
#include "core/db/db.h"
#include "core/db/network_folder.h"
#include "tests/support/fixtures.h"

#include <QTemporaryDir>

namespace ravik::test {
namespace {

struct NetworkProbe {
    explicit NetworkProbe(bool network) { setNetworkFolderProbe(network ? +[](const QString&) { return true; } : +[](const QString&) { return false; }); }
    ~NetworkProbe() { setNetworkFolderProbe(nullptr); }
};

// Guards against the SQLite file on a network folder being opened in WAL mode.
TEST(NetworkFolder, TheSqliteFileOnASharedFolderUsesTheRollbackJournalOrIsRefused)
{
    QTemporaryDir dir;
    ConnectionSettings s;
    s.sqliteFile = dir.filePath("GSData.db");
    {
        NetworkProbe local(false);
        Db db(s); // made here, in WAL mode
        EXPECT_EQ(db.scalar("PRAGMA journal_mode").toString(), "wal");
    }
    struct Case {
        const char* what;
        bool localStationOpen; // a station on the server's own disk holds it open in WAL mode
        const char* mode;      // what a station through the share gets; empty: refused
    };
    const Case cases[] = {
        {"a file left in WAL mode, nobody on it", false, "delete"},
        {"a file in DELETE mode", false, "delete"},
        {"a station holding it in WAL mode", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Db> local;
        if (c.localStationOpen) {
            NetworkProbe probe(false);
            local = std::make_unique<Db>(s);
            local->scalar("select count(*) from sf");
        }
        NetworkProbe network(true);
        const int waitBefore = Db::lockWaitLimit();
        Db::setLockWaitLimit(200);
        try {
            Db db(s);
            EXPECT_EQ(db.scalar("PRAGMA journal_mode").toString(), QString::fromLatin1(c.mode));
            db.exec("update BMJL set BMSM=BMSM");
        } catch (const DbError& e) {
            EXPECT_EQ(QString::fromLatin1(c.mode), QString());
            EXPECT_TRUE(e.message().startsWith("数据库文件 " + s.sqliteFile + " 在网络共享文件夹上，但另一台电脑正以本机方式（WAL）打开它"))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains("数据库类型=SQL SERVER"));
        }
        Db::setLockWaitLimit(waitBefore);
    }
}

} // namespace
} // namespace ravik::test
