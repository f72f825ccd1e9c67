#pragma once
// Shared by the storage and profile tests: private temporary folders, raw file
// access, and a file writer whose steps can be made to fail.

#include "profiles/file_writer.h"

#include <json/json.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::test {

// A fresh folder, removed with everything in it when the object goes.
class CTempDir {
  public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

  private:
    std::filesystem::path m_path;
};

void WriteRaw(const std::filesystem::path& path, std::string_view bytes);
// The file's bytes; "<missing>" when it cannot be read.
std::string ReadRaw(const std::filesystem::path& path);
// Names of the unfinished files that the JSON writer left in `directory`.
std::vector<std::string> Temporaries(const std::filesystem::path& directory);

// A profile document whose elements 0 to `count` − 1 carry "Tag" = index.
Json::Value TaggedDocument(int count);

enum class EFaultStep { None, Create, Write, Sync, Close, Rename, SyncDirectory };

// The real writer, except that one step fails. A failing write first writes half of what it
// was given and then reports a full disk. `onlyFor` limits failures to one target file name.
class CFaultyWriter : public CPosixFileWriter {
  public:
    explicit CFaultyWriter(EFaultStep step = EFaultStep::None, std::string onlyFor = {})
        : CPosixFileWriter(false), m_step(step), m_onlyFor(std::move(onlyFor)) {}

    void FailAt(EFaultStep step, std::string onlyFor = {});
    // File names that renames replaced, in order.
    std::vector<std::string> Renamed() const;

    int CreateTemporary(const std::filesystem::path& directory, std::string_view prefix,
                        std::filesystem::path& created) override;
    ssize_t Write(int fd, const char* data, size_t size) override;
    bool Sync(int fd) override;
    bool Close(int fd) override;
    bool Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    bool SyncDirectory(const std::filesystem::path& directory) override;

  private:
    bool Fails(EFaultStep step) const;

    mutable std::mutex m_lock;
    EFaultStep m_step;
    std::string m_onlyFor;
    std::string m_currentTarget;  // the file the current temporary will replace
    bool m_wroteHalf = false;
    std::vector<std::string> m_renamed;
};

}  // namespace orvex::test
