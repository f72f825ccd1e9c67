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

    // Builds the data items of one report kind from parsed capabilities: one button item per
    // button capability, then one value item per value usage (ranges expanded). False when the
    // capabilities would need more memory than a real device ever does.
    static bool BuildItems(const hid::CPreparsedData& preparsed, HidReportKind kind,
                           std::vector<HidDataItem>* items);

  private:
    struct KindState {
        std::vector<uint8_t> reportBuffer;
        std::vector<HidDataItem> items;
        std::vector<hid::ReportCaps> buttonCaps;
        std::vector<hid::ReportCaps> valueCaps;
    };

    // Everything below runs with m_lock held.
    int ReopenLocked(std::unique_lock<std::mutex>& lock);
    // Wakes the waiting transfers, waits until they have left and closes. False when nothing
    // was open.
    bool CloseLocked(std::unique_lock<std::mutex>& lock);
    bool LoadCapabilities(const hid::IHidConnection& connection);
    void FreeCapabilities();

    // A transfer enters while the interface is open and not closing, and leaves afterwards;
    // Close waits for every one to have left before the connection goes.
    hid::IHidConnection* EnterTransfer();
    void LeaveTransfer();

    const std::shared_ptr<hid::IHidBackend> m_backend;

    // Enumeration result.
    std::vector<std::string> m_paths;
    uint32_t m_pathCursor = 0;

    // Open options and path.
    bool m_readAccess = false;
    bool m_writeAccess = false;
    bool m_overlapped = false;
    bool m_exclusive = false;
    std::string m_path;

    mutable std::mutex m_lock;
    std::condition_variable m_idle;  // signalled when the last transfer leaves
    std::unique_ptr<hid::IHidConnection> m_connection;
    uint32_t m_inFlight = 0;
    // Set from the start of a close until the interface is closed or open again; transfers
    // do not start meanwhile.
    bool m_closing = false;
    uint64_t m_openGeneration = 0;

    // Capabilities of the open interface.
    hid::CPreparsedData m_preparsed;
    HidCaps m_caps;
    hid::HidAttributes m_attributes;
    KindState m_kinds[3];
    uint32_t m_interfaceNumber = 0;
    uint32_t m_collectionNumber = 0;
};

}  // namespace orvex
