/*
 * Subscribes to logind's PrepareForSleep on the system bus and turns it into Suspending and
 * Resumed signals. m_awake starts true and filters out repeated states.
 */
#include "platform/qt/power_monitor.h"

#include <QDBusError>

#include "platform/trace.h"

namespace orvex {

CPowerMonitor::CPowerMonitor(QObject* parent) : QObject(parent) {}

bool CPowerMonitor::Start(const QDBusConnection& bus) {
    if (!bus.isConnected()) {
        TraceF("power: system bus not reachable (%s); suspend and resume are not followed",
               qPrintable(bus.lastError().message()));
        return false;
    }
    // Naming the service makes the bus deliver only what its current owner sends.
    QDBusConnection connection = bus;
    // A failed subscription returns false, and no signal will ever be emitted.
    if (!connection.connect(QString::fromLatin1(kLogindService), QString::fromLatin1(kLogindPath),
                            QString::fromLatin1(kLogindInterface),
                            QString::fromLatin1(kPrepareForSleep), this,
                            SLOT(OnPrepareForSleep(bool)))) {
        Trace("power: PrepareForSleep not followed");
        return false;
    }
    return true;
}

void CPowerMonitor::OnPrepareForSleep(bool sleeping) {
    // Example: true while awake suspends and sets m_awake to false; a second true then equals
    // !m_awake and is dropped, as is false while awake.
    if (sleeping != m_awake) {
        return;
    }
    m_awake = !sleeping;
    if (sleeping) {
        Trace("power: suspending");
        emit Suspending();
    } else {
        Trace("power: resumed");
        emit Resumed();
    }
}

}  // namespace orvex
