/*
 * Checks and decodes a macro image: a 16-byte header (signature 0xAA 0x55, little-endian total
 * length and macro count, zero reserved bytes), an offset table of one 16-bit entry per macro,
 * then the records. Each record is a 4-byte header (event count, two zero bytes) followed by
 * 4-byte events. The records must follow each other in table order, and the last must end exactly
 * at the length. MacroMemoryJson turns the decoded result into JSON.
 */
#include "sim/sim_macro_memory.h"

namespace orvex::sim {
namespace {

constexpr size_t kHeader = 16;
constexpr size_t kRecordHeader = 4;
constexpr size_t kEventBytes = 4;

// The caller must keep at + 1 inside `bytes`; DecodeMacroMemory checks each range against the
// length before it reads.
uint16_t Le16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// A result from here has valid false, length 0 and no macros, so callers can rely on `valid`
// alone.
SSimMacroMemory Invalid(std::string error) {
    SSimMacroMemory memory;
    memory.error = std::move(error);
    return memory;
}

}  // namespace

SSimMacroMemory DecodeMacroMemory(std::span<const uint8_t> memory) {
    if (memory.size() < kHeader) {
        return Invalid("memory smaller than the header");
    }
    if (memory[0] != 0xAA || memory[1] != 0x55) {
        return Invalid("no signature");
    }
    const size_t length = Le16(memory, 2);
    const size_t count = Le16(memory, 4);
    if (length < kHeader || length > memory.size()) {
        return Invalid("length outside the memory");
    }
    for (size_t i = 6; i < kHeader; ++i) {
        if (memory[i] != 0) {
            return Invalid("reserved header bytes are not zero");
        }
    }
    // With count 2 the table ends at 16 + 4 = 20, so the first record must start at 20.
    const size_t tableEnd = kHeader + 2 * count;
    if (tableEnd > length) {
        return Invalid("offset table beyond the length");
    }
    SSimMacroMemory decoded;
    decoded.length = static_cast<uint16_t>(length);
    // Records follow the table one after the other, and the last one ends the image.
    size_t expected = tableEnd;
    // For example, count 1 with 2 events: the offset must be 20, the record ends at 20 + 4 + 8 =
    // 32, and the length must be 32.
    for (size_t n = 0; n < count; ++n) {
        const size_t offset = Le16(memory, kHeader + 2 * n);
        if (offset != expected) {
            return Invalid("offset of macro " + std::to_string(n) + " is " +
                           std::to_string(offset) + ", expected " + std::to_string(expected));
        }
        if (offset + kRecordHeader > length) {
            return Invalid("record of macro " + std::to_string(n) + " beyond the length");
        }
        const size_t events = Le16(memory, offset);
        if (memory[offset + 2] != 0 || memory[offset + 3] != 0) {
            return Invalid("reserved record bytes of macro " + std::to_string(n) + " are not zero");
        }
        const size_t end = offset + kRecordHeader + kEventBytes * events;
        if (end > length) {
            return Invalid("events of macro " + std::to_string(n) + " beyond the length");
        }
        std::vector<SSimMacroEvent> macro;
        macro.reserve(events);
        for (size_t at = offset + kRecordHeader; at < end; at += kEventBytes) {
            macro.push_back({Le16(memory, at), memory[at + 2], memory[at + 3]});
        }
        decoded.macros.push_back(std::move(macro));
        expected = end;
    }
    // Trailing bytes after the last record make the image invalid; with count 0 the length must be
    // exactly 16.
    if (expected != length) {
        return Invalid("length " + std::to_string(length) + " but the records end at " +
                       std::to_string(expected));
    }
    decoded.valid = true;
    return decoded;
}

Json::Value MacroMemoryJson(std::span<const uint8_t> memory) {
    const SSimMacroMemory decoded = DecodeMacroMemory(memory);
    Json::Value root(Json::objectValue);
    // On an invalid image the error is non-empty, the length is 0 and "macros" is an empty array.
    root["valid"] = decoded.valid;
    root["error"] = decoded.error;
    root["length"] = decoded.length;
    Json::Value& macros = root["macros"];
    macros = Json::Value(Json::arrayValue);
    for (const auto& macro : decoded.macros) {
        Json::Value events(Json::arrayValue);
        for (const SSimMacroEvent& event : macro) {
            Json::Value entry(Json::arrayValue);
            entry.append(event.delay);
            entry.append(event.action);
            entry.append(event.button);
            events.append(entry);
        }
        macros.append(events);
    }
    return root;
}

}  // namespace orvex::sim
