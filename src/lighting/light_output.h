#pragma once
// A frame turned into the bytes a device receives: three per output position, each colour
// component scaled by the entry's brightness.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "lighting/light_effects.h"

namespace orvex {

inline constexpr size_t kKeyboardPositions = 132;
inline constexpr size_t kMouseLeds = 26;
inline constexpr size_t kMouseIndicatorEntry = 19;
inline constexpr size_t kMousePadLeds = 15;
inline constexpr size_t kMousePadSentLeds = 8;
inline constexpr size_t kHubLeds = 12;

// Output position of each key LED. Keys without a position of their own share position 0,
// which therefore shows the last of them.
inline constexpr std::array<uint8_t, kKeyboardLeds> kKeyboardPositionTable = {
    1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12, 13, 15, 16, 17,  0,   0,
    0,   0,   0,   23,  24,  25,  26,  27,  28,  29,  30,  31, 32, 33, 34, 35,  36,  37,
    38,  39,  40,  41,  42,  43,  45,  46,  47,  48,  49,  50, 51, 52, 53, 54,  55,  56,
    57,  58,  59,  60,  61,  62,  63,  64,  0,   67,  68,  69, 70, 71, 72, 73,  74,  75,
    76,  77,  78,  80,  84,  85,  86,  0,   0,   0,   0,   0,  89, 91, 92, 93,  94,  95,
    96,  97,  98,  99,  100, 102, 104, 106, 107, 108, 0,   0,  0,  0,  0,  111, 0,   113,
    114, 115, 112, 117, 119, 125, 126, 127, 129, 130, 109, 65, 22, 44, 66, 88,  110, 116};

// Output position of each mouse frame entry; entries 24 and 25 are not sent.
inline constexpr uint8_t kNoPosition = 0xFF;
inline constexpr std::array<uint8_t, kMouseLeds> kMousePositionTable = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,          13,
    13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, kNoPosition, kNoPosition};

std::array<uint8_t, 3 * kKeyboardPositions> EncodeKeyboardFrame(
    std::span<const SLed, kKeyboardLeds> frame);

// Entry 19 shows the selected game mode's indicator colour at the record's brightness level.
std::array<uint8_t, 3 * kMouseLeds> EncodeMouseFrame(std::span<const SLed, kMouseLeds> frame,
                                                     const std::optional<SRgb>& indicator,
                                                     uint8_t brightnessLevel);

// Only the first eight of the mouse pad's fifteen entries are sent.
std::array<uint8_t, 3 * kMousePadSentLeds> EncodeMousePadFrame(
    std::span<const SLed, kMousePadLeds> frame);

std::array<uint8_t, 3 * kHubLeds> EncodeHubFrame(std::span<const SLed, kHubLeds> frame);

// The headset has no frame message: its library takes one scaled colour.
SRgb HeadsetColour(const SLed& led);

// Device objects: entry i to position i. False, writing nothing, when `out` is not exactly
// three bytes per entry.
bool EncodeIdentityFrame(std::span<const SLed> frame, std::span<uint8_t> out);

}  // namespace orvex
