#include "core/ui/bill_row_grid.h"
#include "accounts/windows/reading_review_window.h"
#include "accounts/windows/sms_windows.h"
#include "core/ui/record_store.h"
#include "tests/code_tables/support.h"
#include "tests/support/screenshots.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QPlainTextEdit>

namespace ravik::test {
namespace {

class ReviewWindowTest : public DbTest {};

// Empty lists say so; the edit dialog asks first and a cancel changes nothing; a confirmed row
// leaves the list of the route the window opened on.
TEST_P(ReviewWindowTest, EmptyListsEditAndConfirm)
{
    db().exec("delete from sf");
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    {
        TForm55 empty;
        empty.edit();
        empty.confirm();
        EXPECT_EQ(prompter->texts(), (QStringList{"没有记录可以改！", "已经到最后记录了！"}));
    }
    insertRecord(db(), "sf", {{"SBBH", "000001"}, {"XLBH", 1}, {"WJBH", 1}, {"SYXD", 100.0}, {"BYXD", 90.0}, {"HBSL", 0.0}, {"SKFS", 2},
                              {"SFDJ", 2.0}, {"BMDM", "2"}});
    prompter->shown.clear();
    TForm279 w;
    auto* grid = w.findChild<BillRowGrid*>("DBGrid1")->model();
    ASSERT_EQ(grid->rowCount(), 1);
    prompter->answer({false});
    onNextDialog([](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "换表修改");
        d->findChild<QLineEdit*>("Edit2")->setText("15");
        clickButton(d, "确认");
    });
    w.edit();
    EXPECT_EQ(db().scalar("select hbsl from sf").toDouble(), 0.0);
    prompter->answer({true});
    onNextDialog([](QDialog* d) {
        d->findChild<QLineEdit*>("Edit2")->setText("15");
        clickButton(d, "确认");
    });
    w.edit();
    EXPECT_EQ(db().scalar("select byys from sf").toDouble(), 105.0);
    EXPECT_EQ(prompter->texts(), (QStringList{"选择确认保存或取消退出！", "选择确认保存或取消退出！"}));
    w.confirm();
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_EQ(db().scalar("select sfpj from sf").toInt(), 0);
    w.restore();
    EXPECT_TRUE(db().scalar("select sfpj from sf").isNull());
}

// Every staging path of the message window needs a text first.
TEST_P(ReviewWindowTest, MessageWindowRefusesAnEmptyText)
{
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    TFormMESS w;
    w.stageAll();
    w.stageQueried();
    EXPECT_EQ(prompter->texts(), (QStringList{"确认添加全部用户或取消退出！", "请先输入短信内容再进行添加操作！",
                                              "确认添加查询到的用户或取消退出！", "请先输入短信内容再进行添加操作！"}));
    EXPECT_EQ(db().scalar("select count(*) from dfsdl1").toInt(), 0);
    w.findChild<QPlainTextEdit*>("Memo1")->setPlainText("水费");
    EXPECT_EQ(w.findChild<QGroupBox*>("GroupBox2")->title(), "短信内容(内容最多是280字)(字数:4)");
    w.start();
    EXPECT_EQ(prompter->texts().last(), "记录为空请重新添加");
}

// The failed messages at opening list each distinct message once, by its first row, over more
// rows than a page holds; rows alike in every shown column count as one, nulls alike too. A day
// picked lists that day's rows, repeats and all, by id.
TEST_P(ReviewWindowTest, FailedMessagesListEachDistinctMessageOnce)
{
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    ScopedClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    const QDate day(2026, 3, 9);
    {
        Transaction t(db());
        const auto add = [&](int id, const QVariant& mobile, const QString& content, const QVariant& mark) {
            db().exec("insert into dfsdl3 (id, mobile, content, deadtime, userport1) values (:i, :m, :c, :d, :u)",
                      {{":i", id}, {":m", mobile}, {":c", content}, {":d", db().dateValue(day)}, {":u", mark}});
        };
        for (int i = 0; i < 300; ++i)
            add(1000 - i, QStringLiteral("139%1").arg(i), "水费已出账", "失败");
        for (int i = 0; i < 300; i += 100)
            add(2000 + i, QStringLiteral("139%1").arg(i), "水费已出账", "失败"); // the same message again
        add(3000, QVariant(QMetaType::fromType<QString>()), "停水通知", QVariant(QMetaType::fromType<QString>()));
        add(3001, QVariant(QMetaType::fromType<QString>()), "停水通知", QVariant(QMetaType::fromType<QString>()));
        add(3002, "1390", "水费已出账", QVariant(QMetaType::fromType<QString>())); // another mark
        t.commit();
    }
    TFormmess1 w(db());
    auto* grid = w.findChild<BillRowGrid*>();
    BillRowModel* m = grid->model();
    ASSERT_TRUE(m->paged());
    EXPECT_LT(m->rowCount(), 302);
    EXPECT_FALSE(m->reachRow(302));
    ASSERT_EQ(m->rowCount(), 302);
    EXPECT_EQ(m->values(0).value("mobile").toString(), "1390");
    EXPECT_EQ(m->values(299).value("mobile").toString(), "139299");
    EXPECT_TRUE(m->values(300).value("mobile").isNull());
    EXPECT_EQ(m->values(300).value("content").toString(), "停水通知");
    EXPECT_EQ(m->values(301).value("mobile").toString(), "1390");
    EXPECT_TRUE(m->values(301).value("userport1").isNull());

    w.findChild<QDateEdit*>("DateTimePicker1")->setDate(day);
    EXPECT_FALSE(m->reachRow(306));
    ASSERT_EQ(m->rowCount(), 306);
    EXPECT_EQ(m->values(0).value("mobile").toString(), "139299"); // id 701 first
    EXPECT_EQ(m->values(303).value("content").toString(), "停水通知");
    EXPECT_EQ(m->values(304).value("content").toString(), "停水通知");
    EXPECT_EQ(m->values(305).value("mobile").toString(), "1390");
}

// Guards against the sent-message report reading every message before it shows one: it is read
// by pages, one row for each text and time (nulls alike, as a grouping takes them) counted over
// its own rows, in the order of time, and the current row's text shows below.
TEST_P(ReviewWindowTest, SentMessagesListEachTextAndTimeOnceWithItsCount)
{
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    ScopedClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    const QDateTime base(QDate(2026, 3, 9), QTime(8, 0));
    {
        Transaction t(db());
        int id = 1000;
        const auto add = [&](const QVariant& at, const QString& content) {
            db().exec("insert into yfsdl (id, mobile, content, SENDtime, status, password) values (:i, '13900000000', :c, :d, 0, 'secret')",
                      {{":i", id++}, {":c", content}, {":d", at}});
        };
        for (int i = 0; i < 300; ++i) // later rows sent earlier
            add(db().dateTimeValue(base.addSecs(60 * (299 - i))), QStringLiteral("第%1条").arg(i));
        for (int i = 0; i < 3; ++i)
            add(db().dateTimeValue(base.addSecs(60 * 400)), "水费已出账");
        add(db().dateTimeValue(base.addSecs(60 * 401)), "水费已出账"); // the same text at another time
        add(QVariant(QMetaType::fromType<QString>()), "停水通知");
        add(QVariant(QMetaType::fromType<QString>()), "停水通知");
        for (int i = 0; i < 2; ++i) // no text
            db().exec("insert into yfsdl (id, mobile, SENDtime, status) values (:i, '13900000000', :d, 0)",
                      {{":i", id++}, {":d", db().dateTimeValue(base.addSecs(60 * 402))}});
        t.commit();
    }
    TFormmess2 w(db());
    auto* grid = w.findChild<BillRowGrid*>();
    ASSERT_TRUE(grid);
    BillRowModel* m = grid->model();
    ASSERT_TRUE(m->paged());
    EXPECT_LT(m->rowCount(), 304);
    EXPECT_FALSE(m->reachRow(304));
    ASSERT_EQ(m->rowCount(), 304);
    const auto row = [&](int r) {
        QStringList cells;
        for (int c = 0; c < 3; ++c)
            cells << m->data(m->index(r, c), Qt::DisplayRole).toString();
        return cells.join('|');
    };
    EXPECT_EQ(row(0), "|停水通知|2");
    EXPECT_EQ(row(1), "2026-03-09 08:00:00|第299条|1");
    EXPECT_EQ(row(300), "2026-03-09 12:59:00|第0条|1");
    EXPECT_EQ(row(301), "2026-03-09 14:40:00|水费已出账|3");
    EXPECT_EQ(row(302), "2026-03-09 14:41:00|水费已出账|1");
    EXPECT_EQ(row(303), "2026-03-09 14:42:00||2");
    EXPECT_FALSE(m->values(1).contains("password")); // the gateway's password never reaches the window
    grid->setCurrentRow(301);
    EXPECT_EQ(w.findChild<QPlainTextEdit*>("Memo1")->toPlainText(), "水费已出账");
    w.show();
    keepScreenshot(w, "TFormmess2.png");
    EXPECT_TRUE(prompter->texts().isEmpty()) << prompter->texts().join(" / ").toStdString();
}

RAVIK_DB_TEST_SUITE(ReviewWindowTest);

} // namespace
} // namespace ravik::test
