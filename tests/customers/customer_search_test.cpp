// The one-box customer search, its history and the route lists, on both back ends.
#include "accounts/customer_search.h"
#include "tests/customers/customer_rows.h"
#include "tests/support/fixtures.h"

#include <QSqlQuery>

namespace ravik {
namespace {

using test::DbTest;
using test::insertBillRow;

class CustomerSearchTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db().exec(QStringLiteral("delete from sf"));
        row("000105", "2", 5, 20, "123000101", "张三丰", "幸福路1号", "ZSFXYL", "13912345678", "6222001");
        row("000106", "2", 5, 10, "124000102", "李四", "和平路1号", "LS", "1381234567", "");
        row("000107", "2", 12, 3, "200000100", "王五123", "幸福路9号", "WW", "", "6222003");
        row("000108", "3", 5, 1, "123000103", "张三丰", "幸福路1号", "ZSF", "13912345678", "6222004");
        row("000109", "2", 5, 600, "123450001", "赵六", "长江路", "ZL", "13600001111", "");
    }

    void row(const char* sbbh, const char* dept, int route, int pos, const char* yhbh, const char* name,
             const char* address, const char* pinyin, const char* mobile, const char* account)
    {
        insertBillRow(db(), {{"SBBH", sbbh}, {"BMDM", dept}, {"XLBH", route}, {"WJBH", pos}, {"YHBH", yhbh},
                             {"YHMC", QString::fromUtf8(name)}, {"YHDZ", QString::fromUtf8(address)}, {"SWDJH", pinyin},
                             {"sjhm", mobile}, {"YHZH", account}});
    }

    QStringList meters(const ListQuery& q)
    {
        QStringList out;
        QSqlQuery r = db().query(q.sql, q.binds);
        while (r.next())
            out << r.value(QStringLiteral("SBBH")).toString().trimmed();
        return out;
    }
};

using V = SearchVariant;

struct SearchCase {
    V variant;
    const char* text;
    const char* department;
    QStringList expected; // meter numbers in list order
};

// Each length class finds its columns only, within the department, in its order; a variant that
// leaves a column out finds nothing through it.
TEST_P(CustomerSearchTest, EachLengthClassSearchesItsColumnsInItsOrder)
{
    const SearchCase cases[] = {
        {V::Maintenance, "5", "2", {"000106", "000105", "000109"}},   // route, by position
        {V::Maintenance, "05", "2", {"000106", "000105", "000109"}},
        {V::Maintenance, "123", "2", {"000107", "000105", "000109"}}, // number begins, name contains
        {V::Maintenance, "张三丰", "2", {"000105"}},                  // six bytes: other department left out
        {V::Maintenance, "张三丰", "3", {"000108"}},
        {V::Maintenance, "000106", "2", {"000106"}},
        {V::Maintenance, "幸福路", "2", {"000107", "000105"}},
        {V::Maintenance, "zsfxyl", "2", {"000105"}},                  // pinyin code, either case
        {V::Maintenance, "124000102", "2", {"000106"}},
        {V::Maintenance, "幸福路1号", "2", {"000105"}},               // nine bytes
        {V::Maintenance, "6222", "2", {"000105", "000107"}},          // any other length: by customer number
        {V::Maintenance, "1391234", "2", {"000105"}},                 // mobile begins
        {V::Maintenance, "3912345", "2", {}},                         // ... only at its beginning
        {V::Maintenance, "12_0", "2", {"000105", "000106"}},          // a typed wildcard keeps its meaning
        {V::Browser, "zsfxyl", "2", {}},
        {V::Browser, "zsf", "2", {}},
        {V::Browser, "1391234", "2", {}},
        {V::Browser, "123", "2", {"000107", "000105", "000109"}},
        {V::Browser, "幸福路", "2", {"000107", "000105"}},
        {V::Counter, "zsfxyl", "2", {}},                              // six bytes without the pinyin code
        {V::Counter, "zsf", "2", {"000105"}},
        {V::Counter, "1391234", "2", {"000105"}},
        {V::TextMessages, "5", "2", {"000105", "000109"}},            // a mobile of more than 10 characters
        {V::TextMessages, "123", "2", {"000105", "000109"}},          // an 11-character mobile
        {V::TextMessages, "幸福路", "2", {"000105"}},
    };
    // A window's warm-up as it opens leaves the connection as it found it.
    const QString workers = QStringLiteral("select current_setting('max_parallel_workers_per_gather')");
    const QString before = GetParam() == Backend::Postgres ? db().scalar(workers).toString() : QString();
    for (V v : {V::Maintenance, V::Browser, V::Counter, V::TextMessages})
        warmUpCustomerSearch(db(), v, QStringLiteral("2"));
    if (GetParam() == Backend::Postgres) {
        EXPECT_EQ(db().scalar(workers).toString(), before);
    }
    for (const SearchCase& c : cases) {
        const auto q = customerSearchQuery(db(), c.variant, QString::fromUtf8(c.text), QString::fromLatin1(c.department));
        ASSERT_TRUE(q) << c.text;
        EXPECT_EQ(meters(*q), c.expected) << c.text << " variant " << int(c.variant);
    }
}

