#include "core/db/dialect.h"
#include "core/db/schema.h"
#include "core/security/operator_password.h"
#include "tests/support/fixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSqlField>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <unistd.h>

using namespace ravik;

namespace {

QSet<QString> lowered(const QStringList& names)
{
    QSet<QString> out;
    for (const QString& n : names)
        out.insert(n.toLower());
    return out;
}

QStringList objectsOfKind(Db& db, const char* kind) // "table" or "view"
{
    QStringList names;
    QSqlQuery q = db.backend() == Backend::Sqlite
                      ? db.query("select name from sqlite_master where type = :k", {{":k", QString::fromLatin1(kind)}})
                      : db.query("select table_name from information_schema.tables where table_schema = current_schema()"
                                 " and table_type = :k",
                                 {{":k", QString::fromLatin1(kind) == "table" ? "BASE TABLE" : "VIEW"}});
    while (q.next())
        names << q.value(0).toString();
    return names;
}

// The tables of the schema, without the text index over the bill rows (on SQLite, a virtual
// table with tables of its own).
QStringList schemaTablesIn(Db& db)
{
    QStringList names = objectsOfKind(db, "table");
    names.removeIf([](const QString& n) { return n.startsWith(QLatin1String("sf_text")); });
    return names;
}

QStringList recordNames(const QSqlRecord& r)
{
    QStringList names;
    for (int i = 0; i < r.count(); ++i)
        names << r.fieldName(i).toLower();
    return names;
}

QStringList lowerList(QStringList names)
{
    for (QString& n : names)
        n = n.toLower();
    return names;
}

// The field kind Qt's driver reports for a column of this type, which the worksheet export uses.
QMetaType::Type expectedKind(ColumnType type, Backend backend)
{
    switch (type) {
    case ColumnType::Float:
    case ColumnType::Numeric: return QMetaType::Double;
    case ColumnType::SmallInt:
    case ColumnType::Int: return QMetaType::Int;
    case ColumnType::DateTime: return backend == Backend::Postgres ? QMetaType::QDateTime : QMetaType::QString;
    default: return QMetaType::QString;
    }
}

} // namespace

class SchemaTest : public test::DbTest {};

// A table missing, misspelt, or with its columns out of order breaks the windows that use it.
TEST_P(SchemaTest, CreatesEveryTableWithItsColumnsInOrder)
{
    int scriptTables = 0;
    QStringList expected;
    for (const TableDef& t : schemaTables()) {
        expected << t.name;
        if (!t.supplementary)
            ++scriptTables;
    }
    EXPECT_EQ(scriptTables, 119);
    EXPECT_EQ(lowered(schemaTablesIn(db())), lowered(expected));
    EXPECT_TRUE(findTable("CBPB1") && findTable("cbpb1")->supplementary);
    EXPECT_EQ(lowered(objectsOfKind(db(), "view")), lowered({"view6"}));

    for (const TableDef& t : schemaTables()) {
        SCOPED_TRACE(t.name.toStdString());
        const QSqlRecord r = db().handle().record(t.name.toLower()); // the server folds unquoted names
        EXPECT_EQ(recordNames(r), lowerList(businessColumns(t.name) << "rid"));
        for (const ColumnDef& c : t.columns) {
            if (r.indexOf(c.name) >= 0) {
                EXPECT_EQ(r.field(c.name).metaType().id(), expectedKind(c.type, GetParam())) << c.name.toStdString();
            }
        }
    }
}

// The column counts of the layouts that other tables copy from or mirror.
TEST_P(SchemaTest, LayoutsHaveTheirColumnCounts)
{
    const struct {
        const char* table;
        int columns;
    } cases[] = {{"sf", 72},   {"dak7", 72},  {"tmp", 72},   {"xjk1", 52},  {"skda12", 47}, {"table1", 69},
                 {"table2", 69}, {"sbyc", 72}, {"SPPB", 180}, {"yhht3", 42}, {"tsda5", 59},  {"wyda9", 34}};
    for (const auto& c : cases)
        EXPECT_EQ(businessColumns(c.table).size(), c.columns) << c.table;
    EXPECT_TRUE(businessColumns("no_such_table").isEmpty());
    EXPECT_FALSE(lowerList(businessColumns("sf")).contains("rid"));
    EXPECT_EQ(businessColumns("table1").last(), "bmdm"); // the basket keeps its department
}

