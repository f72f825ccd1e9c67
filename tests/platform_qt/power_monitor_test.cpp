// Suspend and resume: the handling of PrepareForSleep, and that only logind's signal counts.

#include "platform/qt/power_monitor.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QSignalSpy>

#include "bus_test_support.h"

namespace orvex {
namespace {

TEST(PowerMonitorTest, SleepAndWakeAreReportedOncePerChange) {
    CPowerMonitor monitor;
    QSignalSpy suspending(&monitor, &CPowerMonitor::Suspending);
    QSignalSpy resumed(&monitor, &CPowerMonitor::Resumed);
    struct SStep {
        bool sleeping;
        int suspendingCount;
        int resumedCount;
    };
    const SStep steps[] = {
        {false, 0, 0},  // awake from the start: no resume before a suspend
        {true, 1, 0},  {true, 1, 0}, {false, 1, 1}, {false, 1, 1}, {true, 2, 1},
    };
    EXPECT_TRUE(monitor.IsAwake());
    for (const SStep& step : steps) {
        monitor.OnPrepareForSleep(step.sleeping);
        EXPECT_EQ(suspending.count(), step.suspendingCount);
        EXPECT_EQ(resumed.count(), step.resumedCount);
        EXPECT_EQ(monitor.IsAwake(), !step.sleeping);
    }
}

TEST(PowerMonitorTest, WithoutABusTheApplicationStaysAwake) {
    const QString name = QStringLiteral("orvex-test-no-system-bus");
    {
        const QDBusConnection none =
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/orvex-bus"), name);
        CPowerMonitor monitor;
        EXPECT_FALSE(monitor.Start(none));
        EXPECT_TRUE(monitor.IsAwake());
    }
    QDBusConnection::disconnectFromBus(name);
}

// On a private session bus, a test connection plays logind: first without its name, then with.
TEST(PowerMonitorBusTest, OnlyTheOwnerOfTheLogindNameIsHeard) {
    ORVEX_REQUIRE_PRIVATE_BUS();
    const QString senderName = QStringLiteral("orvex-test-logind");
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        CPowerMonitor monitor;
        ASSERT_TRUE(monitor.Start(bus));
        QSignalSpy suspending(&monitor, &CPowerMonitor::Suspending);
        QSignalSpy resumed(&monitor, &CPowerMonitor::Resumed);
        test::CBusListener sync;
        ASSERT_TRUE(bus.connect(QString(), QStringLiteral("/org/orvex/Test"),
                                QStringLiteral("org.orvex.Test"), QStringLiteral("Sync"), &sync,
                                SLOT(OnSync())));
        QSignalSpy synced(&sync, &test::CBusListener::Synced);

        QDBusConnection sender =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, senderName);
        const auto prepareForSleep = [&sender](bool sleeping) {
            QDBusMessage signal =
                QDBusMessage::createSignal(QString::fromLatin1(CPowerMonitor::kLogindPath),
                                           QString::fromLatin1(CPowerMonitor::kLogindInterface),
                                           QString::fromLatin1(CPowerMonitor::kPrepareForSleep));
            signal << sleeping;
            return sender.send(signal);
        };
        ASSERT_TRUE(prepareForSleep(true));  // not heard: the sender does not own the name
        ASSERT_TRUE(sender.registerService(QString::fromLatin1(CPowerMonitor::kLogindService)));
        ASSERT_TRUE(prepareForSleep(false));  // heard; a monitor that slept would resume here
        ASSERT_TRUE(prepareForSleep(true));   // heard
        // Signals of one sender arrive in order: once this one is in, so are those above.
        ASSERT_TRUE(sender.send(QDBusMessage::createSignal(QStringLiteral("/org/orvex/Test"),
                                                           QStringLiteral("org.orvex.Test"),
                                                           QStringLiteral("Sync"))));
        ASSERT_TRUE(synced.wait(10000));

        EXPECT_EQ(suspending.count(), 1);
        EXPECT_EQ(resumed.count(), 0);
        EXPECT_FALSE(monitor.IsAwake());
    }
    QDBusConnection::disconnectFromBus(senderName);
}

}  // namespace
}  // namespace orvex
