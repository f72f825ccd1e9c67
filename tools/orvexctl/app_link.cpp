/*
 * Reaches the running ORVEX application through Qt's D-Bus support on the session bus. Find first
 * checks the environment, then opens a named connection and confirms that the service is
 * registered and that its HID bus folder equals the canonical form of the requested one. Each
 * query sends a blocking method call with a timeout and sorts the reply into Answered, Refused or
 * Unreachable by its signature and error name. Output parameters are written only when the call
 * was Answered. SConnection owns the connection and, when it had to make one, the
 * QCoreApplication.
 */
#include "app_link.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <cstdlib>
#include <filesystem>

#include "platform/qt/dbus_service.h"

namespace orvex {
namespace {

// An application busy with the devices answers within this; beyond it the command goes on
// without it.
constexpr int kCallTimeoutMs = 5000;
// The name used both to open the connection and to close it in ~SConnection.
constexpr char kConnectionName[] = "orvexctl";

bool SessionBusConfigured() {
    // Any non-empty address counts, whether or not a bus is listening there; a dead bus shows up
    // later as a failed connection.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') {
        return true;
    }
    // Without an address, Qt looks for the standard socket; it must never start a bus of its
    // own.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    // The error_code overload makes a filesystem error return false instead of throwing.
    return runtime != nullptr && *runtime != '\0' &&
           std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

bool Direct() {
    const char* direct = std::getenv("ORVEX_DIRECT");
    // Any non-empty value other than exactly "0" selects direct mode, including "1", "yes" and
    // "00".
    return direct != nullptr && *direct != '\0' && std::string_view(direct) != "0";
}

// Errors that mean nobody answered, as opposed to an answer that refuses.
bool Unreachable(const QString& error) {
    return error == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
           error == QStringLiteral("org.freedesktop.DBus.Error.NoReply") ||
           error == QStringLiteral("org.freedesktop.DBus.Error.Timeout") ||
           error == QStringLiteral("org.freedesktop.DBus.Error.Disconnected") ||
           error == QStringLiteral("org.freedesktop.DBus.Error.NoServer") ||
           error == QString::fromLatin1(CDBusService::kErrorNotReady);
}

}  // namespace

// std::filesystem::canonical resolves links but needs the folder to exist. When it fails, the path
// is made absolute and lexically normalised instead, so a relative "a/../b" becomes "<cwd>/b" with
// no link resolution. An empty folder stays empty, meaning the real devices.
std::string CanonicalBusFolder(const std::string& folder) {
    if (folder.empty()) {
        return folder;
    }
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(folder, ec);
    if (!ec) {
        return canonical.string();
    }
    return std::filesystem::absolute(folder, ec).lexically_normal().string();
}

// QCoreApplication keeps the argc and argv it is given, so they are members declared before
// `application`: they are built before it and destroyed after it.
struct CAppLink::SConnection {
    // Qt's bus layer needs an application object; only made when the program has none.
    int argc = 1;
    char name[9] = "orvexctl";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> application;
    std::unique_ptr<QDBusConnection> bus;

    SConnection() {
        if (QCoreApplication::instance() == nullptr) {
            application = std::make_unique<QCoreApplication>(argc, argv);
        }
        RegisterBusTypes();
    }
    // The named connection is closed in the body, while the QCoreApplication member still exists,
    // because members are destroyed only after the body runs.
    ~SConnection() {
        if (bus) {
            bus.reset();
            QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnectionName));
        }
    }
};

CAppLink::CAppLink() : m_connection(std::make_unique<SConnection>()) {}

CAppLink::~CAppLink() = default;

