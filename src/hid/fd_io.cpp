/*
 * Owns descriptors, measures deadlines and runs abortable waits. CAbortableFd::Wait polls the
 * abort eventfd alongside the descriptor, checks the atomic flag before each poll, and maps poll's
 * outcome to a WaitResult. CIoDeadline supplies each round's poll time-out.
 */
#include "hid/fd_io.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

namespace orvex::hid {

void CUniqueFd::Reset() {
    if (m_fd >= 0) {
        ::close(m_fd);
        // Setting -1 means a second Reset, or the destructor after one, closes nothing.
        m_fd = -1;
    }
}

CIoDeadline::CIoDeadline(int timeoutMs)
    : m_infinite(timeoutMs < 0),
      m_end(std::chrono::steady_clock::now() +
            std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs)) {}

int CIoDeadline::RemainingMs() const {
    if (m_infinite) {
        return -1;
    }
    const auto left = m_end - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
        return 0;
    }
    // Round up so that a wait never ends before the deadline.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // Clamped because poll takes an int time-out.
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

CAbortableFd::CAbortableFd(CUniqueFd fd)
    : m_fd(std::move(fd)), m_abort(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void CAbortableFd::Abort() {
    m_aborted.store(true);
    if (m_abort.Valid()) {
        const uint64_t one = 1;
        // The counter cannot overflow from ones written by Abort alone; a failed write leaves
        // the flag, which every wait checks first.
        [[maybe_unused]] const ssize_t n = ::write(m_abort.Get(), &one, sizeof one);
    }
}

WaitResult CAbortableFd::Wait(short events, const CIoDeadline& deadline) const {
    if (!Valid()) {
        return WaitResult::Failed;
    }
    for (;;) {
        if (m_aborted.load()) {
            return WaitResult::Aborted;
        }
        // The abort descriptor is listed first so that an abort wins over readiness of the
        // descriptor.
        pollfd fds[2] = {{m_abort.Get(), POLLIN, 0}, {m_fd.Get(), events, 0}};
        const int n = ::poll(fds, 2, deadline.RemainingMs());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return WaitResult::Failed;
        }
        // The flag is checked again because Abort may have run while poll was already returning
        // for the descriptor.
        if (fds[0].revents != 0 || m_aborted.load()) {
            return WaitResult::Aborted;
        }
        if (n == 0) {
            return WaitResult::TimedOut;
        }
        const short got = fds[1].revents;
        // `events` is tested before POLLHUP, so a hung-up socket that still has unread data
        // reports Ready. revents with none of these bits set sends the loop round again.
        if (got & events) {
            return WaitResult::Ready;
        }
        if (got & POLLHUP) {
            return WaitResult::HungUp;
        }
        if (got & (POLLERR | POLLNVAL)) {
            return WaitResult::Failed;
        }
    }
}

bool ErrnoIsTransient() {
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

}  // namespace orvex::hid
