#include "lighting/keyboard_effects.h"
#include "lighting/light_effects.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace orvex {
namespace {

constexpr SRgb kRed{255, 0, 0};

SLightRecord Record(uint8_t effect, bool direction = false, bool multi = false,
                    SRgb colour = kRed) {
    SLightRecord r;
    r.effect = effect;
    r.brightness = 3;
    r.speed = 2;
    r.direction = direction ? 1 : 0;
    r.multiColor = multi ? 1 : 0;
    r.red = colour.red;
    r.green = colour.green;
    r.blue = colour.blue;
    return r;
}

// A keyboard light as the light load leaves it after selecting `record`'s effect.
SKeyboardLight Selected(const SLightRecord& record) {
    SKeyboardLight light;
    SelectKeyboardEffect(light, record.effect);
    return light;
}

void Steps(SKeyboardLight& light, const SLightRecord& record, int count) {
    for (int i = 0; i < count; ++i) {
        StepEffect(light, record, 0);
    }
}

// Brightness of every key that is lit at all.
std::map<int, int> LitKeys(const SKeyboardLight& light) {
    std::map<int, int> lit;
    for (size_t key = 0; key < light.frame.size(); ++key) {
        if (light.frame[key].brightness != 0) {
            lit[static_cast<int>(key)] = light.frame[key].brightness;
        }
    }
    return lit;
}

SLed Led(SRgb colour, uint8_t brightness) {
    return {colour.red, colour.green, colour.blue, brightness};
}

TEST(KeyMatrixTest, EveryKeyHasAtMostOneCell) {
    std::set<int> seen;
    for (const auto& column : kKeyMatrix) {
        for (uint8_t key : column) {
            if (key != kNoKey) {
                EXPECT_TRUE(seen.insert(key).second) << "key " << int{key};
            }
        }
    }
    EXPECT_EQ(KeyCell(52), (SMatrixCell{11, 2}));
    EXPECT_EQ(KeyCell(124), (SMatrixCell{0, 5}));
    EXPECT_FALSE(KeyCell(62));  // a key with no cell
    EXPECT_FALSE(KeyCell(126));
    EXPECT_FALSE(KeyCell(255));
}

TEST(RippleTest, PressSpreadsAsADiamondAndDecays) {
    const SLightRecord ripple = Record(kEffectRipple);
    SKeyboardLight light = Selected(ripple);
    OnKeyboardKeyEvent(light, kEffectRipple, 52, true);

    StepEffect(light, ripple, 0);
    EXPECT_EQ((LitKeys(light)), (std::map<int, int>{{52, 224}}));  // 255 decayed by 30
    EXPECT_EQ(light.frame[52], Led(kRed, 224));

    StepEffect(light, ripple, 0);
    // The four neighbours light up; the key itself decays from 225 to 195.
    EXPECT_EQ(LitKeys(light),
              (std::map<int, int>{{31, 224}, {51, 224}, {52, 194}, {53, 224}, {73, 224}}));
}

TEST(RippleTest, MarkedKeysTakeHuesFromTheRunningCounter) {
    const SLightRecord ripple = Record(kEffectRipple, false, true);
    SKeyboardLight light = Selected(ripple);
    OnKeyboardKeyEvent(light, kEffectRipple, 52, true);
    Steps(light, ripple, 2);
    // Marked column by column, top row first, 11 hues apart.
    EXPECT_EQ(light.keys.hue[52], 0);
    EXPECT_EQ(light.keys.hue[51], 11);
    EXPECT_EQ(light.keys.hue[31], 22);
    EXPECT_EQ(light.keys.hue[73], 33);
    EXPECT_EQ(light.keys.hue[53], 44);
    EXPECT_EQ(light.frame[53], Led(kColourWheel[44], 224));
}

TEST(RippleTest, RippleInColumnZeroDoesNotWrapAround) {
    const SLightRecord ripple = Record(kEffectRipple);
    SKeyboardLight light = Selected(ripple);
    OnKeyboardKeyEvent(light, kEffectRipple, 121, true);  // column 0, row 2
    Steps(light, ripple, 2);
    std::set<int> keys;
    for (const auto& [key, brightness] : LitKeys(light)) {
        keys.insert(key);
    }
    EXPECT_EQ(keys, (std::set<int>{42, 120, 121, 122}));
}

TEST(RippleTest, ReleasesAndOtherEffectsDoNotMark) {
    SKeyboardLight light = Selected(Record(kEffectRipple));
    OnKeyboardKeyEvent(light, kEffectRipple, 52, false);
    OnKeyboardKeyEvent(light, kEffectSweep, 52, true);
    OnKeyboardKeyEvent(light, kEffectRipple, 62, true);  // no cell
    OnKeyboardKeyEvent(light, kEffectRipple, 200, true);
    Steps(light, Record(kEffectRipple), 3);
    EXPECT_TRUE(LitKeys(light).empty());
}

TEST(RippleTest, EndlessRippleKeepsRunningWithoutKeys) {
    const SLightRecord endless = Record(kEffectEndlessRipple);
    for (const auto& mask : Selected(endless).keys.masks) {
        EXPECT_EQ(mask[9], 0x40);
    }
    // As the engine does on an effect change: a reset, and the first step arms the ripple.
    SKeyboardLight light;
    light.keys.masks[kUpLeft][3] = 0x3F;
    ResetKeyboardEffect(light);
    int litSteps = 0;
    for (int step = 0; step < 2000; ++step) {
        StepEffect(light, endless, 0);
        if (step >= 1800 && !LitKeys(light).empty()) {
            ++litSteps;
        }
    }
    EXPECT_GT(litSteps, 100);
}

TEST(SweepTest, DirectionClearRunsUpwardFromRowOne) {
    const SLightRecord sweep = Record(kEffectSweep);
    SKeyboardLight light = Selected(sweep);
    StepEffect(light, sweep, 0);
    EXPECT_EQ(LitKeys(light),
              (std::map<int, int>{{0, 249}, {26, 249}, {27, 249}, {50, 249}, {51, 249}}));
    StepEffect(light, sweep, 0);
    // Row 2 is fresh; row 1's keys fade by 5 per step.
    EXPECT_EQ(light.frame[28].brightness, 249);
    EXPECT_EQ(light.frame[0].brightness, 244);
    EXPECT_EQ(light.frame[27].brightness, 249);  // in both rows
}

TEST(SweepTest, DirectionSetRunsFromRow51DownAndWraps) {
    const SLightRecord sweep = Record(kEffectSweep, true);
    SKeyboardLight light = Selected(sweep);
    std::vector<int> rows;
    for (int i = 0; i < 53; ++i) {
        StepEffect(light, sweep, 0);
        rows.push_back(light.state.phase);
    }
    EXPECT_EQ(rows[0], 51);
    EXPECT_EQ(rows[1], 50);
    EXPECT_EQ(rows[51], 0);
    EXPECT_EQ(rows[52], 51);
}

TEST(SweepTest, HueClimbsPastTheWheelToTheRepeatedEntries) {
    const SLightRecord sweep = Record(kEffectSweep, false, true);
    SKeyboardLight light = Selected(sweep);
    Steps(light, sweep, 85);
    // Key 62 is on no sweep row: its hue only climbs, by 3 per step, and stops at 255.
    EXPECT_EQ(light.keys.hue[62], 255);
    EXPECT_EQ(light.frame[62], Led(kColourWheel[63], 255));
    StepEffect(light, sweep, 0);
    EXPECT_EQ(light.keys.hue[62], 255);
}

TEST(ColumnWaveTest, ColumnsSpacedOnTheWheelOrOnTheWaveCurve) {
    {
        const SLightRecord wave = Record(kEffectColumnWave, true, true);
        SKeyboardLight light = Selected(wave);
        StepEffect(light, wave, 0);
        for (uint8_t key : {120, 121, 124}) {  // column 0
            EXPECT_EQ(light.frame[key], Led(kColourWheel[1], 255));
        }
        EXPECT_EQ(light.frame[41], Led(kColourWheel[1 + 7 * 22], 255));  // column 22
    }
    {
        const SLightRecord wave = Record(kEffectColumnWave, true, false);
        SKeyboardLight light = Selected(wave);
        StepEffect(light, wave, 0);
        EXPECT_EQ(light.frame[120], Led(kRed, Dim(255, kWaveCurve[8])));
        EXPECT_EQ(light.frame[41], Led(kRed, Dim(255, kWaveCurve[(1 + 7 * 23) % 96])));
    }
}

TEST(ColumnWaveTest, FixedColourAfterAMultiColourPhaseStaysOnTheCurve) {
    SKeyboardLight light = Selected(Record(kEffectColumnWave, true, true));
    Steps(light, Record(kEffectColumnWave, true, true), 150);
    EXPECT_EQ(light.state.phase, 150);
    // Switching the colour mode alone keeps the effect and its phase.
    const SLightRecord fixed = Record(kEffectColumnWave, false, false);
    StepEffect(light, fixed, 0);
    EXPECT_EQ(light.state.phase, 95);
    EXPECT_EQ(light.frame[120], Led(kRed, Dim(255, kWaveCurve[(95 + 7) % 96])));
}

TEST(KeyHueCycleTest, LoadReseedsHuesAndStepsAdvanceThem) {
    const SLightRecord cycle = Record(kEffectKeyHueCycle);
    SKeyboardLight light = Selected(cycle);
    EXPECT_EQ(light.keys.hue[0], 33);
    EXPECT_EQ(light.keys.hue[1], 66);
    EXPECT_EQ(light.keys.hue[4], 165);
    EXPECT_EQ(light.keys.hue[5], 6);
    StepEffect(light, cycle, 0);
    EXPECT_EQ(light.frame[0], Led(kColourWheel[34], 255));
    light.keys.hue[3] = 191;
    StepEffect(light, cycle, 0);
    EXPECT_EQ(light.keys.hue[3], 0);
}

TEST(ReactiveGlowTest, PressLightsTheNeighbourhoodAndReleaseFadesIt) {
    const SLightRecord glow = Record(kEffectReactiveGlow);
    SKeyboardLight light = Selected(glow);
    OnKeyboardKeyEvent(light, kEffectReactiveGlow, 52, true);  // column 11, row 2
    StepEffect(light, glow, 0);
    // Pressed key 255; direct neighbours 150, next ones 90, two columns away 60; all +15.
    EXPECT_EQ(LitKeys(light), (std::map<int, int>{{52, 254},
                                                  {31, 164},
                                                  {73, 164},
                                                  {51, 164},
                                                  {53, 164},
                                                  {8, 104},
                                                  {94, 104},
                                                  {30, 104},
                                                  {72, 104},
                                                  {32, 104},
                                                  {74, 104},
                                                  {50, 74},
                                                  {54, 74}}));

    OnKeyboardKeyEvent(light, kEffectReactiveGlow, 52, false);
    StepEffect(light, glow, 0);
    // Release: direct neighbours lose 15, the others 90 (or go to 0); then all fade by 5.
    EXPECT_EQ(LitKeys(light), (std::map<int, int>{{52, 249},
                                                  {31, 144},
                                                  {73, 144},
                                                  {51, 144},
                                                  {53, 144},
                                                  {8, 9},
                                                  {94, 9},
                                                  {30, 9},
                                                  {72, 9},
                                                  {32, 9},
                                                  {74, 9}}));
    Steps(light, glow, 60);
    EXPECT_TRUE(LitKeys(light).empty());
    EXPECT_EQ(light.keys.fade[52], EKeyFade::Idle);
}

TEST(ReactiveGlowTest, KeyNextToAnotherHeldKeyKeepsGlowing) {
    const SLightRecord glow = Record(kEffectReactiveGlow);
    SKeyboardLight light = Selected(glow);
    // Key 52 (column 11, row 2) is next to both 51 (column 10, row 2) and 74 (column 12,
    // row 3); those two are not next to each other.
    OnKeyboardKeyEvent(light, kEffectReactiveGlow, 51, true);
    OnKeyboardKeyEvent(light, kEffectReactiveGlow, 74, true);
    OnKeyboardKeyEvent(light, kEffectReactiveGlow, 51, false);
    EXPECT_EQ(light.keys.fade[52], EKeyFade::Rising);
    EXPECT_EQ(light.keys.fade[51], EKeyFade::Falling);
    OnKeyboardKeyEvent(light, kEffectReactiveGlow, 74, false);
    EXPECT_EQ(light.keys.fade[52], EKeyFade::Falling);
    EXPECT_EQ(light.keys.fade[74], EKeyFade::Falling);
}

TEST(ShowTest, OpeningRowsThenPairsThenARippleAndAgain) {
    const SLightRecord show = Record(kEffectShow);
    SKeyboardLight light = Selected(show);
    StepEffect(light, show, 0);
    EXPECT_EQ(LitKeys(light), (std::map<int, int>{{0, 224}, {118, 224}}));
    StepEffect(light, show, 0);
    EXPECT_EQ(LitKeys(light), (std::map<int, int>{{0, 194}, {118, 194}, {1, 224}, {117, 224}}));

    std::vector<int> stages{light.keys.showStage};
    int steps = 2;
    for (; steps < 2000; ++steps) {
        StepEffect(light, show, 0);
        if (light.keys.showStage != stages.back()) {
            stages.push_back(light.keys.showStage);
            if (stages.size() == 6) {
                break;
            }
        }
    }
    EXPECT_EQ(stages, (std::vector<int>{0, 1, 2, 3, 4, 0}));
    EXPECT_LT(steps, 2000);
}

TEST(KeyboardEffectSelectionTest, SelectingClearsEffectStateButNotHeldKeys) {
    const SLightRecord ripple = Record(kEffectRipple);
    SKeyboardLight light = Selected(ripple);
    OnKeyboardKeyEvent(light, kEffectRipple, 52, true);
    Steps(light, ripple, 3);
    light.keys.showStage = 3;
    SelectKeyboardEffect(light, kEffectKeyHueCycle);
    EXPECT_EQ(light.state.phase, 0);
    EXPECT_EQ(light.keys.intensity, (std::array<uint8_t, kKeyboardKeys>{}));
    EXPECT_EQ(light.keys.masks, (std::array<TRippleMask, kRippleMasks>{}));
    EXPECT_EQ(light.keys.showStage, 0);
    EXPECT_EQ(light.keys.hue[0], 33);
    EXPECT_TRUE(light.keys.held[52]);
}

TEST(KeyboardEffectSelectionTest, RunPassStepsKeyMatrixEffects) {
    const SLightRecord wave = Record(kEffectColumnWave);  // speed 2: a step every pass
    SKeyboardLight light = Selected(wave);
    EXPECT_TRUE(RunPass(light, wave, 0));
    EXPECT_NE(light.frame[120].brightness, 0);
}

TEST(KeyEventDecoderTest, CodesThroughTheKeyPositionMap) {
    std::vector<uint8_t> map(kKeyboardKeys, kNoKey);
    map[7] = 5;
    map[125] = 0x40;
    struct SCase {
        uint16_t code;
        std::optional<SDeviceKeyEvent> event;
    };
    const SCase cases[] = {
        {0x505, SDeviceKeyEvent{7, true}},
        {0x605, SDeviceKeyEvent{7, false}},
        {0x540, SDeviceKeyEvent{125, true}},
        {0x506, std::nullopt},  // no key at position 6
        {0x57E, std::nullopt},  // position 126 is the map's "none"
        {0x401, std::nullopt},
        {0x700, std::nullopt},
        {0x4FF, std::nullopt},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(DecodeKeyEvent(c.code, map), c.event) << std::hex << c.code;
    }
    EXPECT_EQ(DecodeKeyEvent(0x505, {}), std::nullopt);
}

}  // namespace
}  // namespace orvex
