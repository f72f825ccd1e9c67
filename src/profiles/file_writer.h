#pragma once
// The low-level steps of replacing a file, behind an interface so that tests can make any
// step fail (a full disk, a failing fsync) and benchmarks can leave out the syncs.
// Implementations must allow calls from several threads at once.

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace orvex {

class IFileWriter {
  public:
    virtual ~IFileWriter() = default;

    // Creates a new, empty file readable only by its owner in `directory`, with a name
    // that starts with `prefix`. Returns its descriptor (and its path in `created`), or -1
    // with errno set.
    virtual int CreateTemporary(const std::filesystem::path& directory, std::string_view prefix,
                                std::filesystem::path& created) = 0;
    // As write(2): the count written (possibly short), or -1 with errno set.
    virtual ssize_t Write(int fd, const char* data, size_t size) = 0;
    virtual bool Sync(int fd) = 0;
    virtual bool Close(int fd) = 0;
    virtual bool Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual bool SyncDirectory(const std::filesystem::path& directory) = 0;
    virtual void Remove(const std::filesystem::path& path) = 0;
};

// The real thing. With `durable` false the two syncs are skipped (faster, but a power cut
// may lose the last writes; a crashed process still never leaves a half-written file).
class CPosixFileWriter : public IFileWriter {
  public:
    explicit CPosixFileWriter(bool durable = true) : m_durable(durable) {}

    int CreateTemporary(const std::filesystem::path& directory, std::string_view prefix,
                        std::filesystem::path& created) override;
    ssize_t Write(int fd, const char* data, size_t size) override;
    bool Sync(int fd) override;
    bool Close(int fd) override;
    bool Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    bool SyncDirectory(const std::filesystem::path& directory) override;
    void Remove(const std::filesystem::path& path) override;

  private:
    bool m_durable;
};

}  // namespace orvex
