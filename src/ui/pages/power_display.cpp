/*
 * Polls the power of the mouse and the mouse pads on a timer and shows it in the main window.
 * Start registers Poll on timer 1013 every 5 s. Poll posts one read to the page host unless one is
 * outstanding, and the reply clears that flag and calls Show. Show updates the mouse's controls,
 * the pad's controls and the pad object's indicator, each only when its own reading succeeded.
 */
#include "ui/pages/power_display.h"

#include <QLabel>
#include <QProgressBar>

#include "ui/skin_panels.h"
#include "ui/skin_window.h"

namespace orvex {

namespace {

// Kinds handed to ShowPowerInfo for the mouse's controls and for the pad's controls.
constexpr int kKindMouse = 2;
constexpr int kKindMousePad = 3;

}  // namespace

CPowerDisplay::CPowerDisplay(CSkinWindow& window, IPeripheralPageHost& host, ITimerHost& timers,
                             CMpDevicePowerUI* padObject, QObject* parent)
    : QObject(parent), m_window(window), m_host(host), m_timers(timers), m_padObject(padObject) {}

CPowerDisplay::~CPowerDisplay() {
    // Unregisters the timer, whose callback holds this.
    Stop();
}

void CPowerDisplay::Start() {
    m_timers.SetTimer(kTimerPowerDisplay, kPowerDisplayPeriod, [this] { Poll(); });
}

void CPowerDisplay::Stop() {
    m_timers.KillTimer(kTimerPowerDisplay);
}

void CPowerDisplay::Poll() {
    // Keeps reads from overlapping; ticks that arrive while a read is outstanding are dropped.
    if (m_reading) {
        return;
    }
    m_reading = true;
    // Becomes null if the display is destroyed before the reply arrives, and the reply then does
    // nothing.
    QPointer<CPowerDisplay> self(this);
    // The mouse is asked only while no calibration runs; the pads are always asked.
    m_host.PostPowerRead(!m_calibrating, [self](SPowerReadings readings) {
        if (self) {
            self->m_reading = false;
            self->Show(readings);
        }
    });
}

void CPowerDisplay::Show(const SPowerReadings& readings) {
    if (readings.mouse.read) {
        SPowerControls c;
        c.progress = m_window.FindControl<QProgressBar>(QStringLiteral("Power_progress"));
        c.value = m_window.FindControl<QLabel>(QStringLiteral("power_value"));
        c.status = m_window.FindControl<QWidget>(QStringLiteral("power_status"));
        // The wireless logo follows each successful mouse read; a missing control is simply
        // skipped.
        if (auto* logo = m_window.FindControl<QWidget>(QStringLiteral("wuxian_logo"))) {
            logo->setVisible(readings.mouse.wireless);
        }
        ShowPowerInfo(&m_window, c, kKindMouse, readings.mouse.bytes, readings.mouse.wireless);
    }
    if (readings.pad.read) {
        SPowerControls c;
        c.progress = m_window.FindControl<QProgressBar>(QStringLiteral("mp_Power_progress"));
        c.value = m_window.FindControl<QLabel>(QStringLiteral("mp_power_value"));
        c.status = m_window.FindControl<QWidget>(QStringLiteral("mp_power_status"));
        c.phone = m_window.FindControl<QWidget>(QStringLiteral("mp_phone_type"));
        ShowPowerInfo(&m_window, c, kKindMousePad, readings.pad.bytes, readings.pad.wireless);
    }
    // A QPointer, so an indicator destroyed elsewhere reads as null and is skipped.
    if (readings.padObject.read && m_padObject) {
        m_padObject->Update(readings.padObject.bytes);
    }
}

}  // namespace orvex
