// Bank return files: the readers by byte position, the posting with its journal rows, a file
// posted twice or by two workstations at once, and the window's main path, on both back ends.
#include "collection/bank_returns.h"
#include "collection/bank_text_files.h"
#include "collection/windows/bank_return_window.h"
#include "tests/collection/support.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <thread>

namespace ravik::test {
namespace {

QByteArray sp(int n) { return QByteArray(n, ' '); }
// Field widths in these files count GBK bytes, two per Chinese character, so 张三 fills 4 of the 10
// bytes of a postal name field.
QByteArray g(const char* text) { return toGbk(QString::fromUtf8(text)); }

// A postal return line: route, meter, account (18), name (10), amount (10), mark.
QByteArray postalLine(const char* route, const char* meter, const char* account, const char* name, const char* amount,
                      const char* mark)
{
    // The widths add up to 2 + 6 + 1 + 18 + 10 + 1 + 10 + 1 = 49 bytes, the length the postal
    // reader demands. Line ends are left to the caller so that tests can cut or lengthen a line.
    return QByteArray(route) + meter + " " + padRight(account, 18) + padRight(g(name), 10) + " " + padLeft(amount, 10) + mark;
}

QByteArray ccbLine(const char* account, const char* name, const char* amount, const char* meter, const char* result)
{
    // Seven fields with a bar between them and none after the last, unlike the cooperative layout,
    // which closes each field with one. The fourth and sixth are fixed here.
    return QByteArray(account) + "|" + g(name) + "|" + amount + "|" + g("水费") + "|" + meter + "|2015-09-05|" + g(result) + "\r\n";
}

QByteArray abcLine(const char* route, const char* meter, const char* name, const char* account, const char* amount, const char* result)
{
    // 17 + 2 + 6 + 12 + 60 + 15 + 22 + 20 + 103 + 4 = 261 bytes before the line end, with the
    // four-digit result last.
    return sp(17) + route + meter + sp(12) + padRight(g(name), 60) + padRight(account, 15) + sp(22) + padLeft(amount, 20) + sp(103)
           + result + "\r\n";
}

QByteArray icbcLine(const QByteArray& lead, const char* result, const char* account, const char* fen, const char* name,
                    const char* meter)
{
    // The amount is in fen, padded with zeros to 16 places, so "12345" stands for 123.45. A
    // non-empty lead shifts every later field to the right by its own length.
    return lead + result + sp(17) + padRight(account, 19) + sp(6) + padLeft(fen, 16, '0') + sp(100) + padRight(g(name), 9) + sp(21)
           + meter + "\r\n";
}

QStringList summary(const QList<ReturnRow>& rows)
{
    // Account and name are trimmed at the ends only, so spaces inside a field stay visible to the
    // comparison. A missing route prints as "-", and amounts print with two decimals.
    QStringList out;
    for (const ReturnRow& r : rows)
        out << QStringList{r.xlbh.isNull() ? "-" : r.xlbh.toString(), r.sbbh, r.yhzh.trimmed(), r.khmc.trimmed(),
                           r.ssje.format00(), r.zzbz}
                   .join('|');
    return out;
}

// Guards against fields read from the wrong bytes and results judged wrongly, for each reader.
TEST(ReturnReaders, EachFormatTakesItsBytes)
{
    // Mixes the spellings that must be accepted: amounts with one and two decimals, marks v and V,
    // and a blank line at the end that gives no row. Route "05" comes out as the number 5.
    const QByteArray postal = postalLine("05", "000101", "6222001", "张三", "12.5", "v") + "\r\n"
                              + postalLine("12", "000102", "6222000", "李四", "12.00", "V") + "\r\n\r\n";
    EXPECT_EQ(summary(ParseReturnFile(DebitFormat::Postal, postal)),
              QStringList({"5|000101|6222001|张三|12.50|1", "12|000102|6222000|李四|12.00|1"}));
    // The same bytes are judged differently here: this format counts only the capital V as paid,
    // so the first row turns from 1 into 0.
    EXPECT_EQ(summary(ParseReturnFile(DebitFormat::Boc, postal)),
              QStringList({"5|000101|6222001|张三|12.50|0", "12|000102|6222000|李四|12.00|1"}));

    QByteArray abc;
    for (int i = 0; i < 8; ++i)
        abc += sp(17) + "01999999" + sp(230) + "0000\r\n"; // header lines that look like data
    // The third decimal is rounded away, 12.504 to 12.50. Result 0000 gives mark 1, while 3001
    // gives 0. The eight lines before these must be skipped by position, since their digits and
    // 0000 could pass for data.
    abc += abcLine("05", "000101", "张三", "6222001", "12.504", "0000") + abcLine("12", "000102", "李四", "6222000", "12", "3001");
    EXPECT_EQ(summary(ParseReturnFile(DebitFormat::Abc, abc)),
              QStringList({"5|000101|6222001|张三|12.50|1", "12|000102|6222000|李四|12.00|0"}));

    // The first field is a "1" followed by the meter number, so 1000101 yields meter 000101. The
    // layout has no route, hence the "-" in the result.
    const QByteArray coop = "1000101|6222001|" + g("张三") + "|12.50|0000|\r\n1000102|6222000|" + g("李四") + "|12.00|9999|\r\n";
    EXPECT_EQ(summary(ParseReturnFile(DebitFormat::Coop, coop)),
              QStringList({"-|000101|6222001|张三|12.50|1", "-|000102|6222000|李四|12.00|0"}));

    // Covers the layout's irregular lines: the first line is skipped, a leading "-" moves the
    // fields by one byte without spoiling them, and the total line with a blank meter gives no
    // row. The space inside 张 三 is dropped by the reader, as summary would keep it.
    const QByteArray icbcFile = QByteArray("header line\r\n") + icbcLine("", "000", "6222001", "12345", "张 三", "000101")
                                + icbcLine("-", "001", "6222000", "50", "李四", "000102")
                                + icbcLine("", "000", "6222009", "100", "总计", "      ");
    EXPECT_EQ(summary(ParseReturnFile(DebitFormat::Icbc, icbcFile)),
              QStringList({"-|000101|6222001|张三|123.45|1", "-|000102|6222000|李四|0.50|0"}));

    // Three outcomes are told apart by the result text: debited gives 1, failed gives 0, and a
    // closed account gives 2, which the posting later turns into its own reason.
    const QByteArray ccb = ccbLine("6222001", "张三", "12.50", "000101", "成功扣款") + ccbLine("6222000", "李四", "12.00", "000102", "交易失败")
                           + ccbLine("6222002", "a", "1.00", "000103", "该户销户");
    EXPECT_EQ(summary(ParseReturnFile(DebitFormat::Ccb, ccb)),
              QStringList({"-|000101|6222001|张三|12.50|1", "-|000102|6222000|李四|12.00|0", "-|000103|6222002|a|1.00|2"}));

    // Every row of this file counts as paid, so the mark is 1 whatever follows the amount's
    // closing bar.
    EXPECT_EQ(summary(ParseCcbSuccessFile("000101|6222001|" + g("张三") + "|12.5|anything\r\n")),
              QStringList({"-|000101|6222001|张三|12.50|1"}));

    try {
        // The bad line is number 4, not 3: the text before it holds two data lines and a blank
        // one, and blank lines are counted so that the number matches what an editor shows.
        ParseReturnFile(DebitFormat::Postal, postal + postalLine("05", "000103", "1", "x", "12,5", "V"));
        FAIL() << "a bad amount was read";
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), "第4行的金额不是数字：12,5");
    }
}

