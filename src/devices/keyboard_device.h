#pragma once
// CQuorlineKeyboardDevice: a keyboard with a page of its own. 126 logical keys, 25-byte
// profile records at slot × 25.

#include "devices/usb_device.h"

namespace orvex {

class CQuorlineKeyboardDevice : public CQuorlineUSBDevice {
  public:
    CQuorlineKeyboardDevice(CStorage& storage, std::shared_ptr<hid::IHidBackend> backend,
                            int documentIndex);

    std::string_view GetClass() const override { return "QuorlineKeyboardDevice"; }

    void InitDevice() override;
    int ApplyLightInfo() override;
    // Key table, then the profile document, the page and the light setting.
    int ReadDevice() override;
    // The active profile number and its record; a number outside the ten slots is ignored.
    int ReadActiveProfile() override;
    int ReadPower() override;
    int LoadProfile() override;
    void RefreshPage() override;
    int LoadDefaults() override;
    int WriteKeyAssignments(std::span<const SAssignment> assignments, int tableIndex) override;
    int ApplyKeyAssignments() override;
    void FillPageLists() override;
    int ReadProfileRecord(int profile, std::vector<uint8_t>* record) override;

    virtual void BindPageControls();
    // The keyboard's frames come from its own light thread, not from the selector item.
    int SendLedColours() override { return kResultNoReply; }
    // Writes the 25-byte record of `slot` from the profile document; byte 0 carries
    // `profileNumber`, the active profile. The transfer's result (0 on a closed channel).
    int WriteKeyboardRecord(int slot, int profileNumber);
    // The record WriteKeyboardRecord would send.
    SKeyboardRecord BuildRecord(int profileNumber) const;

    SKeyboardRecord Record() const;
    SKeyboardRecord PreviousRecord() const;
    // Record bytes 1 to 8 of the active profile: where the page and the lighting start from.
    SLightState LightState() const;

  private:
    const CKeyboardProfiledata& Data() const {
        return static_cast<const CKeyboardProfiledata&>(ProfileData());
    }

    SKeyboardRecord m_record{};
    SKeyboardRecord m_previousRecord{};
    SLightState m_lightState{};
};

}  // namespace orvex
