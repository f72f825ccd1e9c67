#pragma once
// An ILightClock that moves only when the test says so. Streams block in WaitUntil until the
// clock reaches their deadline or they are signalled; Advance moves the clock one millisecond at
// a time and lets every thread finish what that millisecond woke it for before moving on, so
// a run is the same every time however the threads are scheduled.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>

#include "lighting/light_engine.h"

namespace orvex::test {

class CManualLightClock final : public ILightClock {
  public:
    uint32_t NowMs() const override {
        const std::lock_guard lock(m_lock);
        return static_cast<uint32_t>(m_now);
    }

    bool WaitUntil(std::optional<uint32_t> deadlineMs, SLightWake& wake,
                   const std::stop_token& stop) override {
        std::unique_lock lock(m_lock);
        // Without a deadline the waiter sleeps until it is signalled: it counts as settled.
        const uint64_t deadline =
            deadlineMs ? m_now + static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(
                                     *deadlineMs - static_cast<uint32_t>(m_now))))
                       : UINT64_MAX;
        const auto entry = m_waiters.emplace(deadline, &wake);
        m_changed.notify_all();
        m_changed.wait(lock, stop, [&] { return m_now >= deadline || wake.signalled; });
        wake.signalled = false;
        m_waiters.erase(entry);
        m_changed.notify_all();
        return !stop.stop_requested();
    }

    void Signal(SLightWake& wake) override {
        const std::lock_guard lock(m_lock);
        wake.signalled = true;
        m_changed.notify_all();
    }

    // Waits until `threads` threads are blocked with a deadline still ahead (or none) and no
    // signal pending; false when they do not get there within a bound that only a hung thread
    // exceeds.
    bool Settle(size_t threads) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(20),
                                  [&] { return Sleeping() == threads; });
    }

    // Moves the clock by `duration`, millisecond by millisecond, settling `threads` threads
    // after each.
    bool Advance(std::chrono::milliseconds duration, size_t threads) {
        for (int64_t i = 0; i < duration.count(); ++i) {
            {
                const std::lock_guard lock(m_lock);
                ++m_now;
                m_changed.notify_all();
            }
            if (!Settle(threads)) {
                return false;
            }
        }
        return true;
    }

  private:
    size_t Sleeping() const {
        size_t count = 0;
        for (const auto& [deadline, wake] : m_waiters) {
            count += deadline > m_now && !wake->signalled ? 1 : 0;
        }
        return count;
    }

    mutable std::mutex m_lock;
    std::condition_variable_any m_changed;
    uint64_t m_now = 0;
    std::multimap<uint64_t, SLightWake*> m_waiters;
};

}  // namespace orvex::test
