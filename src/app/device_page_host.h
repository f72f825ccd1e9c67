#pragma once
// The device pages' host over today's device manager: the pages read the running light
// engine and the shown game mode's document here, and post their changes, which one worker
// thread carries into the document and the device so that no device I/O runs on the window
// thread. Outcomes come back to the window thread as queued calls.

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

#include "profiles/identifier.h"
#include "settings/settings_common.h"
#include "ui/pages/device_page_host.h"

namespace orvex {

class CDeviceManager;
class CStorage;

class CDevicePageHost : public QObject, public IDevicePageHost {
    Q_OBJECT

  public:
    // `devices` and `storage` outlive the host.
    CDevicePageHost(CDeviceManager& devices, CStorage& storage, QObject* parent = nullptr);
    ~CDevicePageHost() override;
    CDevicePageHost(const CDevicePageHost&) = delete;
    CDevicePageHost& operator=(const CDevicePageHost&) = delete;

    size_t KeyboardFrame(std::span<SLed> out) const override;
    Json::Value ShownDocument() const override;
    std::vector<SAssignment> KeyboardAssignments() const override;
    std::vector<uint32_t> PaletteColours() const override;
    void PostKeyboardLight(const SLightRecord& record,
                           std::function<void(bool stored)> done = {}) override;
    void PostKeyboardSetting(EKeyboardSetting setting, int value,
                             std::function<void(bool stored)> done = {}) override;

    // The game mode the pages edit: the selected one of the game-mode list.
    SEditedGameMode Edited() const;
    // Waits until the work posted so far has run (tests, shutdown).
    void WaitIdle();
    // Resets the device object behind a selector item to its defaults and writes its record
    // into the slot its device shows, on the device objects' worker. `done` runs on the window
    // thread with whether the record was written.
    void ResetObject(int item, std::function<void(bool written)> done = {});
    bool HasObject(int item) const;

  private:
    void Post(std::function<void()> work);
    void Finish(std::function<void(bool)> done, bool stored);
    void Run(const std::stop_token& stop);

    CDeviceManager& m_devices;
    CStorage& m_storage;
    CSystemClock m_clock;

    std::mutex m_lock;
    std::condition_variable_any m_wake;
    std::condition_variable_any m_idle;
    std::deque<std::function<void()>> m_work;
    bool m_busy = false;
    std::jthread m_worker;  // last: joined before the members above go
};

}  // namespace orvex
