#pragma once
// The simulated device models: what each one reports about itself and holds in memory at
// start. Models are rows of a table, not code paths.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orvex::sim {

// Frame sizes and codes of the device protocol.
inline constexpr size_t kCommandReportLength = 64;
inline constexpr uint8_t kCommandReportId = 0x04;
inline constexpr size_t kEventReportLength = 3;
inline constexpr uint8_t kEventReportId = 0x03;
inline constexpr size_t kPayloadOffset = 8;
inline constexpr size_t kMaxChunk = kCommandReportLength - kPayloadOffset;  // 56
inline constexpr uint8_t kStatusOk = 0x00;
inline constexpr uint8_t kStatusFE = 0xFE;
inline constexpr uint8_t kStatusFF = 0xFF;

enum class Command : uint8_t {
    BeginConfig = 1,
    EndConfig = 2,
    ReadDeviceInfo = 3,
    ReadMemory = 5,
    WriteMemory = 6,
    ReadKeyTable = 7,
    WriteKeyTable = 9,
    LightFrames = 18,
    WriteMacroData = 21,
    StartCalibration = 25,
    ReadPowerInfo = 26,
    QueryLink = 170,
};

// Memory sizes shared by every model.
inline constexpr size_t kDeviceInfoSize = 34;
inline constexpr size_t kKeyTableSize = 1024;
inline constexpr size_t kPowerInfoSize = 6;
inline constexpr size_t kLightMemorySize = 512;
inline constexpr size_t kProfileCount = 10;
inline constexpr size_t kMacroUnit = 128;
// Where a mouse's profile memory repeats its power status (battery, charge, -, connection).
inline constexpr size_t kMousePowerMirrorOffset = 68;
inline constexpr size_t kMousePowerMirrorLength = 4;
// The mouse record: 128 bytes, report rate at 11, active DPI stage at 12, five 9-byte DPI
// stages from 14, screen width and height from 60.
inline constexpr size_t kMouseRecordSize = 128;
inline constexpr size_t kMouseActiveStageOffset = 12;
inline constexpr size_t kMouseStagesOffset = 14;
inline constexpr size_t kMouseScreenOffset = 60;

// Top-level collections of every device: the command and the event interface.
inline constexpr unsigned kInterfaceNumber = 1;
inline constexpr unsigned kCommandCollection = 4;
inline constexpr unsigned kEventCollection = 3;
inline constexpr uint16_t kCommandUsagePage = 0xFF1C;
inline constexpr uint16_t kCommandUsage = 0x92;
inline constexpr uint16_t kEventUsagePage = 0x000C;
inline constexpr uint16_t kEventUsage = 0x01;

inline constexpr std::array<uint8_t, 27> kCommandReportDescriptor = {
    0x06, 0x1C, 0xFF, 0x09, 0x92, 0xA1, 0x01, 0x85, 0x04, 0x15, 0x00, 0x26, 0xFF, 0x00,
    0x75, 0x08, 0x95, 0x3F, 0x09, 0x92, 0x81, 0x02, 0x09, 0x92, 0x91, 0x02, 0xC0};
inline constexpr std::array<uint8_t, 25> kEventReportDescriptor = {
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x03, 0x15, 0x00, 0x26, 0xFF, 0x07,
    0x19, 0x00, 0x2A, 0xFF, 0x07, 0x75, 0x10, 0x95, 0x01, 0x81, 0x00, 0xC0};

// One key assignment as the key table stores it.
struct SAssignment {
    uint8_t type = 0;
    uint8_t first = 0;
    uint8_t second = 0;
};

