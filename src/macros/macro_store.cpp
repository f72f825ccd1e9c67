/*
 * Keeps the macro list (names and file identifiers), validates names, creates identifiers, and
 * reads and writes each macro's event file as JSON. A macro's position in the list is the number
 * that key bindings use, so adding appends at the end. Deleting first renumbers the macro bindings
 * in every game mode document, and undoes those rewrites when one fails. Load must run before the
 * other members. Add, Rename and Delete change only the list in memory until Save writes it,
 * though Delete rewrites the documents at once.
 */
#include "macros/macro_store.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "gamemodes/game_mode_record.h"
#include "gamemodes/game_mode_store.h"
#include "macros/assignment_catalogue.h"
#include "platform/trace.h"
#include "profiles/json_value.h"
#include "profiles/utf8.h"

namespace orvex {
namespace {

// Attempts at an identifier that no macro and no file uses yet.
constexpr int kIdentifierAttempts = 1000;

// Bytes from 0x80 upward, including UTF-8 sequences, are allowed.
bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

// Whether element `index` of a document holds the keys of a keyboard or a mouse.
bool IsKeyedElement(const Json::Value& element, Json::ArrayIndex index) {
    // A DeviceType string decides by itself, so a string of another kind excludes even element 0.
    // Without a string, the first two elements are taken as keyed.
    const Json::Value& type = GetMember(GetMember(element, "DeviceBasicInfo"), "DeviceType");
    if (type.isString()) {
        const std::string kind = type.asString();
        return kind == "keyboard" || kind == "mouse";
    }
    return index == 0 || index == 1;
}

// Renumbers the bindings of one document; whether anything changed.
bool RenumberDocument(Json::Value& document, int deleted) {
    Json::Value& devices = document["Device"];
    if (!devices.isArray()) {
        return false;
    }
    bool changed = false;
    for (Json::ArrayIndex d = 0; d < devices.size(); ++d) {
        Json::Value& element = devices[d];
        if (!element.isObject() || !IsKeyedElement(element, d)) {
            continue;
        }
        Json::Value& keys = element["KeyList"];
        if (!keys.isArray()) {
            continue;
        }
        for (Json::Value& key : keys) {
            // Keys lacking either value are left untouched, because a binding to the deleted macro
            // would have no default to fall back to.
            if (!key.isObject() || !key.isMember("Assignment") ||
                !key.isMember("DefaultAssignment")) {
                continue;
            }
            const auto assignment =
                UnpackAssignment(static_cast<uint32_t>(ReadInt(key, "Assignment")));
            const auto fallback =
                UnpackAssignment(static_cast<uint32_t>(ReadInt(key, "DefaultAssignment")));
            // Only bindings that RenumberMacroBinding changes are written back.
            if (const auto renumbered = RenumberMacroBinding(assignment, deleted, fallback)) {
                WriteInt(key, "Assignment", static_cast<int>(PackAssignment(*renumbered)));
                changed = true;
            }
        }
    }
    return changed;
}

}  // namespace

bool IsKnownMacroEventType(int type) {
    switch (type) {
        case kEventMouseButton:
        case kEventMouse2:
        case kEventMouse3:
        case kEventMoveHorizontal:
        case kEventMoveVertical:
        case kEventModifier:
        case kEventKey:
            return true;
        default:
            return false;
    }
}

// English text for traces; a value outside the enumeration gives "unknown".
std::string_view MacroResultText(EMacroResult result) {
    switch (result) {
        case EMacroResult::Ok:
            return "done";
        case EMacroResult::ListFull:
            return "the macro list already holds 50 macros";
        case EMacroResult::EmptyName:
            return "the name is empty";
        case EMacroResult::NameTooLong:
            return "the name is longer than 64 characters";
        case EMacroResult::BadName:
            return "the name holds control characters";
        case EMacroResult::DuplicateName:
            return "another macro has that name";
        case EMacroResult::BadIndex:
            return "there is no macro with that number";
        case EMacroResult::BadIdentifier:
            return "the macro's identifier cannot name a file";
        case EMacroResult::TooManyEvents:
            return "a macro holds at most 2000 events";
        case EMacroResult::WriteFailed:
            return "the file could not be written";
    }
    return "unknown";
}

// Only a full list and a duplicate name have user messages; every other result gives an empty key.
std::string_view MacroResultMessageKey(EMacroResult result) {
    switch (result) {
        case EMacroResult::ListFull:
            return "message_text_17";
        case EMacroResult::DuplicateName:
            return "message_text_5";
        default:
            return {};
    }
}

// The full-list message carries the limit as its figure.
SUserMessage MacroResultMessage(EMacroResult result) {
    SUserMessage message{MacroResultMessageKey(result), std::nullopt};
    if (result == EMacroResult::ListFull) {
        message.figure = static_cast<long>(kMaxMacros);
    }
    return message;
}

uint16_t ParseMacroDelay(const Json::Value& delay) {
    if (delay.isIntegral()) {
        // Negative integers give 0. Values above the int64 range are not negative and fall through
        // to the cap.
        if (delay.isInt64() && delay.asInt64() < 0) {
            return 0;
        }
        return static_cast<uint16_t>(std::min<uint64_t>(delay.asUInt64(), kMaxMacroDelay));
    }
    if (delay.isDouble()) {
        const double value = delay.asDouble();
        // This catches negatives, zero and NaN. Other values are truncated toward zero, and any
        // value from kMaxMacroDelay up gives kMaxMacroDelay.
        if (!(value > 0)) {
            return 0;
        }
        return value >= kMaxMacroDelay ? kMaxMacroDelay : static_cast<uint16_t>(value);
    }
    // Null, booleans, arrays and objects give 0.
    if (!delay.isString()) {
        return 0;
    }
    // A plain decimal parse: the leading digits; a value beyond the limit saturates.
    const std::string text = delay.asString();
    uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(c - '0'), kMaxMacroDelay + 1);
    }
    return static_cast<uint16_t>(std::min(value, kMaxMacroDelay));
}

