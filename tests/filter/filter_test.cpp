/*
 * Runs the customer filter, its saved queries and the change log viewer against a test database.
 * Three fixtures build on each other: the first seeds five rows in sf, the second installs an
 * application context for the windows, the third adds log rows and a grid reader. The filter tests
 * mostly turn conditions into a ListQuery, run it and compare the SBBH values that come back.
 * Saved queries are checked both as the text kept in base and as the query read back from it. The
 * window tests drive the widgets by object name, so renaming a widget breaks them.
 */
#include "core/app_context.h"
#include "core/change_log/change_log.h"
#include "core/change_log/change_log_window.h"
#include "core/filter/filter_queries.h"
#include "core/filter/filter_window.h"
#include "core/util/user_error.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompter.h"

#include <QComboBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

using namespace ravik;

namespace {

// The label must match exactly. An unknown one gives a default-constructed field instead of a
// failure here, so a mistyped label only shows up later, in the test that uses the condition.
FilterField field(const QString& label)
{
    for (const FilterField& f : customerFilterFields())
        if (f.label == label)
            return f;
    return {};
}

// The connector ties a condition to the one before it, so the first condition's connector never
// shows in the stored text.
QueryCondition cond(const QString& connector, const QString& label, const QString& op, const QString& value)
{
    return {connector, field(label), op, value};
}

class FilterTest : public test::DbTest {
protected:
    void SetUp() override
    {
        test::DbTest::SetUp();
        // Emptying sf first makes the exact counts below hold: five rows in all, none of them with
        // SELE 1.
        db().exec("delete from sf");
        struct Row { const char* sbbh; const char* name; double ssje; const char* bmdm; int xlbh; };
        const Row rows[] = {
            {"000001", "张三", 5, "1", 1},     // name matches
            {"000002", "李四", 12, "3", 1},    // amount and office match
            {"000003", "王五", 12, "1", 2},    // amount only
            {"000004", "赵六", 3, "3", 2},     // office only
            {"000005", "O'Brien", 0, "2", 3},
        };
        // WJBH runs from 1 to 5 in listing order, which gives a fixed order inside one XLBH when a
        // query sorts by xlbh,wjbh.
        int wjbh = 0;
        for (const Row& r : rows)
            db().exec("insert into sf (SBBH, YHMC, SSJE, bmdm, XLBH, WJBH, SELE, SKFS) values (:a, :b, :c, :d, :e, :f, 0, 2)",
                      {{":a", r.sbbh}, {":b", r.name}, {":c", r.ssje}, {":d", r.bmdm}, {":e", r.xlbh}, {":f", ++wjbh}});
    }

