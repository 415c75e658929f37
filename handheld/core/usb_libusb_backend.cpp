// USB back end on libusb: the terminal's bulk pipes as endpoints of interface 0. The
// vendor and product ids and the endpoints come from section USB of QM5100.ini, since the
// terminals' drivers named them only through their Windows interface classes.
#include "handheld/core/usb_link.h"
#include "handheld/core/settings.h"

#include <cstdlib>
#include <libusb.h>
#include <mutex>

namespace qm {

namespace {

// A vid of 0 means the class is not configured, and open() then gives up before it searches the
// bus. Bit 7 of an endpoint address is its direction, so 0x82 is IN endpoint 2 and 0x03 is OUT
// endpoint 3.
struct DeviceIds {
    int vid = 0;
    int pid = 0;
    int in_ep = 0x82;
    int out_ep = 0x03;
};

int hex_setting(const char* key, int def)
{
    std::string v = read_profile_string("USB", key, "");
    // Base 0 lets the value choose its notation: "0x82" and "130" both give 130, while "010" is
    // octal 8. Text without a leading number gives 0, not def.
    return v.empty() ? def : static_cast<int>(std::strtol(v.c_str(), nullptr, 0));
}

DeviceIds ids_for(UsbClass cls)
{
    const char* p = cls == UsbClass::Esc ? "Esc" : "Legacy";
    DeviceIds ids;
    ids.vid = hex_setting((std::string(p) + "Vid").c_str(), 0);
    ids.pid = hex_setting((std::string(p) + "Pid").c_str(), 0);
    ids.in_ep = hex_setting((std::string(p) + "In").c_str(), 0x82);
    ids.out_ep = hex_setting((std::string(p) + "Out").c_str(), 0x03);
    return ids;
}

libusb_context* context()
{
    // The initialiser runs once even when several threads arrive together. A failed libusb_init is
    // kept as null and not retried.
    static libusb_context* ctx = [] {
        libusb_context* c = nullptr;
        return libusb_init(&c) == 0 ? c : nullptr;
    }();
    return ctx;
}

// Owns an open handle with interface 0 claimed. Both pipes share it, so the interface is released,
// and then the handle closed, when the last pipe goes.
class LibusbDevice {
public:
    explicit LibusbDevice(libusb_device_handle* h) : handle(h) {}
    ~LibusbDevice()
    {
        libusb_release_interface(handle, 0);
        libusb_close(handle);
    }
    libusb_device_handle* handle;
};

class LibusbPipe : public Channel {
public:
    LibusbPipe(std::shared_ptr<LibusbDevice> d, unsigned char ep) : dev_(std::move(d)), ep_(ep) {}
    IoResult read_some(std::uint8_t* buf, int n, int timeout_ms) override { return transfer(buf, n, timeout_ms); }
    IoResult write_all(const std::uint8_t* buf, int n, int timeout_ms) override
    {
        return transfer(const_cast<std::uint8_t*>(buf), n, timeout_ms);
    }
    void reset_pipe() override { libusb_clear_halt(dev_->handle, ep_); }

private:
    IoResult transfer(std::uint8_t* buf, int n, int timeout_ms)
    {
        int done = 0;
        // libusb takes a timeout of 0 as unlimited, so zero and negative values become 1 ms. After
        // a timeout done may still be above 0, which is why the count is returned with each
        // status.
        int r = libusb_bulk_transfer(dev_->handle, ep_, buf, n, &done, timeout_ms > 0 ? static_cast<unsigned>(timeout_ms) : 1);
        if (r == 0)
            return {Io::Ok, done};
        if (r == LIBUSB_ERROR_TIMEOUT)
            return {Io::Timeout, done};
        return {Io::Failed, done};
    }
    std::shared_ptr<LibusbDevice> dev_;
    unsigned char ep_;
};

class LibusbBackend : public UsbBackend {
public:
    bool present(UsbClass cls) override
    {
        UsbPipes p;
        // The probe really opens and claims the device, and p lets it go on return. A device whose
        // interface cannot be claimed (302) therefore counts as not present.
        return open(cls, &p) == 1;
    }

    int open(UsbClass cls, UsbPipes* out) override
    {
        DeviceIds ids = ids_for(cls);
        if (!ids.vid || !context())
            return 303;
        libusb_device_handle* h = libusb_open_device_with_vid_pid(context(), static_cast<uint16_t>(ids.vid), static_cast<uint16_t>(ids.pid));
        if (!h)
            return 303;
        libusb_set_auto_detach_kernel_driver(h, 1);
        if (libusb_claim_interface(h, 0) != 0) {
            // No LibusbDevice owns the handle yet, so it is closed by hand.
            libusb_close(h);
            return 302;
        }
        auto dev = std::make_shared<LibusbDevice>(h);
        out->read = std::make_shared<LibusbPipe>(dev, static_cast<unsigned char>(ids.in_ep));
        out->write = std::make_shared<LibusbPipe>(dev, static_cast<unsigned char>(ids.out_ep));
        return 1;
    }
};

} // namespace

std::shared_ptr<UsbBackend> make_libusb_backend()
{
    return std::make_shared<LibusbBackend>();
}

} // namespace qm
