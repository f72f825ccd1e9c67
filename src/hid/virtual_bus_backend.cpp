// Host side of the virtual HID bus (docs/virtual-hid-bus.md): a directory of <name>.json
// descriptions beside <name>.sock seqpacket sockets, one report per datagram.

#include <dirent.h>
#include <fcntl.h>
#include <json/json.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <optional>

#include "hid/change_watch.h"
#include "hid/fd_io.h"
#include "hid/hid_backend.h"
#include "platform/trace.h"

namespace orvex::hid {
namespace {

// ReadSmallFile checks the running total against this cap before each append, so a sidecar larger
// than 1 MiB, or one that grows past it while being read, is rejected rather than cut short.
constexpr size_t kMaxJsonBytes = 1 << 20;
// ConnectTo sets this as SO_SNDTIMEO on the new socket, split as 2000 / 1000 = 2 s and (2000 %
// 1000) * 1000 = 0 µs.
constexpr int kConnectTimeoutMs = 2000;

// Only ASCII letters, digits, underscore, dot and hyphen pass, so no slash can enter the paths
// built from a name; the empty name fails.
bool IsBusName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.' || c == '-';
    });
}

// O_NONBLOCK keeps open from hanging on a FIFO placed under the name, and the fstat check then
// turns away that and every other file that is not regular.
bool ReadSmallFile(const std::string& file, std::string* text) {
    CUniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.Valid()) {
        return false;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    // The output is cleared only once open and fstat succeed; after a later failure it may hold
    // part of the file, which callers discard along with the false result.
    text->clear();
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // End of file is taken from read returning 0, not from st_size, so a file whose size
        // changes while it is read is still read to its end within the limit.
        if (n == 0) {
            return true;
        }
        // With 1048000 bytes already held, a further 4096-byte chunk gives 1052096 > 1048576, and
        // the read fails without appending.
        if (text->size() + static_cast<size_t>(n) > kMaxJsonBytes) {
            return false;
        }
        text->append(chunk, static_cast<size_t>(n));
    }
}

// Decodes two hex digits of either case per byte, high digit first: "0a1F" gives {0x0A, 0x1F}.
bool HexToBytes(std::string_view hex, std::vector<uint8_t>* bytes) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    // Rejecting odd lengths first keeps hex[i + 1] inside the string on every pass of the loop.
    if (hex.size() % 2 != 0) {
        return false;
    }
    bytes->clear();
    bytes->reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]);
        const int lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        // Shift binds tighter than |, so 'a' and '5' give 10 << 4 | 5 = 0xA5.
        bytes->push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return true;
}

// A missing key reads as a null value and fails isUInt, as do strings and negative numbers; values
// above 0xFFFF fail too, so every field read this way is required.
bool ReadUInt16(const Json::Value& root, const char* key, uint16_t* out) {
    const Json::Value& v = root[key];
    if (!v.isUInt() || v.asUInt() > 0xFFFF) {
        return false;
    }
    *out = static_cast<uint16_t>(v.asUInt());
    return true;
}

// name is the sidecar's base name, used to find the .sock beside it; path comes from the JSON and
// is what callers enumerate and open by.
struct BusEntry {
    std::string name;  // without extension
    std::string path;
    InterfaceInfo info;
};

// The description in <name>.json, or nothing when it does not parse or lacks a field.
std::optional<BusEntry> LoadEntry(const std::string& directory, const std::string& name) {
    std::string text;
    // A missing, non-regular or oversized sidecar yields nothing here, before any parsing.
    if (!ReadSmallFile(directory + "/" + name + ".json", &text)) {
        return std::nullopt;
    }
    // jsoncpp may throw on hostile input; nothing of it passes this point.
    try {
        Json::CharReaderBuilder builder;
        builder["collectComments"] = false;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value root;
        std::string errors;
        if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) ||
            !root.isObject()) {
            return std::nullopt;
        }
        BusEntry entry;
        entry.name = name;
        const Json::Value& path = root["path"];
        const Json::Value& descriptor = root["report_descriptor"];
        // path must be a non-empty string; the descriptor only needs to be a string here, its hex
        // content being checked by HexToBytes below.
        if (!path.isString() || path.asString().empty() || !descriptor.isString()) {
            return std::nullopt;
        }
        entry.path = path.asString();
        InterfaceInfo& info = entry.info;
        uint16_t usagePage = 0;
        uint16_t usage = 0;
        uint16_t input = 0;
        uint16_t output = 0;
        uint16_t feature = 0;
        // The chain stops at the first field that is missing or out of range. The usage, usage
        // page and report lengths are taken as the sidecar states them, not derived from the
        // descriptor.
        if (!ReadUInt16(root, "vendor_id", &info.attributes.vendorId) ||
            !ReadUInt16(root, "product_id", &info.attributes.productId) ||
            !ReadUInt16(root, "version", &info.attributes.versionNumber) ||
            !ReadUInt16(root, "usage_page", &usagePage) || !ReadUInt16(root, "usage", &usage) ||
            !ReadUInt16(root, "input_report_length", &input) ||
            !ReadUInt16(root, "output_report_length", &output) ||
            !ReadUInt16(root, "feature_report_length", &feature) ||
            !HexToBytes(descriptor.asString(), &info.reportDescriptor)) {
            return std::nullopt;
        }
        info.collectionIndex = 0;
        info.usagePage = usagePage;
        info.usage = usage;
        info.inputReportByteLength = input;
        info.outputReportByteLength = output;
        info.featureReportByteLength = feature;
        return entry;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// What identifies one version of a sidecar without reading it.
