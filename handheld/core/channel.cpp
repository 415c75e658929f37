#include "handheld/core/channel.h"

#include <chrono>
#include <map>
#include <mutex>

namespace qm {

namespace {
std::mutex registry_mutex;
std::map<LinkHandle, std::shared_ptr<Channel>> registry;
LinkHandle next_handle = 1;
} // namespace

LinkHandle register_channel(std::shared_ptr<Channel> ch)
{
    std::lock_guard lock(registry_mutex);
    LinkHandle h = next_handle++;
    registry.emplace(h, std::move(ch));
    return h;
}

std::shared_ptr<Channel> channel_of(LinkHandle h)
{
    std::lock_guard lock(registry_mutex);
    auto it = registry.find(h);
    return it == registry.end() ? nullptr : it->second;
}

void release_handle(LinkHandle h)
{
    std::shared_ptr<Channel> keep;
    {
        std::lock_guard lock(registry_mutex);
        auto it = registry.find(h);
        if (it == registry.end())
            return;
        keep = std::move(it->second);
        registry.erase(it);
    }
    // keep closes the channel here, outside the lock, when it was the last holder.
}

IoResult read_exact(Channel& ch, std::uint8_t* buf, int n, int timeout_ms)
{
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    int got = 0;
    while (got < n) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count());
        if (left < 0)
            left = 0;
        IoResult r = ch.read_some(buf + got, n - got, left);
        if (r.status == Io::Failed)
            return {Io::Failed, got};
        if (r.status == Io::Timeout)
            return {Io::Timeout, got};
        got += r.count;
        if (got < n && clock::now() >= deadline)
            return {Io::Timeout, got};
    }
    return {Io::Ok, got};
}

} // namespace qm
