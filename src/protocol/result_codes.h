#pragma once
// Result codes of device operations, shared by every layer that talks to a device.

namespace orvex {

inline constexpr int kResultOk = 1;
inline constexpr int kResultNoReply = 0;           // not open, suspended, or no reply in time
inline constexpr int kResultWriteFailed = -1;      // the request could not be written in time
inline constexpr int kResultStatusFF = -102;       // the device answered with status 0xFF
inline constexpr int kResultStatusFE = -103;       // the device answered with status 0xFE
inline constexpr int kResultBadTableIndex = -201;  // a key table index other than 0
// The device reported a value that cannot be used (a key table larger than the host accepts,
// a profile number or a slot outside the profile memory): nothing was changed.
inline constexpr int kResultOutOfRange = -301;

// A short English explanation of a result code, for command-line tools and traces.
const char* ResultCodeText(int code);

}  // namespace orvex
