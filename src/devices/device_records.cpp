/*
 * Builds and decodes the byte images the host exchanges with keyboards and mice: default key
 * assignments, the key-position map, the 512-byte key table, the keyboard and mouse profile
 * records and the power record. A key table just read goes through UpdateKeyPositionMap.
 * BuildKeyTableImage then places each key's assignment at its mapped position, so the map must be
 * current before a write. Mouse records take their values from a profile document element through
 * MouseRecordSource, and BuildMouseRecord turns them into bytes. The functions work on value
 * arrays and spans and keep no state of their own.
 */
#include "devices/device_records.h"

#include <algorithm>
#include <string_view>

#include "profiles/json_value.h"

namespace orvex {

// clang-format off
const std::array<SAssignment, kKeyboardKeyCount> kKeyboardDefaultAssignments = {{
    {0x20, 0x00, 0x29}, {0x20, 0x00, 0x3A}, {0x20, 0x00, 0x3B}, {0x20, 0x00, 0x3C}, {0x20, 0x00, 0x3D},  // 0
    {0x20, 0x00, 0x3E}, {0x20, 0x00, 0x3F}, {0x20, 0x00, 0x40}, {0x20, 0x00, 0x41}, {0x20, 0x00, 0x42},  // 5
    {0x20, 0x00, 0x43}, {0x20, 0x00, 0x44}, {0x20, 0x00, 0x45}, {0x20, 0x00, 0x46}, {0x20, 0x00, 0x47},  // 10
    {0x20, 0x00, 0x48}, {0xA0, 0x1B, 0x00}, {0xA0, 0x24, 0x00}, {0x20, 0x00, 0x00}, {0x20, 0x00, 0x00},  // 15
    {0x20, 0x00, 0x00}, {0x20, 0x00, 0x35}, {0x20, 0x00, 0x1E}, {0x20, 0x00, 0x1F}, {0x20, 0x00, 0x20},  // 20
    {0x20, 0x00, 0x21}, {0x20, 0x00, 0x22}, {0x20, 0x00, 0x23}, {0x20, 0x00, 0x24}, {0x20, 0x00, 0x25},  // 25
    {0x20, 0x00, 0x26}, {0x20, 0x00, 0x27}, {0x20, 0x00, 0x2D}, {0x20, 0x00, 0x2E}, {0x20, 0x00, 0x2A},  // 30
    {0x20, 0x00, 0x49}, {0x20, 0x00, 0x4A}, {0x20, 0x00, 0x4B}, {0x20, 0x00, 0x53}, {0x20, 0x00, 0x54},  // 35
    {0x20, 0x00, 0x55}, {0x20, 0x00, 0x56}, {0x20, 0x00, 0x2B}, {0x20, 0x00, 0x14}, {0x20, 0x00, 0x1A},  // 40
    {0x20, 0x00, 0x08}, {0x20, 0x00, 0x15}, {0x20, 0x00, 0x17}, {0x20, 0x00, 0x1C}, {0x20, 0x00, 0x18},  // 45
    {0x20, 0x00, 0x0C}, {0x20, 0x00, 0x12}, {0x20, 0x00, 0x13}, {0x20, 0x00, 0x2F}, {0x20, 0x00, 0x30},  // 50
    {0x20, 0x00, 0x31}, {0x20, 0x00, 0x4C}, {0x20, 0x00, 0x4D}, {0x20, 0x00, 0x4E}, {0x20, 0x00, 0x5F},  // 55
    {0x20, 0x00, 0x60}, {0x20, 0x00, 0x61}, {0x20, 0x00, 0x00}, {0x20, 0x00, 0x39}, {0x20, 0x00, 0x04},  // 60
    {0x20, 0x00, 0x16}, {0x20, 0x00, 0x07}, {0x20, 0x00, 0x09}, {0x20, 0x00, 0x0A}, {0x20, 0x00, 0x0B},  // 65
    {0x20, 0x00, 0x0D}, {0x20, 0x00, 0x0E}, {0x20, 0x00, 0x0F}, {0x20, 0x00, 0x33}, {0x20, 0x00, 0x34},  // 70
    {0x20, 0x00, 0x28}, {0x20, 0x00, 0x5C}, {0x20, 0x00, 0x5D}, {0x20, 0x00, 0x5E}, {0x20, 0x00, 0x8A},  // 75
    {0x20, 0x00, 0x8B}, {0x20, 0x00, 0x90}, {0x20, 0x00, 0x91}, {0x20, 0x00, 0x88}, {0x20, 0x02, 0x00},  // 80
    {0x20, 0x00, 0x1D}, {0x20, 0x00, 0x1B}, {0x20, 0x00, 0x06}, {0x20, 0x00, 0x19}, {0x20, 0x00, 0x05},  // 85
    {0x20, 0x00, 0x11}, {0x20, 0x00, 0x10}, {0x20, 0x00, 0x36}, {0x20, 0x00, 0x37}, {0x20, 0x00, 0x38},  // 90
    {0x20, 0x20, 0x00}, {0x20, 0x00, 0x52}, {0x20, 0x00, 0x59}, {0x20, 0x00, 0x5A}, {0x20, 0x00, 0x5B},  // 95
    {0x20, 0x00, 0x87}, {0x20, 0x00, 0x89}, {0x20, 0x00, 0x64}, {0x20, 0x00, 0x85}, {0x20, 0x00, 0x00},  // 100
    {0x20, 0x01, 0x00}, {0x20, 0x08, 0x00}, {0x20, 0x04, 0x00}, {0x20, 0x00, 0x2C}, {0x20, 0x40, 0x00},  // 105
    {0xA0, 0x01, 0x00}, {0x20, 0x00, 0x65}, {0x20, 0x10, 0x00}, {0x20, 0x00, 0x50}, {0x20, 0x00, 0x51},  // 110
    {0x20, 0x00, 0x4F}, {0x20, 0x00, 0x62}, {0x20, 0x00, 0x63}, {0x20, 0x00, 0x58}, {0x20, 0x00, 0x57},  // 115
    {0xD0, 0xA2, 0x01}, {0xD0, 0xA2, 0x02}, {0xD0, 0xA2, 0x03}, {0xD0, 0xA2, 0x04}, {0xD0, 0xA2, 0x05},  // 120
    {0x20, 0x80, 0x00},  // 125
}};

// Three bytes per button, the same width as one key table entry (kAssignmentBytes).
const std::array<SAssignment, kMouseButtonCount> kMouseDefaultAssignments = {{
    {0x10, 0x01, 0x00}, {0x10, 0x02, 0x00}, {0x10, 0x04, 0x00}, {0x10, 0x10, 0x00},
    {0x10, 0x08, 0x00}, {0x13, 0x01, 0x00}, {0x13, 0x02, 0x00}, {0x13, 0x03, 0x00},
    {0xA0, 0x1B, 0x00}, {0x16, 0x90, 0x01},
}};
// clang-format on

namespace {

// Stores the value low byte first: 1920 (0x0780) becomes 0x80 followed by 0x07.
void PutLe16(std::span<uint8_t> bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Positions the map can hold: inside the table, and below the value that means "none".
size_t UsablePositions(std::span<const uint8_t> keyTable, size_t keyPositions) {
    // Takes the smallest of four bounds. With a 512-byte table and keyPositions 200, the bounds
    // are 200, 170, 170 and 126, so 126 positions are searched. The table-size bound also keeps
    // each three-byte comparison inside the table.
    return std::min({keyPositions, kMaxKeyPositions, keyTable.size() / kAssignmentBytes,
                     size_t{kNoKeyPosition}});
}

}  // namespace

void UpdateKeyPositionMap(std::vector<uint8_t>& map, std::span<const SAssignment> defaults,
                          std::span<const uint8_t> keyTable, size_t keyPositions) {
    // Growing the map fills the new keys with "none". Entries already present keep their values,
    // and a longer map is cut to the number of defaults.
    map.resize(defaults.size(), kNoKeyPosition);
    const size_t positions = UsablePositions(keyTable, keyPositions);
    for (size_t key = 0; key < defaults.size(); ++key) {
        // A known position still inside the usable range is kept, even when the table no longer
        // holds the key's default there.
        if (map[key] != kNoKeyPosition && map[key] < positions) {
            continue;
        }
        // Cleared first, so a key whose default is nowhere in the table ends as "none" rather than
        // keeping an out-of-range position.
        map[key] = kNoKeyPosition;
        for (size_t p = 0; p < positions; ++p) {
            const size_t at = p * kAssignmentBytes;
            // Compares the key's three default bytes with the three bytes at position p; the first
            // position that matches wins.
            if (std::equal(defaults[key].begin(), defaults[key].end(), keyTable.begin() + at)) {
                map[key] = static_cast<uint8_t>(p);
                break;
            }
        }
    }
}

SKeyTable BuildKeyTableImage(std::span<const SAssignment> assignments, std::span<const uint8_t> map,
                             size_t keyPositions) {
    SKeyTable image{};
    // Bounded by 170 and the caller's count. Any p below 170 puts the copy's last byte at index
    // 509 or lower.
    const size_t positions = std::min(keyPositions, kMaxKeyPositions);
    // Keys beyond the end of either the assignments or the map are left out.
    const size_t keys = std::min(assignments.size(), map.size());
    for (size_t key = 0; key < keys; ++key) {
        const size_t p = map[key];
        // Unmapped keys and positions past the device's count leave their bytes zero. When two
        // keys share a position, the later key's assignment is the one left there.
        if (p == kNoKeyPosition || p >= positions) {
            continue;
        }
        std::copy(assignments[key].begin(), assignments[key].end(),
                  image.begin() + static_cast<std::ptrdiff_t>(p * kAssignmentBytes));
    }
    return image;
}

SLightState LightStateBytes(const SLightSetting& s, uint8_t effectCount) {
    // With the keyboard's 14 effects, effect 20 is written as 0 while effect 13 passes through.
    return {s.effect < effectCount ? s.effect : uint8_t{0},
            s.brightness,
            s.speed,
            0,
            s.multiColor,
            s.red,
            s.green,
            s.blue};
}

SKeyboardRecord BuildKeyboardRecord(uint8_t profileNumber, const SLightSetting& light,
                                    uint16_t pollingRate) {
    SKeyboardRecord record{};
    record[0] = profileNumber;
    const SLightState state = LightStateBytes(light, kKeyboardEffectCount);
    // The light bytes fill record bytes 1 to 8; bytes 9 to 21 and 23 to 24 stay 0.
    std::copy(state.begin(), state.end(), record.begin() + 1);
    // Only the low byte is kept: a rate of 1000 (0x03E8) writes 0xE8.
    record[kKeyboardReportRate] = static_cast<uint8_t>(pollingRate & 0xFF);
    return record;
}

std::array<uint8_t, kMouseRecordWriteSize> BuildMouseRecord(const SMouseRecordSource& source) {
    std::array<uint8_t, kMouseRecordWriteSize> record{};
    record[0] = source.profileNumber;
    SLightState state = LightStateBytes(source.light, kMouseEffectCount);
    if (source.wireless) {
        // The receiver counts the speed the other way round. A level out of range is level
        // 0, as on the host.
        state[2] = static_cast<uint8_t>(kSpeedLevelCount - 1 - NormalSpeedLevel(state[2]));
    }
    std::copy(state.begin(), state.end(), record.begin() + 1);
    record[kMouseReportRate] = source.reportRate;
    record[kMouseActiveDpiStage] = source.activeDpiStage;
    // Stages past the vector's length stay zero. Stage s fills bytes 14 + 9s to 22 + 9s, so stage
    // 2 fills bytes 32 to 40.
    const size_t stages = std::min(source.stages.size(), kDpiStageCount);
    for (size_t s = 0; s < stages; ++s) {
        const std::array<uint8_t, 9> packed = source.stages[s].Pack();
        std::copy(
            packed.begin(), packed.end(),
            record.begin() + static_cast<std::ptrdiff_t>(kMouseDpiStages + kMouseDpiStageSize * s));
    }
    record[kMouseGameModeCount] = source.gameModeCount;
    // Width fills bytes 60 and 61 and height fills bytes 62 and 63, low byte first.
    PutLe16(record, kMouseScreenWidth, source.screenWidth);
    PutLe16(record, kMouseScreenHeight, source.screenHeight);
    record[kMouseCalibrationMinSq] = source.calibrationMinSq;
    record[kMouseCalibrationPixThresh] = source.calibrationPixThresh;
    return record;
}

SMouseRecordSource MouseRecordSource(const Json::Value& element,
                                     const SMouseRecordContext& context) {
    // The value from ReadInt is narrowed modulo 256, so 300 becomes 44.
    const auto byte = [](const Json::Value& object, std::string_view key) {
        return static_cast<uint8_t>(ReadInt(object, key));
    };
    SMouseRecordSource source;
    source.profileNumber = context.profileNumber;
    source.wireless = context.wireless;
    source.gameModeCount = context.gameModeCount;
    source.screenWidth = context.screenWidth;
    source.screenHeight = context.screenHeight;
    source.light = ReadLightInfo(element);
    // The record's report-rate byte is the StageActive value of ReportStages.
    source.reportRate = byte(GetMember(element, "ReportStages"), "StageActive");
    const Json::Value& dpi = GetMember(element, "DPIStages");
    source.activeDpiStage = byte(dpi, "StageActive");
    const Json::Value& stages = GetMember(dpi, "StageDPIs");
    // All kDpiStageCount stages are read and appended, so the source always holds that many.
    for (Json::ArrayIndex s = 0; s < kDpiStageCount; ++s) {
        const Json::Value& stage = GetItem(stages, s);
        SDpiStage value;
        value.enabled = byte(stage, "StageActive");
        value.xy = byte(stage, "StageXY");
        value.dpiX = static_cast<uint16_t>(ReadInt(stage, "StageDPIX"));
        value.dpiY = static_cast<uint16_t>(ReadInt(stage, "StageDPIY"));
        value.red = byte(stage, "StageColorR");
        value.green = byte(stage, "StageColorG");
        value.blue = byte(stage, "StageColorB");
        source.stages.push_back(value);
    }
    const Json::Value& corrections = GetMember(element, "CorrectInfo");
    if (corrections.isArray()) {
        // The first object entry with CorrectSelect set gives both calibration bytes and ends the
        // read; any later selected entries are ignored.
        for (const Json::Value& entry : corrections) {
            if (entry.isObject() && ReadFlag(entry, "CorrectSelect")) {
                source.calibrationMinSq = byte(entry, "CorrectMinSq");
                source.calibrationPixThresh = byte(entry, "CorrectPixThresh");
                return source;
            }
        }
    }
    // When there is no array or no selected entry, both values come from the top level of the
    // element.
    source.calibrationMinSq = byte(element, "MinSq");
    source.calibrationPixThresh = byte(element, "PixThresh");
    return source;
}

SPowerState DecodePower(const SPowerBytes& bytes, const SPowerState& previous) {
    SPowerState state = previous;
    state.bytes = bytes;
    // A byte outside its range leaves the previous battery or charge value in place. For example,
    // a battery byte of 150 keeps the last percent.
    if (bytes[0] <= 100) {
        state.battery = bytes[0];
    }
    if (bytes[1] <= 2) {
        state.chargeState = bytes[1];
    }
    state.wireless = bytes[3] != 0;
    // A switch byte of 0, 7 or any other value outside 1 to 4 reads as 3.
    state.switchPosition = (bytes[4] >= 1 && bytes[4] <= 4) ? bytes[4] : uint8_t{3};
    state.phone = bytes[5];
    return state;
}

SKeyboardRecordView DecodeKeyboardRecord(std::span<const uint8_t, kKeyboardRecordSize> record) {
    SKeyboardRecordView view;
    view.profileNumber = record[0];
    std::copy_n(record.begin() + 1, view.light.size(), view.light.begin());
    // Bytes 9 to 18 are not decoded. Bytes 19 to 24 hold the lock, rollover, rate and repeat
    // settings.
    view.keyLock = record[19];
    view.sixKeyRollover = record[20];
    view.windowsKeyLock = record[21];
    view.reportRate = record[22];
    view.repeatRate = record[23];
    view.repeatDelay = record[24];
    return view;
}

SMouseRecordView DecodeMouseRecord(std::span<const uint8_t, kMouseRecordReadSize> record) {
    SMouseRecordView view;
    view.profileNumber = record[0];
    std::copy_n(record.begin() + 1, view.light.size(), view.light.begin());
    view.reportRate = record[kMouseReportRate];
    view.activeDpiStage = record[kMouseActiveDpiStage];
    // Each stage is unpacked from its nine bytes at 14 + 9s, the same layout BuildMouseRecord
    // writes.
    for (size_t s = 0; s < kDpiStageCount; ++s) {
        std::array<uint8_t, 9> packed{};
        std::copy_n(
            record.begin() + static_cast<std::ptrdiff_t>(kMouseDpiStages + kMouseDpiStageSize * s),
            packed.size(), packed.begin());
        view.stages[s] = SDpiStage::Unpack(packed);
    }
    view.gameModeCount = record[kMouseGameModeCount];
    view.screenWidth = ReadLe16(record, kMouseScreenWidth);
    view.screenHeight = ReadLe16(record, kMouseScreenHeight);
    view.calibrationMinSq = record[kMouseCalibrationMinSq];
    view.calibrationPixThresh = record[kMouseCalibrationPixThresh];
    // Bytes 66 and 67 are read only; the host writes no further than byte 65.
    view.calibrationAdjust = {record[kMouseCalibrationAdjust], record[kMouseCalibrationAdjust + 1]};
    // The tail is bytes 68 to 70: the three bytes of the read size beyond the kept 68.
    std::copy_n(record.begin() + kMouseRecordKeptSize, view.tail.size(), view.tail.begin());
    return view;
}

}  // namespace orvex
