#pragma once
// orvexctl apply [--slot S]: writes the stored game modes into the connected keyboard and
// mouse (every hardware slot, or the one slot given) and reports each device's result.

#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "hid/hid_backend.h"
#include "profiles/storage_paths.h"

namespace orvex {

struct SApplyCommandContext {
    CStoragePaths paths;
    std::shared_ptr<hid::IHidBackend> backend;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};

bool IsApplyCommand(std::string_view command);
void PrintApplyUsage(std::FILE* out);
// `args` starts with the command word. Exit codes: 0 every device written, 1 a device
// refused or failed or none was found, 2 usage.
int RunApplyCommand(std::vector<std::string_view> args);
int RunApplyCommand(std::vector<std::string_view> args, const SApplyCommandContext& context);

}  // namespace orvex
