/*
 * Watches one folder with a non-blocking inotify descriptor and an eventfd for waking, and Wait
 * polls the two together. Wait returns true on a relevant event, a queue overflow, a broken watch
 * or a Wake, and false on time-out or on a stop request. TakeEvents drains the whole inotify queue
 * each time it runs, so a burst of changes is reported once.
 */
#include "hid/change_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "hid/fd_io.h"

namespace orvex::hid {
namespace {

class CFolderWatch final : public IHidChangeWatch {
  public:
    CFolderWatch(CUniqueFd inotify, CUniqueFd wakeEvent,
                 std::function<bool(std::string_view)> relevant)
        : m_inotify(std::move(inotify)),
          m_wakeEvent(std::move(wakeEvent)),
          m_relevant(std::move(relevant)) {}

    bool Wait(std::optional<std::chrono::milliseconds> timeout,
              const std::stop_token& stop) override {
        // A stop request writes to the event descriptor, which ends the poll below at once.
        const std::stop_callback onStop(stop, [this] { Wake(); });
        using Clock = std::chrono::steady_clock;
        // The deadline is fixed once, so going round the loop after EINTR or after irrelevant
        // events does not lengthen the total wait.
        const std::optional<Clock::time_point> deadline =
            timeout ? std::optional(Clock::now() + *timeout) : std::nullopt;
        while (!stop.stop_requested()) {
            int waitMs = -1;
            if (deadline) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
                if (left.count() <= 0) {
                    return false;
                }
                waitMs = static_cast<int>(left.count());
            }
            std::array<pollfd, 2> fds = {
                {{m_inotify.Get(), POLLIN, 0}, {m_wakeEvent.Get(), POLLIN, 0}}};
            const int ready = ::poll(fds.data(), fds.size(), waitMs);
            // On EINTR, ready is -1, so none of the branches below run and the loop recomputes the
            // time left.
            if (ready < 0 && errno != EINTR) {
                return true;  // the watch broke: let the caller look
            }
            // Events for irrelevant names are consumed here and the loop goes back to waiting.
            if (ready > 0 && (fds[0].revents & POLLIN) != 0 && TakeEvents()) {
                return true;
            }
            if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
                uint64_t count = 0;
                // Reading the eventfd resets its counter to zero, so several Wakes before this
                // read count as one. When a stop was requested, the loop condition then ends Wait
                // with false.
                [[maybe_unused]] const ssize_t n = ::read(m_wakeEvent.Get(), &count, sizeof count);
                if (!stop.stop_requested()) {
                    return true;  // woken
                }
            }
            // poll reports POLLERR, POLLHUP and POLLNVAL even though only POLLIN was asked for.
            if (ready > 0 && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                return true;
            }
        }
        return false;
    }

    void Wake() override {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeEvent.Get(), &one, sizeof one);
    }

  private:
    // Reads what is queued; true when an event names a relevant file or the queue overflowed
    // (something may have been missed) or the folder itself went.
    bool TakeEvents() {
        // The alignment matches how the kernel lays out records; each header is still copied out
        // with memcpy before it is read.
        alignas(inotify_event) std::array<char, 8192> buffer;
        bool relevant = false;
        for (;;) {
            const ssize_t n = ::read(m_inotify.Get(), buffer.data(), buffer.size());
            // The descriptor is non-blocking, so an empty queue ends the drain with EAGAIN, and
            // any other error ends it too.
            if (n <= 0) {
                break;  // EAGAIN: all read
            }
            // Each record is a header followed by event.len bytes of name padded with NULs, which
            // strnlen trims off.
            for (size_t at = 0; at + sizeof(inotify_event) <= static_cast<size_t>(n);) {
                inotify_event event{};
                std::memcpy(&event, buffer.data() + at, sizeof event);
                const char* name = buffer.data() + at + sizeof(inotify_event);
                // IN_IGNORED arrives when the kernel drops the watch, for example because the
                // folder was removed.
                if ((event.mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) !=
                    0) {
                    relevant = true;
                } else if (event.len > 0 &&
                           m_relevant(std::string_view(name, ::strnlen(name, event.len)))) {
                    relevant = true;
                }
                at += sizeof(inotify_event) + event.len;
            }
        }
        return relevant;
    }

    CUniqueFd m_inotify;
    CUniqueFd m_wakeEvent;
    std::function<bool(std::string_view)> m_relevant;
};

}  // namespace

std::unique_ptr<IHidChangeWatch> MakeFolderWatch(const std::string& directory,
                                                 std::function<bool(std::string_view)> relevant) {
    // IN_NONBLOCK is what lets TakeEvents read until the queue is empty instead of blocking.
    CUniqueFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    CUniqueFd wakeEvent(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!inotify.Valid() || !wakeEvent.Valid()) {
        return nullptr;
    }
    // IN_ATTRIB: a hidraw node's access rights arrive after the node itself.
    constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                               IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                               IN_ONLYDIR;
    // IN_ONLYDIR makes this call fail for a path that is not a folder. On either early return,
    // CUniqueFd closes the descriptors already opened.
    if (::inotify_add_watch(inotify.Get(), directory.c_str(), kMask) < 0) {
        return nullptr;
    }
    return std::make_unique<CFolderWatch>(std::move(inotify), std::move(wakeEvent),
                                          std::move(relevant));
}

}  // namespace orvex::hid
