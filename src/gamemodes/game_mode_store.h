#pragma once
// The game modes: the list "talmo_gm.config" with its selection, the special list
// "talmo_special_gm.config", and each game mode's profile document.
//
// The hardware game modes come first in the list; the position of one is its profile slot
// in the devices. At most kMaxHardwareGameModes take slots (0 to 4): slots 5 to 8 belong to
// the special game modes (special game mode n in slot 5 + n) and no ordinary game mode ever
// reaches them. Every change writes the game mode's document before the list, and a change
// whose list cannot be written is undone, so the list never names a document that is not
// there. Only identifiers of the safe shape (IsValidIdentifier) ever name a file.

#include <json/json.h>

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "gamemodes/game_mode_record.h"
#include "profiles/identifier.h"
#include "profiles/storage.h"

namespace orvex {

inline constexpr int kMaxHardwareGameModes = 5;
inline constexpr int kFirstSpecialSlot = 5;
inline constexpr int kSpecialGameModeCount = 4;
inline constexpr int kNoSlot = -1;

enum class EGameModeResult {
    Ok,
    BadIndex,          // no game mode at that position
    BadSlot,           // not a hardware slot that can be chosen
    EmptyName,         // "message_text_14"
    NameTooLong,       // more than kMaxGameModeNameLength characters
    DuplicateName,     // "message_text_5": another game mode has it, letter case aside
    DuplicateProgram,  // "message_text_13": the program is linked to another game mode
    BadIdentifier,     // the identifier cannot name a file; nothing was written or deleted
    LastHardware,      // "message_text_11": the only hardware game mode stays one
    NotHardware,       // only a hardware or special game mode can be selected
    DocumentFailed,    // the profile document could not be written; nothing changed
    ListFailed,        // the list could not be written; nothing changed
};

std::string_view GameModeResultText(EGameModeResult result);
// The language key of the message the user sees; empty for results without one.
std::string_view GameModeResultMessageKey(EGameModeResult result);

// The user's choice for a game mode being saved.
struct SPlacement {
    bool hardware = false;
    // With hardware: the slot to take, from the current hardware game modes; kNoSlot when
    // none was picked (the game mode then keeps its state, and a new one stays software).
    int slot = kNoSlot;

    static SPlacement Software() { return {}; }
    static SPlacement Hardware(int slot) { return {true, slot}; }
};

class CGameModeStore {
  public:
    CGameModeStore(CStorage& storage, const IClock& clock);
    CGameModeStore(const CGameModeStore&) = delete;
    CGameModeStore& operator=(const CGameModeStore&) = delete;

    // Reads the list. A missing or unreadable list reads as empty (false). Elements that are
    // not objects are skipped. The hardware game modes are the leading records marked
    // "GamePosition", at most kMaxHardwareGameModes; any other marked record reads as a
    // software game mode. A selection at or above their number reads as 0, but a special one
    // (5 to 8) is kept.
    bool Load();
    // Writes the whole list; members of it this program does not know are kept.
    bool Save();

    const std::vector<SGameModeRecord>& Records() const { return m_records; }
    int Count() const { return static_cast<int>(m_records.size()); }
    int HardwareCount() const { return m_hardwareCount; }
    // "GmHardwareSelectIndex": 0 to h − 1, or a special slot 5 to 8.
    int SelectedIndex() const { return m_selected; }

    // Stores the selection and saves the list: 0 to h − 1 selects a hardware game mode, 5 to 8
    // a special game mode (whatever list positions 5 to 8 hold).
    EGameModeResult Select(int index);

    // Positions; -1 when none.
    int FindByName(std::string_view name) const;
    int FindByIdentifier(std::string_view uuid) const;

    // A new game mode: gets a fresh identifier and a document made from "DefaultGame.json",
    // then takes its place by the placement rules. A hardware game mode that gives up its
    // slot stays in the list as a software game mode. `index` receives the new position.
    EGameModeResult Add(SGameModeRecord record, SPlacement placement, int* index = nullptr);
    // Replaces the game mode at `index` (its identifier stays) and moves it by the placement
    // rules; its document takes the new name, picture and program.
    EGameModeResult Update(int index, SGameModeRecord record, SPlacement placement);

    // Whether the game mode at `index` may be deleted (before asking the user).
    EGameModeResult CheckDelete(int index) const;
    // Removes the game mode and then its document (kept while another record names it).
    EGameModeResult Delete(int index);

    // Checks a name for the game mode at `index` (-1 for a new one).
    EGameModeResult CheckName(std::string_view name, int index) const;
    // Checks the linked program of `record` for the game mode at `index` (-1 for a new one):
    // no program is linked to two game modes.
    EGameModeResult CheckProgram(const SGameModeRecord& record, int index) const;

    // The document of the game mode at `index`; empty when there is none or its identifier
    // cannot name a file.
    std::filesystem::path DocumentPath(int index) const;
    // The device slot of the game mode at `index`; none for a software game mode.
    std::optional<int> DeviceSlot(int index) const;
    // The document whose settings belong in device slot `slot`: the hardware game mode's for
    // 0 to h − 1, special game mode slot − 5's for 5 to 8; empty for any other slot.
    std::filesystem::path SlotDocumentPath(int slot) const;

    // Writes the document of `record`: its existing document when `editing`, else a copy of
    // "DefaultGame.json"; the six identity keys are set from the record. An existing document
    // that cannot be read is never overwritten.
    EGameModeResult WriteDocument(const SGameModeRecord& record, bool editing);

    // --- special game modes ---
    // Reads "talmo_special_gm.config"; false (and no special game modes) when it cannot.
    bool LoadSpecial();
    const std::vector<SGameModeRecord>& SpecialRecords() const { return m_special; }
    // "SpecialGmSelectIndex", 0 to 3.
    int SpecialSelectIndex() const { return m_specialSelected; }
    // Stores "SpecialGmSelectIndex"; the rest of the file is kept.
    EGameModeResult SelectSpecial(int number);
    std::filesystem::path SpecialDocumentPath(int number) const;
    static constexpr int SpecialSlot(int number) { return kFirstSpecialSlot + number; }

  private:
    // Rebuilds the list from `records` and the selection rule.
    void Normalise();
    bool IsChoosableSlot(int slot) const;
    std::string UniqueIdentifier() const;
    bool IdentifierShared(int index) const;
    // Saves the list; on failure restores `previous` (list and selection).
    EGameModeResult Commit(std::vector<SGameModeRecord> previous, int previousSelected);

    CStorage& m_storage;
    const IClock& m_clock;
    Json::Value m_listFile = Json::Value(Json::objectValue);
    std::vector<SGameModeRecord> m_records;
    int m_hardwareCount = 0;
    int m_selected = 0;
    std::vector<SGameModeRecord> m_special;
    int m_specialSelected = 0;
};

}  // namespace orvex
