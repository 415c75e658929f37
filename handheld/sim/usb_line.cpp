/*
 * Turns a connected stream socket into separate transfers and back. A frame is a kind byte, a
 * four-byte little-endian length and the payload. Outgoing frames pass through send_frame, while
 * next() gathers incoming bytes in rx_ and hands out one bulk payload per call, keeping the rest
 * for later calls. A failed socket ends either direction with SimAbort, as do a timeout or a stop
 * request in next().
 */
#include "handheld/sim/usb_line.h"

#include "handheld/core/usb_sim_wire.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qmsim {

namespace wire = qm::usbwire;

// term and stop are held by reference and must outlive the line; the class never closes fd.
UsbLine::UsbLine(SimTerminal& term, int fd, std::atomic<bool>& stop) : term_(term), fd_(fd), stop_(stop) {}

void UsbLine::announce(std::uint8_t cls)
{
    send_frame(wire::kDeviceInfo, {cls});
}

void UsbLine::send_frame(std::uint8_t kind, const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint8_t> frame(wire::kHeadSize + bytes.size());
    frame[0] = kind;
    auto n = static_cast<std::uint32_t>(bytes.size());
    // Low byte first: 300 payload bytes give 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        frame[1 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    std::copy(bytes.begin(), bytes.end(), frame.begin() + wire::kHeadSize);
    size_t done = 0;
    // send may take only part of a frame, so go on from done.
    while (done < frame.size()) {
        ssize_t w = ::send(fd_, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (w > 0) {
            done += static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        throw SimAbort();
    }
}

void UsbLine::send(const std::vector<std::uint8_t>& bytes)
{
    term_.record_usb(Dir::FromTerminal, bytes);
    send_frame(wire::kBulkIn, bytes);
}

std::vector<std::uint8_t> UsbLine::next(int timeout_ms)
{
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        // Buffered frames come before the stop and deadline checks, so next(0) still returns a
        // transfer already received.
        while (rx_.size() >= wire::kHeadSize) {
            std::uint32_t len = rx_[1] | (rx_[2] << 8) | (rx_[3] << 16) | (static_cast<std::uint32_t>(rx_[4]) << 24);
            if (rx_.size() < wire::kHeadSize + len)
                break;
            std::uint8_t kind = rx_[0];
            std::vector<std::uint8_t> data(rx_.begin() + wire::kHeadSize, rx_.begin() + wire::kHeadSize + len);
            rx_.erase(rx_.begin(), rx_.begin() + wire::kHeadSize + len);
            if (kind == wire::kPipeReset) {
                ++resets_;
                continue;
            }
            if (kind == wire::kBulkOut) {
                term_.record_usb(Dir::ToTerminal, data);
                return data;
            }
        }
        if (stop_)
            throw SimAbort();
        // Sliced so that stop_ is noticed within about 50 ms: a timeout of 120 waits roughly 50,
        // 50, then 20.
        int wait = 50;
        if (timeout_ms >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            if (left <= 0)
                throw SimAbort();
            wait = static_cast<int>(std::min<long long>(left, 50));
        }
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, wait) <= 0)
            continue;
        std::uint8_t buf[65536];
        ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
        if (r <= 0) {
            if (r < 0 && errno == EINTR)
                continue;
            // Set on end of stream or a receive error, not on a timeout.
            closed_ = true;
            throw SimAbort();   // the library closed the device
        }
        rx_.insert(rx_.end(), buf, buf + r);
    }
}

} // namespace qmsim
