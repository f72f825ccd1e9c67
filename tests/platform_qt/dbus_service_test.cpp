// The session-bus interface as another program of the same user sees it: calls through a
// connection of their own, answers and signals through the bus daemon.

#include "platform/qt/dbus_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QFile>
#include <QSignalSpy>
#include <QXmlStreamReader>
#include <memory>
#include <set>

#include "bus_test_support.h"
#include "platform/trace.h"

namespace orvex {
namespace {

// Bounds every blocking call and signal wait, so a stuck service fails the test after 10 s instead
// of hanging it.
constexpr int kBoundMs = 10000;
// The name of the client connection. TearDown disconnects it by this name, so the next test opens
// a fresh one.
constexpr char kClient[] = "orvex-test-client";

// An application with fixed answers; it records the names it was asked to select.
class CFixedApplication : public IBusApplication {
  public:
    BusDeviceList devices;
    std::optional<SBusGameMode> active;
    EBusSelect selectResult = EBusSelect::Selected;
    std::vector<QString> selected;
    bool lights = true;

    BusDeviceList Devices() const override { return devices; }
    QString HidBus() const override { return QStringLiteral("/tmp/bus"); }
    std::optional<SBusGameMode> ActiveGameMode() const override { return active; }
    // Records every name it is given, even when the result is a refusal, so tests can see which
    // calls reached it.
    EBusSelect SelectGameMode(const QString& name) override {
        selected.push_back(name);
        return selectResult;
    }
    bool HasLightControl() const override { return lights; }
};

// "name(in signature)(out signature)" of every method and "name(signature)" of every signal
// of the interface in an introspection document.
// (A signal's arguments count as "in", whatever direction the document gives them.)
std::set<std::string> Members(const QString& xml) {
    // For a method Foo with an in argument "s" and an out argument "i", the entry is "method
    // Foo(s)(i)"; for a signal Bar with "b", it is "signal Bar(b)()". Anything outside the
    // service's interface is skipped.
    std::set<std::string> members;
    QXmlStreamReader reader(xml);
    bool inInterface = false;
    QString member;
    QString in;
    QString out;
    while (!reader.atEnd()) {
        reader.readNext();
        const QStringView name = reader.name();
        if (reader.isStartElement() && name == u"interface") {
            // Each interface element turns the flag on or off by comparing its name, so members of
            // other interfaces are never collected.
            inInterface = reader.attributes().value(QLatin1String("name")) ==
                          QLatin1String(CDBusService::kInterface);
        } else if (reader.isEndElement() && name == u"interface") {
            inInterface = false;
        } else if (!inInterface) {
            continue;
        } else if (reader.isStartElement() && (name == u"method" || name == u"signal")) {
            member = name.toString() + u' ' +
                     reader.attributes().value(QLatin1String("name")).toString();
            in.clear();
            out.clear();
        } else if (reader.isStartElement() && name == u"arg") {
            // The direction only matters for methods; an arg with no direction attribute counts as
            // "in".
            const bool isOut = member.startsWith(QStringLiteral("method")) &&
                               reader.attributes().value(QLatin1String("direction")) == u"out";
            (isOut ? out : in) += reader.attributes().value(QLatin1String("type")).toString();
        } else if (reader.isEndElement() && (name == u"method" || name == u"signal")) {
            members.insert((member + u'(' + in + QStringLiteral(")(") + out + u')').toStdString());
        }
    }
    // A parse error fails the test, but the set built so far is still returned.
    EXPECT_FALSE(reader.hasError()) << qPrintable(reader.errorString());
    return members;
}

class DBusServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip here returns from SetUp, and the test body does not run. TearDown then only
        // resets null pointers.
        ORVEX_REQUIRE_PRIVATE_BUS();
        // A separately named connection, so calls go through the bus daemon instead of sharing the
        // service's connection.
        m_client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QDBusConnection::SessionBus, QString::fromLatin1(kClient)));
        ASSERT_TRUE(m_client->isConnected());
    }

    void TearDown() override {
        // The service is destroyed before the client, and both before the named connection is
        // dropped.
        m_service.reset();
        m_client.reset();
        QDBusConnection::disconnectFromBus(QString::fromLatin1(kClient));
    }

    // Admits the test's own user by default; passing any other uid makes the test client a foreign
    // caller.
    CDBusService& StartService(uid_t admitted = ::geteuid()) {
        m_service = std::make_unique<CDBusService>(admitted);
        EXPECT_TRUE(m_service->Start());
        return *m_service;
    }

    // Calls the service from the other program's connection. The wait runs the event loop, in
    // which the service answers.
    QDBusMessage Call(const char* method, const QVariantList& arguments) const {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(CDBusService::kServiceName),
            QString::fromLatin1(CDBusService::kObjectPath),
            QString::fromLatin1(CDBusService::kInterface), QString::fromLatin1(method));
        call.setArguments(arguments);
        return m_client->call(call, QDBus::BlockWithGui, kBoundMs);
    }

    std::unique_ptr<QDBusConnection> m_client;
    std::unique_ptr<CDBusService> m_service;
};

