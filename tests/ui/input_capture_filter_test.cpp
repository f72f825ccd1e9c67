// The capture filter on a real window without a display: keys meant for the editor reach the
// capture controller as hook events and no widget; mouse buttons are reported and go on.
#include "ui/input_capture_filter.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace orvex {
namespace {

// Tests CInputCaptureFilter and LinuxKeyCodeOf without a display, by sending synthetic Qt key and
// mouse events straight to widgets. CTarget records every hook message the capture controller
// forwards, so the test can compare what was reported with what the widgets received. The filter
// is installed on one window, the controller is attached to it, and a capture is started and
// stopped around the events. The native scan codes passed in are Linux key codes plus 8, which is
// the X11 keycode offset.
class CTarget : public ICaptureTarget {
  public:
    void OnHookKey(EHookMessage message, const SKeyEvent& event) override {
        keys.emplace_back(message, event);
    }
    void OnHookMouse(EHookMessage message, const SMouseEvent& event) override {
        mice.emplace_back(message, event);
    }
    std::vector<std::pair<EHookMessage, SKeyEvent>> keys;
    std::vector<std::pair<EHookMessage, SMouseEvent>> mice;
};

// A nonzero native code gives the Linux code directly after removing the offset of 8. With native
// 0 the code comes from the Qt key and its modifiers: the keypad modifier turns Key_7 into
// KEY_KP7, a bare Control becomes KEY_LEFTCTRL, and a shifted symbol with no key of its own has no
// code.
TEST(LinuxKeyCode, FromTheNativeScanCodeElseFromTheQtKey) {
    struct SCase {
        int qtKey;
        quint32 native;
        Qt::KeyboardModifiers modifiers;
        std::optional<uint16_t> linux;
    };
    const SCase cases[] = {
        {Qt::Key_Control, KEY_RIGHTCTRL + 8, Qt::ControlModifier, KEY_RIGHTCTRL},
        {Qt::Key_NumLock, KEY_NUMLOCK + 8, Qt::NoModifier, KEY_NUMLOCK},
        {Qt::Key_Pause, KEY_PAUSE + 8, Qt::NoModifier, KEY_PAUSE},
        {Qt::Key_Enter, KEY_KPENTER + 8, Qt::KeypadModifier, KEY_KPENTER},
        {Qt::Key_A, 0, Qt::ShiftModifier, KEY_A},
        {Qt::Key_7, 0, Qt::KeypadModifier, KEY_KP7},
        {Qt::Key_7, 0, Qt::NoModifier, KEY_7},
        {Qt::Key_Return, 0, Qt::NoModifier, KEY_ENTER},
        {Qt::Key_Control, 0, Qt::ControlModifier, KEY_LEFTCTRL},
        {Qt::Key_Exclam, 0, Qt::ShiftModifier, std::nullopt},
    };
    for (const SCase& c : cases) {
        // The Qt key is printed on failure to tell the cases apart.
        EXPECT_EQ(LinuxKeyCodeOf(c.qtKey, c.native, c.modifiers), c.linux) << c.qtKey;
    }
}

TEST(InputCaptureFilter, KeysAreSwallowedAndMouseButtonsPassDuringACapture) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    auto* button = new QPushButton("stop", &window);
    layout->addWidget(edit);
    layout->addWidget(button);
    // A second top-level window without the filter, used to check that its keys are neither
    // swallowed nor reported.
    QWidget other;
    auto* otherEdit = new QLineEdit(&other);

    CInputCaptureFilter filter(&window);
    CCaptureController capture(filter);
    // The controller must be attached to the filter before a capture is started, or captured
    // events have nowhere to go.
    filter.Attach(&capture);
    CTarget target;

    // Sends a press and a release, so each call yields two hook events while a capture is on.
    const auto type = [](QWidget* widget, int key, quint32 native, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, native, 0, 0, text);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, native, 0, 0, text);
        QApplication::sendEvent(widget, &release);
    };

    // No capture: typing reaches the widget.
    type(edit, Qt::Key_A, KEY_A + 8, "a");
    EXPECT_EQ(edit->text(), "a");

    // StartCapture returns 1 here when the capture begins.
    ASSERT_EQ(capture.StartCapture(ECaptureMode::Record, &target), 1);
    type(edit, Qt::Key_B, KEY_B + 8, "b");
    type(edit, Qt::Key_Enter, KEY_KPENTER + 8, "\r");
    type(otherEdit, Qt::Key_C, KEY_C + 8, "c");  // another window is not ours
    // The edit still holds only "a": "b" and Enter were swallowed, while "c" reached the
    // unfiltered window.
    EXPECT_EQ(edit->text(), "a");
    EXPECT_EQ(otherEdit->text(), "c");
    // Four events means a down and an up for "b" and for keypad Enter, and none for the other
    // window's "c".
    ASSERT_EQ(target.keys.size(), 4u);
    EXPECT_EQ(target.keys[0].first, EHookMessage::KeyKbMacro);
    EXPECT_EQ(target.keys[0].second, (SKeyEvent{kWmKeyDown, 0x30, false, 0x42}));
    EXPECT_EQ(target.keys[1].second, (SKeyEvent{kWmKeyUp, 0x30, false, 0x42}));
    // Keypad Enter carries true in the third field, unlike "b".
    EXPECT_EQ(target.keys[2].second, (SKeyEvent{kWmKeyDown, 0x1C, true, 0x101}));

    int clicks = 0;
    // The click counter shows whether the left button still reaches the button during the capture.
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &release);
    QMouseEvent back(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::BackButton,
                     Qt::BackButton, Qt::NoModifier);
    QApplication::sendEvent(button, &back);
    // One click proves the left press and release went on to the button after being reported.
    EXPECT_EQ(clicks, 1);
    // Three reports: left down, left up and the back-button down.
    ASSERT_EQ(target.mice.size(), 3u);
    EXPECT_EQ(target.mice[0].first, EHookMessage::KeyMsMacro);
    EXPECT_EQ(target.mice[0].second.message, kWmLButtonDown);
    EXPECT_EQ(target.mice[1].second.message, kWmLButtonUp);
    EXPECT_EQ(target.mice[2].second.message, kWmXButtonDown);
    // The side button's identifier is carried in the upper 16 bits of mouseData.
    EXPECT_EQ(target.mice[2].second.mouseData, uint32_t{kXButtonBack} << 16);

    // After the stop the widgets have their keys back.
    capture.StopCapture();
    type(edit, Qt::Key_D, KEY_D + 8, "d");
    EXPECT_EQ(edit->text(), "ad");
    // No new reports after StopCapture: the "d" key went to the edit only.
    EXPECT_EQ(target.keys.size(), 4u);
}

}  // namespace
}  // namespace orvex