std::unique_ptr<CAppLink> CAppLink::Find(const std::string& hidBus) {
    // Returns before touching Qt at all when direct mode is chosen or no session bus can be found.
    if (Direct() || !SessionBusConfigured()) {
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot be used here.
    std::unique_ptr<CAppLink> link(new CAppLink());
    if (!link->Connect(hidBus)) {
        return nullptr;
    }
    return link;
}

// Any failed step returns false, which makes Find return null so that the command reaches the
// devices itself.
bool CAppLink::Connect(const std::string& hidBus) {
    std::unique_ptr<QDBusConnection>& bus = m_connection->bus;
    bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
        QDBusConnection::SessionBus, QString::fromLatin1(kConnectionName)));
    if (!bus->isConnected()) {
        return false;
    }
    const QDBusConnectionInterface* daemon = bus->interface();
    if (daemon == nullptr) {
        return false;
    }
    const QDBusReply<bool> running =
        daemon->isServiceRegistered(QString::fromLatin1(CDBusService::kServiceName));
    if (!running.isValid() || !running.value()) {
        return false;
    }
    // Only when it serves the devices this command line means.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(CDBusService::kServiceName),
        QString::fromLatin1(CDBusService::kObjectPath),
        QString::fromLatin1(CDBusService::kInterface), QStringLiteral("GetHidBus"));
    const QDBusReply<QString> folder = bus->call(call, QDBus::Block, kCallTimeoutMs);
    if (!folder.isValid()) {
        return false;
    }
    // An exact string match: an empty hidBus matches only an application that reports an empty
    // folder.
    return folder.value().toStdString() == CanonicalBusFolder(hidBus);
}

namespace {

// Waits up to kCallTimeoutMs. A failure or timeout comes back as an error message, not an
// exception.
QDBusMessage Call(QDBusConnection& bus, const char* method, const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(CDBusService::kServiceName),
        QString::fromLatin1(CDBusService::kObjectPath),
        QString::fromLatin1(CDBusService::kInterface), QString::fromLatin1(method));
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, kCallTimeoutMs);
}

// The outcome of a reply that should carry `signature`.
CAppLink::SCall Outcome(const QDBusMessage& reply, const char* signature) {
    if (reply.type() == QDBusMessage::ReplyMessage) {
        // The signature must match exactly. Methods with no return values pass "", so an answer
        // that does carry values counts as a refusal.
        if (reply.signature() == QLatin1String(signature)) {
            return {CAppLink::EOutcome::Answered, {}};
        }
        return {CAppLink::EOutcome::Refused, "the application gave an answer of another shape"};
    }
    return {Unreachable(reply.errorName()) ? CAppLink::EOutcome::Unreachable
                                           : CAppLink::EOutcome::Refused,
            reply.errorMessage().toStdString()};
}

}  // namespace

// `devices` is cleared and refilled only on Answered; on any other outcome it keeps its previous
// contents. Reading argument 0 relies on the signature already being checked.
CAppLink::SCall CAppLink::Devices(std::vector<SAppDevice>* devices) {
    const QDBusMessage reply = Call(*m_connection->bus, "ListDevices");
    SCall result = Outcome(reply, "a(iiiqqs)");
    if (result.outcome == EOutcome::Answered) {
        BusDeviceList listed;
        qvariant_cast<QDBusArgument>(reply.arguments().at(0)) >> listed;
        devices->clear();
        for (const SBusDevice& d : listed) {
            devices->push_back(
                {d.slot, d.type, d.role, d.vendorId, d.productId, d.path.toStdString()});
        }
    }
    return result;
}

CAppLink::SCall CAppLink::ActiveGameMode(SAppGameMode* active) {
    // `active` is left untouched unless the reply was Answered with "iss".
    const QDBusMessage reply = Call(*m_connection->bus, "GetActiveGameMode");
    SCall result = Outcome(reply, "iss");
    if (result.outcome == EOutcome::Answered) {
        active->slot = reply.arguments().at(0).toInt();
        active->name = reply.arguments().at(1).toString().toStdString();
        active->identifier = reply.arguments().at(2).toString().toStdString();
    }
    return result;
}

CAppLink::SCall CAppLink::SelectGameMode(const std::string& name) {
    // Expects an empty reply; any refusal text from the application ends up in SCall::error.
    return Outcome(Call(*m_connection->bus, "SetActiveGameMode", {QString::fromStdString(name)}),
                   "");
}

CAppLink::SCall CAppLink::LightControl(bool* controlling) {
    // `*controlling` is written only on an Answered reply.
    const QDBusMessage reply = Call(*m_connection->bus, "GetLightControl");
    SCall result = Outcome(reply, "b");
    if (result.outcome == EOutcome::Answered) {
        *controlling = reply.arguments().at(0).toBool();
    }
    return result;
}

CAppLink::SCall CAppLink::SetLightControl(bool control) {
    return Outcome(Call(*m_connection->bus, "SetLightControl", {control}), "");
}

}  // namespace orvex
