#pragma once
// Which program's window is active, for switching game modes by program. On X11 the window
// manager names the active window in the root window's _NET_ACTIVE_WINDOW; the window names
// its process in _NET_WM_PID, and /proc/PID/exe names the executable. A Wayland compositor
// tells no other client which window is active: there only programs that run through XWayland
// (most games do) can be followed, and without an X display none.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace orvex {

struct SActiveWindow {
    uint32_t window = 0;  // 0: no window is active
    int pid = 0;          // 0 when the window does not name its process
    std::string executable;
    // The window's application id (_GTK_APPLICATION_ID) or else the class part of WM_CLASS.
    std::string applicationId;

    bool operator==(const SActiveWindow&) const = default;
};

enum class EActiveWindowSupport {
    X11,           // an X11 session: every program's window is followed
    XWaylandOnly,  // a Wayland session with XWayland: only programs running through it
    Unavailable,   // no X display: nothing tells which window is active
};

struct SDesktopSession {
    std::string sessionType;      // XDG_SESSION_TYPE
    bool waylandDisplay = false;  // WAYLAND_DISPLAY is set
    bool x11Display = false;      // DISPLAY is set
};

SDesktopSession CurrentDesktopSession();
EActiveWindowSupport ActiveWindowSupport(const SDesktopSession& session);
// The support of this session, Unavailable when X support is not built in.
EActiveWindowSupport CurrentActiveWindowSupport();

// The executable of process `pid`: the target of `proc`/PID/exe (without the " (deleted)"
// a replaced file gets); empty when it cannot be read (another user's process, gone).
std::string ExecutableOfProcess(int pid, const std::filesystem::path& proc = "/proc");

class IActiveWindowWatcher {
  public:
    virtual ~IActiveWindowWatcher() = default;
};

// Follows the active window of an X display (null: DISPLAY) on a thread of its own. `changed`
// runs on that thread, once for the window active at the start and then whenever another
// window becomes active. Null when the display cannot be opened or X support is not built in.
// Destroying the watcher stops and joins its thread.
std::unique_ptr<IActiveWindowWatcher> WatchX11ActiveWindow(
    std::function<void(const SActiveWindow&)> changed, const char* display = nullptr);

}  // namespace orvex
