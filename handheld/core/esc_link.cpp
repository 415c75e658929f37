/*
 * Opens, closes and configures the thread's serial link with short commands that start with the
 * byte 0x1B. The functions share the record from link_state(), which holds the two handles, the
 * current rate and the current port. set_device_baud, probe_com_port and select_mach open the
 * port, run one exchange and close it again; in them a step runs only while the code is still 1,
 * so the first failure is what they return. openport instead leaves a COM port open on success,
 * until closeport releases it.
 */
#include "handheld/core/esc_link.h"

#include "handheld/core/channel.h"
#include "handheld/core/outcome_log.h"
#include "handheld/core/result_codes.h"
#include "handheld/core/serial_link.h"

#include <cstring>

namespace qm {

int closeport()
{
    if (transfer_running())
        return kInUse;
    ThreadLinkState& rec = link_state();
    LinkHandle r = rec.read_handle;
    LinkHandle w = rec.write_handle;
    // Both fields may hold the same handle, so the write handle is released separately only when
    // it differs; otherwise it would be released twice.
    if (w != r && w != kNoHandle && w != kOpening)
        release_handle(w);
    int result = static_cast<int>(r);
    if (r != kNoHandle && r != kOpening) {
        release_handle(r);
        result = 1;
    }
    rec.read_handle = kNoHandle;
    rec.write_handle = kNoHandle;
    return result;
}

int set_device_baud(int port, int baud)
{
    if (transfer_running())
        return kInUse;
    ThreadLinkState& rec = link_state();
    // 38400 asks com_open for the thread's current rate, so the command goes out at the rate used
    // before the switch.
    int r = com_open(port, kParityEven, 38400);
    if (r == 1) {
        const std::uint8_t esc_e[2] = {0x1B, 'e'};
        int n = 0;
        r = com_write(rec, esc_e, 2, &n);
        if (r == 1) {
            link_pause();
            const auto rate = static_cast<std::uint32_t>(baud);
            // The rate goes out high byte first, and each echo must match before the next byte is
            // sent: 38400 is 0x00009600, so 00 00 96 00.
            for (int i = 3; i >= 0 && r == 1; --i) {
                std::uint8_t b = static_cast<std::uint8_t>(rate >> (8 * i));
                std::uint8_t echo = 0;
                r = com_write_byte(rec, b);
                if (r == 1)
                    r = com_read_byte(rec, &echo);
                if (r == 1 && echo != b)
                    r = kTransmitError;
            }
            if (r == 1) {
                std::uint8_t echo = 0;
                r = com_write_byte(rec, 0x09);
                if (r == 1)
                    r = com_read_byte(rec, &echo);
                if (r == 1 && echo != 0x09)
                    r = kTransmitError;
                if (r == 1)
                    r = com_write_byte(rec, '!');
            }
        }
    }
    // The thread follows the rate asked for, whether the terminal took it or not.
    rec.current_baud = baud;
    closeport();
    return r;
}

int probe_com_port(int port)
{
    ThreadLinkState& rec = link_state();
    set_wait_timeout(link_timeouts().probe_wait_ms);
    int r = com_open(port, kParityEven, 38400);
    if (r == 1) {
        std::uint8_t reply[3] = {};
        int n = 0;
        r = com_write_byte(rec, 0x1B);
        if (r == 1)
            r = com_write_byte(rec, 'A');
        if (r == 1)
            r = com_read(rec, reply, 3, &n);
        if (r == 1) {
            // Only the framing bytes are compared; the middle byte may have any value.
            if (reply[0] == 0x02 && reply[2] == 0x03) {
                rec.current_port = port;
            } else {
                r = kCommTransmitError;
            }
        }
    }
    closeport();
    set_wait_timeout(link_timeouts().wait_ms);
    return r;
}

int openport(int)
{
    if (transfer_running())
        return kInUse;
    int port = detect_port();
    if (port == kNoTerminal)
        return kNoTerminal;
    // In the other protocol mode success is reported without opening a port here.
    if (protocol_state().protocol_mode != kEscProtocol)
        return 1;
    if (port == kUsbPort) {
        log_result("openport-end", 1);
        return 1;
    }
    int r = com_open(port, kParityEven, 38400);
    if (r != 1) {
        log_result("openport-cominit", r);
        return r;
    }
    ThreadLinkState& rec = link_state();
    const std::uint8_t esc_q[2] = {0x1B, 'Q'};
    int n = 0;
    std::uint8_t answer = 0;
    int w = com_write(rec, esc_q, 2, &n);
    // Any failure of this greeting closes the port and becomes kComError, whatever the link code
    // was.
    if (w != 1 || com_read_byte(rec, &answer) != 1 || answer != 'U') {
        closeport();
        r = kComError;
    }
    log_result("openport-end", r);
    return r;
}

int select_mach(int port, const char* text)
{
    // The packet carries at most 17 name bytes; a longer name is refused rather than cut.
    constexpr size_t kMaxName = 17;
    if (!text || std::strlen(text) > kMaxName)
        return kInvalidData;
    size_t len = std::strlen(text);
    ThreadLinkState& rec = link_state();
    int r = com_open(port, kParityEven, 38400);
    if (r == 1) {
        // Command, length, then the name without a terminator: "AB" gives 1B 6C 02 41 42, five
        // bytes.
        std::uint8_t packet[3 + kMaxName];
        packet[0] = 0x1B;
        packet[1] = 0x6C;
        packet[2] = static_cast<std::uint8_t>(len);
        std::memcpy(packet + 3, text, len);
        int n = 0;
        r = com_write(rec, packet, static_cast<int>(3 + len), &n);
        std::uint8_t answer = 0;
        if (r == 1)
            r = com_read_byte(rec, &answer);
        if (r == 1 && answer != 'O')
            r = kTransmitError;
    }
    closeport();
    return r;
}

} // namespace qm
