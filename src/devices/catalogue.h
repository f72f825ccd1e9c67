#pragma once
// The fixed knowledge of which HID interfaces the system serves and what each becomes: one
// record per device model (its selector item, page, light points and firmware names), the
// interface table that discovery matches paths against, and the rules that key them by the
// numbers of an interface path. The selector, page and firmware rows are views of the model
// records, in the same order.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// Device kinds (the type column).
enum DeviceType : uint16_t {
    kTypeKeyboard = 1,
    kTypeMouse = 2,
    kTypeMousePad = 3,
    kTypeHeadset = 4,
    kTypeHub = 5,
    kTypeReceiver = 6,
};

// Interface roles (the role column).
enum DeviceRole : uint16_t {
    kRoleCommand = 0,          // served by the main window's own channel
    kRoleMousePadObject = 1,   // mouse pad command interface with a device object
    kRoleObjectCommand = 254,  // command interface of a model with a device object
    kRoleEvent = 255,          // the device's own input reports
};

// One row of the interface catalogue, without the live slot state.
struct InterfaceKey {
    uint16_t vendorId;
    uint16_t productId;
    uint16_t interfaceNumber;
    uint16_t collectionNumber;
    uint16_t type;
    uint16_t role;
    uint16_t usagePage;
    uint16_t usage;
    uint16_t hasPartner;
    uint16_t partnerRow;
};

// Interface catalogue row and connection slot.
struct DeviceInterfaceRow {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t interfaceNumber = 0;
    uint16_t collectionNumber = 0;
    uint16_t type = 0;
    uint16_t role = 0;
    uint16_t connected = 0;
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    uint16_t hasPartner = 0;
    uint16_t partnerRow = 0;
    std::string path;

    bool IsFree() const { return connected == 0 && path.empty(); }
};

struct DeviceOptionRow {
    std::string_view itemLayout;
    std::string_view optionGroup;
    std::string_view powerSwitch;
    std::string_view displayName;
    int32_t pageIndex;
    int32_t powerPage;
    int32_t documentIndex;
    int32_t vendorId;
    int32_t productId;
    int32_t type;
    int32_t role;
};

struct DevicePageRow {
    int32_t ledCount;
    int32_t keyCount;
    int32_t hasPowerIndicator;
    int32_t logoLed;
    std::string_view pageLayout;
    std::string_view lightElement;
};

struct FirmwareRow {
    int32_t kind;  // 1 mouse, 2 keyboard, 3 mouse pad, 4 headset, 5 hub, 0 the application
    int32_t variant;
    std::string_view makerText;
    std::string_view chipText;
    std::string_view modelCode;
    std::string_view modelName;
    std::string_view versionLabel;
};

// One device model: everything the application knows of it besides its interfaces. Row `i` of
// the selector, page and firmware views is model `i`.
struct SDeviceModel {
    // Selector item.
    std::string_view displayName;
    int32_t pageIndex = -1;
    int32_t powerPage = -1;  // -1: no power switch
    int32_t documentIndex = 0;
    // The key its device objects are created for (vendor and product 0: the main window's
    // channels, which carry no USB ids).
    int32_t vendorId = 0;
    int32_t productId = 0;
    int32_t type = 0;
    int32_t role = 0;
    // Page and light points.
    int32_t ledCount = 0;
    int32_t keyCount = 0;
    int32_t hasPowerIndicator = 0;
    int32_t logoLed = -1;
    std::string_view pageLayout;
    // Names towards the update server.
    int32_t firmwareKind = 0;  // 1 mouse, 2 keyboard, 3 mouse pad, 4 headset, 5 hub
    std::string_view chipText;
    std::string_view modelCode;
    std::string_view modelName;
};

