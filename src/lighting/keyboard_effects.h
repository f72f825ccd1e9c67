#pragma once
// The keyboard effects that use the layout of the keys: column wave, diagonal sweep, per-key
// hue cycle, reactive glow, ripple, endless ripple and the scripted show. Their tables are
// constant data; their state is fixed-size bytes kept with the keyboard's engine state.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace orvex {

struct SKeyboardLight;
struct SLightRecord;

inline constexpr size_t kKeyboardKeys = 126;
inline constexpr size_t kMatrixColumns = 23;
inline constexpr size_t kMatrixRows = 6;
// A matrix cell or table slot without a key.
inline constexpr uint8_t kNoKey = 126;

// Column by column, rows 0 (top) to 5.
inline constexpr std::array<std::array<uint8_t, kMatrixRows>, kMatrixColumns> kKeyMatrix = {{
    {126, 120, 121, 122, 123, 124}, {126, 21, 42, 63, 84, 105},    {0, 22, 43, 64, 85, 110},
    {1, 23, 44, 65, 86, 107},       {2, 24, 45, 66, 87, 126},      {3, 25, 46, 67, 88, 126},
    {4, 26, 47, 68, 89, 108},       {126, 27, 48, 69, 90, 126},    {5, 28, 49, 70, 91, 126},
    {6, 29, 50, 71, 92, 109},       {7, 30, 51, 72, 93, 126},      {8, 31, 52, 73, 94, 125},
    {9, 32, 53, 74, 126, 126},      {10, 33, 54, 126, 126, 111},   {11, 34, 55, 75, 95, 126},
    {12, 126, 126, 126, 126, 112},  {13, 35, 56, 126, 126, 113},   {14, 36, 57, 126, 96, 114},
    {15, 37, 58, 126, 126, 115},    {126, 38, 59, 76, 97, 116},    {126, 39, 60, 77, 98, 126},
    {126, 40, 61, 78, 99, 117},     {126, 41, 126, 119, 118, 126},
}};

