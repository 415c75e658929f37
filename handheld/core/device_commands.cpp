#include "handheld/core/device_commands.h"

#include "handheld/core/esc_exchange.h"
#include "handheld/core/esc_link.h"
#include "handheld/core/legacy_commands.h"
#include "handheld/core/legacy_link.h"
#include "handheld/core/outcome_log.h"
#include "handheld/core/path_helpers.h"
#include "handheld/core/progress.h"
#include "handheld/core/result_codes.h"
#include "handheld/core/serial_link.h"
#include "handheld/core/usb_link.h"
#include "handheld/core/vendor_library.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace qm {

namespace {

enum class Form { Com, Usb, Legacy };

// Detects the terminal and picks the form: 1 with port and form set, or 119.
int choose_form(int* port, Form* form, bool has_legacy_form = true)
{
    *port = detect_port();
    if (*port == kNoTerminal)
        return kNoTerminal;
    if (has_legacy_form && legacy_terminal_found())
        *form = Form::Legacy;
    else
        *form = *port == kUsbPort ? Form::Usb : Form::Com;
    return kOk;
}

// Runs an exchange on an opened serial port and closes it in every case.
template <class Body>
int on_com(int port, Body body)
{
    int r = com_open(port, kParityEven, kThreadBaud);
    if (r == kOk) {
        SerialIo io{link_state()};
        r = body(io);
    }
    closeport();
    return r;
}

template <class Body>
int on_usb(Body body)
{
    int r = usb_open();
    if (r == kOk) {
        UsbIo io{link_state()};
        r = body(io);
    }
    closeport();
    return r;
}

// The 18-byte name field of a serial command and its sum.
std::vector<std::uint8_t> serial_name_packet(const std::string& name)
{
    std::vector<std::uint8_t> f = padded_field(name, 18);
    f.push_back(byte_sum(f.data(), f.size()));
    return f;
}

// Deleted-list entries carry their last six bytes as packed decimal.
void unpack_deleted_byte(std::uint8_t* out, std::size_t index, std::uint8_t b)
{
    if (index % kDeletedEntry >= 26)
        b = static_cast<std::uint8_t>((b >> 4) * 10 + (b & 0x0F));
    out[index] = b;
}

void put_be32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

// ---- delete -------------------------------------------------------------------------

int deletefile_com(int port, const std::string& name)
{
    return on_com(port, [&](SerialIo& io) {
        int r = io.command('Z');
        if (r == kOk)
            r = io.expect('!');
        if (r != kOk)
            return r;
        link_pause();
        auto packet = serial_name_packet(name);
        io.write(packet.data(), int(packet.size()));
        bool stx = false;
        for (int i = 0; i < 6 && !stx; ++i) {
            std::uint8_t b = 0;
            if ((r = io.read_byte(&b)) != kOk)
                return r;
            stx = b == kStxByte;
        }
        if (!stx)
            return int(kTransmitError);
        std::uint8_t tail[2] = {};
        if ((r = io.read(tail, 2)) != kOk)
            return r;
        return tail[0] == 'O' && tail[1] == '!' ? int(kOk) : int(kTransmitError);
    });
}

int deletefile_usb(const std::string& name)
{
    return on_usb([&](UsbIo& io) {
        int r = io.write_byte('Z');
        if (r == kOk)
            r = io.expect('!');
        if (r != kOk)
            return r;
        auto field = padded_field(split_path(name).name.substr(0, 18), 20);
        if ((r = io.write(field.data(), int(field.size()))) != kOk)
            return r;
        for (int i = 0; i < 5; ++i) {
            std::uint8_t b = 0;
            int got = 0;
            r = io.read_some(&b, 1, &got);
            if (r == kOk && got == 1)
                return b == '!' ? int(kOk) : int(kTransmitError);
        }
        // Five tries without a byte: a link code, never a success nothing confirmed.
        return r == kOk ? int(kTransmitError) : r;
    });
}

// ---- machine information ----------------------------------------------------------

int machine_info_legacy(int code, std::uint8_t* out)
{
    if (code == 2) {
        std::vector<LegacyFileInfo> records(kLegacyListMax);
        int count = 0;
        int r = legacy_list_files(records.data(), kLegacyListMax, "*.*", &count);
        const std::int32_t n = count;
        std::memcpy(out, &n, 4);
        return map_legacy_code(r);
    }
    LegacyStatusInfo status{};
    int r = legacy_status(&status);
    auto store_text = [&](const char* text, std::size_t width) {
        std::size_t n = strnlen(text, width);
        std::memcpy(out, text, n);
        out[n] = 0;
    };
    if (code == 1 || code == 3) {
        const std::int32_t v = (code == 1 ? status.size1 : status.size2) * 1024;
        std::memcpy(out, &v, 4);
    } else if (code == 4) {
        store_text(status.text_a, sizeof status.text_a);
    } else if (code == 5) {
        store_text(status.text_d, sizeof status.text_d);
    }
    return map_legacy_code(r);
}

// ---- lists --------------------------------------------------------------------------

int list_com(int port, std::uint8_t* out, std::int32_t* count, bool with_progress)
{
    ThreadLinkState& rec = link_state();
    int r = on_com(port, [&](SerialIo& io) {
        int r = io.command('f');
        if (r != kOk)
            return r;
        ProgressScope progress{rec};
        if (with_progress)
            progress.begin("Uploading file list");
        std::uint8_t n = 0;
        if ((r = io.read_byte(&n)) != kOk)
            return r;
        link_pause();
        io.write_byte(n);
        const unsigned total = unsigned(n) * kListEntry;
        PercentSteps pct{rec, with_progress};
        for (unsigned i = 0; i < total; ++i) {
            std::uint8_t b = 0;
            if ((r = io.read_byte(&b)) != kOk)
                return r;
            out[i] = b;
            io.write_byte(b);
            pct.report(i + 1, total);
        }
        if ((r = io.expect('!')) == kOk)
            *count = n;
        return r;
    });
    return r;
}

int list_usb(std::uint8_t* out, std::int32_t* count, bool with_progress)
{
    ThreadLinkState& rec = link_state();
    int r = on_usb([&](UsbIo& io) {
        int r = io.write_byte('f');
        if (r != kOk)
            return r;
        ProgressScope progress{rec};
        if (with_progress)
            progress.begin("Uploading file list");
        if ((r = io.expect('!')) != kOk)
            return r;
        if ((r = io.write_byte('!')) != kOk)
            return r;
        std::uint8_t n = 0;
        if ((r = io.read_all(&n, 1)) != kOk)
            return r;
        const unsigned total = unsigned(n) * kListEntry;
        PercentSteps pct{rec, with_progress};
        for (unsigned have = 0; have < total;) {
            int got = 0;
            const int want = int(std::min<unsigned>(kListEntry, total - have));
            if ((r = io.read_some(out + have, want, &got)) != kOk)
                return r;
            if (got <= 0)
                return int(kTransmitError);
            have += unsigned(got);
            pct.report(have, total);
        }
        if ((r = io.expect('!')) == kOk)
            *count = n;
        return r;
    });
    return r;
}

int list_legacy(std::uint8_t* out, std::int32_t* count, int capacity)
{
    std::vector<LegacyFileInfo> records(kLegacyListMax);
    int n = 0;
    int r = legacy_list_files(records.data(), kLegacyListMax, "*.*", &n);
    if (r != kLegacyDone) {
        *count = r == 5 ? 0 : -1;
        return *count >= 0 ? 1 : 0;
    }
    n = std::min(n, capacity);
    for (int i = 0; i < n; ++i) {
        std::uint8_t* e = out + std::size_t(i) * kListEntry;
        put_be32(e, records[i].size);
        std::memset(e + 4, 0, 20);
        std::memcpy(e + 4, records[i].name, strnlen(records[i].name, sizeof records[i].name));
    }
    *count = n;
    return 1;
}

int list_files(int port, void* out, std::int32_t* count, int capacity, bool with_progress)
{
    int found = 0;
    Form form{};
    if (choose_form(&found, &form) != kOk)
        return kNoTerminal;
    auto* bytes = static_cast<std::uint8_t*>(out);
    switch (form) {
    case Form::Legacy: return list_legacy(bytes, count, capacity);
    case Form::Usb: return list_usb(bytes, count, with_progress);
    default: return list_com(found, bytes, count, with_progress);
    }
}

// ---- clock through the vendor libraries ---------------------------------------------

using RegisterFn = std::int32_t (*)(std::int32_t, std::int32_t);
using GetClockFn = std::int32_t (*)(char*, char*, std::int32_t, std::int32_t);
using SetClockFn = std::int32_t (*)(const char*, const char*, std::int32_t, std::int32_t);

// Which vendor library answers for this link: NOLV350 when its wRegister says 0, else
// ruvo for links below 15 when its HTTest says 0. Null when neither.
const char* answering_vendor(int link, int port)
{
    auto reg = vendor_function<RegisterFn>(kVendorNolv350, "wRegister");
    const int registered = reg ? reg(link, port) : -13;
    if (registered == 0)
        return kVendorNolv350;
    if (link < 15) {
        auto test = vendor_function<RegisterFn>(kVendorRuvo, "HTTest");
        const int tested = test ? test(link, port) : -17;
        if (tested == 0)
            return kVendorRuvo;
    }
    return nullptr;
}

} // namespace

