#include "core/db/db.h"
#include "core/db/schema.h"
#include "core/setup/database_creation.h"
#include "tests/support/fixtures.h"

#include <QRandomGenerator>
#include <unistd.h>

using namespace ravik;

// The boxes name the server through the driver's settings, never through a connection text.
TEST(DatabaseCreation, ServerSettingsComeFromTheBoxes)
{
    const ConnectionSettings s = serverSettings(" db.example:5433 ", "sa", "p;w d=x");
    EXPECT_EQ(s.backend, Backend::Postgres);
    EXPECT_EQ(s.host, "db.example");
    EXPECT_EQ(s.port, 5433);
    EXPECT_EQ(s.user, "sa");
    EXPECT_EQ(s.password, "p;w d=x");
    EXPECT_EQ(s.database, "postgres");
}

namespace {

class DatabaseCreationOnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("RAVIK_TEST_PG"))
            GTEST_SKIP() << "RAVIK_TEST_PG not set";
        server = test::TestDatabase::postgresServer();
        name = QStringLiteral("ravik_setup_%1_%2").arg(::getpid()).arg(QRandomGenerator::global()->bounded(1000000));
        dropDatabase();
    }
    void TearDown() override
    {
        if (!name.isEmpty())
            dropDatabase();
    }
    void dropDatabase()
    {
        Db admin(server);
        admin.exec("drop database if exists " + name);
    }
    std::unique_ptr<Db> openCreated() const
    {
        ConnectionSettings s = server;
        s.database = name;
        return std::make_unique<Db>(s);
    }

    ConnectionSettings server;
    QString name;
};

} // namespace

// The creation makes the database with every table and seed row; a second run over a database
// that holds tables is refused in words the clerk reads and runs no schema over it.
TEST_F(DatabaseCreationOnServer, CreatesTheWholeSchemaAndSecondRunFailsAtCreation)
{
    createSystemDatabase(server, name, 0);
    {
        auto db = openCreated();
        EXPECT_EQ(db->scalar("select count(*) from sf").toInt(), 1); // the seeded bill row
        EXPECT_EQ(db->scalar("select count(*) from information_schema.tables where table_schema = 'public'"
                             " and table_type = 'BASE TABLE' and table_name <> 'sf_text'") // the text index
                      .toInt(),
                  int(schemaTables().size()));
        EXPECT_EQ(db->scalar("select datcollate from pg_database where datname = :n", {{":n", name}}).toString(), "C");
        db->exec("drop table sf"); // a schema run would bring it back
    }
    try {
        createSystemDatabase(server, name, 0);
        ADD_FAILURE() << "a second creation succeeded";
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), "数据库" + name + "已经存在，其中已有数据表，没有再创建！");
    }
    auto db = openCreated();
    EXPECT_EQ(db->scalar("select count(*) from information_schema.tables where table_name = 'sf'").toInt(), 0);
}

// Guards against an empty database (the server answers, the tables are missing) that 创建数据库
// could not mend: it takes the whole schema.
TEST_F(DatabaseCreationOnServer, EmptyDatabaseTakesTheSchema)
{
    {
        Db admin(server);
        admin.exec("create database " + name);
    }
    createSystemDatabase(server, name, 0);
    auto db = openCreated();
    EXPECT_EQ(db->scalar("select count(*) from sf").toInt(), 1);
}

// A server that cannot be reached reports the driver's message without the password.
TEST(DatabaseCreation, UnreachableServerReportsWithoutThePassword)
{
    ConnectionSettings s = serverSettings("/nonexistent/ravik-socket", "sa", "Secret_Pw_73");
    try {
        createSystemDatabase(s, "ravik_never_made", 0);
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_FALSE(e.message().isEmpty());
        EXPECT_FALSE(e.message().contains("Secret_Pw_73")) << e.message().toStdString();
    }
}

// Only a plain name reaches the creation statement.
TEST(DatabaseCreation, RefusesANameThatIsNotPlain)
{
    EXPECT_THROW(createSystemDatabase(serverSettings("localhost", "sa", ""), "ryxo; drop database x", 0), UserError);
}
