#pragma once
// Protection of stored secrets (the database password of ryxo.ini line 3, secret workstation
// settings): "enc:" + base64 of nonce and libsodium secretbox under the key file ryxo.key
// beside the programs (made on first use, mode 0600). A value without the marker is plain text.
#include <QString>

namespace ravik {

// Folder of the key file; the program folder unless given.
QString protectSecret(const QString& plain, const QString& keyFolder = QString());
// Plain text stays as it is; a protected value that cannot be opened throws UserError.
QString unprotectSecret(const QString& stored, const QString& keyFolder = QString());
bool isProtectedSecret(const QString& stored);

} // namespace ravik
