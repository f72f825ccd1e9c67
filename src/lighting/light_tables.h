/*
 * Holds the constant data behind the lighting effects and the helpers that read it. A 256-entry
 * colour wheel is built at compile time from two 32-step ramps, and the breathing and wave curves
 * are built by mirroring a rising half. Each device kind has a table of ticks between effect
 * steps, and the row count of that table decides which effect ids count as built in. Levels pass
 * through the light_levels.h helpers before they index a table. Slider positions must be snapped
 * before they are turned into levels.
 */
#pragma once
// The tables that shape every built-in light effect, the effect catalogue of each device kind
// and the brightness and speed levels with their slider mapping.

#include <array>
#include <cstddef>
#include <cstdint>

#include "profiles/light_levels.h"

namespace orvex {

// Defaulted equality compares red, green and blue member by member, so two colours are equal only
// when all three bytes match.
struct SRgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    bool operator==(const SRgb&) const = default;
};

enum class ELightKind : uint8_t { Keyboard, Mouse, MousePad, Hub, Headset };

// Output brightness for levels 0 to 3, read by BrightnessValue after normalisation; level 2, for
// example, gives 175.
inline constexpr std::array<uint8_t, 4> kBrightnessCurve = {30, 100, 175, 255};

inline constexpr std::array<SRgb, 4> kFourColours = {
    {{0, 255, 180}, {0, 255, 0}, {255, 255, 255}, {255, 0, 0}}};

inline constexpr std::array<SRgb, 7> kSevenColours = {{{255, 0, 0},
                                                       {255, 60, 0},
                                                       {255, 255, 0},
                                                       {0, 255, 0},
                                                       {0, 255, 255},
                                                       {0, 0, 255},
                                                       {128, 0, 255}}};

// One sector of the colour wheel: the component that rises, and the one that falls.
inline constexpr std::array<uint8_t, 32> kWheelRising = {
    1,  3,  5,  7,   10,  14,  18,  22,  26,  32,  38,  44,  50,  57,  65,  73,
    81, 89, 99, 109, 119, 129, 140, 152, 164, 176, 188, 200, 213, 227, 241, 255};
// Each ramp ends where the next sector starts. Sector 0 ends at {255, 255, 0} and sector 1 starts
// at {248, 255, 0}. The last sector ends at {255, 0, 0}, next to hue 0 at {255, 1, 0}, so the
// wheel closes without a jump.
inline constexpr std::array<uint8_t, 32> kWheelFalling = {
    248, 234, 220, 206, 194, 182, 170, 158, 146, 134, 124, 114, 104, 94, 85, 77,
    69,  61,  53,  47,  41,  35,  29,  24,  20,  16,  12,  8,   6,   4,  2,  0};

inline constexpr size_t kWheelHues = 192;

namespace detail {
constexpr std::array<SRgb, 256> MakeColourWheel() {
    std::array<SRgb, 256> wheel{};
    // Hue 200 traces as h = 8, sector 0, up = kWheelRising[8] = 26, giving {255, 26, 0}, the same
    // colour as hue 8.
    for (size_t hue = 0; hue < 256; ++hue) {
        const size_t h = hue % kWheelHues;
        const uint8_t up = kWheelRising[h % 32];
        const uint8_t down = kWheelFalling[h % 32];
        // h is below 192, so the sector h / 32 is 0 to 5 and the default branch handles sector 5
        // only.
        switch (h / 32) {
            case 0:
                wheel[hue] = {255, up, 0};
                break;
            case 1:
                wheel[hue] = {down, 255, 0};
                break;
            case 2:
                wheel[hue] = {0, 255, up};
                break;
            case 3:
                wheel[hue] = {0, down, 255};
                break;
            case 4:
                wheel[hue] = {up, 0, 255};
                break;
            default:
                wheel[hue] = {255, 0, down};
                break;
        }
    }
    return wheel;
}

// The first half as given, then the same values in reverse order.
template <size_t N>
constexpr std::array<uint8_t, 2 * N> Mirrored(const std::array<uint8_t, N>& half) {
    std::array<uint8_t, 2 * N> curve{};
    // For N = 64, half[0] lands at indices 0 and 127 and half[63] at 63 and 64, so the peak value
    // is held for two steps.
    for (size_t i = 0; i < N; ++i) {
        curve[i] = half[i];
        curve[2 * N - 1 - i] = half[i];
    }
    return curve;
}
}  // namespace detail

// 192 hues; entries 192 to 255 repeat 0 to 63 so that any byte is a valid index.
inline constexpr std::array<SRgb, 256> kColourWheel = detail::MakeColourWheel();

inline constexpr std::array<uint8_t, 128> kBreathingCurve = detail::Mirrored<64>(
    {0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  12,  14,  16,  18,  20,
     22,  24,  27,  30,  33,  36,  39,  42,  45,  49,  53,  57,  61,  65,  69,  73,
     77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124, 129, 134, 140, 146, 152,
     158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255});

// The rising half is the top 48 values of the breathing half, so the wave never drops below 22.
inline constexpr std::array<uint8_t, 96> kWaveCurve = detail::Mirrored<48>(
    {22,  24,  27,  30,  33,  36,  39,  42,  45,  49,  53,  57,  61,  65,  69,  73,
     77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124, 129, 134, 140, 146, 152,
     158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255});

// Ticks between two steps of each built-in effect for speed levels 0, 1, 2; 0 steps on every
// pass. The row count of a kind is its number of built-in effects.
using TTicks = std::array<uint8_t, 3>;

