#pragma once
// A desktop for tests and the demo: remembers every value it is given instead of changing
// the user's desktop settings. Settings can be declared unsupported, and applies can be held back
// to show what a slow desktop does to the callers.

#include <condition_variable>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "platform/desktop/desktop_settings.h"

namespace orvex {

struct SDesktopCall {
    EDesktopSetting setting = EDesktopSetting::PointerSpeed;
    int value = 0;
    bool operator==(const SDesktopCall&) const = default;
};

class CRecordingDesktopSettings final : public IDesktopInputSettings {
  public:
    CRecordingDesktopSettings() = default;
    explicit CRecordingDesktopSettings(std::set<EDesktopSetting> unsupported)
        : m_unsupported(std::move(unsupported)) {}

    std::string_view Name() const override { return "recording"; }
    bool Supports(EDesktopSetting setting) const override;
    // Records supported, valid values; blocks while applies are held.
    EDesktopResult Apply(EDesktopSetting setting, int value) override;

    std::vector<SDesktopCall> Calls() const;
    // Values given to one setting, in order.
    std::vector<int> Values(EDesktopSetting setting) const;
    void Clear();

    // While held, Apply waits before recording (it has been entered: see WaitUntilEntered).
    void Hold();
    void Release();
    // Waits until an Apply is blocked by Hold.
    void WaitUntilEntered();

  private:
    std::set<EDesktopSetting> m_unsupported;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<SDesktopCall> m_calls;
    bool m_held = false;
    bool m_entered = false;
};

}  // namespace orvex