struct SFileStamp {
    // Device and inode change when the file is replaced through a rename; size and the nanosecond
    // modification time change on a rewrite in place, so a difference in any of them makes List
    // read the sidecar again.
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const SFileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

// stat follows symbolic links, so a linked sidecar is stamped by its target; a name that is not a
// regular file yields nothing and List skips it.
std::optional<SFileStamp> StampOf(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return SFileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// The sidecars read so far, by name and stamp: a listing reads only what changed.
class CSidecarCache {
  public:
    // Every described interface whose socket exists, in byte order of the names. Nothing (and
    // false) when the directory cannot be read; a directory that does not exist is an empty
    // bus.
    bool List(const std::string& directory, std::vector<BusEntry>* entries) {
        entries->clear();
        // The deleter closes the directory on every return path.
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), &::closedir);
        if (!dir) {
            m_entries.clear();
            // A missing directory (ENOENT) is success with an empty bus; any other error, such as
            // EACCES, fails. The cache is dropped in both cases.
            return errno == ENOENT;
        }
        std::vector<std::string> names;
        constexpr std::string_view kJson = ".json";
        while (const dirent* e = ::readdir(dir.get())) {
            const std::string_view file = e->d_name;
            // "pad.json" gives the name "pad"; a bare ".json" and the "." and ".." entries are
            // skipped here, and IsBusName filters what remains.
            if (file.size() <= kJson.size() || !file.ends_with(kJson)) {
                continue;
            }
            const std::string_view name = file.substr(0, file.size() - kJson.size());
            if (IsBusName(name)) {
                names.emplace_back(name);
            }
        }
        // The sort fixes the order of the result whatever order readdir returns.
        std::sort(names.begin(), names.end());
        // kept is rebuilt from the names present now, so sidecars or sockets that vanished drop
        // out of the cache when it replaces m_entries below.
        std::map<std::string, SCached> kept;
        for (const std::string& name : names) {
            if (!IsSocket(directory + "/" + name + ".sock")) {
                continue;
            }
            const std::optional<SFileStamp> stamp = StampOf(directory + "/" + name + ".json");
            if (!stamp) {
                continue;
            }
            const auto cached = m_entries.find(name);
            SCached entry;
            // An unchanged stamp reuses the parsed entry, moved out of the old map that is
            // discarded below. A sidecar that failed to parse is cached too, with no entry, so it
            // is not read again until its stamp changes.
            if (cached != m_entries.end() && cached->second.stamp == *stamp) {
                entry = std::move(cached->second);
            } else {
                entry.stamp = *stamp;
                // The stamp is taken before the read, so if the file changes in between, the
                // stored stamp is the older one and the next listing reads the sidecar again.
                entry.entry = LoadEntry(directory, name);
            }
            if (entry.entry) {
                entries->push_back(*entry.entry);
            }
            kept.emplace(name, std::move(entry));
        }
        m_entries = std::move(kept);
        return true;
    }

    // The entry last listed for `path`, its sidecar unchanged since; nothing when the path
    // is not on the bus (any more).
    std::optional<BusEntry> Find(const std::string& directory, const std::string& path) {
        // The cached entries are scanned in name order for the path, and only that sidecar is
        // stamped again; an unchanged stamp returns it without listing the directory.
        for (const auto& [name, cached] : m_entries) {
            if (cached.entry && cached.entry->path == path) {
                const std::optional<SFileStamp> stamp = StampOf(directory + "/" + name + ".json");
                if (stamp && *stamp == cached.stamp) {
                    return cached.entry;
                }
                // The first cached match decides; a changed or vanished sidecar falls through to a
                // full listing that refreshes the cache.
                break;  // changed: list again
            }
        }
        // Also reached when no cached entry has the path, so a sidecar added since the last
        // listing is found without a separate Enumerate.
        std::vector<BusEntry> entries;
        if (!List(directory, &entries)) {
            return std::nullopt;
        }
        for (BusEntry& e : entries) {
            if (e.path == path) {
                return std::move(e);
            }
        }
        return std::nullopt;
    }

