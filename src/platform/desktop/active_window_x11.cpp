// The X11 active-window watcher: one xcb connection on its own thread, woken by the display's
// events or by an eventfd when it is asked to stop.

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

#include "platform/desktop/active_window.h"
#include "platform/trace.h"

namespace orvex {
namespace {

// Deleter for xcb replies and events, which the library allocates with malloc and the caller must
// free.
struct SFree {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, SFree>;

struct SConnectionClose {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// Owns a file descriptor and closes it on destruction; a negative value from a failed eventfd is
// held without closing.
class CFd {
  public:
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_fd; }

  private:
    int m_fd;
};

// Waits for the server's reply; only_if_exists is 0, so a missing atom is created, and no reply
// gives XCB_ATOM_NONE.
xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The property's value, up to `longs` 32-bit units; null when absent or of another format.
XcbReply<xcb_get_property_reply_t> GetProperty(xcb_connection_t* c, xcb_window_t window,
                                               xcb_atom_t property, xcb_atom_t type,
                                               uint32_t longs) {
    // Reads from offset 0; a failed request gives a null reply.
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, window, property, type, 0, longs);
    return XcbReply<xcb_get_property_reply_t>(xcb_get_property_reply(c, cookie, nullptr));
}

class CX11ActiveWindowWatcher final : public IActiveWindowWatcher {
  public:
    // Subscribing to property changes on the root window is how _NET_ACTIVE_WINDOW changes arrive;
    // the flush sends the subscription before the thread starts polling.
    CX11ActiveWindowWatcher(std::unique_ptr<xcb_connection_t, SConnectionClose> connection,
                            xcb_window_t root, std::function<void(const SActiveWindow&)> changed)
        : m_connection(std::move(connection)),
          m_root(root),
          m_changed(std::move(changed)),
          m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        xcb_connection_t* c = m_connection.get();
        m_activeAtom = InternAtom(c, "_NET_ACTIVE_WINDOW");
        m_pidAtom = InternAtom(c, "_NET_WM_PID");
        m_applicationIdAtom = InternAtom(c, "_GTK_APPLICATION_ID");
        m_utf8Atom = InternAtom(c, "UTF8_STRING");
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
    }

    // Called only after Usable() has been confirmed, so the thread never runs without its eventfd
    // or the active-window atom.
    void Start() {
        m_thread = std::jthread([this](const std::stop_token& stop) { Run(stop); });
    }