// The month-end copies sf into dak<m> column by column; any difference in order or type corrupts the archive.
TEST_P(SchemaTest, ArchiveTablesMirrorTheBillRow)
{
    const QSqlRecord bill = db().handle().record("sf");
    for (int m = 1; m <= 12; ++m) {
        const QString dak = monthTable("dak", m);
        const QSqlRecord r = db().handle().record(dak);
        ASSERT_EQ(r.count(), bill.count()) << dak.toStdString();
        for (int i = 0; i < r.count(); ++i) {
            EXPECT_EQ(r.fieldName(i).toLower(), bill.fieldName(i).toLower()) << dak.toStdString();
            EXPECT_EQ(r.field(i).metaType(), bill.field(i).metaType()) << dak.toStdString();
            EXPECT_EQ(r.field(i).length(), bill.field(i).length()) << dak.toStdString();
        }
        EXPECT_EQ(businessColumns(dak), businessColumns("sf"));
    }
    const QString cols = businessColumns("sf").join(',');
    db().exec(QString("insert into dak3 (%1) select %1 from sf").arg(cols));
    EXPECT_EQ(db().scalar("select count(*) from dak3 where SBBH = '000001' and BYXD = -1 and SFDJ = 1.5").toInt(), 1);
}

// A new database must hold exactly the seed rows, so every window has data to start from.
TEST_P(SchemaTest, SeedsTheRowsOfANewDatabase)
{
    const QHash<QString, int> seeded{{"base", 18},   {"SBKJK", 12},   {"Sfbzk", 11}, {"SKFSK", 11},
                                     {"YHXZK", 2},   {"BANKCODE", 1}, {"BMJL", 1},   {"sf", 1},
                                     {"SFYUAN", 1},  {"WFXZK", 1},    {"YSXZK", 1}};
    int total = 0;
    for (const TableDef& t : schemaTables()) {
        const int n = db().scalar(QString("select count(*) from %1").arg(t.name)).toInt();
        EXPECT_EQ(n, seeded.value(t.name, 0)) << t.name.toStdString();
        total += n;
    }
    EXPECT_EQ(total, 60);
}

TEST_P(SchemaTest, SampleBillRowIsStoredExactly)
{
    const QDate day(2015, 10, 19);
    const QHash<QString, QVariant> given{
        {"YHBH", "000000001"}, {"XLBH", 1},     {"SBBH", "000001"},  {"sbdz", "地址"},   {"WJBH", 1},
        {"YHMC", "示例水表"},  {"YHDZ", "地址"}, {"YHDH", ""},        {"LHRQ", day},      {"YSXZ", "1"},
        {"YHXZ", 1},           {"SKFS", 2},     {"JBDS", 0},         {"KHQC", ""},       {"KHYH", ""},
        {"YHZH", ""},          {"SWDJH", "SLSB"}, {"SFDJ", 1.5},     {"BYXD", -1},       {"LSGW", 50},
        {"CBRQ", day},         {"SBKJ", 15},    {"WSFL", 10},        {"WFXZ", "1"},      {"SFBZ", 0},
        {"KPBZ", 0},           {"CBBZ", 0},     {"WSPZ", 0},         {"HBBZ", 0},        {"SELE", 0},
        {"XFSB", ""},          {"BMDM", "2"},   {"sfzh", QString(20, ' ')}, {"sjhm", ""}, {"ZNYF", 0}};
    const QStringList nulls{"QYZZBZ", "SYZZBZ", "ZZBZ", "SFRQ", "FPBH", "BEZU", "WSFP", "SFPJ", "CPH"};

    QSqlQuery q = db().query(QString("select %1 from sf").arg(businessColumns("sf").join(',')));
    ASSERT_TRUE(q.next());
    const TableDef* sf = findTable("sf");
    for (int i = 0; i < sf->columns.size(); ++i) {
        const ColumnDef& c = sf->columns[i];
        const QVariant v = q.value(i);
        SCOPED_TRACE(c.name.toStdString());
        if (nulls.contains(c.name)) {
            EXPECT_TRUE(v.isNull());
        } else if (given.contains(c.name)) {
            const QVariant want = given[c.name];
            ASSERT_FALSE(v.isNull());
            if (want.typeId() == QMetaType::QDate)
                EXPECT_EQ(Db::toDateTime(v), QDateTime(day, QTime(0, 0)));
            else if (want.typeId() == QMetaType::QString)
                EXPECT_EQ(v.toString(), want.toString());
            else
                EXPECT_EQ(v.toDouble(), want.toDouble());
        } else {
            ASSERT_EQ(c.type, ColumnType::Float); // every other column is a money or volume column
            EXPECT_EQ(v.toDouble(), 0.0);
        }
    }
    EXPECT_FALSE(q.next());
}