TEST_F(DBusServiceTest, LightControlAnswerReachesTheApplication) {
    CDBusService& service = StartService();
    QSignalSpy requested(&service, &CDBusService::LightControlRequested);
    // Sends false and then true, so the spy's order shows that each value arrived in turn.
    for (const bool control : {false, true}) {
        const QDBusMessage reply = Call("SetLightControl", {control});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    }
    ASSERT_EQ(requested.count(), 2);
    EXPECT_FALSE(requested.at(0).at(0).toBool());
    EXPECT_TRUE(requested.at(1).at(0).toBool());
}

TEST_F(DBusServiceTest, UpdateStatusIsForwardedOnlyWithinItsRanges) {
    CDBusService& service = StartService();
    struct SCase {
        int status;
        int percent;
        bool accepted;
    };
    // The accepted ranges these cases show are status 1 to 4 and percent 0 to 100.
    const SCase cases[] = {
        {1, 0, true},  {4, 0, true},   {4, 55, true},   {4, 100, true}, {0, 0, false},
        {5, 0, false}, {-1, 0, false}, {4, 101, false}, {4, -1, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << "," << c.percent);
        // A new spy for each case keeps the counts from adding up across cases.
        QSignalSpy forwarded(&service, &CDBusService::SettingsWindowMessage);
        const QDBusMessage reply = Call("UpdateStatus", {c.status, c.percent});
        if (c.accepted) {
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
            ASSERT_EQ(forwarded.count(), 1);
            EXPECT_EQ(forwarded.at(0).at(0).toInt(), c.status);
            EXPECT_EQ(forwarded.at(0).at(1).toInt(), c.percent);
        } else {
            EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
            EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
            EXPECT_EQ(forwarded.count(), 0);
        }
    }
}

