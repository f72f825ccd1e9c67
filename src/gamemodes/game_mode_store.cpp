/*
 * Keeps the game-mode list file, the special game-mode list and each game mode's profile document
 * in step. Load reads the records, and Normalise keeps only a leading run of hardware records (the
 * device slots, up to the limit) and resets a selection that no longer fits. Add, Update and
 * Delete build the new list aside and write the document first. They then swap the list in,
 * normalise it and call Commit, which saves the list and on failure restores the previous list and
 * selection. Documents are named by each record's identifier through IdentifierFile, and Select
 * and SelectSpecial change only the selection member in their files.
 */
#include "gamemodes/game_mode_store.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#include "gamemodes/program_link.h"
#include "platform/trace.h"
#include "profiles/json_value.h"
#include "profiles/profile_document.h"

namespace orvex {
namespace {

constexpr const char* kDocumentExtension = ".json";
// Attempts at an identifier that no game mode and no file uses yet.
constexpr int kIdentifierAttempts = 1000;

// A list whose "gamemodeinfo" member is missing or not an array gives no records. Elements that
// are not objects are dropped, so they disappear from the file at the next Save.
std::vector<SGameModeRecord> ReadRecords(const Json::Value& list) {
    std::vector<SGameModeRecord> records;
    const Json::Value& elements = GetMember(list, "gamemodeinfo");
    if (!elements.isArray()) {
        return records;
    }
    for (const Json::Value& element : elements) {
        if (!element.isObject()) {
            Trace("game modes: a list element that is not a record is skipped");
            continue;
        }
        records.push_back(SGameModeRecord::FromJson(element));
    }
    return records;
}

Json::Value WriteRecords(const std::vector<SGameModeRecord>& records) {
    Json::Value elements(Json::arrayValue);
    for (const SGameModeRecord& record : records) {
        elements.append(record.ToJson());
    }
    return elements;
}

// Special selections use their own index range, kSpecialGameModeCount wide from kFirstSpecialSlot,
// apart from the list positions of hardware records.
bool IsSpecialSelection(int index) {
    return index >= kFirstSpecialSlot && index < kFirstSpecialSlot + kSpecialGameModeCount;
}

}  // namespace

std::string_view GameModeResultText(EGameModeResult result) {
    switch (result) {
        case EGameModeResult::Ok:
            return "done";
        case EGameModeResult::BadIndex:
            return "there is no game mode at that position";
        case EGameModeResult::BadSlot:
            return "that is not a hardware slot of the current hardware game modes";
        case EGameModeResult::EmptyName:
            return "the name is empty";
        case EGameModeResult::NameTooLong:
            return "the name is longer than 30 characters";
        case EGameModeResult::DuplicateName:
            return "another game mode has that name";
        case EGameModeResult::DuplicateProgram:
            return "the program is linked to another game mode";
        case EGameModeResult::BadIdentifier:
            return "the game mode's identifier cannot name a file";
        case EGameModeResult::LastHardware:
            return "the only hardware game mode must stay";
        case EGameModeResult::NotHardware:
            return "only a hardware or special game mode can be selected";
        case EGameModeResult::DocumentFailed:
            return "the game mode's document could not be written";
        case EGameModeResult::ListFailed:
            return "the game-mode list could not be written";
    }
    // Reached only for a value outside the enumeration.
    return "unknown";
}

// Only four results have a message key; every other result gives an empty view, which callers must
// handle.
std::string_view GameModeResultMessageKey(EGameModeResult result) {
    switch (result) {
        case EGameModeResult::EmptyName:
            return "message_text_14";
        case EGameModeResult::DuplicateName:
            return "message_text_5";
        case EGameModeResult::DuplicateProgram:
            return "message_text_13";
        case EGameModeResult::LastHardware:
            return "message_text_11";
        default:
            return {};
    }
}

CGameModeStore::CGameModeStore(CStorage& storage, const IClock& clock)
    : m_storage(storage), m_clock(clock) {}

// An unreadable or non-object file leaves an empty object, so a later Save writes a fresh list.
// The return value tells the caller whether the file was readable.
bool CGameModeStore::Load() {
    const Json::Value list = m_storage.Read(m_storage.Paths().DataFile(kGameModeListFile));
    m_listFile = list.isObject() ? list : Json::Value(Json::objectValue);
    m_records = ReadRecords(m_listFile);
    Normalise();
    // A special game mode stays selected: reading it as 0 would switch the devices back to
    // profile 0 at the next apply.
    const int selected = ReadInt(m_listFile, "GmHardwareSelectIndex");
    // For example, with three hardware records a stored index of 2 stays and 4 becomes 0, unless
    // the stored index falls in the special range.
    m_selected = IsSpecialSelection(selected) || (selected >= 0 && selected < m_hardwareCount)
                     ? selected
                     : 0;
    return list.isObject();
}

bool CGameModeStore::Save() {
    // m_listFile still holds every other top-level member as loaded, so only the records and the
    // selection are rewritten.
    m_listFile["gamemodeinfo"] = WriteRecords(m_records);
    WriteInt(m_listFile, "GmHardwareSelectIndex", m_selected);
    return m_storage.Write(m_storage.Paths().DataFile(kGameModeListFile), m_listFile);
}

void CGameModeStore::Normalise() {
    // Only a leading run of hardware records can sit in their slots, and only five of them.
    m_hardwareCount = 0;
    bool inRun = true;
    for (SGameModeRecord& record : m_records) {
        // For example H,H,S,H: the first two keep slots 0 and 1, and the last is demoted to
        // software because the run ended at S. A hardware record beyond the limit is demoted the
        // same way.
        if (inRun && record.hardware && m_hardwareCount < kMaxHardwareGameModes) {
            ++m_hardwareCount;
            continue;
        }
        inRun = false;
        if (record.hardware) {
            TraceF("game modes: \"%s\" has no hardware slot and is kept as a software game mode",
                   record.name.c_str());
            record.hardware = false;
        }
    }
    // Normalise also runs after every edit, so a selection pointing at a slot that vanished falls
    // back to slot 0.
    if (!IsSpecialSelection(m_selected) && (m_selected < 0 || m_selected >= m_hardwareCount)) {
        m_selected = 0;
    }
}

// After a failed save the old list and selection come back and are normalised again, so
// m_hardwareCount matches them once more.
EGameModeResult CGameModeStore::Commit(std::vector<SGameModeRecord> previous,
                                       int previousSelected) {
    if (Save()) {
        return EGameModeResult::Ok;
    }
    m_records = std::move(previous);
    m_selected = previousSelected;
    Normalise();
    return EGameModeResult::ListFailed;
}

EGameModeResult CGameModeStore::Select(int index) {
    // A software record's position gives NotHardware; a position outside the list gives BadIndex.
    if (!(index >= 0 && index < m_hardwareCount) && !IsSpecialSelection(index)) {
        return index >= 0 && index < Count() ? EGameModeResult::NotHardware
                                             : EGameModeResult::BadIndex;
    }
    // Only the selection changes in the file: game modes another program (orvexctl) added or
    // changed since this list was loaded stay as they are.
    const EModifyResult result =
        m_storage.Modify(m_storage.Paths().DataFile(kGameModeListFile), [index](Json::Value& list) {
            // Returning false for a non-object leaves the file untouched; that case is handled
            // below by saving the whole list.
            if (!list.isObject()) {
                return false;
            }
            WriteInt(list, "GmHardwareSelectIndex", index);
            return true;
        });
    const int previous = m_selected;
    // m_selected is set before the fallback Save because Save writes m_selected; it is restored if
    // that write fails.
    m_selected = index;
    // Without a readable list on disk, this one is the list.
    if (result == EModifyResult::WriteFailed || (result == EModifyResult::Unchanged && !Save())) {
        m_selected = previous;
        return EGameModeResult::ListFailed;
    }
    // Keeps the in-memory copy of the file in step, so a later Save writes the same selection.
    WriteInt(m_listFile, "GmHardwareSelectIndex", index);
    return EGameModeResult::Ok;
}

// Returns the first record whose name matches ignoring ASCII case, or -1.
int CGameModeStore::FindByName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        if (SameNameIgnoringCase(m_records[static_cast<size_t>(i)].name, name)) {
            return i;
        }
    }
    return -1;
}

