#pragma once
// What the mouse, mouse-pad, hub and headset pages need of the running application: the light
// engines' frames for the previews, the shown game mode's document, the mouse's DPI range as
// last read, and ways to post a change or a power read. Posting never waits: the work runs on
// a worker that reaches the document and the devices, and its outcome comes back to the
// window thread as a queued call.

#include <json/json.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace orvex {

// Kept out of this header as in device_page_host.h: the lighting headers clash with the
// input-capture ones in the user-interface library's generated code.
struct SLed;
struct SLightRecord;

// The engines the pages preview and the light settings they edit.
enum class EPreviewSource {
    Mouse,      // the mouse on the main window's channels (26 entries)
    MousePad,   // the mouse pad on the main window's channel (15 entries)
    PadObject,  // the mouse pad with a device object of its own
    Hub,        // 12 entries
    Headset,    // 1 entry
};

// The double-click slider runs from 0 to this (the fastest end, 100 ms).
inline constexpr int kMouseDoubleClickSliderMax = 10;

// The mouse page's performance settings.
enum class EMouseSetting {
    StageEnabled,      // stage, value 0 or 1
    StageDpi,          // stage, value: the slider's DPI
    StageDpiText,      // stage, text: what was typed into the stage's edit
    ReportRate,        // value: option 0-4
    PointerSpeed,      // value: slider position
    PointerPrecision,  // value 0 or 1
    WheelLines,        // value: slider position
    ScrollPage,        // value 0 or 1
    DoubleClick,       // value: slider position
};

struct SMouseChange {
    EMouseSetting setting = EMouseSetting::StageDpi;
    int stage = 0;
    int value = 0;
    std::string text;
};

// Where a posted change went.
struct SChangeOutcome {
    // The game mode's document took it.
    bool stored = false;
    // The change was refused (the last enabled stage, a typed DPI that is no number): the
    // controls go back to what the document holds.
    bool refused = false;
    // The game mode holds a device slot, so the device should take the change too...
    bool deviceWanted = false;
    // ...and it did (the whole record written and acknowledged).
    bool deviceWritten = false;
    // The stage's DPI as stored after a DPI change (held to the limits); -1 otherwise.
    int stageDpi = -1;
    // The desktop keeps no such setting (pointer settings of the active game mode).
    bool desktopUnsupported = false;
};

// One power read: the device's power bytes as it answered them.
struct SPowerReading {
    bool read = false;      // false: no answer, an error status or a reply out of range
    bool wireless = false;  // the answer came through the wireless receiver
    std::array<uint8_t, 6> bytes{};
};

struct SPowerReadings {
    SPowerReading mouse;      // wired channel, else the receiver while its mouse is linked
    SPowerReading pad;        // the mouse pad on the main window's channel
    SPowerReading padObject;  // the mouse pad with a device object
};

class IPeripheralPageHost {
  public:
    virtual ~IPeripheralPageHost() = default;

    // Copies the engine's current frame; the number copied. Never waits on a device.
    virtual size_t PreviewFrame(EPreviewSource source, std::span<SLed> out) const = 0;
    // The document of the game mode the pages show (a null value when there is none).
    virtual Json::Value ShownDocument() const = 0;
    // The user's colour swatches, as 0xAARRGGBB.
    virtual std::vector<uint32_t> PaletteColours() const = 0;
    // The lowest and highest DPI the mouse reported; 0 and 0 before it was read.
    virtual std::pair<int, int> MouseDpiLimits() const = 0;
    virtual bool IsHeadsetPresent() const = 0;

    // A light setting: the engine follows at once, the document (and for the mouse its record
    // of the shown game mode's slot) from the worker.
    virtual void PostLight(EPreviewSource source, const SLightRecord& record,
                           std::function<void(SChangeOutcome)> done = {}) = 0;
    virtual void PostMouseChange(const SMouseChange& change,
                                 std::function<void(SChangeOutcome)> done = {}) = 0;
    // Reads the power of the mouse (unless skipped, while a calibration runs) and of both mouse
    // pads.
    virtual void PostPowerRead(bool mouse, std::function<void(SPowerReadings)> done) = 0;
};

}  // namespace orvex
