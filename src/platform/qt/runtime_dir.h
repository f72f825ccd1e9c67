#pragma once
// The per-user folder for the instance lock and socket: inside $XDG_RUNTIME_DIR, else a folder
// of our own under /tmp named with the user id. Either way only its owner may enter it.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace orvex {

// What the resolution reads from the process, gathered so that tests can give their own.
struct SRuntimeEnvironment {
    std::string xdgRuntimeDir;  // XDG_RUNTIME_DIR
    std::filesystem::path tmpDir = "/tmp";
    uid_t uid = 0;  // effective user

    static SRuntimeEnvironment FromProcess();
};

// "orvex" inside XDG_RUNTIME_DIR when that is an absolute path, else "orvex-<uid>" inside the
// temporary folder; created with mode 0700 when missing, tightened to 0700 when looser. Empty
// (traced) when it cannot be made private: not a folder, a symbolic link, owned by another user.
std::filesystem::path PrivateRuntimeDir(const SRuntimeEnvironment& environment);

}  // namespace orvex