// ---- exports ------------------------------------------------------------------------

int deletefile(int, const char* name)
{
    if (!name)
        return kInvalidData;
    int port = 0;
    Form form{};
    if (choose_form(&port, &form) != kOk)
        return kNoTerminal;
    switch (form) {
    case Form::Legacy: return legacy_delete(name) == kLegacyDone ? 1 : 0;
    case Form::Usb: return deletefile_usb(name);
    default: return deletefile_com(port, name);
    }
}

int erase_flash(int port, int start, int count)
{
    return on_com(port, [&](SerialIo& io) {
        io.command(0x60);
        link_pause();
        const auto s = static_cast<std::uint32_t>(start);
        std::uint8_t packet[5] = {std::uint8_t(s >> 16), std::uint8_t(s >> 8), std::uint8_t(s), std::uint8_t(count), 0};
        packet[4] = byte_sum(packet, 4);
        io.write(packet, 5);
        return io.expect_stx('O');
    });
}

int gorun(int)
{
    int port = 0;
    Form form{};
    if (choose_form(&port, &form, false) != kOk)
        return kNoTerminal;
    if (form == Form::Usb) {
        on_usb([](UsbIo& io) { return io.write_byte('b'); });
        return kOk;
    }
    return on_com(port, [](SerialIo& io) { return io.command('b'); });
}

