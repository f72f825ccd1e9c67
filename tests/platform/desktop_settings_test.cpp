/*
 * Tests the desktop input settings: unit conversions and range checks, the worker that queues and
 * applies values, the factory's "none" desktop, and the GNOME and X11 backends where the build and
 * the session allow them. A global environment switches GSettings to its in-memory backend and
 * asks the factory for no desktop before any test runs. The worker tests use a recording desktop
 * that can be held in the middle of an apply, which shows that queued values for one setting
 * collapse to the latest one.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/desktop/desktop_settings.h"
#include "platform/desktop/desktop_worker.h"
#include "platform/desktop/recording_desktop_settings.h"

#ifdef ORVEX_TEST_GSETTINGS
#include <gio/gio.h>
#endif
#ifdef ORVEX_TEST_X11
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

namespace orvex {
namespace {

// Nothing in this program may reach the user's real settings: GSettings keeps them in
// memory, and the factory is asked for no desktop unless a test says otherwise.
class CPrivateDesktop : public ::testing::Environment {
  public:
    void SetUp() override {
        // The overwrite flag of 1 replaces any value inherited from the user's shell.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        setenv("ORVEX_DESKTOP_SETTINGS", "none", 1);
    }
};
// Registering the environment in a namespace-scope initializer makes it run before every test;
// gtest takes ownership of the new object.
const ::testing::Environment* const kPrivateDesktop =
    ::testing::AddGlobalTestEnvironment(new CPrivateDesktop);

TEST(DesktopUnits, ConvertAtTheBoundary) {
    // Speeds 1, 10 and 20 map to -1, 0 and 1; 15 falls halfway, at 0.5.
    EXPECT_DOUBLE_EQ(PointerSpeedToUnit(1), -1.0);
    EXPECT_DOUBLE_EQ(PointerSpeedToUnit(10), 0.0);
    EXPECT_DOUBLE_EQ(PointerSpeedToUnit(15), 0.5);
    EXPECT_DOUBLE_EQ(PointerSpeedToUnit(20), 1.0);
    // The keyboard speed runs from 0 (400 ms per repeat) to 31 (33 ms). The delay runs from 0 (250
    // ms) to 3 (1000 ms); the GNOME test also expects 2 to give 750 ms.
    EXPECT_EQ(RepeatIntervalMs(0), 400);
    EXPECT_EQ(RepeatIntervalMs(31), 33);
    EXPECT_EQ(RepeatDelayMs(0), 250);
    EXPECT_EQ(RepeatDelayMs(3), 1000);

    struct SCase {
        EDesktopSetting setting;
        int value;
        bool valid;
    };
    const SCase cases[] = {
        {EDesktopSetting::PointerSpeed, 0, false},
        {EDesktopSetting::PointerSpeed, 20, true},
        {EDesktopSetting::PointerSpeed, 21, false},
        {EDesktopSetting::PointerAcceleration, 2, false},
        {EDesktopSetting::WheelLines, 0, false},
        {EDesktopSetting::WheelLines, 255, true},
        {EDesktopSetting::WheelLines, 256, false},
        {EDesktopSetting::DoubleClickTime, 0, false},
        {EDesktopSetting::KeyboardSpeed, 31, true},
        {EDesktopSetting::KeyboardSpeed, 32, false},
        {EDesktopSetting::KeyboardDelay, -1, false},
        {EDesktopSetting::KeyboardDelay, 3, true},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(IsValidDesktopValue(c.setting, c.value), c.valid)
            << DesktopSettingName(c.setting) << " " << c.value;
    }
}

TEST(DesktopWorker, AnOlderValueNeverWinsOverANewerOne) {
    auto owned = std::make_unique<CRecordingDesktopSettings>();
    // The reference is taken before ownership moves to the worker, and it stays valid as long as
    // the worker lives.
    CRecordingDesktopSettings& desktop = *owned;
    CDesktopSettingsWorker worker(std::move(owned));

    // The desktop is slow: while the first value is being applied, more arrive.
    desktop.Hold();
    EXPECT_EQ(worker.Apply(EDesktopSetting::PointerSpeed, 1), EDesktopResult::Queued);
    // Waiting until value 1 is inside the desktop makes values 2 to 4 queue up behind it instead
    // of being applied first.
    desktop.WaitUntilEntered();
    for (int speed : {2, 3, 4}) {
        worker.Apply(EDesktopSetting::PointerSpeed, speed);
    }
    worker.Apply(EDesktopSetting::WheelLines, 7);
    desktop.Release();
    // The values are read only after Flush.
    worker.Flush();

    // 2 and 3 never reach the desktop: only the newest value waiting for a setting is applied, and
    // the wheel setting is unaffected by the pointer values.
    EXPECT_EQ(desktop.Values(EDesktopSetting::PointerSpeed), (std::vector<int>{1, 4}));
    EXPECT_EQ(desktop.Values(EDesktopSetting::WheelLines), std::vector<int>{7});
    EXPECT_EQ(worker.LastResult(EDesktopSetting::PointerSpeed), EDesktopResult::Applied);
    // A setting that was never applied has no last result.
    EXPECT_FALSE(worker.LastResult(EDesktopSetting::KeyboardDelay).has_value());
}

TEST(DesktopWorker, RefusesAtOnceWhatTheDesktopCannotTake) {
    CDesktopSettingsWorker worker(
        std::make_unique<CRecordingDesktopSettings>(std::set{EDesktopSetting::WheelLines}));
    EXPECT_FALSE(worker.Supports(EDesktopSetting::WheelLines));
    EXPECT_EQ(worker.Apply(EDesktopSetting::WheelLines, 3), EDesktopResult::Unsupported);
    // 25 is above the speed limit of 20. The refusal leaves no last result, as checked after the
    // Flush.
    EXPECT_EQ(worker.Apply(EDesktopSetting::PointerSpeed, 25), EDesktopResult::OutOfRange);
    worker.Flush();
    EXPECT_FALSE(worker.LastResult(EDesktopSetting::PointerSpeed).has_value());
}

// Fails every apply, so that the worker's report can be seen.
class CBrokenDesktop : public IDesktopInputSettings {
  public:
    std::string_view Name() const override { return "broken"; }
    bool Supports(EDesktopSetting) const override { return true; }
    EDesktopResult Apply(EDesktopSetting, int) override { return EDesktopResult::Failed; }
};

TEST(DesktopWorker, ReportsFailuresAndAppliesWhatWaitsAtShutdown) {
    std::vector<std::pair<EDesktopSetting, int>> reported;
    {
        CDesktopSettingsWorker worker(std::make_unique<CBrokenDesktop>(),
                                      [&](EDesktopSetting setting, int value, EDesktopResult r) {
                                          EXPECT_EQ(r, EDesktopResult::Failed);
                                          reported.emplace_back(setting, value);
                                      });
        // The worker is destroyed right after this call; the reported pair shows the queued value
        // was still applied.
        worker.Apply(EDesktopSetting::KeyboardDelay, 2);
    }
    EXPECT_EQ(reported,
              (std::vector<std::pair<EDesktopSetting, int>>{{EDesktopSetting::KeyboardDelay, 2}}));
}

TEST(DesktopFactory, NoDesktopReportsEverySettingUnsupported) {
    // The environment variable set above selects "none".
    const std::unique_ptr<IDesktopInputSettings> desktop = MakeDesktopInputSettings();
    ASSERT_NE(desktop, nullptr);
    EXPECT_EQ(desktop->Name(), "none");
    for (const EDesktopSetting setting : kAllDesktopSettings) {
        EXPECT_FALSE(desktop->Supports(setting));
        EXPECT_EQ(desktop->Apply(setting, 1), EDesktopResult::Unsupported);
    }
}

#ifdef ORVEX_TEST_GSETTINGS
TEST(GnomeDesktop, WritesGnomesKeysInGnomesUnits) {
    std::unique_ptr<IDesktopInputSettings> desktop = MakeGnomeDesktopSettings();
    if (!desktop) {
        GTEST_SKIP() << "GNOME's peripheral schemas are not installed";
    }
    EXPECT_EQ(desktop->Name(), "gnome");
    // Read back below: speed 15 becomes 0.5, acceleration 0 becomes the "flat" profile, keyboard
    // speed 31 becomes 33 ms, and delay 2 becomes 750 ms.
    EXPECT_EQ(desktop->Apply(EDesktopSetting::PointerSpeed, 15), EDesktopResult::Applied);
    EXPECT_EQ(desktop->Apply(EDesktopSetting::PointerAcceleration, 0), EDesktopResult::Applied);
    EXPECT_EQ(desktop->Apply(EDesktopSetting::DoubleClickTime, 300), EDesktopResult::Applied);
    EXPECT_EQ(desktop->Apply(EDesktopSetting::KeyboardSpeed, 31), EDesktopResult::Applied);
    EXPECT_EQ(desktop->Apply(EDesktopSetting::KeyboardDelay, 2), EDesktopResult::Applied);
    // 9 is outside the delay range of 0 to 3.
    EXPECT_EQ(desktop->Apply(EDesktopSetting::KeyboardDelay, 9), EDesktopResult::OutOfRange);
    EXPECT_FALSE(desktop->Supports(EDesktopSetting::WheelLines));
    EXPECT_EQ(desktop->Apply(EDesktopSetting::WheelLines, 3), EDesktopResult::Unsupported);

    // New GSettings objects read from the same in-memory backend, so they see the values written
    // above.
    GSettings* mouse = g_settings_new("org.gnome.desktop.peripherals.mouse");
    GSettings* keyboard = g_settings_new("org.gnome.desktop.peripherals.keyboard");
    EXPECT_DOUBLE_EQ(g_settings_get_double(mouse, "speed"), 0.5);
    gchar* profile = g_settings_get_string(mouse, "accel-profile");
    EXPECT_STREQ(profile, "flat");
    g_free(profile);
    EXPECT_EQ(g_settings_get_int(mouse, "double-click"), 300);
    EXPECT_EQ(g_settings_get_uint(keyboard, "repeat-interval"), 33u);
    EXPECT_EQ(g_settings_get_uint(keyboard, "delay"), 750u);
    g_object_unref(mouse);
    g_object_unref(keyboard);
}
#endif

TEST(X11Desktop, SetsKeyRepeatOnTheServer) {
    if (getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no X display";
    }
    std::unique_ptr<IDesktopInputSettings> desktop = MakeX11DesktopSettings();
    if (!desktop) {
        GTEST_SKIP() << "the X11 backend is not available";
    }
    EXPECT_FALSE(desktop->Supports(EDesktopSetting::WheelLines));
    EXPECT_FALSE(desktop->Supports(EDesktopSetting::DoubleClickTime));
    EXPECT_EQ(desktop->Apply(EDesktopSetting::DoubleClickTime, 400), EDesktopResult::Unsupported);
    // Delay 1 and speed 0 are read back over Xkb as 500 ms and 400 ms, but only when
    // ORVEX_TEST_X11 is defined.
    EXPECT_EQ(desktop->Apply(EDesktopSetting::KeyboardDelay, 1), EDesktopResult::Applied);
    EXPECT_EQ(desktop->Apply(EDesktopSetting::KeyboardSpeed, 0), EDesktopResult::Applied);
    EXPECT_EQ(desktop->Apply(EDesktopSetting::PointerAcceleration, 1), EDesktopResult::Applied);
#ifdef ORVEX_TEST_X11
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    unsigned int delay = 0;
    unsigned int interval = 0;
    ASSERT_TRUE(XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delay, &interval));
    EXPECT_EQ(delay, 500u);
    EXPECT_EQ(interval, 400u);
    XCloseDisplay(display);
#endif
}

}  // namespace
}  // namespace orvex
