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
    for (const SearchCase& c : cases) {
        const auto q = customerSearchQuery(c.variant, QString::fromUtf8(c.text), QString::fromLatin1(c.department));
        ASSERT_TRUE(q) << c.text;
        EXPECT_EQ(meters(*q), c.expected) << c.text << " variant " << int(c.variant);
    }
}

// One or two bytes that are not all digits search nothing, in every variant.
TEST_P(CustomerSearchTest, ShortTextsThatAreNoRouteSearchNothing)
{
    for (V v : {V::Maintenance, V::Browser, V::Counter, V::TextMessages})
        for (const char* t : {"", "张", "a5", "x"})
            EXPECT_FALSE(customerSearchQuery(v, QString::fromUtf8(t), "2")) << t;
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

RAVIK_DB_TEST_SUITE(CustomerSearchTest);

// The history keeps 50 texts, newest first; the 51st search drops the oldest, a repeated text
// fills two slots, and an empty text is not pushed.
TEST(SearchHistory, FiftySlotsNewestFirst)
{
    QStringList history(kSearchHistorySize, QString());
    for (int i = 1; i <= 51; ++i)
        SearchCustomers(SearchVariant::Maintenance, QString::number(i * 1000), "2", history);
    ASSERT_EQ(history.size(), 50);
    EXPECT_EQ(history.first(), "51000");
    EXPECT_EQ(history.last(), "2000");
    EXPECT_FALSE(history.contains("1000"));

    SearchCustomers(SearchVariant::Browser, "张", "2", history); // searches nothing, still pushed
    SearchCustomers(SearchVariant::Browser, "张", "2", history);
    SearchCustomers(SearchVariant::Browser, "", "2", history);
    EXPECT_EQ(history.mid(0, 3), (QStringList{"张", "张", "51000"}));
    EXPECT_EQ(history.size(), 50);
}

} // namespace
} // namespace ravik
