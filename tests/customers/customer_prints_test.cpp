// Receipts and meter cards of one customer row, through the print capture, on both back ends.
#include "accounts/customer_prints.h"
#include "core/report/print_capture.h"
#include "core/ui/record_store.h"
#include "core/util/user_error.h"
#include "tests/customers/customer_rows.h"
#include "tests/support/fixtures.h"

#include <QDir>
#include <QFile>

namespace ravik {
namespace {

using test::DbTest;

class CustomerPrintsTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        QDir().mkpath(folder_.file("报表"));
        for (const char* t : {"收据", "卡册正面", "卡册背面"}) {
            const QString name = QString::fromUtf8(t) + ".FR3";
            ASSERT_TRUE(QFile::copy(qEnvironmentVariable("RAVIK_TEMPLATES") + '/' + name, folder_.file("报表/" + name)));
        }
        db().exec("delete from sf");
        db().exec("insert into BANKCODE (CODE, BANKNAME) values ('901', '测试银行')");
        db().exec("insert into YSXZK (YSXZ, SZHY, SFDJ) values ('Q', '测试用水', 2.5)");
        db().exec("insert into base (SM, MT, bmdm) values ('发票电话', '5551234', '2')");
        db().exec("insert into base (SM, MT, bmdm) values ('发票电话', '5559999', '3')");
    }

    QVariantMap row(QVariantMap values)
    {
        const qint64 rid = test::insertBillRow(db(), values);
        return readRecord(db(), "sf", rid);
    }

    test::ScopedProgramFolder folder_;
    test::ScopedClock clock_{QDateTime(QDate(2015, 12, 5), QTime(9, 0))};
};

// The receipt fills each of its objects; its total is water + late fee + fitting fee + fire-service
// charge, without the surcharges or arrears, and the fire-service price is fixed.
TEST_P(CustomerPrintsTest, ReceiptFillsEveryObject)
{
    const QVariantMap r = row({{"SBBH", "000105"}, {"YHMC", "张三"}, {"YHDZ", "幸福路1号"}, {"SBKJ", 15}, {"SFBZ", 2},
                               {"QFSL", 10}, {"SYXD", 100}, {"BYXD", 112.5}, {"SSSL", 617.28}, {"SFDJ", 2},
                               {"XFSL", 0}, {"XFJE", 0}, {"ZNJ", 0}, {"CZF", 0}, {"ZNYF", 2}, {"KHYH", "901"},
                               {"AQF", 8}, {"WSQF", 30}});
    report::ScopedPrintCapture capture;
    PrintPaymentReceipt(db(), r, "2", "88");
    ASSERT_EQ(capture.documents().size(), 1);
    const report::CapturedDocument& d = capture.documents().first();
    EXPECT_EQ(d.templateName, "收据");
    EXPECT_EQ(d.target, "preview");
    const QList<QPair<const char*, QString>> expected = {
        {"memo3", "张三"}, {"memo4", "2015年12月5日填发"}, {"memo6", "000105"}, {"memo8", "15"},
        {"memo10", "幸福路1号"}, {"memo30", "10"}, {"memo21", "100"}, {"memo22", "112.5"}, {"memo23", "617.28"},
        {"memo24", "2.00"}, {"memo25", "1234.56"}, {"memo26", "0.00"}, {"memo28", "0.00"}, {"memo27", "0.00"},
        {"memo32", "0.00"}, {"memo43", "0.00"}, {"memo34", "2"}, {"memo38", "1234.56"},
        {"memo36", "壹仟贰佰叁拾肆元伍角陆分"}, {"memo48", "测试银行"}, {"memo45", "88"}, {"memo47", "5551234"}};
    for (const auto& [name, text] : expected)
        EXPECT_EQ(d.text(name), text) << name;
}

// Any fire-service volume prints the fixed price 1.38 whatever the row's price, and its charge
// counts in the total; a bank code without a row leaves the bank blank.
TEST_P(CustomerPrintsTest, ReceiptFireServiceAndUnknownBank)
{
    const QVariantMap r = row({{"SFBZ", 9}, {"SSSL", 10}, {"SFDJ", 1.5}, {"XFSL", 3}, {"XFJE", 4.14}, {"ZNJ", 0.5},
                               {"CZF", 1}, {"KHYH", "777"}});
    report::ScopedPrintCapture capture;
    PrintPaymentReceipt(db(), r, "3", "07");
    const report::CapturedDocument& d = capture.documents().first();
    EXPECT_EQ(d.text("memo27"), "1.38");
    EXPECT_EQ(d.text("memo26"), "3.00");
    EXPECT_EQ(d.text("memo38"), "20.64");
    EXPECT_EQ(d.text("memo48"), "");
    EXPECT_EQ(d.text("memo47"), "5559999");
}

