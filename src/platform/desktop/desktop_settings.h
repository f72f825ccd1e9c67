#pragma once
// The desktop's pointer, wheel, double-click and keyboard-repeat settings behind one small
// interface. Values travel in the units the device pages think in (a pointer speed of 1 to
// 20, a keyboard speed of 0 to 31 and so on); each backend converts them to what its desktop
// stores. A setting a desktop has no place for is reported as unsupported, never pretended.

#include <memory>
#include <string_view>

namespace orvex {

enum class EDesktopSetting {
    PointerSpeed,         // 1 (slowest) to 20 (fastest), 10 the desktop's default
    PointerAcceleration,  // 0 off, 1 on
    WheelLines,           // lines per wheel notch, 1 to 254; 255 scrolls a page
    DoubleClickTime,      // ms, kMinDoubleClickMs to kMaxDoubleClickMs
    KeyboardSpeed,        // repeat rate, 0 (about 2.5 per second) to 31 (about 30 per second)
    KeyboardDelay,        // repeat delay, 0 to 3: 250, 500, 750 or 1000 ms
};

inline constexpr EDesktopSetting kAllDesktopSettings[] = {
    EDesktopSetting::PointerSpeed,  EDesktopSetting::PointerAcceleration,
    EDesktopSetting::WheelLines,    EDesktopSetting::DoubleClickTime,
    EDesktopSetting::KeyboardSpeed, EDesktopSetting::KeyboardDelay,
};
inline constexpr int kDesktopSettingCount = 6;

inline constexpr int kMinPointerSpeed = 1;
inline constexpr int kMaxPointerSpeed = 20;
inline constexpr int kDefaultPointerSpeed = 10;
inline constexpr int kWheelScrollsPage = 255;
inline constexpr int kMinDoubleClickMs = 1;
inline constexpr int kMaxDoubleClickMs = 10000;
inline constexpr int kMaxKeyboardSpeed = 31;
inline constexpr int kMaxKeyboardDelay = 3;

enum class EDesktopResult {
    Applied,
    Queued,       // taken by a worker, which applies it shortly
    Unsupported,  // this desktop keeps no such setting
    OutOfRange,   // the value is not one of the setting's unit
    Failed,       // the desktop refused or could not be reached
};

class IDesktopInputSettings {
  public:
    virtual ~IDesktopInputSettings() = default;
    // "gnome", "x11", "none", ...: for traces and the command line.
    virtual std::string_view Name() const = 0;
    // May be asked from any thread, also while Apply runs on another.
    virtual bool Supports(EDesktopSetting setting) const = 0;
    // One thread at a time.
    virtual EDesktopResult Apply(EDesktopSetting setting, int value) = 0;
};

// A desktop that keeps none of the settings.
class CNoDesktopSettings final : public IDesktopInputSettings {
  public:
    std::string_view Name() const override { return "none"; }
    bool Supports(EDesktopSetting) const override { return false; }
    EDesktopResult Apply(EDesktopSetting, int) override { return EDesktopResult::Unsupported; }
};

std::string_view DesktopSettingName(EDesktopSetting setting);
std::string_view DesktopResultName(EDesktopResult result);
bool IsValidDesktopValue(EDesktopSetting setting, int value);

// --- conversions shared by the backends ---
// Pointer speed 1..20 to the -1..1 scale of libinput and GNOME; 10 is 0.
double PointerSpeedToUnit(int speed);
// Time between two repeats, ms, for keyboard speed 0..31.
int RepeatIntervalMs(int keyboardSpeed);
// Time before the first repeat, ms, for delay 0..3.
int RepeatDelayMs(int keyboardDelay);

// The backends this build carries; null when the desktop cannot be reached or the backend
// was not built.
std::unique_ptr<IDesktopInputSettings> MakeGnomeDesktopSettings();
std::unique_ptr<IDesktopInputSettings> MakeX11DesktopSettings();

// The backend for the running desktop. ORVEX_DESKTOP_SETTINGS ("gnome", "x11", "none") chooses;
// otherwise GNOME's settings on a GNOME desktop, else the X server named by DISPLAY, else
// none. Never null.
std::unique_ptr<IDesktopInputSettings> MakeDesktopInputSettings();

}  // namespace orvex
