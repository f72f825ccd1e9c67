/*
 * Resolves the data and defaults folders from command-line overrides and a snapshot of the process
 * environment. It also creates the data folder on demand and turns item names into paths inside
 * those folders. FromProcess gathers the environment once, and Resolve takes the first non-empty
 * source for each folder. The resulting CStoragePaths hands out a path only for names that pass
 * IsValidDataFileName, and returns an empty path otherwise.
 */
#include "profiles/storage_paths.h"

#include "profiles/identifier.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#ifndef ORVEX_INSTALLED_DEFAULTS_DIR
// A build can define ORVEX_INSTALLED_DEFAULTS_DIR to replace this fallback.
#define ORVEX_INSTALLED_DEFAULTS_DIR "/usr/local/share/orvex/DefaultData"
#endif

namespace orvex {
namespace {

constexpr size_t kMaxExtensionLength = 16;

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string HomeFromPasswordDatabase() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system sets no limit, and 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    // Any lookup failure, or an entry without a home folder, yields an empty string, leaving the
    // home unknown.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 ||
        result == nullptr || result->pw_dir == nullptr) {
        return std::string();
    }
    return result->pw_dir;
}

bool IsDirectory(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

SStorageEnvironment SStorageEnvironment::FromProcess() {
    SStorageEnvironment environment;
    environment.dataDir = EnvironmentValue("ORVEX_DATA_DIR");
    environment.defaultsDir = EnvironmentValue("ORVEX_DEFAULTS_DIR");
    environment.xdgDataHome = EnvironmentValue("XDG_DATA_HOME");
    environment.home = EnvironmentValue("HOME");
    if (environment.home.empty()) {
        environment.home = HomeFromPasswordDatabase();
    }
    std::error_code ec;
    // On error, for example when /proc is not mounted, the executable stays empty and Resolve
    // skips the search beside the executable.
    environment.executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        environment.executable.clear();
    }
    return environment;
}

std::filesystem::path InstalledDefaultsDir() {
    return ORVEX_INSTALLED_DEFAULTS_DIR;
}

CStoragePaths CStoragePaths::Resolve(const SStorageOverrides& overrides,
                                     const SStorageEnvironment& environment) {
    // When every source is empty, the data path stays empty, so EnsureDataDir returns false and
    // DataFile and IdentifierFile return empty paths.
    std::filesystem::path data;
    if (!overrides.dataDir.empty()) {
        data = overrides.dataDir;
    } else if (!environment.dataDir.empty()) {
        data = environment.dataDir;
    } else if (!environment.xdgDataHome.empty() &&
               std::filesystem::path(environment.xdgDataHome).is_absolute()) {
        // A relative XDG_DATA_HOME is invalid and must be ignored.
        data = std::filesystem::path(environment.xdgDataHome) / "ORVEX";
    } else if (!environment.home.empty()) {
        data = std::filesystem::path(environment.home) / ".local" / "share" / "ORVEX";
    }

    std::filesystem::path defaults;
    if (!overrides.defaultsDir.empty()) {
        defaults = overrides.defaultsDir;
    } else if (!environment.defaultsDir.empty()) {
        defaults = environment.defaultsDir;
    } else {
        // Beside the executable in a build tree; bin/../share/orvex when installed under any
        // prefix; else where this build was meant to be installed.
        defaults = InstalledDefaultsDir();
        if (!environment.executable.empty()) {
            const std::filesystem::path bin = environment.executable.parent_path();
            // Example: the executable /opt/x/bin/orvex gives bin /opt/x/bin. The candidates are
            // /opt/x/bin/DefaultData, then /opt/x/share/orvex/DefaultData. The first existing
            // folder wins; if neither exists, the installed folder remains.
            for (const std::filesystem::path& candidate :
                 {bin / "DefaultData", bin.parent_path() / "share" / "orvex" / "DefaultData"}) {
                if (IsDirectory(candidate)) {
                    defaults = candidate;
                    break;
                }
            }
        }
    }
    // lexically_normal folds "." and ".." without touching the filesystem, so "/home/u/./d/../e"
    // becomes "/home/u/e".
    return CStoragePaths(data.lexically_normal(), defaults.lexically_normal());
}

bool CStoragePaths::EnsureDataDir() const {
    if (m_dataDir.empty()) {
        return false;
    }
    std::filesystem::path partial;
    // Builds the path one component at a time and creates each prefix: for "/a/b" it calls mkdir
    // on "/a", then "/a/b". The root, empty trailing parts, "." and ".." are only appended. Only
    // newly created folders get mode 0700.
    for (const std::filesystem::path& part : m_dataDir) {
        partial /= part;
        if (part.empty() || part == partial.root_path() || part == "." || part == "..") {
            continue;
        }
        // EEXIST is accepted even when a file holds that name, so the final IsDirectory check is
        // what reports something other than a folder in the way.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return IsDirectory(m_dataDir);
}

std::filesystem::path CStoragePaths::DataFile(std::string_view name) const {
    if (m_dataDir.empty() || !IsValidDataFileName(name)) {
        return {};
    }
    return m_dataDir / std::string(name);
}

std::filesystem::path CStoragePaths::DefaultsFile(std::string_view name) const {
    if (m_defaultsDir.empty() || !IsValidDataFileName(name)) {
        return {};
    }
    return m_defaultsDir / std::string(name);
}

std::filesystem::path CStoragePaths::IdentifierFile(std::string_view identifier,
                                                    std::string_view extension) const {
    // The extension must start with '.' and have at least one more character. DataFile then checks
    // the joined name again, so identifier "ab" with ".tar.gz" gives "ab.tar.gz", which is
    // refused.
    if (!IsValidIdentifier(identifier) || extension.size() < 2 || extension.front() != '.') {
        return {};
    }
    std::string name(identifier);
    name += extension;
    return DataFile(name);
}

bool IsValidDataFileName(std::string_view name) {
    // Splits at the first dot: "talmo_gm.config" gives the identifier "talmo_gm" and the extension
    // "config". Without a dot, substr(0, npos) is the whole name.
    const size_t dot = name.find('.');
    if (!IsValidIdentifier(name.substr(0, dot))) {
        return false;
    }
    if (dot == std::string_view::npos) {
        return true;
    }
    const std::string_view extension = name.substr(dot + 1);
    // Example: "a." has an empty extension and is refused; an extension of 17 characters is
    // refused too.
    if (extension.empty() || extension.size() > kMaxExtensionLength) {
        return false;
    }
    for (const char c : extension) {
        // Only ASCII letters and digits are accepted here, so a second dot or a '/' in the
        // extension makes the name invalid.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!ok) {
            return false;
        }
    }
    return true;
}

}  // namespace orvex
