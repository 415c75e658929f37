#include "accounts/pinyin.h"

#include "accounts/pinyin_table.h"
#include "core/text/gbk.h"

namespace ravik {

namespace {

// The entry of a code, or nullptr when no table holds it. The regions are tried in this order.
const char* entryOf(unsigned lead, unsigned trail)
{
    using namespace pinyin_detail;
    const auto lowTrail = [](unsigned t) { return (t - 0x40) - (t > 0x7F ? 1 : 0); };
    if (trail == 0x7F)
        return nullptr;
    if (lead >= 0xB0 && lead <= 0xD7 && trail >= 0xA1 && trail <= 0xFE)
        return kTable1 + 3 * ((lead - 0xB0) * 94 + (trail - 0xA1));
    if (lead >= 0xD8 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE)
        return kTable2 + 3 * ((lead - 0xD8) * 94 + (trail - 0xA1));
    if (lead >= 0x81 && lead <= 0xA0 && trail >= 0xA1 && trail <= 0xFE)
        return kTable3 + 3 * ((lead - 0x81) * 94 + (trail - 0xA1));
    if (lead >= 0x81 && lead <= 0xA0 && trail >= 0x40 && trail <= 0xA0)
        return kTable4 + 3 * ((lead - 0x81) * 96 + lowTrail(trail));
    if (lead >= 0xB0 && lead <= 0xFD && trail >= 0x40 && trail <= 0xA0)
        return kTable5 + 3 * ((lead - 0xB0) * 96 + lowTrail(trail));
    return nullptr;
}

} // namespace

QByteArray PinyinOfChar(char lead, char trail, bool firstLetterOnly)
{
    const char* e = entryOf(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
    if (!e)
        return QByteArray(1, lead) + trail;
    QByteArray out(1, e[0]);
    if (!firstLetterOnly)
        for (int i = 1; i < 3 && e[i] != ' '; ++i)
            out += e[i];
    return out;
}

QByteArray PinyinInitials(const QByteArray& gbk)
{
    QByteArray out;
    out.reserve(gbk.size());
    const int n = gbk.size();
    for (int i = 0; i < n;) {
        const char c = gbk[i];
        if (static_cast<unsigned char>(c) < 0x80) {
            out += c;
            ++i;
        } else if (i + 1 < n) {
            const char* e = entryOf(static_cast<unsigned char>(c), static_cast<unsigned char>(gbk[i + 1]));
            if (e)
                out += e[0];
            else
                out.append(gbk.constData() + i, 2);
            i += 2;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

QString PinyinInitials(const QString& text) { return fromGbk(PinyinInitials(toGbk(text))); }

QString PinyinCode(const QString& name)
{
    return PinyinInitials(name).toUpper().left(20);
}

} // namespace ravik
