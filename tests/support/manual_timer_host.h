/*
 * Fake timer host whose clock moves only when a test calls Advance, so timer-driven code runs
 * deterministically. Timers sit in a map keyed by id, each with its period and next due time.
 * Advance walks that map to fire whatever falls due, rescheduling each timer one period later. One
 * mutex guards the map and the clock, and callbacks run with it released.
 */
#pragma once
// An ITimerHost for tests: timers fire only when the test moves the clock.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "devices/device_view.h"

namespace orvex::test {

class CManualTimerHost : public ITimerHost {
  public:
    void SetTimer(int id, std::chrono::milliseconds period, Callback callback) override {
        const std::lock_guard lock(m_lock);
        // Setting an id that is already in use replaces the old timer and restarts its schedule
        // from the current clock: at m_now 40 ms with a 100 ms period, the first firing is at 140
        // ms.
        m_timers[id] = STimer{period, m_now + period, std::move(callback), ++m_generation};
    }
    void KillTimer(int id) override {
        const std::lock_guard lock(m_lock);
        m_timers.erase(id);
    }

    bool IsRunning(int id) const {
        const std::lock_guard lock(m_lock);
        return m_timers.count(id) != 0;
    }
    std::optional<std::chrono::milliseconds> Period(int id) const {
        const std::lock_guard lock(m_lock);
        const auto it = m_timers.find(id);
        return it == m_timers.end() ? std::nullopt : std::optional(it->second.period);
    }

    // Moves the clock forward and fires, in time order, every timer that comes due; a timer
    // repeats until it is killed.
    void Advance(std::chrono::milliseconds delta) {
        std::unique_lock lock(m_lock);
        const auto target = m_now + delta;
        for (;;) {
            auto next = m_timers.end();
            // Picks the earliest timer due by the target; on equal due times the strict comparison
            // keeps the first in map order, which is the lowest id.
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
                if (it->second.due <= target &&
                    (next == m_timers.end() || it->second.due < next->second.due)) {
                    next = it;
                }
            }
            if (next == m_timers.end()) {
                break;
            }
            m_now = next->second.due;
            next->second.due += next->second.period;
            const Callback callback = next->second.callback;
            // The callback is copied and the lock dropped so the callback may call SetTimer or
            // KillTimer, even on its own id, without deadlock; the due time was already advanced,
            // so the loop moves on instead of refiring at the same instant.
            lock.unlock();
            callback();
            lock.lock();
        }
        // A 100 ms timer set at 0 with Advance(250ms) fires at 100 and 200, then the clock lands
        // on 250.
        m_now = target;
    }

  private:
    struct STimer {
        std::chrono::milliseconds period;
        std::chrono::milliseconds due;
        Callback callback;
        uint64_t generation;
    };
    mutable std::mutex m_lock;
    std::map<int, STimer> m_timers;
    std::chrono::milliseconds m_now{0};
    uint64_t m_generation = 0;
};

}  // namespace orvex::test