int machine_info_com(int port, int code, std::uint8_t* out)
{
    return on_com(port, [&](SerialIo& io) {
        io.command('k');
        link_pause();
        io.write_byte(std::uint8_t(code));
        std::uint8_t head[2] = {};
        int r = io.read(head, 2);
        if (r != kOk)
            return r;
        if (head[0] != '!')
            return int(kTransmitError);
        const int len = head[1];
        if (len > 0 && (r = io.read(out, len)) != kOk)
            return r;
        for (int i = len; i < 4; ++i)
            out[i] = 0;
        io.write_byte(byte_sum(out, std::size_t(len)));
        r = io.expect('O');
        if (r == kOk && (code == 4 || code == 5))
            out[std::max(len, 4)] = 0;
        return r;
    });
}

int machine_info_usb(int code, std::uint8_t* out)
{
    return on_usb([&](UsbIo& io) {
        int r = io.write_byte('k');
        if (r == kOk)
            r = io.expect('!');
        if (r == kOk)
            r = io.write_byte(std::uint8_t(code));
        std::uint8_t len = 0;
        if (r == kOk)
            r = io.read_all(&len, 1);
        if (r == kOk && len > 0)
            r = io.read_all(out, len);
        if (r != kOk)
            return r;
        if (code == 4 || code == 5) {
            out[len] = 0;
        } else {
            for (int i = len; i < 4; ++i)
                out[i] = 0;
        }
        return int(kOk);
    });
}

int getmachinfo(int, int code, void* out)
{
    int port = 0;
    Form form{};
    if (choose_form(&port, &form) != kOk)
        return kNoTerminal;
    auto* bytes = static_cast<std::uint8_t*>(out);
    switch (form) {
    case Form::Legacy: return machine_info_legacy(code, bytes);
    case Form::Usb: return machine_info_usb(code, bytes);
    default: return machine_info_com(port, code, bytes);
    }
}

