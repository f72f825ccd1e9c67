#pragma once
// CHidDevice: one HID interface, open or closed, over a backend (hidraw or the virtual bus).
// Results follow the system's convention: non-zero (1) for success, 0 for failure.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hid/hid_backend.h"
#include "hid/report_descriptor.h"

namespace orvex {

inline constexpr uint32_t HIDP_STATUS_SUCCESS = 0x110000;

// Report kinds as the HID parser numbers them.
enum class HidReportKind : int { Input = 0, Output = 1, Feature = 2 };

// Top-level collection capabilities (the fields the system uses of HIDP_CAPS).
struct HidCaps {
    uint16_t usage = 0;
    uint16_t usagePage = 0;
    uint16_t inputReportByteLength = 0;
    uint16_t outputReportByteLength = 0;
    uint16_t featureReportByteLength = 0;
    uint16_t numberInputButtonCaps = 0;
    uint16_t numberInputValueCaps = 0;
    uint16_t numberOutputButtonCaps = 0;
    uint16_t numberOutputValueCaps = 0;
    uint16_t numberFeatureButtonCaps = 0;
    uint16_t numberFeatureValueCaps = 0;
};

// One button capability or one value usage of one report kind.
struct HidDataItem {
    bool isButton = false;
    uint16_t usagePage = 0;
    uint32_t status = HIDP_STATUS_SUCCESS;
    uint32_t reportId = 0;
    bool isSet = false;
    struct {
        uint32_t usageMin = 0;
        uint32_t usageMax = 0;
        uint32_t maxUsageListLength = 0;
        std::vector<uint16_t> usageList;
    } button;
    struct {
        uint16_t usage = 0;
        uint32_t value = 0;
        int32_t scaledValue = 0;
    } value;
};

class CHidDevice {
public:
    explicit CHidDevice(std::shared_ptr<hid::IHidBackend> backend = hid::MakeDefaultBackend());
    ~CHidDevice();
    CHidDevice(const CHidDevice&) = delete;
    CHidDevice& operator=(const CHidDevice&) = delete;

    // --- enumeration (independent of the open state) ---
    int Enumerate();
    // The entry under the cursor, advancing it; null at the end or for an empty entry.
    const std::string* NextPath();
    void ReleasePaths();
    size_t PathCount() const;

    // --- open and close ---
    int Open(std::string_view path, bool read, bool write, bool overlapped, bool exclusive);
    int Reopen();
    // Ends waiting reads and writes, waits until they have left, frees the capabilities and
    // closes. 0 when nothing was open.
    int Close();
    bool IsOpen() const;
    // Whether a path still opens, without opening it for use (the discovery's presence test).
    bool PathExists(const std::string& path) const;

    // --- transfer ---
    // One report; timeoutMs < 0 waits without limit. Non-zero when it completed in time.
    int Read(size_t length, uint8_t* buffer, int timeoutMs, size_t* transferred = nullptr);
    int Write(size_t length, const uint8_t* buffer, int timeoutMs, size_t* transferred = nullptr);

    // Fills the items whose report id equals the report's first byte. False when a value could
    // not be read.
    static bool ParseInputReport(std::span<HidDataItem> items, std::span<const uint8_t> report,
                                 const hid::CPreparsedData& preparsed);
    // The same on this device's own input items, guarded against a concurrent Close; on
    // success `result` receives a copy of the input items.
    bool ParseInputReport(std::span<const uint8_t> report, std::vector<HidDataItem>* result);

    // --- what the open interface reports ---
    const std::string& Path() const { return m_path; }
    HidCaps Caps() const;
    hid::HidAttributes Attributes() const;
    uint32_t InterfaceNumber() const;
    uint32_t CollectionNumber() const;
    std::vector<HidDataItem> Items(HidReportKind kind) const;

private:
    // implementation-defined members follow