// The settings rows are read by kind and by order ("the first row"); a wrong value changes behaviour.
TEST_P(SchemaTest, SettingsSeedRowsInOrder)
{
    const QStringList expected{
        "单位地址|~|某某路900号|~|~|~|~|~",
        "单位电话|~|XXX-XXXXXXX|~|~|~|~|~",
        "单位名称|~|某某供水有限公司|~|~|~|~|2",
        "启用ID卡|~|否|~|~|~|~|2",
        "系统管理员|0|~|0|~|000000000|~|2",
        "最少滞纳金|~|0|~|~|~|~|4",
        "操作员|1|管理员|88|客户服务中心|0|111111111111111|5",
        "最少滞纳金|~|0.01|~|~|~|~|2",
        "水费滞纳金|~|否|~|~|~|~|2",
        "排污费滞纳金|~|否|~|~|~|~|2",
        "卫生费滞纳金|~|否|~|~|~|~|2",
        "治安费滞纳金|~|否|~|~|~|~|2",
        "关机时间|~|23:00|~|~|~|~|2",
        "滞纳金率|~|0|~|~|~|~|2",
        "附加费|1|污水处理费|~|按方数收费|~|~|~",
        "附加费|2|卫生费|~|按月定额收费（不用水不收费）|~|~|~",
        "附加费|3|治安费|~|按月定额收费（不用水不收费）|~|~|~",
        "附加费|4|水资源费|~|按方数收费|~|~|~",
    };
    QStringList got;
    QSqlQuery q = db().query("select SM, ST, MT, CS, BH, BZ, DK, bmdm, XS, lasttime, lasttime1 from base order by rid");
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < 8; ++i)
            cells << (q.value(i).isNull() ? "~" : i == 1 ? QString::number(q.value(i).toDouble()) : q.value(i).toString());
        got << cells.join('|');
        EXPECT_TRUE(q.value(8).isNull() && q.value(9).isNull() && q.value(10).isNull());
    }
    EXPECT_EQ(got, expected);

    EXPECT_TRUE(db().scalar("select password from base where SM = '系统管理员'").isNull());
    // The operator's password is a hash of the initial password, never the password itself.
    const QString stored = db().scalar("select password from base where SM = '操作员'").toString();
    EXPECT_NE(stored, initialOperatorPassword());
    EXPECT_TRUE(VerifyOperatorPassword(initialOperatorPassword(), stored, "管理员").ok);
}

TEST_P(SchemaTest, CodeTableSeedRows)
{
    const struct {
        const char* sql;
        QStringList rows;
    } cases[] = {
        {"select SBKJ, ZDYS, JBDS1, JBDS2, JBDS3, coalesce(JBDS4, JBDS5, JBDS6, JBDS7, JBDS8) from SBKJK order by rid",
         {"15|50|0|0|0|~", "20|100|0|0|0|~", "25|150|0|0|0|~", "40|800|0|0|0|~", "50|1000|0|0|0|~",
          "80|3000|0|0|0|~", "100|5000|0|0|0|~", "150|15000|0|0|0|~", "200|20000|0|0|0|~", "250|30000|0|0|0|~",
          "300|50000|0|0|0|~", "450|100000|0|0|0|~"}},
        {"select YSXZ, SZHY, SFDJ, FJFL, WSCLFL, SZYFL, AQFL, WSFL, SM, SH from YSXZK order by rid",
         {"1|居民|1.5|0|0.27|0|8|0|生活用水|1"}},
        {"select KHXZ, HZHY from YHXZK order by rid", {"1|个人", "2|消防1"}},
        {"select SKFS, FSHY, BEZU from SKFSK order by rid",
         {"1|银行储蓄划款|~", "2|交现金|~", "3|单位托收|", "4|开增值税票|", "5|手开发票|", "7|欠费,已拆表|",
          "8|本公司职工|~", "9|暂缓收费|", "10|单位代交|~", "11|销户拆表|~", "12|用户要求拆表|~"}},
        {"select SFBZ, BZHY from Sfbzk order by rid",
         {"0|未收", "1|银行已划款", "2|已收现金", "3|委邮,已回", "4|增值,已回", "5|手开票收费", "6|送银行划款",
          "7|托收,未回", "8|免收1个月", "9|已收支票", "10|已分摊收费"}},
        {"select WFXZ, SZHY, WSFL from WFXZK", {"1|居民|10"}},
        {"select XILU, CBYM, SKDH, RIGT, SM, BMDM from SFYUAN", {"1|抄表员|~|~|城区|2"}},
        {"select CODE, BANKNAME, ZRYH, ZRZH, iin, SM from BANKCODE", {"999|农村信用合作社|999|999|~|银行划款"}},
        {"select BMDM, BMMC, BMDZ, BMSBH, BMXJZYYH, BMDYBH, BMPGBH, BMSM, BMDSP, BMDSP1, BMFP, BMWYP, BMFP1, BMKKFP,"
         " BMKKDSP, BMWYFP, BMWYDSP, BMXJDSP1, BMXJDSP2 from BMJL",
         {"2|客户服务中心|地址|2|666|水表编号|水表编号|营业|~|~|1|1|1|1|1|1|1|1|1"}},
    };
    for (const auto& c : cases) {
        QStringList got;
        QSqlQuery q = db().query(c.sql);
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i) {
                const QVariant v = q.value(i);
                cells << (v.isNull() ? "~"
                          : q.record().field(i).metaType().id() == QMetaType::Double ? QString::number(v.toDouble())
                                                                                     : v.toString());
            }
            got << cells.join('|');
        }
        EXPECT_EQ(got, c.rows) << c.sql;
    }
    // the department's phones are seven-digit placeholders
    QSqlQuery q = db().query("select BMDH, BMDSDH1, BMDSDH2, BMDSDH3 from BMJL");
    ASSERT_TRUE(q.next());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(QRegularExpression("^\\d{7}$").match(q.value(i).toString()).hasMatch());
}

