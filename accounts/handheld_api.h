#pragma once
// The terminal entry points the main program calls: downfile and upload of libqm5100.so, and
// ExFPut and ExFGet of the legacy library libpw17dll.so. Both libraries are bound by name from
// the program folder when the program starts; it does not start without them.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace ravik {

struct HandheldApi {
    // downfile(port, local path): 1 is success.
    std::function<std::int32_t(std::int32_t port, const QString& localPath)> downfile;
    // upload(port, local path, 0, 0, 4096, 0, 1): 1 is success.
    std::function<std::int32_t(std::int32_t port, const QString& localPath, std::int32_t, std::int32_t, std::int32_t,
                               std::int32_t, std::int32_t)>
        upload;
    // ExFPut / ExFGet(local path, device file, port - 1, baud, 0): negative is failure.
    std::function<std::int16_t(const QString& localPath, const QString& deviceFile, std::int16_t port, std::int32_t baud, std::int32_t)>
        exFPut;
    std::function<std::int16_t(const QString& localPath, const QString& deviceFile, std::int16_t port, std::int32_t baud, std::int32_t)>
        exFGet;
    bool bound() const { return downfile && upload && exFPut && exFGet; }
};

// The process's entry points (empty until bound or set by a test).
HandheldApi& handheldApi();
void setHandheldApi(HandheldApi api);

// Loads libqm5100.so and libpw17dll.so from the folder and looks the four entry points up.
// Answers the message to show when one is missing; nothing on success.
std::optional<QString> bindHandheldLibraries(const QString& programFolder);

} // namespace ravik
