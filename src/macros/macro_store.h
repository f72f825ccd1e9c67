#pragma once
// The user's macros: the list "talmo_macro.config" (names and identifiers, in the order that
// key bindings number them) and one file per macro (identifier + ".mac") with its events.
//
// Identifiers name files, and lists may come from downloads: only identifiers of the safe
// shape ever reach the file system. Deleting a macro renumbers the macro bindings of every
// game mode's profile document, the special game modes' included.

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/identifier.h"
#include "profiles/profile_data.h"
#include "profiles/storage.h"

namespace orvex {

inline constexpr const char* kMacroListFile = "talmo_macro.config";
inline constexpr const char* kMacroFileExtension = ".mac";
inline constexpr int kMacroFileVersion = 64;
inline constexpr size_t kMaxMacros = 50;
inline constexpr size_t kMaxMacroEvents = 2000;
inline constexpr uint32_t kMaxMacroDelay = 65535;
// Characters of a name; the name box of the editor holds no more.
inline constexpr size_t kMaxMacroNameLength = 64;

// Event type codes of a macro file.
enum EMacroEventType : uint8_t {
    kEventMouseButton = 1,
    kEventMouse2 = 2,  // kept as read; nothing creates them
    kEventMouse3 = 3,
    kEventMoveHorizontal = 4,
    kEventMoveVertical = 5,
    kEventModifier = 9,
    kEventKey = 10,
};

bool IsKnownMacroEventType(int type);

struct SMacroEvent {
    uint8_t type = kEventKey;
    uint8_t button = 0;  // usage, modifier bit, button bit or distance
    bool down = true;    // "Action": "down" / "up"
    uint16_t delay = 0;  // ms after this event

    // Type code with bit 7 set for "down": the action byte of the device encoding.
    uint8_t ActionByte() const { return static_cast<uint8_t>((type & 0x7F) | (down ? 0x80 : 0)); }
    bool operator==(const SMacroEvent&) const = default;
};

struct SMacroEntry {
    std::string name;  // "MacroName"
    std::string guid;  // "Guid"
    bool operator==(const SMacroEntry&) const = default;
};

enum class EMacroResult {
    Ok,
    ListFull,  // "message_text_17" with 50
    EmptyName,
    NameTooLong,
    BadName,        // control characters
    DuplicateName,  // "message_text_5"
    BadIndex,       // no macro with that number
    BadIdentifier,  // the identifier cannot name a file; nothing was written
    TooManyEvents,  // more than 2000 events; nothing was written
    WriteFailed,    // the file could not be written; the old one is whole
};

std::string_view MacroResultText(EMacroResult result);
// The language key of the message the user sees; empty for results without one.
std::string_view MacroResultMessageKey(EMacroResult result);

// A message for the message box: a language key and, when its text has a "%d", the figure.
struct SUserMessage {
    std::string_view key;
    std::optional<long> figure;
    bool operator==(const SUserMessage&) const = default;
};
// The message of a refused operation; an empty key for results the user is not told about.
SUserMessage MacroResultMessage(EMacroResult result);

// What reading one macro file found.
struct SMacroEventsRead {
    std::vector<SMacroEvent> events;
    bool fileRead = false;  // the file was a JSON object
    size_t skipped = 0;     // records that were not events (bad type, not an object)
    size_t dropped = 0;     // events beyond the 2000 that a macro may hold
};

// Parses the "Events" of a macro file document; at most kMaxMacroEvents are kept.
SMacroEventsRead ParseMacroEvents(const Json::Value& document);
// One event record as a file holds it ("Delay" as a decimal string).
Json::Value MacroEventToJson(const SMacroEvent& event);
// A "Delay" value: decimal digits (a number is taken too), anything else 0, above 65535 65535.
uint16_t ParseMacroDelay(const Json::Value& delay);

// Checks a macro name on its own (not against the list): not empty, no control characters,
// at most kMaxMacroNameLength characters.
EMacroResult CheckMacroNameShape(std::string_view name);

// A binding after macro `deleted` was deleted: a binding to it falls back to `fallback`, one
// to a later macro moves down one; none when nothing changes.
std::optional<SAssignment> RenumberMacroBinding(const SAssignment& binding, int deleted,
                                                const SAssignment& fallback);

class CMacroStore {
  public:
    CMacroStore(CStorage& storage, const IClock& clock);
    CMacroStore(const CMacroStore&) = delete;
    CMacroStore& operator=(const CMacroStore&) = delete;

    // Reads the list; a missing or unreadable list, or one without "MacroInfo", is empty
    // (false). An element that is not an entry keeps its position as a macro without name
    // and file; a list longer than kMaxMacros is kept whole (only adding is refused).
    bool Load();
    // Writes the entries in their order; members of the file this program does not know stay.
    bool Save();

    const std::vector<SMacroEntry>& Entries() const { return m_entries; }
    size_t Count() const { return m_entries.size(); }
    std::vector<std::string> Names() const;
    // Position of the macro with that name, letter case aside; none when there is none.
    std::optional<size_t> FindByName(std::string_view name) const;

    // Checks a name for macro `number` (none: a new macro) against the others.
    EMacroResult CheckName(std::string_view name, std::optional<size_t> number) const;

    // Appends a macro with a new identifier; its file is written with its first events.
    EMacroResult Add(std::string_view name, size_t* number = nullptr);
    EMacroResult Rename(size_t number, std::string_view name);

    // Renumbers the bindings of every game mode's profile document (hardware, software and
    // special), then removes the entry. The macro file stays on disk. When a document that
    // needs a change cannot be written, the documents already rewritten are put back and the
    // entry stays (WriteFailed). `changedDocuments` receives how many documents were
    // rewritten (0 after a failure); `failedDocuments` how many could not be written.
    EMacroResult Delete(size_t number, size_t* changedDocuments = nullptr,
                        size_t* failedDocuments = nullptr);

    // Writes the macro file of entry `number`.
    EMacroResult SaveEvents(size_t number, const std::vector<SMacroEvent>& events);
    // Reads the macro file of entry `number`; a missing file has no events.
    SMacroEventsRead LoadEvents(size_t number) const;

    std::filesystem::path MacroFilePath(size_t number) const;

  private:
    std::string UniqueIdentifier() const;
    size_t RenumberDocuments(int deleted, size_t* failed);

    CStorage& m_storage;
    const IClock& m_clock;
    Json::Value m_listFile = Json::Value(Json::objectValue);
    std::vector<SMacroEntry> m_entries;
};

}  // namespace orvex
