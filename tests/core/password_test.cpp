#include "core/config/workstation_settings.h"
#include "core/security/operator_password.h"
#include "core/text/gbk.h"
#include "tests/support/fixtures.h"

#include <gtest/gtest.h>

using namespace ravik;

namespace {

QByteArray bytes(const QString& scrambled) { return scrambled.toLatin1(); }

} // namespace

// The properties every stored scrambled password relies on.
TEST(ScramblePassword, PadsAndSkipsAsTheStoredFormNeeds)
{
    const QString key = QStringLiteral("张三");
    // An empty text is eight filler digits: 16 bytes.
    EXPECT_EQ(bytes(ScramblePassword(QString(), key)).size(), 16);
    // One digit equals that digit followed by seven filler digits.
    EXPECT_EQ(ScramblePassword("3", key), ScramblePassword("36666666", key));
    EXPECT_NE(ScramblePassword("3", key), ScramblePassword("4", key));
    // Keys agreeing in their first 8 bytes give the same result for texts up to 8 bytes.
    EXPECT_EQ(ScramblePassword("abc12345", QStringLiteral("张三李四王")),
              ScramblePassword("abc12345", QStringLiteral("张三李四赵")));
    EXPECT_NE(ScramblePassword("abc12345", QStringLiteral("张三李四")),
              ScramblePassword("abc12345", QStringLiteral("张三李五")));
    // Output length: two bytes per ASCII digit or letter of the padded text.
    EXPECT_EQ(bytes(ScramblePassword("a-b c!", "k")).size(), 2 * (3 + 2)); // a, b, c and two filler digits
    EXPECT_EQ(bytes(ScramblePassword(QStringLiteral("密码ab12345678"), "k")).size(), 2 * 10);
}

// A skipped byte still takes its key position: in "a-b" the b pairs with the third key byte.
TEST(ScramblePassword, SkippedBytesKeepTheirKeyPosition)
{
    const QByteArray s = bytes(ScramblePassword("a-b", "KEYBYTES"));
    const QByteArray t = bytes(ScramblePassword("ab", "KEYBYTES"));
    ASSERT_GE(s.size(), 4);
    EXPECT_EQ(s[0], t[0]);                // key byte 1 with a
    EXPECT_EQ(s[3], t[3]);                // b scrambles the same
    EXPECT_NE(s[2], t[2]);                // but with key byte 3, not 2
    EXPECT_EQ(s.mid(2, 1), bytes(ScramblePassword("--b", "KEYBYTES")).mid(0, 1));
    // A text longer than the key uses the padded key: the last positions share the filler.
    const QByteArray longer = bytes(ScramblePassword("1234567890", "ab"));
    EXPECT_EQ(longer.size(), 20);
    EXPECT_EQ(longer[16], longer[18]);
    // Every class maps into its own range: no two characters scramble alike.
    QSet<char> seen;
    for (char c : QByteArray("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))
        seen.insert(bytes(ScramblePassword(QString(QChar(c)), "k"))[1]);
    EXPECT_EQ(seen.size(), 62);
    EXPECT_FALSE(bytes(ScramblePassword("x", QStringLiteral("水"))).contains('\0'));
}

// The running key depends only on what came before, and the first byte on the starting key.
TEST(ScrambleStream, RunsByteByByteFromTheStartingKey)
{
    EXPECT_TRUE(ScrambleStream(QByteArray(), 0x1234).isEmpty());
    const QByteArray plain = toGbk(QStringLiteral("口令abc123"));
    const std::uint16_t key = 0xA55A;
    const QByteArray out = ScrambleStream(plain, key);
    ASSERT_EQ(out.size(), plain.size());
    EXPECT_EQ(static_cast<unsigned char>(out[0]), static_cast<unsigned char>(plain[0]) ^ 0xA5);
    for (int n = 1; n <= plain.size(); ++n)
        EXPECT_EQ(ScrambleStream(plain.left(n), key), out.left(n));
    EXPECT_NE(ScrambleStream(plain, key + 1).mid(1), out.mid(1));
    // A long text is scrambled to its end.
    const QByteArray longText(100000, 'x');
    EXPECT_EQ(ScrambleStream(longText, key).size(), longText.size());
}

// Hashes verify; an old scrambled value is accepted once and flagged for rehashing; an
// empty stored value never opens.
TEST(OperatorPassword, HashAndLegacyVerification)
{
    const QString hash = HashOperatorPassword("abc123");
    EXPECT_TRUE(hash.startsWith("$argon2"));
    EXPECT_NE(HashOperatorPassword("abc123"), hash); // salted
    PasswordCheck c = VerifyOperatorPassword("abc123", hash, QStringLiteral("张三"));
    EXPECT_TRUE(c.ok);
    EXPECT_FALSE(c.needsRehash);
    EXPECT_FALSE(VerifyOperatorPassword("abc124", hash, QStringLiteral("张三")).ok);

    const QString legacy = ScramblePassword("abc123", QStringLiteral("张三"));
    c = VerifyOperatorPassword("abc123", legacy, QStringLiteral("张三"));
    EXPECT_TRUE(c.ok);
    EXPECT_TRUE(c.needsRehash);
    EXPECT_FALSE(VerifyOperatorPassword("abc123", legacy, QStringLiteral("李四")).ok);
    EXPECT_FALSE(VerifyOperatorPassword("abc12", legacy, QStringLiteral("张三")).ok);

    for (const QString& typed : {QString(), QStringLiteral("x")}) {
        c = VerifyOperatorPassword(typed, QString(), QStringLiteral("张三"));
        EXPECT_FALSE(c.ok);
        EXPECT_FALSE(c.needsRehash);
    }
}

// Built-in values come from ravik.conf, with defaults when the keys are absent.
TEST(OperatorPassword, InitialPasswordAndAdministratorKeyAreSettings)
{
    test::ScopedProgramFolder folder;
    EXPECT_EQ(initialOperatorPassword(), "1");
    EXPECT_EQ(administratorKey().size(), 4);
    EXPECT_EQ(gbkLength(administratorKey()), 8);
    WorkstationSettings s;
    s.setSecretValue("Security/InitialOperatorPassword", "8");
    s.setValue("Security/AdministratorKey", QStringLiteral("甲乙丙丁"));
    EXPECT_EQ(initialOperatorPassword(), "8");
    EXPECT_EQ(administratorKey(), QStringLiteral("甲乙丙丁"));
}

// Stored values depend on the constants: a changed constant would lock every operator out.
TEST(OperatorPassword, ConstantsStayFixed)
{
    // Key 张三 is D5 C5 C8 FD, then the filler 2E; the text Az9 is padded with 6s.
    EXPECT_EQ(ScramblePassword("Az9", QStringLiteral("张三")).toLatin1().toHex(),
              QByteArray("d66ec64dc92afe272f272f272f272f27"));
    EXPECT_EQ(ScrambleStream("abc", 23100).toHex(), QByteArray("3b550b"));
}
