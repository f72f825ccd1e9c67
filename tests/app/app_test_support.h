#pragma once
// Shared by the application tests: running the event loop until a condition holds.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

namespace orvex::test {

// Processes events until `done` holds; the deadline is a bound against hanging, not a timing
// expectation.
inline bool PumpUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

}  // namespace orvex::test
