#pragma once
// The two JSON file operations of the system. Every JSON file, whatever its extension, is
// read and written through them.

#include "profiles/file_writer.h"

#include <json/json.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvex {

// Larger files are not ours; reading them would only waste memory.
inline constexpr size_t kMaxJsonFileSize = size_t{64} * 1024 * 1024;
// Deepest nesting the reader accepts; our documents are five levels deep.
inline constexpr int kJsonNestingLimit = 100;

inline constexpr int kJsonWriteOk = 0;
inline constexpr int kJsonWriteFailed = 1;

// Parses a document; the null value when `text` is empty, is not JSON, carries anything
// after the value or nests too deeply. Strings that are not valid UTF-8 come back repaired.
Json::Value ParseJsonText(std::string_view text);

// The file format: jsoncpp's styled (indented) text, whose last line ends with a newline,
// and one more newline. Characters outside ASCII are written as \u escapes, so the file is
// UTF-8 whatever the strings hold. Empty only when formatting itself failed.
std::string FormatJsonText(const Json::Value& value);

// The document in the file at `path`; the null value when the path is empty, missing, not
// a regular file, empty, unreadable, larger than kMaxJsonFileSize or not parsable.
Json::Value readjsonFile(const std::filesystem::path& path);

// Replaces the file at `path` with `value`: the text goes to a new file in the same folder,
// which is synced and renamed over the target, and the folder is synced. Returns
// kJsonWriteOk, or kJsonWriteFailed when any step failed; the previous file is then left
// whole (unless only the final folder sync failed, when the new one is already in place).
int wirtejsonFile(const std::filesystem::path& path, const Json::Value& value);
int wirtejsonFile(const std::filesystem::path& path, const Json::Value& value, IFileWriter& writer);

// Whether `name` is a file name that wirtejsonFile gives its unfinished files.
bool IsTemporaryFileName(std::string_view name);

// Deletes the unfinished files that a killed process left in `directory`. Only for start-up,
// while no other writer can be busy there.
void RemoveStaleTemporaryFiles(const std::filesystem::path& directory);

}  // namespace orvex
