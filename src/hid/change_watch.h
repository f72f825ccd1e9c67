#pragma once
// A watch on one folder for the files that make up interfaces (the virtual bus's sidecars and
// sockets, the hidraw nodes in /dev): discovery sleeps on it instead of rescanning.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "hid/hid_backend.h"

namespace orvex::hid {

// Watches `directory` for files created, removed, renamed, rewritten or given other access
// rights whose names `relevant` accepts. Null when the folder cannot be watched (missing, or no
// inotify): the caller then polls.
std::unique_ptr<IHidChangeWatch> MakeFolderWatch(const std::string& directory,
                                                 std::function<bool(std::string_view)> relevant);

}  // namespace orvex::hid
