/*
 * Serialises writes per file so that a read-modify-write is atomic against other threads of this
 * process. Write and Modify take one of a fixed pool of mutexes, chosen by hashing the path's
 * absolute, lexically normal form. Read calls readjsonFile directly, without a lock. Every write
 * goes through the injected writer, or through a CPosixFileWriter when none is given.
 */
#include "profiles/storage.h"

#include "profiles/json_file.h"

#include <string>
#include <system_error>

namespace orvex {

CStorage::CStorage(CStoragePaths paths, std::unique_ptr<IFileWriter> writer)
    : m_paths(std::move(paths)),
      m_writer(writer ? std::move(writer) : std::make_unique<CPosixFileWriter>()) {}

Json::Value CStorage::Read(const std::filesystem::path& path) const {
    return readjsonFile(path);
}

bool CStorage::Write(const std::filesystem::path& path, const Json::Value& document) {
    if (path.empty()) {
        return false;
    }
    const std::lock_guard lock(LockFor(path));
    return wirtejsonFile(path, document, *m_writer) == kJsonWriteOk;
}

EModifyResult CStorage::Modify(const std::filesystem::path& path,
                               const std::function<bool(Json::Value& document)>& edit) {
    if (path.empty() || !edit) {
        return EModifyResult::Unchanged;
    }
    const std::lock_guard lock(LockFor(path));
    // The read happens under the lock, so no other Write or Modify of this file can slip in
    // between this read and the write-back.
    Json::Value document = readjsonFile(path);
    if (!edit(document)) {
        return EModifyResult::Unchanged;
    }
    return wirtejsonFile(path, document, *m_writer) == kJsonWriteOk ? EModifyResult::Written
                                                                    : EModifyResult::WriteFailed;
}

std::mutex& CStorage::LockFor(const std::filesystem::path& path) {
    // One file reached by two spellings must map to one lock.
    std::error_code ec;
    // If absolute fails, the path as given is hashed instead. lexically_normal then folds
    // "d/./a.json" and "d/x/../a.json" into "d/a.json", and hash % 64 picks the mutex.
    std::filesystem::path key = std::filesystem::absolute(path, ec);
    if (ec) {
        key = path;
    }
    const size_t hash = std::hash<std::string>{}(key.lexically_normal().string());
    return m_pathLocks[hash % kLockCount];
}

}  // namespace orvex
