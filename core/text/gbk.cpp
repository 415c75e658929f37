#include "core/text/gbk.h"

#include <cerrno>
#include <algorithm>
#include <iconv.h>
#include <stdexcept>

namespace ravik {

namespace {

// One converter per direction and thread: iconv_open is costly and a descriptor keeps state.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv cannot convert between GBK and UTF-8");
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts in, calling onBad(consumedBefore, out) at each sequence that cannot be
    // converted; onBad returns how many input bytes to skip.
    template <typename OnBad>
    QByteArray run(const QByteArray& in, OnBad onBad)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        QByteArray out;
        out.reserve(in.size() * 2 + 8);
        char* src = const_cast<char*>(in.constData());
        size_t srcLeft = size_t(in.size());
        char buf[1024];
        while (srcLeft > 0) {
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            const size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            const int err = errno;
            out.append(buf, int(dst - buf));
            if (r != size_t(-1) || err == E2BIG)
                continue;
            // EILSEQ or EINVAL (a truncated sequence at the end): replace and skip.
            size_t skip = onBad(src, srcLeft, out);
            if (skip > srcLeft)
                skip = srcLeft;
            src += skip;
            srcLeft -= skip;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t cd_;
};

Converter& encoder()
{
    thread_local Converter c("GBK", "UTF-8");
    return c;
}

Converter& decoder()
{
    thread_local Converter c("UTF-8", "GBK");
    return c;
}

size_t utf8SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

} // namespace

QByteArray toGbk(const QString& text)
{
    if (text.isEmpty())
        return {};
    // ASCII is the same bytes in GBK: most cells of an export need no converter.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return text.toLatin1();
    return encoder().run(text.toUtf8(), [](const char* src, size_t, QByteArray& out) {
        out.append('?');
        return utf8SequenceLength(static_cast<unsigned char>(*src));
    });
}

QString fromGbk(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    const QByteArray utf8 = decoder().run(bytes, [](const char*, size_t, QByteArray& out) {
        out.append("\xEF\xBF\xBD");
        return size_t(1);
    });
    return QString::fromUtf8(utf8);
}

int gbkLength(const QString& text) { return int(toGbk(text).size()); }

QByteArray gbkLeft(const QString& text, int maxBytes)
{
    const QByteArray all = toGbk(text);
    if (all.size() <= maxBytes)
        return all;
    // Walk whole characters: a lead byte 0x81..0xFE starts a two-byte character.
    int end = 0;
    while (end < all.size()) {
        const auto b = static_cast<unsigned char>(all[end]);
        const int width = (b >= 0x81 && b <= 0xFE && end + 1 < all.size()) ? 2 : 1;
        if (end + width > maxBytes)
            break;
        end += width;
    }
    return all.left(end);
}

} // namespace ravik
