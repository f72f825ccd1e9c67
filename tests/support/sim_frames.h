/*
 * Turns the frames a simulated device recorded into heads of command, length and offset, or into
 * joined payload bytes. It also builds the heads a test expects, so the two can be compared with
 * EXPECT_EQ, and operator<< makes any mismatch readable.
 */
#pragma once
// The frames a simulated device received, reduced to what tests compare.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <vector>

#include "sim/sim_device.h"

namespace orvex::test {

struct SFrameHead {
    int command = 0;
    int length = 0;
    int offset = 0;
    bool operator==(const SFrameHead&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const SFrameHead& f) {
    return out << "{" << f.command << "," << f.length << "," << f.offset << "}";
}

inline std::vector<SFrameHead> Heads(const sim::CSimDevice& device) {
    std::vector<SFrameHead> heads;
    for (const auto& frame : device.Frames()) {
        EXPECT_TRUE(frame.checksumOk);
        // Header layout read here: byte 3 is the command, byte 4 the payload length, and bytes 5
        // and 6 a little-endian offset. Every frame must also have passed its checksum.
        heads.push_back({frame.bytes[3], frame.bytes[4], frame.bytes[5] | (frame.bytes[6] << 8)});
    }
    return heads;
}

// The payload bytes of every frame of `command`, joined in order.
inline std::vector<uint8_t> Payload(const sim::CSimDevice& device, int command) {
    std::vector<uint8_t> bytes;
    for (const auto& frame : device.Frames()) {
        if (frame.bytes[3] == command) {
            // The payload starts at byte 8 and runs for the length given in byte 4.
            bytes.insert(bytes.end(), frame.bytes.begin() + 8,
                         frame.bytes.begin() + 8 + frame.bytes[4]);
        }
    }
    return bytes;
}

// A chunked transfer as the channel sends it.
inline std::vector<SFrameHead> Chunked(int command, int length, int base, int chunk = 56) {
    std::vector<SFrameHead> heads;
    for (int position = 0; position < length; position += chunk) {
        // Length 130 with base 256 gives {c,56,256}, {c,56,312} and {c,18,368}; length 0 gives no
        // heads.
        heads.push_back({command, std::min(chunk, length - position), base + position});
    }
    return heads;
}

inline std::vector<SFrameHead> Join(std::initializer_list<std::vector<SFrameHead>> parts) {
    std::vector<SFrameHead> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

}  // namespace orvex::test
