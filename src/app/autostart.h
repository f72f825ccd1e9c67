#pragma once
// Starting ORVEX at login, hidden in the tray: the XDG autostart entry
// ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart, "org.orvex.Orvex.desktop"). Off until
// the user turns it on in the tray menu; on writes the entry from the installed template with
// this executable started with --hidden, off removes it. The entry's presence is the setting,
// so a desktop's own autostart settings and ours never disagree.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "profiles/file_writer.h"

namespace orvex {

class CMainWnd;

inline constexpr char kAutostartEntryName[] = "org.orvex.Orvex.desktop";
inline constexpr char kAutostartTemplateName[] = "org.orvex.Orvex-autostart.desktop";

enum class EAutostartResult {
    Ok,
    NoTemplate,   // the template cannot be read
    BadTemplate,  // the template is no desktop entry
    BadProgram,   // the executable's path cannot be written into an entry
    NotWritten,   // the entry could not be written (or its folder made); the old one stays
    NotRemoved,   // the entry is still there
};

class CAutostart {
  public:
    // `entry`: the file to write; `templateFile`: the installed template; `program`: what the
    // entry starts (absolute).
    CAutostart(std::filesystem::path entry, std::filesystem::path templateFile,
               std::filesystem::path program);

    // For the executable at `program`: the template beside it (a build tree) or installed in
    // ../share/orvex from it, and the entry of this process's environment.
    static CAutostart ForProgram(const std::filesystem::path& program);

    // The entry's place for this environment; empty without a home folder.
    static std::filesystem::path EntryPath(std::string_view xdgConfigHome, std::string_view home);

    bool IsEnabled() const;
    EAutostartResult Enable(IFileWriter& writer) const;
    EAutostartResult Enable() const;
    EAutostartResult Disable() const;

    const std::filesystem::path& Entry() const { return m_entry; }

    // The entry made from a template's text: its Exec line (in the main group) starts
    // `program` with --hidden. None when the text is no desktop entry or the path cannot be
    // quoted (a line break).
    static std::optional<std::string> EntryText(std::string_view templateText,
                                                const std::filesystem::path& program);

  private:
    std::filesystem::path m_entry;
    std::filesystem::path m_template;
    std::filesystem::path m_program;
};

// The checkable "tray_autostart" entry of the window's tray menu, showing and changing
// `autostart`, which must outlive the window.
void AttachAutostartToTray(CMainWnd& window, const CAutostart& autostart);

}  // namespace orvex
