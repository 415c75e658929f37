/*
 * Checks operator passwords against two stored forms, an Argon2 hash and an older keyed scramble,
 * and produces both. Verification picks the form by the prefix of the stored value and flags a
 * match on the scramble so that the caller can store a fresh hash. A separate byte-stream scramble
 * and two settings lookups stand beside this and share no state with it.
 */
#include "core/security/operator_password.h"

#include "core/config/workstation_settings.h"
#include "core/text/gbk.h"
#include "core/util/user_error.h"

#include <sodium.h>

namespace ravik {

namespace {

// Constants of the scrambled form. They are fixed for good: stored values depend on them.
constexpr unsigned char kKeyFiller = 0x2E;  // '.' lengthens a short key
constexpr char kTextFiller = '6';           // lengthens a short password to 8 digits
constexpr unsigned char kKeyOffset = 0xFF;  // key byte - 0xFF: never 0 for ASCII or GBK bytes
constexpr int kMinLength = 8;

// Both ends of the range are inclusive, and the ranges in the table do not overlap, so the order
// of its rows does not matter.
struct CharClass {
    char first;
    char last;
    unsigned char offset; // added modulo 256
};
// Digits go to punctuation, the letter halves swap case and half, so no two characters meet.
constexpr CharClass kClasses[5] = {
    {'0', '9', 0xF1}, // '0'..'9' -> '!'..'*'
    {'A', 'M', 0x2D}, // -> 'n'..'z'
    {'N', 'Z', 0x13}, // -> 'a'..'m'
    {'a', 'm', 0xED}, // -> 'N'..'Z'
    {'n', 'z', 0xD3}, // -> 'A'..'M'
};

constexpr std::uint16_t kStreamC1 = 0xB7E5; // 47077
constexpr std::uint16_t kStreamC2 = 0x3A4D; // 14925

const QString kInitialPasswordKey = QStringLiteral("Security/InitialOperatorPassword");
const QString kAdministratorKeyKey = QStringLiteral("Security/AdministratorKey");

// sodium_init returns 1 when the library is already set up, so only a negative result is a failure
// and repeated calls are fine.
void ensureSodium()
{
    if (sodium_init() < 0)
        throw UserError(QStringLiteral("libsodium 初始化失败"));
}

bool isHash(const QString& stored) { return stored.startsWith(QStringLiteral("$argon2")); }

} // namespace

QString ScramblePassword(const QString& text, const QString& key)
{
    QByteArray t = toGbk(text);
    QByteArray k = toGbk(key);
    // The key must end up at least as long as the padded text, because the loop below reads one
    // key byte for each text byte.
    while (k.size() < kMinLength || k.size() < t.size())
        k.append(char(kKeyFiller));
    while (t.size() < kMinLength)
        t.append(kTextFiller);

    QByteArray out;
    out.reserve(t.size() * 2);
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char c = t[i];
        for (const CharClass& cls : kClasses) {
            if (c >= cls.first && c <= cls.last) {
                // Each character gives a pair, key byte first. With password "12" and an empty
                // key, the text becomes "12666666" and the key "........"; the first pair is 0x2E
                // - 0xFF = 0x2F '/' and 0x31 + 0xF1 = 0x22 '"', modulo 256.
                out.append(char(static_cast<unsigned char>(k[i]) - kKeyOffset));
                out.append(char(static_cast<unsigned char>(c) + cls.offset));
                break;
            }
        }
    }
    // One character per byte, so the text holds exactly the scrambled bytes.
    return QString::fromLatin1(out);
}

QByteArray ScrambleStream(const QByteArray& text, std::uint16_t startKey)
{
    QByteArray r(text.size(), '\0');
    std::uint16_t key = startKey;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto out = static_cast<unsigned char>(static_cast<unsigned char>(text[i]) ^ (key >> 8));
        r[i] = char(out);
        // The next key depends on the byte just put out. From key 0x0100, 'A' gives 0x41 ^ 0x01 =
        // 0x40, and the key becomes (320 * 47077 + 14925) mod 65536 = 0x188D.
        key = std::uint16_t((unsigned(key + out) * kStreamC1 + kStreamC2) & 0xFFFF);
    }
    return r;
}

// The salt is random and kept inside the result, so hashing one password twice gives different
// texts. Compare through VerifyOperatorPassword, not by equality.
QString HashOperatorPassword(const QString& typed)
{
    ensureSodium();
    const QByteArray pw = typed.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, pw.constData(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw UserError(QStringLiteral("内存不足，无法保存密码"));
    return QString::fromLatin1(hash);
}

PasswordCheck VerifyOperatorPassword(const QString& typed, const QString& stored, const QString& scrambleKey)
{
    PasswordCheck check;
    if (stored.isEmpty())
        return check;
    if (isHash(stored)) {
        ensureSodium();
        const QByteArray pw = typed.toUtf8();
        const QByteArray hash = stored.toLatin1();
        check.ok = crypto_pwhash_str_verify(hash.constData(), pw.constData(), pw.size()) == 0;
        return check;
    }
    const QByteArray expected = ScramblePassword(typed, scrambleKey).toUtf8();
    const QByteArray given = stored.toUtf8();
    // sodium_memcmp takes a single length for both buffers, so the sizes have to match before it
    // runs.
    check.ok = expected.size() == given.size()
               && sodium_memcmp(expected.constData(), given.constData(), size_t(given.size())) == 0;
    check.needsRehash = check.ok;
    return check;
}

// Settings are opened anew on each call; this function keeps no copy of the value.
QString initialOperatorPassword()
{
    return WorkstationSettings().secretValue(kInitialPasswordKey, QStringLiteral("1"));
}

QString administratorKey()
{
    return WorkstationSettings().secretValue(kAdministratorKeyKey, QStringLiteral("水务管理"));
}

} // namespace ravik