int getfilelen(int, const char* name, std::int32_t* length)
{
    if (!name || !length)
        return kInvalidData;
    *length = 0;
    int port = 0;
    Form form{};
    if (choose_form(&port, &form, false) != kOk)
        return kNoTerminal;
    const std::string file_name = split_path(name).name;
    if (form == Form::Usb) {
        return on_usb([&](UsbIo& io) {
            int r = io.write_byte(0x5C);
            if (r == kOk)
                r = io.expect('!');
            auto field = padded_field(file_name, 20);
            if (r == kOk)
                r = io.write(field.data(), 20);
            if (r == kOk)
                r = io.expect('!');
            std::uint8_t size[4] = {};
            if (r == kOk)
                r = io.read_all(size, 4);
            if (r == kOk)
                r = io.expect('!');
            if (r == kOk)
                *length = std::int32_t(size[0] | (size[1] << 8) | (size[2] << 16) | (std::uint32_t(size[3]) << 24));
            return r;
        });
    }
    return on_com(port, [&](SerialIo& io) {
        io.command(0x5C);
        int r = io.expect('!');
        if (r != kOk)
            return r;
        link_pause();
        auto packet = serial_name_packet(file_name);
        io.write(packet.data(), int(packet.size()));
        std::uint8_t size[4] = {};
        if ((r = io.expect_stx('O')) == kOk && (r = io.read(size, 4)) == kOk && (r = io.expect('!')) == kOk)
            *length = std::int32_t((std::uint32_t(size[0]) << 24) | (size[1] << 16) | (size[2] << 8) | size[3]);
        return r;
    });
}

int getdellist(int, void* out, std::int32_t* count)
{
    if (!out || !count)
        return kInvalidData;
    *count = 0;
    int port = 0;
    Form form{};
    if (choose_form(&port, &form) != kOk)
        return kNoTerminal;
    if (form == Form::Legacy)
        return kOk;   // legacy terminals keep no deleted list
    auto* bytes = static_cast<std::uint8_t*>(out);
    ThreadLinkState& rec = link_state();
    int r;
    if (form == Form::Usb) {
        r = on_usb([&](UsbIo& io) {
            int r = io.write_byte('m');
            if (r != kOk)
                return r;
            ProgressScope progress{rec};
            progress.begin("Uploading file deleted list");
            if ((r = io.expect('!')) != kOk || (r = io.write_byte('!')) != kOk)
                return r;
            std::uint8_t n = 0;
            if ((r = io.read_all(&n, 1)) != kOk)
                return r;
            *count = n;
            const unsigned total = unsigned(n) * kDeletedEntry;
            PercentSteps pct{rec};
            std::uint8_t portion[kDeletedEntry];
            for (unsigned have = 0; have < total;) {
                int got = 0;
                const int want = int(std::min<unsigned>(kDeletedEntry, total - have));
                if ((r = io.read_some(portion, want, &got)) != kOk)
                    return r;
                if (got <= 0)
                    return int(kTransmitError);
                for (int i = 0; i < got; ++i)
                    unpack_deleted_byte(bytes, have + unsigned(i), portion[i]);
                have += unsigned(got);
                pct.report(have, total);
            }
            return io.expect('!');
        });
    } else {
        r = on_com(port, [&](SerialIo& io) {
            io.command('m');
            ProgressScope progress{rec};
            progress.begin("Uploading file deleted list");
            std::uint8_t head[2] = {};
            int r = io.read(head, 2);
            if (r != kOk)
                return r;
            if (head[0] != '!')
                return int(kTransmitError);
            *count = head[1];
            const unsigned total = unsigned(head[1]) * kDeletedEntry;
            PercentSteps pct{rec};
            std::uint8_t sum = 0;
            for (unsigned i = 0; i < total; ++i) {
                std::uint8_t b = 0;
                if ((r = io.read_byte(&b)) != kOk)
                    return r;
                sum = std::uint8_t(sum + b);
                unpack_deleted_byte(bytes, i, b);
                pct.report(i + 1, total);
            }
            link_pause();
            io.write_byte(sum);
            return io.expect('!');
        });
    }
    return r;
}

int getlistbuf(int port, void* out, std::int32_t* count)
{
    if (!out || !count)
        return kInvalidData;
    // The published buffer holds 255 entries; a legacy terminal may list more, which are cut.
    return list_files(port, out, count, kListFileEntries, true);
}

int getlistbuf_into(void* out, std::int32_t* count, int capacity)
{
    if (!out || !count)
        return kInvalidData;
    return list_files(0, out, count, capacity, true);
}

int list_files_quiet(int port, void* out, std::int32_t* count, int capacity)
{
    if (!out || !count)
        return kInvalidData;
    return list_files(port, out, count, capacity, false);
}