SMacroEventsRead ParseMacroEvents(const Json::Value& document) {
    SMacroEventsRead read;
    // fileRead says only whether the document was an object. A missing Events array yields no
    // events and no skipped count.
    read.fileRead = document.isObject();
    const Json::Value& events = GetMember(document, "Events");
    if (!events.isArray()) {
        return read;
    }
    read.events.reserve(std::min<size_t>(events.size(), kMaxMacroEvents));
    for (const Json::Value& record : events) {
        if (!record.isObject()) {
            ++read.skipped;
            continue;
        }
        const int type = ReadInt(record, "Type");
        if (!IsKnownMacroEventType(type)) {
            ++read.skipped;
            continue;
        }
        // The limit is checked after the type, so only valid events beyond it count as dropped.
        if (read.events.size() == kMaxMacroEvents) {
            ++read.dropped;
            continue;
        }
        SMacroEvent event;
        event.type = static_cast<uint8_t>(type);
        // Button is truncated to 8 bits. Any Action other than "down", including a missing one, is
        // a release.
        event.button = static_cast<uint8_t>(ReadInt(record, "Button"));
        event.down = ReadString(record, "Action") == "down";
        event.delay = ParseMacroDelay(GetMember(record, "Delay"));
        read.events.push_back(event);
    }
    return read;
}

Json::Value MacroEventToJson(const SMacroEvent& event) {
    Json::Value record(Json::objectValue);
    record["Action"] = event.down ? "down" : "up";
    record["Button"] = static_cast<int>(event.button);
    record["Type"] = static_cast<int>(event.type);
    // The delay is written as a string, which ParseMacroDelay reads back through its string
    // branch.
    record["Delay"] = std::to_string(event.delay);
    return record;
}

EMacroResult CheckMacroNameShape(std::string_view name) {
    if (name.empty()) {
        return EMacroResult::EmptyName;
    }
    if (HasControlCharacter(name)) {
        return EMacroResult::BadName;
    }
    // The length counts characters, not bytes, so a multi-byte name may be longer than the limit
    // in bytes.
    if (CountCharacters(name) > kMaxMacroNameLength) {
        return EMacroResult::NameTooLong;
    }
    return EMacroResult::Ok;
}

// binding[1] holds the macro number. For example, when macro 2 is deleted, a binding to 2 takes
// the key's default, a binding to 5 becomes 4, and one to 1 is unchanged. Non-macro bindings and a
// negative number give no change.
std::optional<SAssignment> RenumberMacroBinding(const SAssignment& binding, int deleted,
                                                const SAssignment& fallback) {
    if (!IsMacroAssignment(binding) || deleted < 0) {
        return std::nullopt;
    }
    if (binding[1] == deleted) {
        return fallback;
    }
    if (binding[1] > deleted) {
        return SAssignment{binding[0], static_cast<uint8_t>(binding[1] - 1), binding[2]};
    }
    return std::nullopt;
}

CMacroStore::CMacroStore(CStorage& storage, const IClock& clock)
    : m_storage(storage), m_clock(clock) {}

