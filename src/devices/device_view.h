#pragma once
// What a device object needs from the world around it: the timers of its selector item and
// the page that shows it. Both are small interfaces so that the model runs without a display
// and tests run on a clock they advance by hand.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "devices/device_records.h"

namespace orvex {

// Timers of a device object's selector item (their ids are the original's, useful in traces).
enum EDeviceTimer : int {
    kTimerLightFrame = 1000,  // 5 ms: send the LED colours, repaint the item
    kTimerInitialise = 1001,  // 500 ms after the command channel opened: read the device
    kTimerResync = 1002,      // 500 ms after the profile button: read the active profile
    kTimerPower = 1005,       // 5000 ms: read the power information
};

inline constexpr std::chrono::milliseconds kLightFramePeriod{5};
inline constexpr std::chrono::milliseconds kInitialiseDelay{500};
inline constexpr std::chrono::milliseconds kResyncDelay{500};
inline constexpr std::chrono::milliseconds kPowerPeriod{5000};

// Timers told apart by id. A timer repeats until it is killed; setting a running timer again
// restarts it with the new period. Callbacks run on the thread that owns the host (the user
// interface thread); SetTimer and KillTimer may be called from any thread.
class ITimerHost {
  public:
    using Callback = std::function<void()>;
    virtual ~ITimerHost() = default;
    virtual void SetTimer(int id, std::chrono::milliseconds period, Callback callback) = 0;
    virtual void KillTimer(int id) = 0;
};

// One light point: red, green, blue and brightness.
struct SLedColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t brightness = 0;
    bool operator==(const SLedColour&) const = default;
};

// What a device object does to its page. Every operation does nothing by default; the page
// overrides what it shows. Called on the thread of the device operation.
class IDeviceView {
  public:
    virtual ~IDeviceView() = default;

    // The page's "key_" and "light_" buttons inside the container of that name.
    virtual void BindPageControls(std::string_view /*container*/, int /*keyCount*/,
                                  int /*ledCount*/) {}
    // Limits of the five DPI sliders and edits.
    virtual void SetDpiLimits(int /*lowest*/, int /*highest*/) {}
    virtual void SetActiveDpiStage(int /*stage*/) {}
    virtual void ShowPower(const SPowerState& /*power*/) {}
    // Fill the page's lists and controls from the model's loaded settings.
    virtual void RefreshPage() {}
    // Macro names and light names.
    virtual void FillPageLists() {}
    // The selector item's picture.
    virtual bool IsItemSelected() const { return false; }
    virtual void RepaintItem() {}
    // The mouse's logo picture takes the colour of its logo LED.
    virtual void PaintLogo(const SLedColour& /*colour*/) {}
};

}  // namespace orvex