// Both back ends must refuse the same values, or a payment fails on one and not the other.
TEST_P(SchemaTest, WidthsAndRequiredColumnsAreEnforcedOnBothBackEnds)
{
    const QString han40(40, QChar(0x6C34)); // forty Chinese characters
    const struct {
        const char* sql;
        QVariant value;
        bool accepted;
    } cases[] = {
        {"insert into sf (SBBH, YHBH) values ('000002', :v)", "012345678", true},
        {"insert into sf (SBBH, YHBH) values ('000002', :v)", "0123456789", false},
        {"insert into sf (SBBH, YHMC) values ('000002', :v)", han40, true},
        {"insert into sf (SBBH, YHMC) values ('000002', :v)", han40 + "x", false},
        {"insert into sf (SBBH, BMDM) values ('000002', :v)", "22", false},
        {"insert into sf (SBBH, sfzh) values ('000002', :v)", QString(21, 'x'), false},
        {"insert into sf (SBBH, YHBH) values ('000002', :v)", "012345678   ", true}, // excess blanks are dropped
        {"insert into sf (YHBH) values (:v)", "1", false},                           // SBBH is required
        {"insert into sf (SBBH, SFDJ) values ('000002', :v)", QVariant(), false},     // money is never NULL in sf
        {"insert into yhht4 (SBBH) values (:v)", "000001", false},                   // XFQF has no default
        {"insert into yhht4 (SBBH, XFQF) values (:v, 0)", "000001", true},
        {"insert into BMJL (BMMC) values (:v)", "x", false},
        {"insert into xjk2 (FPBH) values (:v)", QString(90, '1'), true},
        {"insert into xjk2 (FPBH) values (:v)", QString(91, '1'), false},
        {"insert into tsda2 (FPBH) values (:v)", QString(90, '1'), true},
        {"insert into table1 (XLBH) values (:v)", "120", true},
        {"insert into wspb (XLBH) values (:v)", "120", true},                     // a three-digit route
        {"insert into sf (SBBH, KHYH) values ('000002', :v)", "1234", true},       // a four-character bank code
        {"insert into sf (SBBH, KHYH) values ('000002', :v)", "12345", false},
        {"insert into base (SM, password) values ('操作员', :v)", QString(128, 'h'), true},
        {"insert into base (SM, password) values ('操作员', :v)", QString(129, 'h'), false},
        {"insert into wyda1 (BEZU) values (:v)", QString(5000, 'x'), true},
    };
    for (const auto& c : cases) {
        bool accepted = true;
        try {
            db().exec(c.sql, {{":v", c.value}});
        } catch (const DbError&) {
            accepted = false;
        }
        EXPECT_EQ(accepted, c.accepted) << c.sql << " with " << c.value.toString().size() << " characters";
    }
    EXPECT_EQ(db().scalar("select sum(SFDJ) from sf where SBBH = '000002'").toDouble(), 0.0); // defaults apply
}

