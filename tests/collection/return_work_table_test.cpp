// What a bank return leaves in the work table zhsj: lines of the construction bank's layout as
// banks end them, and holder names of full width also in a database made by an earlier build.
#include "collection/bank_returns.h"
#include "core/db/schema.h"
#include "tests/collection/support.h"

namespace ravik::test {
namespace {

QByteArray ccbReturnLine(const QString& name, const char* meter, const char* result, const QByteArray& end)
{
    return "6222001|" + toGbk(name) + "|12.50|" + toGbk(QStringLiteral("水费")) + "|" + meter + "|2015-09-05|"
           + toGbk(QString::fromUtf8(result)) + end + "\r\n";
}

class ReturnWorkTableTest : public DbTest {
protected:
    // The work table as an earlier build made it: holder names of 30 characters.
    void narrowHolderColumn()
    {
        if (GetParam() == Backend::Postgres) {
            db().exec("alter table zhsj alter column KHMC type varchar(30)");
            return;
        }
        db().exec("drop table zhsj");
        db().exec("create table zhsj (YHZH varchar(30) check(length(rtrim(YHZH)) <= 30), SSJE double, SBBH varchar(10) "
                  "check(length(rtrim(SBBH)) <= 10), ZZBZ varchar(2) check(length(rtrim(ZZBZ)) <= 2), KHMC varchar(30) "
                  "check(length(rtrim(KHMC)) <= 30), XLBH integer, rid integer primary key)");
    }
    // Reads a file and stores it: what zhsj holds after, or the message that refused it.
    QStringList read(const QByteArray& file)
    {
        try {
            StoreReturnRows(db(), ParseReturnFile(DebitFormat::Ccb, file));
        } catch (const UserError& e) {
            return {e.message()};
        }
        return column(db(), "select SBBH, ZZBZ, KHMC from zhsj order by rid");
    }
};

// Guards against a whole construction-bank return refused because its lines end in "|": one empty
// field after the result is the line's end, anything more after it is still a damaged line.
TEST_P(ReturnWorkTableTest, ConstructionBankLinesMayEndInABar)
{
    const struct { QByteArray end; QStringList stored; } cases[] = {
        {"", {"000101|1|张三", "000102|0|李四"}},
        {"|", {"000101|1|张三", "000102|0|李四"}},
        {"||", {"第1行应有7栏（以“|”分隔），实有9栏"}},
        {"| ", {"第1行应有7栏（以“|”分隔），实有8栏"}},
        {"|" + toGbk(QStringLiteral("成功")), {"第1行应有7栏（以“|”分隔），实有8栏"}},
    };
    for (const auto& c : cases) {
        db().exec("delete from zhsj");
        const QByteArray file = ccbReturnLine("张三", "000101", "成功扣款", c.end) + ccbReturnLine("李四", "000102", "交易失败", c.end);
        EXPECT_EQ(read(file), c.stored) << c.end.toStdString();
    }
}

// Guards against a holder name longer than an older database's 30 characters stopping a return
// file for good with the database's own text: starting the program widens the column, rows and
// all (also with two workstations starting together), and a name wider than the bill rows' is
// refused in words that name its line.
TEST_P(ReturnWorkTableTest, OlderDatabaseTakesFullHolderNamesOnceUpgraded)
{
    narrowHolderColumn();
    db().exec("insert into zhsj (SBBH, ZZBZ, KHMC, rid) values ('000100', '1', '王五', 7)");
    // Two workstations starting at once: one widens, the other waits and finds it done.
    const auto outcome = raceTwoConnections(settings(), [](Db& own) { upgradeSchema(own); });
    EXPECT_EQ(outcome[0], QString());
    EXPECT_EQ(outcome[1], QString());
    EXPECT_EQ(column(db(), "select rid, SBBH, ZZBZ, KHMC from zhsj"), QStringList({"7|000100|1|王五"}));
    upgradeSchema(db()); // a current database is left as it is

    const QString name35(35, QChar(0x4e00));
    const QString name40(40, QChar(0x4e8c));
    const QString name41(41, QChar(0x4e00));
    const struct { QString name; QStringList stored; } cases[] = {
        {name35, {"000101|1|张三", "000102|0|" + name35}},
        {name40, {"000101|1|张三", "000102|0|" + name40}},
        {name41, {"第2行的户名不对：" + name41}},
    };
    for (const auto& c : cases) {
        const QByteArray file = ccbReturnLine("张三", "000101", "成功", "") + ccbReturnLine(c.name, "000102", "交易失败", "");
        EXPECT_EQ(read(file), c.stored) << c.name.size();
    }
}

RAVIK_DB_TEST_SUITE(ReturnWorkTableTest);

} // namespace
} // namespace ravik::test
