/*
 * Holds the device tables and lookups over them. kInterfaceCatalogue is written out row by row.
 * The option, page and firmware tables are each built from kDeviceModels by FromModels, and the
 * firmware table gets the application's own row after the models. The lookup functions scan a
 * table in order and report the first match, or -1 or false.
 */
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
// clang-format on

namespace {
constexpr std::string_view kItem = "XML\\CustomControlXML\\DeviceOption.xml";
constexpr std::string_view kGroup = "tab_header_device";
constexpr std::string_view kPower = "talmo_device_power_switch";
constexpr std::string_view kMaker = "Quorline";
constexpr std::string_view kLightElement = "talmo_light";
// The application names itself to the update server after the models.
constexpr FirmwareRow kApplicationFirmware{0, 1, kMaker, "APPL", "ORVEX", "ORVEX", "1.0.0"};

// Fills only the first kModelCount rows from the models and leaves the rest value-initialized, so
// N must be at least kModelCount.
template <class TRow, size_t N, class TMake>
constexpr std::array<TRow, N> FromModels(TMake make) {
    std::array<TRow, N> rows{};
    for (size_t i = 0; i < kModelCount; ++i) {
        rows[i] = make(kDeviceModels[i]);
    }
    return rows;
}
}  // namespace

const std::array<DeviceOptionRow, kOptionRowCount> kDeviceOptions =
    FromModels<DeviceOptionRow, kOptionRowCount>([](const SDeviceModel& m) {
        return DeviceOptionRow{kItem,       kGroup,      kPower,          m.displayName,
                               m.pageIndex, m.powerPage, m.documentIndex, m.vendorId,
                               m.productId, m.type,      m.role};
    });

const std::array<DevicePageRow, kPageRowCount> kDevicePages =
    FromModels<DevicePageRow, kPageRowCount>([](const SDeviceModel& m) {
        return DevicePageRow{m.ledCount, m.keyCount,   m.hasPowerIndicator,
                             m.logoLed,  m.pageLayout, kLightElement};
    });

// The texts name each model to the update server; the main window's kinds carry placeholders.
const std::array<FirmwareRow, kFirmwareRowCount> kFirmwareTable = [] {
    auto rows = FromModels<FirmwareRow, kFirmwareRowCount>([](const SDeviceModel& m) {
        return FirmwareRow{m.firmwareKind, 1, kMaker, m.chipText, m.modelCode, m.modelName, ""};
    });
    // The application's row sits right after the models, so kFirmwareRowCount must be greater than
    // kModelCount.
    rows[kModelCount] = kApplicationFirmware;
    return rows;
}();

// Rows keep the catalogue's order, so a slot's position equals its catalogue index.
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
    // The parsed number is cut to 16 bits by the cast. Each parser looks for its own marker in the
    // path.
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

// Matches on vendor, product, interface and collection only; type and role are not compared. For
// example, (0, 0, 1, 4) matches the very first row.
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

// The first row with all four values equal wins; -1 means no such model.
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

// Several catalogue rows are identical, so the first one found is the result. For example, type 1,
// role 0 with vendor and product 0 appears at indices 0, 5, 6 and 14, and this returns 0.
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
    // Compares every identifying field, but not hasPartner or partnerRow.
    return a.vendorId == b.vendorId && a.productId == b.productId &&
           a.interfaceNumber == b.interfaceNumber && a.collectionNumber == b.collectionNumber &&
           a.type == b.type && a.role == b.role && a.usagePage == b.usagePage && a.usage == b.usage;
}

}  // namespace orvex
