// USB back end that talks to the terminal simulator over a Unix stream socket.
#include "handheld/core/usb_link.h"
#include "handheld/core/usb_sim_wire.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace qm {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait for ever".
int ms_left(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// One connected socket, shared by the read and the write pipe and closed when the last of them
// goes. Bytes received beyond the current frame stay in rx_ for the next call.
class SimDevice {
public:
    explicit SimDevice(int fd) : fd_(fd) {}
    ~SimDevice() { ::close(fd_); }

    // Next frame of the given kind (others are dropped), or Timeout / Failed.
    Io next_frame(std::uint8_t kind, std::vector<std::uint8_t>* out, int timeout_ms)
    {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            // Buffered frames are examined before the clock, so a complete frame is delivered even
            // with a timeout of 0.
            while (rx_.size() >= usbwire::kHeadSize) {
                // Least significant byte first: 2C 01 00 00 is 0x12C, or 300. The top byte is
                // widened to unsigned before the shift so that it cannot run into the sign bit of
                // an int.
                std::uint32_t len = rx_[1] | (rx_[2] << 8) | (rx_[3] << 16) | (static_cast<std::uint32_t>(rx_[4]) << 24);
                // The frame is still incomplete; leave its bytes in rx_ and wait for more.
                if (rx_.size() < usbwire::kHeadSize + len)
                    break;
                std::uint8_t k = rx_[0];
                std::vector<std::uint8_t> data(rx_.begin() + usbwire::kHeadSize, rx_.begin() + usbwire::kHeadSize + len);
                rx_.erase(rx_.begin(), rx_.begin() + usbwire::kHeadSize + len);
                if (k == kind) {
                    *out = std::move(data);
                    return Io::Ok;
                }
            }
            pollfd p{fd_, POLLIN, 0};
            // The remaining time is worked out anew on each pass, so signals and dropped frames do
            // not extend the total wait.
            int pr = ::poll(&p, 1, ms_left(deadline));
            if (pr < 0 && errno == EINTR)
                continue;
            if (pr < 0)
                return Io::Failed;
            if (pr == 0)
                return Io::Timeout;
            std::uint8_t buf[65536];
            ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
            // A result of 0 means the simulator closed the connection, which is reported as
            // Failed.
            if (r <= 0) {
                if (r < 0 && (errno == EINTR || errno == EAGAIN))
                    continue;
                return Io::Failed;
            }
            rx_.insert(rx_.end(), buf, buf + r);
        }
    }

    Io send_frame(std::uint8_t kind, const std::uint8_t* data, int n, int timeout_ms)
    {
        std::vector<std::uint8_t> frame(usbwire::kHeadSize + static_cast<size_t>(n));
        frame[0] = kind;
        for (int i = 0; i < 4; ++i)
            frame[1 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(n) >> (8 * i));
        if (n > 0)
            std::memcpy(frame.data() + usbwire::kHeadSize, data, static_cast<size_t>(n));
        auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        size_t done = 0;
        while (done < frame.size()) {
            // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end
            // the process. MSG_DONTWAIT makes a full socket buffer return at once, so that the
            // deadline below governs the wait.
            ssize_t w = ::send(fd_, frame.data() + done, frame.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w > 0) {
                done += static_cast<size_t>(w);
                continue;
            }
            if (w < 0 && errno != EAGAIN && errno != EINTR)
                return Io::Failed;
            int left = ms_left(deadline);
            if (left == 0)
                return Io::Timeout;
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, left);
        }
        return Io::Ok;
    }

    // Taken by the pipe methods around each use of the device, since both pipes share the socket.
    // connect() reads without it because no pipe exists yet.
    std::mutex mutex;
    std::vector<std::uint8_t> pending;   // rest of an IN frame longer than the last read

private:
    int fd_;
    std::vector<std::uint8_t> rx_;
};