// Only paid rows get a receipt; the others are refused with the message and print nothing.
TEST_P(CustomerPrintsTest, UnpaidRowsGetNoReceipt)
{
    report::ScopedPrintCapture capture;
    for (const QVariant& state : {QVariant(0), QVariant(6), QVariant(7), QVariant(8), QVariant(10), QVariant()}) {
        const QVariantMap r = row({{"SFBZ", state}});
        try {
            PrintPaymentReceipt(db(), r, "2", "88");
            ADD_FAILURE() << "state " << state.toString().toStdString();
        } catch (const UserError& e) {
            EXPECT_EQ(e.message(), "该户未收费不能打收据！");
        }
    }
    EXPECT_TRUE(capture.documents().isEmpty());
}

// The card prints straight to the printer with every object filled; book and page lose their
// leading zeros and a sub-number other than 0 is appended to the page.
TEST_P(CustomerPrintsTest, MeterCardFillsBothSides)
{
    const QVariantMap r = row({{"SBBH", "000105"}, {"YHMC", "张三"}, {"YHDZ", "幸福路1号"}, {"sbdz", "楼道"},
                               {"YHDH", "5550001"}, {"XLBH", 7}, {"SBKJ", 20}, {"YHBH", "012000105"},
                               {"YHZH", "6222001"}, {"YSXZ", "Q"}});
    report::ScopedPrintCapture capture;
    PrintMeterCard(db(), r, CardSide::Front);
    PrintMeterCard(db(), r, CardSide::Back);
    ASSERT_EQ(capture.documents().size(), 2);
    EXPECT_EQ(capture.documents()[0].templateName, "卡册正面");
    EXPECT_EQ(capture.documents()[1].templateName, "卡册背面");
    for (const report::CapturedDocument& d : capture.documents()) {
        EXPECT_EQ(d.target, "print");
        const QList<QPair<const char*, QString>> expected = {
            {"memo5", "测试用水"}, {"memo2", "张三"}, {"memo3", "幸福路1号"}, {"memo4", "楼道"}, {"memo6", "5550001"},
            {"memo8", "7"}, {"memo9", "20"}, {"memo12", "000105"}, {"memo10", "12"}, {"memo11", "1-5"},
            {"memo7", "6222001"}};
        for (const auto& [name, text] : expected)
            EXPECT_EQ(d.text(name), text) << name;
    }
}

// A name of 13 Chinese characters (26 bytes) is set in 10 point; 12 keep the template's size.
TEST_P(CustomerPrintsTest, MeterCardLongNameRule)
{
    const QString twelve = QString(12, QChar(0x6C34));
    const Report keep = meterCardReport(db(), row({{"YHMC", twelve}}), CardSide::Front);
    const Report small = meterCardReport(db(), row({{"YHMC", twelve + QChar(0x6C34)}}), CardSide::Front);
    EXPECT_EQ(keep.object("memo2")->attr("Font.Height"), "-16");
    EXPECT_EQ(small.object("memo2")->attr("Font.Height"), "-13");
}

// The account alone on the card front: memo1 emptied, memo7 the account, nothing else filled.
TEST_P(CustomerPrintsTest, AccountOnCard)
{
    report::ScopedPrintCapture capture;
    PrintAccountOnCard(row({{"YHZH", "6222001"}, {"YHMC", "张三"}}));
    const report::CapturedDocument& d = capture.documents().first();
    EXPECT_EQ(d.templateName, "卡册正面");
    EXPECT_EQ(d.text("memo7"), "6222001");
    EXPECT_EQ(d.text("memo1"), "");
    EXPECT_EQ(d.text("memo2"), "");
}

RAVIK_DB_TEST_SUITE(CustomerPrintsTest);

// Book and page: leading zeros dropped, a sub-number 00 leaves the page alone, short or
// non-digit numbers give nothing (the template's texts stay).
TEST(MeterCardBookAndPage, Cases)
{
    struct Case {
        const char* no;
        const char* book;
        const char* page;
    };
    const Case cases[] = {{"012000105", "12", "1-5"}, {"012345600", "12", "3456"}, {"100000010", "100", "0-10"},
                          {"1234567", "123", "4567"}, {"123456", "123", "456"}};
    for (const Case& c : cases) {
        const auto bp = meterCardBookAndPage(c.no);
        ASSERT_TRUE(bp) << c.no;
        EXPECT_EQ(bp->book, c.book) << c.no;
        EXPECT_EQ(bp->page, c.page) << c.no;
    }
    for (const char* no : {"12345", "", "ABC000100", "012ABCD00"})
        EXPECT_FALSE(meterCardBookAndPage(no)) << no;
}

} // namespace
} // namespace ravik
