#include "core/util/file_error.h"

#include <QFileDevice>
#include <cerrno>
#include <cstring>

namespace ravik {

QString fileErrorReason(int savedErrno, const QString& systemText)
{
    switch (savedErrno) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘已满");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    case EROFS:
        return QStringLiteral("磁盘只读");
    default:
        break;
    }
    if (!systemText.isEmpty() && systemText != QLatin1String("Unknown error"))
        return systemText;
    if (savedErrno != 0)
        return QString::fromLocal8Bit(std::strerror(savedErrno));
    return systemText.isEmpty() ? QStringLiteral("Unknown error") : systemText;
}

QString fileErrorReason(const QFileDevice& file, int savedErrno)
{
    // Qt itself marks a write refused for want of room as a resource error.
    if (file.error() == QFileDevice::ResourceError && (savedErrno == 0 || savedErrno == ENOSPC))
        return fileErrorReason(ENOSPC);
    return fileErrorReason(savedErrno, file.errorString());
}

} // namespace ravik
