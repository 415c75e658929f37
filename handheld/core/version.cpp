/*
 * Asks the terminal for its firmware version and hands it over as cut, terminated text. get_ver
 * first detects the port and then follows the protocol in force: a version command over serial or
 * USB for ESC, or the "OSver" variable for the legacy protocol. The ESC paths open the link
 * themselves and close it on success and failure alike. getverfile stores the result on disk.
 */
#include "handheld/core/version.h"

#include "handheld/core/esc_link.h"
#include "handheld/core/legacy_commands.h"
#include "handheld/core/link_state.h"
#include "handheld/core/result_codes.h"
#include "handheld/core/serial_link.h"
#include "handheld/core/usb_link.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qm {

namespace {
void store(char* output, int capacity, const char* text, size_t n)
{
    if (!output || capacity <= 0)
        return;
    // One byte is kept for the terminator: a capacity of 20 stores at most 19 characters.
    size_t keep = std::min(n, static_cast<size_t>(capacity - 1));
    std::memcpy(output, text, keep);
    output[keep] = '\0';
}
} // namespace

int get_ver_com(int port, char* output, int capacity)
{
    ThreadLinkState& rec = link_state();
    int r = com_open(port, kParityEven, 38400);
    if (r == 1) {
        const std::uint8_t esc_c[2] = {0x1B, 'C'};
        int n = 0;
        r = com_write(rec, esc_c, 2, &n);
        if (r == 1) {
            link_pause();
            r = com_write_byte(rec, '!');
        }
        char text[16] = {};
        size_t len = 0;
        // Reads up to 15 characters or until '$', which is not stored. The limit keeps text within
        // its 16 bytes.
        for (int i = 0; i < 15 && r == 1; ++i) {
            std::uint8_t b = 0;
            r = com_read_byte(rec, &b);
            if (r != 1 || b == '$')
                break;
            text[len++] = static_cast<char>(b);
        }
        if (r == 1) {
            store(output, capacity, text, len);
            std::uint8_t closing = 0;
            // One more byte must follow; if it does not come, its code is returned although the
            // text is already stored.
            r = com_read_byte(rec, &closing);
        }
    }
    closeport();
    return r;
}

int get_ver_usb(char* output, int capacity)
{
    ThreadLinkState& rec = link_state();
    int r = usb_open();
    if (r == 1) {
        int n = 0;
        r = usb_write(rec, "C", 1, &n);
        std::uint8_t len = 0;
        if (r == 1)
            r = usb_read(rec, &len, 1, &n);
        // The whole reply is read even when it is longer than the caller's buffer.
        char text[256] = {};
        int got = 0;
        // len is a single byte, so at most 255 characters arrive and text holds them all. A length
        // of 0 skips the read and stores an empty text.
        if (r == 1 && len > 0)
            r = usb_read(rec, text, len, &got);
        if (r == 1)
            store(output, capacity, text, static_cast<size_t>(got));
    }
    closeport();
    return r;
}

int get_ver(int port, char* output, int capacity)
{
    int found = detect_port();
    if (found == kNoTerminal)
        return kNoTerminal;
    if (protocol_state().protocol_mode == kEscProtocol)
        return found == kUsbPort ? get_ver_usb(output, capacity) : get_ver_com(found, output, capacity);
    char reply[20] = {};
    if (getqmenv("OSver", reply, sizeof reply) != kLegacyDone)
        return 0;
    const char* begin = reply;
    const char* end = reply + sizeof reply;
    const char* eq = std::find(begin, end, '=');
    if (eq == end)
        return 0;
    // The reply has the form name=value; only the part after '=' is passed on.
    const char* value = eq + 1;
    const char* stop = std::find(value, end, '\0');
    store(output, capacity, value, static_cast<size_t>(stop - value));
    return 1;
}

int getverfile(int port)
{
    char buf[kVersionBuffer] = {};
    int r = get_ver(port, buf, sizeof buf);
    std::remove("version");
    FILE* f = std::fopen("version", "wb");
    if (!f)
        return kFileError;
    // The file is written whatever get_ver returned, always at the full 20 bytes. If no text was
    // stored, they are all zero.
    std::fwrite(buf, 1, sizeof buf, f);
    std::fclose(f);
    return r;
}

} // namespace qm
