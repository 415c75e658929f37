// The template engine: reading the .FR3 format, filling objects, variables and datasets,
// laying out bands and pages, and writing PDF files.
#include "core/report/print_capture.h"
#include "core/report/report.h"
#include "core/report/report_engine.h"
#include "core/report/report_template.h"
#include "core/text/figures.h"
#include "tests/support/fixtures.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravik;
using namespace ravik::report;

namespace {

QByteArray page(const QString& bands, const QString& extraAttributes = {})
{
    return (QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="4.7.9" ScriptText.Text="begin&#13;&#10;end.">
  <Variables>
    <item Name=" 分类"/>
    <item Name="默认标题" Value="'模板里的标题'"/>
  </Variables>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10" %1>
%2
  </TfrxReportPage>
</TfrxReport>
)").arg(extraAttributes, bands)).toUtf8();
}

ReportDataset rows(const QStringList& columns, const QList<QVariantList>& values)
{
    ReportDataset ds(columns);
    for (const auto& v : values)
        ds.addRow(v);
    return ds;
}

// The template with two rows in every dataset it names, each field holding a long value of its
// kind: a 19-digit account, long names, addresses and bank names, amounts in the millions.
Report withLongSamples(const QByteArray& xml)
{
    static const QHash<QString, QVariant> samples{
        {"YHZH", "6222021234567890123"}, {"ZRZH", "6222021234567890123"},
        {"YHMC", "晴川镇供水设备安装有限公司"}, {"KHQC", "晴川镇供水设备安装有限公司"},
        {"YHDZ", "晴川镇幸福路东段128号3栋"}, {"BANKNAME", "中国农业银行晴川支行"}, {"ZYYH", "中国农业银行晴川支行"},
        {"BM", "晴川收费所"}, {"SM", "晴川收费所"}, {"SFFS", "委邮托收"}, {"WSFX", "卫生费滞纳金"},
        {"SZHY", "行政事业单位"}, {"CBY", "王小五"}, {"WYDH", "20261201"}, {"YSXZ", "1"}, {"XLBH", 14},
        {"SBBH", "123456"}, {"YHBH", "123456789"}, {"ZRYH", "110"}, {"CODE", "110"}, {"IIN", "1"}, {"SH", "12"},
        {"CBRQ", QDate(2026, 12, 17)}, {"SFRQ", QDate(2026, 12, 17)}};
    const auto sample = [](const QString& field) -> QVariant {
        if (samples.contains(field))
            return samples.value(field);
        switch (figureOfColumn(field)) {
        case Figure::Money:
            return 1234567.89;
        case Figure::Volume:
            return 123456.5;
        case Figure::Price:
            return 2.345;
        case Figure::Count:
            return 12345.0;
        }
        return {};
    };
    static const QRegularExpression field(QStringLiteral("\\[<?([^.\\[\\]]+)\\.\"([^\"]+)\">?\\]"));
    Report r = Report::fromXml(xml);
    const auto t = ReportTemplate::parse(xml);
    if (!t)
        return r;
    QMap<QString, QStringList> fields; // dataset -> fields
    for (const TemplateNode* v : t->views())
        for (auto it = field.globalMatch(v->memoText()); it.hasNext();) {
            const auto m = it.next();
            if (!fields[m.captured(1)].contains(m.captured(2).toUpper()))
                fields[m.captured(1)] << m.captured(2).toUpper();
        }
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        QVariantList row;
        for (const QString& name : it.value())
            row << sample(name);
        r.addDataset(it.key(), rows(it.value(), {row, row}));
    }
    return r;
}

const CapturedDocument& previewed(Report& r)
{
    PrintCapture::clear();
    r.preview();
    return PrintCapture::documents().last();
}

} // namespace