// Defaults of the keyboard's 126 logical keys, at key positions 0 to 125.
inline constexpr std::array<SAssignment, 126> kKeyboardDefaults = {{
    {0x20, 0x00, 0x29}, {0x20, 0x00, 0x3A}, {0x20, 0x00, 0x3B},
    {0x20, 0x00, 0x3C}, {0x20, 0x00, 0x3D},  // 0
    {0x20, 0x00, 0x3E}, {0x20, 0x00, 0x3F}, {0x20, 0x00, 0x40},
    {0x20, 0x00, 0x41}, {0x20, 0x00, 0x42},  // 5
    {0x20, 0x00, 0x43}, {0x20, 0x00, 0x44}, {0x20, 0x00, 0x45},
    {0x20, 0x00, 0x46}, {0x20, 0x00, 0x47},  // 10
    {0x20, 0x00, 0x48}, {0xA0, 0x1B, 0x00}, {0xA0, 0x24, 0x00},
    {0x20, 0x00, 0x00}, {0x20, 0x00, 0x00},  // 15
    {0x20, 0x00, 0x00}, {0x20, 0x00, 0x35}, {0x20, 0x00, 0x1E},
    {0x20, 0x00, 0x1F}, {0x20, 0x00, 0x20},  // 20
    {0x20, 0x00, 0x21}, {0x20, 0x00, 0x22}, {0x20, 0x00, 0x23},
    {0x20, 0x00, 0x24}, {0x20, 0x00, 0x25},  // 25
    {0x20, 0x00, 0x26}, {0x20, 0x00, 0x27}, {0x20, 0x00, 0x2D},
    {0x20, 0x00, 0x2E}, {0x20, 0x00, 0x2A},  // 30
    {0x20, 0x00, 0x49}, {0x20, 0x00, 0x4A}, {0x20, 0x00, 0x4B},
    {0x20, 0x00, 0x53}, {0x20, 0x00, 0x54},  // 35
    {0x20, 0x00, 0x55}, {0x20, 0x00, 0x56}, {0x20, 0x00, 0x2B},
    {0x20, 0x00, 0x14}, {0x20, 0x00, 0x1A},  // 40
    {0x20, 0x00, 0x08}, {0x20, 0x00, 0x15}, {0x20, 0x00, 0x17},
    {0x20, 0x00, 0x1C}, {0x20, 0x00, 0x18},  // 45
    {0x20, 0x00, 0x0C}, {0x20, 0x00, 0x12}, {0x20, 0x00, 0x13},
    {0x20, 0x00, 0x2F}, {0x20, 0x00, 0x30},  // 50
    {0x20, 0x00, 0x31}, {0x20, 0x00, 0x4C}, {0x20, 0x00, 0x4D},
    {0x20, 0x00, 0x4E}, {0x20, 0x00, 0x5F},  // 55
    {0x20, 0x00, 0x60}, {0x20, 0x00, 0x61}, {0x20, 0x00, 0x00},
    {0x20, 0x00, 0x39}, {0x20, 0x00, 0x04},  // 60
    {0x20, 0x00, 0x16}, {0x20, 0x00, 0x07}, {0x20, 0x00, 0x09},
    {0x20, 0x00, 0x0A}, {0x20, 0x00, 0x0B},  // 65
    {0x20, 0x00, 0x0D}, {0x20, 0x00, 0x0E}, {0x20, 0x00, 0x0F},
    {0x20, 0x00, 0x33}, {0x20, 0x00, 0x34},  // 70
    {0x20, 0x00, 0x28}, {0x20, 0x00, 0x5C}, {0x20, 0x00, 0x5D},
    {0x20, 0x00, 0x5E}, {0x20, 0x00, 0x8A},  // 75
    {0x20, 0x00, 0x8B}, {0x20, 0x00, 0x90}, {0x20, 0x00, 0x91},
    {0x20, 0x00, 0x88}, {0x20, 0x02, 0x00},  // 80
    {0x20, 0x00, 0x1D}, {0x20, 0x00, 0x1B}, {0x20, 0x00, 0x06},
    {0x20, 0x00, 0x19}, {0x20, 0x00, 0x05},  // 85
    {0x20, 0x00, 0x11}, {0x20, 0x00, 0x10}, {0x20, 0x00, 0x36},
    {0x20, 0x00, 0x37}, {0x20, 0x00, 0x38},  // 90
    {0x20, 0x20, 0x00}, {0x20, 0x00, 0x52}, {0x20, 0x00, 0x59},
    {0x20, 0x00, 0x5A}, {0x20, 0x00, 0x5B},  // 95
    {0x20, 0x00, 0x87}, {0x20, 0x00, 0x89}, {0x20, 0x00, 0x64},
    {0x20, 0x00, 0x85}, {0x20, 0x00, 0x00},  // 100
    {0x20, 0x01, 0x00}, {0x20, 0x08, 0x00}, {0x20, 0x04, 0x00},
    {0x20, 0x00, 0x2C}, {0x20, 0x40, 0x00},  // 105
    {0xA0, 0x01, 0x00}, {0x20, 0x00, 0x65}, {0x20, 0x10, 0x00},
    {0x20, 0x00, 0x50}, {0x20, 0x00, 0x51},  // 110
    {0x20, 0x00, 0x4F}, {0x20, 0x00, 0x62}, {0x20, 0x00, 0x63},
    {0x20, 0x00, 0x58}, {0x20, 0x00, 0x57},  // 115
    {0xD0, 0xA2, 0x01}, {0xD0, 0xA2, 0x02}, {0xD0, 0xA2, 0x03},
    {0xD0, 0xA2, 0x04}, {0xD0, 0xA2, 0x05},  // 120
    {0x20, 0x80, 0x00},                      // 125
}};

// Defaults of a mouse's 10 buttons, at key positions 0 to 9.
inline constexpr std::array<SAssignment, 10> kMouseDefaults = {{
    {0x10, 0x01, 0x00},
    {0x10, 0x02, 0x00},
    {0x10, 0x04, 0x00},
    {0x10, 0x10, 0x00},
    {0x10, 0x08, 0x00},
    {0x13, 0x01, 0x00},
    {0x13, 0x02, 0x00},
    {0x13, 0x03, 0x00},
    {0xA0, 0x1B, 0x00},
    {0x16, 0x90, 0x01},
}};

