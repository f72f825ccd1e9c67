#pragma once
// The application's face on the session bus, standing for the messages the original program
// exchanged with other programs: the light-control announcement (a signal), the light-control
// answer and the settings-window message (methods). Only the user running the application may
// call, and every argument is checked before anything acts on it.
//
//   name      org.orvex.Orvex
//   object    /org/orvex/Orvex
//   interface org.orvex.Orvex1
//     signal  LightControlChanged(b controlling)  this application takes (true) or gives up
//                                                 (false) control of the device lighting
//     method  SetLightControl(b control)          another program gives the lights back (true)
//                                                 or asks for them (false)
//     method  UpdateStatus(i status, i percent)   a running update package reports: 1 finished,
//                                                 2 or 3 failed, 4 progress; percent 0 to 100

#include <sys/types.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QObject>
#include <optional>

namespace orvex {

class CDBusBusObject;

class CDBusService : public QObject {
    Q_OBJECT

  public:
    static constexpr char kServiceName[] = "org.orvex.Orvex";
    static constexpr char kObjectPath[] = "/org/orvex/Orvex";
    static constexpr char kInterface[] = "org.orvex.Orvex1";

    // Range of UpdateStatus.
    static constexpr int kFirstUpdateStatus = 1;
    static constexpr int kLastUpdateStatus = 4;
    static constexpr int kMaxPercent = 100;

    // `user`: the only caller admitted.
    explicit CDBusService(uid_t user = ::geteuid(), QObject* parent = nullptr);
    ~CDBusService() override;

    // Exports the object and claims the name. False (traced) without a bus or when the name is
    // taken; the application goes on without it.
    bool Start(const QDBusConnection& bus = QDBusConnection::sessionBus());
    bool IsStarted() const { return m_bus.has_value(); }

    // Tells other programs whether this application now drives the device lighting: once with
    // true when the main window is initialised, and whenever the user switches light control.
    void AnnounceLightControl(bool controlling);

  signals:
    // Another program gave the lights back (true) or asked for them (false).
    void LightControlRequested(bool control);
    // For the settings window, when it is open.
    void SettingsWindowMessage(int status, int percent);

  private:
    CDBusBusObject* m_object;
    std::optional<QDBusConnection> m_bus;
};

}  // namespace orvex
