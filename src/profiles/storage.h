#pragma once
// The storage layer: the folder set, the file writer and the locks that make a
// read-modify-write of one document atomic with respect to the other threads.

#include "profiles/file_writer.h"
#include "profiles/storage_paths.h"

#include <json/json.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

namespace orvex {

enum class EModifyResult {
    Written,      // the edit asked for the write and the file was replaced
    Unchanged,    // the edit declined; the file was not touched
    WriteFailed,  // the edit asked for the write and it failed; the old file is whole
};

class CStorage {
  public:
    // A null `writer` stands for the real, durable one. The writer is used from several
    // threads at once.
    explicit CStorage(CStoragePaths paths, std::unique_ptr<IFileWriter> writer = nullptr);
    CStorage(const CStorage&) = delete;
    CStorage& operator=(const CStorage&) = delete;

    const CStoragePaths& Paths() const { return m_paths; }

    // readjsonFile; a document is only ever replaced whole, so no lock is needed.
    Json::Value Read(const std::filesystem::path& path) const;

    // wirtejsonFile through this storage's writer, under the path's lock.
    bool Write(const std::filesystem::path& path, const Json::Value& document);

    // The one read-modify-write of the system. Under the path's lock: reads the document
    // (null when missing or unreadable), lets `edit` change it and writes it back when
    // `edit` returns true. `edit` must not use this storage's Write or Modify itself.
    EModifyResult Modify(const std::filesystem::path& path,
                         const std::function<bool(Json::Value& document)>& edit);

  private:
    std::mutex& LockFor(const std::filesystem::path& path);

    // Paths share a lock when their hashes meet: harmless, as no operation holds two.
    static constexpr size_t kLockCount = 64;

    CStoragePaths m_paths;
    std::unique_ptr<IFileWriter> m_writer;
    std::array<std::mutex, kLockCount> m_pathLocks;
};

}  // namespace orvex
