/*
 * Returns the virtual bus backend when ORVEX_HID_BUS is set and non-empty, otherwise the hidraw
 * backend.
 */
#include "hid/hid_backend.h"

#include <cstdlib>

namespace orvex::hid {

std::shared_ptr<IHidBackend> MakeDefaultBackend() {
    const char* bus = std::getenv("ORVEX_HID_BUS");
    if (bus != nullptr && *bus != '\0') {
        return MakeVirtualBusBackend(bus);
    }
    return MakeHidrawBackend();
}

}  // namespace orvex::hid
