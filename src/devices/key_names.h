#pragma once
// Names of the logical keys of the keyboard and of the mouse buttons, for listings. A key
// whose factory function has no name of its own (a blank key) has an empty name.

#include <array>
#include <cstddef>
#include <string_view>

#include "devices/device_records.h"

namespace orvex {

extern const std::array<std::string_view, kKeyboardKeyCount> kKeyboardKeyNames;
extern const std::array<std::string_view, kMouseButtonCount> kMouseButtonNames;

}  // namespace orvex
