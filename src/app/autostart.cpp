/*
 * Turns the program's autostart on and off by writing or removing a desktop entry in the user's
 * autostart folder. ForProgram finds a template beside the program or under ../share/orvex, and
 * takes the entry path from XDG_CONFIG_HOME or HOME. Enable reads the template, puts an Exec line
 * for the program with a --hidden argument into it, and replaces the entry through a synced
 * temporary file and a rename. Disable removes the entry, and IsEnabled only checks that the entry
 * exists as a regular file. The tray action calls these and then shows the state on disk.
 */
#include "app/autostart.h"

#include <QAction>
#include <QMenu>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "platform/trace.h"
#include "ui/main_wnd.h"

namespace orvex {
namespace {

// A template is a few lines; anything larger is not ours.
constexpr std::streamsize kMaxTemplateSize = 64 * 1024;

// The Exec value for `program` by the desktop entry rules: a path of plain characters as it
// is, any other in double quotes with ", `, $ and \ escaped, then every \ doubled for the
// string type and % doubled for field codes.
std::optional<std::string> ExecValue(const std::filesystem::path& program) {
    const std::string path = program.string();
    // A newline would split the key=value line, so such paths are refused, and so is an empty
    // path.
    if (path.empty() || path.find_first_of("\n\r") != std::string::npos) {
        return std::nullopt;
    }
    // Plain means every character is in the set that needs no quoting.
    bool plain = true;
    for (const char c : path) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '/' || c == '.' || c == '_' || c == '-' ||
                          c == '+';
        plain = plain && safe;
    }
    std::string argument;
    if (plain) {
        argument = path;
    } else {
        // Example: /opt/my app/orvex becomes "/opt/my app/orvex". A $ in the path gets \$ here,
        // and the loop below doubles that backslash to \\$.
        argument = "\"";
        for (const char c : path) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') {
                argument += '\\';
            }
            argument += c;
        }
        argument += '"';
    }
    std::string value;
    // This second pass escapes the quoted argument for the string type. Example: /a%b/x is not
    // plain, so it is quoted, and the % is then doubled, giving "/a%%b/x" --hidden.
    for (const char c : argument) {
        if (c == '\\') {
            value += "\\\\";
        } else if (c == '%') {
            value += "%%";
        } else {
            value += c;
        }
    }
    // --hidden goes after the quoting, so it stays a separate argument.
    return value + " --hidden";
}

std::optional<std::string> ReadTemplate(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // One byte past the limit is read, so a file of exactly 64 KiB passes while any larger file
    // gives a gcount above kMaxTemplateSize.
    std::string text(static_cast<size_t>(kMaxTemplateSize) + 1, '\0');
    in.read(text.data(), kMaxTemplateSize + 1);
    if (in.bad() || in.gcount() > kMaxTemplateSize) {
        return std::nullopt;
    }
    // A short read that hits the end of the file sets failbit and not badbit, so it is accepted.
    // Only the bytes actually read are kept.
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

// Replaces `path` with `text`: a new file in the same folder, synced and renamed over it.
bool ReplaceFile(const std::filesystem::path& path, const std::string& text, IFileWriter& writer) {
    const std::filesystem::path directory = path.parent_path();
    std::filesystem::path temporary;
    // The temporary gets a hidden name built from the entry's name, in the same folder as the
    // entry.
    const int fd =
        writer.CreateTemporary(directory, "." + path.filename().string() + ".", temporary);
    if (fd < 0) {
        return false;
    }
    bool written = true;
    // The loop keeps going through short writes. A result of zero or below stops it and counts as
    // a failure.
    for (size_t done = 0; written && done < text.size();) {
        const ssize_t n = writer.Write(fd, text.data() + done, text.size() - done);
        written = n > 0;
        done += written ? static_cast<size_t>(n) : 0;
    }
    // The contents are synced before the rename, so the name never refers to unsynced data.
    written = written && writer.Sync(fd);
    const bool closed = writer.Close(fd);
    // On any failure the temporary is removed and the old entry is left as it was.
    if (!written || !closed || !writer.Rename(temporary, path)) {
        writer.Remove(temporary);
        return false;
    }
    // The directory sync makes the rename durable, and its result is the function's result.
    return writer.SyncDirectory(directory);
}

}  // namespace

CAutostart::CAutostart(std::filesystem::path entry, std::filesystem::path templateFile,
                       std::filesystem::path program)
    : m_entry(std::move(entry)),
      m_template(std::move(templateFile)),
      m_program(std::move(program)) {}

// The template beside the program is tried first. Otherwise the path is ../share/orvex, taken
// relative to the program's folder and normalised, so /usr/bin/orvex falls back to
// /usr/share/orvex. The fallback is not checked here; Enable returns NoTemplate if it cannot be
// read.
CAutostart CAutostart::ForProgram(const std::filesystem::path& program) {
    const std::filesystem::path folder = program.parent_path();
    std::filesystem::path templateFile = folder / kAutostartTemplateName;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(templateFile, ec)) {
        templateFile =
            (folder / ".." / "share" / "orvex" / kAutostartTemplateName).lexically_normal();
    }
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // Unset variables become empty strings, which EntryPath treats as absent.
    return CAutostart(EntryPath(config != nullptr ? config : "", home != nullptr ? home : ""),
                      templateFile, program);
}

