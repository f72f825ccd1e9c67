#include "platform/qt/dbus_service.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>

#include "platform/trace.h"

namespace orvex {

// The exported object. Kept apart from CDBusService so that only these members reach the bus.
class CDBusBusObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orvex.Orvex1")

  public:
    CDBusBusObject(CDBusService& service, uid_t user)
        : QObject(&service), m_service(service), m_user(user) {}

    void Announce(bool controlling) { emit LightControlChanged(controlling); }

  public slots:
    Q_SCRIPTABLE void SetLightControl(bool control) {
        if (!CallerAdmitted()) {
            return;
        }
        TraceF("D-Bus: light control %s", control ? "given back" : "requested");
        emit m_service.LightControlRequested(control);
    }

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

  signals:
    Q_SCRIPTABLE void LightControlChanged(bool controlling);

  private:
    // The bus daemon knows which user owns the calling connection.
    bool CallerAdmitted() {
        const QString caller = message().service();
        const QDBusConnectionInterface* daemon = connection().interface();
        if (daemon != nullptr) {
            const QDBusReply<uint> uid = daemon->serviceUid(caller);
            if (uid.isValid() && uid.value() == m_user) {
                return true;
            }
        }
        TraceF("D-Bus: call from %s refused", qPrintable(caller));
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("caller is not this user"));
        return false;
    }

    CDBusService& m_service;
    const uid_t m_user;
};

CDBusService::CDBusService(uid_t user, QObject* parent)
    : QObject(parent), m_object(new CDBusBusObject(*this, user)) {}

CDBusService::~CDBusService() {
    if (m_bus) {
        m_bus->unregisterService(QString::fromLatin1(kServiceName));
        m_bus->unregisterObject(QString::fromLatin1(kObjectPath));
    }
}

bool CDBusService::Start(const QDBusConnection& bus) {
    if (m_bus) {
        return true;
    }
    if (!bus.isConnected()) {
        TraceF("D-Bus: session bus not reachable (%s); going on without it",
               qPrintable(bus.lastError().message()));
        return false;
    }
    QDBusConnection connection = bus;
    if (!connection.registerObject(
            QString::fromLatin1(kObjectPath), m_object,
            QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals)) {
        TraceF("D-Bus: object %s not exported", kObjectPath);
        return false;
    }
    if (!connection.registerService(QString::fromLatin1(kServiceName))) {
        TraceF("D-Bus: name %s not claimed: %s", kServiceName,
               qPrintable(connection.lastError().message()));
        connection.unregisterObject(QString::fromLatin1(kObjectPath));
        return false;
    }
    m_bus = connection;
    return true;
}

void CDBusService::AnnounceLightControl(bool controlling) {
    TraceF("D-Bus: light control %s", controlling ? "taken" : "given up");
    if (m_bus) {
        m_object->Announce(controlling);
    }
}

}  // namespace orvex

#include "dbus_service.moc"
