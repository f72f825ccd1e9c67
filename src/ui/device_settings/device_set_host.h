#pragma once
// What the device settings window needs of the running application: the storage it edits the
// shown game mode's document, the macros and the light files in, a live light preview on the
// device while the lighting page is edited, and the applies that carry the edited settings
// into the devices once it closes. Nothing here waits on a device: the preview changes the
// light engine's record and animation (its stream sends the frames from its own thread) and
// the applies run on the device workers.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "profiles/profile_data.h"

namespace orvex {

class CStorage;
struct SLightRecord;

// Page flags of the window.
inline constexpr uint16_t kDeviceSetKeyPages = 0x1;  // key functions and macros
inline constexpr uint16_t kDeviceSetLightPage = 0x2;
inline constexpr uint16_t kDeviceSetGamePage = 0x4;

// Device kinds as the window takes them.
enum EDeviceSetKind : int {
    kSetKeyboard = 1,
    kSetMouse = 2,
    kSetMousePad = 3,
    kSetHeadset = 4,
    kSetHub = 5,
};

// How one opening of the window is asked for (what the device pages' clicks give).
struct SDeviceSetRequest {
    uint16_t pageFlags = kDeviceSetKeyPages;
    int deviceKind = kSetKeyboard;
    // The key being edited: index into the device element's "KeyList".
    int keyIndex = 0;
    // When not 0, the device element to edit instead of the kind's own.
    int elementIndex = 0;
    // One mark per key or LED; every mark 1 (or none at all) is the whole device.
    std::vector<uint8_t> selection;
    // The page shown first: 0 key functions, 1 macros (when the key pages are there).
    int startPage = 0;
};

// The element of "Device" that a request edits.
int DeviceSetElement(const SDeviceSetRequest& request);

// The requests of the device pictures' clicks. Keys or LEDs picked on a keyboard (126), mouse
// (26) or hub (12) picture: one keyboard key gets its key pages and the lighting of that key,
// several keys and every LED the lighting page alone. A mouse button gets the key pages.
SDeviceSetRequest PictureRequest(int deviceKind, const std::vector<int>& elements);
SDeviceSetRequest MouseButtonRequest(int button);
// The key or macro sub-page of a device page: the key pages on key 0, the whole device.
SDeviceSetRequest SubPageRequest(int deviceKind, int startPage);

class IDeviceSetHost {
  public:
    virtual ~IDeviceSetHost() = default;

    virtual CStorage& Storage() = 0;
    // The document of the game mode the device pages show (empty when there is none).
    virtual std::filesystem::path EditedDocument() const = 0;
    // Lights the device of `element` as being edited: `record` and, for a custom animation
    // (an effect at or above the kind's built-in count), `frames`.
    virtual void PreviewLight(int element, const SLightRecord& record,
                              std::vector<SLightFrame> frames) = 0;
    // Carries the stored settings into the devices (key tables, macros, records and lights)
    // through the apply paths; `done` runs on the window thread once the applies are queued
    // and the lights loaded again.
    virtual void ApplyEditedSettings(int element, std::function<void()> done) = 0;
};

}  // namespace orvex
