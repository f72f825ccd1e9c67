#pragma once
// Input capture for the macro recorder and the key-combination capture: while a capture runs,
// key and mouse button events reach the editor (as one of the hook messages, chosen by the
// capture mode) instead of any other control. A backend observes the input (an event filter
// on the editor window; an evdev reader could be another) and hands each event to the
// controller, which decides what the editor receives and whether the event is swallowed.
//
// Events carry what a keyboard hook of the original platform reports: the scan code, the
// extended-key flag and the virtual-key code, so that the key catalogue finds them.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvex {

// The hook messages, in their registration order (one name occurs twice).
enum class EHookMessage : uint8_t {
    KeySingleKey,        // "WM_HOOK_KEY_SINGLEKEY_MSG"
    KeyHitKey,           // "WM_HOOK_KEY_HITKEY_MSG"
    KeyKbMacro,          // "WM_HOOK_KEY_KBMACRO_MSG"
    KeyMsMacro,          // "WM_HOOK_KEY_MSMACRO_MSG"
    KeyKbMacroSingle,    // "WM_HOOK_KEY_KBMACROSINGLE_MSG"
    KeyKbMacroPrevious,  // "WM_HOOK_KEY_KBMACROPREVIOUS_MSG"
    KeyKbMacroLater,     // "WM_HOOK_KEY_KBMACROLATER_MSG"
    MouSingleKey,        // "WM_HOOK_MOU_SINGLEKEY_MSG"
    MouHitKey,           // "WM_HOOK_MOU_HITKEY_MSG"
    MouKbMacro,          // "WM_HOOK_MOU_KBMACRO_MSG"
    MouMsMacro,          // "WM_HOOK_MOU_MSMACRO_MSG"
    KeyMsMacroSingle,    // "WM_HOOK_KEY_MSMACROSINGLE_MSG"
    KeyMsMacroPrevious,  // "WM_HOOK_KEY_MSMACROPREVIOUS_MSG"
    KeyMsMacroLater,     // "WM_HOOK_KEY_MSMACROLATER_MSG"
    MouseRButtonDown,    // "UWM_MOUSERBUTTONDOWN_USER_MSG"
    MouseLButtonUp,      // "UWM_MOUSELBUTTONUP_USER_MSG"
    MouseLButtonDown,    // "UWM_MOUSELBUTTONDOWN_USER_MSG"
    MouseRButtonUp,      // "UWM_MOUSERBUTTONUP_USER_MSG"
    MouseRButtonDown2,   // "UWM_MOUSERBUTTONDOWN_USER_MSG", its second registration
    MouseMove,           // "UWM_MOUSEMOVE_USER_MSG"
};

inline constexpr size_t kHookMessageCount = 20;
extern const std::array<std::string_view, kHookMessageCount> kHookMessageNames;
std::string_view HookMessageName(EHookMessage message);

// Capture modes (one at a time).
enum class ECaptureMode : uint16_t {
    None = 0,
    SingleKey = 1,  // one key for a key combination
    HitKey = 2,
    Record = 4,    // append events
    Previous = 8,  // insert before the selected event
    Later = 16,    // insert after the selected event
    Replace = 32,  // replace the selected event
    MouSingleKey = 256,
    MouHitKey = 512,
    MouKbMacro = 1024,
};

// Keyboard messages of a key event.
inline constexpr uint16_t kWmKeyDown = 0x100;
inline constexpr uint16_t kWmKeyUp = 0x101;
inline constexpr uint16_t kWmSysKeyDown = 0x104;
inline constexpr uint16_t kWmSysKeyUp = 0x105;

// Mouse messages of a button event.
inline constexpr uint16_t kWmLButtonDown = 0x201;
inline constexpr uint16_t kWmLButtonUp = 0x202;
inline constexpr uint16_t kWmRButtonDown = 0x204;
inline constexpr uint16_t kWmRButtonUp = 0x205;
inline constexpr uint16_t kWmMButtonDown = 0x207;
inline constexpr uint16_t kWmMButtonUp = 0x208;
inline constexpr uint16_t kWmXButtonDown = 0x20B;
inline constexpr uint16_t kWmXButtonUp = 0x20C;
// High word of the mouse data of an extra button.
inline constexpr uint16_t kXButtonBack = 1;
inline constexpr uint16_t kXButtonForward = 2;