// Guards against damaged return lines posted as refusals (a row the bank did debit would be sent
// again and paid twice): a line of the wrong length, a field that is not what its place holds,
// a result that is none of the layout's values refuses the whole file, naming the line.
TEST(ReturnReaders, DamagedLinesRefuseTheWholeFile)
{
    const QByteArray postal = postalLine("05", "000101", "6222001", "张三", "12.50", "V") + "\r\n";
    QByteArray abcHead;
    for (int i = 0; i < 8; ++i)
        abcHead += "bank header\r\n";
    const QByteArray abc = abcLine("05", "000101", "张三", "6222001", "12.50", "0000");
    const QByteArray coop = "1000101|6222001|" + g("张三") + "|12.50|0000|\r\n";
    const QByteArray icbc = icbcLine("", "000", "6222001", "1250", "张三", "000101");
    const QByteArray ccb = ccbLine("6222001", "张三", "12.50", "000101", "成功扣款");
    // Three of the four bytes: one whole character and the first half of the next, as left by a
    // transfer that broke off.
    const QByteArray half = g("成功").left(3); // cut inside 功
    // A null message marks cases whose text would quote bytes that are not valid GBK or a very
    // long field; for these only the kind of complaint is checked.
    struct Case {
        DebitFormat format; // Ccb with success = true: the success-only file
        bool success;
        QByteArray content;
        const char* message;
    };
    // Each case spoils one thing in an otherwise good file. The ones with a good line first show
    // that the reported number is that of the damaged line and that the good line does not rescue
    // the file. Length errors run both ways, 50 and 48 bytes against 49, and a cut last line
    // without a line end is caught as well. The 41-byte name is one more than the 40 its column
    // holds.
    const Case cases[] = {
        {DebitFormat::Postal, false, postal.chopped(2) + " \r\n", "第1行的长度是50字节，应为49字节"},
        {DebitFormat::Postal, false, postal + postal.left(48) + "\r\n", "第2行的长度是48字节，应为49字节"},
        {DebitFormat::Boc, false, postal + postal.left(48), "第2行的长度是48字节，应为49字节"},
        {DebitFormat::Postal, false, postalLine("05", "      ", "6222001", "张三", "12.50", "V"), "第1行的水表编号不对："},
        {DebitFormat::Postal, false, postalLine("05", "000101", "6222001", "张三", "12.50", "\x01"), "第1行的扣款结果不对：\x01"},
        {DebitFormat::Postal, false, postalLine("05", "000101", "62220\x01", "张三", "12.50", "V"), "第1行的账号不对：62220\x01"},
        {DebitFormat::Abc, false, abcHead + abc.left(260) + "\r\n", "第9行的长度是260字节，应为261字节"},
        {DebitFormat::Abc, false, abcHead + abc + abc.left(100), "第10行的长度是100字节，应为261字节"},
        {DebitFormat::Abc, false, abcHead + abcLine("05", "000101", "张三", "6222001", "12.50", "    "), "第9行的扣款结果不对："},
        {DebitFormat::Coop, false, coop.left(coop.size() - 3) + "\r\n", "第1行应有4栏，每栏以“|”结束"},
        {DebitFormat::Coop, false, "1000101|6222001|" + g("张三") + "|12.50| |\r\n", "第1行的扣款结果不对："},
        {DebitFormat::Coop, false, "1000101|6222001|" + g("张三").chopped(1) + "|12.50|0000|\r\n", nullptr},
        {DebitFormat::Coop, false, "2000101|6222001|a|12.50|0000|\r\n", "第1行的第1栏（“1”加水表编号）不对：2000101|"},
        {DebitFormat::Icbc, false, icbc + icbcLine("", "0 0", "6222000", "50", "李四", "000102"), "第2行的扣款结果不对：0 0"},
        {DebitFormat::Icbc, false, icbcLine("", "000", "6222001", "12x5", "张三", "000101"), "第1行的金额不是数字：00000000000012x5"},
        {DebitFormat::Ccb, false, ccb + ccb.left(ccb.indexOf(g("成功"))) + half, nullptr},
        {DebitFormat::Ccb, false, ccb.left(ccb.indexOf(g("成功"))) + g("成") + "\r\n", "第1行的扣款结果不对：成"},
        {DebitFormat::Ccb, false, ccb.left(ccb.lastIndexOf('|')) + "\r\n", "第1行应有7栏（以“|”分隔），实有6栏"},
        {DebitFormat::Ccb, false, ccbLine("6222001", "张三", "12.50", "000101", "成功").replace("2015-09-05", "d"), "第1行的日期不对：d"},
        {DebitFormat::Ccb, true, "000101|6222001|" + g("张三") + "\r\n", "第1行应有4栏，每栏以“|”结束"},
        {DebitFormat::Ccb, true, "000101|6222001|" + QByteArray(41, 'a') + "|12.50|\r\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        try {
            if (c.success)
                ParseCcbSuccessFile(c.content);
            else
                ParseReturnFile(c.format, c.content);
            ADD_FAILURE() << "a damaged file was read";
        } catch (const UserError& e) {
            // The message is compared whole where it is known. Otherwise it must name the holder
            // or the result as the wrong field, so a refusal for some unrelated reason still fails
            // the test.
            if (c.message)
                EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
            else
                EXPECT_TRUE(e.message().contains("的户名不对") || e.message().contains("的扣款结果不对")) << e.message().toStdString();
        }
    }
}

