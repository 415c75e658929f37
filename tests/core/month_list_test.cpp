#include "core/ui/month_list.h"
#include "tests/support/fixtures.h"

#include <QComboBox>

using namespace ravik;

// The list runs from the clock's month back to 199711, newest first, with the current month as text.
TEST(FillMonthList, ListsPeriodsBackToNovember1997)
{
    test::ScopedClock clock(QDateTime(QDate(2016, 1, 15), QTime(10, 0)));
    QComboBox box;
    box.addItem("stale");
    FillMonthList(&box);
    ASSERT_EQ(box.count(), 219);
    EXPECT_EQ(box.itemText(0), "201601");
    EXPECT_EQ(box.itemText(1), "201512");
    EXPECT_EQ(box.itemText(218), "199711");
    EXPECT_EQ(box.currentText(), "201601");
}

// A clock before November 1997 must give one entry, not an endless walk back.
TEST(FillMonthList, EdgesOfTheRange)
{
    const struct {
        QDate today;
        int count;
        const char* last;
    } cases[] = {
        {QDate(1997, 11, 1), 1, "199711"},
        {QDate(1997, 12, 31), 2, "199711"},
        {QDate(1997, 10, 31), 1, "199710"},
        {QDate(1990, 5, 1), 1, "199005"},
        {QDate(1998, 1, 1), 3, "199711"},
    };
    for (const auto& c : cases) {
        QComboBox box;
        box.setEditable(true);
        FillMonthList(&box, c.today);
        EXPECT_EQ(box.count(), c.count) << c.today.toString().toStdString();
        EXPECT_EQ(box.itemText(box.count() - 1), c.last);
        EXPECT_EQ(box.currentText(), c.today.toString("yyyyMM"));
    }
}