// The result is empty when neither value is absolute. IsEnabled then reports off, and Enable
// returns NotWritten.
std::filesystem::path CAutostart::EntryPath(std::string_view xdgConfigHome, std::string_view home) {
    // Relative values are to be ignored, as the base-directory rules say.
    std::filesystem::path config;
    if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/') {
        config = std::filesystem::path(xdgConfigHome);
    } else if (!home.empty() && home.front() == '/') {
        config = std::filesystem::path(home) / ".config";
    } else {
        return {};
    }
    return config / "autostart" / kAutostartEntryName;
}

// The template is copied line by line with trailing CRs dropped. Inside [Desktop Entry], the first
// Exec line becomes the program's Exec line and any later Exec lines there are dropped. If the
// section has no Exec line, one is added at the section's end.
std::optional<std::string> CAutostart::EntryText(std::string_view templateText,
                                                 const std::filesystem::path& program) {
    const std::optional<std::string> exec = ExecValue(program);
    if (!exec) {
        return std::nullopt;
    }
    std::istringstream lines{std::string(templateText)};
    std::string line;
    std::string text;
    bool inMain = false;
    bool sawMain = false;
    bool execDone = false;
    // Runs at the next section header and at the end of the text, so the main section always ends
    // up with exactly one Exec line.
    const auto finishMain = [&] {
        if (inMain && !execDone) {
            text += "Exec=" + *exec + "\n";
            execDone = true;
        }
    };
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.starts_with('[')) {
            finishMain();
            inMain = line == "[Desktop Entry]";
            sawMain = sawMain || inMain;
        } else if (inMain && (line.starts_with("Exec=") || line.starts_with("Exec ="))) {
            if (!execDone) {
                text += "Exec=" + *exec + "\n";
                execDone = true;
            }
            continue;
        }
        text += line + "\n";
    }
    finishMain();
    // A template without a [Desktop Entry] section is refused, whatever else it contains.
    if (!sawMain) {
        return std::nullopt;
    }
    return text;
}

bool CAutostart::IsEnabled() const {
    std::error_code ec;
    return !m_entry.empty() && std::filesystem::is_regular_file(m_entry, ec);
}

EAutostartResult CAutostart::Enable() const {
    CPosixFileWriter writer;
    return Enable(writer);
}

EAutostartResult CAutostart::Enable(IFileWriter& writer) const {
    const std::optional<std::string> templateText = ReadTemplate(m_template);
    if (!templateText) {
        TraceF("autostart: template %s not read", m_template.c_str());
        return EAutostartResult::NoTemplate;
    }
    // This check comes before EntryText, so an unusable program path gives BadProgram rather than
    // BadTemplate.
    if (ExecValue(m_program) == std::nullopt) {
        return EAutostartResult::BadProgram;
    }
    const std::optional<std::string> text = EntryText(*templateText, m_program);
    if (!text) {
        TraceF("autostart: template %s is no desktop entry", m_template.c_str());
        return EAutostartResult::BadTemplate;
    }
    std::error_code ec;
    // An empty entry path has nowhere to be written.
    if (m_entry.empty()) {
        return EAutostartResult::NotWritten;
    }
    // The autostart folder may not exist yet. Any failure here shows up in ec.
    std::filesystem::create_directories(m_entry.parent_path(), ec);
    if (ec || !ReplaceFile(m_entry, *text, writer)) {
        TraceF("autostart: %s not written", m_entry.c_str());
        return EAutostartResult::NotWritten;
    }
    return EAutostartResult::Ok;
}

EAutostartResult CAutostart::Disable() const {
    std::error_code ec;
    // Removing an entry that is already gone is not an error. Success is judged by whether an
    // entry remains afterwards.
    std::filesystem::remove(m_entry, ec);
    if (ec || IsEnabled()) {
        TraceF("autostart: %s not removed", m_entry.c_str());
        return EAutostartResult::NotRemoved;
    }
    return EAutostartResult::Ok;
}

void AttachAutostartToTray(CMainWnd& window, const CAutostart& autostart) {
    QAction* action = window.AddTrayEntry(QStringLiteral("tray_autostart"));
    action->setObjectName(QStringLiteral("autostart"));
    action->setChecked(autostart.IsEnabled());
    // The lambda holds a reference to autostart, so autostart must outlive the action.
    QObject::connect(action, &QAction::triggered, action, [action, &autostart](bool on) {
        const EAutostartResult result = on ? autostart.Enable() : autostart.Disable();
        if (result != EAutostartResult::Ok) {
            TraceF("autostart not %s (%d)", on ? "turned on" : "turned off", int(result));
        }
        // The entry shows what is on disk, whatever was asked.
        action->setChecked(autostart.IsEnabled());
    });
    // The desktop's own autostart settings may have changed it meanwhile.
    if (auto* menu = qobject_cast<QMenu*>(action->parent())) {
        // The check mark is refreshed each time the tray menu opens, but only when the action's
        // parent is a QMenu.
        QObject::connect(menu, &QMenu::aboutToShow, action,
                         [action, &autostart] { action->setChecked(autostart.IsEnabled()); });
    }
}

}  // namespace orvex
