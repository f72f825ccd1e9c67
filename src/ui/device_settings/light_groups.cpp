#include "ui/device_settings/light_groups.h"

#include <string_view>

namespace orvex {
namespace {

constexpr uint8_t kAll =
    kGroupEffect | kGroupCycling | kGroupSwatches | kGroupPalette | kGroupBrightness | kGroupSpeed;
constexpr uint8_t kColour = kGroupEffect | kGroupSwatches | kGroupPalette | kGroupBrightness;
constexpr uint8_t kTimed = kGroupEffect | kGroupBrightness | kGroupSpeed;

// One letter per effect id, mode or row: A every group, B colour without speed, C brightness
// and speed, D colour with speed, F every group with the direction, G colour with speed and
// the direction; anything else nothing.
uint8_t Groups(char code) {
    switch (code) {
        case 'A':
            return kAll;
        case 'B':
            return kColour;
        case 'C':
            return kTimed;
        case 'D':
            return kColour | kGroupSpeed;
        case 'F':
            return kAll | kGroupDirection;
        case 'G':
            return kColour | kGroupSpeed | kGroupDirection;
        default:
            return 0;
    }
}

uint8_t Lookup(std::string_view table, int index) {
    return index >= 0 && size_t(index) < table.size() ? Groups(table[size_t(index)]) : 0;
}

std::string_view BuiltInTable(int kind) {
    switch (kind) {
        case 1:
            return "ABAAAAACCAACC";
        case 2:
            return "AAABACCC";
        case 3:
        case 5:
            return "ABAAC";
        case 4:
            return "ABAC";
        default:
            return {};
    }
}

std::string_view AnimationTable(int kind) {
    switch (kind) {
        case 1:
            return "ABADFGC";
        case 2:
            return "ABAFFC";
        case 3:
        case 4:
            return "ABAFC";
        case 5:
            return "ABAC";
        default:
            return {};
    }
}

}  // namespace

uint8_t BuiltInLightGroups(int kind, int effect) {
    return Lookup(BuiltInTable(kind), effect);
}

uint8_t AnimationLightGroups(int kind, int mode) {
    const uint8_t groups = Lookup(AnimationTable(kind), mode);
    return groups == 0 ? 0 : uint8_t(groups | kGroupCombos);
}

uint8_t AreaLightGroups(int kind, int row) {
    if (kind < 1 || kind > 5) {
        return 0;
    }
    return Lookup(kind == 1 ? "BAAAC" : "ABAC", row);
}

}  // namespace orvex
