#include "profiles/apply/profile_apply.h"

#include <algorithm>
#include <array>
#include <optional>

#include "gamemodes/game_mode_store.h"
#include "macros/macro_image.h"
#include "macros/macro_store.h"
#include "platform/trace.h"
#include "profiles/json_value.h"
#include "profiles/profile_data.h"
#include "profiles/profile_document.h"
#include "protocol/command_channel.h"
#include "settings/settings_common.h"

namespace orvex {

namespace {

constexpr int kLastSpecialSlot = 9;
constexpr size_t kRecordSpeed = 3;

bool IsSpecialSlot(int slot) {
    return slot >= kFirstSpecialSlot && slot <= kLastSpecialSlot;
}

uint8_t Byte(const Json::Value& object, std::string_view key) {
    return static_cast<uint8_t>(ReadInt(object, key));
}

// One slot of a run: its document's element, key table image and record.
struct SSlotPlan {
    int slot = 0;
    std::vector<SAssignment> assignments;  // per logical key, macro bindings renumbered
    std::vector<uint8_t> record;
};

// The document of a slot: the hardware game mode's for 0 to h − 1, the selected special game
// mode's for 5 to 9.
std::filesystem::path SlotDocument(const CGameModeStore& store, int slot) {
    if (IsSpecialSlot(slot)) {
        return store.SpecialDocumentPath(store.SpecialSelectIndex());
    }
    return store.SlotDocumentPath(slot);
}

// Byte 0 of the profile memory: the slot the device shows. None when it does not answer.
std::optional<uint8_t> ReadActiveSlot(CCommandChannel& channel) {
    std::array<uint8_t, 1> number{};
    if (channel.ReadMemory(number, 0) != kResultOk) {
        return std::nullopt;
    }
    return number[0];
}

}  // namespace

bool KeyTableWritable(const SApplyDevice& device, size_t keyPositions) {
    const bool mapped = std::any_of(device.keyPositionMap.begin(), device.keyPositionMap.end(),
                                    [](uint8_t p) { return p != kNoKeyPosition; });
    return device.channel != nullptr && keyPositions > 0 && mapped &&
           keyPositions * kAssignmentBytes == device.channel->BlockSize();
}

std::vector<int> SlotsToApply(int slot, bool all, int hardwareCount) {
    const int hardware = std::clamp(hardwareCount, 0, kMaxHardwareGameModes);
    std::vector<int> slots;
    if (all) {
        for (int s = 0; s < hardware; ++s) {
            slots.push_back(s);
        }
        return slots;
    }
    if ((slot >= 0 && slot < hardware) || IsSpecialSlot(slot)) {
        slots.push_back(slot);
    }
    return slots;
}

SKeyboardRecord KeyboardRecordFromElement(const Json::Value& element, uint8_t selectedSlot) {
    SKeyboardRecord record{};
    const Json::Value& light = GetMember(element, "LightInfo");
    const Json::Value& system = GetMember(element, "SystemStages");
    record[0] = selectedSlot;
    const uint8_t effect = Byte(light, "SelectItem");
    record[1] = effect < kKeyboardEffectCount ? effect : 0;
    record[2] = NormalBrightnessLevel(ReadInt(light, "Light"));
    record[3] = NormalSpeedLevel(ReadInt(light, "Speed"));
    record[4] = ReadFlag(light, "Direction") ? 1 : 0;
    record[5] = ReadFlag(light, "MultiColor") ? 1 : 0;
    record[6] = Byte(light, "Red");
    record[7] = Byte(light, "Green");
    record[8] = Byte(light, "Blue");
    record[19] = Byte(system, "WFlag");
    record[20] = Byte(system, "Key6Flag");
    record[21] = Byte(system, "WinFlag");
    record[kKeyboardReportRate] = Byte(system, "PollingRate");
    record[23] = Byte(system, "Repeat");
    record[24] = Byte(system, "RepeatDelay");
    return record;
}

std::array<uint8_t, kMouseRecordWriteSize> MouseRecordFromElement(
    const Json::Value& element, const SMouseRecordContext& context) {
    return BuildMouseRecord(MouseRecordSource(element, context));
}

CProfileApplier::CProfileApplier(CStorage& storage, const IClock& clock)
    : m_storage(storage), m_clock(clock) {}

SApplyOutcome CProfileApplier::ApplyKeyboard(const SApplyDevice& device, int slot, bool all) {
    return Apply(EKind::Keyboard, device, slot, all);
}

SApplyOutcome CProfileApplier::ApplyMouse(const SApplyDevice& device, int slot, bool all) {
    return Apply(EKind::Mouse, device, slot, all);
}

SApplyOutcome CProfileApplier::Apply(EKind kind, const SApplyDevice& device, int slot, bool all) {
    const std::scoped_lock run(m_runLock);
    SApplyOutcome outcome;
    CCommandChannel* const channel = device.channel;
    if (channel == nullptr || !channel->IsOpen()) {
        outcome.status = EApplyStatus::NoChannel;
        return outcome;
    }

    CGameModeStore store(m_storage, m_clock);
    store.Load();
    store.LoadSpecial();
    const std::vector<int> requested = SlotsToApply(slot, all, store.HardwareCount());
    if (requested.empty()) {
        TraceF("apply: slot %d refused", slot);
        outcome.status = EApplyStatus::Refused;
        return outcome;
    }
    // The device keeps one macro memory for all its slots, so the bindings are numbered over
    // every hardware slot in each run, whichever slots are written: a single-slot apply sends
    // the same image as a full one. The firmware takes key table 0 only, so a single slot
    // other than 0 brings slot 0's table and record along: that table is the one the image
    // has to match, and record 0 carries the active slot.
    std::vector<int> planned = SlotsToApply(0, true, store.HardwareCount());
    if (!all && IsSpecialSlot(slot)) {
        planned.push_back(slot);
    }
    std::vector<int> written = requested;
    if (!all && slot != 0 && store.HardwareCount() > 0) {
        written.insert(written.begin(), 0);
    }

    // The key table goes out whole, position by position: without a fresh information
    // record, a key-position map and a block size that is exactly the table, the write would
    // pad the table with zeros and wipe the device's keys. Nothing is sent then.
    SDeviceInfo info{};
    const size_t keyPositions = channel->ReadDeviceInfo(info) == kResultOk
                                    ? std::min<size_t>(info[kInfoKeyPositions], kMaxKeyPositions)
                                    : 0;
    if (!KeyTableWritable(device, keyPositions)) {
        TraceF("apply: key table of %zu positions not written (block size %u)", keyPositions,
               static_cast<unsigned>(channel->BlockSize()));
        outcome.status = EApplyStatus::BlockRefused;
        outcome.messageKey = "message_text_11";
        return outcome;
    }
    const size_t macroCapacity = size_t{info[kInfoMacroUnits]} * kMacroMemoryUnit;

    const int element = kind == EKind::Keyboard ? kKeyboardElement : kMouseElement;
    const std::span<const SAssignment> defaults =
        kind == EKind::Keyboard ? std::span<const SAssignment>(kKeyboardDefaultAssignments)
                                : std::span<const SAssignment>(kMouseDefaultAssignments);
    const auto selected = static_cast<uint8_t>(std::clamp(store.SelectedIndex(), 0, 255));

    std::vector<SSlotPlan> plans;
    std::vector<SSlotKeyTable> tables;
    for (const int s : planned) {
        const std::filesystem::path path = SlotDocument(store, s);
        const Json::Value document = path.empty() ? Json::Value() : m_storage.Read(path);
        const Json::Value& deviceElement = GetDeviceElement(document, element);
        if (!deviceElement.isObject()) {
            TraceF("apply: no document for slot %d", s);
            outcome.status = EApplyStatus::MissingDocument;
            outcome.messageKey = "message_text_9";
            return outcome;
        }
        SSlotPlan plan;
        plan.slot = s;
        CBasicProfiledata data(m_storage, element);
        data.SetElement(deviceElement);
        SSlotKeyTable table;
        table.assignments.assign(defaults.begin(), defaults.end());
        table.defaults.assign(defaults.begin(), defaults.end());
        for (const SKeyEntry& entry : data.GetKeyList()) {
            if (entry.keyIndex < table.assignments.size()) {
                table.assignments[entry.keyIndex] = entry.assignment;
                table.defaults[entry.keyIndex] = entry.defaultAssignment;
            }
        }
        tables.push_back(std::move(table));
        if (kind == EKind::Keyboard) {
            const SKeyboardRecord record = KeyboardRecordFromElement(deviceElement, selected);
            plan.record.assign(record.begin(), record.end());
        } else {
            SMouseRecordContext context;
            context.profileNumber = selected;
            context.gameModeCount = static_cast<uint8_t>(store.HardwareCount());
            context.screenWidth = device.screenWidth;
            context.screenHeight = device.screenHeight;
            const auto record = MouseRecordFromElement(deviceElement, context);
            plan.record.assign(record.begin(), record.end());
        }
        plans.push_back(std::move(plan));
    }

    CMacroStore macros(m_storage, m_clock);
    macros.Load();
    const std::vector<int> used = NumberMacroBindings(tables, macros.Count());
    SMacroImage image;
    if (!used.empty()) {
        image = BuildMacroImage(macros, used, macroCapacity);
        if (image.result == EMacroImageResult::TooLarge) {
            const SUserMessage message = MacroImageMessage(image);
            outcome.status = EApplyStatus::MacrosTooLarge;
            outcome.messageKey = std::string(message.key);
            outcome.messageNumber = static_cast<int>(image.eventsToRemove);
            return outcome;
        }
    }
    for (size_t i = 0; i < plans.size(); ++i) {
        plans[i].assignments = std::move(tables[i].assignments);
    }

    const size_t recordStride = kind == EKind::Keyboard ? kKeyboardRecordSize : kMouseRecordStride;
    // Record 0 carries the active slot; what the device shows now tells, when record 0 is
    // built, whether its own profile button moved it meanwhile.
    const std::optional<uint8_t> activeAtStart = ReadActiveSlot(*channel);
    bool slotUnread = false;
    channel->BeginConfig();
    if (image.result == EMacroImageResult::Ok) {
        channel->WriteMacroData(image.bytes);
    }
    if (all) {
        channel->ReadDeviceInfo(info);
    }
    for (const SSlotPlan& plan : plans) {
        if (std::find(written.begin(), written.end(), plan.slot) == written.end()) {
            continue;
        }
        const SKeyTable table =
            BuildKeyTableImage(plan.assignments, device.keyPositionMap, keyPositions);
        channel->WriteKeyTable(
            std::span<const uint8_t>(table).first(keyPositions * kAssignmentBytes), plan.slot);
        // The firmware keeps 2 − level in the speed byte; the plan keeps the level.
        std::vector<uint8_t> record = plan.record;
        record[kRecordSpeed] = ReversedSpeedLevel(record[kRecordSpeed]);
        if (plan.slot == 0) {
            // A profile button pressed on the device since the apply began stands (the
            // re-synchronisation that follows the apply reads it back); otherwise the slot
            // selected as stored now, not as it was when the apply began.
            const std::optional<uint8_t> active = ReadActiveSlot(*channel);
            if (!active) {
                Trace("apply: active slot not read; record 0 not written");
                slotUnread = true;
                continue;
            }
            if (activeAtStart && *active != *activeAtStart) {
                record[0] = *active;
            } else {
                CGameModeStore now(m_storage, m_clock);
                now.Load();
                record[0] = static_cast<uint8_t>(std::clamp(now.SelectedIndex(), 0, 255));
            }
        }
        channel->WriteMemory(record, static_cast<uint16_t>(plan.slot * recordStride));
    }
    channel->EndConfig();
    outcome.status = slotUnread ? EApplyStatus::SlotUnread : EApplyStatus::Applied;
    return outcome;
}

}  // namespace orvex
