#pragma once
// CQuorlineMousePadDevice: a lit mouse pad with a page of its own. Its profile memory holds ten
// 64-byte records at slot × 64, of which the host reads the first 56; the first 21 bytes of
// the active record are the pad's working light record.

#include "devices/usb_device.h"

namespace orvex {

class CQuorlineMousePadDevice : public CQuorlineUSBDevice {
  public:
    CQuorlineMousePadDevice(CStorage& storage, std::shared_ptr<hid::IHidBackend> backend,
                            int documentIndex);

    std::string_view GetClass() const override { return "QuorlineMousePadDevice"; }

    // BeginConfig, the information record, the ten records, the active profile number,
    // EndConfig; the working light record becomes the active record's.
    int ReadDevice() override;
    // Keeps the working light record in the record of the current profile, then reads the
    // active profile number and its record.
    int ReadActiveProfile() override;
    int ReadPower() override;
    void RefreshPage() override;
    int ReadProfileRecord(int profile, std::vector<uint8_t>* record) override;

    std::array<SPadRecord, kProfileSlotCount> Records() const;
    SPadLightRecord LightRecord() const;
    void SetLightRecord(const SPadLightRecord& record);

  private:
    std::array<SPadRecord, kProfileSlotCount> m_records{};
    SPadLightRecord m_lightRecord{};
};

}  // namespace orvex
