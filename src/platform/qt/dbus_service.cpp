/*
 * Puts the application on the D-Bus session bus through a separate exported object,
 * CDBusBusObject, which CDBusService creates as its Qt child. Each incoming call first passes
 * CallerAdmitted, which asks the bus daemon which user owns the calling connection. Calls that
 * read or change application data also pass Ready, which needs an IBusApplication set through
 * SetApplication. Light-control and update-status calls are re-emitted as CDBusService signals;
 * the data calls go to the IBusApplication. Start exports the object before claiming the name, and
 * the Announce methods reach the bus only after Start has succeeded.
 */
#include "platform/qt/dbus_service.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>

#include "platform/trace.h"

namespace orvex {

// The order written here gives the a(iiiqqs) signature: three ints, the two uint16_t ids as q, and
// the path as s; operator>> must read in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const SBusDevice& device) {
    argument.beginStructure();
    argument << device.slot << device.type << device.role << device.vendorId << device.productId
             << device.path;
    argument.endStructure();
    return argument;
}

// Mirrors operator<< field for field, so a change to one must be made in both.
const QDBusArgument& operator>>(const QDBusArgument& argument, SBusDevice& device) {
    argument.beginStructure();
    argument >> device.slot >> device.type >> device.role >> device.vendorId >> device.productId >>
        device.path;
    argument.endStructure();
    return argument;
}

// The list type is registered as well as the struct, because ListDevices returns a QList and not a
// single device.
void RegisterBusTypes() {
    qDBusRegisterMetaType<SBusDevice>();
    qDBusRegisterMetaType<QList<SBusDevice>>();
}

// The exported object. Kept apart from CDBusService so that only these members reach the bus.
class CDBusBusObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orvex.Orvex1")

  public:
    // The service is the QObject parent, so the object is deleted with it and m_service stays
    // valid for the object's whole life.
    CDBusBusObject(CDBusService& service, uid_t user)
        : QObject(&service), m_service(service), m_user(user) {}

    // Emitting a Q_SCRIPTABLE signal of the exported object broadcasts it on the bus; the service
    // calls this only after Start.
    void Announce(bool controlling) { emit LightControlChanged(controlling); }
    void AnnounceGameMode(int slot, const QString& name) { emit ActiveGameModeChanged(slot, name); }
    void SetApplication(IBusApplication* application) { m_application = application; }

  public slots:
    // Checks only the caller and not Ready, so it works before any application is set.
    Q_SCRIPTABLE void SetLightControl(bool control) {
        if (!CallerAdmitted()) {
            return;
        }
        TraceF("D-Bus: light control %s", control ? "given back" : "requested");
        emit m_service.LightControlRequested(control);
    }

    // Status 5 or percent 101, for example, gets InvalidArgs and emits nothing.
    Q_SCRIPTABLE void UpdateStatus(int status, int percent) {
        if (!CallerAdmitted()) {
            return;
        }
        if (status < CDBusService::kFirstUpdateStatus || status > CDBusService::kLastUpdateStatus ||
            percent < 0 || percent > CDBusService::kMaxPercent) {
            sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("status must be 1 to 4 and percent 0 to 100"));
            return;
        }
        emit m_service.SettingsWindowMessage(status, percent);
    }

    // When Ready fails, an error reply has already been sent, and Qt ignores this return value.
    Q_SCRIPTABLE bool GetLightControl() { return Ready() && m_application->HasLightControl(); }

    Q_SCRIPTABLE QList<orvex::SBusDevice> ListDevices() {
        return Ready() ? m_application->Devices() : QList<SBusDevice>();
    }

    Q_SCRIPTABLE QString GetHidBus() { return Ready() ? m_application->HidBus() : QString(); }

    // The two reference parameters become extra output arguments, which gives the reply (i, s, s);
    // -1 goes with every error reply.
    Q_SCRIPTABLE int GetActiveGameMode(QString& name, QString& identifier) {
        if (!Ready()) {
            return -1;
        }
        const std::optional<SBusGameMode> active = m_application->ActiveGameMode();
        if (!active) {
            sendErrorReply(QString::fromLatin1(CDBusService::kErrorFailed),
                           QStringLiteral("the game-mode list cannot be read"));
            return -1;
        }
        name = active->name;
        identifier = active->identifier;
        return active->slot;
    }

    Q_SCRIPTABLE void SetActiveGameMode(const QString& name) {
        if (!Ready()) {
            return;
        }
        // A name longer than any the editor accepts names no game mode; no need to look.
        const EBusSelect result = name.isEmpty() || name.size() > CDBusService::kMaxNameLength
                                      ? EBusSelect::NoSuchGameMode
                                      : m_application->SelectGameMode(name);
        // Each EBusSelect value is handled; Selected ends with a plain empty reply.
        switch (result) {
            case EBusSelect::Selected:
                TraceF("D-Bus: game mode %s selected", qPrintable(name));
                return;
            case EBusSelect::NoSuchGameMode:
                sendErrorReply(QString::fromLatin1(CDBusService::kErrorNoSuchGameMode),
                               QStringLiteral("there is no game mode of that name"));
                return;
            case EBusSelect::NotHardware:
                sendErrorReply(QString::fromLatin1(CDBusService::kErrorNotHardware),
                               QStringLiteral("the game mode has no device slot"));
                return;
            case EBusSelect::Failed:
                sendErrorReply(QString::fromLatin1(CDBusService::kErrorFailed),
                               QStringLiteral("the game-mode list could not be changed"));
                return;
        }
    }

  signals:
    Q_SCRIPTABLE void LightControlChanged(bool controlling);
    Q_SCRIPTABLE void ActiveGameModeChanged(int slot, const QString& name);

  private:
    // An admitted caller, and the application there to answer; otherwise the error is sent.
    bool Ready() {
        // The caller check comes first, so a refused caller gets AccessDenied and never NotReady.
        if (!CallerAdmitted()) {
            return false;
        }
        if (m_application == nullptr) {
            sendErrorReply(QString::fromLatin1(CDBusService::kErrorNotReady),
                           QStringLiteral("the application is still starting"));
            return false;
        }
        return true;
    }

    // The bus daemon knows which user owns the calling connection.
    bool CallerAdmitted() {
        // The sender's bus name is the unique name of its connection, and serviceUid asks the
        // daemon for the user behind it.
        const QString caller = message().service();
        const QDBusConnectionInterface* daemon = connection().interface();
        if (daemon != nullptr) {
            const QDBusReply<uint> uid = daemon->serviceUid(caller);
            // An invalid reply, for example when the caller has already left the bus, counts as a
            // refusal.
            if (uid.isValid() && uid.value() == m_user) {
                return true;
            }
        }
        TraceF("D-Bus: call from %s refused", qPrintable(caller));
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("caller is not this user"));
        return false;
    }

    // The service owns this object, so the reference outlives it.
    CDBusService& m_service;
    const uid_t m_user;
    // Not owned; null makes Ready answer kErrorNotReady.
    IBusApplication* m_application = nullptr;
};

