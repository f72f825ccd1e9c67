#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "devices/device_records.h"
#include "devices/key_names.h"

namespace orvex {
namespace {

using Bytes = std::vector<uint8_t>;

// A key table holding `assignments` at positions 0, 1, 2, ...
Bytes TableOf(std::span<const SAssignment> assignments, size_t size = kKeyTableBytes) {
    Bytes table(size, 0);
    for (size_t p = 0; p < assignments.size() && p * 3 + 3 <= size; ++p) {
        std::copy(assignments[p].begin(), assignments[p].end(), table.begin() + p * 3);
    }
    return table;
}

std::vector<uint8_t> Identity(size_t count) {
    std::vector<uint8_t> map(count);
    for (size_t i = 0; i < count; ++i) {
        map[i] = static_cast<uint8_t>(i);
    }
    return map;
}

TEST(KeyPositionMap, KeysSharingADefaultShareItsFirstPosition) {
    // Keys 0-17 at positions 0-17, the blank default 20/00/00 at 18, nothing else.
    const Bytes table = TableOf(std::span(kKeyboardDefaultAssignments).first(19), kKeyTableBytes);
    std::vector<uint8_t> map;
    UpdateKeyPositionMap(map, kKeyboardDefaultAssignments, table, 126);

    ASSERT_EQ(map.size(), kKeyboardKeyCount);
    for (size_t key = 0; key < 18; ++key) {
        EXPECT_EQ(map[key], key);
    }
    for (const size_t key : {18u, 19u, 20u, 62u, 104u}) {
        EXPECT_EQ(map[key], 18) << key;
    }
    EXPECT_EQ(std::count(map.begin(), map.end(), kNoKeyPosition), 126 - 18 - 5);
}

TEST(KeyPositionMap, ALaterReadOnlyAddsPositions) {
    Bytes table = TableOf(kMouseDefaultAssignments, 30);
    std::vector<uint8_t> map;
    UpdateKeyPositionMap(map, kMouseDefaultAssignments, table, 10);
    EXPECT_EQ(map, Identity(10));

    // Buttons 3 and 4 swapped on the device, button 9 given a function of its own: the keys
    // keep the positions they had.
    std::swap_ranges(table.begin() + 9, table.begin() + 12, table.begin() + 12);
    std::fill(table.begin() + 27, table.begin() + 30, 0x70);
    UpdateKeyPositionMap(map, kMouseDefaultAssignments, table, 10);
    EXPECT_EQ(map, Identity(10));

    // A key seen for the first time is still found.
    std::vector<uint8_t> partial(10, kNoKeyPosition);
    UpdateKeyPositionMap(partial, kMouseDefaultAssignments, table, 10);
    EXPECT_EQ(partial[3], 4);
    EXPECT_EQ(partial[4], 3);
    EXPECT_EQ(partial[9], kNoKeyPosition);

    // A table with fewer positions drops the ones beyond it.
    UpdateKeyPositionMap(map, kMouseDefaultAssignments, table, 5);
    EXPECT_EQ(map[4], 4);
    EXPECT_EQ(map[7], kNoKeyPosition);
}

TEST(KeyPositionMap, NeverLooksPastTheTableOrAtPositionsItCannotHold) {
    // 200 positions claimed: a 512-byte table holds 170, and the map holds positions below
    // 126, the value that means "none".
    Bytes table(kKeyTableBytes, 0);
    const auto put = [&](size_t position, const SAssignment& a) {
        std::copy(a.begin(), a.end(), table.begin() + static_cast<std::ptrdiff_t>(position * 3));
    };
    put(125, kKeyboardDefaultAssignments[1]);
    put(126, kKeyboardDefaultAssignments[0]);
    put(169, kKeyboardDefaultAssignments[2]);
    std::vector<uint8_t> map;
    UpdateKeyPositionMap(map, kKeyboardDefaultAssignments, table, 200);
    EXPECT_EQ(map[1], 125);
    EXPECT_EQ(map[0], kNoKeyPosition);
    EXPECT_EQ(map[2], kNoKeyPosition);
    UpdateKeyPositionMap(map, kKeyboardDefaultAssignments, std::span(table).first(30), 200);
    EXPECT_EQ(map[1], kNoKeyPosition);
}

TEST(KeyTableImage, PlacesAssignmentsAtTheirPositionsOnly) {
    const std::vector<SAssignment> assignments = {
        {0x10, 0x02, 0x00}, {0x10, 0x01, 0x00}, {0x70, 0x03, 0x01}, {0x13, 0x01, 0x00}};
    const std::vector<uint8_t> map = {4, 0, kNoKeyPosition, 20};
    const SKeyTable image = BuildKeyTableImage(assignments, map, 10);

    SKeyTable expected{};
    expected[0] = 0x10;
    expected[1] = 0x01;
    expected[12] = 0x10;
    expected[13] = 0x02;
    EXPECT_EQ(image, expected) << "position 20 lies beyond the 10 positions of the table";
}

TEST(ProfileRecords, KeyboardRecordBytes) {
    const SLightSetting light{14, 3, 2, 1, 0x11, 0x22, 0x33};
    const SKeyboardRecord record = BuildKeyboardRecord(4, light, 0x0203);
    // A custom animation (effect 14) is written as effect 0; byte 22 is the low byte of the
    // report rate; the main window's key-lock and repeat bytes stay 0.
    const SKeyboardRecord expected = {4, 0, 3, 2, 0, 1, 0x11, 0x22, 0x33, 0, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0,    0,    0,    3, 0, 0};
    EXPECT_EQ(record, expected);
    EXPECT_EQ(BuildKeyboardRecord(0, {13, 0, 0, 0, 0, 0, 0}, 0)[1], 13);
}

TEST(ProfileRecords, MouseRecordBytes) {
    SMouseRecordSource source;
    source.profileNumber = 2;
    source.light = {9, 1, 0, 1, 10, 20, 30};
    source.reportRate = 3;
    source.activeDpiStage = 4;
    source.stages.assign(5, SDpiStage{1, 0, 400, 400, 255, 0, 0});
    source.stages[4] = SDpiStage{1, 1, 1600, 800, 1, 2, 3};
    source.gameModeCount = 3;
    source.screenWidth = 2560;
    source.screenHeight = 1440;
    source.calibrationMinSq = 0x21;
    source.calibrationPixThresh = 0x42;

    const auto wired = BuildMouseRecord(source);
    EXPECT_EQ(Bytes(wired.begin(), wired.begin() + 14),
              (Bytes{2, 0, 1, 0, 0, 1, 10, 20, 30, 0, 0, 3, 4, 0}));
    EXPECT_EQ(Bytes(wired.begin() + 14, wired.begin() + 23),
              (Bytes{1, 0, 0x90, 0x01, 0x90, 0x01, 255, 0, 0}));
    // Stage 4 occupies bytes 50 to 58; X = 1600 is 40 06.
    EXPECT_EQ(Bytes(wired.begin() + 50, wired.begin() + 59),
              (Bytes{1, 1, 0x40, 0x06, 0x20, 0x03, 1, 2, 3}));
    EXPECT_EQ(Bytes(wired.begin() + 59, wired.end()),
              (Bytes{3, 0x00, 0x0A, 0xA0, 0x05, 0x21, 0x42}));

    // Through a receiver the speed is written as 2 − level, once.
    source.wireless = true;
    EXPECT_EQ(BuildMouseRecord(source)[3], 2);
    source.light.speed = 2;
    EXPECT_EQ(BuildMouseRecord(source)[3], 0);
    source.light.speed = 7;  // not a level: level 0, as the host runs it
    EXPECT_EQ(BuildMouseRecord(source)[3], 2);

    // Fewer stages than five leave the rest zero.
    source.stages.resize(1);
    const auto oneStage = BuildMouseRecord(source);
    EXPECT_TRUE(std::all_of(oneStage.begin() + 23, oneStage.begin() + 59,
                            [](uint8_t b) { return b == 0; }));
}

TEST(ProfileRecords, MouseRecordDecodesWhatWasBuilt) {
    SMouseRecordSource source;
    source.profileNumber = 1;
    source.light = {5, 3, 1, 1, 1, 2, 3};
    source.activeDpiStage = 2;
    source.stages = {SDpiStage{1, 0, 100, 100, 0, 0, 0}, SDpiStage{0, 1, 200, 300, 4, 5, 6}};
    source.screenWidth = 800;
    std::array<uint8_t, kMouseRecordReadSize> bytes{};
    const auto built = BuildMouseRecord(source);
    std::copy(built.begin(), built.end(), bytes.begin());
    bytes[66] = 7;
    bytes[68] = 55;

    const SMouseRecordView view = DecodeMouseRecord(bytes);
    EXPECT_EQ(view.profileNumber, 1);
    EXPECT_EQ(view.light, (SLightState{5, 3, 1, 0, 1, 1, 2, 3}));
    EXPECT_EQ(view.activeDpiStage, 2);
    EXPECT_EQ(view.stages[1], source.stages[1]);
    EXPECT_EQ(view.screenWidth, 800);
    EXPECT_EQ(view.calibrationAdjust[0], 7);
    EXPECT_EQ(view.tail[0], 55);
}

TEST(PowerRecord, ValuesOutOfRangeKeepThePreviousState) {
    SPowerState previous;
    previous.battery = 60;
    previous.chargeState = 1;
    struct SCase {
        SPowerBytes bytes;
        uint8_t battery;
        uint8_t charge;
        uint8_t switchPosition;
    };
    const SCase cases[] = {
        {{80, 2, 0, 1, 2, 0}, 80, 2, 2},
        {{101, 0, 0, 0, 4, 0}, 60, 0, 4},   // a battery above 100 % is not a reading
        {{255, 9, 0, 0, 1, 0}, 60, 1, 1},   // neither is an unknown charge state
        {{50, 0, 0, 0, 0, 0}, 50, 0, 3},    // switch 0 reads as 3
        {{50, 0, 0, 0, 200, 0}, 50, 0, 3},  // and so does anything above 4
    };
    for (const SCase& c : cases) {
        const SPowerState state = DecodePower(c.bytes, previous);
        EXPECT_EQ(state.bytes, c.bytes);
        EXPECT_EQ(state.battery, c.battery);
        EXPECT_EQ(state.chargeState, c.charge);
        EXPECT_EQ(state.switchPosition, c.switchPosition);
    }
}

TEST(KeyNames, NamesFollowTheFactoryFunctions) {
    EXPECT_EQ(kKeyboardKeyNames[0], "Esc");
    EXPECT_EQ(kKeyboardKeyNames[64], "A");
    EXPECT_EQ(kKeyboardKeyNames[125], "Right Windows");
    EXPECT_EQ(kKeyboardKeyNames[18], "");  // a blank key
    EXPECT_EQ(kMouseButtonNames[0], "Left button");
}

}  // namespace
}  // namespace orvex
