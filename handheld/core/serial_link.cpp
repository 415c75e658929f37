#include "handheld/core/serial_link.h"

#include "handheld/core/esc_link.h"
#include "handheld/core/settings.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace qm {

std::optional<std::string> PortMap::path_of(int com) const
{
    for (const auto& [n, path] : ports)
        if (n == com)
            return path;
    return std::nullopt;
}

namespace {

std::mutex override_mutex;
std::optional<PortMap> map_override;

speed_t speed_of(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
    }
}

int baud_of(speed_t s)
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

class SerialChannel : public Channel {
public:
    explicit SerialChannel(int fd) : fd_(fd) {}
    ~SerialChannel() override
    {
        // The tty outlives us (the other side may hold it open): leave it shareable again.
        ::ioctl(fd_, TIOCNXCL);
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }

    IoResult read_some(std::uint8_t* buf, int n, int timeout_ms) override
    {
        if (n <= 0)
            return {Io::Ok, 0};
        pollfd p{fd_, POLLIN, 0};
        int pr;
        do {
            pr = ::poll(&p, 1, timeout_ms);
        } while (pr < 0 && errno == EINTR);
        if (pr < 0)
            return {Io::Failed, 0};
        if (pr == 0)
            return {Io::Timeout, 0};
        if (p.revents & (POLLERR | POLLNVAL))
            return {Io::Failed, 0};
        ssize_t r = ::read(fd_, buf, static_cast<size_t>(n));
        if (r > 0)
            return {Io::Ok, static_cast<int>(r)};
        if (r < 0 && (errno == EAGAIN || errno == EINTR))
            return {Io::Timeout, 0};
        return {Io::Failed, 0};
    }

    IoResult write_all(const std::uint8_t* buf, int n, int timeout_ms) override
    {
        using clock = std::chrono::steady_clock;
        auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
        int done = 0;
        while (done < n) {
            ssize_t w = ::write(fd_, buf + done, static_cast<size_t>(n - done));
            if (w > 0) {
                done += static_cast<int>(w);
                continue;
            }
            if (w < 0 && errno != EAGAIN && errno != EINTR)
                return {Io::Failed, done};
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count());
            if (left <= 0)
                return {Io::Timeout, done};
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, left);
        }
        return {Io::Ok, done};
    }

    void discard_input() override { ::tcflush(fd_, TCIFLUSH); }

    int baud() const override
    {
        termios t{};
        if (::tcgetattr(fd_, &t) != 0)
            return 0;
        return baud_of(cfgetospeed(&t));
    }

private:
    int fd_;
};

// Ports under /sys/class/tty: ttyS* that have a UART (type not 0), then ttyUSB*, ttyACM*.
PortMap system_ports()
{
    PortMap map;
    std::vector<std::pair<int, std::string>> found[3];
    const char* prefixes[3] = {"ttyS", "ttyUSB", "ttyACM"};
    if (DIR* d = ::opendir("/sys/class/tty")) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            for (int k = 2; k >= 0; --k) {
                std::string pre = prefixes[k];
                if (name.rfind(pre, 0) != 0 || name.size() == pre.size())
                    continue;
                std::string digits = name.substr(pre.size());
                if (digits.find_first_not_of("0123456789") != std::string::npos)
                    break;
                if (k == 0) {
                    std::ifstream type("/sys/class/tty/" + name + "/type");
                    int t = 0;
                    if (!(type >> t) || t == 0)
                        break;
                }
                found[k].emplace_back(std::atoi(digits.c_str()), "/dev/" + name);
                break;
            }
        }
        ::closedir(d);
    }
    int com = 1;
    for (auto& list : found) {
        std::sort(list.begin(), list.end());
        for (auto& [n, path] : list)
            map.ports.emplace_back(com++, path);
    }
    return map;
}

} // namespace

PortMap parse_port_map(const std::string& text)
{
    PortMap map;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find_first_of(",;", pos);
        std::string item = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        auto eq = item.find('=');
        if (eq != std::string::npos) {
            std::string num = item.substr(0, eq);
            num.erase(0, num.find_first_not_of(" \t"));
            if (num.size() >= 3 && (num.rfind("COM", 0) == 0 || num.rfind("com", 0) == 0))
                num = num.substr(3);
            int n = std::atoi(num.c_str());
            std::string path = item.substr(eq + 1);
            path.erase(0, path.find_first_not_of(" \t"));
            path.erase(path.find_last_not_of(" \t\r\n") + 1);
            if (n > 0 && !path.empty())
                map.ports.emplace_back(n, path);
        }
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return map;
}

