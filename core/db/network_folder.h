#pragma once
// Whether a folder lies on a network file system (NFS, SMB/CIFS and the like), where the shared
// memory of SQLite's WAL mode is not shared between machines: the embedded database there is
// opened with the rollback journal (Db's constructor asks). Tests set a stand-in.
#include <QString>

namespace ravik {

using NetworkFolderProbe = bool (*)(const QString& folder);
// nullptr: the file system's own answer (its statfs type).
void setNetworkFolderProbe(NetworkFolderProbe probe);
bool onNetworkFileSystem(const QString& folder);

} // namespace ravik
