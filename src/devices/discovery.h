#pragma once
// Matching enumerated HID interfaces against the catalogue and binding them to connection
// slots. The polling thread that drives it lives with the application; a single pass is
// also what `orvexctl devices` runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/catalogue.h"
#include "hid/hid_backend.h"

namespace orvex {

class CHidDevice;

struct DiscoveryRecord {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t interfaceNumber = 0;
    uint16_t collectionNumber = 0;
    uint16_t type = 0;
    uint16_t role = 0;
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    std::string path;
};

DiscoveryRecord MakeDiscoveryRecord(const std::string& path);

// Both stages of matching, with a read-only probe open on `probe`. On a match the record's
// type and role are filled and the first free slot with the same six numbers is bound
// (connected, path stored); its index is returned. -1 when the interface is ignored. A path
// that a connected slot already holds is never bound again.
// `probeFailed`, when given, is set when a free slot waited for the path but the probe could not
// open it (tried again later).
int MatchInterfaceRow(DiscoveryRecord& record, std::vector<DeviceInterfaceRow>& slots,
                      CHidDevice& probe, bool* probeFailed = nullptr);

class CDeviceDiscovery {
  public:
    using SlotCallback = std::function<void(int slot)>;

    explicit CDeviceDiscovery(std::shared_ptr<hid::IHidBackend> backend);
    ~CDeviceDiscovery();

    std::vector<DeviceInterfaceRow>& Slots() { return m_slots; }
    const std::vector<DeviceInterfaceRow>& Slots() const { return m_slots; }

    // One pass: when a slot is free, enumerate and bind new interfaces (onArrived for each),
    // then free the slots whose path no longer opens (onRemoved for each). False when the
    // enumeration failed.
    bool Pass(const SlotCallback& onArrived, const SlotCallback& onRemoved);

    // Interfaces of the catalogue that were present in the last enumerating pass but could
    // not be opened for lack of access rights.
    const std::vector<std::string>& DeniedPaths() const { return m_deniedPaths; }
    // Whether the last pass left an interface unbound that a later pass may bind without any
    // change on the system (its probe failed, or the enumeration did): worth another look
    // soon even when nothing is heard.
    bool WantsRetry() const { return m_wantsRetry; }

  private:
    std::shared_ptr<hid::IHidBackend> m_backend;
    std::unique_ptr<CHidDevice> m_probe;
    std::vector<DeviceInterfaceRow> m_slots;
    std::vector<std::string> m_deniedPaths;
    bool m_wantsRetry = false;
};

}  // namespace orvex
