/*
 * Turns serial packets or USB transfers into a plain byte stream and builds the steps of the
 * legacy protocol on it. Incoming payloads collect in pending_, and receive hands out exact counts
 * from it, so the pieces a command asks for need not match packet borders. The line,
 * acknowledgement and data steps use only receive and send, and so work on both links. A broken
 * packet or a missing acknowledgement of received data throws SimAbort, after which the caller
 * must reset the stream.
 */
#include "handheld/sim/legacy_stream.h"

#include "handheld/sim/command_tables.h"

#include <algorithm>

namespace qmsim {

namespace {
std::uint32_t first_four(const std::uint8_t* p, size_t n)
{
    std::uint32_t s = 0;
    // A last chunk shorter than four bytes adds just the bytes it has.
    for (size_t i = 0; i < n && i < 4; ++i)
        s += p[i];
    return s;
}

std::uint16_t check_word(std::uint32_t s)
{
    // The negative of the sum plus 2, kept to 16 bits: no data gives 0xFFFE, and a sum of 10 gives
    // 0xFFF4.
    return static_cast<std::uint16_t>((0u - s - 2u) & 0xFFFF);
}
} // namespace

std::string LegacyStream::receive_line()
{
    std::string line;
    for (;;) {
        auto b = receive(1);
        // Once a byte has arrived the line has begun, and further packets no longer count as the
        // start of a command.
        idle = false;
        if (b[0] == '\n')
            break;
        line.push_back(static_cast<char>(b[0]));
    }
    // The carriage return is optional, and at most one is removed.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

void LegacyStream::ack()
{
    auto& t = terminal();
    if (t.faults.legacy_refusal)
        refuse(*t.faults.legacy_refusal);
    else
        send({0xA5, 0x00});
}

bool LegacyStream::expect_ack()
{
    auto a = receive(2);
    return a[0] == 0xA5 && a[1] == 0x00;
}

std::vector<std::uint8_t> LegacyStream::data_in(std::uint32_t size)
{
    std::vector<std::uint8_t> data;
    std::uint32_t s = 0;
    while (data.size() < size) {
        // Both sides must cut at the same places, because the check word takes the first four
        // bytes of each chunk. 2500 bytes come as 1024, 1024 and 452.
        int n = static_cast<int>(std::min<size_t>(1024, size - data.size()));
        auto chunk = receive(n);
        s += first_four(chunk.data(), chunk.size());
        data.insert(data.end(), chunk.begin(), chunk.end());
    }
    std::uint16_t w = check_word(s);
    // Flips the lowest bit of both bytes, so the word is sure to differ from the right one.
    if (terminal().faults.legacy_wrong_check_word)
        w = static_cast<std::uint16_t>(w ^ 0x0101);
    send({static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint8_t>(w >> 8)});
    if (!expect_ack())
        throw SimAbort();
    return data;
}

void LegacyStream::data_out(const std::vector<std::uint8_t>& data, std::uint32_t announced)
{
    std::vector<std::uint8_t> header(28, 0);
    for (int i = 0; i < 4; ++i)
        header[24 + i] = static_cast<std::uint8_t>(announced >> (8 * i));
    send(header);
    // Without A5 00 the data is not sent, and the function returns as if it were done rather than
    // throwing.
    if (!expect_ack())
        return;
    std::uint32_t s = 0;
    for (size_t done = 0; done < data.size();) {
        size_t n = std::min<size_t>(1024, data.size() - done);
        std::vector<std::uint8_t> chunk(data.begin() + static_cast<long>(done), data.begin() + static_cast<long>(done + n));
        s += first_four(chunk.data(), chunk.size());
        send(chunk);
        done += n;
    }
    auto w = receive(2);
    std::uint16_t theirs = static_cast<std::uint16_t>(w[0] | (w[1] << 8));
    if (theirs == check_word(s) && !terminal().faults.legacy_wrong_check_word)
        send({0xA5, 0x00});
    else
        refuse(0x07);
}

void SerialLegacyStream::read_packet()
{
    std::vector<std::uint8_t> head;
    // Only the first byte of a packet may be awaited without a limit, and only between commands;
    // the rest of the header and the payload must follow promptly.
    head.push_back(line_.get(idle ? -1 : 2000, idle));
    idle = false;
    auto rest = line_.get(6, 2000);
    head.insert(head.end(), rest.begin(), rest.end());
    if (head[0] != 0x67)
        throw SimAbort();
    int len = head[3] | (head[4] << 8);
    auto payload = line_.get(len, 2000);
    // The sum covers the payload alone. A sequence number of 0 is rejected, but the order of the
    // numbers is not checked.
    if (sum8(payload) != head[6] || head[5] == 0)
        throw SimAbort();
    // Acknowledged only after the checks; a bad packet gets no answer.
    line_.put(std::vector<std::uint8_t>{0x67, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00});
    pending_.insert(pending_.end(), payload.begin(), payload.end());
}

std::vector<std::uint8_t> SerialLegacyStream::receive(int n)
{
    // A packet may bring more than was asked for; the surplus stays in pending_ for the next call.
    while (static_cast<int>(pending_.size()) < n)
        read_packet();
    std::vector<std::uint8_t> out(pending_.begin(), pending_.begin() + n);
    pending_.erase(pending_.begin(), pending_.begin() + n);
    return out;
}

void SerialLegacyStream::send(const std::vector<std::uint8_t>& bytes)
{
    int sequence = 0;
    size_t done = 0;
    // The body runs at least once, so empty data still goes out as one packet with length 0.
    do {
        size_t n = std::min<size_t>(256, bytes.size() - done);
        // Runs from 1 to 254 and then starts at 1 again, leaving out 0, which read_packet refuses.
        // Each call starts anew at 1.
        sequence = sequence + 1 == 255 ? 1 : sequence + 1;
        std::vector<std::uint8_t> payload(bytes.begin() + static_cast<long>(done), bytes.begin() + static_cast<long>(done + n));
        std::vector<std::uint8_t> packet = {0x67, 0x00, 0x00, static_cast<std::uint8_t>(n & 0xFF),
                                            static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(sequence),
                                            sum8(payload)};
        packet.insert(packet.end(), payload.begin(), payload.end());
        line_.put(packet);
        // The next packet is not sent until this one is acknowledged.
        auto ack = line_.get(7, 2000);
        if (ack[0] != 0x67 || ack[2] != 0x04)
            throw SimAbort();
        done += n;
    } while (done < bytes.size());
}

std::vector<std::uint8_t> UsbLegacyStream::receive(int n)
{
    // An empty transfer adds nothing, and the loop waits for another.
    while (static_cast<int>(pending_.size()) < n) {
        auto frame = usb_.next();
        pending_.insert(pending_.end(), frame.begin(), frame.end());
    }
    std::vector<std::uint8_t> out(pending_.begin(), pending_.begin() + n);
    pending_.erase(pending_.begin(), pending_.begin() + n);
    return out;
}

} // namespace qmsim
