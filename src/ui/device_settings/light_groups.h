#pragma once
// Which setting groups of the lighting page a choice enables: the built-in effect of the whole
// device, the frame mode of a custom animation, the area effect. Each kind has its own table.

#include <cstdint>

namespace orvex {

enum ELightGroup : uint8_t {
    kGroupEffect = 0x01,      // "lighteffect_layout"
    kGroupCycling = 0x02,     // the colour-cycling option ("7Color")
    kGroupSwatches = 0x04,    // "colorbutton_layout"
    kGroupPalette = 0x08,     // "colorpallet_layout"
    kGroupBrightness = 0x10,  // "light_layout"
    kGroupSpeed = 0x20,       // "speed_layout"
    kGroupDirection = 0x40,   // the frame direction combo
    kGroupCombos = 0x80,      // the frame mode and loop combos
};

// `kind` as the window takes it (1 keyboard, 2 mouse, 3 mouse pad, 4 headset, 5 hub).
uint8_t BuiltInLightGroups(int kind, int effect);
uint8_t AnimationLightGroups(int kind, int mode);
uint8_t AreaLightGroups(int kind, int row);

}  // namespace orvex
