#include "printing/receipts.h"
#include "tests/printing/printing_support.h"

#include <gtest/gtest.h>

using namespace ravik;

namespace {

struct Host : ReceiptHost {
    ChargeRow row;
    bool item = false;
    bool months = false;
    int printer = -1;
    QDate receiptDate() const override { return QDate(2026, 3, 4); }
    ChargeRow receiptRow() const override { return row; }
    // BMDSDH1..3 as the department editor stores them.
    QString receiptPhone(int k) const override { return QStringList{"", "污水电话", "卫生电话", "治安电话"}.value(k); }
    QString receiptOperatorCode() const override { return "07"; }
    bool receiptForCollectionItem() const override { return item; }
    int receiptPrinterIndex() const override { return printer; }
    bool receiptSanitationMonths() const override { return months; }
};

// A bill row with the given sums (current amounts; arrears and late fees added where a test says).
ChargeRow feeRow(double sanitation, double security, double sewage)
{
    return ChargeRow({{"YHBH", "200001"}, {"SBBH", "100001"}, {"YHMC", "张三"}, {"YHDZ", "东街1号"}, {"XLBH", "12"},
                      {"SSSL", 12.5}, {"WSF", sanitation}, {"WSQF", 0}, {"WSZNJ", 0}, {"WSFL", 10},
                      {"AQF", security}, {"AQQF", 0}, {"AQZNJ", 0}, {"AQFL", 2},
                      {"WSCLF", sewage}, {"WSCQF", 0}, {"WSCZNJ", 0}, {"WSCLFL", 0.8}, {"WYDH", "W0001"}});
}

QStringList texts(const report::CapturedDocument& d, const QStringList& names)
{
    QStringList t;
    for (const QString& n : names)
        t << d.text(n);
    return t;
}

const QStringList kRow1{"memo2", "memo6", "memo38", "memo3", "memo7", "memo8"};
const QStringList kRow2{"memo9", "memo11", "memo13", "memo39", "memo15", "memo16", "memo17"};
const QStringList kRow3{"memo60", "memo61", "memo62", "memo63", "memo64", "memo65", "memo66"};
const QStringList kBoxes{"memo18", "memo19", "memo20", "memo21", "memo22", "memo23", "memo24", "memo25"};

} // namespace

