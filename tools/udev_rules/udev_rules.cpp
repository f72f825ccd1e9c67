/*
 * Builds the udev rules text from the interface catalogue and the model list. Interface rows are
 * grouped by vendor and product. For each pair the text gets a comment naming its models or device
 * types, a rule that sets ORVEX_USB_ID on the matching HID device, and one uaccess rule per
 * interface number. The header's GOTO lines skip to the end label, which is appended last.
 */
#include "udev_rules.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "devices/catalogue.h"

namespace orvex {
namespace {

// Labels name a vendor and product pair in its rule comment when no model name is used; unknown
// types become "device".
std::string_view TypeText(uint16_t type) {
    switch (type) {
        case kTypeKeyboard:
            return "keyboard";
        case kTypeMouse:
            return "mouse";
        case kTypeMousePad:
            return "mouse pad";
        case kTypeHeadset:
            return "headset";
        case kTypeHub:
            return "hub";
        case kTypeReceiver:
            return "wireless receiver";
        default:
            return "device";
    }
}

// The mask keeps exactly four digits, so 0x1A2B gives "1a2b" or "1A2B"; the 8-byte buffer fits
// them plus the terminator.
std::string Hex4(unsigned value, bool upper) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, upper ? "%04X" : "%04x", value & 0xFFFFu);
    return buffer;
}

// Two lowercase digits, so interface 2 is written as "02" in the bInterfaceNumber match.
std::string Hex2(unsigned value) {
    char buffer[4];
    std::snprintf(buffer, sizeof buffer, "%02x", value & 0xFFu);
    return buffer;
}

constexpr std::string_view kHeader =
    "# ORVEX: gives the user logged in at the seat read and write access to the hidraw nodes of "
    "the\n"
    "# supported devices, so that the application needs no root rights.\n"
    "#\n"
    "# Written by orvex-udev-rules from the device catalogue; a test checks that the two agree.\n"
    "# After a change of the catalogue: build/bin/orvex-udev-rules > "
    "packaging/udev/70-orvex.rules\n"
    "#\n"
    "# A model is matched by the USB ids of its HID device (kernel name BUS:VENDOR:PRODUCT.N, bus\n"
    "# 0003 USB) and then by the USB interface its command and event collections are on, so that\n"
    "# its other interfaces and other products of the same ids are left alone. This matters for\n"
    "# the models that report vendor 0 and product 0: those ids alone would hand out every such\n"
    "# hidraw node.\n"
    "ACTION!=\"add|change\", GOTO=\"orvex_end\"\n"
    "SUBSYSTEM!=\"hidraw\", GOTO=\"orvex_end\"\n";

}  // namespace

std::string UdevRulesText() {
    // Per vendor and product: the interface numbers and the device types of its rows.
    struct SIds {
        std::set<uint16_t> interfaces;
        std::set<uint16_t> types;
    };
    // The map orders pairs by vendor, then product, and the sets sort and merge duplicate rows, so
    // the output is stable.
    std::map<std::pair<uint16_t, uint16_t>, SIds> devices;
    for (const InterfaceKey& row : kInterfaceCatalogue) {
        SIds& ids = devices[{row.vendorId, row.productId}];
        ids.interfaces.insert(row.interfaceNumber);
        ids.types.insert(row.type);
    }
    std::string text(kHeader);
    for (const auto& [key, ids] : devices) {
        const auto [vendor, product] = key;
        const std::string usbId = Hex4(vendor, false) + ":" + Hex4(product, false);
        std::string names;
        for (const SDeviceModel& model : kDeviceModels) {
            // Pairs with vendor 0 never get model names and fall back to type labels below.
            if (model.vendorId == vendor && model.productId == product && vendor != 0) {
                std::string_view name = model.displayName;
                // An all-space name yields npos, which min clamps to the size, leaving it empty.
                name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
                names += names.empty() ? "" : ", ";
                names += name;
            }
        }
        if (names.empty()) {
            for (const uint16_t type : ids.types) {
                names += names.empty() ? "" : ", ";
                names += TypeText(type);
            }
        }
        text += "\n# " + usbId + ": " + names + "\n";
        // Vendor 0x046d, product 0xc52b gives "0003:046D:C52B.*", while the variable keeps
        // "046d:c52b".
        text += "KERNELS==\"0003:" + Hex4(vendor, true) + ":" + Hex4(product, true) +
                ".*\", ENV{ORVEX_USB_ID}=\"" + usbId + "\"\n";
        for (const uint16_t interface : ids.interfaces) {
            text += "ENV{ORVEX_USB_ID}==\"" + usbId +
                    "\", SUBSYSTEMS==\"usb\", ATTRS{bInterfaceNumber}==\"" + Hex2(interface) +
                    "\", TAG+=\"uaccess\"\n";
        }
    }
    // Target of the header's GOTO jumps.
    text += "\nLABEL=\"orvex_end\"\n";
    return text;
}

}  // namespace orvex
