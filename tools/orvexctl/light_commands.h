#pragma once
// orvexctl's lighting commands:
//
//   light SLOT                      the last light frame the device of SLOT received, per LED
//                                   (devices on a virtual HID bus whose simulator records it)
//   light SLOT set [--effect N] [--brightness 0-3] [--speed 0-2] [--colour RRGGBB]
//                  [--multi 0|1] [--direction 0|1]
//                                   the light setting of SLOT's kind in the selected game mode
//   light SLOT play [SECONDS]       streams that setting to the device for a while (5 s), so
//                                   that it can be watched without the application
//
// The setting lives in the data folder (ORVEX_DATA_DIR, else the usual one; seeded on first
// use).

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hid/hid_backend.h"
#include "profiles/storage_paths.h"

namespace orvex {

struct SLightCommandContext {
    CStoragePaths paths;
    // Where devices are looked for.
    std::shared_ptr<hid::IHidBackend> backend;
    // The virtual HID bus directory; empty when devices are real.
    std::string busDirectory;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};

bool IsLightCommand(std::string_view command);
void PrintLightUsage(std::FILE* out);

// `args` starts with the command word. Exit codes: 0 done, 1 refused or failed, 2 usage.
int RunLightCommand(std::vector<std::string_view> args);
int RunLightCommand(std::vector<std::string_view> args, const SLightCommandContext& context);

}  // namespace orvex