int getlist(int port)
{
    log_result("getlist-begin:", 1);
    std::remove("filetmp.tmp");
    std::vector<std::uint8_t> entries(std::size_t(kListFileEntries) * kListEntry);
    std::int32_t count = 0;
    if (list_files(port, entries.data(), &count, kListFileEntries, true) != kOk) {
        count = -1;
    } else {
        // Written beside its final name under a name of its own and renamed when complete.
        IncomingFile out;
        if (!out.create("filetmp.tmp"))
            return kFileError;
        const std::size_t n = std::size_t(count) * kListEntry;
        const bool written = std::fwrite(entries.data(), 1, n, out.file()) == n;
        if (!out.finish(written))
            return kFileError;
    }
    log_result("getlist-end:", 1);
    return count;
}

int restore_file(int, int number)
{
    int port = 0;
    Form form{};
    if (choose_form(&port, &form, false) != kOk)
        return kNoTerminal;
    ThreadLinkState& rec = link_state();
    const std::uint8_t hi = std::uint8_t(number >> 8), lo = std::uint8_t(number);
    const std::string caption = bounded_number("Recovery Files: file No.:%d", number);
    auto answer = [](std::uint8_t b) { return b == '!' ? int(kOk) : b == 'A' ? int(kInvalidData) : int(kTransmitError); };
    int r;
    if (form == Form::Usb) {
        r = on_usb([&](UsbIo& io) {
            int r = io.write_byte('n');
            if (r == kOk)
                r = io.expect('!');
            const std::uint8_t num[2] = {hi, lo};
            if (r == kOk)
                r = io.write(num, 2);
            std::uint8_t b = 0;
            if (r == kOk)
                r = io.read_all(&b, 1);
            if (r == kOk)
                r = answer(b);
            std::uint8_t nn[2] = {};
            if (r == kOk)
                r = io.read_all(nn, 2);
            if (r != kOk)
                return r;
            const unsigned steps = (unsigned(nn[0]) << 8) | nn[1];
            ProgressScope progress{rec};
            progress.begin(caption.c_str());
            PercentSteps pct{rec};
            for (unsigned i = 0; i < steps; ++i) {
                std::uint8_t v[2] = {};
                if ((r = io.read_all(v, 2)) != kOk)
                    return r;
                pct.report((unsigned(v[0]) << 8) | v[1], steps);
            }
            return io.expect('!');
        });
    } else {
        r = on_com(port, [&](SerialIo& io) {
            io.command('n');
            int r = io.expect('!');
            if (r != kOk)
                return r;
            link_pause();
            io.write_byte(hi);
            io.write_byte(lo);
            std::uint8_t head[2] = {};
            if ((r = io.read(head, 2)) != kOk)
                return r;
            if ((r = answer(head[0])) != kOk)
                return r;
            std::uint8_t low = 0;
            if ((r = io.read_byte(&low)) != kOk)
                return r;
            const unsigned steps = (unsigned(head[1]) << 8) | low;
            ProgressScope progress{rec};
            progress.begin(caption.c_str());
            PercentSteps pct{rec};
            for (unsigned i = 0; i < steps; ++i) {
                std::uint8_t v[2] = {};
                if ((r = io.read_byte(&v[0])) != kOk || (r = io.read_byte(&v[1])) != kOk)
                    return r;
                pct.report((unsigned(v[0]) << 8) | v[1], steps);
            }
            return io.expect('!');
        });
    }
    return r;
}

int wGetDateTime(char* date, char* time, int link, int port_value)
{
    if (!date || !time)
        return kInvalidData;
    bool found = false;
    const int r = read_clock(date, time, &found);
    if (!found) {
        const char* vendor = answering_vendor(link, port_value);
        auto fn = vendor ? vendor_function<GetClockFn>(vendor, "wGetDateTime") : nullptr;
        return fn ? fn(date, time, link, port_value) : -2;
    }
    return r;
}

