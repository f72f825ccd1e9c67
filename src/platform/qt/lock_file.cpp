/*
 * Keeps one open file descriptor that holds a flock lock, which lasts until the descriptor is
 * closed. A move hands the descriptor over and leaves -1 in the source, so exactly one object
 * closes it.
 */
#include "platform/qt/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/trace.h"

namespace orvex {

CLockFile::~CLockFile() {
    Release();
}

CLockFile::CLockFile(CLockFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

CLockFile& CLockFile::operator=(CLockFile&& other) noexcept {
    if (this != &other) {
        Release();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

// Releasing first means a second Acquire drops any lock held before.
CLockFile::Result CLockFile::Acquire(const std::filesystem::path& file, bool wait) {
    Release();
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        TraceF("lock file %s not opened: %s", file.c_str(), std::strerror(errno));
        return Result::Failed;
    }
    int rc;
    // A signal that interrupts a blocking wait makes flock fail with EINTR; the loop retries.
    do {
        rc = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved before close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        // Happens only without `wait`; another holder is an expected case, so it is not traced.
        if (error == EWOULDBLOCK) {
            return Result::Busy;
        }
        TraceF("lock file %s not locked: %s", file.c_str(), std::strerror(error));
        return Result::Failed;
    }
    m_fd = fd;
    return Result::Acquired;
}

// Closing the descriptor drops the lock.
void CLockFile::Release() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

}  // namespace orvex
