/*
 * Replaces a file by writing the bytes to a temporary file beside it through an IFileWriter,
 * syncing and closing it, renaming it over the target and syncing the folder. The overload without
 * a writer uses CPosixFileWriter.
 */
#include "cloud/private_file.h"

#include <string>

namespace orvex {

bool ReplacePrivateFile(const std::filesystem::path& path, std::string_view bytes) {
    CPosixFileWriter writer;
    return ReplacePrivateFile(path, bytes, writer);
}

bool ReplacePrivateFile(const std::filesystem::path& path, std::string_view bytes,
                        IFileWriter& writer) {
    // A path without a file name, such as one ending in "/", fails at once.
    if (!path.has_filename()) {
        return false;
    }
    // A bare file name is placed in the current folder.
    const auto folder =
        path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    std::error_code code;
    // The error is ignored here; a folder that still does not exist makes CreateTemporary fail
    // below.
    std::filesystem::create_directories(folder, code);
    std::filesystem::path temporary;
    // The writer's temporary files are readable by their owner only, and the rename keeps that.
    const int fd = writer.CreateTemporary(folder, "." + path.filename().string(), temporary);
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    // Loops because a write may take only part of the bytes. A count of 0 or less stops the loop
    // and fails.
    while (ok && !bytes.empty()) {
        const ssize_t count = writer.Write(fd, bytes.data(), bytes.size());
        ok = count > 0;
        bytes.remove_prefix(ok ? static_cast<std::size_t>(count) : 0);
    }
    // Sync and Close run even after a failed write, so the descriptor is always closed before the
    // temporary is removed.
    ok = writer.Sync(fd) && ok;
    ok = writer.Close(fd) && ok;
    if (!ok || !writer.Rename(temporary, path) || !writer.SyncDirectory(folder)) {
        writer.Remove(temporary);
        return false;
    }
    return true;
}

}  // namespace orvex
