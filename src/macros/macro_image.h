#pragma once
// The macros a device plays by itself: the bound macros of every hardware slot numbered in
// one list (the device macro numbers that the key tables carry), the macro image with its
// signature, offset table and 4-byte events, the capacity check, and the transfer.
//
// The device holds one macro memory for all its profile slots, so the numbering always runs
// over the key tables of every slot at once: an image built for fewer slots would leave the
// other slots' bindings pointing at the wrong macros.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "macros/macro_store.h"
#include "profiles/profile_data.h"

namespace orvex {

class CCommandChannel;

inline constexpr uint16_t kMacroImageSignature = 0x55AA;
inline constexpr size_t kMacroImageHeaderSize = 16;
inline constexpr size_t kMacroRecordHeaderSize = 4;
inline constexpr size_t kMacroEventSize = 4;
inline constexpr size_t kMacroMemoryUnit = 128;
// Offsets and the length are 16-bit fields.
inline constexpr size_t kMaxMacroImageSize = 0xFFFF;

// The key table of one slot while it is assembled: one assignment per key, and the keys'
// defaults for bindings that point past the macro list.
struct SSlotKeyTable {
    std::vector<SAssignment> assignments;
    std::vector<SAssignment> defaults;
};

// Rewrites the macro bindings of `slots` (in slot order, keys in order) to device macro
// numbers and returns the used-macro list: the macro list numbers in order of first use. A
// binding to a number at or past `macroCount` becomes the key's default.
std::vector<int> NumberMacroBindings(std::span<SSlotKeyTable> slots, size_t macroCount);

enum class EMacroImageResult {
    Ok,
    Empty,     // no macro is used: nothing to send
    TooLarge,  // "message_text_16" with the events to remove
};

struct SMacroImage {
    EMacroImageResult result = EMacroImageResult::Empty;
    std::vector<uint8_t> bytes;
    size_t requiredBytes = 0;
    // With TooLarge: how many events must go for the image to fit.
    size_t eventsToRemove = 0;
};

// 16 + 6 n + 4 × (all events).
size_t MacroImageSize(std::span<const std::vector<SMacroEvent>> macros);
// The events to remove when `required` bytes meet a memory of `capacity` bytes, rounded up.
size_t EventsToRemove(size_t required, size_t capacity);

// The image of `macros` (in device macro number order) for a memory of `capacityBytes`
// (information byte 6 × 128). Nothing is allocated when it does not fit.
SMacroImage BuildMacroImage(std::span<const std::vector<SMacroEvent>> macros, size_t capacityBytes);

// Reads each used macro's file once (a missing file is a macro without events) and builds the
// image.
SMacroImage BuildMacroImage(const CMacroStore& store, std::span<const int> used,
                            size_t capacityBytes);

inline constexpr std::string_view kMacroTooLargeMessageKey = "message_text_16";
inline constexpr std::string_view kOutOfMemoryMessageKey = "message_text_7";
// "message_text_16" with the events to remove for an image that does not fit; an empty key
// otherwise.
SUserMessage MacroImageMessage(const SMacroImage& image);

// The write of an apply run's key table with its macros: BeginConfig, the image (command 21)
// when there is one, the key table, EndConfig. The key table's result is returned; the
// image's transfer result goes to `macroResult` when given.
int WriteKeyTableWithMacros(CCommandChannel& channel, std::span<const uint8_t> image,
                            std::span<const uint8_t> keyTable, int* macroResult = nullptr);

}  // namespace orvex
