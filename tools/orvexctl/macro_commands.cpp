/*
 * Implements the `macro` and `bind` commands. RunMacroCommand matches the argument pattern and
 * calls one method of a CMacroTool, whose constructor has already loaded the macro store from the
 * data folder. List, Show and Export only read the store. Import adds a macro, writes its events
 * and saves the list. Bind writes a key assignment into the document of the game mode in a device
 * slot. Names from the store or the command line go through Printable before they reach the
 * terminal.
 */
#include "macro_commands.h"
#include "cli_support.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <string>

#include "gamemodes/game_mode_store.h"
#include "macros/assignment_catalogue.h"
#include "macros/key_assignment_editor.h"
#include "macros/macro_recorder.h"
#include "macros/macro_store.h"
#include "profiles/json_file.h"
#include "profiles/json_value.h"
#include "profiles/profile_document.h"
#include "profiles/seeding.h"
#include "profiles/storage.h"

namespace orvex {
namespace {

using cli::kExitFailed;
using cli::kExitOk;
using cli::kExitUsage;

// cli::ParseInteger with an explicit base: Bind uses base 10 for key indexes and slots, base 16
// for packed assignments.
bool ParseLong(std::string_view text, int base, long min, long max, long* value) {
    return cli::ParseInteger(text, min, max, value, base);
}

// The text of a name for the terminal: control characters become '?'.
std::string Printable(std::string_view text) {
    // Only C0 control bytes and DEL become '?', one per byte; bytes from 0x80 up are kept, so
    // multi-byte UTF-8 names print unchanged.
    std::string out(text);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            c = '?';
        }
    }
    return out;
}

class CMacroTool {
  public:
    // m_clock binds to the context's clock when one is given, else to the tool's own system clock.
    // m_systemClock is declared before m_clock and m_store, so it exists when both are
    // initialized. The store is loaded here, before any verb runs.
    explicit CMacroTool(const SMacroCommandContext& context)
        : m_context(context),
          m_storage(context.paths),
          m_clock(context.clock != nullptr ? *context.clock : m_systemClock),
          m_store(m_storage, m_clock) {
        m_store.Load();
    }

    int List();
    int Show(std::string_view name);
    int Import(std::string_view file);
    int Export(std::string_view name);
    int Bind(int slot, std::string_view key, std::string_view assignment);

  private:
    cli::CReporter Report() const { return {m_context.out, m_context.err}; }
    // Reports a store refusal in words through Report().Fail and returns its result as the exit
    // code.
    int Refused(EMacroResult result) {
        return Report().Fail("%s", std::string(MacroResultText(result)).c_str());
    }
    // Reports a missing macro itself, with the name made printable; on success *number is the
    // macro's index in the list.
    bool Find(std::string_view name, size_t* number) {
        const auto found = m_store.FindByName(name);
        if (!found) {
            Report().Fail("there is no macro named \"%s\"", Printable(name).c_str());
            return false;
        }
        *number = *found;
        return true;
    }

    const SMacroCommandContext& m_context;
    CStorage m_storage;
    CSystemClock m_systemClock;
    const IClock& m_clock;
    CMacroStore m_store;
};

// Loads each macro's events only to count them, so the listing reads every macro's event data; the
// header gives the count against kMaxMacros.
int CMacroTool::List() {
    Report().Out("macros: %zu of %zu\n", m_store.Count(), kMaxMacros);
    for (size_t n = 0; n < m_store.Count(); ++n) {
        const SMacroEntry& entry = m_store.Entries()[n];
        const SMacroEventsRead read = m_store.LoadEvents(n);
        Report().Out("  %2zu  %-30s  %5zu events  %s\n", n, Printable(entry.name).c_str(),
                     read.events.size(), Printable(entry.guid).c_str());
    }
    return kExitOk;
}

int CMacroTool::Show(std::string_view name) {
    size_t number = 0;
    if (!Find(name, &number)) {
        return kExitFailed;
    }
    const SMacroEventsRead read = m_store.LoadEvents(number);
    Report().Out("%s: %zu events\n", Printable(m_store.Entries()[number].name).c_str(),
                 read.events.size());
    for (size_t i = 0; i < read.events.size(); ++i) {
        const SMacroEvent& event = read.events[i];
        // An event with no text prints as "-".
        const std::string text = MacroEventText(event, nullptr);
        Report().Out("  %4zu  type %2d  %-4s  %-32s  %5u ms\n", i, event.type,
                     event.down ? "down" : "up", text.empty() ? "-" : text.c_str(),
                     static_cast<unsigned>(event.delay));
    }
    return kExitOk;
}