int CGameModeStore::FindByIdentifier(std::string_view uuid) const {
    for (int i = 0; i < Count(); ++i) {
        // Identifiers compare exactly, unlike names.
        if (m_records[static_cast<size_t>(i)].uuid == uuid) {
            return i;
        }
    }
    return -1;
}

// `index` is the record being edited, skipped so that it may keep its own name; -1 checks against
// every record. For example "RAID" conflicts with an existing "Raid".
EGameModeResult CGameModeStore::CheckName(std::string_view name, int index) const {
    if (name.empty()) {
        return EGameModeResult::EmptyName;
    }
    // Counts characters, not bytes: 30 two-byte characters (60 bytes) pass, 31 fail.
    if (CountCharacters(name) > kMaxGameModeNameLength) {
        return EGameModeResult::NameTooLong;
    }
    for (int i = 0; i < Count(); ++i) {
        if (i != index && SameNameIgnoringCase(m_records[static_cast<size_t>(i)].name, name)) {
            return EGameModeResult::DuplicateName;
        }
    }
    return EGameModeResult::Ok;
}

// A record without a linked program never conflicts; otherwise FindLinkedElsewhere looks for the
// same program on a record other than `index`.
EGameModeResult CGameModeStore::CheckProgram(const SGameModeRecord& record, int index) const {
    if (!record.appLink) {
        return EGameModeResult::Ok;
    }
    const int other = FindLinkedElsewhere(m_records, record, index);
    return other >= 0 ? EGameModeResult::DuplicateProgram : EGameModeResult::Ok;
}