class SimReadPipe : public Channel {
public:
    explicit SimReadPipe(std::shared_ptr<SimDevice> d) : dev_(std::move(d)) {}
    IoResult read_some(std::uint8_t* buf, int n, int timeout_ms) override
    {
        std::lock_guard lock(dev_->mutex);
        // A new frame is fetched only when the previous one is used up. A 10-byte frame read with
        // n = 1 gives 1 byte and leaves 9 pending, so a length byte and its text can be read
        // separately even when they share a frame.
        if (dev_->pending.empty()) {
            std::vector<std::uint8_t> frame;
            Io r = dev_->next_frame(usbwire::kBulkIn, &frame, timeout_ms);
            if (r != Io::Ok)
                return {r, 0};
            dev_->pending = std::move(frame);
            // An empty frame ends the read with success and no bytes, and does not wait for the
            // next one.
            if (dev_->pending.empty())
                return {Io::Ok, 0};   // zero-length packet
        }
        int take = std::min<int>(n, static_cast<int>(dev_->pending.size()));
        std::memcpy(buf, dev_->pending.data(), static_cast<size_t>(take));
        dev_->pending.erase(dev_->pending.begin(), dev_->pending.begin() + take);
        return {Io::Ok, take};
    }
    IoResult write_all(const std::uint8_t*, int, int) override { return {Io::Failed, 0}; }
    void reset_pipe() override
    {
        std::lock_guard lock(dev_->mutex);
        std::uint8_t id = 2;
        dev_->send_frame(usbwire::kPipeReset, &id, 1, 1000);
        // What is left of the last frame is dropped, so the next read starts on a frame boundary.
        dev_->pending.clear();
    }

private:
    std::shared_ptr<SimDevice> dev_;
};

class SimWritePipe : public Channel {
public:
    explicit SimWritePipe(std::shared_ptr<SimDevice> d) : dev_(std::move(d)) {}
    IoResult read_some(std::uint8_t*, int, int) override { return {Io::Failed, 0}; }
    IoResult write_all(const std::uint8_t* buf, int n, int timeout_ms) override
    {
        std::lock_guard lock(dev_->mutex);
        Io r = dev_->send_frame(usbwire::kBulkOut, buf, n, timeout_ms);
        // The count is all or nothing: a timeout reports 0 even if part of the frame has gone out.
        return {r, r == Io::Ok ? n : 0};
    }
    void reset_pipe() override
    {
        std::lock_guard lock(dev_->mutex);
        std::uint8_t id = 3;
        dev_->send_frame(usbwire::kPipeReset, &id, 1, 1000);
    }

private:
    std::shared_ptr<SimDevice> dev_;
};

class SimBackend : public UsbBackend {
public:
    explicit SimBackend(std::string path) : path_(std::move(path)) {}

    // The probe makes a connection of its own, which is closed as soon as the temporary pointer is
    // gone.
    bool present(UsbClass cls) override { return connect(cls) != nullptr; }

    int open(UsbClass cls, UsbPipes* out) override
    {
        auto dev = connect(cls);
        if (!dev)
            return 303;
        out->read = std::make_shared<SimReadPipe>(dev);
        out->write = std::make_shared<SimWritePipe>(dev);
        return 1;
    }

private:
    std::shared_ptr<SimDevice> connect(UsbClass cls)
    {
        // The path must leave room for its terminating zero, which is what makes the strcpy below
        // fit.
        if (path_.empty() || path_.size() >= sizeof(sockaddr_un::sun_path))
            return nullptr;
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return nullptr;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path_.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return nullptr;
        }
        auto dev = std::make_shared<SimDevice>(fd);
        std::vector<std::uint8_t> info;
        // The simulator must announce its class within a second of the connection. On each failure
        // from here on, dropping dev closes the socket.
        if (dev->next_frame(usbwire::kDeviceInfo, &info, 1000) != Io::Ok || info.size() != 1)
            return nullptr;
        std::uint8_t want = cls == UsbClass::Esc ? usbwire::kClassEsc : usbwire::kClassLegacy;
        return info[0] == want ? dev : nullptr;
    }

    std::string path_;
};

} // namespace

std::shared_ptr<UsbBackend> make_sim_usb_backend(const std::string& socket_path)
{
    return std::make_shared<SimBackend>(socket_path);
}

} // namespace qm
