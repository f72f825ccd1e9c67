/*
 * Helpers for the profile tests. They provide a temporary folder that removes itself, raw byte I/O
 * that bypasses the JSON layer, a list of leftover temporary files, and a document with numbered
 * "Device" elements. They also provide CFaultyWriter, a POSIX writer that can fail one chosen step
 * of a write. CreateTemporary records the target name from the prefix, so later steps can fail for
 * that target only. Each public override holds m_lock, so saves running on several threads see a
 * consistent fault setting.
 */
#include "profiles_test_support.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "profiles/json_file.h"

namespace orvex::test {

CTempDir::CTempDir() {
    // mkdtemp replaces the trailing XXXXXX in place and needs a writable, NUL-terminated buffer,
    // hence the vector copy. On failure m_path stays empty and the destructor does nothing.
    std::string pattern = (std::filesystem::temp_directory_path() / "orvex-profiles-XXXXXX");
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) != nullptr) {
        m_path = buffer.data();
    }
}

CTempDir::~CTempDir() {
    if (m_path.empty()) {
        return;
    }
    // Errors go into ec, so the destructor never throws.
    std::error_code ec;
    // Tests may leave folders read-only; make them writable so that removal works.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

void WriteRaw(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadRaw(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // "<missing>" is kept apart from empty content, so tests can compare a missing file's state
    // before and after.
    if (!in || std::filesystem::is_directory(path)) {
        return "<missing>";
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Temporaries(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error-code form, a directory that cannot be listed gives an empty result instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
        const std::string name = entry.path().filename().string();
        if (IsTemporaryFileName(name)) {
            names.push_back(name);
        }
    }
    return names;
}

Json::Value TaggedDocument(int count) {
    Json::Value document(Json::objectValue);
    Json::Value& devices = document["Device"];
    devices = Json::Value(Json::arrayValue);
    for (int i = 0; i < count; ++i) {
        Json::Value element(Json::objectValue);
        element["Tag"] = i;
        devices.append(element);
    }
    return document;
}

void CFaultyWriter::FailAt(EFaultStep step, std::string onlyFor) {
    const std::lock_guard lock(m_lock);
    m_step = step;
    m_onlyFor = std::move(onlyFor);
}

std::vector<std::string> CFaultyWriter::Renamed() const {
    const std::lock_guard lock(m_lock);
    return m_renamed;
}

// Always called with m_lock already held; an empty m_onlyFor makes the fault apply to every
// target.
bool CFaultyWriter::Fails(EFaultStep step) const {
    return m_step == step && (m_onlyFor.empty() || m_onlyFor == m_currentTarget);
}

int CFaultyWriter::CreateTemporary(const std::filesystem::path& directory, std::string_view prefix,
                                   std::filesystem::path& created) {
    const std::lock_guard lock(m_lock);
    // The prefix is "." + target name + ".tmp.".
    m_currentTarget = std::string(prefix.substr(1, prefix.size() - 6));
    // Reset for each new temporary file, so every failing write sequence starts again with a half
    // write.
    m_wroteHalf = false;
    if (Fails(EFaultStep::Create)) {
        errno = EACCES;
        return -1;
    }
    return CPosixFileWriter::CreateTemporary(directory, prefix, created);
}

ssize_t CFaultyWriter::Write(int fd, const char* data, size_t size) {
    const std::lock_guard lock(m_lock);
    if (Fails(EFaultStep::Write)) {
        // The first failing call writes half the buffer and reports a short write, and the
        // following call for the rest fails with ENOSPC; a one-byte write fails at once.
        if (!m_wroteHalf && size > 1) {
            m_wroteHalf = true;
            return CPosixFileWriter::Write(fd, data, size / 2);
        }
        errno = ENOSPC;
        return -1;
    }
    return CPosixFileWriter::Write(fd, data, size);
}

bool CFaultyWriter::Sync(int fd) {
    const std::lock_guard lock(m_lock);
    if (Fails(EFaultStep::Sync)) {
        errno = EIO;
        return false;
    }
    return CPosixFileWriter::Sync(fd);
}

bool CFaultyWriter::Close(int fd) {
    const std::lock_guard lock(m_lock);
    // The descriptor is closed before the simulated failure is reported, so the fault does not
    // leave it open.
    const bool closed = CPosixFileWriter::Close(fd);
    if (Fails(EFaultStep::Close)) {
        errno = EIO;
        return false;
    }
    return closed;
}

bool CFaultyWriter::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
    const std::lock_guard lock(m_lock);
    if (Fails(EFaultStep::Rename)) {
        errno = EXDEV;
        return false;
    }
    const bool renamed = CPosixFileWriter::Rename(from, to);
    // Only successful renames are recorded, by target file name, for Renamed().
    if (renamed) {
        m_renamed.push_back(to.filename().string());
    }
    return renamed;
}

bool CFaultyWriter::SyncDirectory(const std::filesystem::path& directory) {
    const std::lock_guard lock(m_lock);
    if (Fails(EFaultStep::SyncDirectory)) {
        errno = EIO;
        return false;
    }
    return CPosixFileWriter::SyncDirectory(directory);
}

}  // namespace orvex::test