// What a profile record holds when the device leaves the factory: light effect 0 at
// brightness 3 and speed 1, colour cycling over the fixed colour 0/153/255; a mouse adds its
// report rate, active DPI stage 1 of five stages (enabled, X = Y, indicator colour) and the
// screen it was set up for.
inline constexpr std::array<uint8_t, 8> kFactoryLight = {0, 3, 1, 0, 1, 0, 153, 255};
struct SFactoryDpiStage {
    uint16_t dpi = 0;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};
inline constexpr std::array<SFactoryDpiStage, 5> kFactoryDpiStages = {{
    {400, 255, 0, 0},
    {800, 0, 255, 0},
    {1600, 0, 0, 255},
    {3200, 255, 255, 0},
    {6400, 255, 0, 255},
}};
inline constexpr uint8_t kFactoryActiveDpiStage = 1;
inline constexpr uint16_t kFactoryScreenWidth = 1920;
inline constexpr uint16_t kFactoryScreenHeight = 1080;

struct SModelInfo {
    std::string_view name;
    // Orders the file names on the bus: devices without USB ids are found in this order.
    unsigned rank = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t version = 0;
    // Device information bytes 5, 6, 12-13 and 14-15.
    uint8_t keyPositions = 0;
    uint8_t macroUnits = 0;
    uint16_t highestDpi = 0;
    uint16_t lowestDpi = 0;
    uint16_t profileRecordSize = 0;
    // Only a wireless receiver can lose its mouse.
    bool hasLink = false;
    bool mirrorsPowerInProfile = false;
    // Power information at start: battery percent, charge state, -, connection, switch.
    uint8_t batteryPercent = 0;
    uint8_t connection = 0;
    std::span<const SAssignment> defaults;
    // Longest chunk a frame may carry: the radio link of a receiver carries 24 bytes.
    size_t maxChunk = kMaxChunk;
    // Bytes of one software-lighting frame as the host sends it (command 18); 0: unknown, a
    // chunk shorter than the longest ends a frame.
    size_t lightFrameBytes = 0;
};

inline constexpr size_t kSlowModeChunk = 24;

inline constexpr uint16_t kMakerVendorId = 0x3938;

// The keyboard serves both the main window's keyboard and the 126-key model that has a page
// of its own ("t77"): both carry vendor 0 and product 0.
inline constexpr std::array<SModelInfo, 8> kModels = {{
    {"keyboard", 1, 0, 0, 0x0100, 126, 64, 0, 0, 25, false, false, 80, 0, kKeyboardDefaults,
     kMaxChunk, 396},
    {"mouse", 2, 0, 0, 0x0100, 10, 64, 6500, 200, 128, false, true, 80, 0, kMouseDefaults,
     kMaxChunk, 78},
    {"receiver", 3, 0, 0, 0x0100, 10, 64, 6500, 200, 128, true, true, 80, 1, kMouseDefaults,
     kSlowModeChunk, 78},
    {"mousepad", 4, 0, 0, 0x0100, 0, 0, 0, 0, 64, false, false, 80, 0, {}, kMaxChunk, 24},
    {"hub", 5, 0, 0, 0x0100, 0, 0, 0, 0, 64, false, false, 80, 0, {}, kMaxChunk, 36},
    {"rx520", 6, kMakerVendorId, 0x1176, 0x0100, 10, 64, 6500, 200, 128, false, true, 80, 0,
     kMouseDefaults, kMaxChunk, 57},
    {"rx500", 7, kMakerVendorId, 0x1175, 0x0100, 10, 64, 6500, 200, 128, false, true, 80, 0,
     kMouseDefaults, kMaxChunk, 3},
    {"t77", 8, 0, 0, 0x0100, 126, 64, 0, 0, 25, false, false, 80, 0, kKeyboardDefaults},
}};

constexpr bool ModelsAreConsistent() {
    for (const SModelInfo& model : kModels) {
        // The host refuses key table transfers above 512 bytes.
        if (model.keyPositions * 3u > 512u || model.defaults.size() > model.keyPositions ||
            model.profileRecordSize * kProfileCount > 0x10000u ||
            model.macroUnits * kMacroUnit > 0x10000u || model.maxChunk > kMaxChunk ||
            model.maxChunk == 0 || model.lightFrameBytes > kLightMemorySize) {
            return false;
        }
    }
    return true;
}
static_assert(ModelsAreConsistent());

// The model of that name; null when there is none.
constexpr const SModelInfo* FindModel(std::string_view name) {
    for (const SModelInfo& model : kModels) {
        if (model.name == name) {
            return &model;
        }
    }
    return nullptr;
}

}  // namespace orvex::sim
