#include "charging/dunning.h"
#include "charging/windows/dunning_windows.h"
#include "core/ui/number_box.h"
#include "tests/printing/window_support.h"
#include "tests/support/screenshots.h"

#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ravik;

namespace {

class DunningTest : public test::PrintWindowTest {
protected:
    void SetUp() override
    {
        PrintWindowTest::SetUp();
        for (const char* name : {"催收通知单.FR3", "现金通知单.FR3"})
            QFile::copy(qEnvironmentVariable("RAVIK_TEMPLATES") + "/" + QString::fromUtf8(name),
                        printing.folder.file("报表/") + QString::fromUtf8(name));
        db().exec("update BMJL set BMDZ='南街3号', BMMC='一营业所'");
    }
};

} // namespace

// Guards against the dunning windows showing an interval of 4000 ms while their timer runs at
// 3000 ms: the box shows the interval that runs.
TEST_P(DunningTest, IntervalBoxShowsTheIntervalThatRuns)
{
    TForm30 bank;
    TForm300 cash;
    for (BatchPrintWindow* w : std::initializer_list<BatchPrintWindow*>{&bank, &cash}) {
        EXPECT_EQ(w->timer()->interval(), 3000) << w->objectName().toStdString();
        EXPECT_EQ(w->findChild<NumberBox*>("SpinEdit2")->text(), "3000") << w->objectName().toStdString();
    }
    bank.resize(1000, 300);
    bank.show();
    test::keepScreenshot(bank, "TForm30.png");
}

// From-month and cut-off month across the turn of the year.
TEST(Dunning, MonthsOwedWrapAroundTheYear)
{
    struct Case {
        int month, z, from, cutOff;
    } cases[] = {{12, 1, 11, 1}, {1, 1, 12, 2}, {5, 0, 5, 7}, {11, 0, 11, 1}, {12, 0, 12, 2}, {1, 3, 10, 12}};
    for (const Case& c : cases) {
        const DunningMonths m = MonthsOwed(c.month, c.z);
        EXPECT_EQ(m.from, c.from) << c.month << "/" << c.z;
        EXPECT_EQ(m.cutOff, c.cutOff) << c.month << "/" << c.z;
    }
}

// Five rows print three sheets with the fifth customer once (the last lower notice empty); with
// the queue at the gate nothing prints.
TEST_P(DunningTest, BankRunOverFiveRowsPrintsThreeSheets)
{
    for (int i = 0; i < 5; ++i)
        addBill(QString::number(100001 + i), 3, i + 1, 1, 0, 10 + i);
    db().exec("update sf set ZNYF=0");
    TForm30 w;
    EXPECT_EQ(w.findChild<QLabel*>("Label4")->text(), "5");
    printing.queue->jobs = 100;
    w.findChild<QToolButton*>("SpeedItem4")->click();
    w.tick();
    EXPECT_TRUE(printing.printed().isEmpty());
    printing.queue->jobs = 0;
    for (int i = 0; i < 5 && w.timer()->isActive(); ++i)
        w.tick();
    ASSERT_EQ(printing.printed().size(), 3);
    QStringList meters;
    for (const auto& d : printing.printed())
        meters << d.text("memo5") << d.text("memo6");
    EXPECT_EQ(meters, QStringList({"100001", "100002", "100003", "100004", "100005", ""}));
    const auto& first = printing.printed().at(0);
    EXPECT_EQ(first.text("memo20"), "(请续存水费，否则7月18日将按章停水)");
    EXPECT_EQ(first.text("memo13"), "");
    EXPECT_EQ(first.text("memo17"), "一营业所");
    EXPECT_EQ(w.findChild<QLabel*>("Label6")->text(), "7");
    EXPECT_EQ(prompter->texts(), QStringList({"已打印完毕！"}));
}

// The cash notice's fields; "选打" prints the marked rows once and clears their marks.
TEST_P(DunningTest, CashNoticesOfMarkedRows)
{
    addBill("100001", 3, 1, 2, 0, 12.5);
    addBill("100002", 3, 2, 2, 0, 20);
    db().exec("update sf set WSF=3, QFSL=2.5, XFSL=0, SYXD=100, BYXD=112.5 where sbbh='100001'");
    TForm300 w;
    w.toggleRow(0);
    w.findChild<QToolButton*>("SpeedItem8")->click();
    ASSERT_EQ(printing.printed().size(), 1);
    const auto& d = printing.printed().at(0);
    QStringList texts;
    for (int i = 1; i <= 19; ++i)
        texts << d.text(QString("memo%1").arg(i));
    EXPECT_EQ(texts, QStringList({"张三", "东街1号", "100001", "2100001", "2026", "5", "12.50", "3.00", "12.50", "南街3号",
                                  "2026-05-06", "3", "5551234", "1.00", "100", "112.5", "2.5", "12.5", "消防分摊水量:0"}));
    EXPECT_EQ(value("select count(*) from sf where SELE=1"), "0");
}

// A paced run prints each notice from the row as it stands then: a customer who paid after the
// list was loaded gets no notice, and a changed amount prints as it now is.
TEST_P(DunningTest, PacedRunSkipsRowsPaidSinceTheListWasLoaded)
{
    for (int i = 0; i < 4; ++i)
        addBill(QString::number(100001 + i), 3, i + 1, 2, 0, 10 + i);
    TForm300 w;
    db().exec("update sf set SFBZ=2 where SBBH='100002'");
    db().exec("update sf set SSJE=99 where SBBH='100003'");
    w.findChild<QToolButton*>("SpeedItem4")->click();
    for (int i = 0; i < 5 && w.timer()->isActive(); ++i)
        w.tick();
    QStringList printed;
    for (const auto& d : printing.printed())
        printed << d.text("memo3") + ":" + d.text("memo9");
    EXPECT_EQ(printed, QStringList({"100001:10.00", "100003:99.00", "100004:13.00"}));
    EXPECT_EQ(prompter->texts(), QStringList({"已打印完毕！"}));
}

RAVIK_DB_TEST_SUITE(DunningTest);
