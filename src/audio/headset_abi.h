#pragma once
// The C interface of the headset library as this program calls it: every argument a 32-bit
// integer unless it is the address of a buffer, every result an integer that no caller reads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace orvex::headset_abi {

// Number of entries in each array of the presence buffer.
inline constexpr std::size_t kPresenceEntries = 128;

// Filled by DLL3S_Search_Present_Device: a count, then two arrays of 128 entries. An entry
// below the count whose two values are both 0 is a present headset.
struct SPresenceBuffer {
    std::uint16_t count = 0;
    std::array<std::uint16_t, kPresenceEntries> first{};
    std::array<std::uint16_t, kPresenceEntries> second{};
};
static_assert(sizeof(SPresenceBuffer) == 514 && std::is_standard_layout_v<SPresenceBuffer>);

// Passed by address to DLL3S_SetVirtual7ch1: a 32-bit value that is always 0, then the
// distance and the angle of the eight virtual speakers.
struct SSurroundBlock {
    std::uint32_t reserved = 0;
    std::array<float, 8> distance{};
    std::array<float, 8> angle{};
};
static_assert(sizeof(SSurroundBlock) == 68 && std::is_standard_layout_v<SSurroundBlock>);

extern "C" {
using FnBuffer = int(void*);
using FnInt = int(int);
using FnIntInt = int(int, int);
using FnColor = int(int, int, int, int, int);
}

// Function types of the entries this program calls.
using DLL3S_Search_Present_Device_t = FnBuffer;
using DLL3S_SetSpeakerMasterVolume_t = FnInt;
using DLL3S_SetSpeakerChannelVolume_t = FnIntInt;
using DLL3S_SetMicVolume_t = FnInt;
using DLL3S_SetEncOnOff_t = FnInt;
using DLL3S_SetVirtual7ch1_t = FnBuffer;
using DLL3S_SetVirtual7ch1_OnOff_t = FnInt;
using DLL3S_SetSoundField_t = FnInt;
using DLL3S_SetSoundField_OnOff_t = FnInt;
using DLL3S_Config3D_ById_t = FnInt;
using DLL3S_Set3D_OnOff_ById_t = FnIntInt;
using DLL3S_PWM_SetConfig_ById_t = FnIntInt;
using DLL3S_PWM_SetSpeedUnit_ById_t = FnIntInt;
using DLL3S_PWM_SetRGB_Brightness_ById_t = FnIntInt;
using DLL3S_PWM_SetRGB_Speed_ById_t = FnIntInt;
using DLL3S_PWM_SetRGB_ActionMode_ById_t = FnIntInt;
using DLL3S_PWM_SetRGB_ColorMode_ById_t = FnIntInt;
using DLL3S_PWM_SetRGB_ColorSelect_ById_t = FnIntInt;
using DLL3S_PWM_SetRGB_Color_ById_t = FnColor;

}  // namespace orvex::headset_abi
