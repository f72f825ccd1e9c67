#pragma once
// The mouse pad keeps its light setting in ten onboard profile records. The main window keeps
// a copy of all ten and the working record of the active one (the first 21 bytes, byte 0 the
// profile number), which the mouse pad's light engine draws from.

#include <array>
#include <cstdint>
#include <mutex>

#include "devices/device_records.h"

namespace orvex {

class CCommandChannel;

class CMousePadProfiles {
  public:
    // Reads the ten records and the active profile number; the active record becomes the
    // working record. False when the device did not answer the number or gave one out of
    // range: the working record then stays as it was.
    bool Load(CCommandChannel& channel);
    // Keeps the working record in the current profile's copy, then follows the profile the
    // device now has active. False (nothing changed but the kept copy) when the number cannot
    // be read or is out of range.
    bool Resync(CCommandChannel& channel);

    SPadLightRecord WorkingRecord() const;
    // A light load from a document replaces the working record (byte 0 stays the number).
    void SetWorkingRecord(const SPadLightRecord& record);
    uint8_t ActiveProfile() const;
    SPadRecord KeptRecord(int profile) const;

  private:
    // The active number, or -1 when it cannot be read or names no profile.
    static int ReadActiveNumber(CCommandChannel& channel);
    void TakeWorking(int number);

    mutable std::mutex m_lock;
    std::array<SPadRecord, kProfileSlotCount> m_records{};
    SPadLightRecord m_working{};
    uint8_t m_active = 0;
};

}  // namespace orvex
