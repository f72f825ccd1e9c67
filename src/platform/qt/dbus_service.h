#pragma once
// The application's face on the session bus: the light-control announcement and answer, the
// settings-window message, and what scripts (orvexctl) need so that the window follows their
// changes: the devices, the active game mode. Only the user running the application may call,
// and every argument is checked before anything acts on it. packaging/dbus/org.orvex.Orvex1.xml
// is the published description.
//
//   name      org.orvex.Orvex
//   object    /org/orvex/Orvex
//   interface org.orvex.Orvex1
//     signal  LightControlChanged(b controlling)  this application takes (true) or gives up
//                                                 (false) control of the device lighting
//     method  SetLightControl(b control)          another program gives the lights back (true)
//                                                 or asks for them (false)
//     method  GetLightControl() -> b              whether this application drives the lights
//     method  UpdateStatus(i status, i percent)   a running update package reports: 1 finished,
//                                                 2 or 3 failed, 4 progress; percent 0 to 100
//     method  ListDevices() -> a(iiiqqs)          the bound interfaces: slot, type, role,
//                                                 vendor id, product id, path
//     method  GetHidBus() -> s                    the virtual HID bus folder the devices are
//                                                 on; empty for the real devices (hidraw)
//     method  GetActiveGameMode() -> (i, s, s)    device slot (0-4, special 5-8), name and
//                                                 identifier of the active game mode
//     method  SetActiveGameMode(s name)           makes the hardware game mode of that name
//                                                 the active one; the devices switch to its slot
//     signal  ActiveGameModeChanged(i slot, s name)

#include <sys/types.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

namespace orvex {

class CDBusBusObject;

// One bound interface, as ListDevices gives it (the connection-slot columns of the catalogue).
struct SBusDevice {
    int slot = 0;
    int type = 0;
    int role = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    QString path;

    bool operator==(const SBusDevice&) const = default;
};
using BusDeviceList = QList<SBusDevice>;

QDBusArgument& operator<<(QDBusArgument& argument, const SBusDevice& device);
const QDBusArgument& operator>>(const QDBusArgument& argument, SBusDevice& device);
// Registers the types above with Qt's D-Bus layer; before any call that carries them.
void RegisterBusTypes();

struct SBusGameMode {
    int slot = -1;  // device slot: 0-4 hardware, 5-8 special
    QString name;
    QString identifier;
};

enum class EBusSelect {
    Selected,
    NoSuchGameMode,  // no game mode has that name
    NotHardware,     // a software game mode: it has no device slot to switch to
    Failed,          // the list could not be read or written
};

// What the application answers through the bus. Called on the thread of the service.
class IBusApplication {
  public:
    virtual ~IBusApplication() = default;
    virtual BusDeviceList Devices() const = 0;
    virtual QString HidBus() const = 0;
    // None while the game-mode list cannot be read.
    virtual std::optional<SBusGameMode> ActiveGameMode() const = 0;
    virtual EBusSelect SelectGameMode(const QString& name) = 0;
    virtual bool HasLightControl() const = 0;
};

class CDBusService : public QObject {
    Q_OBJECT

  public:
    static constexpr char kServiceName[] = "org.orvex.Orvex";
    static constexpr char kObjectPath[] = "/org/orvex/Orvex";
    static constexpr char kInterface[] = "org.orvex.Orvex1";

    // Errors of the methods beyond the standard ones.
    static constexpr char kErrorNotReady[] = "org.orvex.Orvex1.Error.NotReady";
    static constexpr char kErrorNoSuchGameMode[] = "org.orvex.Orvex1.Error.NoSuchGameMode";
    static constexpr char kErrorNotHardware[] = "org.orvex.Orvex1.Error.NotHardware";
    static constexpr char kErrorFailed[] = "org.orvex.Orvex1.Error.Failed";
    // Longest game-mode name SetActiveGameMode looks for (longer ones name none).
    static constexpr int kMaxNameLength = 256;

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
    // Tells other programs which game mode is now active.
    void AnnounceGameMode(int slot, const QString& name);

    // Where the device and game-mode methods find their answers; until set (or when null)
    // they answer kErrorNotReady. Must outlive the service or be unset first.
    void SetApplication(IBusApplication* application);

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

Q_DECLARE_METATYPE(orvex::SBusDevice)
