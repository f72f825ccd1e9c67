/*
 * Builds the description of an edited game mode from the game mode store, writes a profile record
 * to a device without changing its active profile, and copies the light bytes between a record
 * image and a light setting.
 */
#include "settings/settings_common.h"

#include <array>

#include "protocol/result_codes.h"

namespace orvex {

SEditedGameMode EditedGameMode(const CGameModeStore& store, int index, bool active) {
    return {store.DocumentPath(index), store.DeviceSlot(index), active};
}

SEditedGameMode EditedSpecialGameMode(const CGameModeStore& store, int number, bool active) {
    SEditedGameMode edited{store.SpecialDocumentPath(number), std::nullopt, active};
    if (!edited.document.empty() && number < kSpecialGameModeCount) {
        edited.deviceSlot = CGameModeStore::SpecialSlot(number);
    }
    return edited;
}

int WriteProfileRecord(CCommandChannel& channel, std::span<uint8_t> record, uint16_t offset) {
    if (record.empty()) {
        return kResultNoReply;
    }
    if (offset == 0) {
        std::array<uint8_t, 1> active{};
        const int read = channel.ReadMemory(active, 0);
        if (read != kResultOk) {
            return read;
        }
        // The device's value is stored into the caller's record, so after the call record[0] holds
        // the active profile that was written back.
        record[0] = active[0];
    }
    return channel.WriteMemory(record, offset);
}

// The record must hold at least 9 bytes, since indexes 1 to 8 are read without a size check.
SLightSetting LightSettingOfRecord(std::span<const uint8_t> record) {
    return {record[1], record[2], record[3], record[5], record[6], record[7], record[8]};
}

void SetLightSettingOfRecord(std::span<uint8_t> record, const SLightSetting& light) {
    record[1] = light.effect;
    record[2] = light.brightness;
    record[3] = light.speed;
    record[5] = light.multiColor;
    record[6] = light.red;
    record[7] = light.green;
    record[8] = light.blue;
}

}  // namespace orvex
