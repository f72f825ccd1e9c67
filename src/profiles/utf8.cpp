#include "profiles/utf8.h"

#include <cstddef>
#include <cstdint>

namespace orvex {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `pos`, or 0 when the bytes there are
// ill-formed; `subpart` then receives the length of the maximal ill-formed subpart (>= 1).
size_t SequenceLength(std::string_view text, size_t pos, size_t& subpart) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(pos);
    subpart = 1;
    if (lead < 0x80) {
        return 1;
    }
    size_t length = 0;
    uint8_t low = 0x80;  // bounds of the second byte, which rule out overlongs and surrogates
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if (pos + i >= text.size()) {
            return 0;
        }
        const uint8_t b = byte(pos + i);
        const bool inRange = (i == 1) ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
        if (!inRange) {
            return 0;
        }
        subpart = i + 1;
    }
    return length;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        // ASCII runs dominate our files; skip them without the full decoder.
        if (static_cast<uint8_t>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        size_t subpart = 0;
        const size_t length = SequenceLength(text, pos, subpart);
        if (length == 0) {
            return false;
        }
        pos += length;
    }
    return true;
}

std::string RepairUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        size_t subpart = 0;
        const size_t length = SequenceLength(text, pos, subpart);
        if (length == 0) {
            out += kReplacement;
            pos += subpart;
        } else {
            out.append(text.substr(pos, length));
            pos += length;
        }
    }
    return out;
}

}  // namespace orvex
