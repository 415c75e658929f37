#pragma once
// USB link: two bulk pipes of the terminal, behind a back end (libusb, or the
// simulator's Unix socket).
#include "handheld/core/channel.h"
#include "handheld/core/link_state.h"

#include <memory>
#include <string>

namespace qm {

enum class UsbClass { Esc, Legacy };

struct UsbPipes {
    std::shared_ptr<Channel> read;   // IN endpoint ("\2", "PIPE02")
    std::shared_ptr<Channel> write;  // OUT endpoint ("\3", "PIPE03")
};

class UsbBackend {
public:
    virtual ~UsbBackend() = default;
    // A present device of the class whose pipes can be opened.
    virtual bool present(UsbClass cls) = 0;
    // Opens both pipes: 1, 302 a pipe cannot be opened, 303 no device of the class.
    virtual int open(UsbClass cls, UsbPipes* out) = 0;
};

// The back end in force: the test override, else the simulator when the environment
// variable QM5100_USB_SIM names its socket, else section USB of QM5100.ini
// (Backend=libusb|sim|none, SimSocket, EscVid/EscPid/EscIn/EscOut,
// LegacyVid/LegacyPid/LegacyIn/LegacyOut), else libusb with no ids (finds nothing).
std::shared_ptr<UsbBackend> usb_backend();
void set_usb_backend_override(std::shared_ptr<UsbBackend> backend);
std::shared_ptr<UsbBackend> make_sim_usb_backend(const std::string& socket_path);
std::shared_ptr<UsbBackend> make_libusb_backend();
std::shared_ptr<UsbBackend> make_null_usb_backend();

// ESC link primitives on USB.
int usb_open();                       // 1, 302, 303
int usb_open_checked();               // 1, 302, 303, 101 not an ESC terminal
// 1, 201 time-out, 304 failure (the write pipe is reset). count 0 is a zero-length write.
int usb_write(ThreadLinkState& rec, const void* bytes, int count, int* written);
// One transfer; clears the buffer first. 1, 201, 305 (the read pipe is reset).
int usb_read(ThreadLinkState& rec, void* buffer, int count, int* got);

} // namespace qm