// Guards against a damaged return file crashing the reader instead of giving its message.
TEST(ReturnReaders, DamagedFilesGiveMessagesOnly)
{
    // A fixed seed makes each run produce the same files, so a crash can be repeated. The shift
    // drops the low bits, which in a generator of this kind repeat after short periods.
    std::uint64_t seed = 7;
    const auto next = [&seed] { seed = seed * 6364136223846793005ull + 1442695040888963407ull; return unsigned(seed >> 33); };
    const QByteArray alphabet = QByteArray("0123456789 |-.Vv\r\n") + g("成功交易该户");
    for (int round = 0; round < 300; ++round) {
        QByteArray content;
        const int size = int(next() % 700);
        // About one byte in four is arbitrary and the rest come from characters the layouts use,
        // so that some content gets past the first checks. Chinese text is drawn byte by byte,
        // which gives plenty of halved characters.
        for (int i = 0; i < size; ++i)
            content += (next() % 4 == 0) ? char(next() % 256) : alphabet[int(next() % alphabet.size())];
        for (DebitFormat f : {DebitFormat::Postal, DebitFormat::Boc, DebitFormat::Abc, DebitFormat::Coop, DebitFormat::Icbc,
                              DebitFormat::Ccb}) {
            // A UserError is an accepted outcome, and so is a normal return. Any other exception
            // leaves the loop and fails the test.
            try {
                ParseReturnFile(f, content);
            } catch (const UserError&) {
            }
        }
        try {
            ParseCcbSuccessFile(content);
        } catch (const UserError&) {
        }
    }
}

