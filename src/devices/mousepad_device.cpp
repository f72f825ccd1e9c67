/*
 * Reads the mouse pad's profile records, its active profile number and the device information, and
 * keeps the leading bytes of the active record as a working light record that the page edits.
 * ReadDevice fills all of this inside one configuration bracket, and ReadActiveProfile follows a
 * profile change made on the pad. The accessors hand out copies taken under the state lock.
 */
#include "devices/mousepad_device.h"

#include <algorithm>

namespace orvex {
namespace {

// Takes the first light.size() bytes of a record and replaces byte 0 with the profile number; the
// record it reads from is not changed.
SPadLightRecord LightRecordOf(const SPadRecord& record, uint8_t number) {
    SPadLightRecord light{};
    std::copy_n(record.begin(), light.size(), light.begin());
    light[0] = number;
    return light;
}

}  // namespace

// The empty defaults give the pad no key assignments, so the key map and the assignment list stay
// empty.
CQuorlineMousePadDevice::CQuorlineMousePadDevice(CStorage& storage,
                                                 std::shared_ptr<hid::IHidBackend> backend,
                                                 int documentIndex)
    : CQuorlineUSBDevice(storage, std::move(backend),
                         std::make_unique<CBasicProfiledata>(storage, documentIndex), {}) {
    // A device page's element has no animation list of its own: the family's serves it.
    MutableProfileData().SetAnimationList(kMousePadAnimations);
}

int CQuorlineMousePadDevice::ReadDevice() {
    std::array<SPadRecord, kProfileSlotCount> records{};
    std::array<uint8_t, 1> number{};
    int result;
    {
        auto sequence = LockSequence();
        if (!LinkReady()) {
            return kResultNoReply;
        }
        CCommandChannel& channel = CommandChannel();
        channel.BeginConfig();
        SDeviceInfo info{};
        result = channel.ReadDeviceInfo(info);
        if (result == kResultOk) {
            StoreDeviceInfo(info);
        }
        // The loop stops at the first failed read; slot p is read at offset p × kPadRecordStride.
        for (size_t p = 0; p < records.size() && result == kResultOk; ++p) {
            result = channel.ReadMemory(records[p], static_cast<uint16_t>(p * kPadRecordStride));
        }
        if (result == kResultOk) {
            // Offset 0 holds the active profile number and is also where slot 0's record starts.
            result = channel.ReadMemory(number, 0);
        }
        // EndConfig is sent only while the link still answers; the result of the reads stands
        // either way.
        if (LinkReady()) {
            channel.EndConfig();
        }
    }
    if (result != kResultOk) {
        return result;
    }
    {
        const auto state = LockState();
        m_records = records;
        // An out-of-range number still stores the records but keeps the active profile and the
        // light record, and the call returns kResultOutOfRange after the page refresh.
        if (IsProfileSlot(number[0])) {
            m_activeProfile = number[0];
            m_lightRecord = LightRecordOf(m_records[number[0]], number[0]);
        } else {
            result = kResultOutOfRange;
        }
    }
    // Runs with no lock held; a failed read has already returned above without a refresh.
    RefreshPage();
    return result;
}

int CQuorlineMousePadDevice::ReadActiveProfile() {
    auto sequence = LockSequence();
    {
        const auto state = LockState();
        // Done before any read, so edits to the light record survive in the old profile's record
        // even when the read below fails.
        SPadRecord& current = m_records[m_activeProfile];
        std::copy(m_lightRecord.begin(), m_lightRecord.end(), current.begin());
    }
    std::array<uint8_t, 1> number{};
    int result = ReadActiveProfileNumber(&number[0]);
    if (result != kResultOk) {
        return result;
    }
    SPadRecord record{};
    result = ReadMemoryChecked(record, static_cast<uint16_t>(number[0] * kPadRecordStride));
    if (result != kResultOk) {
        return result;
    }
    // Byte 0 as read from the device is replaced by the slot number, as LightRecordOf does.
    record[0] = number[0];
    const auto state = LockState();
    m_activeProfile = number[0];
    m_records[number[0]] = record;
    m_lightRecord = LightRecordOf(record, number[0]);
    return kResultOk;
}

int CQuorlineMousePadDevice::ReadPower() {
    return ReadPowerRecord();
}

void CQuorlineMousePadDevice::RefreshPage() {
    View().RefreshPage();
}

int CQuorlineMousePadDevice::ReadProfileRecord(int profile, std::vector<uint8_t>* record) {
    // Checked before any lock is taken; on any failure *record is left as it was.
    if (!IsProfileSlot(profile) || record == nullptr) {
        return kResultOutOfRange;
    }
    auto sequence = LockSequence();
    SPadRecord bytes{};
    const int result = ReadMemoryChecked(bytes, static_cast<uint16_t>(profile * kPadRecordStride));
    if (result == kResultOk) {
        record->assign(bytes.begin(), bytes.end());
    }
    return result;
}

std::array<SPadRecord, kProfileSlotCount> CQuorlineMousePadDevice::Records() const {
    const auto state = LockState();
    return m_records;
}

SPadLightRecord CQuorlineMousePadDevice::LightRecord() const {
    const auto state = LockState();
    return m_lightRecord;
}

void CQuorlineMousePadDevice::SetLightRecord(const SPadLightRecord& record) {
    const auto state = LockState();
    m_lightRecord = record;
}

}  // namespace orvex
