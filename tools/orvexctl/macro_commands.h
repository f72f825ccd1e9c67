#pragma once
// orvexctl's macro commands:
//
//   macro list                        the macros in list order, with their event counts
//   macro show NAME                   the events of a macro
//   macro import FILE                 a macro file (as "export" writes it) as a new macro
//   macro export NAME                 the macro's file, to standard output
//   bind SLOT KEY ASSIGNMENT          bind a key of the game mode in device slot SLOT
//                                     (0-4 hardware, 5-8 special); KEY is keyboard:N or
//                                     mouse:N; ASSIGNMENT six hex digits (type, value 1,
//                                     value 2, e.g. 20042B) or macro:NAME
//
// They work on the data folder (ORVEX_DATA_DIR, else the usual one).

#include <cstdio>
#include <string_view>
#include <vector>

#include "profiles/identifier.h"
#include "profiles/storage_paths.h"

namespace orvex {

struct SMacroCommandContext {
    CStoragePaths paths;
    // Source of new identifiers; null: the system clock.
    const IClock* clock = nullptr;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};

bool IsMacroCommand(std::string_view command);
void PrintMacroUsage(std::FILE* out);

// `args` starts with the command word. Exit codes: 0 done, 1 refused or failed, 2 usage.
int RunMacroCommand(std::vector<std::string_view> args);
int RunMacroCommand(std::vector<std::string_view> args, const SMacroCommandContext& context);

}  // namespace orvex
