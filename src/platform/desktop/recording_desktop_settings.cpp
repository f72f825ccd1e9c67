/*
 * Acts as a backend that records each supported, valid call in m_calls under m_lock. Hold, Release
 * and WaitUntilEntered share m_held and m_entered through m_changed, so a test can park an Apply
 * inside the backend and watch the caller or worker meanwhile. A typical sequence is Hold, then
 * Apply on another thread, then WaitUntilEntered, then Release.
 */
#include "platform/desktop/recording_desktop_settings.h"

namespace orvex {

bool CRecordingDesktopSettings::Supports(EDesktopSetting setting) const {
    // This reads only m_unsupported, which is fixed at construction, so it takes no lock.
    return m_unsupported.count(setting) == 0;
}

EDesktopResult CRecordingDesktopSettings::Apply(EDesktopSetting setting, int value) {
    if (!Supports(setting)) {
        return EDesktopResult::Unsupported;
    }
    if (!IsValidDesktopValue(setting, value)) {
        return EDesktopResult::OutOfRange;
    }
    std::unique_lock lock(m_lock);
    if (m_held) {
        m_entered = true;
        m_changed.notify_all();
        // The wait releases m_lock, so Release, Calls and WaitUntilEntered can run while an Apply
        // is parked.
        m_changed.wait(lock, [this] { return !m_held; });
        m_entered = false;
    }
    // The call is recorded only after the hold ends, so the records show the order in which calls
    // got through.
    m_calls.push_back({setting, value});
    return EDesktopResult::Applied;
}

std::vector<SDesktopCall> CRecordingDesktopSettings::Calls() const {
    const std::lock_guard lock(m_lock);
    return m_calls;
}

std::vector<int> CRecordingDesktopSettings::Values(EDesktopSetting setting) const {
    const std::lock_guard lock(m_lock);
    std::vector<int> values;
    for (const SDesktopCall& call : m_calls) {
        if (call.setting == setting) {
            values.push_back(call.value);
        }
    }
    return values;
}

void CRecordingDesktopSettings::Clear() {
    const std::lock_guard lock(m_lock);
    m_calls.clear();
}

void CRecordingDesktopSettings::Hold() {
    const std::lock_guard lock(m_lock);
    m_held = true;
}

void CRecordingDesktopSettings::Release() {
    {
        const std::lock_guard lock(m_lock);
        m_held = false;
    }
    m_changed.notify_all();
}

void CRecordingDesktopSettings::WaitUntilEntered() {
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [this] { return m_entered; });
}

}  // namespace orvex
