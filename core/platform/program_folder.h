#pragma once
// The program folder and paths inside it. Folder and file names inside the program folder
// are matched without regard to letter case ("TXT" and "txt" are one folder), as on the
// system the data came from.
#include <QString>

namespace ravik {

// The folder of the running executable with a trailing "/", unless a test set another.
QString programFolder();
void setProgramFolder(const QString& folder); // empty restores the executable's folder

// Resolves a path relative to the program folder ("报表/发票.FR3", "txt\\a.xls"): each part
// that exists under another letter case is taken as it exists; parts that do not exist are
// kept as given. Returns an absolute path with "/" separators.
QString programPath(const QString& relative);

// The same resolution against any base folder.
QString resolveCaseInsensitive(const QString& baseFolder, const QString& relative);

// A folder the program writes into (a path relative to the program folder, or an absolute one such
// as the removable-disk folder), created with its parents when missing. Returns the folder resolved
// as programPath does, without a trailing "/"; throws UserError "不能建立文件夹：…" when it cannot be
// made (a file stands in its place, no right to write).
QString writableFolder(const QString& path);

} // namespace ravik
