#pragma once
// The 64-byte request frame of the command protocol and its checksum. The one place that
// builds a frame: every command, the light path and the benchmarks go through it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace orvex {

inline constexpr size_t kFrameSize = 64;
inline constexpr uint8_t kCommandReportId = 0x04;
inline constexpr size_t kFramePayloadOffset = 8;
inline constexpr size_t kMaxChunk = 56;       // payload bytes per frame in normal mode
inline constexpr size_t kSlowModeChunk = 24;  // through a wireless receiver

using CommandFrame = std::array<uint8_t, kFrameSize>;

// Command codes as sent in byte 3.
enum class Command : uint8_t {
    BeginConfig = 1,
    EndConfig = 2,
    ReadDeviceInfo = 3,
    ReadMemory = 5,
    WriteMemory = 6,
    ReadKeyTable = 7,
    WriteKeyTable = 9,
    LightFrames = 18,
    WriteMacroData = 21,
    StartCalibration = 25,
    ReadPowerInfo = 26,
    QueryLink = 170,
};

// Sum of bytes 3..63 as unsigned bytes; the low 16 bits are what the frame carries.
uint16_t FrameChecksum(const CommandFrame& frame);

// Stores the checksum little-endian in bytes 1 and 2. Call it after every other byte is set.
void SealFrame(CommandFrame& frame);

// A zeroed frame with report id, command code, chunk length and 16-bit offset in place and the
// payload (at most 56 bytes) copied to byte 8; sealed.
CommandFrame MakeFrame(Command command, uint8_t chunkLength, uint16_t offset,
                       std::span<const uint8_t> payload = {});

// The frame that carries the chunk at `position` of a chunked transfer of `length` bytes:
// chunk length min(chunkSize, length - position), offset offsetBase + position, and for a
// write the source bytes from `position` (bytes beyond the source go out as zeros). An empty
// `source` makes a read request.
CommandFrame MakeChunkFrame(Command command, size_t length, size_t position, size_t chunkSize,
                            uint16_t offsetBase, std::span<const uint8_t> source);

// Two trace lines of 32 bytes each in the grouped hexadecimal format of the command trace.
std::array<std::string, 2> FormatFrameLines(std::span<const uint8_t> frame);

}  // namespace orvex