inline constexpr size_t kSweepRows = 52;
using TSweepRow = std::array<uint8_t, 12>;
// Keys lit by each position of the diagonal sweep; kNoKey fills the unused slots.
inline constexpr std::array<TSweepRow, kSweepRows> kSweepTable = {{
    {25, 26, 50, 51, 126, 126, 126, 126, 126, 126, 126, 126},
    {0, 26, 27, 50, 51, 126, 126, 126, 126, 126, 126, 126},
    {27, 28, 50, 51, 126, 126, 126, 126, 126, 126, 126, 126},
    {1, 27, 50, 51, 126, 126, 126, 126, 126, 126, 126, 126},
    {2, 27, 50, 51, 126, 126, 126, 126, 126, 126, 126, 126},
    {3, 28, 51, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {4, 29, 51, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {29, 51, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {5, 29, 51, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {6, 30, 51, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {7, 30, 51, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {8, 51, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {31, 52, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {9, 32, 52, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {10, 32, 52, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {11, 33, 52, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {12, 34, 53, 52, 126, 126, 126, 126, 126, 126, 126, 126},
    {13, 34, 53, 52, 126, 126, 126, 126, 126, 126, 126, 126},
    {14, 34, 53, 52, 126, 126, 126, 126, 126, 126, 126, 126},
    {15, 35, 52, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {36, 52, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {37, 52, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {38, 52, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {39, 52, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {41, 40, 38, 52, 54, 53, 55, 39, 126, 126, 126, 126},
    {119, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 126},
    {52, 53, 76, 78, 77, 54, 55, 126, 126, 126, 126, 126},
    {73, 74, 75, 97, 98, 99, 118, 126, 126, 126, 126, 126},
    {73, 74, 96, 117, 116, 126, 126, 126, 126, 126, 126, 126},
    {73, 95, 96, 75, 116, 117, 126, 126, 126, 126, 126, 126},
    {73, 74, 95, 115, 116, 126, 126, 126, 126, 126, 126, 126},
    {73, 95, 115, 114, 126, 126, 126, 126, 126, 126, 126, 126},
    {73, 95, 114, 113, 126, 126, 126, 126, 126, 126, 126, 126},
    {73, 95, 113, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {73, 95, 112, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {73, 94, 111, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {73, 94, 125, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {73, 93, 109, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {72, 92, 108, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {72, 92, 108, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {108, 91, 72, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {108, 90, 91, 72, 126, 126, 126, 126, 126, 126, 126, 126},
    {108, 90, 71, 72, 126, 126, 126, 126, 126, 126, 126, 126},
    {108, 89, 90, 71, 72, 126, 126, 126, 126, 126, 126, 126},
    {107, 88, 89, 71, 72, 126, 126, 126, 126, 126, 126, 126},
    {110, 107, 87, 88, 89, 70, 71, 72, 126, 126, 126, 126},
    {105, 110, 87, 88, 70, 72, 126, 126, 126, 126, 126, 126},
    {124, 105, 86, 87, 88, 70, 71, 72, 126, 126, 126, 126},
    {123, 84, 85, 69, 70, 71, 72, 86, 126, 126, 126, 126},
    {122, 63, 64, 65, 68, 66, 67, 50, 51, 126, 126, 126},
    {121, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 126},
    {51, 21, 22, 23, 24, 48, 49, 50, 120, 126, 126, 126},
}};

// The show's opening rows; 255 fills the unused slots.
inline constexpr uint8_t kNoShowKey = 255;
inline constexpr std::array<std::array<uint8_t, 6>, 20> kShowTable = {{
    {0, 118, 255, 255, 255, 255}, {1, 117, 255, 255, 255, 255}, {2, 116, 255, 255, 255, 255},
    {3, 115, 21, 118, 255, 255},  {4, 114, 22, 99, 255, 255},   {5, 113, 23, 98, 255, 255},
    {6, 112, 24, 97, 42, 119},    {7, 111, 25, 96, 43, 78},     {8, 125, 26, 95, 44, 77},
    {9, 109, 27, 94, 45, 76},     {33, 92, 28, 93, 46, 255},    {54, 71, 29, 92, 47, 255},
    {74, 50, 30, 71, 48, 75},     {94, 30, 31, 50, 49, 74},     {93, 31, 52, 30, 50, 73},
    {92, 32, 72, 31, 51, 72},     {71, 33, 71, 52, 52, 71},     {50, 54, 50, 72, 53, 255},
    {30, 74, 255, 255, 255, 255}, {31, 94, 255, 255, 255, 255},
}};
inline constexpr std::array<std::array<uint8_t, 2>, 16> kShowPairs = {{{30, 94},
                                                                       {31, 93},
                                                                       {32, 92},
                                                                       {33, 71},
                                                                       {54, 50},
                                                                       {74, 30},
                                                                       {94, 31},
                                                                       {93, 32},
                                                                       {92, 33},
                                                                       {71, 54},
                                                                       {50, 74},
                                                                       {51, 73},
                                                                       {52, 72},
                                                                       {53, 51},
                                                                       {73, 52},
                                                                       {72, 53}}};

// Where a key sits in the matrix.
struct SMatrixCell {
    uint8_t column = 0;
    uint8_t row = 0;
    bool operator==(const SMatrixCell&) const = default;
};
// Empty for a key that has no cell.
std::optional<SMatrixCell> KeyCell(uint8_t key);

// Ripple masks: one byte per column, bit r = row r (bits 6 and 7 lie below the keyboard and
// are never drawn).
enum ERippleMask : uint8_t { kDownLeft, kDownRight, kUpRight, kUpLeft, kRippleMasks };
using TRippleMask = std::array<uint8_t, kMatrixColumns>;

enum class EKeyFade : uint8_t { Idle, Rising, Falling };

// Per-key and ripple state of the key-matrix effects.
struct SKeyMatrixState {
    std::array<uint8_t, kKeyboardKeys> intensity{};
    std::array<uint8_t, kKeyboardKeys> hue{};
    std::array<EKeyFade, kKeyboardKeys> fade{};
    // Keys held down now, for the reactive glow's release rule.
    std::array<bool, kKeyboardKeys> held{};
    std::array<TRippleMask, kRippleMasks> masks{};
    uint8_t hueCounter = 0;  // gives keys marked by a ripple or the show their hues
    uint8_t showStage = 0;
    uint8_t showStep = 0;
    bool endlessArmed = false;  // the endless ripple's seed is in the masks
    bool operator==(const SKeyMatrixState&) const = default;
};

// Keyboard effect ids that use the key matrix.
inline constexpr uint8_t kEffectRipple = 3;
inline constexpr uint8_t kEffectSweep = 4;
inline constexpr uint8_t kEffectColumnWave = 5;
inline constexpr uint8_t kEffectReactiveGlow = 6;
inline constexpr uint8_t kEffectKeyHueCycle = 8;
inline constexpr uint8_t kEffectEndlessRipple = 9;
inline constexpr uint8_t kEffectShow = 10;

bool IsKeyMatrixEffect(uint8_t effect);

// One step of a key-matrix effect; false, frame untouched, for any other id.
bool StepKeyMatrixEffect(SKeyboardLight& light, const SLightRecord& record);

// Each key's own hue for the per-key hue cycle: 33, 66, 99, 132, 165, 6, ...
void ReseedKeyHues(SKeyMatrixState& keys);
// Starts the endless ripple's self-feeding masks. Its first step after a reset does this by
// itself.
void ArmEndlessRipple(SKeyMatrixState& keys);

// The light load's part: `effect` becomes the keyboard's effect. ResetKeyboardEffect, and the
// endless ripple armed at once for effect 9.
void SelectKeyboardEffect(SKeyboardLight& light, uint8_t effect);

// A key of the keyboard went down or up while `effect` runs (key LED index 0-125; any other
// index is ignored). Reactive glow and ripple answer it; the other effects ignore it.
void OnKeyboardKeyEvent(SKeyboardLight& light, uint8_t effect, uint8_t key, bool pressed);

// Event codes of the keyboard's event interface that carry keys: 0x500 + position pressed,
// 0x600 + position released.
inline constexpr uint16_t kKeyPressedCode = 0x500;
inline constexpr uint16_t kKeyReleasedCode = 0x600;

struct SDeviceKeyEvent {
    uint8_t key = 0;  // logical key, which is also its key LED index
    bool pressed = false;
    bool operator==(const SDeviceKeyEvent&) const = default;
};

// The key event of an event code, through the device's key-position map (logical key →
// device key position). Empty for codes that are not key events and for positions that no
// logical key holds.
std::optional<SDeviceKeyEvent> DecodeKeyEvent(uint16_t code,
                                              std::span<const uint8_t> keyPositionMap);

}  // namespace orvex
