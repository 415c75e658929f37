#include "core/report/pdf_text_map.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QRawFont>
#include <QRegularExpression>

namespace ravik::report {

namespace {

const QString kSans = QStringLiteral("Noto Sans CJK SC");
const QString kSerif = QStringLiteral("Noto Serif CJK SC");

// Radical -> ideograph drawn with the same glyph in the fallback fonts.
const QHash<ushort, ushort>& radicalIdeographs()
{
    static const QHash<ushort, ushort> map = [] {
        QHash<ushort, ushort> m;
        for (const QString& family : {kSans, kSerif}) {
            QFont font(family);
            font.setPixelSize(20);
            const QRawFont raw = QRawFont::fromFont(font);
            if (!raw.isValid())
                continue;
            QHash<quint32, ushort> firstIdeograph;
            for (ushort u = 0x4E00; u <= 0x9FFF; ++u) {
                const QChar c(u);
                quint32 glyph = 0;
                int n = 1;
                if (raw.glyphIndexesForChars(&c, 1, &glyph, &n) && glyph && !firstIdeograph.contains(glyph))
                    firstIdeograph.insert(glyph, u);
            }
            for (ushort r = 0x2E80; r <= 0x2FDF; ++r) {
                const QChar c(r);
                quint32 glyph = 0;
                int n = 1;
                if (raw.glyphIndexesForChars(&c, 1, &glyph, &n) && glyph && firstIdeograph.contains(glyph) && !m.contains(r))
                    m.insert(r, firstIdeograph.value(glyph));
            }
        }
        // Without those fonts the standard compatibility forms still name the Kangxi radicals.
        for (ushort r = 0x2F00; r <= 0x2FD5; ++r) {
            const QString n = QString(QChar(r)).normalized(QString::NormalizationForm_KC);
            if (!m.contains(r) && n.size() == 1)
                m.insert(r, n[0].unicode());
        }
        return m;
    }();
    return map;
}

// Replaces one "<XXXX>" destination code in place when it names a radical.
void fixCode(QByteArray& data, qsizetype at)
{
    bool ok = false;
    const ushort code = data.mid(at + 1, 4).toUShort(&ok, 16);
    if (!ok || code < 0x2E80 || code > 0x2FDF)
        return;
    const auto it = radicalIdeographs().constFind(code);
    if (it == radicalIdeographs().cend())
        return;
    const QByteArray hex = QByteArray::number(*it, 16).toUpper().rightJustified(4, '0');
    data.replace(at + 1, 4, hex);
}

} // namespace

QStringList cjkFallbackFamilies(const QString& templateFamily)
{
    const bool sans = templateFamily.contains(QStringLiteral("黑")) || templateFamily.contains(QLatin1String("Hei"), Qt::CaseInsensitive)
                      || templateFamily.contains(QLatin1String("Arial"), Qt::CaseInsensitive)
                      || templateFamily.contains(QLatin1String("Sans"), Qt::CaseInsensitive)
                      || templateFamily.contains(QLatin1String("Tahoma"), Qt::CaseInsensitive);
    return sans ? QStringList{kSans, kSerif} : QStringList{kSerif, kSans};
}

bool repairPdfTextMap(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray data = file.readAll();
    file.close();
    const QByteArray original = data;
    static const QRegularExpression token(QStringLiteral("<[0-9A-Fa-f]{4}>"));
    qsizetype from = 0;
    while (true) {
        const qsizetype begin = data.indexOf("begincmap", from);
        if (begin < 0)
            break;
        const qsizetype end = data.indexOf("endcmap", begin);
        if (end < 0)
            break;
        // Line by line: in "bfchar" lines the first code is the glyph, the second its text; in
        // "bfrange" lines the first two are glyphs, the rest texts (a single text code on a
        // range of more than one glyph counts upwards and is left alone).
        enum { None, Char, Range } section = None;
        qsizetype lineStart = begin;
        while (lineStart < end) {
            qsizetype lineEnd = data.indexOf('\n', lineStart);
            if (lineEnd < 0 || lineEnd > end)
                lineEnd = end;
            const QByteArray line = data.mid(lineStart, lineEnd - lineStart);
            if (line.contains("beginbfchar"))
                section = Char;
            else if (line.contains("beginbfrange"))
                section = Range;
            else if (line.contains("endbfchar") || line.contains("endbfrange"))
                section = None;
            else if (section != None) {
                QList<qsizetype> codes;
                auto it = token.globalMatch(QString::fromLatin1(line));
                while (it.hasNext())
                    codes << it.next().capturedStart();
                if (section == Char && codes.size() == 2) {
                    fixCode(data, lineStart + codes[1]);
                } else if (section == Range && codes.size() >= 3) {
                    const bool array = line.contains('[');
                    const bool single = data.mid(lineStart + codes[0], 6) == data.mid(lineStart + codes[1], 6);
                    if (array || single)
                        for (int i = 2; i < codes.size(); ++i)
                            fixCode(data, lineStart + codes[i]);
                }
            }
            lineStart = lineEnd + 1;
        }
        from = end;
    }
    if (data == original)
        return true;
    // Every code keeps its four digits, so only the span from the first changed byte to the last
    // is written back over the file. Truncating and writing it whole made the file system flush
    // the just-written file to disk at its close, at every document.
    if (data.size() != original.size()) {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return file.write(data) == data.size();
    }
    qsizetype first = 0;
    while (data[first] == original[first])
        ++first;
    qsizetype last = data.size() - 1;
    while (data[last] == original[last])
        --last;
    if (!file.open(QIODevice::ReadWrite) || !file.seek(first))
        return false;
    const qsizetype span = last - first + 1;
    return file.write(data.constData() + first, span) == span;
}

} // namespace ravik::report
