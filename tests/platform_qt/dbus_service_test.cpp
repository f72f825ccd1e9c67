// The session-bus interface as another program of the same user sees it: calls through a
// connection of their own, answers and signals through the bus daemon.

#include "platform/qt/dbus_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusMessage>
#include <QSignalSpy>
#include <memory>

#include "bus_test_support.h"
#include "platform/trace.h"

namespace orvex {
namespace {

constexpr int kBoundMs = 10000;
constexpr char kClient[] = "orvex-test-client";

class DBusServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ORVEX_REQUIRE_PRIVATE_BUS();
        m_client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QDBusConnection::SessionBus, QString::fromLatin1(kClient)));
        ASSERT_TRUE(m_client->isConnected());
    }

    void TearDown() override {
        m_service.reset();
        m_client.reset();
        QDBusConnection::disconnectFromBus(QString::fromLatin1(kClient));
    }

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
    const SCase cases[] = {
        {1, 0, true},  {4, 0, true},   {4, 55, true},   {4, 100, true}, {0, 0, false},
        {5, 0, false}, {-1, 0, false}, {4, 101, false}, {4, -1, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << "," << c.percent);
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
    ASSERT_TRUE(m_client->connect(QString::fromLatin1(CDBusService::kServiceName),
                                  QString::fromLatin1(CDBusService::kObjectPath),
                                  QString::fromLatin1(CDBusService::kInterface),
                                  QStringLiteral("LightControlChanged"), &listener,
                                  SLOT(OnBool(bool))));
    QSignalSpy received(&listener, &test::CBusListener::Received);
    service.AnnounceLightControl(true);
    service.AnnounceLightControl(false);
    while (received.count() < 2 && received.wait(kBoundMs)) {
    }
    EXPECT_EQ(listener.values, (std::vector<bool>{true, false}));
}

TEST_F(DBusServiceTest, SecondServiceCannotTakeTheName) {
    StartService();
    CDBusService second;
    EXPECT_FALSE(second.Start());
    EXPECT_FALSE(second.IsStarted());
}

TEST(DBusServiceNoBusTest, WithoutABusTheApplicationGoesOn) {
    const CTraceCapture trace;
    const QString name = QStringLiteral("orvex-test-no-bus");
    {
        const QDBusConnection none =
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/orvex-bus"), name);
        CDBusService service;
        EXPECT_FALSE(service.Start(none));
        EXPECT_FALSE(service.IsStarted());
        service.AnnounceLightControl(true);
    }
    QDBusConnection::disconnectFromBus(name);
    EXPECT_FALSE(trace.Lines().empty());
}

}  // namespace
}  // namespace orvex
