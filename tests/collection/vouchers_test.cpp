#include "collection/collection_vouchers.h"
#include "collection/windows/voucher_print_window.h"
#include "collection/windows/voucher_reprint_window.h"
#include "collection/windows/document_list_window.h"
#include "core/ui/bill_row_grid.h"
#include "tests/collection/support.h"
#include "tests/printing/printing_support.h"
#include "tests/support/screenshots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <mutex>

namespace ravik::test {
namespace {

class VouchersTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        insertRow(db(), "BANKCODE", {{"CODE", "100"}, {"BANKNAME", "工商银行"}, {"ZRYH", "100"}, {"ZRZH", "1001-001"}});
        insertRow(db(), "BANKCODE", {{"CODE", "510"}, {"BANKNAME", "信用社"}, {"ZRYH", "510"}, {"ZRZH", "5100-9"}});
        insertRow(db(), "BANKCODE", {{"CODE", "110"}, {"BANKNAME", "建设银行"}, {"ZRYH", "100"}, {"ZRZH", "1101-7"}});
    }
    qint64 doc(const QString& number, const QVariant& zryh, const QString& holder, const QString& khyh, double amount,
               const QVariantMap& more = {})
    {
        QVariantMap v{{"WYDH", number}, {"ZRYH", zryh}, {"KHQC", holder}, {"KHYH", khyh}, {"SSJE", amount},
                      {"DZZS", 2}, {"YHZH", "6222" + number}, {"WYRQ", QDate(2026, 3, 2)}};
        for (auto it = more.begin(); it != more.end(); ++it)
            v.insert(it.key(), it.value());
        return insertRow(db(), "wyda3", v);
    }
    void keep(QWidget* w, const QString& name) { keepScreenshot(*w, name + ".png"); }

    PrintingSetup printing{"委邮单.FR3", "委邮清单.FR3"};
};

// The voucher's variables and the holder's font size.
TEST_P(VouchersTest, VoucherVariables)
{
    const qint64 rid = doc("W05", "100", "东方机械厂", "110", 1234.5);
    const QVariantMap d = documentRow(db(), CollectionPeriod::ofDay(QDate(2026, 3, 2)), rid);
    QHash<QString, QString> v = voucherVariables(db(), d, QDate(2026, 3, 9));
    EXPECT_EQ(v.value("年"), "2026");
    EXPECT_EQ(v.value("月"), "3");
    EXPECT_EQ(v.value("日"), "9");
    EXPECT_EQ(v.value("jexx"), "￥1234.50");
    EXPECT_EQ(v.value("jedx"), "壹仟贰佰叁拾肆元伍角整");
    EXPECT_EQ(v.value("KHYH"), "建设银行");
    EXPECT_EQ(v.value("公司开户银行"), "工商银行");
    EXPECT_EQ(v.value("公司账号"), "1001-001");
    EXPECT_EQ(v.value("公司全称"), "某某供水有限公司");
    EXPECT_EQ(v.value("DS"), "2");

    if (const QString dir = qEnvironmentVariable("RAVIK_SCREENSHOTS"); !dir.isEmpty() && GetParam() == Backend::Sqlite) {
        prepareVoucher(db(), d, QDate(2026, 3, 9)).exportPdf(QDir(dir).filePath("委邮单.pdf"));
        prepareVoucherList(db(), CollectionPeriod::ofDay(QDate(2026, 3, 2)), "110", "建设银行", {"1", "1234.5"})
            .exportPdf(QDir(dir).filePath("委邮清单.pdf"));
    }

    QVariantMap unknown = d;
    unknown["ZRYH"] = "888";
    unknown["KHYH"] = "777";
    v = voucherVariables(db(), unknown, QDate(2026, 3, 9));
    EXPECT_EQ(v.value("KHYH"), "");
    EXPECT_FALSE(v.contains("公司开户银行"));
    EXPECT_FALSE(v.contains("公司全称"));

    const struct { QString holder; int size; } fonts[] = {{QString(20, QChar(0x4E00)), 11}, {QString(20, QChar(0x4E00)) + "A", 10}, {"", 11}};
    for (const auto& f : fonts)
        EXPECT_EQ(voucherHolderFontSize(f.holder), f.size) << f.holder.size();
}

