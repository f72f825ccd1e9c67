#pragma once
// Control entry points of the simulated headset library, beside the entry points of the real
// one. Tests and tools reach them through dlsym on the loaded library.
//
// Environment:
//   ORVEX_HEADSET_SIM_PRESENT     "1": the headset is present at load. Absent otherwise, so that a
//                                 build run against real devices shows no headset of its own.
//   ORVEX_HEADSET_SIM_STATE_FILE  a file read at every presence search: "1" present, "0" absent;
//                                 a missing or empty file leaves the state as it is.

#include <cstddef>

extern "C" {
// Back to the state at load: presence from the environment, no fixed report, empty log.
using OrvexHeadsetSim_Reset_t = void();
// Switches the headset on (non-zero) or off; drops a fixed report.
using OrvexHeadsetSim_SetPresent_t = void(int present);
// Every later search copies these 514 bytes into the caller's buffer as they are.
using OrvexHeadsetSim_SetPresenceReport_t = void(const void* report);
// Copies the call log, one "Name(arg,arg)" line per call ending in '\n', NUL-terminated and cut
// to `capacity`; returns the full length without the NUL.
using OrvexHeadsetSim_CallLog_t = std::size_t(char* out, std::size_t capacity);
}

inline constexpr char kHeadsetSimReset[] = "OrvexHeadsetSim_Reset";
inline constexpr char kHeadsetSimSetPresent[] = "OrvexHeadsetSim_SetPresent";
inline constexpr char kHeadsetSimSetPresenceReport[] = "OrvexHeadsetSim_SetPresenceReport";
inline constexpr char kHeadsetSimCallLog[] = "OrvexHeadsetSim_CallLog";

// Lines kept in the call log; older lines are dropped (the lighting calls it every few ms).
inline constexpr std::size_t kHeadsetSimLogLines = 4096;