void set_port_map_override(std::optional<PortMap> map)
{
    std::lock_guard lock(override_mutex);
    map_override = std::move(map);
}

PortMap port_map()
{
    {
        std::lock_guard lock(override_mutex);
        if (map_override)
            return *map_override;
    }
    if (const char* env = std::getenv("QM5100_PORTS"))
        return parse_port_map(env);
    if (profile_has_key("Ports", "Map"))
        return parse_port_map(read_profile_string("Ports", "Map", ""));
    return system_ports();
}

std::vector<int> list_com_ports()
{
    std::vector<int> out;
    for (const auto& [n, path] : port_map().ports) {
        if (out.size() >= 20)
            break;
        out.push_back(n);
    }
    return out;
}

std::shared_ptr<Channel> open_serial_channel(const std::string& device, int baud, int parity)
{
    speed_t speed = speed_of(baud);
    if (speed == B0)
        return nullptr;
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // Exclusive: flock keeps out a second open of ours even where TIOCEXCL is waived.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return nullptr;
    }
    auto ch = std::make_shared<SerialChannel>(fd);   // closes fd on failure below
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return nullptr;
    // Binary line: no input/output processing, no software flow control (it would eat
    // protocol bytes); hardware flow control stays as it was.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | IGNPAR);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    if (parity == kParityEven) {
        t.c_cflag |= PARENB;
        t.c_iflag |= INPCK;
    } else {
        t.c_iflag &= ~static_cast<tcflag_t>(INPCK);
    }
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        // A pseudo-terminal (the simulator's line) keeps no parity bit and may refuse it
        // once set; parity checking (INPCK) still marks the even-parity line there.
        struct stat st {};
        bool pty_slave = ::fstat(fd, &st) == 0 && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
        t.c_cflag &= ~static_cast<tcflag_t>(PARENB);
        if (!pty_slave || ::tcsetattr(fd, TCSANOW, &t) != 0)
            return nullptr;
    }
    return ch;
}

int com_open(int port, int parity, int baud)
{
    if (transfer_running())
        return kInUse;
    ThreadLinkState& rec = link_state();
    // A port the thread holds already (openport) is closed first: opening over it would leak
    // its descriptor and keep the device locked for the rest of the process.
    if (rec.read_handle > 0 || rec.write_handle > 0)
        closeport();
    rec.read_handle = kOpening;
    rec.write_handle = kOpening;
    int rate = baud == 38400 ? rec.current_baud : baud;
    std::shared_ptr<Channel> ch;
    if (auto path = port_map().path_of(port))
        ch = open_serial_channel(*path, rate, parity);
    int result;
    if (ch) {
        rec.current_port = port;
        rec.read_handle = register_channel(std::move(ch));
        result = 1;
    } else {
        rec.read_handle = kNoHandle;
        result = 299;
    }
    rec.write_handle = rec.read_handle;
    sleep_ms(link_timeouts().com_open_pause_ms);
    return result;
}

int com_write(ThreadLinkState& rec, const void* bytes, int count, int* written)
{
    if (written)
        *written = 0;
    auto ch = channel_of(rec.write_handle);
    if (!ch)
        return 299;
    IoResult r = ch->write_all(static_cast<const std::uint8_t*>(bytes), count, wait_timeout());
    if (written)
        *written = r.count;
    switch (r.status) {
    case Io::Ok: return 1;
    case Io::Timeout: return 201;
    default: return 299;
    }
}

int com_read(ThreadLinkState& rec, void* buffer, int count, int* got)
{
    if (got)
        *got = 0;
    if (count > 0)
        std::memset(buffer, 0, static_cast<size_t>(count));
    auto ch = channel_of(rec.read_handle);
    if (!ch)
        return 299;
    auto* buf = static_cast<std::uint8_t*>(buffer);
    IoResult r = read_exact(*ch, buf, count, wait_timeout());
    if (got)
        *got = r.count;
    switch (r.status) {
    case Io::Ok: return 1;
    case Io::Timeout: return 201;
    default: return 299;
    }
}

void link_pause()
{
    sleep_ms(link_timeouts().link_pause_ms);
}

int com_write_byte(ThreadLinkState& rec, std::uint8_t b)
{
    int n = 0;
    return com_write(rec, &b, 1, &n);
}

int com_read_byte(ThreadLinkState& rec, std::uint8_t* b)
{
    int n = 0;
    return com_read(rec, b, 1, &n);
}

} // namespace qm
