#pragma once
// Creating a device object for a selector row. The selector row is carried through creation:
// two rows may share their key (the keyboards of rows 1 and 8 both read vendor 0, product 0,
// type 1, role 0), so looking the row up again by key would give the wrong one.

#include <memory>
#include <string>

#include "devices/catalogue.h"
#include "devices/usb_device.h"

namespace orvex {

// What the new object is given besides its rows: where its documents are, how it reaches
// devices, the name of the document now shown, and its page and timers (either may be null).
struct SDeviceObjectContext {
    CStorage& storage;
    std::shared_ptr<hid::IHidBackend> backend;
    std::string documentName;
    IDeviceView* view = nullptr;
    ITimerHost* timers = nullptr;
};

// The object of selector row `optionRow` for the catalogue slot `slot`: a keyboard for type 1,
// a mouse for types 2 and 6 (a receiver counts as a mouse), a mouse pad for type 3. The row's
// key must describe the slot: its type and role, and its vendor and product ids, which are
// the partner row's when the slot's has-partner flag is set. The page row of the same index
// gives key count, LED count, power indicator and logo LED; the selector row the document
// index. Null when the row is outside the table, does not describe the slot, or its kind has
// no object class.
std::unique_ptr<CQuorlineUSBDevice> CreateDeviceObject(int optionRow,
                                                       const DeviceInterfaceRow& slot,
                                                       const SDeviceObjectContext& context);

// The selector row of the device that a command slot of the catalogue belongs to: for the
// main window's slots (0-9) the row of their kind, for device-object slots (10-15) the
// device-object row (6-8) whose catalogue row has the same identity. -1 for event slots and
// slots outside the catalogue.
int OptionRowForSlot(int slotIndex);

}  // namespace orvex
