#pragma once
// An exclusive advisory lock (flock) on a file, held while the object lives. The kernel drops
// it when the holder dies, so a crashed holder never leaves a stale lock behind.

#include <filesystem>

namespace orvex {

class CLockFile {
  public:
    enum class Result { Acquired, Busy, Failed };

    CLockFile() = default;
    ~CLockFile();
    CLockFile(CLockFile&& other) noexcept;
    CLockFile& operator=(CLockFile&& other) noexcept;
    CLockFile(const CLockFile&) = delete;
    CLockFile& operator=(const CLockFile&) = delete;

    // Opens `file` (created with mode 0600, never through a symbolic link) and locks it. With
    // `wait` it blocks until the lock is free; without, another holder gives Busy.
    Result Acquire(const std::filesystem::path& file, bool wait);
    bool Held() const { return m_fd >= 0; }
    void Release();

  private:
    int m_fd = -1;
};

}  // namespace orvex
