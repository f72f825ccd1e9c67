#pragma once
// Where the system keeps its files: the data folder (the user's settings, game modes,
// macros, animations) and the defaults folder (templates and first-run seeds, read only).
// The folder set is resolved once at start-up and handed to whoever needs it.

#include <filesystem>
#include <string>
#include <string_view>

namespace orvex {

// Folders given on the command line; an empty path is not given.
struct SStorageOverrides {
    std::filesystem::path dataDir;
    std::filesystem::path defaultsDir;
};

// What the resolution reads from the process, gathered in one place so that tests can
// give their own.
struct SStorageEnvironment {
    std::string dataDir;               // ORVEX_DATA_DIR
    std::string defaultsDir;           // ORVEX_DEFAULTS_DIR
    std::string xdgDataHome;           // XDG_DATA_HOME
    std::string home;                  // HOME, else the password database
    std::filesystem::path executable;  // /proc/self/exe

    static SStorageEnvironment FromProcess();
};

// The installed defaults folder, used when none lies beside the executable.
std::filesystem::path InstalledDefaultsDir();

class CStoragePaths {
  public:
    CStoragePaths() = default;
    CStoragePaths(std::filesystem::path dataDir, std::filesystem::path defaultsDir)
        : m_dataDir(std::move(dataDir)), m_defaultsDir(std::move(defaultsDir)) {}

    // Data folder: option, ORVEX_DATA_DIR, $XDG_DATA_HOME/ORVEX (an absolute XDG_DATA_HOME
    // only), ~/.local/share/ORVEX. Defaults folder: option, ORVEX_DEFAULTS_DIR, DefaultData
    // beside the executable when that folder exists, the installed defaults folder.
    static CStoragePaths Resolve(const SStorageOverrides& overrides,
                                 const SStorageEnvironment& environment);

    const std::filesystem::path& DataDir() const { return m_dataDir; }
    const std::filesystem::path& DefaultsDir() const { return m_defaultsDir; }

    // Creates the data folder and its missing parents, mode 0700. False when it cannot be
    // created or something other than a folder is in the way.
    bool EnsureDataDir() const;

    // The file `name` (an identifier and an optional extension such as "talmo_gm.config")
    // in the data or defaults folder; an empty path when `name` is of any other shape.
    std::filesystem::path DataFile(std::string_view name) const;
    std::filesystem::path DefaultsFile(std::string_view name) const;

    // The data-folder file of a stored item: identifier + extension (".json", ".mac",
    // ".light"). An empty path, which every file operation treats as a missing file, when
    // the identifier or the extension is not of the safe shape.
    std::filesystem::path IdentifierFile(std::string_view identifier,
                                         std::string_view extension) const;

  private:
    std::filesystem::path m_dataDir;
    std::filesystem::path m_defaultsDir;
};

// Identifier, then optionally '.' and 1 to 16 letters or digits.
bool IsValidDataFileName(std::string_view name);

}  // namespace orvex
