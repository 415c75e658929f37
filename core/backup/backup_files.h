#pragma once
// Names and archives of database backups.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace ravik {

// The folder text exactly as typed, the database word, then year, month, day and hour without
// leading zeros, and ".bak": ("e:/", "ryxo", 2016-03-05 09:..) gives "e:/ryxo2016359.bak".
// A folder text without a trailing separator puts the file beside the folder.
QString backupFileName(const QString& folderText, const QString& word, const QDateTime& at);
// A folder or file typed the Windows way ("e:\bak\") with "/" separators; a relative one lies in
// the program folder. The folder text keeps its trailing separator or the lack of one.
QString backupPath(QString text);

// The same name with ".zip" in place of ".bak".
QString archiveNameFor(const QString& backupFile);

// Puts each file into the archive as one entry under its own file name, replacing an older
// archive of that name. Returns an empty text on success, otherwise what went wrong.
QString zipFileList(const QString& archive, const QStringList& files);
// The entry names of an archive (empty when it cannot be read).
QStringList zipEntries(const QString& archive);

} // namespace ravik
