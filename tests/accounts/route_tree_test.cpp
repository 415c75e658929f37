#include "accounts/windows/route_tree.h"
#include "core/ui/record_store.h"
#include "tests/code_tables/support.h"

#include <QTreeWidget>

namespace ravik::test {
namespace {

// The route must come back from exactly the texts the tree writes, and from nothing else.
TEST(RouteOfNodeText, ReadsOneOrTwoDigitsBeforeTheMark)
{
    const struct {
        const char* text;
        std::optional<int> route;
    } cases[] = {
        {"7号线-x", 7},
        {"12号线-x", 12},
        {"0号线-", 0},
        {"99号线-李四", 99},
        {"100号线-x", std::nullopt},
        {"号线-x", std::nullopt},
        {"", std::nullopt},
        {"7", std::nullopt},
        {"a号线-", std::nullopt},
        {"城区", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RouteOfNodeText(QString::fromUtf8(c.text)), c.route) << c.text;
}

class RouteTreeTest : public DbTest {
protected:
    void area(double route, const QString& reader, const QString& dept)
    {
        insertRecord(db(), "SFYUAN", {{"XILU", route}, {"CBYM", reader.isNull() ? QVariant() : reader}, {"BMDM", dept}});
    }
    void bill(const QString& meter, QVariant route, const QString& dept)
    {
        insertRecord(db(), "sf", {{"SBBH", meter}, {"XLBH", route}, {"BMDM", dept}});
    }
    QStringList texts(RouteSource source)
    {
        QTreeWidget tree;
        tree.addTopLevelItem(new QTreeWidgetItem(QStringList{"stale"}));
        FillRouteTree(&tree, db(), source, "2");
        QStringList t;
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            t << tree.topLevelItem(i)->text(0);
        return t;
    }
};

// Each source lists what it promises: a route without an area or an area without bill rows of
// the department gets no node from the routes in use; an area without a reader ends in "号线-".
TEST_P(RouteTreeTest, EachSourceGivesItsNodes)
{
    db().exec("delete from sfyuan");
    area(12, "王五", "2");
    area(7, "张三", "2");
    area(3, QString(), "2");
    area(7, "外区", "3");
    area(100, "远郊", "3");
    area(5, "赵六", "3");
    bill("000001", 7, "2");
    bill("000002", 7, "2");
    bill("000003", 5, "2");  // route in use, area of another department
    bill("000004", 9, "2");  // route in use without any area
    bill("000005", 100, "3"); // other department
    bill("000006", QVariant(), "2"); // cut from its route

    EXPECT_EQ(texts(RouteSource::DepartmentAreas), (QStringList{"3号线-", "7号线-张三", "12号线-王五"}));
    EXPECT_EQ(texts(RouteSource::AllAreas),
              (QStringList{"3号线-", "5号线-赵六", "7号线-张三", "7号线-外区", "12号线-王五", "100号线-远郊"}));
    EXPECT_EQ(texts(RouteSource::RoutesInUse), (QStringList{"5号线-赵六", "7号线-张三"}));
}

// A double-click chooses the node's route; a three-digit route keeps the window's route, unless
// the window asks for a fallback.
TEST(RouteTree, DoubleClickChoosesTheRouteOfTheNode)
{
    QTreeWidget tree;
    for (const char* t : {"7号线-张三", "100号线-远郊"})
        tree.addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromUtf8(t)}));
    std::vector<int> chosen;
    onRouteChosen(&tree, [&](int r) { chosen.push_back(r); });
    QTreeWidget fallback;
    fallback.addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromUtf8("100号线-远郊")}));
    onRouteChosen(&fallback, [&](int r) { chosen.push_back(r); }, 0);

    emit tree.itemDoubleClicked(tree.topLevelItem(0), 0);
    emit tree.itemDoubleClicked(tree.topLevelItem(1), 0);
    emit tree.itemDoubleClicked(nullptr, 0);
    emit fallback.itemDoubleClicked(fallback.topLevelItem(0), 0);
    EXPECT_EQ(chosen, (std::vector<int>{7, 0}));
}

RAVIK_DB_TEST_SUITE(RouteTreeTest);

} // namespace
} // namespace ravik::test
