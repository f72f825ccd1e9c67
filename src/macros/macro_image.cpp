/*
 * Lays out the recorded macros as one byte image for the device and sends it together with the key
 * table. NumberMacroBindings first rewrites the macro numbers in the slots' key tables to dense
 * positions and returns the stored macro behind each position. BuildMacroImage then loads those
 * macros in that order and writes a header, an offset table and one record per macro, or reports
 * how many events must go when the image is too large. WriteKeyTableWithMacros sends the image and
 * the key table within one configuration exchange.
 */
#include "macros/macro_image.h"

#include <algorithm>

#include "platform/trace.h"
#include "protocol/command_channel.h"

namespace orvex {
namespace {

// Writes the low 16 bits little-endian and drops any higher bits, so callers must keep values
// within 0xFFFF.
void PutLe16(std::vector<uint8_t>& bytes, size_t offset, size_t value) {
    bytes[offset] = static_cast<uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

// Assignments whose first byte is 0x70 or 0x71 get their number replaced by its position in the
// returned list, in order of first use. For example, macros 5, 2, 5 become 0, 1, 0, and the list
// is {5, 2}.
std::vector<int> NumberMacroBindings(std::span<SSlotKeyTable> slots, size_t macroCount) {
    std::vector<int> used;
    for (SSlotKeyTable& slot : slots) {
        for (size_t key = 0; key < slot.assignments.size(); ++key) {
            SAssignment& assignment = slot.assignments[key];
            if (assignment[0] != 0x70 && assignment[0] != 0x71) {
                continue;
            }
            const int number = assignment[1];
            if (static_cast<size_t>(number) >= macroCount) {
                // A number at or past macroCount resets the key to its default, or to an empty
                // assignment when the slot has no default for it.
                assignment = key < slot.defaults.size() ? slot.defaults[key] : SAssignment{};
                continue;
            }
            const auto found = std::find(used.begin(), used.end(), number);
            // The position is taken before the push, so a new number gets the list's old size,
            // which is the index it is then stored at.
            const size_t position = static_cast<size_t>(found - used.begin());
            if (found == used.end()) {
                used.push_back(number);
            }
            assignment[1] = static_cast<uint8_t>(position);
        }
    }
    return used;
}

size_t MacroImageSize(std::span<const std::vector<SMacroEvent>> macros) {
    size_t size = kMacroImageHeaderSize;
    for (const std::vector<SMacroEvent>& events : macros) {
        // Each macro adds a two-byte offset entry, its record header and kMacroEventSize bytes per
        // event to the image header.
        size += 2 + kMacroRecordHeaderSize + kMacroEventSize * events.size();
    }
    return size;
}

size_t EventsToRemove(size_t required, size_t capacity) {
    if (required <= capacity) {
        return 0;
    }
    // Rounds up to whole events: being one byte over still removes one event, since (1 +
    // kMacroEventSize - 1) / kMacroEventSize is 1.
    return (required - capacity + kMacroEventSize - 1) / kMacroEventSize;
}

SMacroImage BuildMacroImage(std::span<const std::vector<SMacroEvent>> macros,
                            size_t capacityBytes) {
    SMacroImage image;
    if (macros.empty()) {
        // An image with no bytes makes WriteKeyTableWithMacros send only the key table.
        return image;
    }
    image.requiredBytes = MacroImageSize(macros);
    // The length and offsets are 16-bit: no memory can take more than that.
    const size_t capacity = std::min(capacityBytes, kMaxMacroImageSize);
    if (image.requiredBytes > capacity) {
        image.result = EMacroImageResult::TooLarge;
        // The count is measured against the capped capacity, so it reflects the 16-bit limit even
        // when the device offers more.
        image.eventsToRemove = EventsToRemove(image.requiredBytes, capacity);
        TraceF("macros: the image needs %zu bytes, the device holds %zu", image.requiredBytes,
               capacityBytes);
        return image;
    }
    std::vector<uint8_t>& bytes = image.bytes;
    bytes.assign(image.requiredBytes, 0);
    PutLe16(bytes, 0, kMacroImageSignature);
    PutLe16(bytes, 2, image.requiredBytes);
    PutLe16(bytes, 4, macros.size());
    // Records start right after the offset table. Each macro's entry points at its record, and the
    // next record starts where the last event ended.
    size_t record = kMacroImageHeaderSize + 2 * macros.size();
    for (size_t n = 0; n < macros.size(); ++n) {
        PutLe16(bytes, kMacroImageHeaderSize + 2 * n, record);
        const std::vector<SMacroEvent>& events = macros[n];
        PutLe16(bytes, record, events.size());
        size_t at = record + kMacroRecordHeaderSize;
        for (const SMacroEvent& event : events) {
            PutLe16(bytes, at, event.delay);
            bytes[at + 2] = event.ActionByte();
            bytes[at + 3] = event.button;
            at += kMacroEventSize;
        }
        record = at;
    }
    image.result = EMacroImageResult::Ok;
    return image;
}

SUserMessage MacroImageMessage(const SMacroImage& image) {
    if (image.result != EMacroImageResult::TooLarge) {
        return {};
    }
    return {kMacroTooLargeMessageKey, static_cast<long>(image.eventsToRemove)};
}

SMacroImage BuildMacroImage(const CMacroStore& store, std::span<const int> used,
                            size_t capacityBytes) {
    std::vector<std::vector<SMacroEvent>> macros;
    macros.reserve(used.size());
    for (const int number : used) {
        // A negative number gives an empty record, which keeps the later macros at their
        // positions.
        macros.push_back(number >= 0 ? store.LoadEvents(static_cast<size_t>(number)).events
                                     : std::vector<SMacroEvent>());
    }
    return BuildMacroImage(macros, capacityBytes);
}

int WriteKeyTableWithMacros(CCommandChannel& channel, std::span<const uint8_t> image,
                            std::span<const uint8_t> keyTable, int* macroResult) {
    // BeginConfig and EndConfig enclose both writes. The key table is written even when the macro
    // write failed; its result is the one returned, and the macro result reaches the caller only
    // through macroResult.
    channel.BeginConfig();
    if (!image.empty()) {
        // The device checks the image itself; the key table follows whatever it answered.
        const int result = channel.WriteMacroData(image);
        if (result != kResultOk) {
            TraceF("macros: the macro image was not taken (%d)", result);
        }
        if (macroResult != nullptr) {
            *macroResult = result;
        }
    }
    const int result = channel.WriteKeyTable(keyTable, 0);
    channel.EndConfig();
    return result;
}

}  // namespace orvex
