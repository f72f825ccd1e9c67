#pragma once
// CQuorlineMouseDevice: a mouse with a page of its own, wired or behind a wireless receiver.
// 10 logical buttons, 128-byte profile records at slot × 128 (the host writes bytes 0-65 and
// reads 0-70), DPI limits from the device information. When the object is wireless every
// step of a sequence first asks the receiver whether the mouse is linked; a step whose check
// fails ends the operation with 0.

#include "devices/usb_device.h"

namespace orvex {

class CQuorlineMouseDevice : public CQuorlineUSBDevice {
  public:
    CQuorlineMouseDevice(CStorage& storage, std::shared_ptr<hid::IHidBackend> backend,
                         int documentIndex);

    void InitDevice() override;
    int ApplyLightInfo() override;
    // Key table and DPI limits, then the profile document, the page and the light setting.
    int ReadDevice() override;
    // The active profile number and bytes 0-70 of its record, then the page.
    int ReadActiveProfile() override;
    int ReadPower() override;
    int LoadProfile() override;
    void RefreshPage() override;
    int LoadDefaults() override;
    int WriteKeyAssignments(std::span<const SAssignment> assignments, int tableIndex) override;
    int ApplyKeyAssignments() override;
    // Bytes 0-65 of record `slot` from the profile document; the transfer's result.
    int WriteProfileRecord(int slot, int profileNumber, int gameModeCount, int screenWidth,
                           int screenHeight) override;
    void FillPageLists() override;
    int ReadProfileRecord(int profile, std::vector<uint8_t>* record) override;

    virtual void BindPageControls();
    // The logo LED's colour also goes to the logo picture.
    int SendLedColours() override;

    // Partial writes into one record, without the configuration bracket.
    int WriteCalibrationAdjust(int slot, uint8_t first, uint8_t second);
    int WriteDpiStageValues(int slot, int stage, uint16_t dpiX, uint16_t dpiY);
    int WriteReportRate(int slot, uint8_t rate);

    // The bytes WriteProfileRecord would send.
    std::array<uint8_t, kMouseRecordWriteSize> BuildRecord(int profileNumber, int gameModeCount,
                                                           int screenWidth, int screenHeight);

    SMouseRecord Record() const;
    SMouseRecordTail RecordTail() const;
    SLightState LightState() const;
    int ActiveDpiStage() const;
    // Lowest and highest DPI of the device; both 0 until a valid range was read.
    std::pair<int, int> DpiLimits() const;

  private:
    const CMouseProfiledata& Data() const {
        return static_cast<const CMouseProfiledata&>(ProfileData());
    }
    CMouseProfiledata& MutableData() {
        return static_cast<CMouseProfiledata&>(MutableProfileData());
    }

    SMouseRecord m_record{};
    SMouseRecordTail m_tail{};
    SLightState m_lightState{};
    int m_activeDpiStage = 0;
    int m_lowestDpi = 0;
    int m_highestDpi = 0;
};

}  // namespace orvex
