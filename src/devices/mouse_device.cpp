/*
 * Mouse variant of CQuorlineUSBDevice, built on CMouseProfiledata and the mouse's default
 * assignments. Beyond the shared sequences, ReadDevice takes the DPI range from the device
 * information. ReadActiveProfile splits the active record into the kept record, its tail, the
 * light state and the active DPI stage. Smaller writes patch single fields of a stored record at
 * slot × kMouseRecordStride plus a field offset. View calls are made after the sequence and state
 * locks are released, and SendLedColours also repaints the logo picture.
 */
#include "devices/mouse_device.h"

#include <algorithm>

namespace orvex {

CQuorlineMouseDevice::CQuorlineMouseDevice(CStorage& storage,
                                           std::shared_ptr<hid::IHidBackend> backend,
                                           int documentIndex)
    : CQuorlineUSBDevice(storage, std::move(backend),
                         std::make_unique<CMouseProfiledata>(storage, documentIndex),
                         kMouseDefaultAssignments) {
    // A device page's element has no animation list of its own: the family's serves it.
    MutableProfileData().SetAnimationList(kMouseAnimations);
}

void CQuorlineMouseDevice::InitDevice() {
    CQuorlineUSBDevice::InitDevice();
    BindPageControls();
}

void CQuorlineMouseDevice::BindPageControls() {
    View().BindPageControls("mouse_device_seting_layout", KeyCount(), LedCount());
}

int CQuorlineMouseDevice::ApplyLightInfo() {
    return ApplyProfileLightInfo();
}

int CQuorlineMouseDevice::ReadDevice() {
    int result;
    {
        auto sequence = LockSequence();
        result = ReadKeyTableSequenceLocked();
    }
    // The DPI limits are taken only when the key-table read succeeded. LoadProfile and
    // ApplyLightInfo below run either way.
    if (result == kResultOk) {
        const SDeviceInfo info = DeviceInfo();
        // Both limits are little-endian 16-bit values read at fixed offsets of the device
        // information.
        const int highest = ReadLe16(info, kInfoHighestDpi);
        const int lowest = ReadLe16(info, kInfoLowestDpi);
        // A zero or inverted range would leave the sliders without a value to take.
        if (lowest < highest) {
            {
                const auto state = LockState();
                m_lowestDpi = lowest;
                m_highestDpi = highest;
            }
            // The view gets the limits after the state lock is released.
            View().SetDpiLimits(lowest, highest);
        }
    }
    LoadProfile();
    ApplyLightInfo();
    return result;
}

int CQuorlineMouseDevice::ReadActiveProfile() {
    // -1 means the record held no usable stage, so the view's active stage is left alone.
    int stage = -1;
    {
        auto sequence = LockSequence();
        std::array<uint8_t, 1> number{};
        int result = ReadActiveProfileNumber(&number[0]);
        if (result != kResultOk) {
            return result;
        }
        // One read covers the whole record. Its leading bytes fill m_record, the bytes from
        // kMouseRecordKeptSize on fill the tail, and bytes from 1 on fill the light state; these
        // ranges overlap.
        std::array<uint8_t, kMouseRecordReadSize> bytes{};
        result = ReadMemoryChecked(bytes, static_cast<uint16_t>(number[0] * kMouseRecordStride));
        if (result != kResultOk) {
            return result;
        }
        const auto state = LockState();
        m_activeProfile = number[0];
        std::copy_n(bytes.begin(), m_record.size(), m_record.begin());
        std::copy_n(bytes.begin() + kMouseRecordKeptSize, m_tail.size(), m_tail.begin());
        std::copy_n(bytes.begin() + 1, m_lightState.size(), m_lightState.begin());
        // The stage indexes the page's five stages: another value stays in the record only.
        if (bytes[kMouseActiveDpiStage] < kDpiStageCount) {
            m_activeDpiStage = bytes[kMouseActiveDpiStage];
            stage = m_activeDpiStage;
        }
    }
    // This runs after both locks are released at the end of the block above.
    if (stage >= 0) {
        View().SetActiveDpiStage(stage);
    }
    // Refreshed even when the stage was out of range; failed reads return before this point.
    RefreshPage();
    return kResultOk;
}

int CQuorlineMouseDevice::ReadPower() {
    return ReadPowerRecord();
}

int CQuorlineMouseDevice::LoadProfile() {
    int result = LoadElement(false);
    if (result == kResultOk) {
        const auto state = LockState();
        MutableData().GetDpiStages();
    }
    // The page is refreshed even when loading failed.
    RefreshPage();
    return result;
}

void CQuorlineMouseDevice::RefreshPage() {
    View().RefreshPage();
}

int CQuorlineMouseDevice::LoadDefaults() {
    int result = LoadElement(true);
    if (result == kResultOk) {
        const auto state = LockState();
        MutableData().GetDpiStages();
    }
    RefreshPage();
    return result;
}

int CQuorlineMouseDevice::WriteKeyAssignments(std::span<const SAssignment> assignments,
                                              int tableIndex) {
    return WriteKeyTableSequence(assignments, tableIndex);
}

int CQuorlineMouseDevice::ApplyKeyAssignments() {
    const std::vector<SAssignment> assignments = CurrentAssignments();
    // The current assignments are always written as table 0.
    return WriteKeyAssignments(assignments, 0);
}

std::array<uint8_t, kMouseRecordWriteSize> CQuorlineMouseDevice::BuildRecord(int profileNumber,
                                                                             int gameModeCount,
                                                                             int screenWidth,
                                                                             int screenHeight) {
    // The context is filled before the state lock is taken. Callers keep gameModeCount within
    // 0–255 and the screen sizes within 0–65535, because the casts wrap larger values: a width of
    // 65536 becomes 0.
    SMouseRecordContext context;
    context.profileNumber = static_cast<uint8_t>(profileNumber);
    context.wireless = IsWireless();
    context.gameModeCount = static_cast<uint8_t>(gameModeCount);
    context.screenWidth = static_cast<uint16_t>(screenWidth);
    context.screenHeight = static_cast<uint16_t>(screenHeight);
    const auto state = LockState();
    return BuildMouseRecord(MouseRecordSource(Data().Element(), context));
}

int CQuorlineMouseDevice::WriteProfileRecord(int slot, int profileNumber, int gameModeCount,
                                             int screenWidth, int screenHeight) {
    if (!IsProfileSlot(slot)) {
        return kResultOutOfRange;
    }
    const auto record = BuildRecord(profileNumber, gameModeCount, screenWidth, screenHeight);
    // Slot 2 is written at 2 × kMouseRecordStride.
    return WriteRecordSequence(record, static_cast<uint16_t>(slot * kMouseRecordStride));
}

int CQuorlineMouseDevice::WriteCalibrationAdjust(int slot, uint8_t first, uint8_t second) {
    if (!IsProfileSlot(slot)) {
        return kResultOutOfRange;
    }
    const std::array<uint8_t, 2> bytes{first, second};
    // Patches two bytes at the calibration offset inside the slot's record and leaves the rest of
    // the stored record as it was.
    return WritePartial(bytes,
                        static_cast<uint16_t>(slot * kMouseRecordStride + kMouseCalibrationAdjust));
}

int CQuorlineMouseDevice::WriteDpiStageValues(int slot, int stage, uint16_t dpiX, uint16_t dpiY) {
    // The stage is compared with 0 before the cast to size_t, so a negative stage never wraps into
    // a large index.
    if (!IsProfileSlot(slot) || stage < 0 || static_cast<size_t>(stage) >= kDpiStageCount) {
        return kResultOutOfRange;
    }
    // Little-endian, X first: dpiX 1600 (0x0640) becomes 0x40, 0x06, followed by dpiY the same
    // way.
    const std::array<uint8_t, 4> bytes{
        static_cast<uint8_t>(dpiX & 0xFF), static_cast<uint8_t>(dpiX >> 8),
        static_cast<uint8_t>(dpiY & 0xFF), static_cast<uint8_t>(dpiY >> 8)};
    return WritePartial(bytes,
                        static_cast<uint16_t>(slot * kMouseRecordStride +
                                              MouseDpiValueOffset(static_cast<size_t>(stage))));
}

int CQuorlineMouseDevice::WriteReportRate(int slot, uint8_t rate) {
    if (!IsProfileSlot(slot)) {
        return kResultOutOfRange;
    }
    const std::array<uint8_t, 1> bytes{rate};
    // One byte at the report-rate offset of the slot's record.
    return WritePartial(bytes, static_cast<uint16_t>(slot * kMouseRecordStride + kMouseReportRate));
}

void CQuorlineMouseDevice::FillPageLists() {
    View().FillPageLists();
}

int CQuorlineMouseDevice::ReadProfileRecord(int profile, std::vector<uint8_t>* record) {
    // Slot and pointer are checked before any lock is taken. The vector receives the full read
    // size only on success.
    if (!IsProfileSlot(profile) || record == nullptr) {
        return kResultOutOfRange;
    }
    auto sequence = LockSequence();
    std::array<uint8_t, kMouseRecordReadSize> bytes{};
    const int result =
        ReadMemoryChecked(bytes, static_cast<uint16_t>(profile * kMouseRecordStride));
    if (result == kResultOk) {
        record->assign(bytes.begin(), bytes.end());
    }
    return result;
}

int CQuorlineMouseDevice::SendLedColours() {
    // The base sends the frame first. The logo is repainted whatever the send returned, but only
    // when the logo index names one of the device's LEDs.
    const int result = CQuorlineUSBDevice::SendLedColours();
    const int logo = LogoLed();
    if (logo >= 0 && logo < LedCount()) {
        View().PaintLogo(GetLedColour(logo));
    }
    return result;
}

SMouseRecord CQuorlineMouseDevice::Record() const {
    const auto state = LockState();
    return m_record;
}

SMouseRecordTail CQuorlineMouseDevice::RecordTail() const {
    const auto state = LockState();
    return m_tail;
}

SLightState CQuorlineMouseDevice::LightState() const {
    const auto state = LockState();
    return m_lightState;
}

// Stays at its last accepted value when a read record carries a stage outside the page's stages.
int CQuorlineMouseDevice::ActiveDpiStage() const {
    const auto state = LockState();
    return m_activeDpiStage;
}

// Lowest first. These change only when a ReadDevice finds the lowest value below the highest.
std::pair<int, int> CQuorlineMouseDevice::DpiLimits() const {
    const auto state = LockState();
    return {m_lowestDpi, m_highestDpi};
}

}  // namespace orvex
