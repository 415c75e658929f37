/*
 * Finds a legacy terminal and carries bytes to and from it over USB or a serial port. The calling
 * thread's protocol_mode picks the transport: in USB mode the bytes travel bare, otherwise they
 * are cut into packets with a 7-byte head, each acknowledged before the next. legacy_find_device
 * sets that mode while it tries the candidates with a greeting, so it has to run before
 * legacy_send or legacy_receive. legacy_open_link does this on each call and then opens the
 * terminal that was found.
 */
#include "handheld/core/legacy_link.h"

#include "handheld/core/channel.h"
#include "handheld/core/esc_link.h"
#include "handheld/core/serial_link.h"
#include "handheld/core/usb_link.h"

#include <atomic>
#include <cstring>

namespace qm {

// Length, sequence and sum are all zero, the same fields legacy_send requires to be zero in the
// terminal's acknowledgements.
const std::uint8_t kLegacyAckPacket[7] = {0x67, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00};

namespace {

// The USB interface class the last legacy discovery found its terminal on; one value for
// the whole library, like the device path it stands for.
std::atomic<int> last_usb_class{static_cast<int>(UsbClass::Legacy)};

// Wraps at 256: bytes 200 and 100 give 44.
std::uint8_t sum8(const std::uint8_t* p, int n)
{
    std::uint8_t s = 0;
    for (int i = 0; i < n; ++i)
        s = static_cast<std::uint8_t>(s + p[i]);
    return s;
}

bool open_usb_link(UsbClass cls, LinkHandle* read, LinkHandle* write)
{
    UsbPipes pipes;
    // Both pipes are required; on failure the caller's handles are left as they were.
    if (usb_backend()->open(cls, &pipes) != 1 || !pipes.read || !pipes.write)
        return false;
    *read = register_channel(pipes.read);
    *write = register_channel(pipes.write);
    return true;
}

// A serial port is one channel for both directions, so read and write get the same handle.
// legacy_close_link relies on this to release it once.
bool open_serial_link(int port, LinkHandle* read, LinkHandle* write)
{
    auto path = port_map().path_of(port);
    if (!path)
        return false;
    auto ch = open_serial_channel(*path, 115200, kParityNone);
    if (!ch)
        return false;
    *read = *write = register_channel(std::move(ch));
    return true;
}

bool serial_write(Channel& ch, const std::uint8_t* p, int n)
{
    // Drops stale input first, so that what is read next is not left over from an earlier
    // exchange.
    ch.discard_input();
    return ch.write_all(p, n, link_timeouts().legacy_serial_ms).status == Io::Ok;
}

bool usb_transfer_out(Channel& ch, const std::uint8_t* p, int n)
{
    IoResult r = ch.write_all(p, n, link_timeouts().legacy_usb_ms);
    if (r.status != Io::Ok) {
        ch.reset_pipe();
        return false;
    }
    return true;
}

int greet_on(LinkHandle read, LinkHandle write)
{
    return legacy_greet(read, write);
}

} // namespace

// The head is 0x67, two zeros, the payload length low byte first, the sequence number and the
// payload's byte sum. A length of 300 is stored as 2C 01.
std::vector<std::uint8_t> legacy_data_packet(const std::uint8_t* payload, int n, int sequence)
{
    std::vector<std::uint8_t> p(kLegacyPacketHead + static_cast<size_t>(n));
    p[0] = 0x67;
    p[1] = 0;
    p[2] = 0;
    p[3] = static_cast<std::uint8_t>(n & 0xFF);
    p[4] = static_cast<std::uint8_t>((n >> 8) & 0xFF);
    p[5] = static_cast<std::uint8_t>(sequence);
    p[6] = sum8(payload, n);
    if (n > 0)
        std::memcpy(p.data() + kLegacyPacketHead, payload, static_cast<size_t>(n));
    return p;
}

int legacy_send(LinkHandle write, const void* bytes, int count, int* sent)
{
    if (sent)
        *sent = 0;
    auto ch = channel_of(write);
    if (!ch)
        return 0;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    // USB takes the whole buffer in one write, with no packet head and no acknowledgement to wait
    // for.
    if (protocol_state().protocol_mode == kLegacyUsb) {
        if (!usb_transfer_out(*ch, p, count))
            return 0;
        if (sent)
            *sent = count;
        return 1;
    }
    int sequence = 0;
    int done = 0;
    while (done < count) {
        int n = std::min(kLegacyPayloadMax, count - done);
        // Runs from 1 to 254 and then returns to 1. Zero is left out because it marks an
        // acknowledgement. Every call starts again at 1.
        sequence = sequence + 1 == 255 ? 1 : sequence + 1;
        auto packet = legacy_data_packet(p + done, n, sequence);
        if (!serial_write(*ch, packet.data(), static_cast<int>(packet.size())))
            return 0;
        std::uint8_t ack[kLegacyPacketHead] = {};
        IoResult r = read_exact(*ch, ack, kLegacyPacketHead, link_timeouts().legacy_serial_ms);
        // A missing or unexpected acknowledgement ends the send without a retry; *sent then counts
        // only the bytes acknowledged so far.
        if (r.status != Io::Ok || ack[0] != 0x67 || ack[3] != 0 || ack[4] != 0 || ack[6] != 0 || ack[5] != 0)
            return 0;
        done += n;
        if (sent)
            *sent = done;
    }
    return 1;
}

int legacy_receive(LinkHandle read, void* buffer, int count, int* got)
{
    if (got)
        *got = 0;
    auto ch = channel_of(read);
    if (!ch)
        return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    int done = 0;
    if (protocol_state().protocol_mode == kLegacyUsb) {
        while (done < count) {
            IoResult r = ch->read_some(out + done, count - done, link_timeouts().legacy_usb_ms);
            if (r.status != Io::Ok) {
                ch->reset_pipe();
                return 0;
            }
            if (r.count == 0)
                return 0;   // a zero-length packet ends the transfer short
            done += r.count;
            if (got)
                *got = done;
        }
        return 1;
    }
    std::uint8_t packet[kLegacyPacketHead + kLegacyPayloadMax];
    while (done < count) {
        int n = std::min(kLegacyPayloadMax, count - done);
        IoResult r = read_exact(*ch, packet, n + kLegacyPacketHead, link_timeouts().legacy_serial_ms);
        // A read that ended short without failing is still usable if the head is complete: when 2
        // bytes are wanted and a packet with 1 arrives, the count is 8 and the payload 1.
        if (r.status == Io::Failed || r.count < kLegacyPacketHead)
            return 0;
        int length = packet[3] | (packet[4] << 8);
        int payload = r.count - kLegacyPacketHead;
        // The stated length must equal what arrived. Since at most n payload bytes were read, the
        // copy below stays inside the caller's buffer.
        if (packet[0] != 0x67 || length != payload || packet[5] == 0
            || sum8(packet + kLegacyPacketHead, payload) != packet[6])
            return 0;
        std::memcpy(out + done, packet + kLegacyPacketHead, static_cast<size_t>(payload));
        done += payload;
        if (got)
            *got = done;
        // Acknowledged only after the checks and the copy; a rejected packet gets no answer.
        if (!serial_write(*ch, kLegacyAckPacket, kLegacyPacketHead))
            return 0;
        // An empty packet would never advance the loop, so it ends the receive as a failure, after
        // being acknowledged.
        if (payload == 0)
            return 0;
    }
    return 1;
}

int legacy_greet(LinkHandle read, LinkHandle write)
{
    const std::uint8_t hello[3] = {'g', '\r', '\n'};
    int n = 0;
    if (legacy_send(write, hello, 3, &n) != 1)
        return -1;
    std::uint8_t reply[16] = {};
    if (legacy_receive(read, reply, 16, &n) != 1)
        return -1;
    // The reply must be a full 16 bytes, but only the first 8 are compared. Both 55 and -1 count
    // as no match in legacy_find_device.
    if (std::memcmp(reply, "I'm V6Q3", 8) == 0)
        return 0;
    if (reply[0] == '2')
        return 55;
    return -1;
}

void legacy_close_link(LinkHandle* read, LinkHandle* write)
{
    // Releases a shared handle once. Both handles are reset at the end, so a second call does
    // nothing.
    if (*write != *read && *write != kNoHandle)
        release_handle(*write);
    if (*read != kNoHandle)
        release_handle(*read);
    *read = kNoHandle;
    *write = kNoHandle;
}

// Returns 0 for USB, a port number for serial, or -1. The mode is set before each greeting because
// the send and receive paths depend on it, and it is put back to kEscProtocol when nothing is
// found. Trial links are closed again before returning.
int legacy_find_device()
{
    ThreadProtocolState& ps = protocol_state();
    ps.protocol_mode = kLegacyUsb;
    auto usb = usb_backend();
    LinkHandle r = kNoHandle, w = kNoHandle;
    // A device of the Legacy class that does not answer lets the search go on to the serial ports.
    // One of the Esc class ends the search either way.
    if (usb->present(UsbClass::Legacy)) {
        if (open_usb_link(UsbClass::Legacy, &r, &w)) {
            int g = greet_on(r, w);
            legacy_close_link(&r, &w);
            if (g == 0) {
                last_usb_class = static_cast<int>(UsbClass::Legacy);
                return 0;
            }
        }
    } else if (usb->present(UsbClass::Esc)) {
        int g = -1;
        if (open_usb_link(UsbClass::Esc, &r, &w)) {
            g = greet_on(r, w);
            legacy_close_link(&r, &w);
        }
        if (g == 0) {
            last_usb_class = static_cast<int>(UsbClass::Esc);
            return 0;
        }
        ps.protocol_mode = kEscProtocol;
        return -1;
    }
    ps.protocol_mode = kLegacyCom;
    std::vector<int> ports = list_com_ports();
    if (ports.empty()) {
        ps.protocol_mode = kEscProtocol;
        return -1;
    }
    // All ports are probed before any is greeted; the first to answer the probe with 1 is returned
    // with the mode set to kEscProtocol.
    for (int port : ports) {
        if (probe_com_port(port) == 1) {
            ps.protocol_mode = kEscProtocol;
            return port;
        }
    }
    for (int port : ports) {
        if (!open_serial_link(port, &r, &w))
            continue;
        int g = greet_on(r, w);
        legacy_close_link(&r, &w);
        if (g == 0)
            return port;
    }
    ps.protocol_mode = kEscProtocol;
    return -1;
}

int legacy_open_link(LinkHandle* read, LinkHandle* write)
{
    *read = kNoHandle;
    *write = kNoHandle;
    if (transfer_running())
        return kInUse;
    int found = legacy_find_device();
    if (found < 0)
        return 0;
    // Zero means USB, on the class discovery remembered; any other value is the serial port to
    // open.
    bool ok = found == 0 ? open_usb_link(static_cast<UsbClass>(last_usb_class.load()), read, write)
                         : open_serial_link(found, read, write);
    return ok ? 1 : 0;
}

} // namespace qm