  private:
    static bool IsSocket(const std::string& file) {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    }

    struct SCached {
        SFileStamp stamp;
        std::optional<BusEntry> entry;  // none: the sidecar does not describe an interface
    };
    // Keyed by sidecar base name; std::map keeps the names in order, which the scan in Find
    // follows.
    std::map<std::string, SCached> m_entries;
};

// Connects to <directory>/<name>.sock. A socket path too long for sockaddr_un is reached
// through the directory's descriptor instead.
CUniqueFd ConnectTo(const std::string& directory, const std::string& name) {
    // SOCK_SEQPACKET keeps message boundaries, so each send carries one report and each recv
    // returns one.
    CUniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) {
        return {};
    }
    // A device whose backlog is full must not hold the caller for ever.
    timeval limit{kConnectTimeoutMs / 1000, (kConnectTimeoutMs % 1000) * 1000};
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string target = directory + "/" + name + ".sock";
    CUniqueFd dirFd;
    // The comparison counts the terminating NUL, so a path whose length equals the size of
    // sun_path is already too long.
    if (target.size() >= sizeof address.sun_path) {
        // O_PATH opens the directory only as a handle; /proc/self/fd/<n> then stands in for its
        // full path, leaving only the base name to make the address long. dirFd lives until the
        // function returns, past the connect.
        dirFd = CUniqueFd(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!dirFd.Valid()) {
            return {};
        }
        target = "/proc/self/fd/" + std::to_string(dirFd.Get()) + "/" + name + ".sock";
        if (target.size() >= sizeof address.sun_path) {
            return {};
        }
    }
    // The terminating NUL is copied too; the checks above leave room for it.
    std::memcpy(address.sun_path, target.c_str(), target.size() + 1);
    int rc;
    do {
        rc = ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        return {};
    }
    return fd;
}

class CVirtualConnection final : public IHidConnection {
  public:
    CVirtualConnection(CUniqueFd fd, InterfaceInfo info, const OpenOptions& options)
        : m_io(std::move(fd)), m_info(std::move(info)), m_options(options) {}

    bool Valid() const { return m_io.Valid(); }

    const InterfaceInfo& Info() const override { return m_info; }

