#pragma once
// The in-application capture backend: while a capture runs, an event filter on the application
// takes the key and mouse button events meant for the editor window and its children, hands
// them to the capture controller as a keyboard hook would report them, and swallows the keys
// so that no other widget sees them (the lock keys excepted). Mouse events go on to their
// widgets, so that the stop button can still be clicked.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>

#include "macros/input_capture.h"

class QKeyEvent;

namespace orvex {

// The Linux key code of a Qt key event: from the native scan code where the platform gives
// one (an X11 key code, the Linux code + 8), else from the Qt key, for the keys a recording
// uses most (a platform without scan codes cannot tell left and right modifiers apart).
std::optional<uint16_t> LinuxKeyCodeOf(int qtKey, quint32 nativeScanCode,
                                       Qt::KeyboardModifiers modifiers);

class CInputCaptureFilter : public QObject, public ICaptureBackend {
    Q_OBJECT

  public:
    explicit CInputCaptureFilter(QWidget* window, QObject* parent = nullptr);
    ~CInputCaptureFilter() override;

    // The controller that receives the events; it must outlive the capture.
    void Attach(CCaptureController* controller) { m_controller = controller; }

    bool InstallKeyboard() override;
    bool RemoveKeyboard() override;
    void InstallMouse(ECaptureMode mode) override;
    void RemoveMouse() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool IsOurs(QObject* watched) const;
    void UpdateInstallation();
    bool HandleKey(QKeyEvent* event);

    // An event that a widget ignores goes on to its parents (mouse events as copies); each
    // counts once.
    struct SDelivered {
        int type = 0;
        int code = 0;
        quint64 timestamp = 0;
        QPointF global;
        bool operator==(const SDelivered&) const = default;
    };
    bool FirstDelivery(const SDelivered& delivered);

    QPointer<QWidget> m_window;
    std::optional<SDelivered> m_lastDelivered;
    CCaptureController* m_controller = nullptr;
    bool m_keyboard = false;
    bool m_mouse = false;
    bool m_installed = false;
};

}  // namespace orvex
