#pragma once
// What the mouse and keyboard pages share: the game mode being edited, the main window's
// speed convention for record byte 3, and the page-side units of the desktop settings.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "gamemodes/game_mode_store.h"
#include "profiles/profile_data.h"
#include "protocol/command_channel.h"

namespace orvex {

// The game mode whose settings a page shows and edits.
struct SEditedGameMode {
    // Its profile document; a page with none (or an unreadable one) saves nothing.
    std::filesystem::path document;
    // Its profile slot in the devices, when it occupies one (0 to 4, or 5 to 8 for a special
    // game mode); without one nothing is written to a device.
    std::optional<int> deviceSlot;
    // The devices run it now: the desktop's pointer and keyboard settings follow the page.
    bool active = false;
};

// The game mode at list position `index` (its slot when it is a hardware game mode), and
// special game mode `number` (slot 5 + number).
SEditedGameMode EditedGameMode(const CGameModeStore& store, int index, bool active);
SEditedGameMode EditedSpecialGameMode(const CGameModeStore& store, int number, bool active);

// The main window writes the light speed into record byte 3 counted from the other end
// (2 − level), as its apply paths do; a level out of range is level 0, as on the host.
constexpr uint8_t ReversedSpeedLevel(uint8_t level) {
    return static_cast<uint8_t>(kSpeedLevelCount - 1 - NormalSpeedLevel(level));
}

// The light bytes 1-8 of a page's record image (effect, brightness, speed, direction,
// multi-colour, red, green, blue) as a light setting, and back; byte 4 is left alone.
SLightSetting LightSettingOfRecord(std::span<const uint8_t> record);
void SetLightSettingOfRecord(std::span<uint8_t> record, const SLightSetting& light);

// Number of report-rate options on the pages; the rate behind each is the firmware's.
inline constexpr int kReportRateOptionCount = 5;

// Writes `record` at `offset` of the profile memory behind `channel`. Byte 0 of the memory is
// the device's active profile: when the record starts there, the device's current value is
// read first and kept, so that writing a record never switches the profile. Nothing is
// written when that read fails. The command's result.
int WriteProfileRecord(CCommandChannel& channel, std::span<uint8_t> record, uint16_t offset);

}  // namespace orvex
