/*
 * Builds the requests that open the device settings window from clicks on device pictures, mouse
 * buttons and device sub-pages. Each builder sets the page flags, the key index and a selection
 * vector of one mark per key or LED, sized by the device kind. DeviceSetElement turns a request
 * into the index of the "Device" element it edits.
 */
#include "ui/device_settings/device_set_host.h"

#include <algorithm>

namespace orvex {
namespace {

// Mark counts per kind; the headset and any unknown kind get a single mark.
size_t SelectionSize(int deviceKind) {
    switch (deviceKind) {
        case kSetKeyboard:
            return 126;
        case kSetMouse:
            return 26;
        case kSetHub:
            return 12;
        case kSetMousePad:
            return 15;
        default:
            return 1;
    }
}

}  // namespace

int DeviceSetElement(const SDeviceSetRequest& request) {
    // An explicit element index wins over the kind's own element.
    if (request.elementIndex != 0) {
        return request.elementIndex;
    }
    // "Device" is ordered keyboard, mouse, mouse pad, headset, hub: kinds 1 to 5.
    return std::clamp(request.deviceKind, int(kSetKeyboard), int(kSetHub)) - 1;
}

// For a keyboard click on key 5 alone, the selection is 126 zeros with mark 5 set, keyIndex is 5
// and the flags are 0x3 (key pages and lighting); for keys {5, 9} the flags are only 0x2.
SDeviceSetRequest PictureRequest(int deviceKind, const std::vector<int>& elements) {
    SDeviceSetRequest request;
    request.deviceKind = deviceKind;
    request.selection.assign(SelectionSize(deviceKind), 0);
    for (const int element : elements) {
        // Elements outside the kind's mark count are skipped in the selection, but the first
        // element still sets keyIndex, with negatives raised to 0.
        if (element >= 0 && size_t(element) < request.selection.size()) {
            request.selection[size_t(element)] = 1;
        }
    }
    request.keyIndex = elements.empty() ? 0 : std::max(0, elements.front());
    // Only a keyboard with exactly one element gets the key pages; a single mouse or hub element
    // opens lighting only.
    request.pageFlags = deviceKind == kSetKeyboard && elements.size() == 1
                            ? uint16_t(kDeviceSetKeyPages | kDeviceSetLightPage)
                            : kDeviceSetLightPage;
    return request;
}

// Every mark is 1, so the request covers the whole mouse while the key pages edit one button; a
// negative button becomes key 0.
SDeviceSetRequest MouseButtonRequest(int button) {
    SDeviceSetRequest request;
    request.deviceKind = kSetMouse;
    request.keyIndex = std::max(0, button);
    request.pageFlags = kDeviceSetKeyPages;
    request.selection.assign(SelectionSize(kSetMouse), 1);
    return request;
}

// The selection marks the whole device and keyIndex keeps its default 0, so the sub-page edits key
// 0.
SDeviceSetRequest SubPageRequest(int deviceKind, int startPage) {
    SDeviceSetRequest request;
    request.deviceKind = deviceKind;
    request.pageFlags = kDeviceSetKeyPages;
    request.startPage = startPage;
    request.selection.assign(SelectionSize(deviceKind), 1);
    return request;
}

}  // namespace orvex