// One or two bytes that are not all digits search nothing, in every variant.
TEST_P(CustomerSearchTest, ShortTextsThatAreNoRouteSearchNothing)
{
    for (V v : {V::Maintenance, V::Browser, V::Counter, V::TextMessages})
        for (const char* t : {"", "张", "a5", "x"})
            EXPECT_FALSE(customerSearchQuery(db(), v, QString::fromUtf8(t), "2")) << t;
}

// The window opens on the department's first route below position 500; a double click lists the
// positions within 200 of the row's, in its route and department only.
TEST_P(CustomerSearchTest, DefaultListAndRouteNeighbourhood)
{
    EXPECT_EQ(meters(defaultCustomerList(db(), "2")), (QStringList{"000106", "000105"}));
    EXPECT_EQ(meters(defaultCustomerList(db(), "9")), QStringList{}); // no route: route 0

    db().exec(QStringLiteral("delete from sf"));
    const int positions[] = {-51, 0, 149, 150, 350, 351};
    int k = 0;
    for (int p : positions)
        insertBillRow(db(), {{"SBBH", QStringLiteral("00020%1").arg(k++)}, {"XLBH", 7}, {"WJBH", p}});
    insertBillRow(db(), {{"SBBH", "000300"}, {"XLBH", 8}, {"WJBH", 150}});
    insertBillRow(db(), {{"SBBH", "000301"}, {"XLBH", 7}, {"WJBH", 150}, {"BMDM", "3"}});
    EXPECT_EQ(meters(routeNeighbourhoodQuery(7, 150, "2")), (QStringList{"000201", "000202", "000203", "000204"}));
}

// A text of three characters in a row is looked up through the text index: it finds exactly
// the rows a plain scan finds; the beginning of a number is looked up by range. Letter case is
// ignored for ASCII letters only, a typed wildcard keeps its meaning, and a backslash is a plain
// character on both back ends.
TEST_P(CustomerSearchTest, TextIndexFindsWhatAScanFinds)
{
    row("000110", "2", 7, 1, "300000001", "ABC水厂", "幸福路3号", "", "", "");
    row("000111", "2", 7, 2, "300000002", "дом商店", "", "", "", "");
    row("000112", "2", 7, 3, "300000003", "Дом商店", "", "", "", "");
    row("000113", "2", 7, 4, "300000004", "abcxbcd", "", "", "", ""); // every trigram of "abcd", not "abcd"
    row("000114", "2", 7, 5, "AB1000001", "", "", "", "", "");
    const SearchCase cases[] = {
        {V::Maintenance, "abc水", "2", {"000110"}},
        {V::Maintenance, "дом商", "2", {"000111"}},
        {V::Maintenance, "Дом商", "2", {"000112"}},
        {V::Maintenance, "abcd", "2", {}},
        {V::Maintenance, "aB1", "2", {"000114"}},              // the beginning of a customer number
        {V::Maintenance, "1391%78", "2", {"000105"}},          // ... of a mobile, before a wildcard
        {V::Maintenance, "幸福路_号", "2", {"000110", "000107", "000105"}},
        {V::Maintenance, "幸福路%号", "2", {"000110", "000107", "000105"}},
        {V::Maintenance, "路%号", "2", {"000105", "000106", "000107", "000110"}}, // no three in a row: a scan
        {V::Maintenance, "李四", "2", {"000106"}},
        {V::Maintenance, "路3号\"", "2", {}},                   // a quote is a character like any other
        {V::Maintenance, "幸福路\\3号", "2", {}},                  // a backslash is a plain character
    };
    for (const SearchCase& c : cases) {
        const auto q = customerSearchQuery(db(), c.variant, QString::fromUtf8(c.text), QString::fromLatin1(c.department));
        ASSERT_TRUE(q) << c.text;
        EXPECT_EQ(meters(*q), c.expected) << c.text;
    }
}