// Numbers in templates written on machines with a decimal comma must read as the same value.
TEST(ReportNumbers, AcceptsDecimalCommaAndPoint)
{
    const struct {
        const char* text;
        double value;
        bool ok;
    } cases[] = {{"7,55906", 7.55906, true}, {"7.55906", 7.55906, true}, {"-13", -13, true},
                 {" 100 ", 100, true}, {"", 0, false}, {"abc", 0, false}};
    for (const auto& c : cases) {
        bool ok = false;
        EXPECT_NEAR(parseNumber(QString::fromUtf8(c.text), 0, &ok), c.value, 1e-9) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    EXPECT_EQ(formatNumber(54.646000000000001), "54.646");
    EXPECT_EQ(formatNumber(7.55906, true), "7,55906");
    EXPECT_EQ(formatNumber(-0.000001), "0");
}

// Code names objects in lower case ("memo1") while templates spell them Memo1.
TEST(ReportEngine, FindsObjectsWithoutRegardToCaseAndReadsTheirPlaces)
{
    Report r = Report::fromXml(page(R"(
    <TfrxReportTitle Name="ReportTitle1" Height="100" Top="0" Width="718">
      <TfrxMemoView Name="Memo1" Left="7,55906" Top="3,77953" Width="100" Height="20" Text="原文"/>
    </TfrxReportTitle>)"));
    ASSERT_TRUE(r.exists());
    ASSERT_NE(r.object("memo1"), nullptr);
    EXPECT_NEAR(r.object("MEMO1")->number("Left"), 7.55906, 1e-9);
    EXPECT_TRUE(r.setText("memo1", "新文本"));
    EXPECT_EQ(r.text("Memo1"), "新文本");
    EXPECT_FALSE(r.setText("memo2", "x"));

    ScopedPrintCapture capture;
    const CapturedDocument& d = previewed(r);
    ASSERT_EQ(d.pages.size(), 1);
    const CapturedText* t = d.pages[0].find("memo1");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text, "新文本");
    // Paper position: left margin 10 mm plus the object's own Left; top margin plus Top.
    EXPECT_NEAR(t->rect.left(), 10 * kPixelsPerMm + 7.55906, 1e-6);
    EXPECT_NEAR(t->rect.top(), 10 * kPixelsPerMm + 3.77953, 1e-6);
}

// Moving an object by repeated steps must add up exactly as the numbers say.
TEST(ReportEngine, MovingMemo20UpTwiceFromTop100LeavesIt54646)
{
    Report r = Report::fromXml(page(R"(
    <TfrxReportTitle Name="ReportTitle1" Height="300" Top="0" Width="718">
      <TfrxMemoView Name="Memo20" Left="10" Top="100" Width="100" Height="20" Text="x"/>
      <TfrxMemoView Name="Memo21" Left="10" Top="100,5" Width="100" Height="20" Text="y"/>
    </TfrxReportTitle>)"));
    for (const char* name : {"memo20", "memo21"}) {
        r.moveBy(name, 0, -22.677);
        r.moveBy(name, 0, -22.677);
    }
    EXPECT_NEAR(r.object("memo20")->number("Top"), 54.646, 1e-9);
    EXPECT_EQ(r.object("memo20")->attr("Top"), "54.646");
    // An attribute written with a decimal comma keeps it.
    EXPECT_EQ(r.object("memo21")->attr("Top"), "55,146");
}

// "[报表标题]" is answered by the caller; values set directly come first, then the
// callback, then the template's own declared value; an unknown name prints nothing.
TEST(ReportEngine, AnswersVariablesFromCallbackAndTemplate)
{
    Report r = Report::fromXml(page(R"(
    <TfrxReportTitle Name="ReportTitle1" Height="200" Top="0" Width="718">
      <TfrxMemoView Name="Memo1" Left="0" Top="0" Width="300" Height="20" Text="[报表标题]"/>
      <TfrxMemoView Name="Memo2" Left="0" Top="20" Width="300" Height="20" Text="标题：[默认标题]，单位：[单位]。"/>
      <TfrxMemoView Name="Memo3" Left="0" Top="40" Width="300" Height="20" Text="[未知变量]|[Page#]/[TotalPages#]"/>
      <TfrxMemoView Name="Memo4" Left="0" Top="60" Width="300" Height="20" AllowExpressions="False" Text="[报表标题]"/>
    </TfrxReportTitle>)"));
    QStringList asked;
    r.setVariableHandler([&](const QString& name) -> std::optional<QString> {
        asked << name;
        if (name == QStringLiteral("报表标题"))
            return QStringLiteral("银行资料明细表");
        if (name == QStringLiteral("单位"))
            return QStringLiteral("回调单位");
        return std::nullopt;
    });
    r.setVariable("单位", "直接设定");

    ScopedPrintCapture capture;
    const CapturedDocument& d = previewed(r);
    EXPECT_EQ(d.text("memo1"), "银行资料明细表");
    EXPECT_EQ(d.text("memo2"), "标题：模板里的标题，单位：直接设定。");
    EXPECT_EQ(d.text("memo3"), "|1/1");
    EXPECT_EQ(d.text("memo4"), "[报表标题]");
    EXPECT_TRUE(asked.contains("报表标题"));
}

// A data band prints once per dataset row, each with that row's values, one below the other;
// field names match whatever case the back end reports them in.
TEST(ReportEngine, DataBandPrintsOneBandPerRow)
{
    Report r = Report::fromXml(page(R"(
    <TfrxMasterData Name="MasterData1" Height="22,67718" Top="100" Width="718" DataSet="frxDBDataset1" DataSetName="frxDBDataset1" RowCount="0">
      <TfrxMemoView Name="Memo7" Left="0" Top="0" Width="100" Height="20" Text="[frxDBDataset1.&#34;CODE&#34;]"/>
      <TfrxMemoView Name="Memo8" Left="100" Top="0" Width="200" Height="20" Text="[&lt;frxDBDataset1.&#34;BankName&#34;&gt;]-[Line#]"/>
      <TfrxMemoView Name="Memo9" Left="300" Top="0" Width="100" Height="20" DisplayFormat.FormatStr="%2.2f" DisplayFormat.Kind="fkNumeric" Text="[frxDBDataset1.&#34;SFDJ&#34;]"/>
    </TfrxMasterData>)"));
    r.addDataset("FRXDBDATASET1", rows({"code", "bankname", "sfdj"},
                                       {{"110", "工商银行", 2.675}, {"666", "农业银行", 1.0}, {"777", "建设银行", QVariant()}}));

    ScopedPrintCapture capture;
    const CapturedDocument& d = previewed(r);
    ASSERT_EQ(d.pages.size(), 1);
    QStringList codes, names, prices;
    QList<double> tops;
    for (const CapturedText& t : d.pages[0].texts) {
        if (t.name == "Memo7") {
            codes << t.text;
            tops << t.rect.top();
        }
        if (t.name == "Memo8")
            names << t.text;
        if (t.name == "Memo9")
            prices << t.text;
    }
    EXPECT_EQ(codes, QStringList({"110", "666", "777"}));
    EXPECT_EQ(names, QStringList({"工商银行-1", "农业银行-2", "建设银行-3"}));
    EXPECT_EQ(prices, QStringList({"2.68", "1.00", ""}));
    ASSERT_EQ(tops.size(), 3);
    EXPECT_NEAR(tops[1] - tops[0], 22.67718, 1e-6);
    EXPECT_NEAR(tops[2] - tops[1], 22.67718, 1e-6);
    const auto printed = d.rows();
    ASSERT_EQ(printed.size(), 3);
    EXPECT_EQ(printed[2].dataset, "frxDBDataset1");
    EXPECT_EQ(printed[2].values.value("code").toString(), "777");
}

// A list longer than a page continues on new pages with the page header, the reprinted
// column header and the page footer on each, and loses no row.
TEST(ReportEngine, LongListBreaksPages)
{
    Report r = Report::fromXml(page(R"(
    <TfrxPageHeader Name="PageHeader1" Height="30" Top="0" Width="718">
      <TfrxMemoView Name="Memo1" Left="0" Top="0" Width="300" Height="20" Text="页眉"/>
    </TfrxPageHeader>
    <TfrxHeader Name="Header1" Height="20" Top="40" Width="718" ReprintOnNewPage="True">
      <TfrxMemoView Name="Memo2" Left="0" Top="0" Width="300" Height="20" Text="列标题"/>
    </TfrxHeader>
    <TfrxMasterData Name="MasterData1" Height="100" Top="70" Width="718" DataSet="ds">
      <TfrxMemoView Name="Memo3" Left="0" Top="0" Width="300" Height="20" Text="[ds.&#34;N&#34;]"/>
    </TfrxMasterData>
    <TfrxFooter Name="Footer1" Height="20" Top="180" Width="718">
      <TfrxMemoView Name="Memo4" Left="0" Top="0" Width="300" Height="20" Text="合计"/>
    </TfrxFooter>
    <TfrxPageFooter Name="PageFooter1" Height="25" Top="250" Width="718">
      <TfrxMemoView Name="Memo5" Left="0" Top="0" Width="300" Height="20" Text="第[Page#]页共[TotalPages#]页"/>
    </TfrxPageFooter>)"));
    // Printable height 277 mm = 1046.93 px; minus header 30, column header 20, footer 25:
    // 9 rows of 100 px fit on a page.
    ReportDataset ds({"N"});
    for (int i = 1; i <= 20; ++i)
        ds.addRow({i});
    r.addDataset("ds", ds);

    ScopedPrintCapture capture;
    const CapturedDocument& d = previewed(r);
    ASSERT_EQ(d.pages.size(), 3);
    QStringList all;
    const double pageBottom = (297 - 10) * kPixelsPerMm;
    for (int p = 0; p < d.pages.size(); ++p) {
        const CapturedPage& pg = d.pages[p];
        EXPECT_EQ(pg.text("memo1"), "页眉");
        EXPECT_EQ(pg.text("memo2"), "列标题");
        EXPECT_EQ(pg.text("memo5"), QStringLiteral("第%1页共3页").arg(p + 1));
        EXPECT_NEAR(pg.find("memo5")->rect.top(), pageBottom - 25, 1e-6);
        for (const CapturedText& t : pg.texts)
            if (t.name == "Memo3") {
                all << t.text;
                EXPECT_LE(t.rect.top() + 100, pageBottom - 25 + 1e-6);
            }
    }
    QStringList expected;
    for (int i = 1; i <= 20; ++i)
        expected << QString::number(i);
    EXPECT_EQ(all, expected);
    EXPECT_EQ(d.pages[0].rows.size(), 9);
    EXPECT_EQ(d.pages[2].text("memo4"), "合计");
    EXPECT_EQ(d.pages[0].text("memo4"), "");
}

// Texts carry line breaks and quotes as character references; a saved template keeps every
// element and attribute the engine does not know, and its numbers as written.
TEST(ReportEngine, SaveKeepsUnknownElementsAttributesAndEntities)
{
    const QByteArray xml = page(R"(
    <TfrxReportTitle Name="ReportTitle1" Height="100" Top="0" Width="718" Stretched="True">
      <TfrxMemoView Name="Memo1" Left="7,55906" Top="0" Width="300" Height="40" Highlight.Font.Color="255" Text="第一行&#13;&#10;&#34;第二行&#34; &amp; &lt;x&gt;"/>
      <TfrxBarCodeView Name="BarCode1" Left="0" Top="50" Width="100" Height="40" BarType="bcCode128" Expression="x"/>
      <TfrxMemoView Name="Memo2" Left="0" Top="50" Width="100" Height="20"><Formats><item/></Formats></TfrxMemoView>
    </TfrxReportTitle>)", R"(Columns="2" EndlessHeight="False")");
    Report r = Report::fromXml(xml);
    EXPECT_EQ(r.text("memo1"), "第一行\r\n\"第二行\" & <x>");
    r.setText("memo2", "新");

    Report again = Report::fromXml(r.model().toXml());
    ASSERT_TRUE(again.exists());
    EXPECT_EQ(again.text("memo1"), "第一行\r\n\"第二行\" & <x>");
    EXPECT_EQ(again.text("memo2"), "新");
    EXPECT_EQ(again.object("memo1")->attr("Highlight.Font.Color"), "255");
    EXPECT_EQ(again.object("memo1")->attr("Left"), "7,55906");
    ASSERT_NE(again.object("barcode1"), nullptr);
    EXPECT_EQ(again.object("barcode1")->attr("BarType"), "bcCode128");
    EXPECT_EQ(again.model().pages()[0]->attr("Columns"), "2");
    EXPECT_EQ(again.model().root().attr("ScriptText.Text"), "begin\r\nend.");
    EXPECT_EQ(again.object("memo2")->children.size(), 1u);
    EXPECT_EQ(again.model().variableValue("默认标题"), "'模板里的标题'");
    EXPECT_EQ(again.model().toXml(), r.model().toXml());
}

// A template written by a non-Unicode designer: plain texts in GBK, ".UTF8" texts in UTF-8.
TEST(ReportEngine, ReadsGbkTextsBesideUtf8Texts)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport><TfrxReportPage Name=\"Page1\">"
                     "<TfrxReportTitle Name=\"T\" Height=\"50\"><TfrxMemoView Name=\"Memo1\" Text=\"";
    xml += QByteArray::fromHex("d2f8d0d0"); // 银行 in GBK
    xml += "\"/><TfrxMemoView Name=\"Memo2\" Memo.UTF8=\"";
    xml += QStringLiteral("用水").toUtf8();
    xml += "\"/></TfrxReportTitle></TfrxReportPage></TfrxReport>";
    Report r = Report::fromXml(xml);
    ASSERT_TRUE(r.exists()) << r.loadError().toStdString();
    EXPECT_EQ(r.text("memo1"), "银行");
    EXPECT_EQ(r.text("memo2"), "用水");
}

// Fixed decimals round half away from zero on the decimal value, not on the binary double.
TEST(ReportEngine, FixedDecimalsRoundHalfAwayFromZero)
{
    const struct {
        double v;
        int decimals;
        bool thousands;
        const char* text;
    } cases[] = {{2.675, 2, false, "2.68"}, {-2.675, 2, false, "-2.68"}, {1.005, 2, false, "1.01"},
                 {0.004, 2, false, "0.00"}, {-0.004, 2, false, "0.00"}, {9.995, 2, false, "10.00"},
                 {1234567.5, 0, true, "1,234,568"}, {12.5, 2, true, "12.50"},
                 {0.35 * 3.5, 2, false, "1.23"}, // 1.2249999999999999 is the product of 0.35 and 3.5
                 {1234567.895, 2, true, "1,234,567.90"}, {2505.7200000000003, 2, false, "2505.72"}};
    for (const auto& c : cases)
        EXPECT_EQ(fixedDecimals(c.v, c.decimals, c.thousands), c.text) << c.v;
}

// A figure printed without a display format shows what its column holds, without the noise of a
// sum of doubles: a volume the decimals it has, an amount two decimals. A text too wide for its
// box prints smaller; one that does not fit even so says so.
TEST(ReportEngine, PlainFiguresPrintAsTheirColumnsHoldThem)
{
    Report r = Report::fromXml(page(R"(
    <TfrxMasterData Name="MasterData1" Height="20" Top="100" Width="718" DataSet="d" DataSetName="d" RowCount="0">
      <TfrxMemoView Name="Memo7" Left="0" Top="0" Width="100" Height="20" Text="[d.&#34;BYYS&#34;]"/>
      <TfrxMemoView Name="Memo8" Left="100" Top="0" Width="100" Height="20" Text="[d.&#34;SSJE&#34;]"/>
      <TfrxMemoView Name="Memo9" Left="200" Top="0" Width="40" Height="20" Text="[d.&#34;SSJE&#34;]"/>
      <TfrxMemoView Name="Memo10" Left="240" Top="0" Width="20" Height="20" Text="[d.&#34;SSJE&#34;]"/>
    </TfrxMasterData>)"));
    const QList<QVariantList> values{{2505.7200000000003, 2505.7200000000003}, {0.1 + 0.2, 0.1 + 0.2}, {145.5, 145.5}, {12.0, 12.0}};
    r.addDataset("d", rows({"BYYS", "SSJE"}, values));
    ScopedPrintCapture capture;
    QMap<QString, QStringList> shown;
    QMap<QString, QList<bool>> fits;
    for (const CapturedText& t : previewed(r).pages[0].texts) {
        shown[t.name] << t.text;
        fits[t.name] << t.fitsWidth;
    }
    EXPECT_EQ(shown["Memo7"], QStringList({"2505.72", "0.3", "145.5", "12"}));
    EXPECT_EQ(shown["Memo8"], QStringList({"2505.72", "0.30", "145.50", "12.00"}));
    EXPECT_EQ(fits["Memo8"], QList<bool>({true, true, true, true}));
    EXPECT_EQ(fits["Memo9"], QList<bool>({true, true, true, true})); // shrunk where 13 pixels are too wide
    EXPECT_EQ(fits["Memo10"].first(), false);                        // 2505.72 in 16 pixels: not even at 8
}

// Every shipped template: no two objects share a name (a name is looked up without regard to
// case, so a duplicate hides the second object from the code that fills it), and every amount
// it prints from a dataset prints through "0.00".
TEST(ReportTemplates, ShippedTemplatesHaveUniqueNamesAndPrintMoneyWithCents)
{
    const QString folder = qEnvironmentVariable("RAVIK_TEMPLATES");
    ASSERT_FALSE(folder.isEmpty());
    const QStringList files = QDir(folder).entryList({"*.FR3"}, QDir::Files);
    ASSERT_GE(files.size(), 25);
    static const QStringList money{"SSJE", "SFDJ", "YSDJ", "YSJE", "BYSF", "BNSF", "BYSSJE", "BNSSJE", "BNQFJE", "WNQFJE",
                                   "SNQFJE", "QBQFJE", "ZNJ", "CZF", "WSCLF", "WSCZNJ", "AQF", "AQZNJ", "WSF", "WSZNJ",
                                   "XFJE", "SF", "PWF", "JE", "YJSF", "WYTS", "YHKK", "SKFP", "HJ"};
    static const QRegularExpression field(QStringLiteral("^\\[<?[^.\\]]+\\.\"([^\"]+)\">?\\]$"));
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        QFile f(folder + "/" + file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QString error;
        const auto t = ReportTemplate::parse(f.readAll(), &error);
        ASSERT_TRUE(t) << error.toStdString();
        QStringList names;
        std::function<void(const TemplateNode&)> walk = [&](const TemplateNode& n) {
            if (n.tag.startsWith("Tfrx") && !n.name().isEmpty())
                names << n.name().toLower();
            for (const auto& c : n.children)
                walk(*c);
        };
        walk(t->root());
        for (const QString& n : names)
            EXPECT_EQ(names.count(n), 1) << n.toStdString();
        for (const TemplateNode* v : t->views()) {
            const auto m = field.match(v->memoText().trimmed());
            if (!m.hasMatch() || !money.contains(m.captured(1).toUpper()))
                continue;
            EXPECT_EQ(v->attr("DisplayFormat.Kind"), "fkNumeric") << v->name().toStdString();
            EXPECT_TRUE(QStringList({"0.00", "%2.2f", "#0.00"}).contains(v->attr("DisplayFormat.FormatStr"))) << v->name().toStdString();
        }
    }
}

// Every shipped template shows every text whole: its headings, and long values in its rows (a
// 19-digit account, long names, addresses and bank names, amounts in the millions) each fit
// their box on one line or in the lines its height holds, shrunk where the template has no room
// but never below 8 pixels.
TEST(ReportTemplates, ShippedTemplatesShowEveryTextWhole)
{
    const QString folder = qEnvironmentVariable("RAVIK_TEMPLATES");
    ASSERT_FALSE(folder.isEmpty());
    const QStringList files = QDir(folder).entryList({"*.FR3"}, QDir::Files);
    ASSERT_GE(files.size(), 25);
    ScopedPrintCapture capture;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        QFile f(folder + "/" + file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        Report r = withLongSamples(f.readAll());
        for (const CapturedPage& p : previewed(r).pages)
            for (const CapturedText& text : p.texts)
                EXPECT_TRUE(text.fitsWidth) << text.name.toStdString() << " \"" << text.text.toStdString() << "\" "
                                            << text.rect.width() << "x" << text.rect.height();
        // The sheet as printed, to be looked at beside the windows' pictures.
        if (const QString pictures = qEnvironmentVariable("RAVIK_SCREENSHOTS"); !pictures.isEmpty())
            r.exportPdf(QDir(pictures).filePath(QFileInfo(file).completeBaseName() + ".pdf"));
    }
}

// A missing template is no error at load: the report is empty and prints nothing.
TEST(ReportEngine, MissingTemplateGivesEmptyReport)
{
    test::ScopedProgramFolder folder;
    Report r = Report::load("无此报表");
    EXPECT_FALSE(r.exists());
    EXPECT_FALSE(r.setText("memo5", "2026-12-17"));
    ScopedPrintCapture capture;
    r.preview();
    ASSERT_EQ(capture.documents().size(), 1);
    EXPECT_EQ(capture.documents()[0].templateName, "无此报表");
    EXPECT_TRUE(capture.documents()[0].pages.isEmpty());
}

// Template names resolve in the program folder whatever the case of folder and extension.
TEST(ReportEngine, LoadsFromProgramFolderWithoutRegardToCase)
{
    test::ScopedProgramFolder folder;
    QDir().mkpath(folder.file("报表"));
    QFile f(folder.file("报表/发票.fr3"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(page(R"(<TfrxReportTitle Name="T" Height="50"><TfrxMemoView Name="Memo1" Text="x"/></TfrxReportTitle>)"));
    f.close();
    Report r = Report::load("发票");
    EXPECT_TRUE(r.exists());
    EXPECT_EQ(r.name(), "发票");
    EXPECT_NE(r.object("memo1"), nullptr);
}

// The shipped code-table lists print the title, date and every row of their dataset.
TEST(ReportTemplates, CodeTableListsPrintTheirRows)
{
    const QString templates = qEnvironmentVariable("RAVIK_TEMPLATES");
    ASSERT_FALSE(templates.isEmpty());
    test::ScopedProgramFolder folder;
    QDir().mkpath(folder.file("报表"));
    for (const char* name : {"银行资料表.FR3", "用水性质表.FR3"})
        ASSERT_TRUE(QFile::copy(templates + "/" + QString::fromUtf8(name), folder.file("报表/") + QString::fromUtf8(name)));

    ScopedPrintCapture capture;
    Report bank = Report::load("银行资料表");
    EXPECT_TRUE(bank.setText("memo5", "2026-12-17"));
    bank.setVariableHandler([](const QString& n) -> std::optional<QString> {
        return n == "报表标题" ? std::optional<QString>("银行资料明细表") : std::nullopt;
    });
    bank.addDataset("frxDBDataset14", rows({"BANKNAME", "CODE", "ZRYH", "ZRZH", "iin", "SM"},
                                           {{"工商银行", "110", "110", "6222001", "", "银行划款"},
                                            {"农业银行", "666", "666", "6228002", "1", ""}}));
    bank.preview();

    Report water = Report::load("用水性质表");
    water.setText("memo5", "2026-12-17");
    water.setVariable("报表标题", "用水性质明细表");
    water.addDataset("frxDBDataset1", rows({"ysxz", "szhy", "sfdj", "sm", "sh"},
                                           {{"1", "居民生活", 2.5, "居民", "1"}, {"2", "行政事业", 3.15, "非居民", "2"}}));
    water.preview();

    ASSERT_EQ(capture.documents().size(), 2);
    const CapturedDocument& b = capture.documents()[0];
    EXPECT_EQ(b.templateName, "银行资料表");
    EXPECT_EQ(b.text("memo1"), "银行资料明细表");
    EXPECT_EQ(b.text("memo5"), "2026-12-17");
    const QStringList bankTexts = b.pages[0].allTexts();
    for (const char* t : {"银行名称", "工商银行", "110", "6222001", "银行划款", "农业银行", "6228002"})
        EXPECT_TRUE(bankTexts.contains(QString::fromUtf8(t))) << t;
    EXPECT_EQ(b.rows().size(), 2);
    EXPECT_EQ(b.text("memo30"), "第 1 页  共 1 页");

    const CapturedDocument& w = capture.documents()[1];
    EXPECT_EQ(w.text("memo1"), "用水性质明细表");
    const QStringList waterTexts = w.pages[0].allTexts();
    for (const char* t : {"性质名称", "居民生活", "2.50", "3.15", "非居民"})
        EXPECT_TRUE(waterTexts.contains(QString::fromUtf8(t))) << t;
}

// The PDF carries the filled Chinese texts as text, so it can be searched and copied.
TEST(ReportPdf, PdfTextHoldsTheFilledChineseTexts)
{
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    Report r = Report::fromXml(page(R"(
    <TfrxReportTitle Name="ReportTitle1" Height="120" Top="0" Width="718">
      <TfrxMemoView Name="Memo1" Left="0" Top="0" Width="718" Height="40" Font.Name="宋体" Font.Height="-24" Font.Style="1" HAlign="haCenter" Frame.Typ="15" Text="[报表标题]"/>
      <TfrxMemoView Name="Memo2" Left="0" Top="50" Width="400" Height="20" Font.Name="宋体" Text=""/>
      <TfrxLineView Name="Line1" Left="0" Top="80" Width="718" Height="0" Frame.Width="2"/>
    </TfrxReportTitle>
    <TfrxMasterData Name="MasterData1" Height="22" Top="130" Width="718" DataSet="ds">
      <TfrxMemoView Name="Memo3" Left="0" Top="0" Width="400" Height="20" Frame.Typ="15" Text="[ds.&#34;NAME&#34;]"/>
    </TfrxMasterData>)"));
    r.setVariable("报表标题", "用水性质明细表");
    r.setText("memo2", "户名：张三丰");
    r.addDataset("ds", rows({"NAME"}, {{"居民生活用水"}, {"行政事业用水"}}));
    QTemporaryDir dir;
    const QString pdf = dir.filePath("out.pdf");
    r.exportPdf(pdf);
    ASSERT_TRUE(QFileInfo(pdf).size() > 0);
    QProcess p;
    p.start(pdftotext, {"-enc", "UTF-8", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* t : {"用水性质明细表", "户名：张三丰", "居民生活用水", "行政事业用水"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();
}

// Headings too wide for their boxes print whole in the PDF, on one line, rather than broken over
// two or cut: the cash list's 现金/支票, the VAT list's 上月行度, the water-sales headings.
TEST(ReportPdf, NarrowHeadingsPrintWholeInThePdf)
{
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const QString folder = qEnvironmentVariable("RAVIK_TEMPLATES");
    ASSERT_FALSE(folder.isEmpty());
    const struct {
        const char* file;
        QStringList texts;
    } cases[] = {{"现金明细表.FR3", {"现金/支票"}},
                 {"增值票清单.FR3", {"上月行度", "本月水度"}},
                 {"水量销售及回收报表.FR3", {"本月售水金额(元)", "本年实收水量(方)", "累计欠费金额(元)"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QFile f(folder + "/" + QString::fromUtf8(c.file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        Report r = withLongSamples(f.readAll());
        QTemporaryDir dir;
        const QString pdf = dir.filePath("out.pdf");
        r.exportPdf(pdf);
        QProcess p;
        p.start(pdftotext, {"-enc", "UTF-8", pdf, "-"});
        ASSERT_TRUE(p.waitForFinished(30000));
        // A heading may take a second line for its unit, "(元)", where the box is tall enough.
        const QString text = QString::fromUtf8(p.readAllStandardOutput()).replace("\n(", "(");
        for (const QString& t : c.texts)
            EXPECT_TRUE(text.contains(t)) << t.toStdString() << "\n" << text.toStdString();
    }
}

// Pictures are stored as hex of the graphic's class name followed by its data, bitmaps and
// JPEG images with a four-byte length in between.
TEST(ReportEngine, ReadsStoredPictures)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    const auto encoded = [&](const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    };
    const auto stored = [](const QByteArray& className, const QByteArray& data, bool withLength) {
        QByteArray out;
        out += char(className.size());
        out += className;
        if (withLength) {
            const quint32 n = quint32(data.size());
            out += QByteArray(reinterpret_cast<const char*>(&n), 4);
        }
        return out + data;
    };
    const struct {
        QByteArray propData;
    } cases[] = {{stored("TPngImage", encoded("PNG"), false)}, {stored("TBitmap", encoded("BMP"), true)},
                 {stored("TJPEGImage", encoded("JPG"), true)}};
    for (const auto& c : cases) {
        TemplateNode node("TfrxPictureView");
        node.setAttr("Picture.PropData", QString::fromLatin1(c.propData.toHex().toUpper()));
        EXPECT_EQ(pictureOf(node).size(), QSize(4, 3)) << c.propData.left(12).toStdString();
    }
    TemplateNode empty("TfrxPictureView");
    EXPECT_TRUE(pictureOf(empty).isNull());
}

// Templates from outside: a deep nest is refused instead of overflowing the stack, a number of
// any size is clamped before it is converted, a band without a dataset asks for a bounded number
// of rows, and a format asks for a bounded number of decimals.
TEST(ReportTemplateBounds, HostileTemplatesAreRefusedOrBounded)
{
    QByteArray deep = "<TfrxReport>";
    for (int i = 0; i < 50000; ++i)
        deep += "<a>";
    QString error;
    EXPECT_EQ(ReportTemplate::parse(deep, &error), nullptr);
    EXPECT_TRUE(error.contains(QString::number(kMaxTemplateDepth))) << error.toStdString();

    Report r = Report::fromXml(page(R"(
    <TfrxMasterData Name="MasterData1" Height="20" Top="100" Width="718" RowCount="1000000000">
      <TfrxMemoView Name="Memo1" Left="0" Top="0" Width="100" Height="20" Font.Style="1e300" Frame.Typ="1e75" Font.Height="-1e308" Text="x"/>
    </TfrxMasterData>
    <TfrxReportTitle Name="Title1" Height="20" Top="0" Width="718" RowCount="1e20">
      <TfrxMemoView Name="Memo2" Left="nan" Top="inf" Width="100" Height="20" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.999999999f" Text="[默认标题]"/>
      <TfrxMemoView Name="Memo3" Left="0" Top="0" Width="100" Height="20" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="0.0000000000000000000000000000000" Text="1.5"/>
    </TfrxReportTitle>)"));
    ASSERT_TRUE(r.exists());
    EXPECT_EQ(parseNumber("1e300"), kLargestNumber);
    EXPECT_EQ(parseNumber("-1e300"), -kLargestNumber);
    EXPECT_EQ(parseNumber("nan", 3), 3);
    const PlacedDocument d = r.layout();
    int rows = 0;
    for (const PlacedPage& p : d.pages)
        for (const PlacedObject& o : p.objects)
            rows += o.name == "Memo1";
    EXPECT_EQ(rows, 10000);
    r.setVariable("默认标题", "2.5");
    EXPECT_LT(fixedDecimals(2.5, 999999999, false).size(), 30);
}

// A text too wide for its box hung the print: every pixel size from the template's font down to
// 8 was tried (2 s for one memo at the designer's 400 pixels, hours at 10,000,000). The size is
// found by halving, the font bounded by the largest page, and the result is the largest size
// that fits.
TEST(ReportEngine, TooWideTextShrinksToTheLargestSizeThatFits)
{
    const QString title = "营业厅收入月报表（二〇二六年十二月）";
    Report r = Report::fromXml(page(QStringLiteral(R"(
    <TfrxReportTitle Name="Title1" Height="300" Top="0" Width="718">
      <TfrxMemoView Name="Memo1" Left="0" Top="0" Width="150" Height="40" Font.Height="-10000000" Text="%1"/>
      <TfrxMemoView Name="Memo2" Left="0" Top="50" Width="150" Height="40" Font.Height="-400" WordWrap="False" Text="%1"/>
      <TfrxMemoView Name="Memo3" Left="0" Top="100" Width="700" Height="190" Font.Height="-10000000" Text="x"/>
    </TfrxReportTitle>)").arg(title)));
    ScopedPrintCapture capture;
    const CapturedDocument& d = previewed(r);
    ASSERT_EQ(d.pages.size(), 1);
    ASSERT_EQ(d.pages[0].texts.size(), 3);
    for (const CapturedText& t : d.pages[0].texts) {
        SCOPED_TRACE(t.name.toStdString());
        EXPECT_TRUE(t.fitsWidth);
        const int px = t.font.pixelSize();
        EXPECT_GE(px, 8);
        EXPECT_LE(px, 200 * 96);
        if (t.name == "Memo1")
            continue; // wrapped: its lines decide
        // One line: it fits the box within its gaps, and one pixel more would not.
        const double room = t.rect.width() - 4;
        QFont larger = t.font;
        larger.setPixelSize(px + 1);
        EXPECT_LE(QFontMetricsF(t.font).horizontalAdvance(t.text), room + 0.01);
        EXPECT_GT(QFontMetricsF(larger).horizontalAdvance(t.text), room + 0.01);
    }
    // Painted as a print paints it.
    QImage image(200, 200, QImage::Format_RGB32);
    QPainter painter(&image);
    for (const PlacedPage& p : r.layout().pages)
        paintPage(painter, p);
}

// A template written and read back is the same, text beside child elements included.
TEST(ReportTemplateBounds, WrittenAndReadBackIsTheSame)
{
    const QByteArray mixed = R"(<TfrxReport><Note Name="n">some text<item Name="a"/><item Name="b">x</item></Note></TfrxReport>)";
    auto first = ReportTemplate::parse(mixed);
    ASSERT_NE(first, nullptr);
    const QByteArray once = first->toXml();
    auto second = ReportTemplate::parse(once);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->toXml(), once);
    EXPECT_EQ(second->root().children[0]->text, "some text");
}

// Guards against digits beside Latin letters missing from a PDF's text layer ("Page 1/2" read
// as "Page /"): every printed character extracts as itself, in the template faces clerks use.
TEST(ReportPdf, MixedLatinAndDigitsExtractAsPrinted)
{
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    Report r = Report::fromXml(page(R"(
    <TfrxReportTitle Name="ReportTitle1" Height="200" Top="0" Width="718">
      <TfrxMemoView Name="Memo1" Left="0" Top="0" Width="400" Height="20" Font.Name="宋体" Text="Page 1/2"/>
      <TfrxMemoView Name="Memo2" Left="0" Top="30" Width="400" Height="20" Font.Name="Arial" Text="NO.0012345"/>
      <TfrxMemoView Name="Memo3" Left="0" Top="60" Width="400" Height="20" Font.Name="Tahoma" Text="AB12cd-34.50"/>
      <TfrxMemoView Name="Memo4" Left="0" Top="90" Width="400" Height="20" Font.Name="黑体" Text="金额 123.45 元 x9"/>
    </TfrxReportTitle>)"));
    QTemporaryDir dir;
    const QString pdf = dir.filePath("digits.pdf");
    r.exportPdf(pdf);
    QProcess p;
    p.start(pdftotext, {"-enc", "UTF-8", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* t : {"Page 1/2", "NO.0012345", "AB12cd-34.50", "金额 123.45 元 x9"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();
}

// Guards against templates of this format written by others printing white text on an unpainted
// fill: "Fill.BackColor" paints the fill, and an object without its own font takes its page's.
TEST(ReportEngine, FillBackColorAndThePagesFont)
{
    Report r = Report::fromXml(page(R"(
    <TfrxReportTitle Name="ReportTitle1" Height="100" Top="0" Width="718">
      <TfrxMemoView Name="Memo1" Left="0" Top="0" Width="300" Height="60" Fill.BackColor="0" Text="白字黑底"/>
    </TfrxReportTitle>)", R"(Font.Name="黑体" Font.Height="-40" Font.Color="16777215")"));
    const PlacedDocument d = r.layout();
    ASSERT_EQ(d.pages.size(), 1);
    QImage image(900, 1200, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        paintPage(painter, d.pages[0]);
    }
    const QRectF memo = d.pages[0].objects[0].rect;
    int black = 0, white = 0;
    for (int x = int(memo.left()) + 1; x < int(memo.right()) - 1; ++x)
        for (int y = int(memo.top()) + 1; y < int(memo.bottom()) - 1; ++y) {
            const int l = image.pixelColor(x, y).lightness();
            black += l < 30;
            white += l > 225;
        }
    EXPECT_GT(black, white); // the fill is painted
    EXPECT_GT(white, 200);   // and the 40-pixel white text of the page's font stands on it
}

// Guards against the shipped bank list wrapping a remark of more than a few characters out of its
// row and cutting the link column: both print whole on one line and extract from the PDF.
TEST(ReportTemplates, BankListPrintsLongRemarksAndLinksWhole)
{
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    test::ScopedProgramFolder folder;
    QDir().mkpath(folder.file("报表"));
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("RAVIK_TEMPLATES") + "/银行资料表.FR3", folder.file("报表/银行资料表.FR3")));
    Report bank = Report::load("银行资料表");
    bank.setVariable("报表标题", "银行资料明细表");
    bank.addDataset("frxDBDataset14", rows({"BANKNAME", "CODE", "ZRYH", "ZRZH", "iin", "SM"},
                                           {{"工商银行", "110", "110", "6222001", "622202123456789", "只有银行划款时选择"}}));
    QTemporaryDir dir;
    const QString pdf = dir.filePath("bank.pdf");
    bank.exportPdf(pdf);
    QProcess p;
    p.start(pdftotext, {"-enc", "UTF-8", "-layout", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* t : {"关联输入", "622202123456789", "只有银行划款时选择"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();
}
