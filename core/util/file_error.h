#pragma once
// Why a file could not be written, in words a clerk can act on. Qt's file classes lose the
// reason on the way (a write cut short by a full disk reads "Unknown error"), so the caller keeps
// errno from right after the failing call and hands it in with the file.
#include <QString>

class QFileDevice;

namespace ravik {

// "磁盘已满" for a full disk or quota, "没有写入权限" for a refused right, "磁盘只读" for a
// read-only file system; anything else as the system says it.
QString fileErrorReason(int savedErrno, const QString& systemText = QString());
QString fileErrorReason(const QFileDevice& file, int savedErrno);

} // namespace ravik