// Guards against a copied path leaving the folder "fk".
TEST(ReturnReaders, CopiesStayInsideFk)
{
    ScopedProgramFolder folder;
    QDir(folder.path()).mkpath("bank");
    writeFile(folder.file("bank/wk.txt"), "x");
    // With false only the file name is kept, directly under fk. With true, as below, the source's
    // folders are rebuilt under fk, so files of the same name from different folders do not
    // collide.
    EXPECT_EQ(CopyReturnFile(folder.file("bank/wk.txt"), false), folder.file("fk/wk.txt"));
    const QString kept = CopyReturnFile(folder.file("bank/wk.txt"), true);
    EXPECT_TRUE(kept.startsWith(folder.file("fk/")) && kept.endsWith("/bank/wk.txt")) << kept.toStdString();
    EXPECT_EQ(readFile(kept), QByteArray("x"));
    // The parent steps would climb out of fk if they were copied into the target path. The source
    // exists once they are resolved, so the refusal is due to the path and not to a missing file.
    EXPECT_THROW(CopyReturnFile("/../../.." + folder.file("bank/wk.txt"), true), UserError);
    EXPECT_THROW(CopyReturnFile(folder.file("bank/none.txt"), false), UserError);
}

// Seven bills, of which 000101 to 000104 wait for the bank: SFBZ 6, department 2, payment method
// 1. The other three each differ in exactly one of these, so a test can tell which condition kept
// a bill from being posted.
class ReturnPostingTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The tests compare the whole table, so it may hold only the bills added here.
        db().exec("delete from sf");
        bill("000101", 12.5);
        bill("000102", 12.0);
        bill("000103", 30.0);
        bill("000104", 5.0);
        bill("000105", 8.0, {{"SFBZ", 1}});
        bill("000106", 8.0, {{"BMDM", "3"}});
        bill("000107", 8.0, {{"SKFS", 2}});
    }

    void bill(const QString& sbbh, double ssje, const QVariantMap& more = {})
    {
        QVariantMap v{{"SBBH", sbbh}, {"SSJE", ssje}, {"SKFS", 1}, {"SFBZ", 6}, {"BMDM", "2"}, {"KHYH", "301"},
                      {"YHMC", "户" + sbbh}, {"KHQC", "张三"}, {"YHZH", "6222" + sbbh}, {"CPH", 8}, {"XLBH", 5}, {"WSF", 1.5}};
        // Entries in more replace the defaults under the same key. Map keys are case-sensitive, so
        // a column must be written in capitals as above or it would be added a second time.
        for (auto it = more.begin(); it != more.end(); ++it)
            v[it.key()] = it.value();
        insertRow(db(), "sf", v);
    }

    static ReturnRow row(const QString& sbbh, const char* amount, const char* zzbz)
    {
        // Route, account and name stay unset: the posting tests identify a bill by its meter
        // number and compare only the amount.
        ReturnRow r;
        r.sbbh = sbbh;
        r.ssje = *Money::parse(QString::fromLatin1(amount), Rounding::HalfAwayFromZero);
        r.zzbz = zzbz;
        return r;
    }

    // Department 2 matches most of the bills, 100 is the bank code that goes into the journal, the
    // date becomes SFRQ, and 9 selects the journal table yhht9 that journal() reads. Change the 9
    // only together with that query.
    PostingContext context() const { return {"2", "100", QDate(2015, 9, 5), 9, {}}; }
    QStringList states() { return column(db(), "select SBBH, SFBZ, ZZBZ, CPH, BEZU from sf order by SBBH"); }
    QStringList journal()
    {
        return column(db(), "select SBBH, SSJE, SFBZ, KHYH, ZZBZ, BMDM, YHMC, WSF from yhht9 order by SBBH");
    }
};

