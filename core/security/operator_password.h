#pragma once
// Operator passwords. New values are stored as libsodium password hashes; values in the old
// scrambled form are still accepted, and the caller re-stores them as hashes.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace ravik {

// The old scrambled form: GBK text and key, scrambled byte by byte.
QString ScramblePassword(const QString& text, const QString& key);
// Byte-stream scrambler with a running 16-bit key.
QByteArray ScrambleStream(const QByteArray& text, std::uint16_t startKey);

// A crypto_pwhash_str hash of the typed password.
QString HashOperatorPassword(const QString& typed);

struct PasswordCheck {
    bool ok = false;
    bool needsRehash = false; // the stored value was in the old scrambled form
};
// stored: a hash, or the old scrambled form made with scrambleKey (operator name, or the
// administrator key for the administrator's row). A NULL/empty stored value never matches.
PasswordCheck VerifyOperatorPassword(const QString& typed, const QString& stored, const QString& scrambleKey);

// Values that must not be built in: settings of ravik.conf with these defaults.
QString initialOperatorPassword(); // the one-character password a reset gives
QString administratorKey();        // the four-character key of the administrator's row

} // namespace ravik
