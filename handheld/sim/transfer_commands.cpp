// ESC file transfers of the simulated terminal: download "S", upload "T" and "j" on the
// serial line, "S" and "j" on USB.
//
// Faults (SimFaults::counters):
//   "S.refuse_block" / "S.refuse_times": the serial download block with that index (from 0) is
//       answered 0x02 "E" that many times before it is taken; after four refusals in a row the
//       terminal gives the transfer up, as the PC does.
//   "j.bad_request_sum": the request sum is answered wrongly.
//   "j.bad_block_sum" = index + 1: that "j" block carries a wrong sum.
//   "j.overflow_block" = index + 1: that packed block unpacks to more than the block size.
#include "handheld/sim/command_tables.h"

#include <algorithm>

namespace qmsim {

namespace {

constexpr std::uint8_t STX = 0x02;

int fault(SimTerminal& t, const char* name, int def = 0)
{
    std::lock_guard lock(t.mutex());
    auto it = t.faults.counters.find(name);
    return it == t.faults.counters.end() ? def : it->second;
}

std::string name_of(const std::vector<std::uint8_t>& field)
{
    std::string s(field.begin(), field.end());
    return s.substr(0, s.find('\0'));
}

void store(SimTerminal& t, const std::string& name, std::vector<std::uint8_t> data)
{
    std::lock_guard lock(t.mutex());
    t.files[name] = std::move(data);
}

bool load(SimTerminal& t, const std::string& name, std::vector<std::uint8_t>* data)
{
    std::lock_guard lock(t.mutex());
    auto it = t.files.find(name);
    if (it == t.files.end()) return false;
    *data = it->second;
    return true;
}

// Run-length packing as the terminal does it: runs of three or more equal bytes become a count
// below 0x80 and the byte; everything else goes as literal stretches of 0x80 + count.
std::vector<std::uint8_t> pack(const std::uint8_t* p, std::size_t n)
{
    std::vector<std::uint8_t> out;
    std::size_t i = 0;
    std::vector<std::uint8_t> literal;
    auto flush = [&] {
        for (std::size_t at = 0; at < literal.size(); at += 128) {
            const std::size_t k = std::min<std::size_t>(128, literal.size() - at);
            out.push_back(std::uint8_t(0x80 + (k == 128 ? 0 : k)));
            out.insert(out.end(), literal.begin() + at, literal.begin() + at + k);
        }
        literal.clear();
    };
    while (i < n) {
        std::size_t run = 1;
        while (i + run < n && p[i + run] == p[i] && run < 128) ++run;
        if (run >= 3) {
            flush();
            out.push_back(std::uint8_t(run == 128 ? 0 : run));
            out.push_back(p[i]);
            i += run;
        } else {
            literal.push_back(p[i++]);
        }
    }
    flush();
    return out;
}

// Serial download: "!", 8 "#", name + sum, size echoed, blocks + sums, "!".
const RegisterEscSerial serial_download('S', [](SerialLine& line) {
    auto& t = line.terminal();
    line.put('!');
    line.get(8, 2000);
    auto name = line.get(18, 2000);
    const std::uint8_t sum = line.get();
    if (sum8(name) != sum) {
        line.put(std::vector<std::uint8_t>{STX, 'N'});
        return;
    }
    line.put(std::vector<std::uint8_t>{STX, 'O'});
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t b = line.get();
        size = (size << 8) | b;
        line.put(b);
    }
    const int refuse_block = fault(t, "S.refuse_block", -1);
    int refusals_left = fault(t, "S.refuse_times", 0);
    std::vector<std::uint8_t> data;
    int block = 0, in_a_row = 0;
    while (data.size() < size) {
        const int n = int(std::min<std::size_t>(4096, size - data.size()));
        auto bytes = line.get(n, 5000);
        const std::uint8_t their = line.get();
        const bool refuse = block == refuse_block && refusals_left > 0;
        if (refuse || sum8(bytes) != their) {
            if (refuse) --refusals_left;
            line.put(std::vector<std::uint8_t>{STX, 'E'});
            if (++in_a_row > 3) return;  // the PC has given up
            continue;
        }
        in_a_row = 0;
        data.insert(data.end(), bytes.begin(), bytes.end());
        ++block;
        line.put(std::vector<std::uint8_t>{STX, 'O'});
    }
    store(t, name_of(name), std::move(data));
    line.put('!');
});

// Serial upload "T": every byte but the last is echoed; a sum after every 4096 bytes.
const RegisterEscSerial serial_upload_echo('T', [](SerialLine& line) {
    auto& t = line.terminal();
    line.put('!');
    line.get(8, 2000);
    auto name = line.get(18, 2000);
    const std::uint8_t sum = line.get();
    std::vector<std::uint8_t> data;
    if (sum8(name) != sum || !load(t, name_of(name), &data)) {
        line.put(std::vector<std::uint8_t>{STX, 'N'});
        return;
    }
    line.put(std::vector<std::uint8_t>{STX, 'O'});
    const std::uint32_t size = std::uint32_t(data.size());
    line.put(std::vector<std::uint8_t>{std::uint8_t(size >> 24), std::uint8_t(size >> 16), std::uint8_t(size >> 8),
                                       std::uint8_t(size)});
    std::uint8_t block_sum = 0;
    for (std::uint32_t i = 0; i < size; ++i) {
        line.put(data[i]);
        block_sum = std::uint8_t(block_sum + data[i]);
        if (i + 1 != size && line.get() != data[i]) return;
        if ((i + 1) % 4096 == 0 || i + 1 == size) {
            const std::uint8_t pc = line.get();
            line.put(std::vector<std::uint8_t>{STX, std::uint8_t(pc == block_sum ? 'O' : 'E')});
            block_sum = 0;
        }
    }
    line.put('!');
});

// Serial upload "j": 31-byte request, size, request check, numbered blocks with sums.
const RegisterEscSerial serial_upload_packed('j', [](SerialLine& line) {
    auto& t = line.terminal();
    line.put('!');
    auto request = line.get(31, 2000);
    std::vector<std::uint8_t> name(request.begin(), request.begin() + 18);
    const int block_size = (request[26] << 8) | request[27];
    const bool packing = request[28] != 0;
    const std::uint8_t request_sum = sum8(std::vector<std::uint8_t>(request.begin(), request.begin() + 30));
    std::vector<std::uint8_t> data;
    load(t, name_of(name), &data);  // a missing file goes as an empty one
    const std::uint32_t size = std::uint32_t(data.size());
    line.put(std::vector<std::uint8_t>{std::uint8_t(size >> 24), std::uint8_t(size >> 16), std::uint8_t(size >> 8),
                                       std::uint8_t(size)});
    const bool bad_request_sum = fault(t, "j.bad_request_sum") != 0;
    line.put(std::vector<std::uint8_t>{0x00, std::uint8_t(bad_request_sum ? request_sum + 1 : request_sum)});
    auto answer = line.get(2, 2000);
    if (answer[0] != 0x00 || block_size <= 0) return;

    const int bad_sum_block = fault(t, "j.bad_block_sum") - 1;
    const int overflow_block = fault(t, "j.overflow_block") - 1;
    const std::uint32_t blocks = (size + block_size - 1) / block_size;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        const std::size_t from = std::size_t(b) * block_size;
        const std::size_t n = std::min<std::size_t>(block_size, size - from);
        std::vector<std::uint8_t> body = packing ? pack(data.data() + from, n)
                                                 : std::vector<std::uint8_t>(data.begin() + from, data.begin() + from + n);
        if (int(b) == overflow_block) body.insert(body.end(), {0x00, 'x'});  // 128 bytes more
        std::vector<std::uint8_t> frame = {std::uint8_t(b >> 8), std::uint8_t(b), std::uint8_t(body.size() >> 8),
                                           std::uint8_t(body.size())};
        frame.insert(frame.end(), body.begin(), body.end());
        std::uint8_t s = sum8(frame);
        if (int(b) == bad_sum_block) s = std::uint8_t(s + 1);
        frame.push_back(s);
        line.put(frame);
        line.get(2, 5000);
        if (int(b) == overflow_block) return;  // the PC cannot go on after it
    }
    line.put('!');
});

