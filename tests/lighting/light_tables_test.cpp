/*
 * Checks the lighting lookup tables against fixed values: the colour wheel, the breathing and wave
 * curves, the built-in effect counts, the tick counts of effects at each speed, brightness values,
 * and slider snapping. Throughout, levels out of range are checked to fall back to level 0.
 */
#include "lighting/light_tables.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

// Entries 192 to 255 repeat entries 0 to 63, so every hue up to 255 indexes a value also found in
// the first 192.
TEST(LightTables, ColourWheelHuesAndRepeat) {
    EXPECT_EQ(kColourWheel[0], (SRgb{255, 1, 0}));
    EXPECT_EQ(kColourWheel[31], (SRgb{255, 255, 0}));
    EXPECT_EQ(kColourWheel[32], (SRgb{248, 255, 0}));
    EXPECT_EQ(kColourWheel[63], (SRgb{0, 255, 0}));
    EXPECT_EQ(kColourWheel[64], (SRgb{0, 255, 1}));
    EXPECT_EQ(kColourWheel[127], (SRgb{0, 0, 255}));
    EXPECT_EQ(kColourWheel[150], (SRgb{140, 0, 255}));
    EXPECT_EQ(kColourWheel[191], (SRgb{255, 0, 0}));
    for (size_t hue = 192; hue < 256; ++hue) {
        EXPECT_EQ(kColourWheel[hue], kColourWheel[hue - 192]) << hue;
    }
}

// Both curves climb to 255, hold it over their two middle entries (63 and 64, 47 and 48) and fall
// back. The breathing curve returns to 0 at 127, and the wave curve returns to its starting 22 at
// 95.
TEST(LightTables, CurvesRiseThenFallBack) {
    EXPECT_EQ(kBreathingCurve[0], 0);
    EXPECT_EQ(kBreathingCurve[10], 10);
    EXPECT_EQ(kBreathingCurve[63], 255);
    EXPECT_EQ(kBreathingCurve[64], 255);
    EXPECT_EQ(kBreathingCurve[124], 3);
    EXPECT_EQ(kBreathingCurve[127], 0);
    EXPECT_EQ(kWaveCurve[0], 22);
    EXPECT_EQ(kWaveCurve[47], 255);
    EXPECT_EQ(kWaveCurve[48], 255);
    EXPECT_EQ(kWaveCurve[95], 22);
}

// IsBuiltInEffect holds just below the count: mouse effect 8 is built in, effect 9 is not.
TEST(LightTables, EffectCatalogue) {
    EXPECT_EQ(BuiltInEffectCount(ELightKind::Keyboard), 14);
    EXPECT_EQ(BuiltInEffectCount(ELightKind::Mouse), 9);
    EXPECT_EQ(BuiltInEffectCount(ELightKind::MousePad), 6);
    EXPECT_EQ(BuiltInEffectCount(ELightKind::Hub), 6);
    EXPECT_EQ(BuiltInEffectCount(ELightKind::Headset), 5);
    EXPECT_TRUE(IsBuiltInEffect(ELightKind::Mouse, 8));
    EXPECT_FALSE(IsBuiltInEffect(ELightKind::Mouse, 9));
}

struct STicksCase {
    ELightKind kind;
    uint8_t effect;
    int speed;
    uint8_t ticks;
};

// Speeds 3 and 255 are out of range: the hub's effect 3 gives 28 there, twice its 14 at level 2.
// Mouse effect 9, past the mouse's built-in count, gives 0 ticks, as do keyboard 5 and headset 4.
TEST(LightTables, EffectTicksWithOutOfRangeSpeedAsLevelZero) {
    const STicksCase cases[] = {
        {ELightKind::Keyboard, 5, 2, 0},  {ELightKind::Keyboard, 2, 0, 21},
        {ELightKind::Mouse, 4, 1, 21},    {ELightKind::Mouse, 1, 2, 4},
        {ELightKind::MousePad, 3, 0, 84}, {ELightKind::Hub, 3, 2, 14},
        {ELightKind::Headset, 4, 0, 0},   {ELightKind::Mouse, 0, 3, 21},
        {ELightKind::Hub, 3, 255, 28},    {ELightKind::Mouse, 9, 0, 0},
    };
    for (const STicksCase& c : cases) {
        EXPECT_EQ(EffectTicks(c.kind, c.effect, c.speed), c.ticks)
            << static_cast<int>(c.kind) << " effect " << int{c.effect} << " speed " << c.speed;
    }
}

TEST(LightTables, BrightnessLevelsOutOfRangeCountAsZero) {
    // Levels 0 to 3 give 30, 100, 175 and 255, and any other level gives level 0's 30. SpeedLevel
    // keeps 0 to 2 and turns anything else into 0.
    const std::pair<int, uint8_t> cases[] = {{0, 30}, {1, 100},  {2, 175}, {3, 255},
                                             {4, 30}, {255, 30}, {-1, 30}};
    for (const auto& [level, value] : cases) {
        EXPECT_EQ(BrightnessValue(level), value) << level;
    }
    EXPECT_EQ(SpeedLevel(2), 2);
    EXPECT_EQ(SpeedLevel(3), 0);
    EXPECT_EQ(SpeedLevel(-1), 0);
}

struct SSliderCase {
    int dropped;
    int snapped;
    uint8_t level;
};

// Positions 0–7, 8–14, 15–22 and 23–29 snap to 7, 14, 22 and 29, the stored levels 0 to 3.
// Position 15 is not a snap point, so it reads as level 0, and level 4 shows at 7.
TEST(LightTables, BrightnessSliderSnapsAndStores) {
    const SSliderCase cases[] = {{0, 7, 0},   {7, 7, 0},   {8, 14, 1},  {14, 14, 1},
                                 {15, 22, 2}, {22, 22, 2}, {23, 29, 3}, {29, 29, 3}};
    for (const SSliderCase& c : cases) {
        EXPECT_EQ(SnapBrightnessSlider(c.dropped), c.snapped) << c.dropped;
        EXPECT_EQ(BrightnessLevelFromSlider(c.snapped), c.level) << c.dropped;
        EXPECT_EQ(BrightnessSliderFromLevel(c.level), c.snapped) << c.dropped;
    }
    EXPECT_EQ(BrightnessLevelFromSlider(15), 0);
    EXPECT_EQ(BrightnessSliderFromLevel(4), 7);
}

// Speed snaps in steps of ten: 0–9 to 9, 10–19 to 19 and 20–29 to 29, for levels 0 to 2. The
// unsnapped 20 reads as level 0, and level 3 shows at 9.
TEST(LightTables, SpeedSliderSnapsAndStores) {
    const SSliderCase cases[] = {{0, 9, 0},   {9, 9, 0},   {10, 19, 1},
                                 {19, 19, 1}, {20, 29, 2}, {29, 29, 2}};
    for (const SSliderCase& c : cases) {
        EXPECT_EQ(SnapSpeedSlider(c.dropped), c.snapped) << c.dropped;
        EXPECT_EQ(SpeedLevelFromSlider(c.snapped), c.level) << c.dropped;
        EXPECT_EQ(SpeedSliderFromLevel(c.level), c.snapped) << c.dropped;
    }
    EXPECT_EQ(SpeedLevelFromSlider(20), 0);
    EXPECT_EQ(SpeedSliderFromLevel(3), 9);
}

}  // namespace
}  // namespace orvex
