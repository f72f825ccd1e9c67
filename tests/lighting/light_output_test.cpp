/*
 * Checks the encoders that turn LED frames into device bytes. Each colour is scaled as colour ×
 * brightness / 256, truncated, and then placed at the positions that each device's table gives.
 * The mouse also takes an indicator at position 19, and the hub and device objects copy entries in
 * order.
 */
#include "lighting/light_output.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvex {
namespace {

// Entry i red i + 1 at full brightness: its scaled red is exactly i.
template <size_t N>
std::array<SLed, N> NumberedFrame() {
    std::array<SLed, N> frame{};
    for (size_t i = 0; i < N; ++i) {
        frame[i] = {static_cast<uint8_t>(i + 1), 0, 0, 255};
    }
    return frame;
}

// 255 × 30 / 256 = 29.9 truncates to 29. The headset uses the LED's own brightness of 100, so 128
// gives 50 and 1 gives 0.
TEST(LightOutput, ScalesByBrightnessTruncating) {
    EXPECT_EQ(Dim(255, 30), 29);
    EXPECT_EQ(Dim(255, 255), 254);
    EXPECT_EQ(Dim(128, 2), 1);
    EXPECT_EQ(HeadsetColour({255, 128, 1, 100}), (SRgb{99, 50, 0}));
}

// The output is 132 positions of three bytes each. Position 0 gathers the keys that have no
// position of their own, and the last of them written is key 106.
TEST(LightOutput, KeyboardKeysGoToTheirPositions) {
    const auto out = EncodeKeyboardFrame(NumberedFrame<kKeyboardLeds>());
    ASSERT_EQ(out.size(), 396u);
    EXPECT_EQ(out[3 * 1], 0);      // key 0
    EXPECT_EQ(out[3 * 17], 15);    // key 15
    EXPECT_EQ(out[3 * 116], 125);  // last key
    EXPECT_EQ(out[3 * 112], 110);
    // Several keys have no position: position 0 shows the last of them.
    EXPECT_EQ(out[0], 106);
    for (int unused : {14,  18,  19,  20,  21,  79,  81,  82,  83,  87,  90,
                       101, 103, 105, 118, 120, 121, 122, 123, 124, 128, 131}) {
        EXPECT_EQ(out[3 * unused], 0) << unused;
    }
}

TEST(LightOutput, MouseTableAndIndicator) {
    const auto frame = NumberedFrame<kMouseLeds>();
    const auto plain = EncodeMouseFrame(frame, std::nullopt, 3);
    ASSERT_EQ(plain.size(), 78u);
    std::array<uint8_t, 78> expected{};
    for (uint8_t i = 0; i < 24; ++i) {
        expected[3 * i] = i;
    }
    // Entry 13 is written after entry 12, so position 13 shows 13 and position 12 stays dark.
    expected[3 * 12] = 0;  // entries 12 and 13 both light position 13
    expected[3 * 13] = 13;
    EXPECT_EQ(plain, expected);

    // Level 0 scales the indicator by 30, so 255 gives 29 and 128 gives 15, replacing entry 19's
    // value.
    const auto lit = EncodeMouseFrame(frame, SRgb{255, 0, 128}, 0);
    expected[3 * 19] = 29;
    expected[3 * 19 + 2] = 15;
    EXPECT_EQ(lit, expected);
}

TEST(LightOutput, MousePadSendsItsFirstEightEntries) {
    const auto out = EncodeMousePadFrame(NumberedFrame<kMousePadLeds>());
    const std::array<uint8_t, 24> expected = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0,
                                              4, 0, 0, 5, 0, 0, 6, 0, 0, 7, 0, 0};
    EXPECT_EQ(out, expected);
}

TEST(LightOutput, HubAndDeviceObjectsAreIdentity) {
    std::array<SLed, kHubLeds> frame{};
    frame.fill({200, 100, 50, 175});
    const auto out = EncodeHubFrame(frame);
    for (size_t i = 0; i < kHubLeds; ++i) {
        // 200, 100 and 50 at brightness 175 truncate to 136, 68 and 34.
        EXPECT_EQ(out[3 * i], 136);
        EXPECT_EQ(out[3 * i + 1], 68);
        EXPECT_EQ(out[3 * i + 2], 34);
    }

    std::vector<uint8_t> bytes(3 * frame.size());
    EXPECT_TRUE(EncodeIdentityFrame(frame, bytes));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.begin()));
    // A buffer one byte short is refused and left untouched.
    std::vector<uint8_t> tooShort(3 * frame.size() - 1, 7);
    EXPECT_FALSE(EncodeIdentityFrame(frame, tooShort));
    EXPECT_EQ(tooShort.front(), 7);
}

}  // namespace
}  // namespace orvex