// Types are registered in the constructor, before Start can export a method that returns them.
CDBusService::CDBusService(uid_t user, QObject* parent)
    : QObject(parent), m_object(new CDBusBusObject(*this, user)) {
    RegisterBusTypes();
}

// Unregisters only after a successful Start, because m_bus is set only then.
CDBusService::~CDBusService() {
    if (m_bus) {
        m_bus->unregisterService(QString::fromLatin1(kServiceName));
        m_bus->unregisterObject(QString::fromLatin1(kObjectPath));
    }
}

// A second call returns true without registering again, even when it is given a different
// connection.
bool CDBusService::Start(const QDBusConnection& bus) {
    if (m_bus) {
        return true;
    }
    if (!bus.isConnected()) {
        TraceF("D-Bus: session bus not reachable (%s); going on without it",
               qPrintable(bus.lastError().message()));
        return false;
    }
    // Copied because the registration calls are not const.
    QDBusConnection connection = bus;
    // Only Q_SCRIPTABLE slots and signals are exported, so Announce, SetApplication, Ready and
    // CallerAdmitted stay off the bus.
    if (!connection.registerObject(
            QString::fromLatin1(kObjectPath), m_object,
            QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals)) {
        TraceF("D-Bus: object %s not exported", kObjectPath);
        return false;
    }
    // When the name is taken, the object is unexported again and m_bus stays empty, so IsStarted
    // reports false.
    if (!connection.registerService(QString::fromLatin1(kServiceName))) {
        TraceF("D-Bus: name %s not claimed: %s", kServiceName,
               qPrintable(connection.lastError().message()));
        connection.unregisterObject(QString::fromLatin1(kObjectPath));
        return false;
    }
    // Set only after both steps succeed; the destructor and the Announce methods test it.
    m_bus = connection;
    return true;
}

// Traced even without a bus, so the trace shows the state change either way.
void CDBusService::AnnounceLightControl(bool controlling) {
    TraceF("D-Bus: light control %s", controlling ? "taken" : "given up");
    if (m_bus) {
        m_object->Announce(controlling);
    }
}

void CDBusService::AnnounceGameMode(int slot, const QString& name) {
    TraceF("D-Bus: game mode %d active", slot);
    if (m_bus) {
        m_object->AnnounceGameMode(slot, name);
    }
}

// The pointer is passed on as it is; neither class owns it.
void CDBusService::SetApplication(IBusApplication* application) {
    m_object->SetApplication(application);
}

}  // namespace orvex

#include "dbus_service.moc"
