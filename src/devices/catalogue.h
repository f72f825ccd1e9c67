#pragma once
// The fixed knowledge of which HID interfaces the system serves and what each becomes. Four
// constant tables plus the rules that key them by the numbers of an interface path.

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

inline constexpr size_t kInterfaceRowCount = 16;
inline constexpr size_t kOptionRowCount = 9;
inline constexpr size_t kPageRowCount = 9;
inline constexpr size_t kFirmwareRowCount = 10;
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
