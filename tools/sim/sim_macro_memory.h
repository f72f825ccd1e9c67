#pragma once
// What a device finds in its macro memory: the image the host wrote with command 21, checked
// (signature, length, offset table, records) and decoded into macros of 4-byte events.

#include <json/json.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvex::sim {

struct SSimMacroEvent {
    uint16_t delay = 0;
    uint8_t action = 0;  // type code, bit 7 set for a press
    uint8_t button = 0;
    bool operator==(const SSimMacroEvent&) const = default;
};

struct SSimMacroMemory {
    bool valid = false;
    // Why the memory holds no usable image; empty when valid.
    std::string error;
    uint16_t length = 0;
    std::vector<std::vector<SSimMacroEvent>> macros;
};

// Decodes the image at the start of `memory`. A memory without the signature, with a length
// beyond the memory, or with an offset or a record outside the image is not valid and yields
// no macros.
SSimMacroMemory DecodeMacroMemory(std::span<const uint8_t> memory);

// {"valid", "error", "length", "macros": [[[delay, action, button], ...], ...]}.
Json::Value MacroMemoryJson(std::span<const uint8_t> memory);

}  // namespace orvex::sim
