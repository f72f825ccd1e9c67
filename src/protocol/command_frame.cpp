/*
 * Builds, seals and prints the 64-byte command request frames. MakeFrame and MakeChunkFrame start
 * from a zeroed frame and set the report id, command code, chunk length and little-endian offset.
 * They copy the payload from byte 8 and call SealFrame last, because the checksum covers bytes 3
 * to 63. FormatFrameLines turns any byte span into two 32-byte hexadecimal trace lines.
 */
#include "protocol/command_frame.h"

#include <algorithm>
#include <cstdio>

namespace orvex {

uint16_t FrameChecksum(const CommandFrame& frame) {
    uint32_t sum = 0;
    // Starts at byte 3 so the report id and the two checksum bytes are left out of their own sum.
    // 61 bytes of at most 255 each cannot overflow 32 bits.
    for (size_t i = 3; i < kFrameSize; ++i) {
        sum += frame[i];
    }
    return static_cast<uint16_t>(sum & 0xFFFF);
}

void SealFrame(CommandFrame& frame) {
    const uint16_t sum = FrameChecksum(frame);
    frame[1] = static_cast<uint8_t>(sum & 0xFF);
    frame[2] = static_cast<uint8_t>(sum >> 8);
}

CommandFrame MakeFrame(Command command, uint8_t chunkLength, uint16_t offset,
                       std::span<const uint8_t> payload) {
    CommandFrame frame{};
    frame[0] = kCommandReportId;
    frame[3] = static_cast<uint8_t>(command);
    frame[4] = chunkLength;
    frame[5] = static_cast<uint8_t>(offset & 0xFF);
    frame[6] = static_cast<uint8_t>(offset >> 8);
    frame[7] = 0;
    // Payload past 56 bytes is dropped without notice. 8 header bytes plus 56 fill the frame
    // exactly.
    const size_t n = std::min(payload.size(), kMaxChunk);
    std::copy_n(payload.begin(), n, frame.begin() + kFramePayloadOffset);
    SealFrame(frame);
    return frame;
}

CommandFrame MakeChunkFrame(Command command, size_t length, size_t position, size_t chunkSize,
                            uint16_t offsetBase, std::span<const uint8_t> source) {
    // A position at or past `length` gives a zero-length chunk. Example: length 100, position 96,
    // chunkSize 56 gives min(56, 4, 56) = 4.
    const size_t chunk =
        position < length ? std::min({chunkSize, length - position, kMaxChunk}) : 0;
    CommandFrame frame{};
    frame[0] = kCommandReportId;
    frame[3] = static_cast<uint8_t>(command);
    frame[4] = static_cast<uint8_t>(chunk);
    // The cast wraps the sum modulo 65536.
    const auto offset = static_cast<uint16_t>(offsetBase + position);
    frame[5] = static_cast<uint8_t>(offset & 0xFF);
    frame[6] = static_cast<uint8_t>(offset >> 8);
    // With an empty source nothing is copied, so the payload stays zero and the frame is a read
    // request.
    if (position < source.size()) {
        std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(position),
                    std::min(chunk, source.size() - position), frame.begin() + kFramePayloadOffset);
    }
    SealFrame(frame);
    return frame;
}

std::array<std::string, 2> FormatFrameLines(std::span<const uint8_t> frame) {
    std::array<std::string, 2> lines;
    for (size_t line = 0; line < 2; ++line) {
        std::string& out = lines[line];
        out.reserve(112);
        for (size_t i = 0; i < 32; ++i) {
            const size_t at = line * 32 + i;
            // Bytes past the end of the span print as 00, so every line still has 32 bytes.
            const uint8_t b = at < frame.size() ? frame[at] : 0;
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", b);
            if (i > 0) {
                // Groups of four bytes: three spaces between the first four groups, two
                // between the last four.
                if (i % 4 != 0) {
                    out += ' ';
                } else {
                    // i = 4, 8 and 12 get three spaces; i = 16, 20, 24 and 28 get two. That makes
                    // 64 hex digits plus 24 + 9 + 8 spaces, which is 105 characters and fits the
                    // 112 reserved.
                    out += (i <= 12) ? "   " : "  ";
                }
            }
            out += hex;
        }
    }
    return lines;
}

}  // namespace orvex
