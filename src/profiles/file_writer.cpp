/*
 * Carries out each step of replacing a file with a direct POSIX call: a uniquely named temporary
 * file, writes, fsync, close, rename, a directory fsync and unlink. Write and both syncs repeat a
 * call that a signal interrupted (EINTR). With m_durable false, Sync and SyncDirectory return true
 * without touching the disk.
 */
#include "profiles/file_writer.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace orvex {

int CPosixFileWriter::CreateTemporary(const std::filesystem::path& directory,
                                      std::string_view prefix, std::filesystem::path& created) {
    // For directory "/cfg" and prefix ".a.json.tmp." the pattern is "/cfg/.a.json.tmp.XXXXXX";
    // mkostemp replaces the six Xs in place, so it needs this writable, NUL-terminated copy.
    std::string pattern = (directory / std::string(prefix)).string() + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkostemp creates the file with mode 0600.
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd >= 0) {
        created = std::filesystem::path(buffer.data());
    }
    return fd;
}

ssize_t CPosixFileWriter::Write(int fd, const char* data, size_t size) {
    ssize_t n = 0;
    do {
        n = ::write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

bool CPosixFileWriter::Sync(int fd) {
    if (!m_durable) {
        return true;
    }
    int rc = 0;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool CPosixFileWriter::Close(int fd) {
    // After close fails the descriptor is gone anyway; retrying could close another file.
    return ::close(fd) == 0;
}

bool CPosixFileWriter::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool CPosixFileWriter::SyncDirectory(const std::filesystem::path& directory) {
    if (!m_durable) {
        return true;
    }
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int rc = 0;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    // close may overwrite errno, so fsync's error is put back for the caller to read.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return rc == 0;
}

void CPosixFileWriter::Remove(const std::filesystem::path& path) {
    ::unlink(path.c_str());
}

}  // namespace orvex
