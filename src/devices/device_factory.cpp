/*
 * Turns a selector row and a catalogue slot into a keyboard, mouse or mouse pad object, and maps a
 * command slot of the catalogue back to its selector row. CreateDeviceObject first checks that the
 * row's key describes the slot, then builds the object and hands it its page counts, names, page,
 * timers and identity. OptionRowForSlot looks up main-window slots by kind alone, and
 * device-object slots by comparing catalogue identities.
 */
#include "devices/device_factory.h"

#include "devices/keyboard_device.h"
#include "devices/mouse_device.h"
#include "devices/mousepad_device.h"

namespace orvex {
namespace {

// A receiver (type 6) is served as a mouse (type 2), and every other type stands as it is, so a
// receiver slot needs a selector row of type 2.
int KindOf(int type) {
    return type == kTypeReceiver ? kTypeMouse : type;
}

// A copy of catalogue row `index` taken from a new slot list, so it is free: connected 0 and an
// empty path. at() throws for an index past the list.
DeviceInterfaceRow CatalogueRow(size_t index) {
    return MakeSlotList().at(index);
}

}  // namespace

std::unique_ptr<CQuorlineUSBDevice> CreateDeviceObject(int optionRow,
                                                       const DeviceInterfaceRow& slot,
                                                       const SDeviceObjectContext& context) {
    if (optionRow < 0 || static_cast<size_t>(optionRow) >= kDeviceOptions.size()) {
        return nullptr;
    }
    const DeviceOptionRow& option = kDeviceOptions[static_cast<size_t>(optionRow)];
    const DevicePageRow& page = kDevicePages[static_cast<size_t>(optionRow)];

    int vendorId = slot.vendorId;
    int productId = slot.productId;
    // Only a slot that says it has a partner is reached through it (rows 10 to 13 name a
    // partner row but have the flag clear).
    if (slot.hasPartner != 0 && slot.partnerRow < kInterfaceCatalogue.size()) {
        const InterfaceKey& partner = kInterfaceCatalogue[slot.partnerRow];
        vendorId = partner.vendorId;
        productId = partner.productId;
    }
    // The selector row must carry the slot's exact key. For example, row 6 fits only a slot
    // reading vendor 0x3938, product 0x1176, a mouse or receiver type and role 254.
    const int kind = KindOf(slot.type);
    if (option.vendorId != vendorId || option.productId != productId || option.type != kind ||
        option.role != slot.role) {
        return nullptr;
    }

    std::unique_ptr<CQuorlineUSBDevice> device;
    switch (kind) {
        case kTypeKeyboard:
            device = std::make_unique<CQuorlineKeyboardDevice>(context.storage, context.backend,
                                                               option.documentIndex);
            break;
        case kTypeMouse:
            device = std::make_unique<CQuorlineMouseDevice>(context.storage, context.backend,
                                                            option.documentIndex);
            break;
        case kTypeMousePad:
            device = std::make_unique<CQuorlineMousePadDevice>(context.storage, context.backend,
                                                               option.documentIndex);
            break;
        default:
            return nullptr;
    }
    // Each setting goes in before InitDevice, which is called last on the fully configured object.
    device->SetOptionRow(optionRow);
    device->SetKeyCount(page.keyCount);
    device->SetLedCount(page.ledCount);
    device->SetPowerIndicatorFlag(page.hasPowerIndicator != 0);
    device->SetLogoLed(page.logoLed);
    device->SetDocumentName(context.documentName);
    device->SetView(context.view);
    device->SetTimerHost(context.timers);
    device->SetIdentity(slot);
    device->InitDevice();
    return device;
}

int OptionRowForSlot(int slotIndex) {
    if (slotIndex < 0 || static_cast<size_t>(slotIndex) >= kInterfaceCatalogue.size()) {
        return -1;
    }
    const DeviceInterfaceRow slot = CatalogueRow(static_cast<size_t>(slotIndex));
    if (slot.role == kRoleEvent) {
        return -1;
    }
    // Main-window selector rows carry vendor and product 0, so the first row of the slot's kind
    // and role wins. A type 1, role 0 slot gives row 1, never row 8.
    if (slotIndex <= kLastMainWindowSlot) {
        return FindOptionRow(0, 0, KindOf(slot.type), slot.role);
    }
    // Each device-object row is matched by identity: the first catalogue row with that row's key
    // is compared with the slot, and the first equal one gives the row.
    for (int row = kFirstObjectOptionRow; row < static_cast<int>(kDeviceOptions.size()); ++row) {
        const DeviceOptionRow& option = kDeviceOptions[static_cast<size_t>(row)];
        const int index =
            FindInterfaceRowByKind(option.type, option.role, option.vendorId, option.productId);
        if (index >= 0 && SameIdentity(CatalogueRow(static_cast<size_t>(index)), slot)) {
            return row;
        }
    }
    return -1;
}

}  // namespace orvex
