#pragma once
// Light settings as every layer reads them. Brightness and speed levels: documents may hold
// any number; a level out of range counts as level 0, and that one rule holds for the host's
// effects, the pages and every record sent to a device, so that host and device never show
// different levels.

#include <cstdint>

namespace orvex {

inline constexpr int kBrightnessLevelCount = 4;
inline constexpr int kSpeedLevelCount = 3;

// Custom animations, one rule for every reader: custom animation n of a device kind is entry
// n of that kind's list in the light configuration ("LightInfo"[list], lists in the profile
// document's "Device" order) and is selected by effect id offset + n, the offset being the
// kind's built-in effect count (keyboard 14, mouse 9, mouse pad 6, headset 5, hub 6). A device
// object's own element (5 to 8) has no list of its own: it takes its family's (keyboard, mouse
// or mouse pad), as its software lighting does.
struct SAnimationList {
    int list = 0;
    int effectOffset = 0;
    bool operator==(const SAnimationList&) const = default;
};
inline constexpr SAnimationList kKeyboardAnimations{0, 14};
inline constexpr SAnimationList kMouseAnimations{1, 9};
inline constexpr SAnimationList kMousePadAnimations{2, 6};
inline constexpr SAnimationList kHeadsetAnimations{3, 5};
inline constexpr SAnimationList kHubAnimations{4, 6};

constexpr uint8_t NormalBrightnessLevel(int level) {
    return level >= 0 && level < kBrightnessLevelCount ? static_cast<uint8_t>(level) : 0;
}
constexpr uint8_t NormalSpeedLevel(int level) {
    return level >= 0 && level < kSpeedLevelCount ? static_cast<uint8_t>(level) : 0;
}

}  // namespace orvex