bool CMacroStore::Load() {
    const Json::Value list = m_storage.Read(m_storage.Paths().DataFile(kMacroListFile));
    // An unreadable list becomes an empty object, so Save still writes a valid document. Members
    // other than MacroInfo are kept as read.
    m_listFile = list.isObject() ? list : Json::Value(Json::objectValue);
    m_entries.clear();
    const Json::Value& info = GetMember(m_listFile, "MacroInfo");
    // Without a MacroInfo array the list is empty and false is returned.
    if (!info.isArray()) {
        return false;
    }
    for (const Json::Value& element : info) {
        // A damaged element keeps its place (as a macro without name or file), so that the
        // macros after it keep the numbers their bindings use.
        if (!element.isObject()) {
            Trace("macros: a list element that is not an entry is kept as an empty macro");
        }
        m_entries.push_back({ReadString(element, "MacroName"), ReadString(element, "Guid")});
    }
    // An oversized list is kept whole, since dropping entries would shift numbers; Add refuses
    // while it stays at or above the limit.
    if (m_entries.size() > kMaxMacros) {
        TraceF("macros: the list holds %zu macros; no more can be added", m_entries.size());
    }
    return true;
}

bool CMacroStore::Save() {
    Json::Value info(Json::arrayValue);
    for (const SMacroEntry& entry : m_entries) {
        Json::Value element(Json::objectValue);
        WriteString(element, "MacroName", entry.name);
        WriteString(element, "Guid", entry.guid);
        info.append(element);
    }
    // Only MacroInfo is replaced; other members of the loaded file are written back unchanged.
    m_listFile["MacroInfo"] = info;
    return m_storage.Write(m_storage.Paths().DataFile(kMacroListFile), m_listFile);
}

std::vector<std::string> CMacroStore::Names() const {
    std::vector<std::string> names;
    names.reserve(m_entries.size());
    for (const SMacroEntry& entry : m_entries) {
        names.push_back(entry.name);
    }
    return names;
}

std::optional<size_t> CMacroStore::FindByName(std::string_view name) const {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // The first macro with the same name, compared without regard to case, wins.
        if (SameNameIgnoringCase(m_entries[i].name, name)) {
            return i;
        }
    }
    return std::nullopt;
}

EMacroResult CMacroStore::CheckName(std::string_view name, std::optional<size_t> number) const {
    const EMacroResult shape = CheckMacroNameShape(name);
    if (shape != EMacroResult::Ok) {
        return shape;
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // The macro being renamed is left out of the duplicate check, so keeping its name or
        // changing only its case passes.
        if ((!number || i != *number) && SameNameIgnoringCase(m_entries[i].name, name)) {
            return EMacroResult::DuplicateName;
        }
    }
    return EMacroResult::Ok;
}

std::string CMacroStore::UniqueIdentifier() const {
    const std::string base = NewIdentifier(m_clock);
    for (int attempt = 0; attempt < kIdentifierAttempts; ++attempt) {
        // The clock-based identifier is tried first, then with "_1", "_2" and so on, up to 999.
        const std::string candidate = attempt == 0 ? base : base + "_" + std::to_string(attempt);
        const std::filesystem::path path =
            m_storage.Paths().IdentifierFile(candidate, kMacroFileExtension);
        // An identifier that cannot name a file ends the search with an empty result.
        if (path.empty()) {
            break;
        }
        std::error_code ignored;
        const bool taken = std::any_of(m_entries.begin(), m_entries.end(),
                                       [&](const SMacroEntry& e) { return e.guid == candidate; }) ||
                           std::filesystem::exists(path, ignored);
        if (!taken) {
            return candidate;
        }
    }
    return {};
}

EMacroResult CMacroStore::Add(std::string_view name, size_t* number) {
    // Checks run in this order: a full list, then the name, then a usable identifier. No event
    // file is written here.
    if (m_entries.size() >= kMaxMacros) {
        return EMacroResult::ListFull;
    }
    const EMacroResult check = CheckName(name, std::nullopt);
    if (check != EMacroResult::Ok) {
        return check;
    }
    std::string guid = UniqueIdentifier();
    if (guid.empty()) {
        return EMacroResult::BadIdentifier;
    }
    m_entries.push_back({std::string(name), std::move(guid)});
    if (number != nullptr) {
        *number = m_entries.size() - 1;
    }
    return EMacroResult::Ok;
}

EMacroResult CMacroStore::Rename(size_t number, std::string_view name) {
    if (number >= m_entries.size()) {
        return EMacroResult::BadIndex;
    }
    const EMacroResult check = CheckName(name, number);
    if (check != EMacroResult::Ok) {
        return check;
    }
    m_entries[number].name = std::string(name);
    return EMacroResult::Ok;
}