int read_clock(char* date, char* time, bool* found)
{
    int port = 0;
    Form form{};
    *found = choose_form(&port, &form) == kOk;
    if (!*found)
        return kNoTerminal;
    auto split = [&](const std::uint8_t* clock) {
        std::memcpy(date, clock, 8);
        date[8] = 0;
        std::memcpy(time, clock + 8, 8);
        time[8] = 0;
    };
    if (form == Form::Legacy) {
        char reply[64] = {};
        int r = legacy_get_clock(reply, sizeof reply - 1);
        if (r == kLegacyDone) {
            std::snprintf(date, 9, "20%.2s%.2s%.2s", reply, reply + 3, reply + 6);
            std::snprintf(time, 9, "%.8s", reply + 9);
        }
        return map_legacy_code(r);
    }
    std::uint8_t clock[17] = {};
    if (form == Form::Usb) {
        return on_usb([&](UsbIo& io) {
            int r = io.write_byte('g');
            if (r == kOk)
                r = io.read_all(clock, 16);
            if (r == kOk)
                split(clock);
            return r;
        });
    }
    return on_com(port, [&](SerialIo& io) {
        io.command('g');
        int r = io.read(clock, 16);
        if (r == kOk)
            r = io.read_byte(&clock[16]);
        // A damaged clock reply is refused rather than handed on.
        if (r == kOk && byte_sum(clock, 16) != clock[16])
            r = kTransmitError;
        if (r == kOk)
            split(clock);
        return r;
    });
}

int wSetDateTime(const char* date, const char* time, int link, int port_value)
{
    if (!date || !time)
        return kInvalidData;
    bool found = false;
    const int r = set_clock(date, time, &found);
    if (!found) {
        const char* vendor = answering_vendor(link, port_value);
        auto fn = vendor ? vendor_function<SetClockFn>(vendor, "wSetDateTime") : nullptr;
        return fn ? fn(date, time, link, port_value) : -2;
    }
    return r;
}

int set_clock(const char* date, const char* time, bool* found)
{
    int port = 0;
    Form form{};
    *found = choose_form(&port, &form) == kOk;
    if (!*found)
        return kNoTerminal;
    if (form == Form::Legacy) {
        const std::string d = std::string(date).append(8, ' ');
        const std::string text = d.substr(2, 2) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + " " + time;
        return map_legacy_code(legacy_set_clock(text.c_str()));
    }
    std::uint8_t block[17] = {};
    std::memcpy(block, date, strnlen(date, 8));
    std::memcpy(block + 8, time, strnlen(time, 8));
    block[16] = byte_sum(block, 16);
    if (form == Form::Usb) {
        return on_usb([&](UsbIo& io) {
            int r = io.write_byte('h');
            if (r == kOk)
                r = io.expect('!');
            if (r == kOk)
                r = io.write(block, 16);
            if (r == kOk)
                r = io.expect('!');
            return r;
        });
    }
    const int unit = link_timeouts().clock_set_unit_ms;
    sleep_ms(2 * unit);
    return on_com(port, [&](SerialIo& io) {
        sleep_ms(3 * unit);
        io.command('h');
        sleep_ms(unit);
        io.write(block, 17);
        int r = io.expect(0x01);
        sleep_ms(2 * unit);
        return r;
    });
}

int hs_state(int n)
{
    log_result("hs_state-init", n);
    const int found = legacy_find_device();
    if (found >= 0)
        return n == 6 ? 105 : found == 0 ? kUsbPort : found;
    ThreadLinkState& rec = link_state();
    switch (n) {
    case 0: {
        int r = com_open(rec.current_port, kParityEven, kThreadBaud);
        if (r != kOk) {
            closeport();
            log_result("hs_state-0", r);
            return r;
        }
        SerialIo{rec}.command('K');
        closeport();
        log_result("hs_state-0", kTransmitCompleted);
        return kTransmitCompleted;
    }
    case 1: case 2: case 3: case 4:
        if (probe_com_port(n) == kOk) {
            rec.current_port = n;
            log_result("hs_state-1-4", n);
            return n;
        }
        log_result("hs_state-1-4", kNoTerminal);
        return kNoTerminal;
    case 5:
        if (usb_open_checked() == kOk) {
            closeport();
            rec.current_port = kUsbPort;
            log_result("hs_state-5", 1);
            return kUsbPort;
        }
        for (int com = 1; com <= 4; ++com) {
            if (probe_com_port(com) == kOk) {
                rec.current_port = com;
                log_result("hs_state-5", com);
                return com;
            }
        }
        log_result("hs_state-5", kNoTerminal);
        return kNoTerminal;
    case 6:
        log_result("hs_state-6", 105);
        return 105;
    default:
        log_result("hs_state-default", kInvalidData);
        return kInvalidData;
    }
}

} // namespace qm