    bool Read(uint8_t* buffer, size_t length, int timeoutMs, size_t* transferred) override {
        if (transferred != nullptr) {
            *transferred = 0;
        }
        // Reading needs a connection opened for reading and a non-empty buffer.
        if (!m_options.read || buffer == nullptr || length == 0) {
            return false;
        }
        // One blocking receive with the time-out set on the socket: a command round trip then
        // costs no poll. Abort shuts the socket down, which ends the wait at once.
        if (m_io.Aborted() || !SetReceiveTimeout(timeoutMs)) {
            return false;
        }
        for (;;) {
            // MSG_TRUNC: the datagram's full size comes back; the rest of a long one is dropped.
            const ssize_t n = ::recv(m_io.Get(), buffer, length, MSG_TRUNC);
            // Checked after recv as well, so a receive ended by Abort fails whatever recv
            // returned.
            if (m_io.Aborted()) {
                return false;
            }
            // With MSG_TRUNC, n can exceed length: a 70-byte report received into a 64-byte buffer
            // succeeds with 64 transferred, and the last 6 bytes are lost.
            if (n > 0) {
                if (transferred != nullptr) {
                    *transferred = std::min(static_cast<size_t>(n), length);
                }
                return true;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return false;  // time-out, error, or 0: the device hung up
        }
    }

    bool Write(const uint8_t* buffer, size_t length, int timeoutMs, size_t* transferred) override {
        if (transferred != nullptr) {
            *transferred = 0;
        }
        if (!m_options.write || buffer == nullptr || length == 0) {
            return false;
        }
        // The send itself never blocks; waiting for POLLOUT within timeoutMs is left to
        // m_io.Transfer, which a transient error answers with Again.
        const bool ok = m_io.Transfer(POLLOUT, timeoutMs, [&] {
            // MSG_NOSIGNAL makes a peer that hung up an EPIPE error instead of raising SIGPIPE in
            // the process.
            const ssize_t n = ::send(m_io.Get(), buffer, length, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n >= 0) {
                // Any count other than length is a failure, so success means the whole report went
                // out, and transferred is then set to length.
                return static_cast<size_t>(n) == length ? Attempt::Done : Attempt::Failed;
            }
            return ErrnoIsTransient() ? Attempt::Again : Attempt::Failed;
        });
        if (ok && transferred != nullptr) {
            *transferred = length;
        }
        return ok;
    }

    // m_io is marked first, so a Read woken by the shutdown finds Aborted set and fails.
    void Abort() override {
        m_io.Abort();
        ::shutdown(m_io.Get(), SHUT_RDWR);
    }

  private:
    // The socket option is set only when the time-out differs from the last one set, so repeated
    // reads with one time-out make no extra system call; the initial -2 forces the first call to
    // set it.
    bool SetReceiveTimeout(int timeoutMs) {
        if (timeoutMs == m_receiveTimeoutMs.load()) {
            return true;
        }
        // Negative time-outs leave tv at zero: -1 gives {0, 0}, no limit; 0 gives 1 µs; 1500 gives
        // {1 s, 500000 µs}.
        timeval tv{};  // zero: wait without limit
        if (timeoutMs > 0) {
            tv.tv_sec = timeoutMs / 1000;
            tv.tv_usec = (timeoutMs % 1000) * 1000;
        } else if (timeoutMs == 0) {
            tv.tv_usec = 1;  // a zero time-out still means "do not wait"
        }
        if (::setsockopt(m_io.Get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
            return false;
        }
        // Stored only after setsockopt succeeds, so a failed attempt is tried again on the next
        // Read.
        m_receiveTimeoutMs.store(timeoutMs);
        return true;
    }

    CAbortableFd m_io;
    std::atomic<int> m_receiveTimeoutMs{-2};  // nothing set yet
    const InterfaceInfo m_info;
    const OpenOptions m_options;
};

class CVirtualBusBackend final : public IHidBackend {
  public:
    explicit CVirtualBusBackend(std::string directory) : m_directory(std::move(directory)) {}

    bool Enumerate(std::vector<std::string>& paths) override {
        paths.clear();
        std::vector<BusEntry> entries;
        {
            // Only the listing runs under the lock; the paths are moved out after it is released.
            const std::lock_guard lock(m_cacheLock);
            if (!m_cache.List(m_directory, &entries)) {
                return false;
            }
        }
        for (BusEntry& e : entries) {
            paths.push_back(std::move(e.path));
        }
        return true;
    }

    std::unique_ptr<IHidConnection> Open(const std::string& path,
                                         const OpenOptions& options) override {
        // Find may list the directory again, so a path from an earlier Enumerate opens with the
        // sidecar's current description.
        std::optional<BusEntry> entry = Find(path);
        if (!entry) {
            return nullptr;
        }
        // The socket is found by the sidecar's base name, not by the device path.
        CUniqueFd fd = ConnectTo(m_directory, entry->name);
        if (!fd.Valid()) {
            TraceF("hid bus: cannot connect to %s: %s", entry->name.c_str(), std::strerror(errno));
            return nullptr;
        }
        auto connection =
            std::make_unique<CVirtualConnection>(std::move(fd), std::move(entry->info), options);
        if (!connection->Valid()) {
            return nullptr;
        }
        return connection;
    }

    bool Exists(const std::string& path) override {
        const std::optional<BusEntry> entry = Find(path);
        // Existence needs both a described path and a socket that accepts a connection now; the
        // connection made for the test is not kept.
        return entry && ConnectTo(m_directory, entry->name).Valid();
    }

    std::unique_ptr<IHidChangeWatch> WatchChanges() override {
        // Sidecars and sockets make the interfaces; light files and temporary files do not.
        return MakeFolderWatch(m_directory, [](std::string_view name) {
            // The filter sees bare file names; changes to any other file in the directory are not
            // reported.
            return name.ends_with(".json") || name.ends_with(".sock");
        });
    }

  private:
    // Every cache access goes through m_cacheLock, because both List and Find rewrite the cache.
    std::optional<BusEntry> Find(const std::string& path) {
        const std::lock_guard lock(m_cacheLock);
        return m_cache.Find(m_directory, path);
    }

    const std::string m_directory;
    // Discovery lists and probes on its thread while device objects open on others.
    std::mutex m_cacheLock;
    CSidecarCache m_cache;
};

}  // namespace

// Each call makes an independent backend with its own cache and lock.
std::shared_ptr<IHidBackend> MakeVirtualBusBackend(const std::string& busDirectory) {
    return std::make_shared<CVirtualBusBackend>(busDirectory);
}

}  // namespace orvex::hid
