#pragma once
// The desktop's applications as their desktop entries (.desktop files) list them, for linking
// a game mode to a program: the entry id, the name shown and the executable its Exec line
// starts, resolved through PATH and symbolic links as /proc/PID/exe would name it.

#include <filesystem>
#include <string>
#include <vector>

namespace orvex {

struct SDesktopApplication {
    std::string id;    // "org.example.Game.desktop"
    std::string name;  // Name=
    // Absolute and resolved; empty when the Exec line names none or starts a launcher
    // (flatpak, env, a shell), whose windows are known by the entry's id instead.
    std::string executable;
};

// The "applications" folders of XDG_DATA_HOME and XDG_DATA_DIRS (with their defaults), the
// user's first.
std::vector<std::filesystem::path> ApplicationFolders();

// The entries of those folders that show in menus (Type=Application, not NoDisplay or
// Hidden), one per id (the first folder's wins), sorted by name. `path` is the PATH to resolve
// bare commands with.
std::vector<SDesktopApplication> ListDesktopApplications(
    const std::vector<std::filesystem::path>& folders, const std::string& path);

// The executable of an Exec line: its first word (quotes removed), through `path` when it
// names no folder, symbolic links resolved; empty when it names no existing file.
std::string ExecutableOfExecLine(const std::string& exec, const std::string& path);

}  // namespace orvex