    // Runs the query with its bound values and returns SBBH in result order, so comparing with a
    // list checks the order of rows as well as the selection.
    QStringList meters(const ListQuery& q)
    {
        QStringList out;
        QSqlQuery rows = db().query(q.sql, q.binds);
        // The column is found by name because its position depends on the query. If it is absent,
        // col is -1 and each row adds an empty string.
        const int col = rows.record().indexOf("SBBH") >= 0 ? rows.record().indexOf("SBBH") : rows.record().indexOf("sbbh");
        while (rows.next())
            out << rows.value(col).toString();
        return out;
    }
};

// AND binds before OR: A or (B and C), without parentheses.
TEST_P(FilterTest, ConditionsJoinInOrderWithAndBeforeOr)
{
    // The seed rows tell the two groupings apart. A matches 000001, B matches 000002 and 000003, C
    // matches 000002 and 000004. A or (B and C) gives 000001 and 000002, while (A or B) and C
    // would give 000002 alone.
    const QList<QueryCondition> c{cond("且", "用户名称", "包含", "张"), cond("或", "实收金额", ">=", "10"),
                                  cond("且", "部门代码", "=", "3")};
    EXPECT_EQ(meters(conditionListQuery(c, db())), (QStringList{"000001", "000002"}));
}

// A quote in a value travels as data; the stored form doubles it and still finds the row.
TEST_P(FilterTest, SavedQueryWithAQuoteIsStoredDoubledAndFindsItsRow)
{
    const QList<QueryCondition> c{cond("且", "用户名称", "=", "O'Brien")};
    const ListQuery list = applyAcceptedConditions(db(), c, false, true, "爱尔兰客户", "1");
    EXPECT_EQ(meters(list), QStringList{"000005"});
    // The comparison is exact to the character, including the two spaces before where.
    EXPECT_EQ(db().scalar("select BZ from base where SM='自定义查询'").toString(),
              "select * from sf  where YHMC = 'O''Brien' order by xlbh,wjbh");
    const auto saved = savedQuery(db(), "1", "爱尔兰客户", true);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(meters(*saved), QStringList{"000005"});
    EXPECT_EQ(db().scalar("select SELE from sf where SBBH='000005'").toInt(), 1);
    // The count next to the single-row check shows that no other row was marked.
    EXPECT_EQ(db().scalar("select count(*) from sf where SELE=1").toInt(), 1);
    EXPECT_FALSE(savedQuery(db(), "2", "爱尔兰客户", false).has_value()); // another department's
}

// A stored query is never run as SQL: one edited by hand to carry another statement is refused.
TEST_P(FilterTest, HandEditedSavedQueryIsRefusedAndChangesNothing)
{
    // Each text keeps the normal beginning and the normal order by ending, so only the middle can
    // give it away: a second statement, a comparison of constants, a subquery or a union.
    const QString attacks[] = {
        "select * from sf  where YHMC = 'x'; delete from sf; -- order by xlbh,wjbh",
        "select * from sf  where YHMC = 'x' or 1=1 order by xlbh,wjbh",
        "select * from sf  where (select 1) = 1 order by xlbh,wjbh",
        "select * from sf  where SSJE >= 1 union select * from sf order by xlbh,wjbh",
    };
    for (const QString& bz : attacks) {
        // With the previous round's row gone, the text under test is the only one stored as q, so
        // the exception must come from it.
        db().exec("delete from base where SM='自定义查询'");
        db().exec("insert into base (SM, MT, BZ, bmdm) values ('自定义查询', 'q', :b, '1')", {{":b", bz}});
        // Refusal is an exception, unlike a query that is not found, which gives an empty
        // optional. The counts after it show that the refusal came before any row was deleted or
        // marked.
        EXPECT_THROW(savedQuery(db(), "1", "q", true), UserError) << bz.toStdString();
        EXPECT_EQ(db().scalar("select count(*) from sf").toInt(), 5);
        EXPECT_EQ(db().scalar("select count(*) from sf where SELE=1").toInt(), 0);
    }
}

TEST_P(FilterTest, StoredFormReadsBackForEveryKindOfValue)
{
    // One condition for each way a value is written: a like pattern, a bare number, a quoted date
    // and a quoted code. Reading back must also strip what writing added, so '%张%' becomes 张
    // again.
    const QList<QueryCondition> c{cond("且", "用户名称", "包含", "张"), cond("或", "实收金额", ">=", "10.5"),
                                  cond("且", "收费日期", "<=", "2015-03-01"), cond("且", "部门代码", "=", "3")};
    const QString stored = storedQueryText(c);
    EXPECT_EQ(stored, "select * from sf  where YHMC like '%张%' or SSJE >= 10.5 and SFRQ <= '2015-03-01' and bmdm = '3' order by xlbh,wjbh");
    const auto back = parseStoredQuery(stored, customerFilterFields());
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ((*back)[i].field.column, c[i].field.column);
        EXPECT_EQ((*back)[i].op, c[i].op);
        EXPECT_EQ((*back)[i].value, c[i].value);
    }
    // The loop leaves connectors out, as the first has no place in the text. This one must be
    // recovered from the word or.
    EXPECT_EQ((*back)[1].connector, "或");
}

