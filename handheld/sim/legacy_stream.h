#pragma once
// The legacy terminal's byte stream: serial packets ("g", 0, kind, length LE, sequence,
// sum, payload; each answered by the acknowledgement packet) or USB transfers, plus the
// data-phase steps its commands share (A5 00, 28-byte header, 1024-byte chunks, check word).
#include "handheld/sim/serial_line.h"
#include "handheld/sim/usb_line.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace qmsim {

class LegacyStream {
public:
    virtual ~LegacyStream() = default;
    // n bytes of what the library sent.
    virtual std::vector<std::uint8_t> receive(int n) = 0;
    // One unit the library receives in one call.
    virtual void send(const std::vector<std::uint8_t>& bytes) = 0;
    virtual SimTerminal& terminal() = 0;
    // The link went away for good (a closed USB device).
    virtual bool gone() const { return false; }

    // A command line without its CR LF.
    std::string receive_line();

    // A5 00 (or the refusal fault's byte).
    void ack();
    void refuse(std::uint8_t code) { send({code, 0}); }
    // Expects A5 00 from the library; false otherwise.
    bool expect_ack();
    // The library sends size bytes in chunks; the terminal answers the check word and
    // expects A5 00. Returns the data, or throws SimAbort.
    std::vector<std::uint8_t> data_in(std::uint32_t size);
    // The terminal sends a header (size little-endian) and the data; the library answers
    // with its check word, and the terminal acknowledges it (or refuses a wrong one).
    void data_out(const std::vector<std::uint8_t>& data, std::uint32_t announced);
    void data_out(const std::vector<std::uint8_t>& data) { data_out(data, static_cast<std::uint32_t>(data.size())); }
    // Forgets a half-received line after an abandoned exchange.
    void reset() { pending_.clear(); }
    // Set while waiting for a new command: its first byte must come at the terminal's rate.
    bool idle = false;

protected:
    std::vector<std::uint8_t> pending_;
};

class SerialLegacyStream : public LegacyStream {
public:
    explicit SerialLegacyStream(SerialLine& line) : line_(line) {}
    std::vector<std::uint8_t> receive(int n) override;
    void send(const std::vector<std::uint8_t>& bytes) override;
    SimTerminal& terminal() override { return line_.terminal(); }

private:
    void read_packet();
    SerialLine& line_;
};

class UsbLegacyStream : public LegacyStream {
public:
    explicit UsbLegacyStream(UsbLine& usb) : usb_(usb) {}
    std::vector<std::uint8_t> receive(int n) override;
    void send(const std::vector<std::uint8_t>& bytes) override { usb_.send(bytes); }
    SimTerminal& terminal() override { return usb_.terminal(); }
    bool gone() const override { return usb_.closed(); }

private:
    UsbLine& usb_;
};

// Serves legacy commands on the stream until the simulator stops or the link closes.
void run_legacy_terminal(LegacyStream& stream, const std::atomic<bool>& stop);

} // namespace qmsim
