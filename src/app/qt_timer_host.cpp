/*
 * Runs numbered periodic callbacks on Qt timers owned by this object. Calls from another thread
 * are queued to the owning thread and applied there, so the timer map and each QTimer are only
 * touched on that thread. A timer is created on the first SetTimer for its id and kept afterwards:
 * killing only stops it, and setting it again replaces the callback and restarts the period.
 */
#include "app/qt_timer_host.h"

#include <QThread>
#include <QTimer>
#include <utility>

#include "app/queued_call.h"

namespace orvex {

CQtTimerHost::CQtTimerHost(QObject* parent) : QObject(parent) {}

CQtTimerHost::~CQtTimerHost() = default;

void CQtTimerHost::SetTimer(int id, std::chrono::milliseconds period, Callback callback) {
    if (QThread::currentThread() == thread()) {
        SetTimerHere(id, period, std::move(callback));
        return;
    }
    PostQueued(this, [this, id, period, callback = std::move(callback)]() mutable {
        SetTimerHere(id, period, std::move(callback));
    });
}

void CQtTimerHost::KillTimer(int id) {
    if (QThread::currentThread() == thread()) {
        KillTimerHere(id);
        return;
    }
    PostQueued(this, [this, id] { KillTimerHere(id); });
}

bool CQtTimerHost::IsActive(int id) const {
    const auto found = m_timers.find(id);
    return found != m_timers.end() && found->second.timer->isActive();
}

void CQtTimerHost::SetTimerHere(int id, std::chrono::milliseconds period, Callback callback) {
    STimer& entry = m_timers[id];
    if (entry.timer == nullptr) {
        // Parented to this object, so Qt deletes it with the host; the map entry keeps only a raw
        // pointer.
        entry.timer = new QTimer(this);
        connect(entry.timer, &QTimer::timeout, this, [this, id] { Fire(id); });
    }
    entry.callback = std::move(callback);
    entry.timer->start(period);
}

void CQtTimerHost::KillTimerHere(int id) {
    const auto found = m_timers.find(id);
    if (found != m_timers.end()) {
        found->second.timer->stop();
    }
}

void CQtTimerHost::Fire(int id) {
    const auto found = m_timers.find(id);
    if (found == m_timers.end() || !found->second.callback) {
        return;
    }
    // A copy: the callback may set this timer again and replace the stored one.
    const Callback callback = found->second.callback;
    callback();
}

}  // namespace orvex
