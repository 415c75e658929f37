// The report template reader: any bytes are read or refused; what is read lays out, paints, and
// writes and reads back to the same text.
#include "core/report/report.h"
#include "core/report/report_engine.h"
#include "fuzz/driver_main.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>

using namespace ravik;

void fuzzSetUp(int& argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
}

FuzzSeeds fuzzSeeds()
{
    const std::string page = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="4.7.9"><Variables><item Name="标题" Value="'月报'"/></Variables>
<TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" LeftMargin="10" TopMargin="10" BottomMargin="10">
<TfrxReportTitle Name="T" Height="40" Top="0" Width="718"><TfrxMemoView Name="Memo1" Left="0" Top="0" Width="100" Height="20" Font.Style="1" Frame.Typ="15" Text="[标题]"/></TfrxReportTitle>
<TfrxMasterData Name="M" Height="20" Top="60" Width="718" RowCount="3"><TfrxMemoView Name="Memo2" Left="0" Top="0" Width="100" Height="20" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2f" Text="[Line#]"/></TfrxMasterData>
<TfrxPageFooter Name="F" Height="20" Top="200" Width="718"><TfrxMemoView Name="Memo3" Left="0" Top="0" Width="100" Height="20" Text="[Page#]/[TotalPages#]"/></TfrxPageFooter>
</TfrxReportPage></TfrxReport>)";
    // A text far too wide for its box at the largest font a template can ask.
    const std::string huge = R"(<TfrxReport><TfrxReportPage Name="P" PaperWidth="210" PaperHeight="297">
<TfrxReportTitle Name="T" Height="40" Top="0" Width="718"><TfrxMemoView Name="Memo1" Left="0" Top="0" Width="50" Height="20" Font.Height="-10000000" Text="营业厅收入月报表营业厅收入月报表"/></TfrxReportTitle>
</TfrxReportPage></TfrxReport>)";
    return {{page, huge, "<TfrxReport>text<a/>more</TfrxReport>"},
            {"<TfrxMemoView ", "RowCount=\"", "Font.Height=\"", "Left=\"", "&amp;", "&", "<![CDATA[", "]]>", "\"/>",
             "</TfrxMasterData>", "DisplayFormat.FormatStr=\"%2.", "Frame.Typ=\"", "PaperHeight=\"", "Height=\"0\""}};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    auto parsed = report::ReportTemplate::parse(bytes);
    if (!parsed)
        return 0;
    const QByteArray once = parsed->toXml();
    auto again = report::ReportTemplate::parse(once);
    if (!again || again->toXml() != once)
        std::abort(); // written and read back must be the same
    Report r = Report::fromXml(bytes);
    const report::PlacedDocument document = r.layout();
    // Painted as a print paints it (fitting each text to its box), on a small image: what is
    // off the image costs the measuring, not the pixels.
    QImage image(64, 64, QImage::Format_RGB32);
    for (const report::PlacedPage& page : document.pages) {
        QPainter painter(&image);
        report::paintPage(painter, page);
    }
    return 0;
}