// The voucher run: unnumbered documents dropped, cooperative documents only for cooperative
// holders, the queue gate, the printed mark and the end.
TEST_P(VouchersTest, VoucherRunPrintsWhileTheQueueIsEmpty)
{
    CollectionContext app(settings());
    ScopedPrompter prompter;
    ScopedClock clock(QDateTime(QDate(2026, 3, 9), QTime(9, 0)));
    doc("W02", "510", "城关农村信用社", "510", 7.0);
    doc("W01", "100", "东方机械厂", "110", 1234.5);
    doc("W03", "510", "西城小学", "510", 3.0);
    doc("W04", QVariant(QMetaType(QMetaType::QString)), "南湖公园", "110", 4.0);
    doc("W06", "100", "已打印单位", "110", 6.0, {{"KPBZ", 1}});
    insertRow(db(), "wyda3", {{"SSJE", 1.0}, {"WYRQ", QDate(2026, 3, 2)}});

    TForm699 w;
    w.resize(900, 200);
    w.show();
    keep(&w, "TForm699");
    EXPECT_EQ(db().scalar("select count(*) from wyda3 where WYDH is null").toInt(), 0);
    EXPECT_EQ(w.totalText(), "2");
    EXPECT_EQ(w.numberBox()->text(), "W01");
    printing.queue->jobs = 1;
    w.tick();
    EXPECT_TRUE(report::PrintCapture::documents().isEmpty());
    printing.queue->jobs = 0;
    w.tick();
    w.tick();
    w.tick();
    const auto& printed = report::PrintCapture::documents();
    ASSERT_EQ(printed.size(), 2) << prompter->texts().join(";").toStdString();
    EXPECT_EQ(printed[0].templateName, "委邮单");
    EXPECT_EQ(printed[0].text("Memo40"), "W01");
    EXPECT_EQ(printed[0].text("Memo43"), "￥1234.50");
    EXPECT_EQ(printed[0].text("Memo32"), "某某供水有限公司");
    EXPECT_EQ(printed[1].text("Memo40"), "W02");
    EXPECT_EQ(w.numberBox()->text(), "W02");
    EXPECT_EQ(w.printedText(), "3");
    EXPECT_EQ(prompter->texts(), QStringList({"已打印完毕！"}));
    EXPECT_EQ(rows(db(), "select WYDH, KPBZ from wyda3 order by rid"),
              QStringList({"W02|1", "W01|1", "W03|null", "W04|null", "W06|1"}));
}

// The reprint dialog previews each marked voucher and clears its mark; the list dialog prints
// one list per payer bank with that bank's own name and rows, and refuses an unknown bank.
TEST_P(VouchersTest, ReprintAndLists)
{
    CollectionContext app(settings());
    ScopedPrompter prompter;
    ScopedClock clock(QDateTime(QDate(2026, 3, 9), QTime(9, 0)));
    doc("W01", "100", "东方机械厂", "110", 10.0, {{"KPBZ", 1}});
    doc("W02", "100", "西城小学", "110", 20.5, {{"KPBZ", 1}, {"sele", "1"}});
    doc("W03", "100", "南湖公园", "777", 5.0, {{"KPBZ", 1}});

    {
        TForm75 d(CollectionPeriod::ofDay(QDate(2026, 3, 9)));
        EXPECT_EQ(rows(db(), "select count(*) from wyda3 where sele = '1'"), QStringList({"0"}));
        ASSERT_EQ(d.grid()->model()->rowCount(), 3);
        d.toggleRow(1);
        d.previewBox()->setChecked(true);
        keep(&d, "TForm75");
        d.printMarked();
        ASSERT_EQ(report::PrintCapture::documents().size(), 1);
        EXPECT_EQ(report::PrintCapture::documents()[0].target, "preview");
        EXPECT_EQ(report::PrintCapture::documents()[0].text("Memo40"), "W02");
        EXPECT_EQ(rows(db(), "select count(*) from wyda3 where sele = '1'"), QStringList({"0"}));
    }
    report::PrintCapture::clear();

    TForm97 d;
    d.show();
    EXPECT_EQ(d.countText(), "3");
    EXPECT_EQ(d.amountText(), "35.50");
    keep(&d, "TForm97");
    QTest::mouseClick(d.findChild<QPushButton*>("BitBtn2"), Qt::LeftButton);
    const auto& lists = report::PrintCapture::documents();
    ASSERT_EQ(lists.size(), 2);
    EXPECT_EQ(lists[0].text("Memo29"), "建设银行");
    EXPECT_EQ(lists[0].text("Memo18"), "2");
    EXPECT_EQ(lists[0].text("Memo28"), "30.50"); // the status label's "30.5" prints as money
    EXPECT_EQ(lists[0].rows().size(), 2);
    EXPECT_EQ(lists[1].text("Memo29"), "777");
    EXPECT_EQ(lists[1].rows().size(), 1);
    EXPECT_EQ(lists[1].rows()[0].values.value("WYDH").toString(), "W03");

    d.bankBox()->setCurrentText("工商银行");
    EXPECT_EQ(d.countText(), "0");
    EXPECT_EQ(d.grid()->model()->rowCount(), 0);
    d.bankBox()->setCurrentText("不存在的银行");
    QTest::mouseClick(d.findChild<QPushButton*>("BitBtn2"), Qt::LeftButton);
    EXPECT_EQ(prompter->texts(), QStringList({"没有这个银行：不存在的银行"}));
    EXPECT_EQ(lists.size(), 2);
}