// A column that receives a copy of another table's column must hold every value of its source, or a
// valid long name, account or code makes a payment, a posting or a report fail.
TEST(SchemaWidths, CopyTargetsAreAtLeastAsWideAsTheirSources)
{
    const auto width = [](const QString& tableColumn) {
        const QStringList parts = tableColumn.split('.');
        const TableDef* t = findTable(parts[0]);
        const ColumnDef* c = t ? t->column(parts[1]) : nullptr;
        return c ? c->width : -1;
    };
    const TableDef* sf = findTable("sf");
    ASSERT_TRUE(sf);

    // The journals, collection tables and baskets copy these columns from the bill row by name.
    int compared = 0;
    for (const char* family : {"xjk", "yhht", "wyda", "tsda"}) {
        for (int m = 1; m <= 12; ++m) {
            const TableDef* t = findTable(monthTable(family, m));
            ASSERT_TRUE(t) << family << m;
            for (const ColumnDef& c : t->columns) {
                const ColumnDef* source = sf->column(c.name);
                if (!source || (source->type != ColumnType::VarChar && source->type != ColumnType::Char) ||
                    c.type == ColumnType::Text) // a text column has no width
                    continue;
                EXPECT_GE(c.width, source->width) << t->name.toStdString() << "." << c.name.toStdString();
                ++compared;
            }
        }
    }
    for (const char* basket : {"table1", "table2"}) {
        for (const ColumnDef& c : findTable(basket)->columns) {
            const ColumnDef* source = sf->column(c.name);
            if (source && source->width > 0) {
                EXPECT_GE(c.width, source->width) << basket << "." << c.name.toStdString();
            }
        }
    }
    EXPECT_GT(compared, 12 * 12);

    // Copies under another name, or from the settings and code tables.
    const struct {
        const char* target;
        const char* source;
    } copies[] = {
        {"xjk1.SKY", "base.MT"},          {"wyda1.HDLRY", "base.MT"},       {"xjk1.ZRYH", "BMJL.BMXJZYYH"},
        {"base.BH", "BMJL.BMMC"},         {"sf.KHYH", "BANKCODE.CODE"},     {"BANKCODE.ZRYH", "BANKCODE.CODE"},
        {"yhht1.KHYH", "BANKCODE.ZRYH"},  {"wyda1.ZRYH", "BANKCODE.ZRYH"},  {"tsda1.ZRYH", "BANKCODE.ZRYH"},
        {"tsda1.WYDH", "wyda1.WYDH"},     {"djpb.YSXZ", "YSXZK.SZHY"},      {"cbpb1.ysxz", "YSXZK.SZHY"},
        {"cbpb1.yssm", "YSXZK.SM"},       {"cbpb.CBY", "SFYUAN.CBYM"},      {"sfpb.SFFS", "SKFSK.FSHY"},
        {"fppb.SFFS", "SKFSK.FSHY"},      {"yhpb1.ZYYH", "BANKCODE.BANKNAME"}, {"yhpb2.ZYYH", "BANKCODE.BANKNAME"},
        {"yhpb2.BM", "BMJL.BMMC"},        {"SPPB.TPBM", "BMJL.BMMC"},
    };
    for (const auto& c : copies) {
        ASSERT_GT(width(c.source), 0) << c.source;
        EXPECT_GE(width(c.target), width(c.source)) << c.target << " from " << c.source;
    }
    // A route number (smallint) stored as text: "-32768" at most.
    for (const char* route : {"table1.XLBH", "table2.XLBH", "wspb.XLBH"})
        EXPECT_GE(width(route), 6) << route;
    // The operator's password is stored as a hash.
    EXPECT_GE(width("base.password"), 128);
}

// Reports round with round(x, 2) on a floating column on either back end.
TEST_P(SchemaTest, RoundOfAFloatingColumnRunsOnBothBackEnds)
{
    EXPECT_DOUBLE_EQ(db().scalar("select round(SFDJ / 4, 2) from sf").toDouble(), 0.38);
    EXPECT_DOUBLE_EQ(db().scalar("select round(SFDJ * 0.27 * 3, 2) from sf").toDouble(), 1.22);
}

// The supplementary objects: the type statistics fill cbpb1, the message report reads view6.
TEST_P(SchemaTest, SupplementaryObjectsServeTheirReaders)
{
    db().exec("insert into cbpb1 (ysxz, yssm, sfdj, byys, bysf) values ('合计', '生活用水', 1.5, 10, 15)");
    EXPECT_EQ(db().scalar("select bysf from cbpb1 where byys = 10").toDouble(), 15.0);

    const QDateTime sent(QDate(2016, 5, 2), QTime(0, 0));
    for (int i = 0; i < 3; ++i)
        db().exec("insert into yfsdl (id, mobile, content, SENDtime, status, password) values (:i, '13900000000', '停水通知', :t, 0, 'secret')",
                  {{":i", i + 1}, {":t", db().dateTimeValue(sent)}});
    QSqlQuery q = db().query("select count(*)as sl,content,deadtime from view6  group by content,deadtime order by deadtime");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 3);
    EXPECT_EQ(q.value(1).toString(), "停水通知");
    EXPECT_EQ(Db::toDateTime(q.value(2)), sent);
    EXPECT_LT(q.record().indexOf("password"), 0);
    EXPECT_LT(db().handle().record("view6").indexOf("password"), 0);
}

