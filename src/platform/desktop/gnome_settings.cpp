// GNOME keeps the pointer and keyboard settings in GSettings, under
// org.gnome.desktop.peripherals; its settings daemon hands them to the compositor and to X.
// GNOME has no setting for the lines a wheel notch scrolls.

#include <gio/gio.h>

#include <memory>

#include "platform/desktop/desktop_settings.h"
#include "platform/trace.h"

namespace orvex {
namespace {

// Both schemas are opened by OpenSchema, which needs them installed along with the keys Apply
// writes.
constexpr const char* kMouseSchema = "org.gnome.desktop.peripherals.mouse";
constexpr const char* kKeyboardSchema = "org.gnome.desktop.peripherals.keyboard";

// Lets unique_ptr drop the GObject reference that g_settings_new returns.
struct SObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using SettingsPtr = std::unique_ptr<GSettings, SObjectUnref>;

// The settings of a schema that is installed and carries every key named; null otherwise
// (g_settings_new aborts the process on an unknown schema, so the source is asked first).
SettingsPtr OpenSchema(const char* id, std::initializer_list<const char*> keys) {
    // This is null when no schemas are installed at all.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) {
        return nullptr;
    }
    // TRUE also searches the parent sources of the default source.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
    if (schema == nullptr) {
        return nullptr;
    }
    bool complete = true;
    for (const char* key : keys) {
        // After the first missing key, the && skips the remaining lookups.
        complete = complete && g_settings_schema_has_key(schema, key);
    }
    // The schema was only needed for the check; the settings object below looks it up again by id.
    g_settings_schema_unref(schema);
    if (!complete) {
        return nullptr;
    }
    return SettingsPtr(g_settings_new(id));
}

// Either pointer may be null. Supports reports only the settings whose schema opened, so Apply
// never dereferences a null one.
class CGnomeDesktopSettings final : public IDesktopInputSettings {
  public:
    CGnomeDesktopSettings(SettingsPtr mouse, SettingsPtr keyboard)
        : m_mouse(std::move(mouse)), m_keyboard(std::move(keyboard)) {}

    std::string_view Name() const override { return "gnome"; }

    bool Supports(EDesktopSetting setting) const override {
        switch (setting) {
            case EDesktopSetting::PointerSpeed:
            case EDesktopSetting::PointerAcceleration:
            case EDesktopSetting::DoubleClickTime:
                return m_mouse != nullptr;
            case EDesktopSetting::KeyboardSpeed:
            case EDesktopSetting::KeyboardDelay:
                return m_keyboard != nullptr;
            case EDesktopSetting::WheelLines:
                return false;
        }
        return false;
    }

    // The checks are repeated because this backend can be used directly, not only through the
    // worker.
    EDesktopResult Apply(EDesktopSetting setting, int value) override {
        if (!Supports(setting)) {
            return EDesktopResult::Unsupported;
        }
        if (!IsValidDesktopValue(setting, value)) {
            return EDesktopResult::OutOfRange;
        }
        gboolean done = FALSE;
        switch (setting) {
            case EDesktopSetting::PointerSpeed:
                // Speed 10 stores 0.0, speed 20 stores 1.0 and speed 1 stores -1.0.
                done = Writable(m_mouse, "speed") &&
                       g_settings_set_double(m_mouse.get(), "speed", PointerSpeedToUnit(value));
                break;
            case EDesktopSetting::PointerAcceleration:
                // Only 0 and 1 pass validation: 0 stores "flat" and 1 stores "adaptive".
                done = Writable(m_mouse, "accel-profile") &&
                       g_settings_set_string(m_mouse.get(), "accel-profile",
                                             value != 0 ? "adaptive" : "flat");
                break;
            case EDesktopSetting::DoubleClickTime:
                // The value is already in ms and is stored unchanged.
                done = Writable(m_mouse, "double-click") &&
                       g_settings_set_int(m_mouse.get(), "double-click", value);
                break;
            case EDesktopSetting::KeyboardSpeed:
                // Speed 31 stores 33 ms and speed 0 stores 400 ms.
                done = Writable(m_keyboard, "repeat-interval") &&
                       g_settings_set_uint(m_keyboard.get(), "repeat-interval",
                                           static_cast<guint>(RepeatIntervalMs(value)));
                break;
            case EDesktopSetting::KeyboardDelay:
                // Delay 2 stores 750 ms.
                done = Writable(m_keyboard, "delay") &&
                       g_settings_set_uint(m_keyboard.get(), "delay",
                                           static_cast<guint>(RepeatDelayMs(value)));
                break;
            case EDesktopSetting::WheelLines:
                break;
        }
        // This covers a key that cannot be written, for example a locked one, and a set call that
        // reports failure.
        if (!done) {
            return EDesktopResult::Failed;
        }
        // Writes go out asynchronously; wait for them so that the result means something.
        g_settings_sync();
        return EDesktopResult::Applied;
    }

  private:
    static bool Writable(const SettingsPtr& settings, const char* key) {
        return g_settings_is_writable(settings.get(), key) != FALSE;
    }

    SettingsPtr m_mouse;
    SettingsPtr m_keyboard;
};

}  // namespace

// Each schema is opened on its own, so a machine with only one still gets that one's settings. The
// factory returns null only when both are missing.
std::unique_ptr<IDesktopInputSettings> MakeGnomeDesktopSettings() {
    SettingsPtr mouse = OpenSchema(kMouseSchema, {"speed", "accel-profile", "double-click"});
    SettingsPtr keyboard = OpenSchema(kKeyboardSchema, {"repeat-interval", "delay"});
    if (!mouse && !keyboard) {
        Trace("desktop settings: GNOME's peripheral schemas are not installed");
        return nullptr;
    }
    return std::make_unique<CGnomeDesktopSettings>(std::move(mouse), std::move(keyboard));
}

}  // namespace orvex