// The routine follows the signs of the three sums; a negative sum gets none (unless the host
// prints negative sewage receipts), nothing due gets none.
TEST(Receipts, ChoosesTheRoutineBySumsDue)
{
    struct Case {
        double s, a, w;
        bool negative;
        ReceiptKind kind;
    } cases[] = {
        {0, 0, 5, false, ReceiptKind::OneFee},  {0, 5, 0, false, ReceiptKind::OneFee},
        {5, 0, 0, false, ReceiptKind::OneFee},  {0, 5, 5, false, ReceiptKind::TwoFee},
        {5, 0, 5, false, ReceiptKind::TwoFee},  {5, 5, 0, false, ReceiptKind::TwoFee},
        {5, 5, 5, false, ReceiptKind::ThreeFee}, {0, 0, 0, false, ReceiptKind::None},
        {5, 0, -1, false, ReceiptKind::None},   {5, 0, -1, true, ReceiptKind::NegativeSewage},
        {-1, 0, 5, true, ReceiptKind::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseReceipt(ReceiptFees::of(feeRow(c.s, c.a, c.w)), c.negative), c.kind) << c.s << c.a << c.w;
}

// The sanitation-only receipt: amount due with arrears, total with the late fee, boxed digits.
TEST(Receipts, OneFeeSanitationReceipt)
{
    test::PrintingSetup setup;
    Host h;
    h.row = feeRow(10, 0, 0);
    h.row.set("WSQF", 5);
    h.row.set("WSZNJ", 0.3);
    EXPECT_EQ(PrintReceipt(h), ReceiptKind::OneFee);
    ASSERT_EQ(setup.printed().size(), 1);
    const auto& d = setup.printed().at(0);
    EXPECT_EQ(d.templateName, "代收票");
    EXPECT_EQ(texts(d, {"memo14", "memo4", "memo5", "memo10", "memo31", "memo37", "memo12", "memo27", "memo28", "memo53"}),
              QStringList({"2026", "3", "4", "200001", "100001", "张三", "地址：东街1号", "07", "12", "查询电话：卫生-卫生电话"}));
    EXPECT_EQ(texts(d, kRow1), QStringList({"卫生清洁费", "1", " ", "12.5", "10.00", "15.00"}));
    EXPECT_EQ(texts(d, kRow2), QStringList(7, ""));
    EXPECT_EQ(texts(d, kRow3), QStringList(7, ""));
    EXPECT_EQ(d.text("memo26"), "15.30");
    EXPECT_EQ(texts(d, kBoxes).mid(3), QStringList({"￥", "壹", "伍", "叁", "零"}));
    EXPECT_EQ(texts(d, {"memo29", "memo30", "memo33", "memo34", "memo35", "memo36"}), QStringList(6, ""));

    h.months = true; // the bank-debit reprint counts monthly fees instead
    PrintReceipt(h);
    EXPECT_EQ(setup.printed().at(1).text("memo3"), "2");
}

// The boxed total: "￥" left of the highest digit, the 分 digit always in memo25; seven
// digits at most.
TEST(Receipts, BoxedTotalFillsOneNumeralPerBox)
{
    struct Case {
        double total;
        QStringList boxes;
    } cases[] = {
        {0.5, {"", "", "", "", "￥", "零", "伍", "零"}},
        {12345.67, {"￥", "壹", "贰", "叁", "肆", "伍", "陆", "柒"}},
        {100000, QStringList(8, "")},
    };
    for (const Case& c : cases) {
        test::PrintingSetup setup;
        Host h;
        h.row = feeRow(0, 0, c.total);
        PrintReceipt(h);
        ASSERT_EQ(setup.printed().size(), 1);
        EXPECT_EQ(texts(setup.printed().at(0), kBoxes), c.boxes) << c.total;
    }
}

// Every pair fills both fee rows (sanitation counting monthly fees) and its own phone line, each
// phone under the fee the department editor stored it for.
TEST(Receipts, TwoFeeReceiptsFillBothRowsForEveryPair)
{
    struct Case {
        double s, a, w;
        QString phones;
        QStringList row1, row2;
        QString total;
    } cases[] = {
        {30, 0, 8, "查询电话：卫生-卫生电话  污水-污水电话", {"卫生清洁费", "1", " ", "3", "10.00", "30.00"},
         {"2", "污水处理费", "M", "3", "12.5", "0.80", "8.00"}, "38.00"},
        {20, 4, 0, "查询电话：卫生-卫生电话  治安-治安电话", {"卫生清洁费", "1", " ", "2", "10.00", "20.00"},
         {"2", "治安联防费", "1", " ", "12.5", "2.00", "4.00"}, "24.00"},
        {0, 4, 8, "查询电话：治安-治安电话  污水-污水电话", {"治安联防费", "1", " ", "12.5", "2.00", "4.00"},
         {"2", "污水处理费", "M", "3", "12.5", "0.80", "8.00"}, "12.00"},
    };
    for (const Case& c : cases) {
        test::PrintingSetup setup;
        Host h;
        h.row = feeRow(c.s, c.a, c.w);
        EXPECT_EQ(PrintReceipt(h), ReceiptKind::TwoFee);
        ASSERT_EQ(setup.printed().size(), 1);
        const auto& d = setup.printed().at(0);
        EXPECT_EQ(d.text("memo53"), c.phones);
        EXPECT_EQ(texts(d, kRow1), c.row1);
        EXPECT_EQ(texts(d, kRow2), c.row2);
        EXPECT_EQ(d.text("memo26"), c.total);
    }
}

// All three fees due print three rows (the receipt was left empty before, yet numbered).
TEST(Receipts, ThreeFeeReceiptPrintsThreeRows)
{
    test::PrintingSetup setup;
    Host h;
    h.row = feeRow(10, 4, 8);
    h.row.set("AQZNJ", 0.1);
    EXPECT_EQ(PrintReceipt(h), ReceiptKind::ThreeFee);
    ASSERT_EQ(setup.printed().size(), 1);
    const auto& d = setup.printed().at(0);
    EXPECT_EQ(d.text("memo53"), "查询电话：卫生-卫生电话  治安-治安电话  污水-污水电话");
    EXPECT_EQ(texts(d, kRow1), QStringList({"卫生清洁费", "1", " ", "1", "10.00", "10.00"}));
    EXPECT_EQ(texts(d, kRow2), QStringList({"2", "治安联防费", "1", " ", "12.5", "2.00", "4.00"}));
    EXPECT_EQ(texts(d, kRow3), QStringList({"3", "污水处理费", "M", "3", "12.5", "0.80", "8.00"}));
    EXPECT_EQ(d.text("memo26"), "22.10");
}

// A collection item prints its document number instead of the customer number.
TEST(Receipts, CollectionItemHeader)
{
    test::PrintingSetup setup;
    Host h;
    h.item = true;
    h.row = feeRow(0, 0, 8);
    PrintReceipt(h);
    const auto& d = setup.printed().at(0);
    EXPECT_EQ(texts(d, {"memo10", "memo57", "memo40", "memo53"}), QStringList({"", "", "W0001", "查询电话：污水-污水电话"}));
}

// A negative sewage fee (a refund) prints one row with its negative amounts.
TEST(Receipts, NegativeSewageReceiptPrintsTheRefund)
{
    test::PrintingSetup setup;
    Host h;
    h.row = feeRow(0, 0, -8);
    h.row.set("WSCZNJ", -0.5);
    EXPECT_EQ(PrintReceipt(h, true), ReceiptKind::NegativeSewage);
    const auto& d = setup.printed().at(0);
    EXPECT_EQ(texts(d, kRow1), QStringList({"污水处理费", "M", "3", "12.5", "0.80", "-8.00"}));
    EXPECT_EQ(d.text("memo26"), "-8.50");
    EXPECT_EQ(texts(d, kBoxes).mid(4), QStringList({"负￥", "捌", "伍", "零"}));
}

// What would fail midway is refused before printing: a printer index outside the list, a missing
// template.
TEST(Receipts, RefusesBeforePrinting)
{
    test::PrintingSetup setup;
    Host h;
    h.row = feeRow(0, 0, 8);
    h.printer = 5;
    EXPECT_THROW(PrintReceipt(h), UserError);
    h.printer = -1;
    setup.removeTemplate("代收票.FR3");
    EXPECT_THROW(PrintReceipt(h), UserError);
    EXPECT_TRUE(setup.printed().isEmpty());
}

// A sanitation row without a monthly fee has no months to count: its receipt prints with the
// month figure empty instead of failing (which stopped a batch on that row for good).
TEST(Receipts, SanitationWithoutMonthlyFeePrintsWithoutTheMonthFigure)
{
    struct Case {
        double sanitation, sewage;
        bool months;
        QStringList row1;
    } cases[] = {
        {30, 8, false, {"卫生清洁费", "1", " ", "", "0.00", "30.00"}},
        {30, 0, true, {"卫生清洁费", "1", " ", "", "0.00", "30.00"}},
        {30, 0, false, {"卫生清洁费", "1", " ", "12.5", "0.00", "30.00"}},
    };
    for (const Case& c : cases) {
        test::PrintingSetup setup;
        Host h;
        h.row = feeRow(c.sanitation, 0, c.sewage);
        h.row.set("WSFL", 0);
        h.months = c.months;
        EXPECT_NO_THROW(PrintReceipt(h));
        ASSERT_EQ(setup.printed().size(), 1);
        EXPECT_EQ(texts(setup.printed().at(0), kRow1), c.row1);
    }
}
