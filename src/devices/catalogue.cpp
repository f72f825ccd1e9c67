#include "devices/catalogue.h"

#include "hid/hid_path.h"

namespace orvex {

// clang-format off
const std::array<InterfaceKey, kInterfaceRowCount> kInterfaceCatalogue = {{
    // vendor  product intf coll type role  page    usage partner row
    {0,      0,      1, 4, 1, 0,   0xFF1C, 0x92, 0, 0},
    {0,      0,      1, 4, 2, 0,   0xFF1C, 0x92, 1, 2},
    {0,      0,      1, 4, 6, 0,   0xFF1C, 0x92, 1, 1},
    {0,      0,      1, 4, 3, 1,   0xFF1C, 0x92, 0, 0},
    {0,      0,      1, 4, 3, 0,   0xFF1C, 0x92, 0, 0},
    {0,      0,      1, 4, 1, 0,   0xFF1C, 0x92, 0, 0},
    {0,      0,      1, 4, 1, 0,   0xFF1C, 0x92, 0, 0},
    {0,      0,      1, 3, 1, 255, 0x000C, 0x01, 0, 0},
    {0,      0,      1, 3, 2, 255, 0x000C, 0x01, 0, 0},
    {0,      0,      1, 3, 6, 255, 0x000C, 0x01, 0, 0},
    {0x3938, 0x1176, 1, 4, 2, 254, 0xFF1C, 0x92, 0, 12},
    {0x3938, 0x1176, 1, 3, 2, 255, 0x000C, 0x01, 0, 13},
    {0x3938, 0x1175, 1, 4, 2, 254, 0xFF1C, 0x92, 0, 10},
    {0x3938, 0x1175, 1, 3, 2, 255, 0x000C, 0x01, 0, 11},
    {0,      0,      1, 4, 1, 0,   0xFF1C, 0x92, 0, 0},
    {0,      0,      1, 3, 1, 255, 0x000C, 0x01, 0, 0},
}};

namespace {
constexpr std::string_view kItem = "XML\\CustomControlXML\\DeviceOption.xml";
constexpr std::string_view kGroup = "tab_header_device";
constexpr std::string_view kPower = "talmo_device_power_switch";
}  // namespace

const std::array<DeviceOptionRow, kOptionRowCount> kDeviceOptions = {{
    {kItem, kGroup, kPower, "Varda 410", 0, 0,  1, 0,      0,      2, 0},
    {kItem, kGroup, kPower, "Meriq 260", 1, -1, 0, 0,      0,      1, 0},
    {kItem, kGroup, kPower, " ",         2, 1,  2, 0,      0,      3, 1},
    {kItem, kGroup, kPower, " ",         3, -1, 3, 0,      0,      4, 0},
    {kItem, kGroup, kPower, " ",         4, -1, 4, 0,      0,      5, 0},
    {kItem, kGroup, kPower, " ",         5, 2,  5, 0,      0,      3, 0},
    {kItem, kGroup, kPower, "  RX520",   6, -1, 6, 0x3938, 0x1176, 2, 254},
    {kItem, kGroup, kPower, "  RX500",   7, -1, 7, 0x3938, 0x1175, 2, 254},
    {kItem, kGroup, kPower, "T77",       8, -1, 8, 0,      0,      1, 0},
}};

const std::array<DevicePageRow, kPageRowCount> kDevicePages = {{
    {1,   6,   0, -1, "XML\\DeviceXml\\mousedevice.xml",    "talmo_light"},
    {1,   104, 0, -1, "XML\\DeviceXml\\keyboarddevice.xml", "talmo_light"},
    {15,  0,   1, -1, "XML\\DeviceXml\\mousepaddevice.xml", "talmo_light"},
    {1,   0,   1, -1, "XML\\DeviceXml\\hddevice.xml",       "talmo_light"},
    {12,  0,   0, -1, "XML\\DeviceXml\\hubdevice.xml",      "talmo_light"},
    {12,  0,   1, -1, "XML\\DeviceXml\\mousepaddevice.xml", "talmo_light"},
    {19,  10,  0, 9,  "XML\\DeviceXml\\PL4.xml",            "talmo_light"},
    {1,   10,  0, 0,  "XML\\DeviceXml\\PL3.xml",            "talmo_light"},
    {126, 126, 0, -1, "XML\\DeviceXml\\keyboarddevice.xml", "talmo_light"},
}};

// The texts name each model to the update server; rows 0 to 5 carry placeholders.
const std::array<FirmwareRow, kFirmwareRowCount> kFirmwareTable = {{
    {1, 1, "Quorline", "QL00", "QL-0000", "Mouse",     ""},
    {2, 1, "Quorline", "QL00", "QL-0000", "Keyboard",  ""},
    {3, 1, "Quorline", "QL00", "QL-0000", "Mouse pad", ""},
    {4, 1, "Quorline", "QL00", "QL-0000", "Headset",   ""},
    {5, 1, "Quorline", "QL00", "QL-0000", "Hub",       ""},
    {3, 1, "Quorline", "QL00", "QL-0000", "Mouse pad", ""},
    {1, 1, "Quorline", "QL52", "QL-M520", "RX520",     ""},
    {1, 1, "Quorline", "QL50", "QL-M500", "RX500",     ""},
    {2, 1, "Quorline", "QL77", "QL-K077", "T77",       ""},
    {0, 1, "Quorline", "APPL", "ORVEX",   "ORVEX",     "1.0.0"},
}};
// clang-format on

std::vector<DeviceInterfaceRow> MakeSlotList() {
    std::vector<DeviceInterfaceRow> slots;
    slots.reserve(kInterfaceCatalogue.size());
    for (const InterfaceKey& k : kInterfaceCatalogue) {
        DeviceInterfaceRow row;
        row.vendorId = k.vendorId;
        row.productId = k.productId;
        row.interfaceNumber = k.interfaceNumber;
        row.collectionNumber = k.collectionNumber;
        row.type = k.type;
        row.role = k.role;
        row.usagePage = k.usagePage;
        row.usage = k.usage;
        row.hasPartner = k.hasPartner;
        row.partnerRow = k.partnerRow;
        slots.push_back(std::move(row));
    }
    return slots;
}

uint16_t ParseVendorId(std::string_view path) {
    return static_cast<uint16_t>(hid::ParsePathNumber(path, "vid_"));
}
uint16_t ParseProductId(std::string_view path) {
    return static_cast<uint16_t>(hid::ParsePathNumber(path, "pid_"));
}
uint16_t ParseInterfaceNumber(std::string_view path) {
    return static_cast<uint16_t>(hid::ParsePathNumber(path, "&mi_"));
}
uint16_t ParseCollectionNumber(std::string_view path) {
    return static_cast<uint16_t>(hid::ParsePathNumber(path, "&col"));
}

bool FindInterfaceRow(uint16_t vendorId, uint16_t productId, uint16_t interfaceNumber,
                      uint16_t collectionNumber) {
    for (const InterfaceKey& k : kInterfaceCatalogue) {
        if (k.vendorId == vendorId && k.productId == productId &&
            k.interfaceNumber == interfaceNumber && k.collectionNumber == collectionNumber) {
            return true;
        }
    }
    return false;
}

int FindOptionRow(int vendorId, int productId, int type, int role) {
    for (size_t i = 0; i < kDeviceOptions.size(); ++i) {
        const DeviceOptionRow& r = kDeviceOptions[i];
        if (r.vendorId == vendorId && r.productId == productId && r.type == type &&
            r.role == role) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int FindInterfaceRowByKind(int type, int role, int vendorId, int productId) {
    for (size_t i = 0; i < kInterfaceCatalogue.size(); ++i) {
        const InterfaceKey& k = kInterfaceCatalogue[i];
        if (k.type == type && k.role == role && k.vendorId == vendorId &&
            k.productId == productId) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool SameIdentity(const DeviceInterfaceRow& a, const DeviceInterfaceRow& b) {
    return a.vendorId == b.vendorId && a.productId == b.productId &&
           a.interfaceNumber == b.interfaceNumber && a.collectionNumber == b.collectionNumber &&
           a.type == b.type && a.role == b.role && a.usagePage == b.usagePage && a.usage == b.usage;
}

}  // namespace orvex
