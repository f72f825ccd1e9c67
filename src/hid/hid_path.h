#pragma once
// Numbers carried in an interface path ("...vid_3938&pid_1176&mi_01&col04#...").

#include <cstdint>
#include <string>
#include <string_view>

namespace orvex::hid {

// The hexadecimal number that follows the first case-insensitive occurrence of `marker`
// (as "%x" reads it: leading blanks and a "0x" prefix are accepted); 0 when the marker is
// absent or no digit follows. Digits beyond 32 bits keep the low 32 bits.
uint32_t ParsePathNumber(std::string_view path, std::string_view marker);

// A logical interface path in the Windows shape used across the system.
std::string MakeInterfacePath(uint16_t vendorId, uint16_t productId, unsigned interfaceNumber,
                              unsigned collectionNumber, std::string_view instance);

}  // namespace orvex::hid
