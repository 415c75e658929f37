/*
 * Chooses the USB back end and runs the ESC link over the two pipes it opens. Opening registers
 * both pipes as channels and stores their handles in the thread's link state; usb_write and
 * usb_read later turn those handles back into channels. An open must therefore succeed before
 * either of them can move data, and a failed open ends in closeport. The override back end is
 * shared by all threads and guarded by a mutex.
 */
#include "handheld/core/usb_link.h"

#include "handheld/core/esc_link.h"
#include "handheld/core/legacy_link.h"
#include "handheld/core/settings.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qm {

namespace {
std::mutex backend_mutex;
std::shared_ptr<UsbBackend> backend_override;

class NullBackend : public UsbBackend {
public:
    bool present(UsbClass) override { return false; }
    int open(UsbClass, UsbPipes*) override { return 303; }
};
} // namespace

std::shared_ptr<UsbBackend> make_null_usb_backend()
{
    return std::make_shared<NullBackend>();
}

void set_usb_backend_override(std::shared_ptr<UsbBackend> backend)
{
    std::lock_guard lock(backend_mutex);
    backend_override = std::move(backend);
}

std::shared_ptr<UsbBackend> usb_backend()
{
    {
        std::lock_guard lock(backend_mutex);
        if (backend_override)
            return backend_override;
    }
    // A variable that is set but empty still wins over the ini file: it selects the null back end,
    // so USB finds no device.
    if (const char* sim = std::getenv("QM5100_USB_SIM"))
        return *sim ? make_sim_usb_backend(sim) : make_null_usb_backend();
    std::string kind = read_profile_string("USB", "Backend", "libusb");
    if (kind == "sim")
        return make_sim_usb_backend(read_profile_string("USB", "SimSocket", ""));
    if (kind == "none")
        return make_null_usb_backend();
    return make_libusb_backend();
}

namespace {
int open_pipes(ThreadLinkState& rec, UsbClass cls)
{
    // Tested before the handles are touched, so a running transfer keeps its pipes.
    if (transfer_running())
        return kInUse;
    if (rec.read_handle > 0 || rec.write_handle > 0)
        closeport();
    // Both handles hold this marker while the back end works; they end as registered channels or
    // as kNoHandle.
    rec.read_handle = kOpening;
    rec.write_handle = kOpening;
    UsbPipes pipes;
    int r = usb_backend()->open(cls, &pipes);
    if (r != 1 || !pipes.read || !pipes.write) {
        rec.read_handle = kNoHandle;
        rec.write_handle = kNoHandle;
        // A back end that reports 1 but leaves a pipe empty is turned into 302, so callers never
        // see success without both pipes.
        return r == 1 ? 302 : r;
    }
    rec.read_handle = register_channel(pipes.read);
    rec.write_handle = register_channel(pipes.write);
    return 1;
}

void reset_pipes(ThreadLinkState& rec)
{
    if (auto w = channel_of(rec.write_handle))
        w->reset_pipe();
    if (auto r = channel_of(rec.read_handle))
        r->reset_pipe();
}
} // namespace

int usb_open()
{
    ThreadLinkState& rec = link_state();
    int r = open_pipes(rec, UsbClass::Esc);
    if (r != 1) {
        closeport();
        return r;
    }
    reset_pipes(rec);
    rec.current_port = kUsbPort;
    sleep_ms(link_timeouts().usb_open_pause_ms);
    return 1;
}

int usb_open_checked()
{
    ThreadLinkState& rec = link_state();
    int r = open_pipes(rec, UsbClass::Esc);
    if (r != 1) {
        closeport();
        return r;
    }
    protocol_state().protocol_mode = kLegacyUsb;
    // An ESC terminal answers the legacy greeting with its clock, which starts with "2".
    if (legacy_greet(rec.read_handle, rec.write_handle) == 55) {
        reset_pipes(rec);
        rec.current_port = kUsbPort;
        sleep_ms(link_timeouts().usb_open_pause_ms);
        return 1;
    }
    // With any other answer the mode goes back to kEscProtocol before the pipes are closed.
    protocol_state().protocol_mode = kEscProtocol;
    closeport();
    return 101;
}

int usb_write(ThreadLinkState& rec, const void* bytes, int count, int* written)
{
    // Cleared first, so the early return for a missing channel also leaves a defined count.
    if (written)
        *written = 0;
    auto ch = channel_of(rec.write_handle);
    if (!ch)
        return 304;
    IoResult r = ch->write_all(static_cast<const std::uint8_t*>(bytes), count, wait_timeout());
    if (written)
        *written = r.count;
    if (r.status == Io::Ok)
        return 1;
    // A time-out leaves the pipe as it is; only a failed transfer resets it. The count set above
    // may cover part of the data.
    if (r.status == Io::Timeout)
        return 201;
    ch->reset_pipe();
    return 304;
}

int usb_read(ThreadLinkState& rec, void* buffer, int count, int* got)
{
    if (got)
        *got = 0;
    if (count > 0)
        std::memset(buffer, 0, static_cast<size_t>(count));
    auto ch = channel_of(rec.read_handle);
    if (!ch)
        return 305;
    IoResult r = ch->read_some(static_cast<std::uint8_t*>(buffer), count, wait_timeout());
    if (got)
        *got = r.count;
    if (r.status == Io::Ok)
        return 1;
    if (r.status == Io::Timeout)
        return 201;
    ch->reset_pipe();
    return 305;
}

} // namespace qm
