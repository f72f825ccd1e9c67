#pragma once
// Memory layouts of the keyboards, mice and mouse pads: the device information record, the
// default assignments of the logical keys, the key-position map, the profile records and the
// power record. Pure data and pure functions, so that every byte can be checked on its own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "profiles/profile_data.h"

#include "protocol/result_codes.h"

namespace orvex {

// --- device information record (command 3) ---
inline constexpr size_t kInfoKeyPositions = 5;
inline constexpr size_t kInfoMacroUnits = 6;
inline constexpr size_t kInfoHighestDpi = 12;
inline constexpr size_t kInfoLowestDpi = 14;
using SDeviceInfo = std::array<uint8_t, 34>;

// --- key table ---
inline constexpr size_t kKeyTableBytes = 512;
inline constexpr size_t kAssignmentBytes = 3;
// The most key positions a 512-byte key table holds.
inline constexpr size_t kMaxKeyPositions = kKeyTableBytes / kAssignmentBytes;
// A logical key that no device key position holds.
inline constexpr uint8_t kNoKeyPosition = 126;
using SKeyTable = std::array<uint8_t, kKeyTableBytes>;

inline constexpr size_t kKeyboardKeyCount = 126;
inline constexpr size_t kMouseButtonCount = 10;
extern const std::array<SAssignment, kKeyboardKeyCount> kKeyboardDefaultAssignments;
extern const std::array<SAssignment, kMouseButtonCount> kMouseDefaultAssignments;

// Brings the key-position map up to date with a key table just read. Positions found before
// are kept: once a key has been remapped on the device its default is no longer in the table,
// and forgetting its position would lose the key (two swapped keys would flip back at the next
// write). Only positions at or beyond `keyPositions` are dropped. A key without a position
// takes the first table position that holds its default, so keys sharing a default share that
// position. Positions from 126 on cannot be told from "none" and are not searched. `map` is
// resized to the number of defaults.
void UpdateKeyPositionMap(std::vector<uint8_t>& map, std::span<const SAssignment> defaults,
                          std::span<const uint8_t> keyTable, size_t keyPositions);

// The 512-byte key table image of `assignments` (one per logical key) placed at their mapped
// positions; positions no key maps to, and positions at or beyond `keyPositions`, stay zero.
SKeyTable BuildKeyTableImage(std::span<const SAssignment> assignments, std::span<const uint8_t> map,
                             size_t keyPositions);

// --- profile memory ---
inline constexpr int kProfileSlotCount = 10;
inline constexpr bool IsProfileSlot(int slot) {
    return slot >= 0 && slot < kProfileSlotCount;
}

// Keyboard: 25-byte records at slot × 25.
inline constexpr size_t kKeyboardRecordSize = 25;
inline constexpr uint8_t kKeyboardEffectCount = 14;
inline constexpr size_t kKeyboardReportRate = 22;
using SKeyboardRecord = std::array<uint8_t, kKeyboardRecordSize>;

// Mouse: 128-byte records at slot × 128; the host writes bytes 0-65 and reads 0-70.
inline constexpr size_t kMouseRecordStride = 128;
inline constexpr size_t kMouseRecordWriteSize = 66;
inline constexpr size_t kMouseRecordReadSize = 71;
inline constexpr size_t kMouseRecordKeptSize = 68;
inline constexpr uint8_t kMouseEffectCount = 9;
inline constexpr size_t kMouseReportRate = 11;
inline constexpr size_t kMouseActiveDpiStage = 12;
inline constexpr size_t kMouseDpiStages = 14;
inline constexpr size_t kMouseDpiStageSize = 9;
inline constexpr size_t kMouseGameModeCount = 59;
inline constexpr size_t kMouseScreenWidth = 60;
inline constexpr size_t kMouseScreenHeight = 62;
inline constexpr size_t kMouseCalibrationMinSq = 64;
inline constexpr size_t kMouseCalibrationPixThresh = 65;
inline constexpr size_t kMouseCalibrationAdjust = 66;
using SMouseRecord = std::array<uint8_t, kMouseRecordKeptSize>;
using SMouseRecordTail = std::array<uint8_t, kMouseRecordReadSize - kMouseRecordKeptSize>;

// Offset of DPI stage s's X value in a mouse record (Y follows at + 2).
inline constexpr size_t MouseDpiValueOffset(size_t stage) {
    return kMouseDpiStages + kMouseDpiStageSize * stage + 2;
}

// Mouse pad: ten 64-byte records at slot × 64, of which the host reads the first 56; the
// first 21 bytes of the active record are the pad's light state.
inline constexpr size_t kPadRecordStride = 64;
inline constexpr size_t kPadRecordReadSize = 56;
inline constexpr size_t kPadLightRecordSize = 21;
using SPadRecord = std::array<uint8_t, kPadRecordReadSize>;
using SPadLightRecord = std::array<uint8_t, kPadLightRecordSize>;

// Record bytes 1 to 8: effect, brightness, speed, 0 (direction), multi-colour, red, green,
// blue.
using SLightState = std::array<uint8_t, 8>;

// The light bytes 1-8 of a record built from a light setting. An effect at or above
// `effectCount` (a custom animation) is written as 0; byte 4 is always 0.
SLightState LightStateBytes(const SLightSetting& setting, uint8_t effectCount);

// The keyboard record a device object writes: active profile number, light bytes and the low
// byte of "PollingRate"; the key-lock, rollover and repeat bytes are the main window's and
// stay 0.
SKeyboardRecord BuildKeyboardRecord(uint8_t profileNumber, const SLightSetting& light,
                                    uint16_t pollingRate);

struct SMouseRecordSource {
    uint8_t profileNumber = 0;
    SLightSetting light;
    // Through a wireless receiver the speed byte carries 2 − level.
    bool wireless = false;
    uint8_t reportRate = 0;
    uint8_t activeDpiStage = 0;
    std::vector<SDpiStage> stages;  // up to 5; missing ones are written as zeros
    uint8_t gameModeCount = 0;
    uint16_t screenWidth = 0;
    uint16_t screenHeight = 0;
    uint8_t calibrationMinSq = 0;
    uint8_t calibrationPixThresh = 0;
};

// Bytes 0 to 65 of a mouse record.
std::array<uint8_t, kMouseRecordWriteSize> BuildMouseRecord(const SMouseRecordSource& source);

// What a mouse record takes from outside its profile document's element.
struct SMouseRecordContext {
    uint8_t profileNumber = 0;
    bool wireless = false;
    uint8_t gameModeCount = 0;  // game modes with a place on the game-mode bar
    uint16_t screenWidth = 0;   // the primary screen at start-up
    uint16_t screenHeight = 0;
};

// The one mouse record of an element for every writer (the apply path, the device objects):
// light, report-rate stage, DPI stages and the selected calibration entry (documents of older
// versions kept its two values at the top of the element), with the context's bytes.
SMouseRecordSource MouseRecordSource(const Json::Value& element,
                                     const SMouseRecordContext& context);

// --- power information (command 26, 6 bytes) ---
inline constexpr size_t kPowerInfoSize = 6;
using SPowerBytes = std::array<uint8_t, kPowerInfoSize>;

struct SPowerState {
    SPowerBytes bytes{};         // as read, with byte 3 set to the connection the host uses
    uint8_t battery = 0;         // percent, 0-100
    uint8_t chargeState = 0;     // 0 on battery, 1 charging, 2 charged
    bool wireless = false;       // byte 3
    uint8_t switchPosition = 3;  // 1-4
    uint8_t phone = 0;           // byte 5 of a mouse pad
    bool operator==(const SPowerState&) const = default;
};

// Decodes power bytes over the previous state. A battery above 100 % or an unknown charge
// state is ignored (the previous value stays); the raw bytes are always kept. The game-mode
// switch reads 0 and values above 4 as 3.
SPowerState DecodePower(const SPowerBytes& bytes, const SPowerState& previous);

// --- decoded records, for diagnostics ---
struct SKeyboardRecordView {
    uint8_t profileNumber = 0;
    SLightState light{};
    uint8_t keyLock = 0;
    uint8_t sixKeyRollover = 0;
    uint8_t windowsKeyLock = 0;
    uint8_t reportRate = 0;
    uint8_t repeatRate = 0;
    uint8_t repeatDelay = 0;
};
SKeyboardRecordView DecodeKeyboardRecord(std::span<const uint8_t, kKeyboardRecordSize> record);

struct SMouseRecordView {
    uint8_t profileNumber = 0;
    SLightState light{};
    uint8_t reportRate = 0;
    uint8_t activeDpiStage = 0;
    std::array<SDpiStage, kDpiStageCount> stages{};
    uint8_t gameModeCount = 0;
    uint16_t screenWidth = 0;
    uint16_t screenHeight = 0;
    uint8_t calibrationMinSq = 0;
    uint8_t calibrationPixThresh = 0;
    std::array<uint8_t, 2> calibrationAdjust{};
    SMouseRecordTail tail{};
};
SMouseRecordView DecodeMouseRecord(std::span<const uint8_t, kMouseRecordReadSize> record);

inline constexpr uint16_t ReadLe16(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

}  // namespace orvex
