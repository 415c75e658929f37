#pragma once
// One open link endpoint (a serial port, or one USB pipe) behind a LinkHandle.
#include "handheld/core/link_state.h"

#include <cstdint>
#include <memory>

namespace qm {

enum class Io { Ok, Timeout, Failed };

struct IoResult {
    Io status = Io::Failed;
    int count = 0;
};

class Channel {
public:
    virtual ~Channel() = default;
    // Serial: the bytes available now or arriving within the time (at least 1 when Ok).
    // USB: one bulk transfer of at most n bytes (0 is a zero-length packet).
    virtual IoResult read_some(std::uint8_t* buf, int n, int timeout_ms) = 0;
    // Writes all n bytes (USB: one bulk transfer; n == 0 sends a zero-length packet).
    virtual IoResult write_all(const std::uint8_t* buf, int n, int timeout_ms) = 0;
    // USB: the driver's pipe reset. Serial: nothing.
    virtual void reset_pipe() {}
    // Serial: throws away unread input.
    virtual void discard_input() {}
    // Serial only: the line rate now set on the port (0 otherwise).
    virtual int baud() const { return 0; }
};

// Registers an open channel and returns its handle (> 0).
LinkHandle register_channel(std::shared_ptr<Channel> ch);
// The channel of a handle, or null.
std::shared_ptr<Channel> channel_of(LinkHandle h);
// Drops the handle; the channel closes when nothing else holds it.
void release_handle(LinkHandle h);

// Reads exactly n bytes within timeout_ms over repeated read_some calls.
// Ok with count n, Timeout with the bytes that came, Failed.
IoResult read_exact(Channel& ch, std::uint8_t* buf, int n, int timeout_ms);

} // namespace qm