// For example, with two hardware records slots 0 and 1 are choosable and slot 2 is not; with none,
// only slot 0 is.
bool CGameModeStore::IsChoosableSlot(int slot) const {
    // A slot of a current hardware game mode; a list without any offers slot 0.
    return (slot >= 0 && slot < m_hardwareCount) || (slot == 0 && m_hardwareCount == 0);
}

// The base comes from the clock. A candidate is rejected when a list record, a special record or
// an existing file already uses it. An empty path means the identifier cannot name a file, and the
// search stops.
std::string CGameModeStore::UniqueIdentifier() const {
    const std::string base = NewIdentifier(m_clock);
    for (int attempt = 0; attempt < kIdentifierAttempts; ++attempt) {
        const std::string candidate = attempt == 0 ? base : base + "_" + std::to_string(attempt);
        const std::filesystem::path path =
            m_storage.Paths().IdentifierFile(candidate, kDocumentExtension);
        if (path.empty()) {
            break;
        }
        std::error_code ignored;
        const bool taken =
            FindByIdentifier(candidate) >= 0 ||
            std::any_of(m_special.begin(), m_special.end(),
                        [&](const SGameModeRecord& r) { return r.uuid == candidate; }) ||
            std::filesystem::exists(path, ignored);
        if (!taken) {
            return candidate;
        }
    }
    return {};
}

