/*
 * Moves bytes across the master side of a pseudo-terminal and tags them with the rate and parity
 * read from the port at that moment. Incoming bytes are read in batches, recorded, queued with
 * their tag and handed out one at a time; outgoing bytes are recorded first and then written.
 * Waits on the descriptor are cut into slices of at most 50 ms so the stop flag is noticed soon,
 * and SimAbort unwinds the caller when an exchange cannot go on. The queue and the pacing clock
 * have no lock, so one thread must own a line.
 */
#include "handheld/sim/serial_line.h"

#include <thread>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace qmsim {

namespace {
// A rate outside the table gives 0, which pace() takes as "do not wait".
int rate_of(speed_t s)
{
    switch (s) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return 0;
    }
}
} // namespace

bool open_pty(int* master, int* slave, std::string* path)
{
    char name[256] = {};
    termios t{};
    // Raw mode stops the line discipline from echoing, translating line ends or holding input
    // until a newline, which would damage binary data.
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    if (openpty(master, slave, name, &t, nullptr) != 0)
        return false;
    ::fcntl(*master, F_SETFL, ::fcntl(*master, F_GETFL) | O_NONBLOCK);
    ::fcntl(*master, F_SETFD, FD_CLOEXEC);
    ::fcntl(*slave, F_SETFD, FD_CLOEXEC);
    *path = name;
    return true;
}

SerialLine::SerialLine(SimTerminal& term, int master_fd, std::atomic<bool>& stop)
    : term_(term), fd_(master_fd), stop_(stop)
{
}

int SerialLine::host_baud() const
{
    // On Linux the master reports the settings made on the slave, so this sees the library's
    // choice.
    termios t{};
    if (::tcgetattr(fd_, &t) != 0)
        return 0;
    return rate_of(cfgetospeed(&t));
}

bool SerialLine::host_even_parity() const
{
    termios t{};
    if (::tcgetattr(fd_, &t) != 0)
        return false;
    // A pseudo-terminal drops PARENB from its settings, so parity checking (INPCK), which
    // the library turns on with even parity and off without parity, tells them apart.
    return (t.c_iflag & INPCK) || ((t.c_cflag & PARENB) && !(t.c_cflag & PARODD));
}

bool SerialLine::understood(int baud, bool even) const
{
    // A legacy terminal has one fixed rate and ignores line_baud.
    if (term_.kind() == TerminalKind::Legacy)
        return baud == 115200 && !even;
    if (term_.kind() == TerminalKind::BootLoader)
        return baud == term_.line_baud && !even;
    return baud == term_.line_baud && even;
}

std::uint8_t SerialLine::get(int timeout_ms, bool strict)
{
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        // Queued bytes come before the stop and time checks, so they are still delivered after a
        // stop, and a timeout of 0 takes only what is queued. Bytes that fail the strict test are
        // dropped for good.
        while (!queue_.empty()) {
            Received r = queue_.front();
            queue_.pop_front();
            if (!strict || understood(r.baud, r.even))
                return r.byte;
        }
        if (stop_)
            throw SimAbort();
        int wait = 50;
        if (timeout_ms >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            if (left <= 0)
                throw SimAbort();
            wait = static_cast<int>(std::min<long long>(left, 50));
        }
        pollfd p{fd_, POLLIN, 0};
        int pr = ::poll(&p, 1, wait);
        // Timeouts and poll errors both go back to the checks above.
        if (pr <= 0)
            continue;
        std::uint8_t buf[4096];
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) {
            // No library end open at the moment (EIO): wait a little.
            ::usleep(5000);
            continue;
        }
        int baud = host_baud();
        bool even = host_even_parity();
        pace(static_cast<std::size_t>(n)); // the bytes took their time on the line
        for (ssize_t i = 0; i < n; ++i) {
            term_.record_serial(Dir::ToTerminal, buf[i], baud, even);
            queue_.push_back({buf[i], baud, even});
        }
    }
}

std::vector<std::uint8_t> SerialLine::get(int n, int timeout_ms)
{
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<size_t>(n));
    // The timeout applies to each byte, not to the whole: 16 bytes at 2000 ms may take almost 32
    // seconds. If one fails, those already taken are lost.
    for (int i = 0; i < n; ++i)
        out.push_back(get(timeout_ms));
    return out;
}

void SerialLine::put(const std::vector<std::uint8_t>& bytes)
{
    int baud = host_baud();
    bool even = host_even_parity();
    for (std::uint8_t b : bytes)
        term_.record_serial(Dir::FromTerminal, b, baud, even);
    // The whole line time passes before the first write, so the bytes then arrive together.
    pace(bytes.size());
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (w > 0) {
            done += static_cast<size_t>(w);
            continue;
        }
        // A full buffer or an interrupted call is retried; other errors end the exchange.
        if (w < 0 && errno != EAGAIN && errno != EINTR)
            throw SimAbort();
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 50);
        if (stop_)
            throw SimAbort();
    }
}

void SerialLine::pace(std::size_t count)
{
    if (!term_.paced || count == 0)
        return;
    const int baud = host_baud();
    if (baud <= 0)
        return;
    // Start, data, parity and stop bits make 10 or 11 per character: 96 bytes at 9600 with even
    // parity take 96 * 11 / 9600 s = 110 ms.
    const int bits = 1 + 8 + (host_even_parity() ? 1 : 0) + 1;
    const auto now = std::chrono::steady_clock::now();
    // Idle time earns no credit; otherwise a burst after a pause would pass without delay. Both
    // directions share this clock.
    if (line_free_ < now)
        line_free_ = now;
    line_free_ += std::chrono::nanoseconds(std::int64_t(count) * bits * 1000000000LL / baud);
    std::this_thread::sleep_until(line_free_);
}

void SerialLine::drain()
{
    queue_.clear();
    std::uint8_t buf[4096];
    // Ends because the master is non-blocking. Bytes dropped here are not recorded.
    while (::read(fd_, buf, sizeof buf) > 0) {
    }
}

} // namespace qmsim
