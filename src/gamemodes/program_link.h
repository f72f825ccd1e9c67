#pragma once
// The program a game mode is linked to. On this system a program is known by its executable
// (the resolved path, as /proc/PID/exe gives it) and, when it was chosen from the desktop's
// applications, by its desktop entry id ("org.example.Game.desktop"). A window that becomes
// active names the same two things, as far as it can.

#include <string>
#include <string_view>
#include <vector>

#include "gamemodes/game_mode_record.h"

namespace orvex {

struct SProgramIdentity {
    std::string executable;  // absolute path; empty when unknown
    // A desktop entry id or an application id of the window ("org.example.Game", with or
    // without ".desktop"); empty when unknown.
    std::string desktopId;
};

// The file name of a path: the text after its last '/' (empty for a path without one).
std::string ProgramFileName(std::string_view path);

// A desktop entry id without its ".desktop" ending, ASCII letters folded: the form in which
// two ids are compared.
std::string DesktopIdKey(std::string_view id);

// Whether the record links the program: the same executable (after removing "." and ".."
// parts), or the same desktop entry.
bool IsLinkedTo(const SGameModeRecord& record, const SProgramIdentity& program);

// The first record linked to the program, hardware game modes first; -1 when none is.
int FindLinkedGameMode(const std::vector<SGameModeRecord>& records,
                       const SProgramIdentity& program);

// Another record (not at `except`) that links the program `record` links; -1 when none does.
int FindLinkedElsewhere(const std::vector<SGameModeRecord>& records, const SGameModeRecord& record,
                        int except);

}  // namespace orvex
