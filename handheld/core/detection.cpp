// Finding the terminal before a command: legacy discovery (which also probes the
// listed serial ports for an ESC terminal), then the ESC terminal on USB, then COM1-COM4.
#include "handheld/core/esc_link.h"

#include "handheld/core/legacy_link.h"
#include "handheld/core/link_state.h"
#include "handheld/core/usb_link.h"

namespace qm {

int detect_port()
{
    if (transfer_running())
        return kInUse;
    int found = legacy_find_device();
    if (found == 0)
        return kUsbPort;
    if (found > 0)
        return found;
    closeport();
    int port = 0;
    if (usb_open() == 1) {
        closeport();
        port = kUsbPort;
    } else {
        for (int com = 1; com <= 4 && !port; ++com)
            if (probe_com_port(com) == 1)
                port = com;
        if (!port)
            return kNoTerminal;
    }
    link_state().current_port = port;
    return port;
}

} // namespace qm