TEST_F(DBusServiceTest, CallsOfTheWrongShapeAreRefused) {
    CDBusService& service = StartService();
    QSignalSpy requested(&service, &CDBusService::LightControlRequested);
    QSignalSpy forwarded(&service, &CDBusService::SettingsWindowMessage);
    // A string instead of a bool, a missing argument, one argument instead of two, a double
    // instead of an int, and an unknown method are all refused, and none of them emits a signal.
    EXPECT_EQ(Call("SetLightControl", {QStringLiteral("yes")}).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(Call("SetLightControl", {}).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(Call("UpdateStatus", {4}).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(Call("UpdateStatus", {4.5, 10}).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(Call("Activate", {}).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(requested.count(), 0);
    EXPECT_EQ(forwarded.count(), 0);
}

TEST_F(DBusServiceTest, CallsOfAnotherUserAreRefused) {
    const CTraceCapture trace;
    // Admitting euid + 1 makes the test's own calls foreign, so they are refused with AccessDenied
    // and the refusal is traced.
    CDBusService& service = StartService(::geteuid() + 1);
    QSignalSpy requested(&service, &CDBusService::LightControlRequested);
    QSignalSpy forwarded(&service, &CDBusService::SettingsWindowMessage);
    for (const QDBusMessage& reply :
         {Call("SetLightControl", {false}), Call("UpdateStatus", {4, 50})}) {
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    }
    EXPECT_EQ(requested.count(), 0);
    EXPECT_EQ(forwarded.count(), 0);
    EXPECT_FALSE(trace.Lines().empty());
}

TEST_F(DBusServiceTest, AnnouncementIsSignalledToOtherPrograms) {
    CDBusService& service = StartService();
    test::CBusListener listener;
    // A match rule on the client's connection, delivered through the old-style SLOT string.
    ASSERT_TRUE(m_client->connect(QString::fromLatin1(CDBusService::kServiceName),
                                  QString::fromLatin1(CDBusService::kObjectPath),
                                  QString::fromLatin1(CDBusService::kInterface),
                                  QStringLiteral("LightControlChanged"), &listener,
                                  SLOT(OnBool(bool))));
    QSignalSpy received(&listener, &test::CBusListener::Received);
    service.AnnounceLightControl(true);
    service.AnnounceLightControl(false);
    // Waits until both signals have arrived or a wait times out, because they may arrive in one
    // turn of the event loop or in two.
    while (received.count() < 2 && received.wait(kBoundMs)) {
    }
    // Also checks that the signals arrive in the order they were sent.
    EXPECT_EQ(listener.values, (std::vector<bool>{true, false}));
}

TEST_F(DBusServiceTest, SecondServiceCannotTakeTheName) {
    StartService();
    // Uses the same session bus, where the first service already owns the name.
    CDBusService second;
    EXPECT_FALSE(second.Start());
    EXPECT_FALSE(second.IsStarted());
}

TEST_F(DBusServiceTest, DeviceAndGameModeCallsWaitForTheApplication) {
    CDBusService& service = StartService();
    for (const char* method :
         {"ListDevices", "GetActiveGameMode", "GetHidBus", "GetLightControl"}) {
        // Before any application is set, every one of these calls answers not-ready.
        EXPECT_EQ(Call(method, {}).errorName(), QLatin1String(CDBusService::kErrorNotReady))
            << method;
    }
    CFixedApplication application;
    service.SetApplication(&application);
    EXPECT_EQ(Call("GetHidBus", {}).arguments().value(0).toString(), QStringLiteral("/tmp/bus"));
    // Clearing the application brings back not-ready, and the old application is not asked.
    service.SetApplication(nullptr);
    EXPECT_EQ(Call("SetActiveGameMode", {QStringLiteral("Game mode 1")}).errorName(),
              QLatin1String(CDBusService::kErrorNotReady));
    EXPECT_TRUE(application.selected.empty());
}

TEST_F(DBusServiceTest, DevicesAndActiveGameModeAsAnotherProgramReadsThem) {
    CDBusService& service = StartService();
    CFixedApplication application;
    // The tuples follow the signature a(iiiqqs). 0xFFFF is the largest value a "q" can hold, and
    // the non-ASCII text with spaces checks how strings are marshalled.
    application.devices = {
        {1, 1, 0, 0, 0, QStringLiteral("hid#vid_0000&pid_0000&mi_01&col04#kb")},
        {12, 2, 254, 0x3938, 0xFFFF, QStringLiteral("路径 with spaces")},
    };
    application.active = SBusGameMode{6, QStringLiteral("竞技 1"), QStringLiteral("special_1")};
    service.SetApplication(&application);

    const QDBusMessage devices = Call("ListDevices", {});
    ASSERT_EQ(devices.type(), QDBusMessage::ReplyMessage) << qPrintable(devices.errorMessage());
    EXPECT_EQ(devices.signature(), QStringLiteral("a(iiiqqs)"));
    BusDeviceList listed;
    // The reply carries a QDBusArgument, which is read back into the list with operator>>.
    qvariant_cast<QDBusArgument>(devices.arguments().at(0)) >> listed;
    EXPECT_EQ(listed, application.devices);

    const QDBusMessage active = Call("GetActiveGameMode", {});
    // The reply holds the slot, the name and the second string of the game mode.
    ASSERT_EQ(active.signature(), QStringLiteral("iss"));
    EXPECT_EQ(active.arguments().at(0).toInt(), 6);
    EXPECT_EQ(active.arguments().at(1).toString(), QStringLiteral("竞技 1"));
    EXPECT_EQ(active.arguments().at(2).toString(), QStringLiteral("special_1"));

    // An unreadable list is a failure, not a game mode in slot -1.
    application.active.reset();
    EXPECT_EQ(Call("GetActiveGameMode", {}).errorName(), QLatin1String(CDBusService::kErrorFailed));
}

TEST_F(DBusServiceTest, SelectingAGameModeAnswersWithTheApplicationsResult) {
    CDBusService& service = StartService();
    CFixedApplication application;
    service.SetApplication(&application);
    struct SCase {
        EBusSelect result;
        const char* error;  // null: a plain reply
    };
    // Each selection result maps to its own error name; Selected gives a plain reply.
    const SCase cases[] = {
        {EBusSelect::Selected, nullptr},
        {EBusSelect::NoSuchGameMode, CDBusService::kErrorNoSuchGameMode},
        {EBusSelect::NotHardware, CDBusService::kErrorNotHardware},
        {EBusSelect::Failed, CDBusService::kErrorFailed},
    };
    for (const SCase& c : cases) {
        application.selectResult = c.result;
        const QDBusMessage reply = Call("SetActiveGameMode", {QStringLiteral("Game mode 2")});
        if (c.error == nullptr) {
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
        } else {
            EXPECT_EQ(reply.errorName(), QLatin1String(c.error));
        }
    }
    // All four calls reached the application, including the ones that failed.
    EXPECT_EQ(application.selected.size(), std::size(cases));

    // Names no game mode can have never reach the application.
    application.selected.clear();
    // An empty name and a name one character over kMaxNameLength are both refused as no such game
    // mode.
    for (const QString& name : {QString(), QString(CDBusService::kMaxNameLength + 1, u'x')}) {
        EXPECT_EQ(Call("SetActiveGameMode", {name}).errorName(),
                  QLatin1String(CDBusService::kErrorNoSuchGameMode));
    }
    // An integer in place of the name is an error of type.
    EXPECT_EQ(Call("SetActiveGameMode", {2}).type(), QDBusMessage::ErrorMessage);
    EXPECT_TRUE(application.selected.empty());
}

TEST_F(DBusServiceTest, ActiveGameModeIsSignalledToOtherPrograms) {
    CDBusService& service = StartService();
    QDBusMessage seen;
    test::CBusListener listener;
    ASSERT_TRUE(m_client->connect(QString::fromLatin1(CDBusService::kServiceName),
                                  QString::fromLatin1(CDBusService::kObjectPath),
                                  QString::fromLatin1(CDBusService::kInterface),
                                  QStringLiteral("ActiveGameModeChanged"), &listener,
                                  SLOT(OnMessage(QDBusMessage))));
    QSignalSpy received(&listener, &test::CBusListener::Received);
    service.AnnounceGameMode(3, QStringLiteral("Game mode 4"));
    // The signal may already have arrived, so the wait only runs if nothing has been counted yet.
    ASSERT_TRUE(received.count() > 0 || received.wait(kBoundMs));
    ASSERT_EQ(listener.messages.size(), 1u);
    EXPECT_EQ(listener.messages[0].arguments(), (QVariantList{3, QStringLiteral("Game mode 4")}));
}

// The published description (installed under share/dbus-1/interfaces) is what the running
// service offers, member by member.
TEST_F(DBusServiceTest, PublishedDescriptionMatchesTheService) {
    StartService();
    QDBusMessage introspect = QDBusMessage::createMethodCall(
        QString::fromLatin1(CDBusService::kServiceName),
        QString::fromLatin1(CDBusService::kObjectPath),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    const QDBusMessage reply = m_client->call(introspect, QDBus::BlockWithGui, kBoundMs);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    // The path comes from the ORVEX_DBUS_INTERFACE_XML build macro.
    QFile published(QStringLiteral(ORVEX_DBUS_INTERFACE_XML));
    ASSERT_TRUE(published.open(QIODevice::ReadOnly));
    const std::set<std::string> offered = Members(reply.arguments().at(0).toString());
    // Guards against both sets being empty, which would make them match trivially.
    EXPECT_FALSE(offered.empty());
    EXPECT_EQ(Members(QString::fromUtf8(published.readAll())), offered);
}

// No fixture is used, because this test needs no bus at all.
TEST(DBusServiceNoBusTest, WithoutABusTheApplicationGoesOn) {
    const CTraceCapture trace;
    const QString name = QStringLiteral("orvex-test-no-bus");
    {
        const QDBusConnection none =
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/orvex-bus"), name);
        CDBusService service;
        EXPECT_FALSE(service.Start(none));
        EXPECT_FALSE(service.IsStarted());
        // The test makes the announcement on a service that never started.
        service.AnnounceLightControl(true);
    }
    // The named connection is dropped only after the service has gone out of scope.
    QDBusConnection::disconnectFromBus(name);
    // The failed start leaves at least one trace line behind.
    EXPECT_FALSE(trace.Lines().empty());
}

}  // namespace
}  // namespace orvex