// The checks run before any file is touched. The document is written before the list so that the
// list never names a missing document, and it is removed again if the list cannot be saved.
EGameModeResult CGameModeStore::Add(SGameModeRecord record, SPlacement placement, int* index) {
    const EGameModeResult nameCheck = CheckName(record.name, -1);
    if (nameCheck != EGameModeResult::Ok) {
        return nameCheck;
    }
    if (const EGameModeResult programCheck = CheckProgram(record, -1);
        programCheck != EGameModeResult::Ok) {
        return programCheck;
    }
    // A hardware placement without a slot (kNoSlot) makes a software game mode.
    const bool hardware = placement.hardware && placement.slot != kNoSlot;
    if (hardware && !IsChoosableSlot(placement.slot)) {
        return EGameModeResult::BadSlot;
    }
    // Any identifier the caller put in the record is replaced.
    record.uuid = UniqueIdentifier();
    record.hardware = hardware;
    if (record.uuid.empty()) {
        return EGameModeResult::BadIdentifier;
    }
    std::vector<SGameModeRecord> next = m_records;
    int position = static_cast<int>(next.size());
    if (!hardware) {
        next.push_back(record);
    } else if (placement.slot < m_hardwareCount) {
        // The game mode in the slot gives it up and stays on as a software game mode.
        position = placement.slot;
        SGameModeRecord displaced = next[static_cast<size_t>(position)];
        displaced.hardware = false;
        next[static_cast<size_t>(position)] = record;
        next.push_back(std::move(displaced));
    } else {
        // IsChoosableSlot allows a slot at or past m_hardwareCount only as slot 0 when there is no
        // hardware, so the record goes first to start the hardware run.
        position = 0;
        next.insert(next.begin(), record);
    }

    const EGameModeResult written = WriteDocument(record, false);
    if (written != EGameModeResult::Ok) {
        return written;
    }
    std::vector<SGameModeRecord> previous = std::exchange(m_records, std::move(next));
    const int previousSelected = m_selected;
    Normalise();
    const EGameModeResult committed = Commit(std::move(previous), previousSelected);
    if (committed != EGameModeResult::Ok) {
        std::error_code ignored;
        // The list was not saved, so the newly written document would name nothing.
        std::filesystem::remove(m_storage.Paths().IdentifierFile(record.uuid, kDocumentExtension),
                                ignored);
        return committed;
    }
    TraceF("json GM数量%d", Count());
    if (index != nullptr) {
        *index = position;
    }
    return EGameModeResult::Ok;
}

// The record keeps its identifier, and its existing document is edited rather than recreated.
EGameModeResult CGameModeStore::Update(int index, SGameModeRecord record, SPlacement placement) {
    if (index < 0 || index >= Count()) {
        return EGameModeResult::BadIndex;
    }
    const EGameModeResult nameCheck = CheckName(record.name, index);
    if (nameCheck != EGameModeResult::Ok) {
        return nameCheck;
    }
    if (const EGameModeResult programCheck = CheckProgram(record, index);
        programCheck != EGameModeResult::Ok) {
        return programCheck;
    }
    const SGameModeRecord current = m_records[static_cast<size_t>(index)];
    // An identifier that cannot name a file would leave the document unreachable.
    if (!IsValidIdentifier(current.uuid)) {
        return EGameModeResult::BadIdentifier;
    }
    record.uuid = current.uuid;

    std::vector<SGameModeRecord> next = m_records;
    const auto at = [&next](int i) -> SGameModeRecord& { return next[static_cast<size_t>(i)]; };
    if (index < m_hardwareCount) {
        if (placement.hardware) {
            record.hardware = true;
            at(index) = record;
        } else {
            // Demoting the only hardware game mode is refused.
            if (m_hardwareCount <= 1) {
                return EGameModeResult::LastHardware;
            }
            // Later hardware game modes move down one slot.
            record.hardware = false;
            // For example H0,H1,H2,S3 demoting index 1 gives H0,H2,S3,R, so H2 now holds slot 1.
            next.erase(next.begin() + index);
            next.push_back(record);
        }
    } else if (placement.hardware && placement.slot != kNoSlot) {
        if (!IsChoosableSlot(placement.slot)) {
            return EGameModeResult::BadSlot;
        }
        record.hardware = true;
        if (placement.slot < m_hardwareCount) {
            // The two swap: the slot's game mode becomes software at this position.
            SGameModeRecord displaced = at(placement.slot);
            displaced.hardware = false;
            at(placement.slot) = record;
            at(index) = std::move(displaced);
        } else {
            // Only reached with no hardware records and slot 0, so the record moves to the front
            // as the first hardware game mode.
            next.erase(next.begin() + index);
            next.insert(next.begin(), record);
        }
    } else {
        // Software stays software, as does a hardware request without a slot.
        record.hardware = false;
        at(index) = record;
    }

    const EGameModeResult written = WriteDocument(record, true);
    if (written != EGameModeResult::Ok) {
        return written;
    }
    std::vector<SGameModeRecord> previous = std::exchange(m_records, std::move(next));
    const int previousSelected = m_selected;
    Normalise();
    const EGameModeResult committed = Commit(std::move(previous), previousSelected);
    if (committed != EGameModeResult::Ok) {
        // The document follows the list back.
        WriteDocument(current, true);
        return committed;
    }
    TraceF("json GM数量%d", Count());
    return EGameModeResult::Ok;
}