// clang-format off
inline constexpr std::array kDeviceModels = {
    // The main window's kinds (selector items 0 to 5).
    SDeviceModel{.displayName = "Varda 410", .pageIndex = 0, .powerPage = 0, .documentIndex = 1,
                 .type = kTypeMouse, .role = kRoleCommand,
                 .ledCount = 1, .keyCount = 6, .pageLayout = "XML\\DeviceXml\\mousedevice.xml",
                 .firmwareKind = 1, .chipText = "QL00", .modelCode = "QL-0000", .modelName = "Mouse"},
    SDeviceModel{.displayName = "Meriq 260", .pageIndex = 1, .documentIndex = 0,
                 .type = kTypeKeyboard, .role = kRoleCommand,
                 .ledCount = 1, .keyCount = 104, .pageLayout = "XML\\DeviceXml\\keyboarddevice.xml",
                 .firmwareKind = 2, .chipText = "QL00", .modelCode = "QL-0000", .modelName = "Keyboard"},
    SDeviceModel{.displayName = " ", .pageIndex = 2, .powerPage = 1, .documentIndex = 2,
                 .type = kTypeMousePad, .role = kRoleMousePadObject,
                 .ledCount = 15, .hasPowerIndicator = 1,
                 .pageLayout = "XML\\DeviceXml\\mousepaddevice.xml",
                 .firmwareKind = 3, .chipText = "QL00", .modelCode = "QL-0000", .modelName = "Mouse pad"},
    SDeviceModel{.displayName = " ", .pageIndex = 3, .documentIndex = 3,
                 .type = kTypeHeadset, .role = kRoleCommand,
                 .ledCount = 1, .hasPowerIndicator = 1, .pageLayout = "XML\\DeviceXml\\hddevice.xml",
                 .firmwareKind = 4, .chipText = "QL00", .modelCode = "QL-0000", .modelName = "Headset"},
    SDeviceModel{.displayName = " ", .pageIndex = 4, .documentIndex = 4,
                 .type = kTypeHub, .role = kRoleCommand,
                 .ledCount = 12, .pageLayout = "XML\\DeviceXml\\hubdevice.xml",
                 .firmwareKind = 5, .chipText = "QL00", .modelCode = "QL-0000", .modelName = "Hub"},
    SDeviceModel{.displayName = " ", .pageIndex = 5, .powerPage = 2, .documentIndex = 5,
                 .type = kTypeMousePad, .role = kRoleCommand,
                 .ledCount = 12, .hasPowerIndicator = 1,
                 .pageLayout = "XML\\DeviceXml\\mousepaddevice.xml",
                 .firmwareKind = 3, .chipText = "QL00", .modelCode = "QL-0000", .modelName = "Mouse pad"},
    // Models with device objects and pages of their own.
    SDeviceModel{.displayName = "  RX520", .pageIndex = 6, .documentIndex = 6,
                 .vendorId = 0x3938, .productId = 0x1176, .type = kTypeMouse, .role = kRoleObjectCommand,
                 .ledCount = 19, .keyCount = 10, .logoLed = 9, .pageLayout = "XML\\DeviceXml\\PL4.xml",
                 .firmwareKind = 1, .chipText = "QL52", .modelCode = "QL-M520", .modelName = "RX520"},
    SDeviceModel{.displayName = "  RX500", .pageIndex = 7, .documentIndex = 7,
                 .vendorId = 0x3938, .productId = 0x1175, .type = kTypeMouse, .role = kRoleObjectCommand,
                 .ledCount = 1, .keyCount = 10, .logoLed = 0, .pageLayout = "XML\\DeviceXml\\PL3.xml",
                 .firmwareKind = 1, .chipText = "QL50", .modelCode = "QL-M500", .modelName = "RX500"},
    SDeviceModel{.displayName = "T77", .pageIndex = 8, .documentIndex = 8,
                 .type = kTypeKeyboard, .role = kRoleCommand,
                 .ledCount = 126, .keyCount = 126, .pageLayout = "XML\\DeviceXml\\keyboarddevice.xml",
                 .firmwareKind = 2, .chipText = "QL77", .modelCode = "QL-K077", .modelName = "T77"},
};
// clang-format on

inline constexpr size_t kModelCount = kDeviceModels.size();
// Models 0 to 5 are the main window's kinds; from here on each is a device object with a page
// of its own.
inline constexpr int kFirstObjectOptionRow = 6;
inline constexpr size_t kInterfaceRowCount = 16;
inline constexpr size_t kOptionRowCount = kModelCount;
inline constexpr size_t kPageRowCount = kModelCount;
// One firmware row per model, then the application's own.
inline constexpr size_t kFirmwareRowCount = kModelCount + 1;
// Slots above this index belong to device objects.
inline constexpr int kLastMainWindowSlot = 9;
inline constexpr uint16_t kCommandUsagePage = 0xFF1C;
inline constexpr uint16_t kCommandUsage = 0x92;

extern const std::array<InterfaceKey, kInterfaceRowCount> kInterfaceCatalogue;
extern const std::array<DeviceOptionRow, kOptionRowCount> kDeviceOptions;
extern const std::array<DevicePageRow, kPageRowCount> kDevicePages;
extern const std::array<FirmwareRow, kFirmwareRowCount> kFirmwareTable;

// The slot list: the interface catalogue copied in table order, every slot free.
std::vector<DeviceInterfaceRow> MakeSlotList();

// Numbers from an interface path (low 16 bits of the hexadecimal number after the marker).
uint16_t ParseVendorId(std::string_view path);
uint16_t ParseProductId(std::string_view path);
uint16_t ParseInterfaceNumber(std::string_view path);
uint16_t ParseCollectionNumber(std::string_view path);

// First stage of matching: whether a catalogue row has these four numbers.
bool FindInterfaceRow(uint16_t vendorId, uint16_t productId, uint16_t interfaceNumber,
                      uint16_t collectionNumber);

// Index of the first selector row with these key numbers; -1 when none.
int FindOptionRow(int vendorId, int productId, int type, int role);

// Index of the first interface row with these numbers; -1 when none.
int FindInterfaceRowByKind(int type, int role, int vendorId, int productId);

// Two identities are equal when vendor, product, interface, collection, type, role, usage
// page and usage are equal.
bool SameIdentity(const DeviceInterfaceRow& a, const DeviceInterfaceRow& b);

}  // namespace orvex
