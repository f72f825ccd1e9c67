/*
 * Requires both the private-bus variable and a connected session bus.
 */
#include "bus_test_support.h"

namespace orvex::test {

bool PrivateSessionBus() {
    return qEnvironmentVariableIsSet(kPrivateBusVariable) &&
           QDBusConnection::sessionBus().isConnected();
}

}  // namespace orvex::test
