#include "profiles/json_file.h"

#include "platform/trace.h"
#include "profiles/json_value.h"
#include "profiles/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

namespace orvex {
namespace {

constexpr std::string_view kTemporaryMarker = ".tmp.";
constexpr size_t kTemporarySuffixLength = 6;  // the random part mkostemp fills in
constexpr size_t kMaxPrefixNameLength = 200;  // keeps the temporary name below NAME_MAX

class CDescriptor {
  public:
    explicit CDescriptor(int fd) : m_fd(fd) {}
    ~CDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    int Get() const { return m_fd; }

  private:
    int m_fd;
};

// Reads the whole regular file at `path` into `text`; false when it cannot.
bool ReadWholeFile(const std::filesystem::path& path, std::string& text) {
    // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
    CDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    TraceF("readjsonFile 错误吗：：%d", fd.Get() < 0 ? errno : 0);
    if (fd.Get() < 0) {
        return false;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<unsigned long long>(info.st_size) > kMaxJsonFileSize) {
        return false;
    }
    text.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    for (;;) {
        if (done == text.size()) {
            // The file may have grown since fstat; keep reading in steps until the end.
            if (text.size() >= kMaxJsonFileSize) {
                char probe = 0;
                ssize_t n = 0;
                do {
                    n = ::read(fd.Get(), &probe, 1);
                } while (n < 0 && errno == EINTR);
                return n == 0;
            }
            text.resize(std::min(kMaxJsonFileSize, text.size() + 4096));
        }
        const ssize_t n = ::read(fd.Get(), text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            text.resize(done);
            return true;
        }
        done += static_cast<size_t>(n);
    }
}

// Whether parsing `text` can yield a string that is not valid UTF-8: raw bytes that are not,
// or an escaped surrogate ("\ud800"), which the parser turns into bytes as it stands. Most
// files are clean, and the repair walk over a large document is not free.
bool MayHoldInvalidText(std::string_view text) {
    if (!IsValidUtf8(text)) {
        return true;
    }
    for (size_t pos = text.find("\\u"); pos != std::string_view::npos;
         pos = text.find("\\u", pos + 2)) {
        if (pos + 3 < text.size() && (text[pos + 2] == 'd' || text[pos + 2] == 'D')) {
            const char c = text[pos + 3];
            if ((c >= '8' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
                return true;
            }
        }
    }
    return false;
}

bool WriteAll(IFileWriter& writer, int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = writer.Write(fd, text.data(), text.size());
        if (n <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

Json::Value ParseJsonText(std::string_view text) {
    if (text.empty()) {
        return Json::Value();
    }
    Json::Value root;
    try {
        Json::CharReaderBuilder builder;
        builder["collectComments"] = false;
        builder["allowComments"] = true;
        builder["failIfExtra"] = true;
        builder["stackLimit"] = kJsonNestingLimit;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::String errors;
        if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
            return Json::Value();
        }
    } catch (...) {
        // jsoncpp throws when the nesting limit is exceeded; to us that is just bad input.
        return Json::Value();
    }
    if (MayHoldInvalidText(text)) {
        RepairStrings(root);
    }
    return root;
}

std::string FormatJsonText(const Json::Value& value) {
    std::string text;
    try {
        // The styled writer is the file format; it escapes everything outside ASCII, so the
        // text is valid UTF-8 whatever the strings in memory hold.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        Json::StyledWriter writer;
        text = writer.write(value);
#pragma GCC diagnostic pop
    } catch (...) {
        return std::string();
    }
    text += '\n';
    return text;
}

Json::Value readjsonFile(const std::filesystem::path& path) {
    if (path.empty()) {
        return Json::Value();
    }
    std::string text;
    if (!ReadWholeFile(path, text) || text.empty()) {
        TraceF("readjsonFile: nothing read from %s", path.c_str());
        return Json::Value();
    }
    return ParseJsonText(text);
}

int wirtejsonFile(const std::filesystem::path& path, const Json::Value& value) {
    CPosixFileWriter writer;
    return wirtejsonFile(path, value, writer);
}

int wirtejsonFile(const std::filesystem::path& path, const Json::Value& value,
                  IFileWriter& writer) {
    if (path.empty() || !path.has_filename()) {
        return kJsonWriteFailed;
    }
    const std::string text = FormatJsonText(value);
    if (text.empty()) {
        return kJsonWriteFailed;
    }
    std::filesystem::path directory = path.parent_path();
    if (directory.empty()) {
        directory = ".";
    }
    const std::string name = path.filename().string();
    std::string prefix;
    prefix.reserve(1 + kMaxPrefixNameLength + kTemporaryMarker.size());
    prefix.push_back('.');
    prefix.append(name, 0, kMaxPrefixNameLength);
    prefix.append(kTemporaryMarker);

    std::filesystem::path temporary;
    const int fd = writer.CreateTemporary(directory, prefix, temporary);
    TraceF("wirtejsonFile 错误吗：：%d", fd < 0 ? errno : 0);
    if (fd < 0) {
        return kJsonWriteFailed;
    }
    const bool written = WriteAll(writer, fd, text) && writer.Sync(fd);
    const bool closed = writer.Close(fd);
    if (!written || !closed || !writer.Rename(temporary, path)) {
        TraceF("wirtejsonFile: %s not replaced", path.c_str());
        writer.Remove(temporary);
        return kJsonWriteFailed;
    }
    if (!writer.SyncDirectory(directory)) {
        TraceF("wirtejsonFile: folder of %s not synced", path.c_str());
        return kJsonWriteFailed;
    }
    return kJsonWriteOk;
}

bool IsTemporaryFileName(std::string_view name) {
    const size_t tail = kTemporaryMarker.size() + kTemporarySuffixLength;
    if (name.size() < 1 + tail || name.front() != '.') {
        return false;
    }
    return name.substr(name.size() - tail, kTemporaryMarker.size()) == kTemporaryMarker;
}

void RemoveStaleTemporaryFiles(const std::filesystem::path& directory) {
    std::error_code ec;
    std::filesystem::directory_iterator it(directory, ec);
    const std::filesystem::directory_iterator end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& entry = it->path();
        std::error_code statError;
        if (IsTemporaryFileName(entry.filename().string()) && it->is_regular_file(statError) &&
            !statError) {
            std::error_code removeError;
            std::filesystem::remove(entry, removeError);
        }
    }
}

}  // namespace orvex
