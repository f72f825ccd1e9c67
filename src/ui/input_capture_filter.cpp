/*
 * Turns Qt key and mouse button events aimed at one window into hook-style events for the capture
 * controller. The filter sits on the application object only while keyboard or mouse capture is
 * on; UpdateInstallation installs or removes it when those flags change. eventFilter keeps events
 * for the window and its descendants, reports each delivery once through FirstDelivery, and
 * converts keys with LinuxKeyCodeOf and TranslateLinuxKey. The controller's answer decides whether
 * a key is swallowed, while mouse events always go on. Without Attach nothing is taken.
 */
#include "ui/input_capture_filter.h"

#include <linux/input-event-codes.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <array>

namespace orvex {
namespace {

// X11 key codes are the Linux key codes shifted by 8.
constexpr quint32 kNativeScanCodeOffset = 8;

// One table row: a Qt key and the Linux key code it maps to.
struct SQtKey {
    int qtKey;
    uint16_t linux;
};

constexpr std::array<SQtKey, 26> kLetters = {{
    {Qt::Key_A, KEY_A}, {Qt::Key_B, KEY_B}, {Qt::Key_C, KEY_C}, {Qt::Key_D, KEY_D},
    {Qt::Key_E, KEY_E}, {Qt::Key_F, KEY_F}, {Qt::Key_G, KEY_G}, {Qt::Key_H, KEY_H},
    {Qt::Key_I, KEY_I}, {Qt::Key_J, KEY_J}, {Qt::Key_K, KEY_K}, {Qt::Key_L, KEY_L},
    {Qt::Key_M, KEY_M}, {Qt::Key_N, KEY_N}, {Qt::Key_O, KEY_O}, {Qt::Key_P, KEY_P},
    {Qt::Key_Q, KEY_Q}, {Qt::Key_R, KEY_R}, {Qt::Key_S, KEY_S}, {Qt::Key_T, KEY_T},
    {Qt::Key_U, KEY_U}, {Qt::Key_V, KEY_V}, {Qt::Key_W, KEY_W}, {Qt::Key_X, KEY_X},
    {Qt::Key_Y, KEY_Y}, {Qt::Key_Z, KEY_Z},
}};

constexpr std::array<SQtKey, 10> kDigits = {{
    {Qt::Key_0, KEY_0},
    {Qt::Key_1, KEY_1},
    {Qt::Key_2, KEY_2},
    {Qt::Key_3, KEY_3},
    {Qt::Key_4, KEY_4},
    {Qt::Key_5, KEY_5},
    {Qt::Key_6, KEY_6},
    {Qt::Key_7, KEY_7},
    {Qt::Key_8, KEY_8},
    {Qt::Key_9, KEY_9},
}};

// Keypad digits share their Qt keys with the top row, so this table is searched only when the
// event carries the keypad modifier.
constexpr std::array<SQtKey, 10> kKeypadDigits = {{
    {Qt::Key_0, KEY_KP0},
    {Qt::Key_1, KEY_KP1},
    {Qt::Key_2, KEY_KP2},
    {Qt::Key_3, KEY_KP3},
    {Qt::Key_4, KEY_KP4},
    {Qt::Key_5, KEY_KP5},
    {Qt::Key_6, KEY_KP6},
    {Qt::Key_7, KEY_KP7},
    {Qt::Key_8, KEY_KP8},
    {Qt::Key_9, KEY_KP9},
}};

constexpr std::array<SQtKey, 7> kKeypadOthers = {{
    {Qt::Key_Enter, KEY_KPENTER},
    {Qt::Key_Slash, KEY_KPSLASH},
    {Qt::Key_Asterisk, KEY_KPASTERISK},
    {Qt::Key_Minus, KEY_KPMINUS},
    {Qt::Key_Plus, KEY_KPPLUS},
    {Qt::Key_Period, KEY_KPDOT},
    {Qt::Key_Comma, KEY_KPDOT},
}};

// Searched last; its Key_Enter row gives the keypad Enter code even without the keypad modifier,
// while Key_Return gives the main Enter.
constexpr std::array<SQtKey, 53> kOthers = {{
    {Qt::Key_Return, KEY_ENTER},
    {Qt::Key_Enter, KEY_KPENTER},
    {Qt::Key_Escape, KEY_ESC},
    {Qt::Key_Backspace, KEY_BACKSPACE},
    {Qt::Key_Tab, KEY_TAB},
    {Qt::Key_Backtab, KEY_TAB},
    {Qt::Key_Space, KEY_SPACE},
    {Qt::Key_Minus, KEY_MINUS},
    {Qt::Key_Equal, KEY_EQUAL},
    {Qt::Key_BracketLeft, KEY_LEFTBRACE},
    {Qt::Key_BracketRight, KEY_RIGHTBRACE},
    {Qt::Key_Backslash, KEY_BACKSLASH},
    {Qt::Key_Semicolon, KEY_SEMICOLON},
    {Qt::Key_Apostrophe, KEY_APOSTROPHE},
    {Qt::Key_QuoteLeft, KEY_GRAVE},
    {Qt::Key_Comma, KEY_COMMA},
    {Qt::Key_Period, KEY_DOT},
    {Qt::Key_Slash, KEY_SLASH},
    {Qt::Key_CapsLock, KEY_CAPSLOCK},
    {Qt::Key_F1, KEY_F1},
    {Qt::Key_F2, KEY_F2},
    {Qt::Key_F3, KEY_F3},
    {Qt::Key_F4, KEY_F4},
    {Qt::Key_F5, KEY_F5},
    {Qt::Key_F6, KEY_F6},
    {Qt::Key_F7, KEY_F7},
    {Qt::Key_F8, KEY_F8},
    {Qt::Key_F9, KEY_F9},
    {Qt::Key_F10, KEY_F10},
    {Qt::Key_F11, KEY_F11},
    {Qt::Key_F12, KEY_F12},
    {Qt::Key_Print, KEY_SYSRQ},
    {Qt::Key_ScrollLock, KEY_SCROLLLOCK},
    {Qt::Key_Pause, KEY_PAUSE},
    {Qt::Key_Insert, KEY_INSERT},
    {Qt::Key_Home, KEY_HOME},
    {Qt::Key_PageUp, KEY_PAGEUP},
    {Qt::Key_Delete, KEY_DELETE},
    {Qt::Key_End, KEY_END},
    {Qt::Key_PageDown, KEY_PAGEDOWN},
    {Qt::Key_Right, KEY_RIGHT},
    {Qt::Key_Left, KEY_LEFT},
    {Qt::Key_Down, KEY_DOWN},
    {Qt::Key_Up, KEY_UP},
    {Qt::Key_NumLock, KEY_NUMLOCK},
    {Qt::Key_Menu, KEY_COMPOSE},
    {Qt::Key_Control, KEY_LEFTCTRL},
    {Qt::Key_Shift, KEY_LEFTSHIFT},
    {Qt::Key_Alt, KEY_LEFTALT},
    {Qt::Key_Meta, KEY_LEFTMETA},
    {Qt::Key_AltGr, KEY_RIGHTALT},
    {Qt::Key_Super_L, KEY_LEFTMETA},
    {Qt::Key_Super_R, KEY_RIGHTMETA},
}};

// A linear search that returns the first row with the key, so later duplicates are never reached.
template <size_t N>
std::optional<uint16_t> Find(const std::array<SQtKey, N>& table, int qtKey) {
    for (const SQtKey& entry : table) {
        if (entry.qtKey == qtKey) {
            return entry.linux;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<uint16_t> LinuxKeyCodeOf(int qtKey, quint32 nativeScanCode,
                                       Qt::KeyboardModifiers modifiers) {
    // Scan codes in (8, KEY_MAX + 8] are used directly: 38 gives Linux code 30. A code from 0 to 8
    // means none was given, and the Qt key is looked up instead.
    if (nativeScanCode > kNativeScanCodeOffset &&
        nativeScanCode <= KEY_MAX + kNativeScanCodeOffset) {
        return static_cast<uint16_t>(nativeScanCode - kNativeScanCodeOffset);
    }
    // Letters arrive upper-case whatever Shift says; shifted digits and symbols have keys of
    // their own and are not mapped back.
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        // With the keypad modifier, Qt::Key_5 gives KEY_KP5 here; without it the digit table below
        // gives KEY_5.
        if (auto code = Find(kKeypadDigits, qtKey)) {
            return code;
        }
        if (auto code = Find(kKeypadOthers, qtKey)) {
            return code;
        }
    }
    if (auto code = Find(kLetters, qtKey)) {
        return code;
    }
    if (auto code = Find(kDigits, qtKey)) {
        return code;
    }
    return Find(kOthers, qtKey);
}

CInputCaptureFilter::CInputCaptureFilter(QWidget* window, QObject* parent)
    : QObject(parent), m_window(window) {}

// Clears both flags so the filter comes off the application before the object is destroyed.
CInputCaptureFilter::~CInputCaptureFilter() {
    m_keyboard = false;
    m_mouse = false;
    UpdateInstallation();
}

void CInputCaptureFilter::UpdateInstallation() {
    const bool wanted = m_keyboard || m_mouse;
    // Acts only on a change. With no application object nothing happens and m_installed keeps its
    // value, so a later call tries again.
    if (wanted == m_installed || QCoreApplication::instance() == nullptr) {
        return;
    }
    if (wanted) {
        QCoreApplication::instance()->installEventFilter(this);
    } else {
        QCoreApplication::instance()->removeEventFilter(this);
    }
    m_installed = wanted;
}

bool CInputCaptureFilter::InstallKeyboard() {
    // Fails when the window is gone or there is no application; the flag is set before
    // UpdateInstallation so that it sees the change.
    if (m_window.isNull() || QCoreApplication::instance() == nullptr) {
        return false;
    }
    m_keyboard = true;
    UpdateInstallation();
    return true;
}

bool CInputCaptureFilter::RemoveKeyboard() {
    const bool was = m_keyboard;
    m_keyboard = false;
    UpdateInstallation();
    // Reports whether keyboard capture was on before the call.
    return was;
}

// The mode is not used: mouse capture is simply on or off, and nothing happens once the window is
// gone.
void CInputCaptureFilter::InstallMouse(ECaptureMode /*mode*/) {
    if (!m_window.isNull()) {
        m_mouse = true;
        UpdateInstallation();
    }
}

void CInputCaptureFilter::RemoveMouse() {
    m_mouse = false;
    UpdateInstallation();
}

bool CInputCaptureFilter::IsOurs(QObject* watched) const {
    // Events reach the top-level window first and then the widget: only the widget's count.
    const auto* widget = qobject_cast<QWidget*>(watched);
    // Accepts the window itself and any widget inside it; non-widget objects, and everything once
    // the window is destroyed, are not ours.
    return widget != nullptr && !m_window.isNull() &&
           (widget == m_window.data() || m_window->isAncestorOf(widget));
}

bool CInputCaptureFilter::FirstDelivery(const SDelivered& delivered) {
    // Only the last delivery is remembered, so an event is dropped only when it equals the one
    // just before it.
    if (m_lastDelivered == delivered) {
        return false;
    }
    m_lastDelivered = delivered;
    return true;
}

bool CInputCaptureFilter::HandleKey(QKeyEvent* event) {
    // The scan code goes in the high bits with the Qt key XORed in: scan 38 with key 0x41 gives
    // 0x260041.
    const SDelivered delivered{event->type(),
                               static_cast<int>(event->nativeScanCode()) << 16 ^ event->key(),
                               event->timestamp(), QPointF()};
    if (!FirstDelivery(delivered)) {
        // Already reported; a lock key the widget ignored travels on to its parent.
        return false;
    }
    const bool press = event->type() == QEvent::KeyPress;
    const auto code = LinuxKeyCodeOf(event->key(), event->nativeScanCode(), event->modifiers());
    const auto hookEvent =
        code ? TranslateLinuxKey(*code, press, event->modifiers().testFlag(Qt::AltModifier))
             : std::nullopt;
    if (!hookEvent) {
        // A key without a catalogue row is not recorded, but still kept from the widgets.
        return true;
    }
    SKeyEvent timed = *hookEvent;
    // The Qt timestamp is cut to 32 bits for the hook event.
    timed.time = static_cast<uint32_t>(event->timestamp());
    // The controller's answer decides whether the widgets see the key.
    return m_controller->OnKeyEvent(timed);
}

bool CInputCaptureFilter::eventFilter(QObject* watched, QEvent* event) {
    // Without an attached controller every event passes untouched.
    if (m_controller == nullptr || !IsOurs(watched)) {
        return false;
    }
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            if (m_keyboard) {
                // Taken, so that no shortcut fires; the key press follows and is handled.
                event->accept();
                return true;
            }
            return false;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // Keys are handled only while keyboard capture is on; false lets them through.
            return m_keyboard && HandleKey(static_cast<QKeyEvent*>(event));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            if (!m_mouse) {
                return false;
            }
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A double click counts as a press.
            const bool press = event->type() != QEvent::MouseButtonRelease;
            SMouseEvent hookEvent;
            switch (mouse->button()) {
                case Qt::LeftButton:
                    hookEvent.message = press ? kWmLButtonDown : kWmLButtonUp;
                    break;
                case Qt::RightButton:
                    hookEvent.message = press ? kWmRButtonDown : kWmRButtonUp;
                    break;
                case Qt::MiddleButton:
                    hookEvent.message = press ? kWmMButtonDown : kWmMButtonUp;
                    break;
                case Qt::BackButton:
                case Qt::ForwardButton:
                    hookEvent.message = press ? kWmXButtonDown : kWmXButtonUp;
                    // The high 16 bits say which side button it was.
                    hookEvent.mouseData =
                        uint32_t{mouse->button() == Qt::BackButton ? kXButtonBack : kXButtonForward}
                        << 16;
                    break;
                default:
                    return false;
            }
            const QPointF global = mouse->globalPosition();
            // Checked after the button switch, so buttons outside the four kinds never replace the
            // remembered delivery; keys and mouse share that one record.
            if (!FirstDelivery({event->type(), static_cast<int>(mouse->button()),
                                mouse->timestamp(), global})) {
                return false;
            }
            hookEvent.time = static_cast<uint32_t>(mouse->timestamp());
            // Global positions are truncated to whole pixels.
            hookEvent.x = static_cast<int>(global.x());
            hookEvent.y = static_cast<int>(global.y());
            m_controller->OnMouseEvent(hookEvent);
            // False even after reporting, so the widget still gets the click.
            return false;
        }
        default:
            return false;
    }
}

}  // namespace orvex