// Guards against the filter accepting values its saved form cannot read back (the saved query
// then refuses to run): only conditions that read back unchanged are accepted.
TEST(FilterValues, OnlyValuesTheSavedFormReadsBackAreAccepted)
{
    // Numbers must be finite: 1e3 passes, but 1e400 is beyond the largest double, about 1.8e308.
    // Dates must have the exact padded form, so a trailing space or a blank in place of the
    // month's zero is refused. Text may hold quotes and spaces.
    const struct {
        const char* label;
        const char* op;
        const char* value;
        bool accepted;
    } cases[] = {
        {"实收金额", ">=", "10.5", true}, {"实收金额", "=", "-3", true},     {"实收金额", "=", "1e3", true},
        {"实收金额", "=", "nan", false},  {"实收金额", "=", "inf", false},   {"实收金额", "=", "1e400", false},
        {"实收金额", "=", "", false},     {"收费日期", "<=", "2015-03-01", true}, {"收费日期", "<=", "2015-03-01 ", false},
        {"收费日期", "<=", "2015- 3-01", false}, {"收费日期", "<=", "", false}, {"用户名称", "包含", "张'三", true},
        {"用户名称", "=", "a b", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(conditionReadsBack(cond("且", c.label, c.op, c.value)), c.accepted) << c.label << " " << c.value;
}

TEST_P(FilterTest, FixedQueriesRunOnBothBackEnds)
{
    // Going through the caption list covers a newly added fixed query without a change here.
    // meters() is needed because it is what executes the returned query.
    for (const QString& caption : fixedQueryCaptions())
        EXPECT_NO_THROW(meters(runFixedQuery(db(), caption))) << caption.toStdString();
    // 收费金额不合理: the amounts of every row but the zero one do not add up.
    EXPECT_EQ(meters(runFixedQuery(db(), "收费金额不合理查询")).size(), 4);
}

TEST_P(FilterTest, CollectionAccountWithTwoBanksIsMarked)
{
    // Account 6222 appears with banks 01 and 02, so both of its rows are expected. Account 7777
    // has a single bank and must stay out.
    db().exec("update sf set skfs=3, yhzh='6222', khyh='01' where SBBH='000001'");
    db().exec("update sf set skfs=3, yhzh='6222', khyh='02' where SBBH='000002'");
    db().exec("update sf set skfs=3, yhzh='7777', khyh='01' where SBBH='000003'");
    EXPECT_EQ(meters(runFixedQuery(db(), "托收开户行不合理查询")), (QStringList{"000001", "000002"}));
}

// Codes are compared as stored: a text code keeps its leading zeros, a number shows in its shortest form.
TEST_P(FilterTest, CodeListsGiveTheStoredCodes)
{
    db().exec("insert into BANKCODE (CODE, BANKNAME) values ('012', '工商银行')");
    db().exec("update sf set KHYH='012' where SBBH='000003'");
    const auto banks = codeListFor(db(), "开户银行");
    ASSERT_TRUE(banks.contains(QPair<QString, QString>("工商银行(012)", "012")));
    EXPECT_EQ(meters(conditionListQuery({cond("且", "开户银行", "=", "012")}, db())), QStringList{"000003"});
    // The bracketed part of a label need not be the code: here it shows 1.5 while the value to
    // compare with is 1.
    EXPECT_TRUE(codeListFor(db(), "用水性质").contains(QPair<QString, QString>("居民(1.5)", "1")));
    EXPECT_EQ(codeListFor(db(), "收款方式").value(0), (QPair<QString, QString>("银行储蓄划款(1)", "1")));
}

// Deleting takes the department's first row of that description and nothing of another department.
TEST_P(FilterTest, DeletingASavedQueryRemovesOnlyTheDepartmentsFirstRow)
{
    const QList<QueryCondition> c{cond("且", "用户名称", "包含", "张")};
    // Department 2 saves first, so a delete that ignored the department would take its row.
    // Department 1 then saves the same name twice, which is allowed; the remaining text with SSJE
    // > 10 proves that the earlier of the two went.
    saveQuery(db(), "2", "欠费", c);
    saveQuery(db(), "1", "欠费", c);
    saveQuery(db(), "1", "欠费", {cond("且", "实收金额", ">", "10")});
    EXPECT_EQ(savedQueryNames(db(), "1"), (QStringList{"欠费", "欠费"}));
    deleteSavedQuery(db(), "1", "欠费");
    EXPECT_EQ(savedQueryNames(db(), "1"), QStringList{"欠费"});
    EXPECT_EQ(savedQueryNames(db(), "2"), QStringList{"欠费"});
    EXPECT_EQ(db().scalar("select BZ from base where SM='自定义查询' and bmdm='1'").toString(),
              "select * from sf  where SSJE > 10 order by xlbh,wjbh");
}

TEST(QueryMonths, FirstDaysOfThePeriodAndTheNext)
{
    // The month is written without a leading zero but the day with one. December carries into the
    // next year: 201612 ends at 2017-1-01. A text without a month gives an empty first bound.
    EXPECT_EQ(queryMonthBounds("201603"), (QPair<QString, QString>("2016-3-01", "2016-4-01")));
    EXPECT_EQ(queryMonthBounds("201612"), (QPair<QString, QString>("2016-12-01", "2017-1-01")));
    EXPECT_TRUE(queryMonthBounds("2016").first.isEmpty());
}

class FilterWindowTest : public FilterTest {
protected:
    void SetUp() override
    {
        FilterTest::SetUp();
        context_.Connection = settings();
        context_.DepartmentCode = "1";
        // The context is registered by address, so context_ has to outlive its use. TearDown
        // unregisters it before the fixture object is destroyed.
        setAppContext(&context_);
    }
    void TearDown() override
    {
        setAppContext(nullptr);
        FilterTest::TearDown();
    }
    AppContext context_;
};

TEST_P(FilterWindowTest, TypedTextForANumberFieldIsRefused)
{
    test::ScopedPrompter prompter;
    TiForm form;
    form.setFields(customerFilterFields());
    form.show();
    auto* fieldBox = form.findChild<QComboBox*>("ComboBox2");
    fieldBox->setCurrentText("实收金额");
    auto* value = form.findChild<QComboBox*>("ComboBox4");
    // Choosing a number field puts 0 in the value box, so the refusal below is caused by the typed
    // text and not by an empty value.
    EXPECT_EQ(value->currentText(), "0");
    value->setEditText("十元");
    form.findChild<QPushButton*>("BitBtn1")->click();
    EXPECT_EQ(prompter->texts(), QStringList{"数值型不能输入文字，请重新输入！"});
    EXPECT_TRUE(form.conditions().isEmpty());

    form.findChild<QPushButton*>("BitBtn3")->click(); // 搜索 with no condition
    EXPECT_EQ(prompter->texts().last(), "请先加入查询条件");
    EXPECT_EQ(prompter->shown.back().kind, "plain"); // a plain box, not a warning
    EXPECT_FALSE(form.ConditionsAccepted);

    // A refused value leaves the form usable: the same box then accepts 10, and this becomes the
    // first and only condition.
    value->setEditText("10");
    form.findChild<QPushButton*>("BitBtn1")->click();
    ASSERT_EQ(form.conditions().size(), 1);
    EXPECT_EQ(form.findChild<QTreeWidget*>("ListView1")->topLevelItem(0)->text(1), "实收金额 = 10");
}

TEST_P(FilterWindowTest, OfficeFieldOffersOnlyEqualsAndTheCollectionOffices)
{
    TiForm form;
    form.setFields(customerFilterFields());
    form.show();
    form.findChild<QComboBox*>("ComboBox2")->setCurrentText("部门代码");
    auto* ops = form.findChild<QComboBox*>("ComboBox3");
    EXPECT_EQ(ops->count(), 1);
    EXPECT_EQ(ops->itemText(0), "=");
    auto* value = form.findChild<QComboBox*>("ComboBox4");
    // The expected number comes from the table itself, so the test also holds when there are no
    // such offices; the selection part is then skipped.
    const int offices = db().scalar("select count(*) from BMJL where BMSM='营业'").toInt();
    EXPECT_EQ(value->count(), offices);
    if (offices > 0) {
        value->setCurrentIndex(0);
        form.findChild<QPushButton*>("BitBtn1")->click();
        // Sorting by BMDM ties the first entry of the list to the lowest code. The code is trimmed
        // because the condition is expected to carry it without padding.
        const QString code = db().scalar("select BMDM from BMJL where BMSM='营业' order by BMDM").toString().trimmed();
        EXPECT_EQ(form.conditions().value(0).value, code);
    }
    // A number field after a coded text field: an empty list and "0".
    form.findChild<QComboBox*>("ComboBox2")->setCurrentText("本月用水");
    EXPECT_EQ(value->count(), 0);
    EXPECT_EQ(value->currentText(), "0");
}

class ChangeLogTest : public FilterWindowTest {
protected:
    void addLog(const QDate& day, const QString& text)
    {
        db().exec("insert into rizhi (d_ate, bz) values (:a, :b)", {{":a", db().dateValue(day)}, {":b", text}});
    }
    QStringList grid(TRZ& w)
    {
        // Reads the view's model, joining the first two columns, date and text, with a space. Rows
        // keep the order shown, so the tests can check sorting.
        const QAbstractItemModel* m = w.findChild<QTableView*>("DBGrid1")->model();
        QStringList rows;
        for (int r = 0; r < m->rowCount(); ++r)
            rows << m->index(r, 0).data().toString() + " " + m->index(r, 1).data().toString();
        return rows;
    }
};

TEST_P(ChangeLogTest, ViewerListsAMetersRowsOldestFirstAndTodaysByDefault)
{
    // The fixed clock makes 2016-03-05 today, which decides the default rows and the last date.
    // The log rows are added out of date order so that sorting by date is visible.
    test::ScopedClock clock(QDateTime(QDate(2016, 3, 5), QTime(10, 0)));
    addLog(QDate(2016, 3, 5), "表号:000123 用水性质 1->2");
    addLog(QDate(2015, 1, 2), "表号:000123 新增水表 表径 20");
    addLog(QDate(2016, 3, 5), "表号:000999 张三");
    // This number merely begins with 000123, yet the row is expected in the list: the meter is
    // matched as part of the text.
    addLog(QDate(2016, 2, 1), "表号:0001234 修改");

    // Must be set before the viewer is constructed, since the rows are expected without a call to
    // query(). It is empty again after the block, so the second viewer starts with today's rows.
    context_.LogMeterNo = "000123";
    {
        TRZ viewer;
        EXPECT_EQ(grid(viewer), (QStringList{"2015-01-02 表号:000123 新增水表 表径 20", "2016-02-01 表号:0001234 修改",
                                             "2016-03-05 表号:000123 用水性质 1->2"}));
        EXPECT_EQ(viewer.findChild<QPlainTextEdit*>("Memo1")->toPlainText(), "表号:000123 新增水表 表径 20");
        viewer.findChild<QPushButton*>("TeThemeButton2")->click();
    }
    EXPECT_TRUE(context_.LogMeterNo.isEmpty());

    TRZ viewer;
    EXPECT_EQ(grid(viewer).size(), 2); // today's rows
    viewer.findChild<QDateEdit*>("DateTimePicker1")->setDate(QDate(2015, 1, 1));
    viewer.findChild<QComboBox*>("ComboBox1")->setCurrentText("水表口径");
    viewer.query();
    EXPECT_EQ(grid(viewer), QStringList{"2015-01-02 表号:000123 新增水表 表径 20"});
    // The grid must keep its one row from the previous query; an unknown choice neither clears it
    // nor lists everything.
    viewer.findChild<QComboBox*>("ComboBox1")->setEditText("别的");
    viewer.query(); // any other text does nothing
    EXPECT_EQ(grid(viewer).size(), 1);
    viewer.findChild<QDateEdit*>("DateTimePicker1")->setDate(QDate(2016, 3, 6)); // after the last date
    viewer.findChild<QComboBox*>("ComboBox1")->setCurrentText("全部");
    viewer.query();
    EXPECT_TRUE(grid(viewer).isEmpty());
    // The first date is still after the last one here, and a row is found all the same, so this
    // search does not depend on the date range.
    viewer.findChild<QLineEdit*>("Edit1")->setText("张");
    viewer.searchLike();
    EXPECT_EQ(grid(viewer), QStringList{"2016-03-05 表号:000999 张三"});
}

} // namespace

// Parameterized tests run only for an instantiated suite, and a derived fixture does not inherit
// its base's instantiation, so each of the three needs its own line. The plain TEST cases need
// none.
RAVIK_DB_TEST_SUITE(FilterTest);
RAVIK_DB_TEST_SUITE(FilterWindowTest);
RAVIK_DB_TEST_SUITE(ChangeLogTest);