// Guards against paying a row that is not waiting for the bank, a refusal undoing a payment,
// a paid row without its journal row, and a second posting of the same file paying again.
TEST_P(ReturnPostingTest, PostsWaitingRowsOnceWithTheirJournalRows)
{
    // One good payment, one refusal, a paid bill returned with both marks, and three meters that
    // are of another department, of another payment method or unknown.
    const QList<ReturnRow> rows = {row("000101", "12.5", "1"), row("000102", "12", "0"), row("000105", "8", "1"),
                                   row("000105", "8", "0"), row("000106", "8", "1"), row("000107", "8", "1"),
                                   row("000999", "1", "1")};
    const PostingResult first = PostBankReturn(db(), rows, PostingKind::Standard, context());
    EXPECT_EQ(first.paid, 1);
    EXPECT_EQ(first.refused, 1);
    // Both lines of 000105 are reported, once per line and not once per meter. The last three
    // meters are passed over without being named or counted.
    EXPECT_EQ(first.skipped, QStringList({"000105", "000105"}));
    EXPECT_TRUE(first.mismatch.isEmpty());
    // A payment takes SFBZ from 6 to 1 with mark V, a refusal takes it to 0 with X. The already
    // paid 000105 keeps its 1 although its second line says refused.
    const QStringList after = {"000101|1|V|8|NULL", "000102|0|X|8|NULL", "000103|6|NULL|8|NULL", "000104|6|NULL|8|NULL",
                               "000105|1|NULL|8|NULL", "000106|6|NULL|8|NULL", "000107|6|NULL|8|NULL"};
    EXPECT_EQ(states(), after);
    EXPECT_EQ(Db::toDate(db().scalar("select SFRQ from sf where SBBH='000101'")), QDate(2015, 9, 5));
    // The bank is 100 from the context, not the 301 on the bill, while name and fee come from the
    // bill. The refused row leaves no journal entry.
    EXPECT_EQ(journal(), QStringList({"000101|12.5|1|100|V|2|户000101|1.5"}));
    EXPECT_EQ(Db::toDate(db().scalar("select SFRQ from yhht9")), QDate(2015, 9, 5));

    const PostingResult second = PostBankReturn(db(), rows, PostingKind::Standard, context());
    EXPECT_EQ(second.paid, 0);
    EXPECT_EQ(second.refused, 0);
    // The refused 000102 is skipped too: its state is now 0, so it is no longer waiting and would
    // have to be sent to the bank again first.
    EXPECT_EQ(second.skipped, QStringList({"000101", "000102", "000105", "000105"}));
    EXPECT_EQ(states(), after);
    EXPECT_EQ(journal().size(), 1);
}

