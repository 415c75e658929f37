#include "core/text/chinese_capital.h"

#include "core/text/number_format.h"
#include "core/util/user_error.h"

namespace ravik {

namespace {

const QString kNumerals = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
const QString kUnits[] = {QString(), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟")};
const QString kPlaceUnits = QStringLiteral("分角元拾佰仟万拾佰仟亿拾佰仟");

QChar numeral(QChar digit) { return kNumerals[digit.unicode() - u'0']; }

// The formatted amount must be digits and one point; a sign or "NAN" is outside the domain.
void checkDomain(const QString& s)
{
    if (s.startsWith(u'-'))
        throw UserError(QStringLiteral("金额不能为负数：%1").arg(s));
    for (QChar c : s)
        if (c != u'.' && (c < u'0' || c > u'9'))
            throw UserError(QStringLiteral("金额无效：%1").arg(s));
}

void replaceAll(QString& r, const QString& from, const QString& to) { r.replace(from, to); }

void foldZeros(QString& r)
{
    const QString twice = QStringLiteral("零零");
    while (r.contains(twice))
        r.replace(twice, QStringLiteral("零"));
}

// s is the amount in the pattern "#.00".
QString capitalFromText(const QString& s)
{
    checkDomain(s);
    const int n = int(s.size());
    QString r;
    const QChar fen = s[n - 1];
    const QChar jiao = s[n - 2];
    if (fen != u'0')
        r = QString(numeral(fen)) + u'分';
    if (jiao != u'0')
        r = QString(numeral(jiao)) + u'角' + r;

    static const QString groups[] = {QStringLiteral("元"), QStringLiteral("万"), QStringLiteral("亿")};
    int i = 0;
    int g = 0;
    for (int pos = n - 4; pos >= 0; --pos) {
        const QChar digit = s[pos];
        if (i % 4 == 0) {
            // 元 first, then 万 and 亿 in turn.
            r = groups[g == 0 ? 0 : (g % 2 == 1 ? 1 : 2)] + r;
            ++g;
            i = 0;
        }
        if (digit != u'0')
            r = kUnits[i] + r;
        r = QString(numeral(digit)) + r;
        ++i;
    }

    foldZeros(r);
    replaceAll(r, QStringLiteral("零亿"), QStringLiteral("亿零"));
    foldZeros(r);
    replaceAll(r, QStringLiteral("零万"), QStringLiteral("万零"));
    foldZeros(r);
    replaceAll(r, QStringLiteral("零元"), QStringLiteral("元零"));
    foldZeros(r);
    replaceAll(r, QStringLiteral("亿万"), QStringLiteral("亿"));

    if (r.endsWith(u'零'))
        r.chop(1);
    if (!r.endsWith(u'分'))
        r += u'整';
    else if (r.size() >= 3 && r[r.size() - 3] == u'元')
        r.insert(r.size() - 2, u'零');
    return r;
}

// s is the amount in the pattern "0.00".
QString capitalDigitsFromText(const QString& s)
{
    checkDomain(s);
    if (s.size() - 1 > kPlaceUnits.size())
        throw UserError(QStringLiteral("金额超出大写范围：%1").arg(s));
    QString r;
    int a = -2;
    for (int pos = int(s.size()) - 1; pos >= 0; --pos) {
        if (s[pos] == u'.')
            continue;
        r = QString(numeral(s[pos])) + kPlaceUnits[a + 2] + r;
        ++a;
    }
    return r;
}

QString hash00(Money amount)
{
    QString s = amount.format00();
    if (s.startsWith(QStringLiteral("0.")))
        s.remove(0, 1);
    return s;
}

} // namespace

QString AmountToChineseCapital(Money amount) { return capitalFromText(hash00(amount)); }
QString AmountToChineseCapital(double amount) { return capitalFromText(formatHash00(amount)); }
QString AmountToCapitalDigits(Money amount) { return capitalDigitsFromText(amount.format00()); }
QString AmountToCapitalDigits(double amount) { return capitalDigitsFromText(format00(amount)); }

} // namespace ravik