// Events are parsed before anything is stored. The name is the file's "MacroName" or, when that is
// empty, the file name without its extension, so /tmp/jump.json becomes "jump". Add comes first
// because SaveEvents needs the number it assigns, and the list is written last. Any refusal after
// Add returns at once.
int CMacroTool::Import(std::string_view file) {
    const Json::Value document = readjsonFile(std::filesystem::path(std::string(file)));
    if (!document.isObject()) {
        return Report().Fail("%s is not a macro file", Printable(file).c_str());
    }
    const SMacroEventsRead read = ParseMacroEvents(document);
    std::string name = ReadString(document, "MacroName");
    if (name.empty()) {
        name = std::filesystem::path(std::string(file)).stem().string();
    }
    // The data folder is ensured before the store is changed.
    if (!m_storage.Paths().EnsureDataDir()) {
        return Report().Fail("the data folder %s cannot be created",
                             m_storage.Paths().DataDir().c_str());
    }
    size_t number = 0;
    const EMacroResult added = m_store.Add(name, &number);
    if (added != EMacroResult::Ok) {
        return Refused(added);
    }
    const EMacroResult saved = m_store.SaveEvents(number, read.events);
    if (saved != EMacroResult::Ok) {
        return Refused(saved);
    }
    if (!m_store.Save()) {
        return Report().Fail("the macro list could not be written");
    }
    // Skipped records and dropped events are only warnings; the import still succeeds with what
    // was kept.
    if (read.skipped > 0) {
        std::fprintf(m_context.err, "orvexctl: %zu records that are no events were left out\n",
                     read.skipped);
    }
    if (read.dropped > 0) {
        std::fprintf(m_context.err,
                     "orvexctl: %zu events beyond the %zu a macro holds were left out\n",
                     read.dropped, kMaxMacroEvents);
    }
    Report().Out("macro %zu \"%s\": %zu events\n", number, Printable(name).c_str(),
                 read.events.size());
    return kExitOk;
}

// Builds a document with MacroName, Guid, an Events array of the stored events and Version
// kMacroFileVersion, and writes it as JSON text to the output stream.
int CMacroTool::Export(std::string_view name) {
    size_t number = 0;
    if (!Find(name, &number)) {
        return kExitFailed;
    }
    const SMacroEntry& entry = m_store.Entries()[number];
    Json::Value document(Json::objectValue);
    WriteString(document, "MacroName", entry.name);
    WriteString(document, "Guid", entry.guid);
    Json::Value& events = document["Events"];
    events = Json::Value(Json::arrayValue);
    for (const SMacroEvent& event : m_store.LoadEvents(number).events) {
        events.append(MacroEventToJson(event));
    }
    document["Version"] = kMacroFileVersion;
    const std::string text = FormatJsonText(document);
    std::fwrite(text.data(), 1, text.size(), m_context.out);
    return kExitOk;
}

