#pragma once
// Abortable, time-limited transfers on a file descriptor, shared by the hidraw and the virtual
// bus backends: poll on the descriptor and on an eventfd that Abort raises. The eventfd is never
// drained, so one Abort wakes every waiter, now and later, until the connection goes away.

#include <poll.h>

#include <atomic>
#include <chrono>
#include <utility>

namespace orvex::hid {

// Owns one file descriptor.
class CUniqueFd {
  public:
    CUniqueFd() = default;
    explicit CUniqueFd(int fd) : m_fd(fd) {}
    ~CUniqueFd() { Reset(); }
    CUniqueFd(CUniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    CUniqueFd& operator=(CUniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    CUniqueFd(const CUniqueFd&) = delete;
    CUniqueFd& operator=(const CUniqueFd&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    void Reset();

  private:
    int m_fd = -1;
};

// When a transfer gives up. A negative time-out never comes.
class CIoDeadline {
  public:
    explicit CIoDeadline(int timeoutMs);
    // For poll: -1 without limit, else the milliseconds left (0 once passed).
    int RemainingMs() const;

  private:
    bool m_infinite;
    std::chrono::steady_clock::time_point m_end;
};

enum class WaitResult { Ready, TimedOut, Aborted, HungUp, Failed };

// What one attempt at a transfer came to.
enum class Attempt { Done, Again, Failed };

class CAbortableFd {
  public:
    explicit CAbortableFd(CUniqueFd fd);
    CAbortableFd(const CAbortableFd&) = delete;
    CAbortableFd& operator=(const CAbortableFd&) = delete;

    // False when the descriptor or its abort signal could not be made.
    bool Valid() const { return m_fd.Valid() && m_abort.Valid(); }
    int Get() const { return m_fd.Get(); }

    void Abort();
    bool Aborted() const { return m_aborted.load(); }

    // Waits until `events` (POLLIN or POLLOUT) are ready. A hang-up with data still to read
    // counts as ready, so that the data is read first.
    WaitResult Wait(short events, const CIoDeadline& deadline) const;

    // Calls `attempt` each time the descriptor is ready until it is done or fails, the time-out
    // passes or the wait is aborted. True only when an attempt was done.
    template <typename F>
    bool Transfer(short events, int timeoutMs, F&& attempt) const {
        const CIoDeadline deadline(timeoutMs);
        // A socket is nearly always writable: try a write before paying for a poll.
        bool tryFirst = (events & POLLOUT) != 0;
        for (;;) {
            if (m_aborted.load()) {
                return false;
            }
            if (!tryFirst && Wait(events, deadline) != WaitResult::Ready) {
                return false;
            }
            switch (attempt()) {
                case Attempt::Done:
                    return true;
                case Attempt::Failed:
                    return false;
                case Attempt::Again:
                    tryFirst = false;
                    break;
            }
        }
    }

  private:
    CUniqueFd m_fd;
    CUniqueFd m_abort;
    std::atomic<bool> m_aborted{false};
};

// Whether errno says that the call should simply be tried again.
bool ErrnoIsTransient();

}  // namespace orvex::hid
