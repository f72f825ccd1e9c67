/*
 * Binds enumerated HID interfaces to the connection slots built by MakeSlotList and frees slots
 * whose interface has gone. Pass enumerates only while some slot is free. For each path,
 * MatchInterfaceRow first checks that the path's four parsed numbers appear in the catalogue and
 * that a free slot with those numbers exists. It then opens a probe to read the reported ids,
 * usage page and usage, and binds the first free slot that matches on all six numbers. After the
 * arrivals, a sweep frees every connected slot whose path is gone. DeniedPaths and WantsRetry
 * describe the last pass.
 */
#include "devices/discovery.h"

#include <algorithm>

#include "hid/hid_device.h"

namespace orvex {
namespace {

// Compares only the six identifying numbers; type, role and path play no part.
bool SameSix(const DeviceInterfaceRow& slot, const DiscoveryRecord& r) {
    return slot.vendorId == r.vendorId && slot.productId == r.productId &&
           slot.collectionNumber == r.collectionNumber &&
           slot.interfaceNumber == r.interfaceNumber && slot.usagePage == r.usagePage &&
           slot.usage == r.usage;
}

// Only connected slots count here. A slot that was removed has its path cleared during the sweep
// in Pass.
bool PathHeld(const std::vector<DeviceInterfaceRow>& slots, const std::string& path) {
    return std::any_of(slots.begin(), slots.end(), [&](const DeviceInterfaceRow& s) {
        return s.connected != 0 && s.path == path;
    });
}

}  // namespace

// The four numbers come from the path text alone. Usage page and usage stay 0 until a probe fills
// them.
DiscoveryRecord MakeDiscoveryRecord(const std::string& path) {
    DiscoveryRecord r;
    r.vendorId = ParseVendorId(path);
    r.productId = ParseProductId(path);
    r.interfaceNumber = ParseInterfaceNumber(path);
    r.collectionNumber = ParseCollectionNumber(path);
    r.path = path;
    return r;
}

int MatchInterfaceRow(DiscoveryRecord& record, std::vector<DeviceInterfaceRow>& slots,
                      CHidDevice& probe, bool* probeFailed) {
    // An interface that is already bound returns before any open, so a pass never opens it a
    // second time.
    if (PathHeld(slots, record.path)) {
        return -1;
    }
    // First stage: the path's numbers name a row, and a slot with them is free.
    if (!FindInterfaceRow(record.vendorId, record.productId, record.interfaceNumber,
                          record.collectionNumber)) {
        return -1;
    }
    const bool slotFree = std::any_of(slots.begin(), slots.end(), [&](const auto& s) {
        return s.vendorId == record.vendorId && s.productId == record.productId &&
               s.collectionNumber == record.collectionNumber &&
               s.interfaceNumber == record.interfaceNumber && s.IsFree();
    });
    if (!slotFree) {
        return -1;
    }

    // probeFailed is set only on this branch, after both first-stage checks have passed.
    if (probe.Open(record.path, true, false, true, false) == 0) {
        if (probeFailed != nullptr) {
            *probeFailed = true;
        }
        return -1;
    }
    const hid::HidAttributes attributes = probe.Attributes();
    const HidCaps caps = probe.Caps();
    // The ids the device reports replace the ones parsed from the path, so the second stage and
    // SameSix compare the device's own values.
    record.vendorId = attributes.vendorId;
    record.productId = attributes.productId;
    record.usagePage = caps.usagePage;
    record.usage = caps.usage;

    int bound = -1;
    // Second stage: the first row with all six numbers gives type and role.
    const auto row = std::find_if(
        kInterfaceCatalogue.begin(), kInterfaceCatalogue.end(), [&](const InterfaceKey& k) {
            return k.vendorId == record.vendorId && k.productId == record.productId &&
                   k.collectionNumber == record.collectionNumber &&
                   k.interfaceNumber == record.interfaceNumber && k.usagePage == record.usagePage &&
                   k.usage == record.usage;
        });
    // Without a six-number row the record keeps type and role at 0 and no slot is bound, but the
    // probe is still closed below.
    if (row != kInterfaceCatalogue.end()) {
        record.type = row->type;
        record.role = row->role;
        // Slots are tried in list order. With two slots sharing all six numbers, the first path
        // takes slot one and the next path takes slot two.
        for (size_t i = 0; i < slots.size(); ++i) {
            DeviceInterfaceRow& slot = slots[i];
            if (SameSix(slot, record) && slot.IsFree()) {
                slot.connected = 1;
                slot.path = record.path;
                bound = static_cast<int>(i);
                break;
            }
        }
    }
    probe.Close();
    return bound;
}

CDeviceDiscovery::CDeviceDiscovery(std::shared_ptr<hid::IHidBackend> backend)
    : m_backend(std::move(backend)),
      m_probe(std::make_unique<CHidDevice>(m_backend)),
      m_slots(MakeSlotList()) {}

CDeviceDiscovery::~CDeviceDiscovery() = default;

bool CDeviceDiscovery::Pass(const SlotCallback& onArrived, const SlotCallback& onRemoved) {
    bool enumerated = true;
    // Reset on every pass, so WantsRetry reflects only the latest pass.
    m_wantsRetry = false;
    const bool anyFree = std::any_of(m_slots.begin(), m_slots.end(),
                                     [](const DeviceInterfaceRow& s) { return s.IsFree(); });
    // With every slot bound there is no enumeration, enumerated stays true and DeniedPaths keeps
    // its list from the last enumerating pass.
    if (anyFree) {
        if (m_probe->Enumerate() == 0) {
            enumerated = false;
            m_wantsRetry = true;
        } else {
            // Cleared only once enumeration has succeeded.
            m_deniedPaths.clear();
            while (const std::string* path = m_probe->NextPath()) {
                DiscoveryRecord record = MakeDiscoveryRecord(*path);
                bool probeFailed = false;
                const int slot = MatchInterfaceRow(record, m_slots, *m_probe, &probeFailed);
                // The order matters: a path counts as denied only when it is unbound, its numbers
                // name a catalogue row and the backend reports missing access. A failed probe asks
                // for a retry only when none of the earlier branches applied.
                if (slot >= 0 && onArrived) {
                    onArrived(slot);
                } else if (slot < 0 &&
                           FindInterfaceRow(record.vendorId, record.productId,
                                            record.interfaceNumber, record.collectionNumber) &&
                           m_backend->AccessDenied(*path)) {
                    // Waits for its access rights, which the watch reports.
                    m_deniedPaths.push_back(*path);
                } else if (probeFailed) {
                    m_wantsRetry = true;
                }
            }
        }
        // Released whether or not the enumeration succeeded.
        m_probe->ReleasePaths();
    }

    // The removal sweep runs on every pass, including passes whose enumeration failed or was
    // skipped.
    for (size_t i = 0; i < m_slots.size(); ++i) {
        DeviceInterfaceRow& slot = m_slots[i];
        if (slot.connected == 0) {
            continue;
        }
        if (!m_probe->PathExists(slot.path)) {
            slot.connected = 0;
            slot.path.clear();
            if (onRemoved) {
                onRemoved(static_cast<int>(i));
            }
        }
    }
    // Reports the enumeration only, not whether any slot changed.
    return enumerated;
}

}  // namespace orvex