// The text index follows every write to the bill rows: a renamed customer is found by the new
// name and no longer by the old one, a new row at once, a deleted one no more; writes to other
// columns leave it as it was.
TEST_P(CustomerSearchTest, TextIndexFollowsInsertsChangesAndDeletes)
{
    const auto found = [this](const char* text) {
        return meters(*customerSearchQuery(db(), V::Maintenance, QString::fromUtf8(text), "2"));
    };
    db().exec(QStringLiteral("update sf set YHMC = :n where SBBH = '000105'"), {{":n", QStringLiteral("钱七八")}});
    db().exec(QStringLiteral("update sf set SFBZ = 2, SSJE = 0"));
    EXPECT_EQ(found("钱七八"), QStringList{"000105"});
    EXPECT_EQ(found("张三丰"), QStringList{});
    EXPECT_EQ(found("幸福路1号"), QStringList{"000105"}); // the row's other columns stay indexed

    db().exec(QStringLiteral("update sf set YHDZ = null where SBBH = '000105'"));
    EXPECT_EQ(found("幸福路"), QStringList{"000107"});

    row("000120", "2", 9, 1, "900000001", "孙悟空", "花果山", "SWK", "", "");
    EXPECT_EQ(found("孙悟空"), QStringList{"000120"});
    db().exec(QStringLiteral("delete from sf where SBBH in ('000120', '000107')"));
    EXPECT_EQ(found("孙悟空"), QStringList{});
    EXPECT_EQ(found("幸福路"), QStringList{});
    EXPECT_EQ(found("zsfxyl"), QStringList{"000105"});

    // A row moved to another department is found there, by a beginning and by a name alike.
    db().exec(QStringLiteral("update sf set BMDM = '3' where SBBH = '000105'"));
    const std::pair<const char*, QStringList> moved[] = {{"123", {"000108", "000105"}}, {"钱七八", {"000105"}}};
    for (const auto& [text, inThree] : moved) {
        EXPECT_EQ(meters(*customerSearchQuery(db(), V::Maintenance, QString::fromUtf8(text), "3")), inThree) << text;
        EXPECT_FALSE(found(text).contains("000105")) << text;
    }
}

// Rows without a position come first, then by position, rows of one position in the order they
// were added; a route and a text looked up through the text index list alike, each within its
// department.
TEST_P(CustomerSearchTest, ListsRowsWithoutPositionFirstThenByPositionAndKey)
{
    db().exec(QStringLiteral("delete from sf"));
    const auto add = [this](const char* sbbh, const char* dept, const QVariant& pos, const char* name) {
        insertBillRow(db(), {{"SBBH", sbbh}, {"BMDM", dept}, {"XLBH", 8}, {"WJBH", pos}, {"YHBH", "777000001"},
                             {"YHMC", QString::fromUtf8(name)}});
    };
    add("000134", "2", 4, "金水河东");
    add("000131", "2", 4, "金水河西");
    add("000135", "3", QVariant(), "金水河西");
    add("000133", "2", 1, "金水河南");
    add("000132", "2", QVariant(), "金水河北");
    add("000130", "2", QVariant(), "金水河");
    for (const char* text : {"8", "777", "金水河"}) {
        const auto q = customerSearchQuery(db(), V::Maintenance, QString::fromUtf8(text), "2");
        ASSERT_TRUE(q) << text;
        EXPECT_EQ(meters(*q), (QStringList{"000132", "000130", "000133", "000134", "000131"})) << text;
    }
}

// The history keeps 50 texts, newest first; the 51st search drops the oldest, a repeated text
// fills two slots, and an empty text is not pushed.
TEST_P(CustomerSearchTest, HistoryKeepsFiftySlotsNewestFirst)
{
    QStringList history(kSearchHistorySize, QString());
    for (int i = 1; i <= 51; ++i)
        SearchCustomers(db(), SearchVariant::Maintenance, QString::number(i * 1000), "2", history);
    ASSERT_EQ(history.size(), 50);
    EXPECT_EQ(history.first(), "51000");
    EXPECT_EQ(history.last(), "2000");
    EXPECT_FALSE(history.contains("1000"));

    SearchCustomers(db(), SearchVariant::Browser, "张", "2", history); // searches nothing, still pushed
    SearchCustomers(db(), SearchVariant::Browser, "张", "2", history);
    SearchCustomers(db(), SearchVariant::Browser, "", "2", history);
    EXPECT_EQ(history.mid(0, 3), (QStringList{"张", "张", "51000"}));
    EXPECT_EQ(history.size(), 50);
}

RAVIK_DB_TEST_SUITE(CustomerSearchTest);

} // namespace
} // namespace ravik
