#pragma once
// What the device pages need of the running application, and nothing more: the running light
// engine's frame, the shown game mode's document, the keyboard's key table as last read, and a
// way to post a change. Posting never waits: the change reaches the document and the device
// from a worker, and its outcome comes back to the window thread as a queued call.

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "profiles/profile_data.h"

namespace orvex {

// Kept out of this header: the lighting headers clash with the input-capture ones in the
// user-interface library's generated code.
struct SLed;
struct SLightRecord;

// The keyboard settings of its settings sub-page.
enum class EKeyboardSetting {
    RepeatRate,   // 0-31
    RepeatDelay,  // 0-3
    ReportRate,   // option 0-4
    SixKeyRollover,
    WindowsKeyLock,
};

class IDevicePageHost {
  public:
    virtual ~IDevicePageHost() = default;

    // Copies the keyboard engine's current frame (one entry per logical key); the number
    // copied. Reads the engine's snapshot: never waits on a device.
    virtual size_t KeyboardFrame(std::span<SLed> out) const = 0;
    // The document of the game mode the pages show (a null value when there is none).
    virtual Json::Value ShownDocument() const = 0;
    // The keyboard's key assignments as last read from it (empty while it is absent).
    virtual std::vector<SAssignment> KeyboardAssignments() const = 0;
    // The user's colour swatches of the light sub-page, as 0xAARRGGBB.
    virtual std::vector<uint32_t> PaletteColours() const = 0;

    // The keyboard's light setting: the preview follows at once; the document and, when the
    // shown game mode has a device slot, the keyboard's record follow from a worker. `done`
    // runs on the window thread with whether the document took it.
    virtual void PostKeyboardLight(const SLightRecord& record,
                                   std::function<void(bool stored)> done = {}) = 0;
    virtual void PostKeyboardSetting(EKeyboardSetting setting, int value,
                                     std::function<void(bool stored)> done = {}) = 0;
};

}  // namespace orvex
