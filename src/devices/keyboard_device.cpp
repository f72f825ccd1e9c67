/*
 * Keyboard variant of CQuorlineUSBDevice, built on CKeyboardProfiledata and the keyboard's default
 * assignments. Device transfers run under LockSequence, so one sequence's commands never
 * interleave with another's. The cached record, the previous record and the light state are
 * written and read under LockState. Profile records are addressed at slot × kKeyboardRecordSize.
 * Both reads and writes validate the slot before taking any lock.
 */
#include "devices/keyboard_device.h"

#include <algorithm>

namespace orvex {

CQuorlineKeyboardDevice::CQuorlineKeyboardDevice(CStorage& storage,
                                                 std::shared_ptr<hid::IHidBackend> backend,
                                                 int documentIndex)
    : CQuorlineUSBDevice(storage, std::move(backend),
                         std::make_unique<CKeyboardProfiledata>(storage, documentIndex),
                         kKeyboardDefaultAssignments) {
    // A device page's element has no animation list of its own: the family's serves it.
    MutableProfileData().SetAnimationList(kKeyboardAnimations);
}

void CQuorlineKeyboardDevice::InitDevice() {
    // The base initialisation runs before the page controls are bound.
    CQuorlineUSBDevice::InitDevice();
    BindPageControls();
}

void CQuorlineKeyboardDevice::BindPageControls() {
    View().BindPageControls("keyboard_device_key_light", KeyCount(), LedCount());
}

int CQuorlineKeyboardDevice::ApplyLightInfo() {
    return ApplyProfileLightInfo();
}

int CQuorlineKeyboardDevice::ReadDevice() {
    int result;
    {
        // The sequence lock covers only the key-table read. LoadProfile and ApplyLightInfo run
        // after it is released, and they run even when the read failed; the read's result is what
        // is returned.
        auto sequence = LockSequence();
        result = ReadKeyTableSequenceLocked();
    }
    LoadProfile();
    ApplyLightInfo();
    return result;
}

int CQuorlineKeyboardDevice::ReadActiveProfile() {
    // Held across both reads, so no other sequence can change the active profile between reading
    // its number and reading its record.
    auto sequence = LockSequence();
    std::array<uint8_t, 1> number{};
    int result = ReadActiveProfileNumber(&number[0]);
    if (result != kResultOk) {
        return result;
    }
    SKeyboardRecord record{};
    // Profile 3 is read from offset 3 × 25 = 75.
    result = ReadMemoryChecked(record, static_cast<uint16_t>(number[0] * kKeyboardRecordSize));
    if (result != kResultOk) {
        return result;
    }
    // The cached fields change only after both reads succeed. A failure leaves the active profile,
    // record and previous record as they were.
    const auto state = LockState();
    m_activeProfile = number[0];
    // The replaced record is kept so callers can compare the old active profile's record with the
    // new one.
    m_previousRecord = m_record;
    m_record = record;
    // The light state is copied from record byte 1 onward, one byte per element of SLightState.
    std::copy_n(record.begin() + 1, m_lightState.size(), m_lightState.begin());
    return kResultOk;
}

int CQuorlineKeyboardDevice::ReadPower() {
    return ReadPowerRecord();
}

int CQuorlineKeyboardDevice::LoadProfile() {
    const int result = LoadElement(false);
    // The page is refreshed even when loading failed.
    RefreshPage();
    return result;
}

void CQuorlineKeyboardDevice::RefreshPage() {
    View().RefreshPage();
}

int CQuorlineKeyboardDevice::LoadDefaults() {
    const int result = LoadElement(true);
    RefreshPage();
    return result;
}

int CQuorlineKeyboardDevice::WriteKeyAssignments(std::span<const SAssignment> assignments,
                                                 int tableIndex) {
    return WriteKeyTableSequence(assignments, tableIndex);
}

int CQuorlineKeyboardDevice::ApplyKeyAssignments() {
    const std::vector<SAssignment> assignments = CurrentAssignments();
    // The current assignments are always written as table 0.
    return WriteKeyAssignments(assignments, 0);
}

void CQuorlineKeyboardDevice::FillPageLists() {
    View().FillPageLists();
}

int CQuorlineKeyboardDevice::ReadProfileRecord(int profile, std::vector<uint8_t>* record) {
    // Slot and pointer are checked before any lock is taken. On a failed read the output vector is
    // left untouched.
    if (!IsProfileSlot(profile) || record == nullptr) {
        return kResultOutOfRange;
    }
    auto sequence = LockSequence();
    SKeyboardRecord bytes{};
    const int result =
        ReadMemoryChecked(bytes, static_cast<uint16_t>(profile * kKeyboardRecordSize));
    if (result == kResultOk) {
        record->assign(bytes.begin(), bytes.end());
    }
    return result;
}

SKeyboardRecord CQuorlineKeyboardDevice::BuildRecord(int profileNumber) const {
    // The state lock is held while the profile data is read. Byte 0 of the record gets
    // profileNumber, truncated to 8 bits, and one field comes from the high half of system word 1.
    const auto state = LockState();
    const SLightSetting light = UnpackLightSetting(Data().GetLightInfo());
    const SSystemWords system = Data().GetSystemStages();
    return BuildKeyboardRecord(static_cast<uint8_t>(profileNumber), light, HighHalf(system[1]));
}

int CQuorlineKeyboardDevice::WriteKeyboardRecord(int slot, int profileNumber) {
    if (!IsProfileSlot(slot)) {
        return kResultOutOfRange;
    }
    // Only the slot is checked; profileNumber goes into byte 0 as BuildRecord casts it.
    const SKeyboardRecord record = BuildRecord(profileNumber);
    return WriteRecordSequence(record, static_cast<uint16_t>(slot * kKeyboardRecordSize));
}

SKeyboardRecord CQuorlineKeyboardDevice::Record() const {
    const auto state = LockState();
    // Each accessor returns a copy taken under the state lock, so callers never see a half-updated
    // record.
    return m_record;
}

SKeyboardRecord CQuorlineKeyboardDevice::PreviousRecord() const {
    const auto state = LockState();
    return m_previousRecord;
}

SLightState CQuorlineKeyboardDevice::LightState() const {
    const auto state = LockState();
    return m_lightState;
}

}  // namespace orvex