// Virtual keys that always reach the system, also during a capture: their lock state must
// still toggle.
inline constexpr uint16_t kVkCapsLock = 0x14;
inline constexpr uint16_t kVkNumLock = 0x90;
inline constexpr uint16_t kVkScrollLock = 0x91;

struct SKeyEvent {
    uint16_t message = kWmKeyDown;
    uint8_t scanCode = 0;
    bool extended = false;
    uint16_t virtualKey = 0;
    // When the event happened, in ms of the input system's own clock; 0 when not known.
    // Recorded delays are measured between these, not between the times the editor saw them.
    uint32_t time = 0;

    bool IsPress() const { return message == kWmKeyDown || message == kWmSysKeyDown; }
    bool operator==(const SKeyEvent&) const = default;
};

struct SMouseEvent {
    uint16_t message = 0;
    int x = 0;  // cursor position in screen coordinates
    int y = 0;
    uint32_t mouseData = 0;  // high word: extra button (1 back, 2 forward)
    uint32_t time = 0;       // as a key event's
    bool operator==(const SMouseEvent&) const = default;
};

// The Linux key code (linux/input-event-codes.h) of a key as the key event of the original
// platform's keyboard hook: the catalogue's scan code, extended flag and virtual key. Keys
// the catalogue does not know give none. `press` selects the message; `altHeld` makes it the
// system form (0x104/0x105), as a hook reports keys typed with Alt held.
std::optional<SKeyEvent> TranslateLinuxKey(uint16_t linuxCode, bool press, bool altHeld = false);

// What the editor implements to receive captured events.
class ICaptureTarget {
  public:
    virtual ~ICaptureTarget() = default;
    virtual void OnHookKey(EHookMessage message, const SKeyEvent& event) = 0;
    virtual void OnHookMouse(EHookMessage message, const SMouseEvent& event) = 0;
};

// What observes the input: installed while a capture runs.
class ICaptureBackend {
  public:
    virtual ~ICaptureBackend() = default;
    // Starts observing the keyboard; false when it cannot.
    virtual bool InstallKeyboard() = 0;
    // Stops observing the keyboard; false when nothing was installed.
    virtual bool RemoveKeyboard() = 0;
    // Starts or stops observing the mouse buttons; results are not used.
    virtual void InstallMouse(ECaptureMode mode) = 0;
    virtual void RemoveMouse() = 0;
};

// The capture object of the editor window: one capture at a time; destroying it stops any
// capture.
class CCaptureController {
  public:
    explicit CCaptureController(ICaptureBackend& backend) : m_backend(backend) {}
    ~CCaptureController();
    CCaptureController(const CCaptureController&) = delete;
    CCaptureController& operator=(const CCaptureController&) = delete;

    // 1 on success; 0 when the keyboard could not be observed (nothing changes then).
    int StartCapture(ECaptureMode mode, ICaptureTarget* target, bool keyboard = true,
                     bool mouse = true);
    // The result of removing the keyboard observer (0 when there was none).
    int StopCapture();

    bool IsCapturing() const { return m_keyboardInstalled && m_mode != ECaptureMode::None; }
    ECaptureMode Mode() const { return m_mode; }

    // A key event from the backend: hands it to the target as the mode's message. Returns
    // whether the event is swallowed (every key during a capture but the three lock keys);
    // without a capture nothing is delivered and nothing swallowed.
    bool OnKeyEvent(const SKeyEvent& event);
    // A mouse button event from the backend; returns whether it was delivered. Mouse events
    // are never swallowed, so that the stop button can still be clicked.
    bool OnMouseEvent(const SMouseEvent& event);

    // The message of a key or mouse event in a mode; none when the mode sends nothing.
    static std::optional<EHookMessage> KeyMessageFor(ECaptureMode mode);
    static std::optional<EHookMessage> MouseMessageFor(ECaptureMode mode);

  private:
    ICaptureBackend& m_backend;
    ICaptureTarget* m_target = nullptr;
    ECaptureMode m_mode = ECaptureMode::None;
    bool m_keyboardInstalled = false;
    bool m_mouseInstalled = false;
};

}  // namespace orvex