EGameModeResult CGameModeStore::CheckDelete(int index) const {
    if (index < 0 || index >= Count()) {
        return EGameModeResult::BadIndex;
    }
    // With at most one hardware record, position 0 cannot be deleted, even when it is a software
    // record because no record is hardware.
    if (m_hardwareCount <= 1 && index == 0) {
        return EGameModeResult::LastHardware;
    }
    if (!IsValidIdentifier(m_records[static_cast<size_t>(index)].uuid)) {
        return EGameModeResult::BadIdentifier;
    }
    return EGameModeResult::Ok;
}

// A document whose identifier is also used by another record or by a special record is kept on
// deletion.
bool CGameModeStore::IdentifierShared(int index) const {
    const std::string& uuid = m_records[static_cast<size_t>(index)].uuid;
    for (int i = 0; i < Count(); ++i) {
        if (i != index && m_records[static_cast<size_t>(i)].uuid == uuid) {
            return true;
        }
    }
    return std::any_of(m_special.begin(), m_special.end(),
                       [&](const SGameModeRecord& r) { return r.uuid == uuid; });
}

EGameModeResult CGameModeStore::Delete(int index) {
    const EGameModeResult allowed = CheckDelete(index);
    if (allowed != EGameModeResult::Ok) {
        return allowed;
    }
    // The path and the sharing are taken before the erase, since afterwards `index` names a
    // different record.
    const std::filesystem::path document = DocumentPath(index);
    const bool shared = IdentifierShared(index);
    std::vector<SGameModeRecord> previous = m_records;
    const int previousSelected = m_selected;
    m_records.erase(m_records.begin() + index);
    Normalise();
    const EGameModeResult committed = Commit(std::move(previous), previousSelected);
    if (committed != EGameModeResult::Ok) {
        return committed;
    }
    // The list no longer names the document; only now may it go.
    if (!shared) {
        std::error_code error;
        std::filesystem::remove(document, error);
        // A failed removal is only traced; the deletion has already been committed to the list.
        if (error) {
            TraceF("game modes: %s could not be deleted: %s", document.c_str(),
                   error.message().c_str());
        }
    }
    return EGameModeResult::Ok;
}

std::filesystem::path CGameModeStore::DocumentPath(int index) const {
    // Out-of-range positions give an empty path, as IdentifierFile does for an identifier it
    // cannot use.
    if (index < 0 || index >= Count()) {
        return {};
    }
    return m_storage.Paths().IdentifierFile(m_records[static_cast<size_t>(index)].uuid,
                                            kDocumentExtension);
}

std::optional<int> CGameModeStore::DeviceSlot(int index) const {
    // A hardware record's list position is its device slot number.
    if (index >= 0 && index < m_hardwareCount) {
        return index;
    }
    return std::nullopt;
}

// Maps a device slot to its document: hardware slots to list records, special slots to special
// records. For example kFirstSpecialSlot + 1 gives special record 1.
std::filesystem::path CGameModeStore::SlotDocumentPath(int slot) const {
    if (slot >= 0 && slot < m_hardwareCount) {
        return DocumentPath(slot);
    }
    if (slot >= kFirstSpecialSlot && slot < kFirstSpecialSlot + kSpecialGameModeCount) {
        return SpecialDocumentPath(slot - kFirstSpecialSlot);
    }
    return {};
}

