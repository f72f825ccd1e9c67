/*
 * Keeps a host copy of the mouse pad's ten profile records and a working light record taken from
 * the active one. Load and Resync talk to the device through the command channel outside m_lock,
 * then hold the lock only to store what they read. TakeWorking expects the lock held and a number
 * already checked by ReadActiveNumber.
 */
#include "profiles/apply/mousepad_profiles.h"

#include <algorithm>

#include "platform/trace.h"
#include "protocol/command_channel.h"
#include "protocol/result_codes.h"

namespace orvex {

int CMousePadProfiles::ReadActiveNumber(CCommandChannel& channel) {
    std::array<uint8_t, 1> number{};
    // The active profile number is byte 0 of the device memory.
    if (channel.ReadMemory(number, 0) != kResultOk) {
        return -1;
    }
    if (!IsProfileSlot(number[0])) {
        TraceF("mouse pad: active profile %u ignored", unsigned{number[0]});
        return -1;
    }
    return number[0];
}

void CMousePadProfiles::TakeWorking(int number) {
    SPadRecord& record = m_records[static_cast<size_t>(number)];
    record[0] = static_cast<uint8_t>(number);
    // Byte 0 is stamped first, so the working record, a prefix of the kept one, carries its
    // profile number.
    std::copy_n(record.begin(), m_working.size(), m_working.begin());
    m_active = static_cast<uint8_t>(number);
}

bool CMousePadProfiles::Load(CCommandChannel& channel) {
    channel.BeginConfig();
    SDeviceInfo info{};
    channel.ReadDeviceInfo(info);
    std::array<SPadRecord, kProfileSlotCount> records{};
    std::array<bool, kProfileSlotCount> read{};
    // Profile p's record sits at p × kPadRecordStride; a failed read leaves that kept copy as it
    // was.
    for (int p = 0; p < kProfileSlotCount; ++p) {
        read[static_cast<size_t>(p)] =
            channel.ReadMemory(records[static_cast<size_t>(p)],
                               static_cast<uint16_t>(p * kPadRecordStride)) == kResultOk;
    }
    const int number = ReadActiveNumber(channel);
    channel.EndConfig();

    const std::scoped_lock lock(m_lock);
    for (size_t p = 0; p < records.size(); ++p) {
        if (read[p]) {
            m_records[p] = records[p];
        }
    }
    if (number < 0) {
        return false;
    }
    TakeWorking(number);
    return true;
}

bool CMousePadProfiles::Resync(CCommandChannel& channel) {
    {
        const std::scoped_lock lock(m_lock);
        // Only the working record's length is written back; the rest of the kept record stays.
        std::copy(m_working.begin(), m_working.end(), m_records[m_active].begin());
    }
    const int number = ReadActiveNumber(channel);
    if (number < 0) {
        return false;
    }
    SPadRecord record{};
    const bool read =
        channel.ReadMemory(record, static_cast<uint16_t>(number * kPadRecordStride)) == kResultOk;
    const std::scoped_lock lock(m_lock);
    if (read) {
        m_records[static_cast<size_t>(number)] = record;
    }
    TakeWorking(number);
    return true;
}

SPadLightRecord CMousePadProfiles::WorkingRecord() const {
    const std::scoped_lock lock(m_lock);
    return m_working;
}

void CMousePadProfiles::SetWorkingRecord(const SPadLightRecord& record) {
    const std::scoped_lock lock(m_lock);
    const uint8_t number = m_working[0];
    m_working = record;
    m_working[0] = number;
}

uint8_t CMousePadProfiles::ActiveProfile() const {
    const std::scoped_lock lock(m_lock);
    return m_active;
}

SPadRecord CMousePadProfiles::KeptRecord(int profile) const {
    const std::scoped_lock lock(m_lock);
    // An out-of-range profile gives an all-zero record.
    return IsProfileSlot(profile) ? m_records[static_cast<size_t>(profile)] : SPadRecord{};
}

}  // namespace orvex