size_t CMacroStore::RenumberDocuments(int deleted, size_t* failed) {
    // Both the ordinary and the special game mode documents are renumbered.
    CGameModeStore gameModes(m_storage, m_clock);
    gameModes.Load();
    gameModes.LoadSpecial();
    // A document named twice must change once, or its bindings would move down twice.
    std::set<std::filesystem::path> documents;
    for (int i = 0; i < gameModes.Count(); ++i) {
        if (auto path = gameModes.DocumentPath(i); !path.empty()) {
            documents.insert(std::move(path));
        }
    }
    for (int n = 0; n < static_cast<int>(gameModes.SpecialRecords().size()); ++n) {
        if (auto path = gameModes.SpecialDocumentPath(n); !path.empty()) {
            documents.insert(std::move(path));
        }
    }
    // The documents as they were before their rewrite: a failed rewrite puts them back, as a
    // binding renumbered in one document and not in another would call the wrong macro.
    std::vector<std::pair<std::filesystem::path, Json::Value>> rewritten;
    size_t failures = 0;
    for (const std::filesystem::path& path : documents) {
        Json::Value original;
        // The copy is taken before the change. The callback returns whether renumbering changed
        // anything, so documents without macro bindings are not rewritten.
        const EModifyResult result = m_storage.Modify(path, [&](Json::Value& document) {
            original = document;
            return document.isObject() && RenumberDocument(document, deleted);
        });
        if (result == EModifyResult::Written) {
            rewritten.emplace_back(path, std::move(original));
        } else if (result == EModifyResult::WriteFailed) {
            TraceF("macros: the bindings of %s could not be renumbered", path.c_str());
            ++failures;
            // The first failed write stops the loop. The documents already rewritten are restored
            // below, and 0 is returned.
            break;
        }
    }
    if (failed != nullptr) {
        *failed = failures;
    }
    if (failures == 0) {
        return rewritten.size();
    }
    for (const auto& [path, original] : rewritten) {
        if (!m_storage.Write(path, original)) {
            TraceF("macros: the bindings of %s could not be restored", path.c_str());
        }
    }
    return 0;
}

EMacroResult CMacroStore::Delete(size_t number, size_t* changedDocuments, size_t* failedDocuments) {
    if (number >= m_entries.size()) {
        return EMacroResult::BadIndex;
    }
    size_t failed = 0;
    // Documents are renumbered before the entry is removed, so after a failure both the list and
    // the bindings keep the old numbering.
    const size_t changed = RenumberDocuments(static_cast<int>(number), &failed);
    if (changedDocuments != nullptr) {
        *changedDocuments = changed;
    }
    if (failedDocuments != nullptr) {
        *failedDocuments = failed;
    }
    if (failed > 0) {
        return EMacroResult::WriteFailed;
    }
    // The removal is not written until Save, and the macro's event file is left in place.
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(number));
    return EMacroResult::Ok;
}

std::filesystem::path CMacroStore::MacroFilePath(size_t number) const {
    if (number >= m_entries.size()) {
        return {};
    }
    // An identifier that cannot name a file gives an empty path.
    return m_storage.Paths().IdentifierFile(m_entries[number].guid, kMacroFileExtension);
}

EMacroResult CMacroStore::SaveEvents(size_t number, const std::vector<SMacroEvent>& events) {
    if (number >= m_entries.size()) {
        return EMacroResult::BadIndex;
    }
    if (events.size() > kMaxMacroEvents) {
        return EMacroResult::TooManyEvents;
    }
    const std::filesystem::path path = MacroFilePath(number);
    if (path.empty()) {
        TraceF("macros: \"%s\" has an identifier that cannot name a file",
               m_entries[number].name.c_str());
        return EMacroResult::BadIdentifier;
    }
    // The whole file is rewritten: name, identifier, all events in order, and the version.
    Json::Value document(Json::objectValue);
    WriteString(document, "MacroName", m_entries[number].name);
    WriteString(document, "Guid", m_entries[number].guid);
    Json::Value& list = document["Events"];
    list = Json::Value(Json::arrayValue);
    for (const SMacroEvent& event : events) {
        list.append(MacroEventToJson(event));
    }
    document["Version"] = kMacroFileVersion;
    return m_storage.Write(path, document) ? EMacroResult::Ok : EMacroResult::WriteFailed;
}

SMacroEventsRead CMacroStore::LoadEvents(size_t number) const {
    const std::filesystem::path path = MacroFilePath(number);
    if (path.empty()) {
        // A bad number or unusable identifier gives an empty read with fileRead false.
        return {};
    }
    SMacroEventsRead read = ParseMacroEvents(m_storage.Read(path));
    if (read.skipped > 0 || read.dropped > 0) {
        TraceF("macros: %s: %zu records skipped, %zu events beyond the limit", path.c_str(),
               read.skipped, read.dropped);
    }
    return read;
}

}  // namespace orvex