// When creating a document, the defaults document is the template. When editing, an existing
// document keeps its other content and only the record's members are rewritten. "GamePosition" and
// the colours are not written to the document.
EGameModeResult CGameModeStore::WriteDocument(const SGameModeRecord& record, bool editing) {
    const std::filesystem::path path =
        m_storage.Paths().IdentifierFile(record.uuid, kDocumentExtension);
    if (path.empty()) {
        return EGameModeResult::BadIdentifier;
    }
    std::error_code ignored;
    Json::Value templateDocument;
    // The template is read only when it may be needed: for a new document, or when the edited one
    // does not exist yet.
    if (!editing || !std::filesystem::exists(path, ignored)) {
        templateDocument = m_storage.Read(m_storage.Paths().DefaultsFile(kDefaultGameFile));
        if (!templateDocument.isObject()) {
            TraceF("game modes: %s is missing or damaged", kDefaultGameFile);
            return EGameModeResult::DocumentFailed;
        }
    }
    const EModifyResult result = m_storage.Modify(path, [&](Json::Value& document) {
        if (!editing || !document.isObject()) {
            // Reached when editing and the file exists but is not an object, since the template
            // was not read.
            if (!templateDocument.isObject()) {
                // A document that exists but cannot be read is left for the user to rescue.
                return false;
            }
            document = templateDocument;
        }
        WriteString(document, "game_uuid", record.uuid);
        WriteString(document, "game_mode", record.name);
        WriteString(document, "GameImagePath",
                    record.imagePath.empty() ? kNoImagePath : record.imagePath);
        document["AppLink"] = record.appLink;
        WriteString(document, "AppName", record.appName);
        WriteString(document, "AppPath", record.appPath);
        if (record.desktopId.empty()) {
            // Removed when empty, so a cleared desktop entry does not remain in the document.
            document.removeMember("AppDesktopId");
        } else {
            WriteString(document, "AppDesktopId", record.desktopId);
        }
        return true;
    });
    // Anything but Written, including an unchanged file, counts as a failure.
    return result == EModifyResult::Written ? EGameModeResult::Ok : EGameModeResult::DocumentFailed;
}

// Special records are read as they are, without Normalise. The selection is clamped to the list
// size, and the return value tells the caller whether the file was readable.
bool CGameModeStore::LoadSpecial() {
    const Json::Value list = m_storage.Read(m_storage.Paths().DataFile(kSpecialGameModeListFile));
    m_special = ReadRecords(list);
    const int selected = ReadInt(list, "SpecialGmSelectIndex");
    m_specialSelected =
        selected >= 0 && selected < static_cast<int>(m_special.size()) ? selected : 0;
    return list.isObject();
}

EGameModeResult CGameModeStore::SelectSpecial(int number) {
    // The number is limited by both the list size and kSpecialGameModeCount.
    const int count = std::min(static_cast<int>(m_special.size()), kSpecialGameModeCount);
    if (number < 0 || number >= count) {
        return EGameModeResult::BadIndex;
    }
    const EModifyResult result = m_storage.Modify(
        m_storage.Paths().DataFile(kSpecialGameModeListFile), [&](Json::Value& list) {
            if (!list.isObject()) {
                // Unlike Select, there is no fallback that writes a fresh list, so a missing or
                // damaged file makes the selection fail.
                return false;
            }
            WriteInt(list, "SpecialGmSelectIndex", number);
            return true;
        });
    if (result != EModifyResult::Written) {
        return EGameModeResult::ListFailed;
    }
    // The kept selection changes only after the file was written.
    m_specialSelected = number;
    return EGameModeResult::Ok;
}

std::filesystem::path CGameModeStore::SpecialDocumentPath(int number) const {
    // Bounded by the special list's size, not by kSpecialGameModeCount.
    if (number < 0 || number >= static_cast<int>(m_special.size())) {
        return {};
    }
    return m_storage.Paths().IdentifierFile(m_special[static_cast<size_t>(number)].uuid,
                                            kDocumentExtension);
}

}  // namespace orvex
