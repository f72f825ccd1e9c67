/*
 * Turns Linux key codes into the key events a keyboard hook reports, and routes captured input to
 * the editor. TranslateLinuxKey first turns the Linux code into a scan code and extended flag
 * through ScanOf. It then finds a catalogue row through FindKeyRowByScanCode, and that row's
 * virtual key completes the event. CCaptureController holds the mode, the target and whether the
 * keyboard and mouse observers are installed. StartCapture sets that state and StopCapture clears
 * it, while OnKeyEvent and OnMouseEvent read it to pick each mode's hook message and to decide
 * whether a key is swallowed.
 */
#include "macros/input_capture.h"

#include <linux/input-event-codes.h>

#include "macros/assignment_catalogue.h"
#include "platform/trace.h"

namespace orvex {
namespace {

// What a hook reports for one key: the one-byte scan code and whether it carries the extended
// prefix. FindKeyRowByScanCode looks a row up by the pair, not by the code alone.
struct SScan {
    uint8_t code;
    bool extended;
};

// The scan code and extended flag a keyboard hook reports for a Linux key code. Codes 1 to 83
// are the PC scan codes themselves; the rest, and the three keys that the hook reports
// differently from their make code (right Shift and Num Lock as extended, Pause as 0x45
// without the flag), are listed.
std::optional<SScan> ScanOf(uint16_t code) {
    switch (code) {
        case KEY_RIGHTSHIFT:
            return SScan{0x36, true};
        case KEY_NUMLOCK:
            return SScan{0x45, true};
        case KEY_PAUSE:
            return SScan{0x45, false};
        case KEY_102ND:
            return SScan{0x56, false};
        case KEY_F11:
            return SScan{0x57, false};
        case KEY_F12:
            return SScan{0x58, false};
        case KEY_RO:
            return SScan{0x73, false};
        case KEY_HENKAN:
            return SScan{0x79, false};
        case KEY_KATAKANAHIRAGANA:
            return SScan{0x70, false};
        case KEY_MUHENKAN:
            return SScan{0x7B, false};
        case KEY_KPCOMMA:
            return SScan{0x7E, false};
        case KEY_HANGEUL:
            return SScan{0x72, false};
        case KEY_HANJA:
            return SScan{0x71, false};
        case KEY_YEN:
            return SScan{0x7D, false};
        case KEY_KPENTER:
            return SScan{0x1C, true};
        case KEY_RIGHTCTRL:
            return SScan{0x1D, true};
        case KEY_KPSLASH:
            return SScan{0x35, true};
        case KEY_SYSRQ:
            return SScan{0x37, true};
        case KEY_RIGHTALT:
            return SScan{0x38, true};
        case KEY_HOME:
            return SScan{0x47, true};
        case KEY_UP:
            return SScan{0x48, true};
        case KEY_PAGEUP:
            return SScan{0x49, true};
        case KEY_LEFT:
            return SScan{0x4B, true};
        case KEY_RIGHT:
            return SScan{0x4D, true};
        case KEY_END:
            return SScan{0x4F, true};
        case KEY_DOWN:
            return SScan{0x50, true};
        case KEY_PAGEDOWN:
            return SScan{0x51, true};
        case KEY_INSERT:
            return SScan{0x52, true};
        case KEY_DELETE:
            return SScan{0x53, true};
        case KEY_LEFTMETA:
            return SScan{0x5B, true};
        case KEY_RIGHTMETA:
            return SScan{0x5C, true};
        case KEY_COMPOSE:
            return SScan{0x5D, true};
        default:
            break;
    }
    // Any code in this range that no case above caught maps to itself, so KEY_ESC (1) gives scan
    // code 1. Code 0 and unlisted codes past KEY_KPDOT give none, and TranslateLinuxKey then drops
    // the key.
    if (code >= KEY_ESC && code <= KEY_KPDOT) {
        return SScan{static_cast<uint8_t>(code), false};
    }
    return std::nullopt;
}

}  // namespace

// Indexed by the numeric EHookMessage value, so the order here must follow the enum's; reordering
// only one of them gives each message another message's name.
const std::array<std::string_view, kHookMessageCount> kHookMessageNames = {
    "WM_HOOK_KEY_SINGLEKEY_MSG",       "WM_HOOK_KEY_HITKEY_MSG",
    "WM_HOOK_KEY_KBMACRO_MSG",         "WM_HOOK_KEY_MSMACRO_MSG",
    "WM_HOOK_KEY_KBMACROSINGLE_MSG",   "WM_HOOK_KEY_KBMACROPREVIOUS_MSG",
    "WM_HOOK_KEY_KBMACROLATER_MSG",    "WM_HOOK_MOU_SINGLEKEY_MSG",
    "WM_HOOK_MOU_HITKEY_MSG",          "WM_HOOK_MOU_KBMACRO_MSG",
    "WM_HOOK_MOU_MSMACRO_MSG",         "WM_HOOK_KEY_MSMACROSINGLE_MSG",
    "WM_HOOK_KEY_MSMACROPREVIOUS_MSG", "WM_HOOK_KEY_MSMACROLATER_MSG",
    "UWM_MOUSERBUTTONDOWN_USER_MSG",   "UWM_MOUSELBUTTONUP_USER_MSG",
    "UWM_MOUSELBUTTONDOWN_USER_MSG",   "UWM_MOUSERBUTTONUP_USER_MSG",
    "UWM_MOUSERBUTTONDOWN_USER_MSG",   "UWM_MOUSEMOVE_USER_MSG",
};

// An index outside the table can only come from casting an out-of-range number; it gives an empty
// view instead of reading past the array.
std::string_view HookMessageName(EHookMessage message) {
    const auto index = static_cast<size_t>(message);
    return index < kHookMessageNames.size() ? kHookMessageNames[index] : std::string_view();
}

// Gives none in two cases: ScanOf knows no scan code, or the catalogue has no row for that scan
// code and flag. The time field is left at 0, meaning not known.
std::optional<SKeyEvent> TranslateLinuxKey(uint16_t linuxCode, bool press, bool altHeld) {
    const auto scan = ScanOf(linuxCode);
    if (!scan) {
        return std::nullopt;
    }
    const auto row = FindKeyRowByScanCode(scan->code, scan->extended);
    if (!row) {
        return std::nullopt;
    }
    SKeyEvent event;
    // Alt only switches between the plain and system forms; for example, a press with Alt held
    // gives kWmSysKeyDown (0x104) and a release without it gives kWmKeyUp (0x101).
    event.message =
        press ? (altHeld ? kWmSysKeyDown : kWmKeyDown) : (altHeld ? kWmSysKeyUp : kWmKeyUp);
    event.scanCode = scan->code;
    event.extended = scan->extended;
    // Only the virtual key comes from the catalogue; the scan code and flag stay ScanOf's, the
    // same pair the row was found by.
    event.virtualKey = kKeyCatalogue[*row].virtualKey;
    return event;
}

// Uninstalls whatever observers are still installed and clears the target before the controller
// goes away.
CCaptureController::~CCaptureController() {
    StopCapture();
}

// Every mode but None sends key events, each under its own message; Replace sends the Single form
// of the macro message.
std::optional<EHookMessage> CCaptureController::KeyMessageFor(ECaptureMode mode) {
    switch (mode) {
        case ECaptureMode::Record:
            return EHookMessage::KeyKbMacro;
        case ECaptureMode::Previous:
            return EHookMessage::KeyKbMacroPrevious;
        case ECaptureMode::Later:
            return EHookMessage::KeyKbMacroLater;
        case ECaptureMode::Replace:
            return EHookMessage::KeyKbMacroSingle;
        case ECaptureMode::MouKbMacro:
            return EHookMessage::MouKbMacro;
        case ECaptureMode::SingleKey:
            return EHookMessage::KeySingleKey;
        case ECaptureMode::MouSingleKey:
            return EHookMessage::MouSingleKey;
        case ECaptureMode::HitKey:
            return EHookMessage::KeyHitKey;
        case ECaptureMode::MouHitKey:
            return EHookMessage::MouHitKey;
        case ECaptureMode::None:
            break;
    }
    return std::nullopt;
}

// Only the four macro-editing modes deliver mouse events. All the combination modes and MouKbMacro
// give none, so OnMouseEvent returns false for them.
std::optional<EHookMessage> CCaptureController::MouseMessageFor(ECaptureMode mode) {
    switch (mode) {
        case ECaptureMode::Record:
            return EHookMessage::KeyMsMacro;
        case ECaptureMode::Previous:
            return EHookMessage::KeyMsMacroPrevious;
        case ECaptureMode::Later:
            return EHookMessage::KeyMsMacroLater;
        case ECaptureMode::Replace:
            return EHookMessage::KeyMsMacroSingle;
        default:
            return std::nullopt;
    }
}

int CCaptureController::StartCapture(ECaptureMode mode, ICaptureTarget* target, bool keyboard,
                                     bool mouse) {
    // A keyboard observer from an earlier capture is removed first, so a second start never
    // installs it twice.
    if (m_keyboardInstalled) {
        m_backend.RemoveKeyboard();
        m_keyboardInstalled = false;
    }
    if (keyboard) {
        if (!m_backend.InstallKeyboard()) {
            Trace("capture: the keyboard cannot be observed");
            // Returns before the mode and target are assigned. With `keyboard` false, the mode is
            // set but IsCapturing stays false, and OnKeyEvent delivers nothing.
            return 0;
        }
        m_keyboardInstalled = true;
    }
    if (mouse) {
        // InstallMouse reports nothing, so the mouse flag is set without any check. The mode is
        // passed along so the backend can see which capture it serves.
        m_backend.InstallMouse(mode);
        m_mouseInstalled = true;
    }
    m_target = target;
    m_mode = mode;
    return 1;
}

// Can be called with nothing installed; it then returns 0 and only resets the mode and target. The
// result reflects only the keyboard removal, because the mouse removal has no result.
int CCaptureController::StopCapture() {
    int result = 0;
    if (m_keyboardInstalled) {
        result = m_backend.RemoveKeyboard() ? 1 : 0;
        m_keyboardInstalled = false;
    }
    if (m_mouseInstalled) {
        m_backend.RemoveMouse();
        m_mouseInstalled = false;
    }
    // Clearing the mode makes both event handlers let later events through without delivering
    // them.
    m_mode = ECaptureMode::None;
    m_target = nullptr;
    return result;
}

bool CCaptureController::OnKeyEvent(const SKeyEvent& event) {
    if (!m_keyboardInstalled || m_mode == ECaptureMode::None) {
        // Late events after a stop: the editor does not see them and the input goes on.
        return false;
    }
    // Delivered only when the mode has a key message and a target is set. The return below still
    // swallows the key during a capture even if nothing was delivered.
    if (const auto message = KeyMessageFor(m_mode); message && m_target != nullptr) {
        m_target->OnHookKey(*message, event);
    }
    // The lock keys return false so the system still toggles them. For example, Caps Lock (0x14)
    // reaches the target and also passes on.
    return event.virtualKey != kVkCapsLock && event.virtualKey != kVkNumLock &&
           event.virtualKey != kVkScrollLock;
}

bool CCaptureController::OnMouseEvent(const SMouseEvent& event) {
    if (!m_mouseInstalled || m_mode == ECaptureMode::None || m_target == nullptr) {
        return false;
    }
    const auto message = MouseMessageFor(m_mode);
    if (!message) {
        return false;
    }
    // True here means the event reached the target; the caller gets delivery, not a request to
    // swallow the event.
    m_target->OnHookMouse(*message, event);
    return true;
}

}  // namespace orvex