// USB download "S": header of name (20) and size (4, least significant first), blocks each
// answered "!", a zero-length write after the last one, "!" at the end.
const RegisterEscUsb usb_download('S', [](UsbLine& usb, const std::vector<std::uint8_t>&) {
    auto& t = usb.terminal();
    usb.send("!");
    auto header = usb.next();
    if (header.size() != 24) return;
    const std::uint32_t size =
        header[20] | (std::uint32_t(header[21]) << 8) | (std::uint32_t(header[22]) << 16) | (std::uint32_t(header[23]) << 24);
    usb.send("!");
    std::vector<std::uint8_t> data;
    while (data.size() < size) {
        auto block = usb.next(5000);
        data.insert(data.end(), block.begin(), block.end());
        if (data.size() >= size && !usb.next().empty()) return;  // the zero-length write must follow
        usb.send("!");
    }
    store(t, name_of(std::vector<std::uint8_t>(header.begin(), header.begin() + 20)), std::move(data));
    usb.send("!");
});

// USB upload "j": name (20), "!", size (4, least significant first), data, "!" for "!".
const RegisterEscUsb usb_upload('j', [](UsbLine& usb, const std::vector<std::uint8_t>&) {
    auto& t = usb.terminal();
    usb.send("!");
    auto name = usb.next();
    std::vector<std::uint8_t> data;
    if (name.size() != 20 || !load(t, name_of(name), &data)) {
        usb.send("N");
        return;
    }
    usb.send("!");
    const std::uint32_t size = std::uint32_t(data.size());
    usb.send(std::vector<std::uint8_t>{std::uint8_t(size), std::uint8_t(size >> 8), std::uint8_t(size >> 16),
                                       std::uint8_t(size >> 24)});
    for (std::size_t at = 0; at < data.size(); at += 8192)
        usb.send(std::vector<std::uint8_t>(data.begin() + at, data.begin() + std::min(data.size(), at + 8192)));
    if (usb.next() == std::vector<std::uint8_t>{'!'}) usb.send("!");
});

}  // namespace

}  // namespace qmsim
