#include "core/config/secret_box.h"

#include "core/platform/program_folder.h"
#include "core/util/user_error.h"

#include <QByteArray>
#include <QFile>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ravik {

namespace {

const QString kMarker = QStringLiteral("enc:");

QByteArray loadOrCreateKey(const QString& keyFolder, bool create)
{
    const QString folder = keyFolder.isEmpty() ? programFolder() : keyFolder;
    const QString path = resolveCaseInsensitive(folder, QStringLiteral("ryxo.key"));
    QFile f(path);
    if (f.exists()) {
        // A key others can read protects nothing: tighten our own file, refuse anyone else's.
        struct stat st{};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & 077) != 0) {
            if (st.st_uid != ::geteuid() || ::chmod(QFile::encodeName(path).constData(), 0600) != 0)
                throw UserError(QStringLiteral("密钥文件 %1 可被其他用户读取，不能使用；请只允许本用户读写后再试").arg(path));
        }
        if (!f.open(QIODevice::ReadOnly))
            throw UserError(systemErrorText(f.fileName() + QStringLiteral(": ") + f.errorString()));
        QByteArray key = f.readAll();
        if (key.size() != crypto_secretbox_KEYBYTES)
            throw UserError(QStringLiteral("密钥文件 ryxo.key 已损坏"));
        return key;
    }
    if (!create)
        throw UserError(QStringLiteral("缺少密钥文件 ryxo.key"));
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.data()));
    // Create with 0600 from the start so the key is never readable by others.
    const mode_t old = ::umask(077);
    const bool ok = f.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    ::umask(old);
    if (!ok || f.write(key) != key.size())
        throw UserError(systemErrorText(f.fileName() + QStringLiteral(": ") + f.errorString()));
    f.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return key;
}

void ensureSodium()
{
    if (sodium_init() < 0)
        throw UserError(QStringLiteral("libsodium 初始化失败"));
}

} // namespace

bool isProtectedSecret(const QString& stored) { return stored.startsWith(kMarker); }

QString protectSecret(const QString& plain, const QString& keyFolder)
{
    ensureSodium();
    const QByteArray key = loadOrCreateKey(keyFolder, true);
    const QByteArray message = plain.toUtf8();
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(message.constData()), message.size(), nonce,
                          reinterpret_cast<const unsigned char*>(key.constData()));
    return kMarker + QString::fromLatin1(out.toBase64());
}

QString unprotectSecret(const QString& stored, const QString& keyFolder)
{
    if (!isProtectedSecret(stored))
        return stored;
    ensureSodium();
    const QByteArray key = loadOrCreateKey(keyFolder, false);
    const QByteArray box = QByteArray::fromBase64(stored.mid(kMarker.size()).toLatin1());
    if (box.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        throw UserError(QStringLiteral("无法解密已保护的口令"));
    QByteArray plain(box.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   box.size() - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char*>(key.constData()))
        != 0)
        throw UserError(QStringLiteral("无法解密已保护的口令"));
    return QString::fromUtf8(plain);
}

} // namespace ravik
