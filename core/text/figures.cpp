#include "core/text/figures.h"

#include "core/text/number_format.h"

#include <QRegularExpression>
#include <QSet>

namespace ravik {

Figure figureOfColumn(QStringView column)
{
    const QString name = column.trimmed().toString().toUpper();
    // Prices and the rates charged per cubic metre.
    static const QSet<QString> prices{QStringLiteral("SFDJ"), QStringLiteral("YSDJ"), QStringLiteral("DJ"),
                                      QStringLiteral("FJFL"), QStringLiteral("WSCLFL"), QStringLiteral("SZYFL"),
                                      QStringLiteral("AQFL"), QStringLiteral("WSFL"), QStringLiteral("PRICE")};
    // Readings and volumes.
    static const QSet<QString> volumes{QStringLiteral("SYXD"), QStringLiteral("BYXD"), QStringLiteral("CBXD"),
                                       QStringLiteral("LSGW"), QStringLiteral("SYYS"), QStringLiteral("BYYS"),
                                       QStringLiteral("PJYS"), QStringLiteral("ZDYS"), QStringLiteral("HBSL"),
                                       QStringLiteral("QFSL"), QStringLiteral("SSSL"), QStringLiteral("XFSL"),
                                       QStringLiteral("WSSL"), QStringLiteral("SFSL"), QStringLiteral("TBSL"),
                                       QStringLiteral("BYSSSL"), QStringLiteral("BNSSSL"), QStringLiteral("CBSL"),
                                       QStringLiteral("BNCBSL"), QStringLiteral("SL")};
    // Numbers of customers, sheets or months, and the numeric codes (route, position, meter size,
    // states) a floating column may hold.
    static const QSet<QString> counts{
        QStringLiteral("YSS"),  QStringLiteral("CKS"),  QStringLiteral("FPSL"), QStringLiteral("ZNYF"), QStringLiteral("JBDS"),
        QStringLiteral("HS"),   QStringLiteral("DZZS"), QStringLiteral("XLBH"), QStringLiteral("WJBH"), QStringLiteral("SBKJ"),
        QStringLiteral("YHXZ"), QStringLiteral("SKFS"), QStringLiteral("SFBZ"), QStringLiteral("KPBZ"), QStringLiteral("CBBZ"),
        QStringLiteral("HBBZ"), QStringLiteral("HDBZ"), QStringLiteral("ZFFS"), QStringLiteral("SZCZ"), QStringLiteral("QFBZ"),
        QStringLiteral("WSPZ"), QStringLiteral("WPBZ"), QStringLiteral("SFPJ"), QStringLiteral("CPH"),  QStringLiteral("CBZQ"),
        QStringLiteral("XH"),   QStringLiteral("BH"),   QStringLiteral("ID")};
    if (prices.contains(name))
        return Figure::Price;
    if (counts.contains(name))
        return Figure::Count;
    if (volumes.contains(name))
        return Figure::Volume;
    // Numbered volumes of the monthly tables (YSL1, BYYSL19, SL2, HJSL3, QFSL4) and prices (DJ7).
    static const QRegularExpression numberedVolume(QStringLiteral("^(B[NY])?Y?SL\\d+$|^(HJ|QF)SL\\d+$"));
    static const QRegularExpression numberedPrice(QStringLiteral("^DJ\\d+$"));
    if (numberedVolume.match(name).hasMatch())
        return Figure::Volume;
    if (numberedPrice.match(name).hasMatch())
        return Figure::Price;
    return Figure::Money;
}

QString figureText(Figure figure, double value)
{
    switch (figure) {
    case Figure::Money:
        return format00(value);
    case Figure::Price: {
        // Up to four decimals as stored, never fewer than two.
        QString s = formatFixed(value, 4);
        const int dot = int(s.indexOf(QLatin1Char('.')));
        while (dot >= 0 && s.size() > dot + 3 && s.endsWith(QLatin1Char('0')))
            s.chop(1);
        return s;
    }
    case Figure::Volume:
        return formatVolume(value);
    case Figure::Count:
        return format0(value);
    }
    return formatPlain(value);
}

QString columnFigureText(QStringView column, double value) { return figureText(figureOfColumn(column), value); }

} // namespace ravik
