#pragma once
// Applies desktop settings on one thread of its own, so that a slow desktop never holds up
// the caller. Only the latest value of each setting matters: a value that arrives while an
// older one still waits replaces it, and values of one setting are applied in the order they
// were given, so an older value can never win over a newer one.

#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "platform/desktop/desktop_settings.h"

namespace orvex {

class CDesktopSettingsWorker final : public IDesktopInputSettings {
  public:
    // Called on the worker thread after every apply that did not succeed.
    using ReportFunction = std::function<void(EDesktopSetting, int value, EDesktopResult)>;

    explicit CDesktopSettingsWorker(std::unique_ptr<IDesktopInputSettings> backend,
                                    ReportFunction report = nullptr);
    // Applies what still waits, then stops.
    ~CDesktopSettingsWorker() override;
    CDesktopSettingsWorker(const CDesktopSettingsWorker&) = delete;
    CDesktopSettingsWorker& operator=(const CDesktopSettingsWorker&) = delete;

    std::string_view Name() const override { return m_backend->Name(); }
    bool Supports(EDesktopSetting setting) const override { return m_backend->Supports(setting); }
    // Unsupported and out-of-range values are refused at once; others are Queued.
    EDesktopResult Apply(EDesktopSetting setting, int value) override;

    // Waits until every value given so far has been applied.
    void Flush();
    // The result of the last apply of `setting`; none before the first.
    std::optional<EDesktopResult> LastResult(EDesktopSetting setting) const;

  private:
    void Run(const std::stop_token& stop);
    // Applies the waiting values; the lock is held on entry and exit, released while applying.
    void ApplyPending(std::unique_lock<std::mutex>& lock);

    std::unique_ptr<IDesktopInputSettings> m_backend;
    ReportFunction m_report;

    mutable std::mutex m_lock;
    std::condition_variable_any m_changed;
    std::array<std::optional<int>, kDesktopSettingCount> m_pending;
    std::array<std::optional<EDesktopResult>, kDesktopSettingCount> m_results;
    bool m_applying = false;
    // Last member: the thread starts once everything above is in place.
    std::jthread m_thread;
};

}  // namespace orvex