// KEY is "keyboard:N" or "mouse:N" with N from 0 to 511; it selects the document element and key
// index, so "keyboard:12" gives kKeyboardElement and index 12. ASSIGNMENT is either macro:NAME,
// giving a macro assignment with the macro's list number, or six hex digits with an optional 0x,
// which UnpackAssignment splits into three bytes. Both are checked before the data folder is
// touched.
int CMacroTool::Bind(int slot, std::string_view key, std::string_view assignmentText) {
    int element = -1;
    std::string_view index;
    if (key.starts_with("keyboard:")) {
        element = kKeyboardElement;
        index = key.substr(9);
    } else if (key.starts_with("mouse:")) {
        element = kMouseElement;
        index = key.substr(6);
    }
    long keyIndex = 0;
    if (element < 0 || !ParseLong(index, 10, 0, 511, &keyIndex)) {
        return Report().Fail("KEY is keyboard:N or mouse:N");
    }
    SAssignment assignment{};
    if (assignmentText.starts_with("macro:")) {
        size_t number = 0;
        if (!Find(assignmentText.substr(6), &number)) {
            return kExitFailed;
        }
        // The macro's list index becomes the second byte, narrowed to uint8_t; the third byte is
        // zero.
        assignment = {kAssignMacro, static_cast<uint8_t>(number), 0};
    } else {
        std::string_view digits = assignmentText;
        if (digits.starts_with("0x") || digits.starts_with("0X")) {
            digits.remove_prefix(2);
        }
        long packed = 0;
        // Exactly six digits are required, so "2042B" is refused even though its value fits.
        if (digits.size() != 6 || !ParseLong(digits, 16, 0, 0xFFFFFF, &packed)) {
            return Report().Fail("ASSIGNMENT is six hex digits or macro:NAME");
        }
        assignment = UnpackAssignment(static_cast<uint32_t>(packed));
    }

    // Seeding runs before the game modes are read, and a single failed seed result stops the
    // command.
    for (const SSeedResult& result : SeedDataFolder(m_storage, nullptr)) {
        if (result.outcome == ESeedOutcome::Failed) {
            return Report().Fail("the data folder could not be seeded from %s",
                                 m_storage.Paths().DefaultsDir().c_str());
        }
    }
    CGameModeStore gameModes(m_storage, m_clock);
    gameModes.Load();
    // Special game modes are loaded as well as the ordinary list, because the slot may name one of
    // them.
    gameModes.LoadSpecial();
    const std::filesystem::path document = gameModes.SlotDocumentPath(slot);
    if (document.empty()) {
        return Report().Fail("no game mode occupies slot %d", slot);
    }
    const EStoreResult stored =
        StoreKeyAssignment(m_storage, document, element, static_cast<size_t>(keyIndex), assignment);
    if (stored != EStoreResult::Stored) {
        return Report().Fail("%s has no key %ld of that device, or cannot be written",
                             document.filename().c_str(), keyIndex);
    }
    // The printed name is resolved against the current macro names, so a macro assignment shows
    // the macro by name.
    const std::vector<std::string> names = m_store.Names();
    const std::string name = AssignmentText(NameAssignment(assignment, names), nullptr);
    Report().Out("slot %d %.*s: %02X %02X %02X %s\n", slot, static_cast<int>(key.size()),
                 key.data(), assignment[0], assignment[1], assignment[2], Printable(name).c_str());
    return kExitOk;
}

int Usage(const SMacroCommandContext& context) {
    std::fprintf(context.err, "orvexctl: invalid macro command line\n\n");
    PrintMacroUsage(context.err);
    return kExitUsage;
}

}  // namespace

bool IsMacroCommand(std::string_view command) {
    return command == "macro" || command == "bind";
}

void PrintMacroUsage(std::FILE* out) {
    std::fputs(
        "  macro list                        the macros with their event counts\n"
        "  macro show NAME                   the events of a macro\n"
        "  macro import FILE                 add a macro file (as export writes it)\n"
        "  macro export NAME                 write a macro's file to standard output\n"
        "  bind SLOT KEY ASSIGNMENT          bind key KEY (keyboard:N or mouse:N) of the game\n"
        "                                    mode in device slot SLOT (0-8) to ASSIGNMENT:\n"
        "                                    six hex digits (20042B) or macro:NAME\n",
        out);
}

int RunMacroCommand(std::vector<std::string_view> args) {
    SMacroCommandContext context;
    context.paths = CStoragePaths::Resolve({}, SStorageEnvironment::FromProcess());
    return RunMacroCommand(std::move(args), context);
}

// The tool, and with it the store load, is built before the pattern is matched, so even a rejected
// line reads the store. "macro list" takes nothing more; show, import and export take one
// argument; bind needs a slot from 0 to 8 and two more arguments.
int RunMacroCommand(std::vector<std::string_view> args, const SMacroCommandContext& context) {
    if (args.empty()) {
        return Usage(context);
    }
    CMacroTool tool(context);
    if (args[0] == "macro" && args.size() == 2 && args[1] == "list") {
        return tool.List();
    }
    if (args[0] == "macro" && args.size() == 3) {
        if (args[1] == "show") {
            return tool.Show(args[2]);
        }
        if (args[1] == "import") {
            return tool.Import(args[2]);
        }
        if (args[1] == "export") {
            return tool.Export(args[2]);
        }
    }
    long slot = 0;
    if (args[0] == "bind" && args.size() == 4 && ParseLong(args[1], 10, 0, 8, &slot)) {
        return tool.Bind(static_cast<int>(slot), args[2], args[3]);
    }
    return Usage(context);
}

}  // namespace orvex
