#pragma once
// Per-thread link records of the terminal library and the process-wide time-outs.
#include <atomic>
#include <cstdint>

namespace qm {

// A link handle: 0 closed, -1 while an open is under way, otherwise an id from the
// channel registry (channel.h). Serial links use one handle for both directions; USB
// links use one handle per pipe.
using LinkHandle = std::intptr_t;
constexpr LinkHandle kNoHandle = 0;
constexpr LinkHandle kOpening = -1;

constexpr int kUsbPort = 255;      // "current port" value of the USB link
constexpr int kNoTerminal = 119;   // detect_port found nothing

// Protocol mode of the terminal last found by a thread.
constexpr int kLegacyUsb = 0;
constexpr int kLegacyCom = 1;
constexpr int kEscProtocol = 255;

// Progress modes.
constexpr int kProgressNone = 0;
constexpr int kProgressCallback = 1;
constexpr int kProgressWindow = 2;
constexpr int kProgressMessage = 3;

// Mode 1 callback: the percentage is the only argument.
using ProgressCallback = void (*)(int percent);
// Mode 3 receiver (stands in for the window that gets the registered message).
using ProgressMessageReceiver = void (*)(std::uint32_t message, std::intptr_t first, std::intptr_t second);

struct ThreadLinkState {
    LinkHandle read_handle = kNoHandle;   // COM port, or the USB read pipe
    LinkHandle write_handle = kNoHandle;  // same as read on COM; the USB write pipe
    std::int32_t progress_mode = kProgressNone;
    std::int32_t current_port = 1;
    std::uint32_t progress_message_id = 0;
    std::int32_t last_result = 0;
    std::int32_t current_baud = 38400;
    void* progress_target = nullptr;      // mode 1 callback, mode 2 owner window, mode 3 receiver
    void* progress_window = nullptr;      // the own progress window while a transfer shows it
};

struct ThreadProtocolState {
    // Legacy transfer progress.
    void* progress_window = nullptr;
    void* progress_text = nullptr;
    void* progress_bar = nullptr;
    float speed = 0.0f;                   // KB/s
    std::int32_t position = 0;
    std::int32_t protocol_mode = 0;
};

// True on the calling thread between progress_begin and progress_end of a transfer. A library
// call made then (from a progress callback or an event the caller's window handles) must not
// touch the link the transfer holds: the link openers and closeport answer kInUse at once.
bool transfer_running();
void set_transfer_running(bool running);
constexpr int kInUse = 302;

// The calling thread's records (made on first use: port 1, baud 38400, all else 0).
ThreadLinkState& link_state();
ThreadProtocolState& protocol_state();

// Fixed times of the link protocols, in milliseconds. Tests shorten them through
// link_timeouts(); set_link_timeouts() also resets the current wait time-out.
struct LinkTimeouts {
    int wait_ms = 6000;            // serial and USB read/write completion wait
    int probe_wait_ms = 1000;      // wait while a serial port is probed
    int com_open_pause_ms = 50;    // after every serial open
    int usb_open_pause_ms = 10;    // after every USB open
    int link_pause_ms = 10;        // link_pause
    int legacy_usb_ms = 2000;      // legacy USB request wait
    int legacy_serial_ms = 666;    // legacy serial read/write wait
    int legacy_list_pause_ms = 300;// before the "ls" acknowledgement
    int legacy_progress_ms = 200;  // legacy progress update interval
    int clock_set_unit_ms = 100;   // setting the serial clock waits 2, 3, 1 and 2 units
};
const LinkTimeouts& link_timeouts();
void set_link_timeouts(const LinkTimeouts& t);

// The process-wide wait time-out: link_timeouts().wait_ms, or the probe value while a
// serial probe runs on any thread.
int wait_timeout();
void set_wait_timeout(int ms);

// Sleep helper used for the protocol pauses.
void sleep_ms(int ms);

} // namespace qm
