/*
 * Resolves the per-user runtime folder from an SRuntimeEnvironment, creates it when missing and
 * checks through a descriptor that the user owns it and that only the user can enter it.
 */
#include "platform/qt/runtime_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/trace.h"

namespace orvex {

SRuntimeEnvironment SRuntimeEnvironment::FromProcess() {
    SRuntimeEnvironment environment;
    // When the variable is unset, the field stays empty; an empty path is not absolute, so the
    // temporary-folder branch is taken.
    if (const char* value = std::getenv("XDG_RUNTIME_DIR")) {
        environment.xdgRuntimeDir = value;
    }
    environment.uid = ::geteuid();
    return environment;
}

std::filesystem::path PrivateRuntimeDir(const SRuntimeEnvironment& environment) {
    const std::filesystem::path xdg(environment.xdgRuntimeDir);
    // Example: with no XDG_RUNTIME_DIR and uid 1000, the folder is /tmp/orvex-1000.
    const std::filesystem::path dir =
        xdg.is_absolute() ? xdg / "orvex"
                          : environment.tmpDir / ("orvex-" + std::to_string(environment.uid));

    // EEXIST is accepted because an existing folder is checked below.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        TraceF("runtime folder %s not created: %s", dir.c_str(), std::strerror(errno));
        return {};
    }
    // Checked through a descriptor of the folder itself, so that nothing can be swapped in
    // between the check and the change of mode.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        TraceF("runtime folder %s not usable: %s", dir.c_str(), std::strerror(errno));
        return {};
    }
    struct stat info {};
    // A folder owned by another uid is refused, whatever its mode.
    bool usable =
        ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == environment.uid;
    // Any group or other permission bit is removed by fchmod; if that fails, the folder is
    // refused.
    if (usable && (info.st_mode & 077) != 0) {
        usable = ::fchmod(fd, 0700) == 0;
    }
    ::close(fd);
    if (!usable) {
        TraceF("runtime folder %s is not a private folder of this user", dir.c_str());
        return {};
    }
    return dir;
}

}  // namespace orvex