// A station starting on an older database waited without end on PostgreSQL for any station's
// open transaction on the bill rows, its window unpainted: the upgrade now waits the set time,
// then the program starts with a message and the next start upgrades.
TEST_P(SchemaTest, AnUpgradeWaitsForAnotherStationOnlyTheSetTime)
{
    db().exec("drop index sf_sbbh");
    const auto indexed = [&] {
        return db().scalar(GetParam() == Backend::Postgres ? "select count(*) from pg_indexes where indexname = 'sf_sbbh'"
                                                           : "select count(*) from sqlite_master where name = 'sf_sbbh'")
            .toInt();
    };
    const test::ScopedLockWaitLimit limit(300);
    {
        test::HeldByAnotherStation held(settings(), [](Db& other) { other.exec("update sf set SELE = 0"); });
        QElapsedTimer waited;
        waited.start();
        QString said = "done";
        try {
            upgradeSchema(db());
        } catch (const LockWaitError& e) {
            said = e.message();
        }
        EXPECT_EQ(said, "另一台工作站正在保存数据，等候1秒仍未完成，本次操作没有完成，所做的修改均未保存。请稍后再操作一次。");
        EXPECT_LT(waited.elapsed(), 2000);
        EXPECT_EQ(indexed(), 0);
    }
    upgradeSchema(db());
    EXPECT_EQ(indexed(), 1);
}

