// The bill-row grid's options for the lists that show stored texts (the collection lists):
// texts kept as stored, column widths, a plain footer, no row header, stripes under picks.
#include "core/ui/bill_row_grid.h"
#include "core/ui/record_store.h"
#include "tests/support/fixtures.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace ravik;

namespace {

using P = BillRowColumn::Pattern;

BillRowColumn column(P pattern, bool verbatim)
{
    BillRowColumn c{"V", "值", pattern};
    c.verbatim = verbatim;
    return c;
}

TEST(BillRowGridTest, CellTextsAsStoredOrTidied)
{
    const struct { P pattern; bool verbatim; QVariant value; const char* shown; } cases[] = {
        {P::Plain, false, QString(" A1 "), "A1"},      {P::Plain, true, QString(" A1 "), " A1 "},
        {P::Cents, false, QString("7"), "7"},          {P::Cents, true, QString("7"), "7.00"},
        {P::Cents, false, 12.5, "12.50"},              {P::Cents, true, 12.5, "12.50"},
        {P::Whole, true, QString("3.2"), "3"},         {P::Plain, true, 2.5, "2.5"},
        {P::Cents, true, QVariant(QMetaType(QMetaType::Double)), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BillRowModel::cellText(column(c.pattern, c.verbatim), c.value), c.shown)
            << c.value.toString().toStdString() << " verbatim " << c.verbatim;
}

TEST(BillRowGridTest, StoredTextListKeepsWidthsAndItsPlainFooter)
{
    BillRowColumn name{"NAME", "名称"};
    name.width = 150;
    name.verbatim = true;
    name.footer = BillRowColumn::Footer::Count;
    BillRowColumn amount{"SSJE", "金额", P::Cents, BillRowColumn::Footer::Sum, P::Cents};
    amount.width = 70;
    amount.verbatim = true;
    BillRowGrid grid({name, amount});
    grid.setRowHeaderShown(false);
    grid.setPlainFooter();
    grid.model()->setStriped(true);
    grid.model()->setRowColour(limeWhenMarked);
    QTableWidget* footer = grid.footer();
    EXPECT_FALSE(footer->item(0, 0)); // blank until the list has rows
    EXPECT_TRUE(grid.view()->verticalHeader()->isHidden());
    EXPECT_EQ(grid.view()->columnWidth(0), 150);

    grid.view()->setColumnWidth(0, 40); // dragged by the clerk
    grid.model()->setRows({{{"name", " 甲 "}, {"ssje", 1.0}, {"sele", "1"}},
                           {{"name", "乙"}, {"ssje", QString("2")}, {"sele", "0"}},
                           {{"name", "丙"}, {"ssje", 3.0}, {"sele", "1"}}});
    EXPECT_EQ(grid.view()->columnWidth(0), 150); // every reload opens with the list's widths
    EXPECT_EQ(grid.view()->columnWidth(1), 70);
    EXPECT_EQ(footer->columnWidth(1), 70);
    EXPECT_EQ(footer->item(0, 0)->text(), "3");
    EXPECT_EQ(footer->item(0, 1)->text(), "6.00");
    EXPECT_NE(footer->item(0, 1)->foreground().color(), QColor(Qt::red));
    const auto background = [&](int row) { return grid.model()->index(row, 0).data(Qt::BackgroundRole).value<QColor>(); };
    EXPECT_EQ(background(0), QColor(0, 255, 0));
    EXPECT_EQ(background(1), QColor(217, 236, 255)); // the stripe shows where no pick covers it
    EXPECT_EQ(background(2), QColor(0, 255, 0));

    grid.model()->removeRow(1);
    EXPECT_EQ(grid.model()->rowCount(), 2);
    EXPECT_EQ(grid.model()->index(1, 0).data().toString(), "丙");
}

TEST(BillRowGridTest, DefaultsStayTidiedWithARedFooter)
{
    BillRowColumn amount{"SSJE", "金额", P::Cents, BillRowColumn::Footer::Sum, P::Cents};
    BillRowGrid grid({amount});
    grid.model()->setRows({{{"ssje", 1.5}}, {{"ssje", 2.25}}});
    EXPECT_TRUE(grid.view()->verticalHeader()->isVisibleTo(&grid));
    EXPECT_EQ(grid.footer()->item(0, 0)->text(), "3.75");
    EXPECT_EQ(grid.footer()->item(0, 0)->foreground().color(), QColor(Qt::red));
}

// A column without a pattern shows what its name says it holds: amounts with cents, prices with
// at least two decimals, volumes and readings as they are, counts whole; in the footer too.
TEST(BillRowGridTest, PlainColumnsShowTheirFigureKind)
{
    const struct { const char* column; QVariant value; const char* shown; } cases[] = {
        {"SSJE", 436.5, "436.50"},  {"ZNJ", 0.0, "0.00"},      {"WSQF", 1234.0, "1234.00"}, {"SFDJ", 2.345, "2.345"},
        {"YSDJ", 2.5, "2.50"},      {"WSCLFL", 0.8, "0.80"},   {"BYYS", 145.5, "145.5"},    {"BYXD", 3500.0, "3500"},
        {"SSSL", 0.1 + 0.2, "0.3"}, {"CBSL", 12.25, "12.25"},  {"BNYSL19", 7.5, "7.5"},     {"YSS", 654.0, "654"},
        {"ZNYF", 2.0, "2"},         {"XLBH", 3.0, "3"},        {"SSJE", QString("x"), "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BillRowModel::cellText(BillRowColumn{c.column, "值"}, c.value), c.shown) << c.column;
}

// The footer counts and sums the rows the list calls valid, and the row numbers show whole from
// 10 on.
TEST(BillRowGridTest, FooterSumsValidRowsAndRowNumbersShowWhole)
{
    BillRowGrid grid({BillRowColumn{"SBBH", "水表编号", P::Plain, BillRowColumn::Footer::Count},
                      BillRowColumn{"SSJE", "实收金额", P::Plain, BillRowColumn::Footer::Sum}});
    grid.model()->setFooterRows([](const QVariantMap& r) { return r.value("sfyx").toString().isEmpty(); });
    QList<QVariantMap> rows;
    for (int i = 1; i <= 12; ++i)
        rows.append({{"sbbh", QString::number(i)}, {"ssje", 10.25}, {"sfyx", i % 4 == 0 ? "注销" : ""}});
    grid.model()->setRows(rows);
    EXPECT_EQ(grid.footer()->item(0, 0)->text(), "9");
    EXPECT_EQ(grid.footer()->item(0, 1)->text(), "92.25");
    QHeaderView* numbers = grid.view()->verticalHeader();
    EXPECT_GE(numbers->width(), numbers->fontMetrics().horizontalAdvance("12") + 6);
    EXPECT_EQ(grid.footer()->verticalHeader()->width(), numbers->width());
}

class PagedGridTest : public test::DbTest {};
RAVIK_DB_TEST_SUITE(PagedGridTest);

// Guards against a long list read whole, against pages read again after they were let go coming
// back in another order or length, and against the condition or its binds lost on a later page.
TEST_P(PagedGridTest, ReadsPagesAsTheViewReachesThemAndReadsLetGoPagesAgain)
{
    db().exec("create table paged_rows (v integer, rid integer primary key)");
    // 18,000 rows with gaps in their rids; the condition keeps two of every three.
    db().exec("insert into paged_rows (v, rid) with recursive n(i) as (select 1 union all select i+1 from n where i<18000)"
              " select i*10, i*2 from n");
    BillRowGrid grid(QList<BillRowColumn>{{"V", "值"}});
    BillRowModel* m = grid.model();
    m->runByPages(db(), "v", "paged_rows", "v%3<>:skip", {{":skip", 0}});
    EXPECT_EQ(m->rowCount(), 256);
    db().exec("update paged_rows set v=v+1 where rid=2"); // seen only once its page is read again
    EXPECT_EQ(m->index(0, 0).data().toString(), "10");
    while (m->canFetchMore())
        m->fetchMore();
    ASSERT_EQ(m->rowCount(), 12000);
    const auto expected = [](int row) { return (row / 2 * 3 + row % 2 + 1) * 10; }; // 10, 20, 40, 50 ...
    for (int row : {1, 11999, 6000, 255, 256, 1})
        EXPECT_EQ(m->index(row, 0).data().toString(), QString::number(expected(row))) << row;
    for (int row = 0; row < 12000; ++row) // every page, the first ones let go on the way
        ASSERT_EQ(m->rid(row), expected(row) / 5) << row;
    EXPECT_EQ(m->index(0, 0).data().toString(), "11");

    db().exec("delete from paged_rows where rid=4"); // the list's second row
    for (int row = 12000 - 1; row >= 1000; --row)
        m->index(row, 0).data(); // lets the first page go
    EXPECT_EQ(m->rowCount(), 12000);
    EXPECT_EQ(m->index(0, 0).data().toString(), "11");
    EXPECT_EQ(m->index(1, 0).data().toString(), ""); // a row gone since keeps its place, blank
    EXPECT_EQ(m->index(2, 0).data().toString(), "40");
    EXPECT_EQ(m->rid(1), 4);

    grid.setRows({{{"v", 1}}});
    EXPECT_FALSE(m->paged());
    EXPECT_EQ(m->rowCount(), 1);
}

// A list in its own order (a date column, nulls first, then rid). Guards against rows lost or
// repeated where a page ends among the nulls or among rows of one date, against the date read
// back from one back end not matching its column on the next page, and against a page read again
// by its rids coming back in the database's order instead of the list's.
TEST_P(PagedGridTest, ReadsAListInItsOwnOrderByPages)
{
    db().exec("create table paged_days (n integer, d timestamp)");
    for (int n = 0; n < 50; ++n)
        db().exec("insert into paged_days (n, d) values (:n, :d)", {{":n", n}, {":d", db().dateValue(QDate(2026, 1, 1).addDays(n * 7 % 50))}});
    db().exec("create table paged_log (d timestamp, v integer, rid integer primary key)");
    // 14,000 rows, a seventh without a date, about 280 a date; rids follow neither.
    db().exec("insert into paged_log (d, v, rid) with recursive n(i) as (select 1 union all select i+1 from n where i<14000)"
              " select case when i%7=0 then null else (select d from paged_days where n=(i*37)%50) end, i, (i*7919)%14009 from n");
    const PagedListQuery q = pagedList("v", "paged_log", "v%5<>:skip", {{":skip", 0}}, "d");
    const QList<QVariantMap> whole = readRecords(db(), q.sql, q.binds);
    ASSERT_EQ(whole.size(), 11200);

    BillRowGrid grid(QList<BillRowColumn>{{"V", "值"}});
    BillRowModel* m = grid.model();
    m->runByPages(db(), q);
    EXPECT_EQ(m->rowCount(), 256);
    while (m->canFetchMore())
        m->fetchMore();
    ASSERT_EQ(m->rowCount(), whole.size());
    for (int row = 0; row < whole.size(); ++row) { // the first pages are let go on the way
        ASSERT_EQ(m->rid(row), whole[row].value("rid").toLongLong()) << row;
        ASSERT_EQ(m->index(row, 0).data().toString(), whole[row].value("v").toString()) << row;
    }

    db().exec("delete from paged_log where rid=:r", {{":r", whole[1].value("rid")}});
    db().exec("update paged_log set v=v+100000 where rid=:r", {{":r", whole[300].value("rid")}});
    for (int row : {0, 1, 2, 255, 256, 300, 511})
        EXPECT_EQ(m->index(row, 0).data().toString(),
                  row == 1 ? QString() : QString::number(whole[row].value("v").toInt() + (row == 300 ? 100000 : 0)))
            << row;
    EXPECT_EQ(m->rid(1), whole[1].value("rid").toLongLong());

    // Reaching a row far down reads the pages before it as their rids alone; one looked at later
    // comes back whole and in place.
    const QList<QVariantMap> now = readRecords(db(), q.sql, q.binds); // less the row deleted above
    BillRowModel far(QList<BillRowColumn>{{"V", "值"}});
    far.runByPages(db(), q);
    ASSERT_TRUE(far.reachRow(10000));
    EXPECT_EQ(far.rowsRead(), 2 * 256);
    EXPECT_EQ(far.rid(10000), now[10000].value("rid").toLongLong());
    EXPECT_EQ(far.index(10000, 0).data().toString(), now[10000].value("v").toString());
    EXPECT_EQ(far.index(5000, 0).data().toString(), now[5000].value("v").toString());
    EXPECT_EQ(far.rid(5000), now[5000].value("rid").toLongLong());
    EXPECT_FALSE(far.reachRow(int(now.size())));
    EXPECT_EQ(far.rowCount(), now.size());

    // Pages held show what the database holds once let go.
    db().exec("update paged_log set v=-1 where rid=:r", {{":r", now[10000].value("rid")}});
    EXPECT_EQ(far.index(10000, 0).data().toString(), now[10000].value("v").toString());
    far.refreshPages();
    EXPECT_EQ(far.index(10000, 0).data().toString(), "-1");
}

// Guards against the footer of a long list counting and summing only the pages read so far.
TEST_P(PagedGridTest, FooterOfAPagedListCountsAndSumsInTheDatabase)
{
    db().exec("create table paged_docs (no varchar(10), amount numeric(12,2), rid integer primary key)");
    db().exec("insert into paged_docs (no, amount, rid) with recursive n(i) as (select 1 union all select i+1 from n where i<1000)"
              " select 'W'||i, i*0.25, i from n");
    BillRowColumn no{"NO", "编号"};
    no.footer = BillRowColumn::Footer::Count;
    BillRowColumn amount = column(P::Cents, true);
    amount.column = "AMOUNT";
    amount.footer = BillRowColumn::Footer::Sum;
    amount.footerPattern = P::Cents;
    BillRowGrid grid({no, amount});
    grid.setPlainFooter();
    grid.model()->runByPages(db(), pagedList("no, amount", "paged_docs", "rid<>:gone", {{":gone", 7}}, "no"));
    EXPECT_EQ(grid.model()->rowCount(), 256);
    QCoreApplication::processEvents(); // the totals follow the first rows
    EXPECT_EQ(grid.footer()->item(0, 0)->text(), "999");
    EXPECT_EQ(grid.footer()->item(0, 1)->text(), "125123.25"); // (1 + ... + 1000 - 7) x 0.25
    grid.model()->setValue(0, "amount", 9);                    // a row written by the window
    EXPECT_EQ(grid.model()->index(0, 1).data().toString(), "9.00");
    EXPECT_EQ(grid.footer()->item(0, 1)->text(), "125123.25");
}

// Guards against a list read by keys losing its statement's order across pages, a footer
// that sums only the pages read, a changed row not shown, the current row handed on without its
// other columns, and a statement of another shape not read at all.
TEST_P(PagedGridTest, ListReadByKeysKeepsItsOrderFooterAndWholeRows)
{
    db().exec("create table keyed_rows (v integer, w double precision, hidden varchar(8), rid integer primary key)");
    // 600 rows listed by v descending: the statement's order is not the rids'.
    db().exec("insert into keyed_rows (v, w, hidden, rid) with recursive n(i) as (select 1 union all select i+1 from n where i<600)"
              " select (i*7)%600, 0.1, 'h' || i, i from n");
    BillRowGrid grid(QList<BillRowColumn>{{"V", "值"}, {"W", "量", P::Plain, BillRowColumn::Footer::Sum, P::Cents}});
    BillRowModel* m = grid.model();
    const ListQuery q{"select * from keyed_rows where v>=:low order by v desc", {{":low", 10}}};
    m->runByKeys(db(), q, "keyed_rows");
    ASSERT_TRUE(m->paged());
    ASSERT_EQ(m->rowCount(), 590);
    EXPECT_EQ(m->footerText(1), "59.00"); // 590 tenths, summed as their decimals
    for (const auto& [row, v] : {std::pair{0, 599}, {255, 344}, {256, 343}, {589, 10}})
        EXPECT_EQ(m->index(row, 0).data().toString(), QString::number(v)) << row;
    EXPECT_FALSE(m->values(300).contains("hidden")); // the shown columns only
    grid.setCurrentRow(300);
    const QVariantMap whole = grid.currentValues();
    EXPECT_EQ(whole.value("hidden").toString(), "h" + QString::number(m->rid(300)));
    EXPECT_EQ(m->query().sql, q.sql); // a refresh runs the same search

    m->setValue(300, "W", 2.1);
    EXPECT_EQ(m->footerText(1), "61.00");
    EXPECT_EQ(m->index(300, 1).data().toString(), "2.10");

    m->runByKeys(db(), {"select v, w, rid from keyed_rows where v<3 order by v", {}}, "keyed_rows");
    EXPECT_FALSE(m->paged());
    EXPECT_EQ(m->rowCount(), 3);
}

} // namespace