// Guards against a posting that goes on after an amount mismatch, or undoes the rows before it.
TEST_P(ReturnPostingTest, MismatchStopsAtItsRow)
{
    // 12.004 is taken as 12.00 and equals its bill, but 29.99 against 30.00 is a mismatch. The row
    // after it is correct, which shows that the posting stops there instead of passing over the
    // bad row.
    const PostingResult r = PostBankReturn(
        db(), {row("000101", "12.50", "1"), row("000102", "12.004", "1"), row("000103", "29.99", "1"), row("000104", "5", "1")},
        PostingKind::Standard, context());
    EXPECT_EQ(r.mismatch, "000103");
    EXPECT_EQ(r.paid, 2);
    // The two rows before the mismatch stay paid, each with its journal row, so the file can be
    // posted again later without paying them twice.
    EXPECT_EQ(states().mid(0, 4),
              QStringList({"000101|1|V|8|NULL", "000102|1|V|8|NULL", "000103|6|NULL|8|NULL", "000104|6|NULL|8|NULL"}));
    EXPECT_EQ(journal().size(), 2);
}

// Guards against the construction bank's reasons and cleared marks going astray, and against its
// success-only file missing rows of other departments.
TEST_P(ReturnPostingTest, ConstructionBankReasonsAndSuccessFile)
{
    // One row for each mark. This kind also empties CPH, which the standard posting leaves at 8,
    // and writes a reason to BEZU: mark 0 gives insufficient balance, while 2 and 3 both give
    // account closed.
    PostBankReturn(db(), {row("000101", "12.5", "1"), row("000102", "12", "0"), row("000103", "30", "2"), row("000104", "5", "3")},
                   PostingKind::Ccb, context());
    EXPECT_EQ(states().mid(0, 4), QStringList({"000101|1|V|NULL|NULL", "000102|0|X|NULL|余额不足！",
                                               "000103|0|X|NULL|该户已销户！", "000104|0|X|NULL|该户已销户！"}));

    // Puts all the bills back to waiting and sets CPH to 8 again, so that its clearing by the
    // second posting can be seen. Department and payment method stay as they were, which the next
    // check depends on.
    db().exec("update sf set KHYH='110', SFBZ=6, CPH=8");
    db().exec("delete from yhht9");
    // The returned amounts are 1 while the bills are 8, so both would stop at a mismatch if this
    // kind compared amounts.
    const PostingResult r = PostBankReturn(db(), {row("000106", "1", "1"), row("000107", "1", "1"), row("000999", "1", "1")},
                                           PostingKind::CcbSuccess, context());
    EXPECT_EQ(r.paid, 2); // other department and other payment method too; no amount check
    EXPECT_EQ(column(db(), "select SBBH, SFBZ, CPH from sf where SFBZ=1 order by SBBH"),
              QStringList({"000106|1|NULL", "000107|1|NULL"}));
    EXPECT_EQ(journal().size(), 2);
}

// Guards against two workstations posting the same file at the same moment paying a row twice.
TEST_P(ReturnPostingTest, TwoWorkstationsPostingTheSameFilePayEachRowOnce)
{
    const QList<ReturnRow> rows = {row("000101", "12.5", "1"), row("000102", "12", "1"), row("000103", "30", "1"),
                                   row("000104", "5", "0")};
    // Whether the two postings overlap depends on thread timing, so one pass proves little;
    // repeating it gives a double payment more chances to appear.
    for (int round = 0; round < 20; ++round) {
        // CPH needs no reset because the standard posting does not touch it.
        db().exec("update sf set SFBZ=6, ZZBZ=NULL where SBBH in ('000101','000102','000103','000104')");
        db().exec("delete from yhht9");
        int paid[2] = {0, 0};
        QString errors[2];
        std::thread t[2];
        for (int i = 0; i < 2; ++i)
            t[i] = std::thread([&, i] {
                try {
                    // Each thread opens its own connection: a Qt database connection may be used
                    // only in the thread that created it, and two connections are also what two
                    // workstations would have.
                    Db own(settings());
                    // Each thread writes only its own array element, so no lock is needed.
                    paid[i] = PostBankReturn(own, rows, PostingKind::Standard, context()).paid;
                } catch (const UserError& e) {
                    // An exception that leaves a thread's function ends the whole program, so the
                    // message is kept and checked after the joins.
                    errors[i] = e.message();
                }
            });
        t[0].join();
        t[1].join();
        ASSERT_TRUE(errors[0].isEmpty() && errors[1].isEmpty()) << errors[0].toStdString() << errors[1].toStdString();
        // Which thread gets a row is open, so only the sum is fixed: three paid rows whether they
        // fall 3 and 0 or 2 and 1. Both threads must finish without an error; the loser of a race
        // skips the row.
        EXPECT_EQ(paid[0] + paid[1], 3);
        EXPECT_EQ(journal().size(), 3);
        EXPECT_EQ(states().mid(0, 4),
                  QStringList({"000101|1|V|8|NULL", "000102|1|V|8|NULL", "000103|1|V|8|NULL", "000104|0|X|8|NULL"}));
    }
}

