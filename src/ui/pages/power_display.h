#pragma once
// The power display of the main window (timer 1013, every 5 s): the mouse's charge through
// its cable or, while linked, its receiver, with the charging state and the wireless logo;
// the mouse pad's charge and the phone on it; the pad device object's own indicator. The
// reads run on the page host's worker; a read that fails changes nothing shown.

#include <QObject>
#include <QPointer>

#include "devices/device_view.h"
#include "ui/pages/peripheral_page_host.h"

namespace orvex {

class CMpDevicePowerUI;
class CSkinWindow;

inline constexpr int kTimerPowerDisplay = 1013;
inline constexpr std::chrono::milliseconds kPowerDisplayPeriod{5000};

class CPowerDisplay : public QObject {
    Q_OBJECT

  public:
    // `window` holds the "Power_progress" and "mp_" controls; `timers` runs timer 1013; both
    // and `host` outlive the display. `padObject` may be null.
    CPowerDisplay(CSkinWindow& window, IPeripheralPageHost& host, ITimerHost& timers,
                  CMpDevicePowerUI* padObject, QObject* parent = nullptr);
    ~CPowerDisplay() override;

    void Start();
    void Stop();
    // One read of every power (what the timer runs); skipped while the previous one runs.
    void Poll();
    // While a calibration runs the mouse is not asked.
    void SetCalibrationRunning(bool running) { m_calibrating = running; }
    // Shows a set of readings (what a read's outcome does).
    void Show(const SPowerReadings& readings);

  private:
    CSkinWindow& m_window;
    IPeripheralPageHost& m_host;
    ITimerHost& m_timers;
    QPointer<CMpDevicePowerUI> m_padObject;
    bool m_calibrating = false;
    bool m_reading = false;
};

}  // namespace orvex