// A database made before the text index gets it, over the rows already there, when the program
// next starts; two workstations starting together both get through. Later writes reach it, and
// a current database is left as it is; one with the text index and the route index of before
// gets the route index of a department instead.
TEST_P(SchemaTest, UpgradeAddsTheTextIndexOverTheRowsPresent)
{
    const bool pg = GetParam() == Backend::Postgres;
    for (const char* t : {"sf_text_added", "sf_text_removed", "sf_text_changed", "sf_text_cleared"})
        db().exec(QStringLiteral("drop trigger if exists %1%2").arg(QLatin1String(t), pg ? " on sf" : ""));
    db().exec("drop table sf_text");
    db().exec("drop index sf_bmdm_sbbh");
    db().exec("insert into sf (SBBH, BMDM, YHMC) values ('000201', '2', '周大福金店')");

    const auto outcome = test::raceTwoConnections(settings(), [](Db& db) { upgradeSchema(db); });
    EXPECT_EQ(outcome[0], QString());
    EXPECT_EQ(outcome[1], QString());

    const auto candidates = [this](const char* pattern) {
        QStringList meters;
        Binds binds;
        const QString rows = db().dialect().textCandidates({"YHMC"}, QString::fromUtf8(pattern), ":p", QString(), binds);
        QSqlQuery q = db().query("select SBBH from sf where rid in (" + rows + ")", binds);
        while (q.next())
            meters << q.value(0).toString();
        return meters;
    };
    EXPECT_EQ(candidates("%大福金%"), QStringList{"000201"});
    EXPECT_EQ(candidates("%示例水表%"), QStringList{"000001"}); // the seeded row
    db().exec("update sf set YHMC = '周大生' where SBBH = '000201'");
    EXPECT_EQ(candidates("%大福金%"), QStringList{});
    EXPECT_EQ(candidates("%周大生%"), QStringList{"000201"});
    EXPECT_EQ(db().scalar(pg ? "select count(*) from pg_indexes where indexname = 'sf_bmdm_sbbh'"
                             : "select count(*) from sqlite_master where name = 'sf_bmdm_sbbh'").toInt(), 1);

    upgradeSchema(db());
    EXPECT_EQ(candidates("%周大生%"), QStringList{"000201"});

    // One made after the text index but with the route index of before gets the route index of a
    // department in its place.
    // The bookkeeping's indexes (a meter by its number alone, a payer's rows by the account) come
    // with it.
    db().exec("drop index sf_xlbh_bmdm_wjbh");
    db().exec("drop index sf_sbbh");
    db().exec("drop index sf_yhzh");
    db().exec("create index sf_xlbh_wjbh on sf (XLBH, WJBH)");
    upgradeSchema(db());
    const auto indexes = [&](const char* name) {
        const QString sql = pg ? QStringLiteral("select count(*) from pg_indexes where indexname = '%1'")
                               : QStringLiteral("select count(*) from sqlite_master where name = '%1'");
        return db().scalar(sql.arg(QLatin1String(name))).toInt();
    };
    EXPECT_EQ(indexes("sf_xlbh_bmdm_wjbh"), 1);
    EXPECT_EQ(indexes("sf_xlbh_wjbh"), 0);
    EXPECT_EQ(indexes("sf_sbbh"), 1);
    EXPECT_EQ(indexes("sf_yhzh"), 1);
    EXPECT_EQ(candidates("%周大生%"), QStringList{"000201"});

    // The cash journals of every month get the indexes of a payment's checks.
    for (int m = 1; m <= 12; ++m)
        for (const char* suffix : {"_sbbh", "_fpbh", "_wsfp"})
            db().exec(QStringLiteral("drop index xjk%1%2").arg(m).arg(QLatin1String(suffix)));
    upgradeSchema(db());
    for (int m = 1; m <= 12; ++m)
        for (const char* suffix : {"_sbbh", "_fpbh", "_wsfp"})
            EXPECT_EQ(indexes(qPrintable(QStringLiteral("xjk%1%2").arg(m).arg(QLatin1String(suffix)))), 1) << m << suffix;

    // The lists read a page at a time get the indexes of their order (nulls first, then rid), and
    // the bill rows one of their marks; the route list needs its own on PostgreSQL only, where
    // nulls sort last unless told.
    QStringList listIndexes{"rizhi_d_ate", "dfsdl_id", "dfsdl3_deadtime_id", "dfsdl3_mobile", "yfsdl_sendtime", "yfsdl_message",
                            "sf_route_fpbh", "sf_route_wsfp", "sf_sele"};
    for (int m = 1; m <= 12; ++m)
        listIndexes << QStringLiteral("wyda%1_hdrq").arg(m) << QStringLiteral("wyda%1_wydh").arg(m) << QStringLiteral("wyda%1_wyrq").arg(m)
                    << QStringLiteral("tsda%1_wydh").arg(m) << QStringLiteral("tsda%1_fpbh").arg(m);
    if (pg)
        listIndexes << "sf_route_list";
    for (const QString& name : listIndexes)
        db().exec("drop index " + name);
    upgradeSchema(db());
    for (const QString& name : listIndexes)
        EXPECT_EQ(indexes(qPrintable(name)), 1) << qPrintable(name);
    EXPECT_EQ(indexes("sf_route_list"), pg ? 1 : 0);

    // One whose text index holds no department gets it made again, department and all.
    if (pg) {
        db().exec("alter table sf_text drop column BMDM"); // with the indexes over it
    } else {
        db().exec("drop index sf_text_bmdm_yhbh");
        db().exec("create index sf_lower_yhbh on sf (lower(YHBH))");
    }
    upgradeSchema(db());
    EXPECT_EQ(indexes(kTextIndexMarker), 1);
    EXPECT_EQ(indexes("sf_lower_yhbh"), 0);
    db().exec("insert into sf (SBBH, BMDM, YHBH, YHMC) values ('000202', '3', 'A12345', '周大生')");
    Binds binds{{":d", "3"}, {":from", "a12"}, {":below", "a13"}};
    const QString ofThree = db().dialect().textCandidates({"YHMC"}, "%周大生%", ":p", ":d", binds) + " intersect "
                            + db().dialect().textRangeCandidates("YHBH", ":d", ":from", ":below");
    EXPECT_EQ(db().scalar("select SBBH from sf where rid in (" + ofThree + ")", binds).toString(), "000202");
    EXPECT_EQ(candidates("%周大生%").size(), 2);

    // On SQLite, one with a single full-text table over every column gets the names and the
    // numbers in tables of their own.
    if (!pg) {
        db().execScript(db().dialect().dropTextIndexStatements({}));
        db().exec("create virtual table sf_text using fts5(YHBH, YHMC, YHDZ, YHZH, SBBH, SWDJH, sjhm, content='sf',"
                  " content_rowid='rid', tokenize='trigram')");
        db().exec("insert into sf_text (sf_text) values ('rebuild')");
        upgradeSchema(db());
        for (const QString& table : db().dialect().textIndexTables())
            EXPECT_EQ(db().scalar("select count(*) from sqlite_master where name = :n", {{":n", table}}).toInt(), 1) << qPrintable(table);
        db().exec("update sf set SBBH = '770201' where SBBH = '000201'");
        Binds numbers;
        const QString both = db().dialect().textCandidates({"SBBH", "YHMC"}, "%70201%", ":p", QString(), numbers) + " union "
                             + db().dialect().textCandidates({"YHMC"}, "%周大生%", ":q", QString(), numbers);
        QStringList meters;
        QSqlQuery q = db().query("select SBBH from sf where rid in (" + both + ") order by SBBH", numbers);
        while (q.next())
            meters << q.value(0).toString();
        EXPECT_EQ(meters, (QStringList{"000202", "770201"}));
    }
}

