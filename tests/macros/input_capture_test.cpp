/*
 * Checks how Linux key codes become the hook's key events and how the capture controller routes
 * keyboard and mouse input to a target. The key test pins the scan code, extended flag and virtual
 * key of each key, and checks that scan code and flag lead back to the named catalogue row. The
 * controller tests pair CCaptureController with the noting backend and a CTarget that keeps the
 * name of each message it gets, so expectations compare plain strings. They cover which message
 * each mode sends, what is swallowed, and how failed starts, double stops and destruction leave
 * the backend.
 */
#include "macros/input_capture.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <string>

#include "capture_test_support.h"
#include "macros/assignment_catalogue.h"

namespace orvex {
namespace {

using test::CNotingBackend;

// Keys that share a scan code differ only in the extended flag: Num Lock and Pause both use 0x45,
// and Home and Num 7 both use 0x47. So each pair pins both values.
TEST(KeyTranslation, TrickyKeysGetTheScanCodeFlagAndVirtualKeyOfTheirRow) {
    struct SCase {
        uint16_t linux;
        uint8_t scan;
        bool extended;
        uint16_t virtualKey;
        std::string_view row;
    };
    const SCase cases[] = {
        {KEY_NUMLOCK, 0x45, true, 0x90, "keyboard_key_Num Lock"},
        {KEY_PAUSE, 0x45, false, 0x13, "keyboard_key_Pause"},
        {KEY_RIGHTCTRL, 0x1D, true, 0xA3, "keyboard_key_RCtrl"},
        {KEY_RIGHTSHIFT, 0x36, true, 0xA1, "keyboard_key_RShift"},
        {KEY_RIGHTALT, 0x38, true, 0xA5, "keyboard_key_RAlt"},
        {KEY_RIGHTMETA, 0x5C, true, 0x5C, "keyboard_key_RWin"},
        {KEY_LEFTCTRL, 0x1D, false, 0xA2, "keyboard_key_LCtrl"},
        {KEY_LEFTMETA, 0x5B, true, 0x5B, "keyboard_key_LWin"},
        {KEY_KPENTER, 0x1C, true, 0x101, "keyboard_key_Num Enter"},
        {KEY_ENTER, 0x1C, false, 0x0D, "keyboard_key_Enter"},
        {KEY_KPSLASH, 0x35, true, 0x6F, "keyboard_key_Num /"},
        {KEY_SYSRQ, 0x37, true, 0x2C, "keyboard_key_Print Scr"},
        {KEY_KPASTERISK, 0x37, false, 0x6A, "keyboard_key_Num *"},
        {KEY_HOME, 0x47, true, 0x24, "keyboard_key_Home"},
        {KEY_KP7, 0x47, false, 0x67, "keyboard_key_Num 7"},
        {KEY_COMPOSE, 0x5D, true, 0x5D, "keyboard_key_App"},
        {KEY_102ND, 0x56, false, 0xE2, "keyboard_key_K45"},
        {KEY_YEN, 0x7D, false, 0xFF, "keyboard_key_K14"},
        {KEY_HANJA, 0x71, false, 0xE9, "keyboard_key_K150"},
        {KEY_F12, 0x58, false, 0x7B, "keyboard_key_F12"},
        {KEY_A, 0x1E, false, 0x41, "keyboard_key_A"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.row);
        const auto event = TranslateLinuxKey(c.linux, true);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->scanCode, c.scan);
        EXPECT_EQ(event->extended, c.extended);
        EXPECT_EQ(event->virtualKey, c.virtualKey);
        // The scan code and extended flag together must select the catalogue row named in the
        // case, which keeps translation and catalogue in step.
        EXPECT_EQ(kKeyCatalogue[*FindKeyRowByScanCode(event->scanCode, event->extended)].name,
                  c.row);
    }
    EXPECT_EQ(TranslateLinuxKey(KEY_A, false)->message, kWmKeyUp);
    // The third argument picks the system-key messages, for press and release alike.
    EXPECT_EQ(TranslateLinuxKey(KEY_TAB, true, true)->message, kWmSysKeyDown);
    EXPECT_EQ(TranslateLinuxKey(KEY_TAB, false, true)->message, kWmSysKeyUp);
    // A key with no scan-code row, and code 0, yield no event at all.
    EXPECT_FALSE(TranslateLinuxKey(KEY_VOLUMEUP, true));  // no scan-code row
    EXPECT_FALSE(TranslateLinuxKey(0, true));
}

TEST(HookMessages, TwentyNamesInRegistrationOrder) {
    EXPECT_EQ(HookMessageName(EHookMessage::KeySingleKey), "WM_HOOK_KEY_SINGLEKEY_MSG");
    EXPECT_EQ(HookMessageName(EHookMessage::KeyMsMacroLater), "WM_HOOK_KEY_MSMACROLATER_MSG");
    // Both right-button messages map to one name, so a name alone cannot tell them apart.
    EXPECT_EQ(HookMessageName(EHookMessage::MouseRButtonDown),
              HookMessageName(EHookMessage::MouseRButtonDown2));
    EXPECT_EQ(HookMessageName(EHookMessage::MouseMove), "UWM_MOUSEMOVE_USER_MSG");
}

class CTarget : public ICaptureTarget {
  public:
    // Both callbacks keep only the message name, in arrival order, which is all the controller
    // tests compare.
    void OnHookKey(EHookMessage message, const SKeyEvent&) override {
        received.push_back(std::string(HookMessageName(message)));
    }
    void OnHookMouse(EHookMessage message, const SMouseEvent&) override {
        received.push_back(std::string(HookMessageName(message)));
    }
    std::vector<std::string> received;
};

TEST(CaptureController, ModesChooseTheMessageAndKeysAreSwallowed) {
    CNotingBackend backend;
    CTarget target;
    CCaptureController capture(backend);
    const SKeyEvent a = test::LinuxKey(KEY_A, true);
    const SMouseEvent left{kWmLButtonDown, 5, 5, 0};

    // Without a capture nothing is delivered and the input goes on.
    EXPECT_FALSE(capture.OnKeyEvent(a));
    EXPECT_FALSE(capture.OnMouseEvent(left));

    struct SCase {
        ECaptureMode mode;
        std::string key;
        std::string mouse;
    };
    const SCase cases[] = {
        {ECaptureMode::Record, "WM_HOOK_KEY_KBMACRO_MSG", "WM_HOOK_KEY_MSMACRO_MSG"},
        {ECaptureMode::Previous, "WM_HOOK_KEY_KBMACROPREVIOUS_MSG",
         "WM_HOOK_KEY_MSMACROPREVIOUS_MSG"},
        {ECaptureMode::Later, "WM_HOOK_KEY_KBMACROLATER_MSG", "WM_HOOK_KEY_MSMACROLATER_MSG"},
        {ECaptureMode::Replace, "WM_HOOK_KEY_KBMACROSINGLE_MSG", "WM_HOOK_KEY_MSMACROSINGLE_MSG"},
        {ECaptureMode::SingleKey, "WM_HOOK_KEY_SINGLEKEY_MSG", ""},
    };
    // StartCapture runs again each pass without StopCapture, so each case also switches the mode
    // of a running capture. The key press and release are both swallowed and reported with the
    // mode's key message. The click is reported and swallowed in every mode but SingleKey, where
    // it is neither.
    for (const SCase& c : cases) {
        target.received.clear();
        ASSERT_EQ(capture.StartCapture(c.mode, &target), 1);
        EXPECT_TRUE(capture.OnKeyEvent(a));
        EXPECT_TRUE(capture.OnKeyEvent(test::LinuxKey(KEY_A, false)));
        EXPECT_EQ(capture.OnMouseEvent(left), !c.mouse.empty());
        std::vector<std::string> expected = {c.key, c.key};
        if (!c.mouse.empty()) {
            expected.push_back(c.mouse);
        }
        EXPECT_EQ(target.received, expected);
    }
    // The lock keys still reach the system, and are still reported.
    target.received.clear();
    // The controller is still in SingleKey mode from the last case. The lock keys return false,
    // yet each adds one entry to received.
    for (const uint16_t code : {KEY_CAPSLOCK, KEY_NUMLOCK, KEY_SCROLLLOCK}) {
        EXPECT_FALSE(capture.OnKeyEvent(test::LinuxKey(code, true)));
    }
    EXPECT_EQ(target.received.size(), 3u);
}

TEST(CaptureController, StartFailureChangesNothingAndStoppingTwiceIsHarmless) {
    CNotingBackend backend;
    CTarget target;
    {
        CCaptureController capture(backend);
        ASSERT_EQ(capture.StartCapture(ECaptureMode::Record, &target), 1);
        // From here every InstallKeyboard call fails, including the one inside the restart below.
        backend.failInstall = true;
        // A restart removes the old observer first; its failure leaves no capture running.
        EXPECT_EQ(capture.StartCapture(ECaptureMode::Later, &target), 0);
        EXPECT_FALSE(capture.IsCapturing());
        EXPECT_FALSE(capture.OnKeyEvent(test::LinuxKey(KEY_B, true)));
        backend.failInstall = false;
        ASSERT_EQ(capture.StartCapture(ECaptureMode::Record, &target), 1);
        EXPECT_EQ(capture.StopCapture(), 1);
        // The second stop finds nothing running and returns 0.
        EXPECT_EQ(capture.StopCapture(), 0);
        EXPECT_EQ(capture.Mode(), ECaptureMode::None);
        ASSERT_EQ(capture.StartCapture(ECaptureMode::Record, &target), 1);
    }
    // Destroying the controller stopped the last capture.
    EXPECT_FALSE(backend.installed);
    // The last backend call comes from destruction, which stops the restarted capture and ends by
    // removing the mouse observer. No input was fed, so nothing was received.
    EXPECT_EQ(backend.calls.back(), "remove mouse");
    EXPECT_TRUE(target.received.empty());
}

}  // namespace
}  // namespace orvex
