#pragma once
// Writing the stored game modes into the onboard profile slots of the keyboard and the mouse:
// key tables with their macro bindings, profile records and the macro image, in the order the
// firmware expects, between one BeginConfig and one EndConfig.
//
// Every apply reads the game-mode lists and documents afresh and keeps nothing between runs,
// so a single-slot apply never sends state left over from an earlier one. One apply runs at a
// time per applier; a second caller waits for the first to finish.

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <json/json.h>

#include "devices/device_records.h"
#include "profiles/identifier.h"
#include "profiles/storage.h"

namespace orvex {

class CCommandChannel;

enum class EApplyStatus {
    Applied,          // the bracket was sent; result 1
    Refused,          // a slot that is neither a hardware slot nor a special one; nothing sent
    MissingDocument,  // "message_text_9"; nothing sent
    MacrosTooLarge,   // "message_text_16" with the events to remove; nothing sent
    NoChannel,        // no open channel to write to; nothing sent
    BlockRefused,     // "message_text_11": the key table's size is unknown or was refused;
                      // nothing sent
    SlotUnread,       // the device's active slot could not be read before record 0: the
                      // bracket was sent without record 0
};

struct SApplyOutcome {
    EApplyStatus status = EApplyStatus::Refused;
    // The language key of the message the user must see; empty when there is none.
    std::string messageKey;
    // The figure of "message_text_16": events to remove.
    int messageNumber = 0;
    int Result() const { return status == EApplyStatus::Applied ? 1 : 0; }
};

// What the apply needs of the device besides its channel: the logical key → key position map
// read when the device arrived.
struct SApplyDevice {
    CCommandChannel* channel = nullptr;
    std::vector<uint8_t> keyPositionMap;
    // The primary screen at start-up, for bytes 60 to 63 of the mouse records.
    uint16_t screenWidth = 0;
    uint16_t screenHeight = 0;
};

// Whether a key table of `keyPositions` positions can be written whole: positions known, the
// key-position map holds some, and the channel's block size is exactly the table.
bool KeyTableWritable(const SApplyDevice& device, size_t keyPositions);

// The slots one apply writes: every hardware slot, or the single one given. Empty when the
// slot is refused.
std::vector<int> SlotsToApply(int slot, bool all, int hardwareCount);

// The 25-byte keyboard record of a slot built from the keyboard element of its document, with
// byte 0 the selected slot. Byte 3 holds the speed level as stored; the firmware's reversed
// form is applied on a copy at send time.
SKeyboardRecord KeyboardRecordFromElement(const Json::Value& element, uint8_t selectedSlot);

// Bytes 0-65 of the mouse record of a slot from the mouse element of its document, as the
// device objects build theirs (MouseRecordSource). Byte 3 holds the speed level as stored.
std::array<uint8_t, kMouseRecordWriteSize> MouseRecordFromElement(
    const Json::Value& element, const SMouseRecordContext& context);

class CProfileApplier {
  public:
    CProfileApplier(CStorage& storage, const IClock& clock);
    CProfileApplier(const CProfileApplier&) = delete;
    CProfileApplier& operator=(const CProfileApplier&) = delete;

    SApplyOutcome ApplyKeyboard(const SApplyDevice& device, int slot, bool all);
    SApplyOutcome ApplyMouse(const SApplyDevice& device, int slot, bool all);

  private:
    enum class EKind { Keyboard, Mouse };
    SApplyOutcome Apply(EKind kind, const SApplyDevice& device, int slot, bool all);

    CStorage& m_storage;
    const IClock& m_clock;
    std::mutex m_runLock;
};

}  // namespace orvex
