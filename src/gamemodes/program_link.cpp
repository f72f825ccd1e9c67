/*
 * Matches game-mode records against a program's identity, either by the lexically normalised
 * executable path or by the desktop entry id with its ".desktop" ending removed and ASCII letters
 * folded. The two lookups build on IsLinkedTo, and a record whose appLink is false never matches
 * anything.
 */
#include "gamemodes/program_link.h"

#include <filesystem>

namespace orvex {
namespace {

std::string NormalPath(std::string_view path) {
    if (path.empty()) {
        return {};
    }
    // lexically_normal only rewrites the text, so "/opt/g/../g/run" becomes "/opt/g/run"; symbolic
    // links are not resolved.
    return std::filesystem::path(path).lexically_normal().string();
}

SProgramIdentity IdentityOf(const SGameModeRecord& record) {
    return {record.appPath, record.desktopId};
}

}  // namespace

std::string ProgramFileName(std::string_view path) {
    const size_t slash = path.rfind('/');
    // "/usr/bin/game" gives "game"; "game", which has no slash, gives an empty string.
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(slash + 1));
}

std::string DesktopIdKey(std::string_view id) {
    constexpr std::string_view kEnding = ".desktop";
    // "Org.Example.Game.desktop" and "org.example.game" both give the key "org.example.game".
    if (id.size() >= kEnding.size() && id.substr(id.size() - kEnding.size()) == kEnding) {
        id.remove_suffix(kEnding.size());
    }
    std::string key(id);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return key;
}

bool IsLinkedTo(const SGameModeRecord& record, const SProgramIdentity& program) {
    if (!record.appLink) {
        return false;
    }
    const std::string linked = NormalPath(record.appPath);
    // The empty check keeps a record with no path from matching a program whose path is unknown.
    if (!linked.empty() && linked == NormalPath(program.executable)) {
        return true;
    }
    const std::string entry = DesktopIdKey(record.desktopId);
    return !entry.empty() && entry == DesktopIdKey(program.desktopId);
}

int FindLinkedGameMode(const std::vector<SGameModeRecord>& records,
                       const SProgramIdentity& program) {
    int found = -1;
    for (int i = 0; i < static_cast<int>(records.size()); ++i) {
        const SGameModeRecord& record = records[static_cast<size_t>(i)];
        // A later hardware record replaces an earlier software match but never an earlier hardware
        // one. For [software A, hardware B, hardware C], all linked, the result is 1.
        if (IsLinkedTo(record, program) &&
            (found < 0 || (record.hardware && !records[size_t(found)].hardware))) {
            found = i;
        }
    }
    return found;
}

int FindLinkedElsewhere(const std::vector<SGameModeRecord>& records, const SGameModeRecord& record,
                        int except) {
    if (!record.appLink) {
        return -1;
    }
    // The record's own path and desktop id are matched against every other record, so a clash on
    // either one counts.
    const SProgramIdentity program = IdentityOf(record);
    for (int i = 0; i < static_cast<int>(records.size()); ++i) {
        if (i != except && IsLinkedTo(records[static_cast<size_t>(i)], program)) {
            return i;
        }
    }
    return -1;
}

}  // namespace orvex
