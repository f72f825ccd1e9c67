/*
 * Reads the desktop session from the environment to decide how far the active window can be
 * followed, and turns a process id into its executable path through the proc link; without
 * built-in X support the watcher factory returns null.
 */
#include "platform/desktop/active_window.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string_view>

namespace orvex {

SDesktopSession CurrentDesktopSession() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    const char* type = std::getenv("XDG_SESSION_TYPE");
    // An unset XDG_SESSION_TYPE becomes an empty string, and a display variable set to an empty
    // value counts as unset.
    return {type != nullptr ? type : "", set("WAYLAND_DISPLAY"), set("DISPLAY")};
}

EActiveWindowSupport ActiveWindowSupport(const SDesktopSession& session) {
    if (!session.x11Display) {
        return EActiveWindowSupport::Unavailable;
    }
    // Either WAYLAND_DISPLAY or the session type marks Wayland, so a DISPLAY there belongs to
    // XWayland.
    const bool wayland = session.waylandDisplay || session.sessionType == "wayland";
    return wayland ? EActiveWindowSupport::XWaylandOnly : EActiveWindowSupport::X11;
}

EActiveWindowSupport CurrentActiveWindowSupport() {
#ifdef ORVEX_HAVE_XCB
    return ActiveWindowSupport(CurrentDesktopSession());
#else
    return EActiveWindowSupport::Unavailable;
#endif
}

std::string ExecutableOfProcess(int pid, const std::filesystem::path& proc) {
    if (pid <= 0) {
        return {};
    }
    const std::filesystem::path link = proc / std::to_string(pid) / "exe";
    std::array<char, 4096> target{};
    // readlink writes no terminator; the string is built from the returned length, and a failure
    // (-1) or an empty target gives an empty result.
    const ssize_t length = readlink(link.c_str(), target.data(), target.size() - 1);
    if (length <= 0) {
        return {};
    }
    std::string path(target.data(), static_cast<size_t>(length));
    constexpr std::string_view kDeleted = " (deleted)";
    // For example "/usr/bin/game (deleted)" becomes "/usr/bin/game".
    if (path.size() > kDeleted.size() &&
        std::string_view(path).substr(path.size() - kDeleted.size()) == kDeleted) {
        path.resize(path.size() - kDeleted.size());
    }
    return path;
}

#ifndef ORVEX_HAVE_XCB
std::unique_ptr<IActiveWindowWatcher> WatchX11ActiveWindow(
    std::function<void(const SActiveWindow&)> /*changed*/, const char* /*display*/) {
    return nullptr;
}
#endif

}  // namespace orvex
