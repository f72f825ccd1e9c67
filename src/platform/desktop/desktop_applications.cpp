/*
 * Lists the desktop entries a user can launch and maps each to the absolute executable its Exec
 * line starts. ApplicationFolders gives the user's folder first and then the system folders;
 * ListDesktopApplications walks each one recursively, keeps the first entry found for each id so a
 * user entry overrides or hides a system one, reads the [Desktop Entry] keys, and resolves the
 * command against PATH unless it is a launcher. The result is sorted by name.
 */
#include "platform/desktop/desktop_applications.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace orvex {
namespace {

// A desktop entry larger than this is not one.
constexpr std::uintmax_t kMaxEntrySize = 256 * 1024;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Empty parts are skipped, so "a::b:" gives "a" and "b".
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator)) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    return parts;
}

// Takes the first word of an Exec value: double quotes group blanks and are dropped, a backslash
// inside quotes takes the next byte literally, and leading blanks are skipped. For example
// "/opt/my game/run" --x, with the path in quotes, gives /opt/my game/run.
std::string FirstWord(const std::string& exec) {
    std::string word;
    bool quoted = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && quoted && i + 1 < exec.size()) {
            word += exec[++i];
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (!word.empty()) {
                break;
            }
        } else {
            word += c;
        }
    }
    return word;
}

std::map<std::string, std::string> ReadEntry(const std::filesystem::path& file) {
    std::map<std::string, std::string> keys;
    std::error_code error;
    // On error file_size returns the largest uintmax_t, so either test rejects an unreadable file;
    // an oversized or unreadable entry gives no keys.
    if (std::filesystem::file_size(file, error) > kMaxEntrySize || error) {
        return keys;
    }
    std::ifstream in(file);
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[') {
            // Only keys in the [Desktop Entry] group are read; any other group is skipped until
            // the next header.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const size_t equals = line.find('=');
        // An empty line has no '=' and is skipped before front() is reached; emplace keeps the
        // first value of a repeated key, and a localized key such as Name[de] is a key of its own.
        if (!inEntry || equals == std::string::npos || line.front() == '#') {
            continue;
        }
        std::string key = line.substr(0, equals);
        key.erase(key.find_last_not_of(' ') + 1);
        std::string value = line.substr(equals + 1);
        value.erase(0, value.find_first_not_of(' '));
        keys.emplace(std::move(key), std::move(value));
    }
    return keys;
}

}  // namespace

std::vector<std::filesystem::path> ApplicationFolders() {
    std::vector<std::filesystem::path> folders;
    std::string home = Env("XDG_DATA_HOME");
    // XDG_DATA_HOME falls back to HOME/.local/share and XDG_DATA_DIRS to the default pair; the
    // user folder comes first, which gives it precedence.
    if (home.empty() && !Env("HOME").empty()) {
        home = Env("HOME") + "/.local/share";
    }
    if (!home.empty()) {
        folders.emplace_back(std::filesystem::path(home) / "applications");
    }
    std::string dirs = Env("XDG_DATA_DIRS");
    if (dirs.empty()) {
        dirs = "/usr/local/share:/usr/share";
    }
    for (const std::string& dir : Split(dirs, ':')) {
        folders.emplace_back(std::filesystem::path(dir) / "applications");
    }
    return folders;
}

std::string ExecutableOfExecLine(const std::string& exec, const std::string& path) {
    const std::string command = FirstWord(exec);
    if (command.empty()) {
        return {};
    }
    std::vector<std::filesystem::path> candidates;
    // A command containing a slash is taken as it is and must be absolute; a bare name is tried in
    // each PATH folder in order, and the first regular file found is canonicalized, resolving
    // symlinks.
    if (command.find('/') != std::string::npos) {
        candidates.emplace_back(command);
    } else {
        for (const std::string& dir : Split(path, ':')) {
            candidates.emplace_back(std::filesystem::path(dir) / command);
        }
    }
    for (const std::filesystem::path& candidate : candidates) {
        std::error_code error;
        if (!candidate.is_absolute() || !std::filesystem::is_regular_file(candidate, error)) {
            continue;
        }
        const std::filesystem::path resolved = std::filesystem::canonical(candidate, error);
        if (!error) {
            return resolved.string();
        }
    }
    return {};
}

std::vector<SDesktopApplication> ListDesktopApplications(
    const std::vector<std::filesystem::path>& folders, const std::string& path) {
    std::map<std::string, SDesktopApplication> byId;
    for (const std::filesystem::path& folder : folders) {
        std::error_code error;
        std::filesystem::recursive_directory_iterator it(folder, error);
        for (; !error && it != std::filesystem::recursive_directory_iterator();
             it.increment(error)) {
            const std::filesystem::path& file = it->path();
            if (file.extension() != ".desktop" || !it->is_regular_file(error)) {
                continue;
            }
            // The id of "folder/vendor/app.desktop" is "vendor-app.desktop".
            std::string id = file.lexically_relative(folder).string();
            std::replace(id.begin(), id.end(), '/', '-');
            // The first folder holding an id wins, so later folders cannot replace it.
            if (byId.count(id) != 0) {
                continue;
            }
            const std::map<std::string, std::string> keys = ReadEntry(file);
            const auto value = [&keys](const char* key) {
                const auto found = keys.find(key);
                return found != keys.end() ? found->second : std::string();
            };
            SDesktopApplication application{id, value("Name"), {}};
            if (value("Type") != "Application" || value("NoDisplay") == "true" ||
                value("Hidden") == "true" || application.name.empty()) {
                // An entry hidden in a user folder also hides the system's entry of that id.
                byId.emplace(id, SDesktopApplication{});
                continue;
            }
            // A launcher (flatpak, env, a shell) is not the program: such an entry is known
            // by its id alone, which its windows name.
            const std::string command =
                std::filesystem::path(FirstWord(value("Exec"))).filename().string();
            const bool launcher = keys.count("X-Flatpak") != 0 || command == "flatpak" ||
                                  command == "env" || command == "sh" || command == "bash" ||
                                  command == "snap";
            if (!launcher) {
                application.executable = ExecutableOfExecLine(value("Exec"), path);
            }
            byId.emplace(id, std::move(application));
        }
    }
    std::vector<SDesktopApplication> applications;
    for (auto& [id, application] : byId) {
        // The empty placeholders left by hidden entries are dropped here.
        if (!application.id.empty()) {
            applications.push_back(std::move(application));
        }
    }
    // std::sort is not stable, so entries with equal names may come in any order.
    std::sort(
        applications.begin(), applications.end(),
        [](const SDesktopApplication& a, const SDesktopApplication& b) { return a.name < b.name; });
    return applications;
}

}  // namespace orvex