    ~CX11ActiveWindowWatcher() override {
        m_thread.request_stop();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    bool Usable() const { return m_wake.Get() >= 0 && m_activeAtom != XCB_ATOM_NONE; }

  private:
    void Run(const std::stop_token& stop) {
        // A stop request writes to the eventfd so the blocking poll returns; the callback is
        // registered before the loop and removed when Run returns.
        const std::stop_callback wake(stop, [this] {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(m_wake.Get(), &one, sizeof one);
        });
        xcb_connection_t* c = m_connection.get();
        // This first report, before any event, gives the window active at the start.
        Report();
        while (!stop.stop_requested()) {
            pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {m_wake.Get(), POLLIN, 0}};
            // Poll has no timeout; a failure such as an interrupted call loops back to the stop
            // check.
            if (poll(fds, 2, -1) < 0) {
                continue;
            }
            bool activeChanged = false;
            // Drains every queued event, since xcb may have read several at once; the high bit of
            // response_type marks sent events and is masked off, and only a change of
            // _NET_ACTIVE_WINDOW on the root counts.
            while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
                XcbReply<xcb_generic_event_t> event(raw);
                if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
                    const auto* property =
                        reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
                    activeChanged |= property->window == m_root && property->atom == m_activeAtom;
                }
            }
            // A broken connection ends the thread; the watcher stays alive but reports nothing
            // more.
            if (xcb_connection_has_error(c) != 0) {
                Trace("active window: the X display went away");
                return;
            }
            // Several changes drained in one pass lead to a single report.
            if (activeChanged && !stop.stop_requested()) {
                Report();
            }
        }
    }

    void Report() {
        SActiveWindow active = Read();
        // Equal readings are skipped, so the callback fires only on a real change; m_reported lets
        // the first reading through even when it equals the default empty value.
        if (m_reported && active == m_last) {
            return;
        }
        m_reported = true;
        m_last = active;
        m_changed(active);
    }

    SActiveWindow Read() {
        xcb_connection_t* c = m_connection.get();
        SActiveWindow active;
        if (auto reply = GetProperty(c, m_root, m_activeAtom, XCB_ATOM_WINDOW, 1);
            reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4) {
            std::memcpy(&active.window, xcb_get_property_value(reply.get()), 4);
        }
        // With no active window, pid, executable and application id stay empty.
        if (active.window == XCB_WINDOW_NONE) {
            return active;
        }
        if (auto reply = GetProperty(c, active.window, m_pidAtom, XCB_ATOM_CARDINAL, 1);
            reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4) {
            uint32_t pid = 0;
            std::memcpy(&pid, xcb_get_property_value(reply.get()), 4);
            // A value above INT_MAX is not a valid pid and becomes 0, which ExecutableOfProcess
            // turns into an empty path.
            active.pid = pid <= 0x7FFFFFFF ? static_cast<int>(pid) : 0;
        }
        active.executable = ExecutableOfProcess(active.pid);
        active.applicationId = ReadText(active.window, m_applicationIdAtom, m_utf8Atom);
        if (active.applicationId.empty()) {
            // WM_CLASS holds the instance and the class, each ending in a zero byte.
            const std::string both = ReadText(active.window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
            const size_t end = both.find('\0');
            // For example "game\0Game\0" gives "Game" with trailing zero bytes trimmed; a value
            // holding only the instance leaves the id empty.
            if (end != std::string::npos && end + 1 < both.size()) {
                active.applicationId = both.substr(end + 1);
                active.applicationId.erase(active.applicationId.find_last_not_of('\0') + 1);
            }
        }
        return active;
    }

    std::string ReadText(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
        // An atom is NONE when interning failed; no request is sent then.
        if (property == XCB_ATOM_NONE || type == XCB_ATOM_NONE) {
            return {};
        }
        // 256 bytes is more than any id a desktop entry would name.
        auto reply = GetProperty(m_connection.get(), window, property, type, 64);
        // Only 8-bit values are text; a longer value is cut at 64 units, that is 256 bytes.
        if (!reply || reply->format != 8) {
            return {};
        }
        const int length = xcb_get_property_value_length(reply.get());
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           static_cast<size_t>(length > 0 ? length : 0));
    }

    std::unique_ptr<xcb_connection_t, SConnectionClose> m_connection;
    const xcb_window_t m_root;
    const std::function<void(const SActiveWindow&)> m_changed;
    CFd m_wake;
    xcb_atom_t m_activeAtom = XCB_ATOM_NONE;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
    xcb_atom_t m_applicationIdAtom = XCB_ATOM_NONE;
    xcb_atom_t m_utf8Atom = XCB_ATOM_NONE;
    // Watcher thread only.
    SActiveWindow m_last;
    bool m_reported = false;
    // Last: stopped and joined before the members it uses go.
    std::jthread m_thread;
};

}  // namespace

std::unique_ptr<IActiveWindowWatcher> WatchX11ActiveWindow(
    std::function<void(const SActiveWindow&)> changed, const char* display) {
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, SConnectionClose> connection(
        xcb_connect(display, &screenNumber));
    if (!connection || xcb_connection_has_error(connection.get()) != 0) {
        Trace("active window: no X display");
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    // xcb_connect stores the screen the display string names; the roots iterator is advanced to
    // it, and a number beyond the server's screens gives null.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem <= 0) {
        return nullptr;
    }
    const xcb_window_t root = screens.data->root;
    auto watcher =
        std::make_unique<CX11ActiveWindowWatcher>(std::move(connection), root, std::move(changed));
    // Here the watcher has no thread yet, so destroying it only closes the eventfd and the
    // connection.
    if (!watcher->Usable()) {
        return nullptr;
    }
    watcher->Start();
    return watcher;
}

}  // namespace orvex