// Guards against one voucher printed twice: the run passes over a document printed meanwhile
// on another workstation; the reprint of a document the clerk marked unprinted passes over one
// the run printed since, and marks printed one it prints first; a voucher that cannot be
// prepared leaves its document unmarked.
TEST_P(VouchersTest, NoVoucherIsPrintedTwice)
{
    CollectionContext app(settings());
    ScopedPrompter prompter;
    ScopedClock clock(QDateTime(QDate(2026, 3, 9), QTime(9, 0)));
    const CollectionPeriod march = CollectionPeriod::ofDay(QDate(2026, 3, 9));
    doc("W01", "100", "东方机械厂", "110", 10.0);
    doc("W02", "100", "西城小学", "110", 20.0);
    {
        TForm699 w;
        EXPECT_EQ(w.totalText(), "2");
        db().exec("update wyda3 set KPBZ = 1 where WYDH = 'W02'"); // printed on another workstation
        for (int i = 0; i < 3; ++i)
            w.tick();
        ASSERT_EQ(report::PrintCapture::documents().size(), 1);
        EXPECT_EQ(report::PrintCapture::documents()[0].text("Memo40"), "W01");
        EXPECT_EQ(prompter->texts(), QStringList({"已打印完毕！"}));
    }
    report::PrintCapture::clear();
    prompter->shown.clear();

    const qint64 w03 = doc("W03", "510", "城关农村信用社", "510", 3.0);
    const qint64 w04 = doc("W04", "510", "东关农村信用社", "510", 4.0);
    {
        TForm75 d(march);
        d.coopBox()->setChecked(true);
        d.reload();
        ASSERT_EQ(d.grid()->model()->rowCount(), 2);
        d.toggleRow(0);
        d.toggleRow(1);
        ASSERT_TRUE(claimVoucherForPrint(db(), march, w03, QDate(2026, 3, 9))); // the run prints W03 meanwhile
        d.printMarked();
        ASSERT_EQ(report::PrintCapture::documents().size(), 1);
        EXPECT_EQ(report::PrintCapture::documents()[0].text("Memo40"), "W04");
        EXPECT_EQ(prompter->texts(), QStringList({"委邮单W03在选定后已由委邮凭证打印打出，没有重复打印。"}));
    }
    EXPECT_EQ(rows(db(), "select WYDH, KPBZ, sele from wyda3 where WYDH in ('W03', 'W04') order by rid"),
              QStringList({"W03|1|0", "W04|1|0"}));
    EXPECT_FALSE(claimVoucherForPrint(db(), march, w04, QDate(2026, 3, 9)));

    const qint64 w05 = doc("W05", "100", "南湖公园", "110", 5.0);
    printing.removeTemplate("委邮单.FR3");
    EXPECT_THROW(claimVoucherForPrint(db(), march, w05, QDate(2026, 3, 9)), UserError);
    EXPECT_EQ(rows(db(), "select KPBZ from wyda3 where WYDH = 'W05'"), QStringList({"null"}));
}

// Two workstations at once, twenty times over: two runs, a run and a reprint, two reprints of
// the same marked unprinted documents. Every voucher is claimed for printing exactly once.
TEST_P(VouchersTest, TwoWorkstationsAtOnceClaimEachVoucherOnce)
{
    const CollectionPeriod march = CollectionPeriod::ofDay(QDate(2026, 3, 9));
    QList<qint64> docs;
    for (int i = 1; i <= 4; ++i)
        docs << doc(QString("W0%1").arg(i), "100", "单位" + QString::number(i), "110", i);
    enum Kind { Run, Reprint };
    const struct { Kind first, second; } pairs[] = {{Run, Run}, {Run, Reprint}, {Reprint, Reprint}};
    for (int round = 0; round < 20; ++round) {
        const auto& pair = pairs[round % 3];
        db().exec("update wyda3 set KPBZ = null, sele = '1'");
        std::atomic<int> who{0};
        std::mutex m;
        QStringList claimed;
        const auto outcome = raceTwoConnections(settings(), [&](Db& own) {
            const Kind kind = ++who == 1 ? pair.first : pair.second;
            for (qint64 rid : docs) {
                QString number;
                if (kind == Run) {
                    if (const auto c = claimVoucherForPrint(own, march, rid, QDate(2026, 3, 9)))
                        number = c->number;
                } else {
                    const ReprintClaim c = claimMarkedVoucher(own, march, rid, QDate(2026, 3, 9), false, true);
                    if (c.outcome == ReprintClaim::Claimed)
                        number = c.number;
                }
                if (!number.isEmpty()) {
                    std::lock_guard lock(m);
                    claimed << number;
                }
            }
        });
        ASSERT_EQ(outcome[0], QString());
        ASSERT_EQ(outcome[1], QString());
        claimed.sort();
        ASSERT_EQ(claimed, QStringList({"W01", "W02", "W03", "W04"})) << "round " << round;
        ASSERT_EQ(db().scalar("select count(*) from wyda3 where KPBZ = 1").toInt(), 4);
    }
}

RAVIK_DB_TEST_SUITE(VouchersTest);

} // namespace
} // namespace ravik::test