// Rows are indexed by effect id and columns by speed level; higher levels hold fewer ticks, so
// effect 0 waits 20, 12 or 5 ticks per step.
inline constexpr std::array<TTicks, 14> kKeyboardTicks = {{{20, 12, 5},
                                                           {12, 8, 4},
                                                           {21, 12, 5},
                                                           {5, 3, 1},
                                                           {5, 3, 0},
                                                           {2, 1, 0},
                                                           {2, 1, 0},
                                                           {12, 8, 5},
                                                           {5, 4, 3},
                                                           {7, 5, 3},
                                                           {3, 2, 1},
                                                           {20, 12, 5},
                                                           {21, 12, 5},
                                                           {21, 14, 7}}};

inline constexpr std::array<TTicks, 9> kMouseTicks = {{{21, 14, 7},
                                                       {12, 8, 4},
                                                       {28, 21, 14},
                                                       {28, 21, 14},
                                                       {28, 21, 14},
                                                       {28, 21, 14},
                                                       {28, 21, 14},
                                                       {12, 8, 4},
                                                       {21, 14, 7}}};

inline constexpr std::array<TTicks, 6> kMousePadTicks = {
    {{21, 14, 7}, {21, 14, 7}, {21, 14, 7}, {84, 70, 56}, {21, 14, 7}, {21, 14, 7}}};

inline constexpr std::array<TTicks, 6> kHubTicks = {
    {{21, 14, 7}, {21, 14, 7}, {21, 14, 7}, {28, 21, 14}, {21, 14, 7}, {21, 14, 7}}};

// The last headset effect has 0 at every speed, so it steps on every pass whatever speed is
// chosen.
inline constexpr std::array<TTicks, 5> kHeadsetTicks = {
    {{21, 14, 7}, {21, 14, 7}, {21, 14, 7}, {21, 14, 7}, {0, 0, 0}}};

// Built-in effect count of a kind: ids at or above it are custom animations.
constexpr uint8_t BuiltInEffectCount(ELightKind kind) {
    // The counts are 14, 9, 6, 6 and 5; the final return 0 only covers a value outside the
    // enumeration, for which every id counts as custom.
    switch (kind) {
        case ELightKind::Keyboard:
            return kKeyboardTicks.size();
        case ELightKind::Mouse:
            return kMouseTicks.size();
        case ELightKind::MousePad:
            return kMousePadTicks.size();
        case ELightKind::Hub:
            return kHubTicks.size();
        case ELightKind::Headset:
            return kHeadsetTicks.size();
    }
    return 0;
}

constexpr bool IsBuiltInEffect(ELightKind kind, uint8_t effect) {
    // With the keyboard's 14 effects, ids 0 to 13 are built in and 14 onwards are custom
    // animations.
    return effect < BuiltInEffectCount(kind);
}

// Documents may hold any number; a level out of range counts as level 0 (light_levels.h).
static_assert(kBrightnessCurve.size() == kBrightnessLevelCount);
constexpr uint8_t BrightnessLevel(int level) {
    return NormalBrightnessLevel(level);
}
constexpr uint8_t SpeedLevel(int level) {
    return NormalSpeedLevel(level);
}
constexpr uint8_t BrightnessValue(int level) {
    return kBrightnessCurve[BrightnessLevel(level)];
}

// Ticks of a built-in effect at a speed level; 0 for an id that is not built in.
constexpr uint8_t EffectTicks(ELightKind kind, uint8_t effect, int speed) {
    // This check keeps effect below the table's row count before indexing, so a custom id never
    // reads past a table.
    if (!IsBuiltInEffect(kind, effect)) {
        return 0;
    }
    const uint8_t level = SpeedLevel(speed);
    switch (kind) {
        case ELightKind::Keyboard:
            return kKeyboardTicks[effect][level];
        case ELightKind::Mouse:
            return kMouseTicks[effect][level];
        case ELightKind::MousePad:
            return kMousePadTicks[effect][level];
        case ELightKind::Hub:
            return kHubTicks[effect][level];
        case ELightKind::Headset:
            return kHeadsetTicks[effect][level];
    }
    return 0;
}

// Brightness sliders rest on 7, 14, 22 and 29 (levels 0 to 3); speed sliders on 9, 19 and 29
// (levels 0 to 2).
constexpr int SnapBrightnessSlider(int position) {
    // Positions up to 7 snap to 7, 8 to 14 snap to 14, 15 to 22 snap to 22, and anything above
    // snaps to 29; negative positions snap to 7.
    return position <= 7 ? 7 : position <= 14 ? 14 : position <= 22 ? 22 : 29;
}
constexpr uint8_t BrightnessLevelFromSlider(int position) {
    // Only exact rest points give levels above 0. Position 10 gives level 0, while
    // SnapBrightnessSlider(10) gives 14 and so level 1, which is why callers snap first.
    return position == 14 ? 1 : position == 22 ? 2 : position == 29 ? 3 : 0;
}
constexpr int BrightnessSliderFromLevel(int level) {
    // Inverse of BrightnessLevelFromSlider for levels 1 to 3; any other level, out of range
    // included, rests the slider at 7.
    return level == 1 ? 14 : level == 2 ? 22 : level == 3 ? 29 : 7;
}
constexpr int SnapSpeedSlider(int position) {
    return position <= 9 ? 9 : position <= 19 ? 19 : 29;
}
constexpr uint8_t SpeedLevelFromSlider(int position) {
    // As with brightness, only 19 and 29 give levels 1 and 2; every other position, unsnapped ones
    // included, gives level 0.
    return position == 19 ? 1 : position == 29 ? 2 : 0;
}
constexpr int SpeedSliderFromLevel(int level) {
    return level == 1 ? 19 : level == 2 ? 29 : 9;
}

}  // namespace orvex
