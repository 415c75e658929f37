/*
 * Opens two communication libraries at run time and offers four of their C functions as
 * std::function members of one process-wide struct. bindHandheldLibraries loads both libraries,
 * looks the functions up and calls setHandheldApi only when none is missing, so a failed bind
 * leaves the shared struct as it was. Callers reach that struct through handheldApi; calling a
 * member that is still empty throws std::bad_function_call.
 */
#include "accounts/handheld_api.h"

#include <QDir>
#include <QFile>
#include <dlfcn.h>

namespace ravik {

namespace {

HandheldApi& api()
{
    // Built on first use, so initialisers in other translation units can already reach it.
    static HandheldApi a;
    return a;
}

using DownfileFn = std::int32_t (*)(std::int32_t, const char*);
using UploadFn = std::int32_t (*)(std::int32_t, const char*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t);
using ExFFn = std::int16_t (*)(const char*, const char*, std::int16_t, std::int32_t, std::int32_t);

} // namespace

HandheldApi& handheldApi() { return api(); }
void setHandheldApi(HandheldApi a) { api() = std::move(a); }

std::optional<QString> bindHandheldLibraries(const QString& programFolder)
{
    const auto load = [&](const char* file, QString& error) -> void* {
        const QString path = QDir(programFolder).filePath(QString::fromLatin1(file));
        // Only the program folder: a library of that name elsewhere on the system is never taken.
        void* h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!h)
            error = QStringLiteral("找不到抄表机通信库%1，程序不能启动！").arg(path);
        // The handle is not kept for a later dlclose: the wrappers below hold raw addresses inside
        // the library, which must stay loaded.
        return h;
    };
    QString error;
    void* qm = load("libqm5100.so", error);
    if (!qm)
        return error;
    void* pw = load("libpw17dll.so", error);
    if (!pw)
        return error;
    const auto symbol = [&](void* h, const char* lib, const char* name) -> void* {
        void* s = dlsym(h, name);
        // Keeps the first missing name; later look-ups still run but do not replace the message.
        if (!s && error.isEmpty())
            error = QStringLiteral("抄表机通信库%1缺少入口%2，程序不能启动！").arg(QString::fromLatin1(lib), QString::fromLatin1(name));
        return s;
    };
    // dlsym knows no types, so the aliases above must match the libraries' real signatures
    // exactly.
    auto* down = reinterpret_cast<DownfileFn>(symbol(qm, "libqm5100.so", "downfile"));
    auto* up = reinterpret_cast<UploadFn>(symbol(qm, "libqm5100.so", "upload"));
    auto* put = reinterpret_cast<ExFFn>(symbol(pw, "libpw17dll.so", "ExFPut"));
    auto* get = reinterpret_cast<ExFFn>(symbol(pw, "libpw17dll.so", "ExFGet"));
    if (!error.isEmpty())
        return error;
    HandheldApi a;
    // The encoded path is a temporary that lives until the call returns, so the pointer is valid
    // only during it.
    a.downfile = [down](std::int32_t port, const QString& path) { return down(port, QFile::encodeName(path).constData()); };
    a.upload = [up](std::int32_t port, const QString& path, std::int32_t w1, std::int32_t w2, std::int32_t block, std::int32_t packing,
                    std::int32_t spare) { return up(port, QFile::encodeName(path).constData(), w1, w2, block, packing, spare); };
    a.exFPut = [put](const QString& local, const QString& device, std::int16_t port, std::int32_t baud, std::int32_t zero) {
        return put(QFile::encodeName(local).constData(), QFile::encodeName(device).constData(), port, baud, zero);
    };
    a.exFGet = [get](const QString& local, const QString& device, std::int16_t port, std::int32_t baud, std::int32_t zero) {
        return get(QFile::encodeName(local).constData(), QFile::encodeName(device).constData(), port, baud, zero);
    };
    setHandheldApi(std::move(a));
    return std::nullopt;
}

} // namespace ravik
