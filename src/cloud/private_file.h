#pragma once
// Replacing a small file that only its owner may read (the login file, the file of secrets,
// the cloud settings): the bytes go to a new file of mode 0600 in the same folder, which is
// synced and renamed over the target. A failed step leaves the previous file whole.

#include <filesystem>
#include <string_view>

#include "profiles/file_writer.h"

namespace orvex {

// Creates the folder when missing. False when any step failed (nothing is left behind).
bool ReplacePrivateFile(const std::filesystem::path& path, std::string_view bytes);
bool ReplacePrivateFile(const std::filesystem::path& path, std::string_view bytes,
                        IFileWriter& writer);

}  // namespace orvex
