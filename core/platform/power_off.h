#pragma once
// Powering the workstation off (the automatic shutdown of the main window). The real form asks
// systemd; tests install the recording form, so nothing in a test touches the machine.
#include <memory>

namespace ravik {

class PowerOff {
public:
    virtual ~PowerOff() = default;
    // Asks the system to shut down and power off; false when the request could not be made.
    virtual bool requestPowerOff() = 0;

    static PowerOff& instance();
    // Takes ownership; nullptr restores the system form.
    static void install(std::unique_ptr<PowerOff> powerOff);
};

// Runs "systemctl poweroff" (no shell); the system's own authorisation decides whether it happens.
class SystemPowerOff : public PowerOff {
public:
    bool requestPowerOff() override;
};

class RecordingPowerOff : public PowerOff {
public:
    bool requestPowerOff() override { ++requests; return true; }
    int requests = 0;
};

} // namespace ravik
