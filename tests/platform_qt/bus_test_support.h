#pragma once
// Support for the tests on a bus: a receiver for bus signals, and the guard that keeps the tests
// off any bus but a private one started for them.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <vector>

namespace orvex::test {

// Set by the test entry that runs the suite under its own session bus.
inline constexpr char kPrivateBusVariable[] = "ORVEX_TEST_PRIVATE_BUS";

// Whether a private session bus is there for the test; a user's own bus is never touched.
bool PrivateSessionBus();

class CBusListener : public QObject {
    Q_OBJECT

  public:
    std::vector<bool> values;
    std::vector<QDBusMessage> messages;

  public slots:
    void OnBool(bool value) {
        values.push_back(value);
        emit Received();
    }
    void OnMessage(const QDBusMessage& message) {
        messages.push_back(message);
        emit Received();
    }
    void OnSync() { emit Synced(); }

  signals:
    void Received();
    void Synced();
};

}  // namespace orvex::test

#define ORVEX_REQUIRE_PRIVATE_BUS()                                                     \
    do {                                                                                \
        if (!::orvex::test::PrivateSessionBus()) {                                      \
            GTEST_SKIP() << "needs a private session bus (run under dbus-run-session)"; \
        }                                                                               \
    } while (false)
