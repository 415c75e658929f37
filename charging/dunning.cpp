#include "charging/dunning.h"

#include "core/report/report.h"
#include "core/text/money.h"
#include "core/text/number_format.h"
#include "printing/water_invoice.h"

namespace ravik {

QString DunningListSql(DunningKind kind)
{
    return kind == DunningKind::Bank
        ? QStringLiteral(" from sf where sfbz=0 and xlbh=:b and skfs=1 and ssje>0 and znyf<2 and bmdm=:d")
        : QStringLiteral(" from sf where sfbz=0 and xlbh=:b and skfs=2 and ssje>0 and bmdm=:d");
}

QString DunningTemplate(DunningKind kind)
{
    return kind == DunningKind::Bank ? QStringLiteral("催收通知单") : QStringLiteral("现金通知单");
}

int DunningQueueLimit(DunningKind kind)
{
    return kind == DunningKind::Bank ? 100 : 5;
}

DunningMonths MonthsOwed(int month, int z)
{
    DunningMonths m;
    m.from = month - z;
    while (m.from < 1)
        m.from += 12;
    m.cutOff = month + 2 - z;
    if (m.cutOff > 12)
        m.cutOff -= 12;
    while (m.cutOff < 1) // a marked row more than two months overdue
        m.cutOff += 12;
    return m;
}

namespace {

void fillBank(Report& r, const DunningContext& c, const ChargeRow* row, bool upper)
{
    static const char* const names[2][16] = {
        {"memo1", "memo3", "memo5", "memo7", "memo9", "memo11", "memo13", "memo14", "memo15", "memo17", "memo18", "memo19",
         "memo20", "memo21", "memo22", "memo23"},
        {"memo2", "memo4", "memo6", "memo8", "memo10", "memo12", "memo24", "memo25", "memo26", "memo28", "memo29", "memo30",
         "memo31", "memo32", "memo33", "memo34"}};
    const auto& n = names[upper ? 0 : 1];
    QStringList texts(16, QString());
    if (row) {
        const int month = c.date.month();
        const int z = row->isNull("ZNYF") ? 0 : row->value("ZNYF").toInt();
        const DunningMonths m = MonthsOwed(month, z);
        texts = {c.phone, row->text("YHBH"), row->text("SBBH"), row->text("YHDZ"), row->text("YHMC"),
                 QString::number(m.from), m.from == month ? QString() : QString::number(month), QString::number(z + 1),
                 format00(row->number("SSJE")), c.name, c.address, row->text("XLBH") + QStringLiteral("线"),
                 QStringLiteral("(请续存水费，否则%1月18日将按章停水)").arg(m.cutOff), QString::number(c.date.year()),
                 QString::number(month), QString::number(c.date.day())};
    }
    for (int i = 0; i < 16; ++i)
        SetTemplateText(r, QString::fromLatin1(n[i]), texts[i]);
}

QString plain4(const ChargeRow& row, const char* column)
{
    return Money::fromDouble(row.number(QString::fromLatin1(column)), Rounding::HalfAwayFromZero).formatPlain();
}

} // namespace

void PrintBankSheet(const DunningContext& c, const ChargeRow& upper, const std::optional<ChargeRow>& lower)
{
    Report r = LoadTemplateOrThrow(DunningTemplate(DunningKind::Bank));
    fillBank(r, c, &upper, true);
    fillBank(r, c, lower ? &*lower : nullptr, false);
    r.print();
}

void PrintCashSheet(const DunningContext& c, const ChargeRow& row, const QDate& printedOn)
{
    Report r = LoadTemplateOrThrow(DunningTemplate(DunningKind::Cash));
    const double water = row.number("SSSL") * row.number("SFDJ") + row.number("ZNJ") + row.number("CZF") + row.number("XFJE")
        + row.number("XFQF");
    const double fees = row.number("WSCLF") + row.number("WSCQF") + row.number("WSF") + row.number("WSQF") + row.number("AQF")
        + row.number("AQQF");
    const QStringList texts{row.text("YHMC"), row.text("YHDZ"), row.text("SBBH"), row.text("YHBH"),
                            QString::number(c.date.year()), QString::number(c.date.month()), format00(water), format00(fees),
                            format00(row.number("SSJE")), c.address, printedOn.toString(QStringLiteral("yyyy-MM-dd")),
                            row.text("XLBH"), c.phone, format00(row.number("SFDJ")), row.plain("SYXD"), row.plain("BYXD"),
                            plain4(row, "QFSL"), plain4(row, "SSSL"), QStringLiteral("消防分摊水量:") + plain4(row, "XFSL")};
    for (int i = 0; i < texts.size(); ++i)
        SetTemplateText(r, QStringLiteral("memo%1").arg(i + 1), texts[i]);
    r.print();
}

} // namespace ravik
