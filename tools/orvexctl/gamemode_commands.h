#pragma once
// orvexctl's game-mode commands and the two mouse settings that scripts change most:
//
//   gamemode list                         the game modes and the special game modes
//   gamemode add NAME [--hardware SLOT]   a new game mode, software or in a hardware slot
//   gamemode select NAME                  select a hardware game mode and switch the devices
//   gamemode active                       the active game mode: slot, name, identifier
//   dpi STAGE VALUE                       DPI of stage 0-4 of the selected game mode
//   report-rate N [--keyboard]            report-rate option of the selected game mode
//
// They work on the data folder (ORVEX_DATA_DIR, else the usual one; seeded on first use) and,
// when a device is connected, on the device: the slot's records, or the active profile. While
// the application runs, "gamemode select" and "gamemode active" ask it instead (app_link.h),
// so that its window shows the choice.

#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "hid/hid_backend.h"
#include "profiles/identifier.h"
#include "profiles/storage_paths.h"

namespace orvex {

class CAppLink;

struct SGamemodeCommandContext {
    CStoragePaths paths;
    // Where devices are looked for; null: no device is used.
    std::shared_ptr<hid::IHidBackend> backend;
    // Source of new identifiers; null: the system clock.
    const IClock* clock = nullptr;
    // The running application; null: it does not run (or is not to be used).
    CAppLink* application = nullptr;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};

// Whether `command` (the first argument) is one of these commands.
bool IsGamemodeCommand(std::string_view command);
// The usage lines of these commands.
void PrintGamemodeUsage(std::FILE* out);

// `args` starts with the command word. Exit codes: 0 done, 1 refused or failed, 2 usage.
int RunGamemodeCommand(std::vector<std::string_view> args);
int RunGamemodeCommand(std::vector<std::string_view> args, const SGamemodeCommandContext& context);

}  // namespace orvex
