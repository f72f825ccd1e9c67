/*
 * Maps settings and results to the names used in traces, checks values against each setting's unit
 * range, and converts device-page units into the scales backends store. It also picks the backend
 * for the running desktop. The conversions clamp their input first, so a backend never derives a
 * value from outside the range. MakeDesktopInputSettings reads ORVEX_DESKTOP_SETTINGS, then
 * XDG_CURRENT_DESKTOP and DISPLAY, and turns a null factory result into CNoDesktopSettings, so
 * callers always receive an object. Builds without GSettings or X11 get factories that return
 * null, and selection then falls through to none.
 */
#include "platform/desktop/desktop_settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/trace.h"

namespace orvex {

// The trailing return handles a value outside the enumerators, such as an integer cast to the
// enum.
std::string_view DesktopSettingName(EDesktopSetting setting) {
    switch (setting) {
        case EDesktopSetting::PointerSpeed:
            return "pointer speed";
        case EDesktopSetting::PointerAcceleration:
            return "pointer acceleration";
        case EDesktopSetting::WheelLines:
            return "wheel lines";
        case EDesktopSetting::DoubleClickTime:
            return "double-click time";
        case EDesktopSetting::KeyboardSpeed:
            return "keyboard repeat rate";
        case EDesktopSetting::KeyboardDelay:
            return "keyboard repeat delay";
    }
    return "unknown";
}

std::string_view DesktopResultName(EDesktopResult result) {
    switch (result) {
        case EDesktopResult::Applied:
            return "applied";
        case EDesktopResult::Queued:
            return "queued";
        case EDesktopResult::Unsupported:
            return "unsupported";
        case EDesktopResult::OutOfRange:
            return "out of range";
        case EDesktopResult::Failed:
            return "failed";
    }
    return "unknown";
}

bool IsValidDesktopValue(EDesktopSetting setting, int value) {
    switch (setting) {
        case EDesktopSetting::PointerSpeed:
            return value >= kMinPointerSpeed && value <= kMaxPointerSpeed;
        case EDesktopSetting::PointerAcceleration:
            return value == 0 || value == 1;
        case EDesktopSetting::WheelLines:
            return value >= 1 && value <= kWheelScrollsPage;
        case EDesktopSetting::DoubleClickTime:
            return value >= kMinDoubleClickMs && value <= kMaxDoubleClickMs;
        case EDesktopSetting::KeyboardSpeed:
            return value >= 0 && value <= kMaxKeyboardSpeed;
        case EDesktopSetting::KeyboardDelay:
            return value >= 0 && value <= kMaxKeyboardDelay;
    }
    return false;
}

// Below the default, the scale spans 9 steps; above it, 10 steps. Speed 1 gives (1-10)/9 = -1, 5
// gives -5/9 ≈ -0.56, 15 gives 5/10 = 0.5 and 20 gives 1.
double PointerSpeedToUnit(int speed) {
    speed = std::clamp(speed, kMinPointerSpeed, kMaxPointerSpeed);
    // Piecewise, so that both ends of the scale are reached and the default stays neutral.
    if (speed <= kDefaultPointerSpeed) {
        return static_cast<double>(speed - kDefaultPointerSpeed) /
               (kDefaultPointerSpeed - kMinPointerSpeed);
    }
    return static_cast<double>(speed - kDefaultPointerSpeed) /
           (kMaxPointerSpeed - kDefaultPointerSpeed);
}

// Speed 0 gives 2.5 per second, or 400 ms. Speed 15 gives 2.5 + 15*27.5/31 ≈ 15.81 per second,
// which lround turns into 63 ms. Speed 31 gives 30 per second, or 33 ms.
int RepeatIntervalMs(int keyboardSpeed) {
    // The keyboard speed scale runs linearly from about 2.5 to about 30 repeats a second.
    const double perSecond =
        2.5 + std::clamp(keyboardSpeed, 0, kMaxKeyboardSpeed) * 27.5 / kMaxKeyboardSpeed;
    return static_cast<int>(std::lround(1000.0 / perSecond));
}

int RepeatDelayMs(int keyboardDelay) {
    // Delay 0 gives 250 ms and delay 3 gives 1000 ms.
    return (std::clamp(keyboardDelay, 0, kMaxKeyboardDelay) + 1) * 250;
}

#ifndef ORVEX_HAVE_GSETTINGS
// Without GSettings support this factory returns null, so the "gnome" choice ends up with none.
std::unique_ptr<IDesktopInputSettings> MakeGnomeDesktopSettings() {
    return nullptr;
}
#endif

#ifndef ORVEX_HAVE_X11
std::unique_ptr<IDesktopInputSettings> MakeX11DesktopSettings() {
    return nullptr;
}
#endif

namespace {

// Matches a case-insensitive substring, so a list such as "ubuntu:GNOME" matches "gnome". The cast
// to unsigned char keeps tolower defined for bytes above 127.
bool ContainsIgnoringCase(std::string_view text, std::string_view word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

// An unset variable and an empty one both give an empty view, so either leads to auto-detection
// below.
std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view{} : std::string_view{value};
}

std::unique_ptr<IDesktopInputSettings> OrNone(std::unique_ptr<IDesktopInputSettings> backend) {
    if (backend) {
        return backend;
    }
    return std::make_unique<CNoDesktopSettings>();
}

}  // namespace

// An explicit choice never falls back to the other backend: "gnome" on a machine without the
// schemas gives none, not x11. Any other value, including an unknown one, means auto-detection.
std::unique_ptr<IDesktopInputSettings> MakeDesktopInputSettings() {
    const std::string_view choice = Environment("ORVEX_DESKTOP_SETTINGS");
    std::unique_ptr<IDesktopInputSettings> backend;
    if (choice == "none") {
        backend = std::make_unique<CNoDesktopSettings>();
    } else if (choice == "gnome") {
        backend = OrNone(MakeGnomeDesktopSettings());
    } else if (choice == "x11") {
        backend = OrNone(MakeX11DesktopSettings());
    } else {
        // GNOME's settings only change anything on a GNOME desktop; elsewhere the schemas
        // may be installed and still be read by nobody.
        if (ContainsIgnoringCase(Environment("XDG_CURRENT_DESKTOP"), "gnome")) {
            backend = MakeGnomeDesktopSettings();
        }
        // X is only tried when GNOME was not detected or its factory returned null.
        if (!backend && !Environment("DISPLAY").empty()) {
            backend = MakeX11DesktopSettings();
        }
        backend = OrNone(std::move(backend));
    }
    // The backend is not null here. The name is printed with "%.*s" because a string_view carries
    // no terminating null.
    TraceF("desktop settings: %.*s", static_cast<int>(backend->Name().size()),
           backend->Name().data());
    return backend;
}

}  // namespace orvex
