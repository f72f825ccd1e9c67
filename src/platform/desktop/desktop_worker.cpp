/*
 * Apply runs on the caller's thread: it stores the newest value for a setting in m_pending under
 * m_lock and wakes the worker thread. Run waits until any slot is filled, then ApplyPending drains
 * the slots in enum order and releases the lock around each backend call. Flush waits until no
 * slot is filled and m_applying is false. Results land in m_results for LastResult. The destructor
 * requests a stop, and Run drains the slots once more before the thread ends.
 */
#include "platform/desktop/desktop_worker.h"

#include <string>

#include "platform/thread_name.h"
#include "platform/trace.h"

namespace orvex {
namespace {

// The enumerators run from 0 to 5 in declaration order, which matches the array indices.
size_t IndexOf(EDesktopSetting setting) {
    return static_cast<size_t>(setting);
}

}  // namespace

// A null backend is replaced by none, so m_backend is never null for the thread or for Name and
// Supports.
CDesktopSettingsWorker::CDesktopSettingsWorker(std::unique_ptr<IDesktopInputSettings> backend,
                                               ReportFunction report)
    : m_backend(backend ? std::move(backend) : std::make_unique<CNoDesktopSettings>()),
      m_report(std::move(report)),
      m_thread([this](const std::stop_token& stop) {
          SetThreadName("desktop");
          Run(stop);
      }) {}

// The stop request wakes Run's stop-aware wait. Its final ApplyPending finishes before join
// returns.
CDesktopSettingsWorker::~CDesktopSettingsWorker() {
    m_thread.request_stop();
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

// Only Supports, which may be called from any thread, touches the backend here. If values 5 then 7
// arrive before the thread takes the slot, only 7 is applied.
EDesktopResult CDesktopSettingsWorker::Apply(EDesktopSetting setting, int value) {
    if (!m_backend->Supports(setting)) {
        return EDesktopResult::Unsupported;
    }
    if (!IsValidDesktopValue(setting, value)) {
        return EDesktopResult::OutOfRange;
    }
    {
        const std::lock_guard lock(m_lock);
        m_pending[IndexOf(setting)] = value;
    }
    m_changed.notify_all();
    return EDesktopResult::Queued;
}

void CDesktopSettingsWorker::Flush() {
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [this] {
        // ApplyPending resets a slot before calling the backend, so empty slots alone do not mean
        // the value has reached the desktop.
        if (m_applying) {
            return false;
        }
        for (const auto& pending : m_pending) {
            if (pending) {
                return false;
            }
        }
        return true;
    });
}

std::optional<EDesktopResult> CDesktopSettingsWorker::LastResult(EDesktopSetting setting) const {
    const std::lock_guard lock(m_lock);
    return m_results[IndexOf(setting)];
}

void CDesktopSettingsWorker::Run(const std::stop_token& stop) {
    std::unique_lock lock(m_lock);
    while (!stop.stop_requested()) {
        // The wait also returns when a stop is requested. ApplyPending then finds nothing, and the
        // loop ends.
        m_changed.wait(lock, stop, [this] {
            for (const auto& pending : m_pending) {
                if (pending) {
                    return true;
                }
            }
            return false;
        });
        ApplyPending(lock);
    }
    // The last values given before shutdown still reach the desktop.
    ApplyPending(lock);
}

// A value given during the backend call for an earlier setting is picked up later in this same
// pass. A value for a setting already passed waits for the next round.
void CDesktopSettingsWorker::ApplyPending(std::unique_lock<std::mutex>& lock) {
    for (const EDesktopSetting setting : kAllDesktopSettings) {
        std::optional<int>& pending = m_pending[IndexOf(setting)];
        if (!pending) {
            continue;
        }
        const int value = *pending;
        pending.reset();
        m_applying = true;
        lock.unlock();
        const EDesktopResult result = m_backend->Apply(setting, value);
        if (result != EDesktopResult::Applied) {
            const std::string_view name = DesktopSettingName(setting);
            const std::string_view outcome = DesktopResultName(result);
            TraceF("desktop settings: %.*s %d %.*s", static_cast<int>(name.size()), name.data(),
                   value, static_cast<int>(outcome.size()), outcome.data());
            if (m_report) {
                m_report(setting, value, result);
            }
        }
        lock.lock();
        m_applying = false;
        // The result is stored under the lock before the notify, so a woken Flush can read it.
        m_results[IndexOf(setting)] = result;
    }
    m_changed.notify_all();
}

}  // namespace orvex
