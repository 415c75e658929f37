#pragma once
// The simulated handheld terminal: its files, settings, faults to inject, and the record
// of every byte (serial) or transfer (USB) that passed in each direction.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace qmsim {

// BootLoader: a terminal waiting in its boot loader (serial only, no parity, echoes lines).
enum class TerminalKind { Esc, Legacy, BootLoader };
enum class Dir { ToTerminal, FromTerminal };

// Thrown by a line when the exchange cannot go on (silence, link closed, stop).
struct SimAbort : std::runtime_error {
    SimAbort() : std::runtime_error("exchange abandoned") {}
};

struct SerialRecord {
    Dir dir;
    std::uint8_t byte;
    int baud;          // the line rate set on the port when the byte passed
    bool even_parity;
};

struct UsbRecord {
    Dir dir;
    std::vector<std::uint8_t> bytes;   // one transfer (may be empty)
};

struct SimFaults {
    bool silent = false;                                  // answers nothing at all
    std::optional<std::array<std::uint8_t, 3>> probe_reply;   // ESC "A" answer
    int wrong_baud_echo = -1;                             // index 0..3 of the rate byte echoed wrongly
    bool wrong_tab_echo = false;
    std::optional<std::uint8_t> select_reply;             // ESC "l" answer instead of "O"
    std::optional<std::uint8_t> open_reply;               // ESC "Q" answer instead of "U"
    bool version_without_closing = false;                 // ESC "C": no byte after "$"
    std::set<std::uint8_t> refused;                       // ESC commands that get no answer
    std::optional<std::uint8_t> legacy_refusal;           // legacy: every command answered [code, 0]
    bool legacy_wrong_check_word = false;
    std::optional<int> legacy_list_size;                  // announce this listing size instead
    std::map<std::string, int> counters;                  // free use by extensions (e.g. blocks to refuse)
};

class SimTerminal {
public:
    explicit SimTerminal(TerminalKind kind);

    TerminalKind kind() const { return kind_; }

    // State, guarded by mutex() when touched from a test while the simulator runs.
    std::mutex& mutex() { return mutex_; }
    std::map<std::string, std::vector<std::uint8_t>> files;   // the terminal's file store
    std::map<std::string, std::string> env;                   // legacy "setenv" values
    std::string version = "Q5R15B";                           // firmware version text
    std::string clock = "2009-03-0309:05:07";                 // 16 clock bytes are taken from its start
    std::string machine_name;                                 // last ESC "l" text
    std::string clock_set;                                    // last clock text set
    std::vector<std::string> commands;                        // legacy command lines received
    std::vector<std::uint8_t> status_reply;                   // legacy "status" reply
    std::vector<std::vector<std::uint8_t>> deleted;           // deleted-list entries (32 bytes, as sent)
    std::map<int, std::vector<std::uint8_t>> machine_info;    // ESC "k" replies by code
    std::vector<std::uint8_t> memory;                         // memory from address 0 (zero beyond)
    std::map<int, std::string> numbered;                      // table number -> file name
    std::string password;                                     // last password received
    std::vector<std::uint8_t> program;                        // addresses and bytes of the last program
    std::vector<std::string> loader_lines;                    // boot loader: lines received
    SimFaults faults;
    std::atomic<int> line_baud{38400};                                   // ESC serial rate the terminal listens at
    // Pace the serial line to the rate set on it (start, data, parity and stop bits per character),
    // as a real line would; off by default so the tests run at full speed.
    std::atomic<bool> paced{false};

    // Records.
    void record_serial(Dir dir, std::uint8_t byte, int baud, bool even);
    void record_usb(Dir dir, const std::vector<std::uint8_t>& bytes);
    std::vector<SerialRecord> serial_records();
    std::vector<UsbRecord> usb_records();
    // The bytes of one direction, in order (serial).
    std::vector<std::uint8_t> serial_bytes(Dir dir);
    void clear_records();

private:
    TerminalKind kind_;
    std::mutex mutex_;
    std::mutex records_mutex_;
    std::vector<SerialRecord> serial_;
    std::vector<UsbRecord> usb_;
};

} // namespace qmsim