// A database made before a table the program now needs (what a cancellation restores, the
// type statistics, the files sent with their rows) gets it when the program next starts, also
// with two workstations starting.
TEST_P(SchemaTest, UpgradeAddsTheTablesMadeSince)
{
    for (const char* table : {"zxhy", "cbpb1", "fswj", "fswjmx"})
        db().exec(QStringLiteral("drop table %1").arg(table));
    const auto outcome = test::raceTwoConnections(settings(), [](Db& db) { upgradeSchema(db); });
    EXPECT_EQ(outcome[0], QString());
    EXPECT_EQ(outcome[1], QString());
    for (const char* table : {"zxhy", "cbpb1", "fswj", "fswjmx"})
        EXPECT_EQ(recordNames(db().handle().record(table)), lowerList(businessColumns(table) << "rid")) << table;
    const QString index = db().backend() == Backend::Postgres ? "select count(*) from pg_indexes where indexname = :n"
                                                              : "select count(*) from sqlite_master where name = :n";
    for (const char* name : {"fswj_wjmc", "fswjmx_wjid", "fswjmx_sfrid"})
        EXPECT_EQ(db().scalar(index, {{":n", name}}).toInt(), 1) << name;
    EXPECT_THROW(createMissingTable(db(), "no_such_table"), UserError);
}

RAVIK_DB_TEST_SUITE(SchemaTest);

// An empty database of one back end, removed afterwards.
class EmptyDatabase {
public:
    explicit EmptyDatabase(Backend backend)
    {
        if (backend == Backend::Sqlite) {
            settings_.backend = Backend::Sqlite;
            settings_.sqliteFile = dir_.path() + "/empty.db";
            settings_.createSqliteWhenMissing = false;
            QFile f(settings_.sqliteFile);
            f.open(QIODevice::WriteOnly); // an empty file is an empty SQLite database
        } else {
            static int n = 0;
            name_ = QString("ravik_empty_%1_%2").arg(::getpid()).arg(++n);
            Db admin(test::TestDatabase::postgresServer());
            admin.exec(QString("drop database if exists %1").arg(name_));
            admin.exec(QString("create database %1 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0").arg(name_));
            settings_ = test::TestDatabase::postgresServer();
            settings_.database = name_;
        }
    }
    ~EmptyDatabase()
    {
        if (name_.isEmpty())
            return;
        try {
            Db admin(test::TestDatabase::postgresServer());
            admin.exec(QString("drop database if exists %1").arg(name_));
        } catch (...) {
        }
    }
    const ConnectionSettings& settings() const { return settings_; }

private:
    QTemporaryDir dir_;
    ConnectionSettings settings_;
    QString name_;
};

class SchemaCreationTest : public ::testing::TestWithParam<Backend> {};

// A schema creation that fails part-way must leave the database as it was, not half-built.
TEST_P(SchemaCreationTest, FailedCreationLeavesNothingBehind)
{
    EmptyDatabase empty(GetParam());
    Db db(empty.settings());
    db.exec("create table yfsdl (x integer)"); // makes one of the last tables fail
    EXPECT_THROW(createSchema(db), DbError);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(lowered(objectsOfKind(db, "table")), lowered({"yfsdl"}));
    EXPECT_TRUE(objectsOfKind(db, "view").isEmpty());
    if (GetParam() == Backend::Postgres) {
        EXPECT_EQ(db.scalar("select count(*) from pg_proc where proname = 'round' and pronamespace = "
                            "current_schema()::regnamespace").toInt(), 0);
    }

    // once the obstacle is gone, the same database takes the whole schema
    db.exec("drop table yfsdl");
    createSchema(db);
    EXPECT_EQ(schemaTablesIn(db).size(), int(schemaTables().size()));
    EXPECT_EQ(db.scalar("select count(*) from base").toInt(), 18);
}

INSTANTIATE_TEST_SUITE_P(Db, SchemaCreationTest, ::testing::ValuesIn(test::testBackends()), test::backendName);

// Every SQLite statement rendered from the data names the key last and checks widths.
TEST(SchemaStatements, RenderTheKeyLastAndWidthsPerBackEnd)
{
    const QStringList lite = schemaStatements(Backend::Sqlite);
    const QStringList pg = schemaStatements(Backend::Postgres);
    const auto find = [](const QStringList& all, const QString& prefix) {
        for (const QString& s : all) {
            if (s.startsWith(prefix))
                return s;
        }
        return QString();
    };
    const QString liteBase = find(lite, "create table base (");
    const QString pgBase = find(pg, "create table base (");
    EXPECT_TRUE(liteBase.endsWith(", rid integer primary key)"));
    EXPECT_TRUE(pgBase.endsWith(", rid bigint generated by default as identity primary key)"));
    EXPECT_TRUE(liteBase.contains("SM varchar(12) check(length(rtrim(SM)) <= 12)"));
    EXPECT_TRUE(pgBase.contains("SM varchar(12), ST double precision,"));
    EXPECT_TRUE(find(lite, "create table sf (").contains("SFDJ double not null default 0"));
    EXPECT_TRUE(find(pg, "create table sf (").contains("SELE smallint,"));
    EXPECT_FALSE(find(pg, "create or replace function round(double precision, integer)").isEmpty());
    EXPECT_TRUE(find(lite, "create or replace function").isEmpty());
}
