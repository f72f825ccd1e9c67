/*
 * Keeps repeating Qt timers keyed by a (control, id) pair and routes each tick back to one
 * callback with that pair. Two maps mirror each other, pair to Qt timer id and the reverse, and
 * every start or kill updates both so that timerEvent can look a tick up. Periods under
 * kPreciseBelowMs use precise timers. The first timer of a control connects its destroyed signal
 * to Forget, which kills all of that control's timers.
 */
#include "ui/timer_host.h"

#include <QTimerEvent>
#include <limits>

namespace orvex {

namespace {
// Light frames run at a few milliseconds; coarse timers would stretch them by up to 5 %.
constexpr int kPreciseBelowMs = 50;
}  // namespace

CTimerHost::CTimerHost(Callback onTimer, QObject* parent)
    : QObject(parent), m_onTimer(std::move(onTimer)) {}

bool CTimerHost::SetTimer(QObject* control, int id, int periodMs) {
    if (control == nullptr || periodMs < 0) {
        return false;
    }
    // Stopping the old timer first means a restart never leaves a second Qt timer running for the
    // same pair.
    KillTimer(control, id);
    const int qtId =
        startTimer(periodMs, periodMs < kPreciseBelowMs ? Qt::PreciseTimer : Qt::CoarseTimer);
    // Qt returns 0 when it cannot start a timer; because the old timer was already stopped, a
    // failed restart leaves the pair stopped.
    if (qtId == 0) {
        return false;
    }
    m_byKey[{control, id}] = qtId;
    m_byQtId[qtId] = {control, id};
    // Only one destroyed connection is made per control, however many ids it runs; Forget drops
    // the entry so a later timer reconnects.
    if (m_watched.find(control) == m_watched.end()) {
        m_watched[control] =
            connect(control, &QObject::destroyed, this, [this](QObject* gone) { Forget(gone); });
    }
    return true;
}

bool CTimerHost::KillTimer(QObject* control, int id) {
    const auto it = m_byKey.find({control, id});
    if (it == m_byKey.end()) {
        return false;
    }
    killTimer(it->second);
    m_byQtId.erase(it->second);
    m_byKey.erase(it);
    return true;
}

void CTimerHost::KillTimers(QObject* control) {
    // Keys sort by control and then by id, so lower_bound with the smallest int lands on the
    // control's first pair, and its timers follow in one run.
    for (auto it = m_byKey.lower_bound({control, std::numeric_limits<int>::min()});
         it != m_byKey.end() && it->first.first == control;) {
        killTimer(it->second);
        m_byQtId.erase(it->second);
        it = m_byKey.erase(it);
    }
}

bool CTimerHost::IsActive(QObject* control, int id) const {
    return m_byKey.find({control, id}) != m_byKey.end();
}

void CTimerHost::Forget(QObject* control) {
    KillTimers(control);
    m_watched.erase(control);
}

void CTimerHost::timerEvent(QTimerEvent* event) {
    const auto it = m_byQtId.find(event->timerId());
    if (it == m_byQtId.end()) {
        QObject::timerEvent(event);
        return;
    }
    // Copy: the callback may kill or restart this very timer.
    const Key key = it->second;
    if (m_onTimer) {
        m_onTimer(key.first, key.second);
    }
}

}  // namespace orvex