// Guards against a holder name of its column's full width (40) stopping a whole return file:
// the work table was narrower than the bill rows it copies.
TEST_P(ReturnPostingTest, WorkTableTakesHolderNamesOfFullWidth)
{
    ReturnRow r = row("000101", "12.5", "1");
    // Forty Chinese characters take 80 bytes in GBK, more than a fixed-width bank file could
    // carry, so the row is stored directly instead of passing through a reader.
    r.khmc = QString(40, QChar(0x4e00));
    r.yhzh = QString(30, '6');
    StoreReturnRows(db(), {r});
    EXPECT_EQ(db().scalar("select KHMC from zhsj").toString(), r.khmc);
}

// The window along its main path: a postal return file read, shown and posted; the
// construction bank's success-only file.
TEST_P(ReturnPostingTest, WindowReadsShowsAndPosts)
{
    FileFolders files;
    // The date decides the journal table: September leads to yhht9, which the checks below read.
    ScopedClock clock(QDateTime(QDate(2015, 9, 5), QTime(11, 0)));
    // The window turns the bank's name into its code, 301 or 110, and takes ZRYH as the bank for
    // the journal: 100 here, 120 for the other one.
    insertRow(db(), "BANKCODE", {{"CODE", "301"}, {"BANKNAME", "邮政储蓄银行"}, {"ZRYH", "100"}, {"SM", "银行划款"}});
    insertRow(db(), "BANKCODE", {{"CODE", "110"}, {"BANKNAME", "中国建设银行"}, {"ZRYH", "120"}, {"SM", "银行划款"}});
    // The first account uses all 18 bytes of its field, which the later check of the column width
    // needs. The X on the second line makes it a refusal.
    writeFile(files.file("YZ150905.TXT"), postalLine("05", "000101", "622200000000000101", "张三", "12.50", "V") + "\r\n"
                                              + postalLine("05", "000102", "6222000102", "张三", "12.00", "X") + "\r\n");
    // Has to exist before the window and outlive it. Its department code 2 is the one the waiting
    // bills belong to.
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    TForm22 w;
    w.findChild<QLineEdit*>("Edit1")->setText(files.file("YZ150905.TXT"));
    QTest::mouseClick(w.findChild<QPushButton*>("TeThemeButton1"), Qt::LeftButton);
    // No bank has been chosen yet, so the click ends in this one message and the file is not read.
    EXPECT_EQ(prompter->texts(), QStringList({"请从列表中选择银行！"}));

    prompter->shown.clear();
    w.findChild<QComboBox*>("ComboBox1")->setCurrentText("邮政储蓄银行");
    QTest::mouseClick(w.findChild<QPushButton*>("TeThemeButton1"), Qt::LeftButton);
    EXPECT_EQ(prompter->texts(), QStringList({"选择确认进行数据回填或取消退出！", "数据处理完毕！"}));
    // Labels 7 and 9 show the count and sum of all rows read, 12.50 + 12.00 = 24.50. Labels 8 and
    // 10 show the same for the debited ones, here a single row.
    EXPECT_EQ(w.findChild<QLabel*>("Label7")->text(), "2");
    EXPECT_EQ(w.findChild<QLabel*>("Label9")->text(), "24.50");
    EXPECT_EQ(w.findChild<QLabel*>("Label8")->text(), "1");
    EXPECT_EQ(w.findChild<QLabel*>("Label10")->text(), "12.50");
    // The account column shows the whole account (it was cut to "622200000000…").
    auto* grid = w.findChild<QTableWidget*>("DBGrid1");
    // The window is shown and its events are processed before measuring, so that the column has
    // its final width.
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(grid->item(0, 2)->text(), "622200000000000101");
    EXPECT_GE(grid->columnWidth(2), grid->fontMetrics().horizontalAdvance("622200000000000101"));
    EXPECT_TRUE(QFile::exists(files.file("fk/YZ150905.TXT")));
    EXPECT_EQ(column(db(), "select SBBH, ZZBZ, XLBH from zhsj order by SBBH"), QStringList({"000101|1|5", "000102|0|5"}));
    EXPECT_EQ(states().mid(0, 2), QStringList({"000101|1|V|8|NULL", "000102|0|X|8|NULL"}));
    EXPECT_EQ(journal(), QStringList({"000101|12.5|1|100|V|2|户000101|1.5"}));

    // The same file again: nothing is paid twice, and one message says what was posted and what not.
    prompter->shown.clear();
    // The file's sums are right and the bank is still selected, so only the state of the bills,
    // now 1 and 0, keeps them from being posted again.
    QTest::mouseClick(w.findChild<QPushButton*>("TeThemeButton1"), Qt::LeftButton);
    EXPECT_EQ(prompter->texts(), QStringList({"选择确认进行数据回填或取消退出！",
                                              "数据处理完毕：回填0户（扣款成功0户，未扣款0户）。\n"
                                              "以下2户已不在送银行划款状态，未回填：\n000101、000102"}));
    EXPECT_EQ(journal().size(), 1);

    // A damaged file is refused whole before anything is read into zhsj or posted.
    db().exec("update sf set SFBZ=6, ZZBZ=NULL where SBBH='000102'");
    // The first line is complete and its bill is waiting again, so a reader that worked line by
    // line would pay it. The second is cut to 48 bytes, which must stop the whole file.
    writeFile(files.file("YZ150905.TXT"), postalLine("05", "000102", "6222000102", "张三", "12.00", "V") + "\r\n"
                                              + postalLine("05", "000104", "6222000104", "张三", "5.00", "V").left(48));
    prompter->shown.clear();
    QTest::mouseClick(w.findChild<QPushButton*>("TeThemeButton1"), Qt::LeftButton);
    EXPECT_EQ(prompter->texts(), QStringList({"回盘文件有误，整个文件没有回填：\n第2行的长度是48字节，应为49字节"}));
    // The work table still holds the two rows of the earlier file; if the damaged one had been
    // loaded, it would not.
    EXPECT_EQ(column(db(), "select SBBH from zhsj order by SBBH"), QStringList({"000101", "000102"}));
    EXPECT_EQ(states()[1], "000102|6|NULL|8|NULL");
    EXPECT_EQ(journal().size(), 1);

    // Success-only file of the construction bank; the copy keeps its folders.
    db().exec("update sf set KHYH='110' where SBBH='000103'");
    QDir(files.folder.path()).mkpath("ccb");
    // This layout starts with the meter number and has no result field. The bill was moved to bank
    // 110 above to match the bank selected next.
    writeFile(files.file("ccb/wk.txt"), "000103|6222000103|" + g("张三") + "|30.00|\r\n");
    w.findChild<QComboBox*>("ComboBox1")->setCurrentText("中国建设银行");
    w.findChild<QLineEdit*>("Edit1")->setText(files.file("ccb/wk.txt"));
    prompter->shown.clear();
    // The success-only file has its own button, since its layout differs from the construction
    // bank's full return file.
    QTest::mouseClick(w.findChild<QPushButton*>("Button2"), Qt::LeftButton);
    EXPECT_EQ(prompter->texts(), QStringList({"选择确认进行数据回填或取消退出！", "数据处理完毕！"}));
    // CPH is emptied as in the direct posting of this kind, and the bill is marked paid.
    EXPECT_EQ(states()[2], "000103|1|V|NULL|NULL");
    EXPECT_EQ(column(db(), "select KHYH from yhht9 where SBBH='000103'"), QStringList({"120"}));
}

RAVIK_DB_TEST_SUITE(ReturnPostingTest);

} // namespace
} // namespace ravik::test
