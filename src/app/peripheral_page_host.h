#pragma once
// The mouse, mouse-pad, hub and headset pages' host over the device manager. One worker thread
// carries every posted change into the shown game mode's document, the devices and the
// desktop settings, and reads the power, so that no device I/O runs on the window thread;
// outcomes come back to the window thread as queued calls.

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/desktop/desktop_settings.h"
#include "profiles/identifier.h"
#include "settings/settings_common.h"
#include "ui/pages/peripheral_page_host.h"

namespace orvex {

class CDeviceManager;
class CStorage;

class CPeripheralPageHost : public QObject, public IPeripheralPageHost {
    Q_OBJECT

  public:
    // `devices` and `storage` outlive the host; `desktop` takes the pointer settings of the
    // active game mode (null: none).
    CPeripheralPageHost(CDeviceManager& devices, CStorage& storage,
                        std::unique_ptr<IDesktopInputSettings> desktop, QObject* parent = nullptr);
    ~CPeripheralPageHost() override;
    CPeripheralPageHost(const CPeripheralPageHost&) = delete;
    CPeripheralPageHost& operator=(const CPeripheralPageHost&) = delete;

    size_t PreviewFrame(EPreviewSource source, std::span<SLed> out) const override;
    Json::Value ShownDocument() const override;
    std::vector<uint32_t> PaletteColours() const override;
    std::pair<int, int> MouseDpiLimits() const override;
    bool IsHeadsetPresent() const override;
    void PostLight(EPreviewSource source, const SLightRecord& record,
                   std::function<void(SChangeOutcome)> done = {}) override;
    void PostMouseChange(const SMouseChange& change,
                         std::function<void(SChangeOutcome)> done = {}) override;
    void PostPowerRead(bool mouse, std::function<void(SPowerReadings)> done) override;

    // The game mode the pages edit: the selected one of the game-mode list.
    SEditedGameMode Edited() const;
    // Waits until the work posted so far has run (tests, shutdown).
    void WaitIdle();

  private:
    // What the mouse's record write needs besides the document, taken on the window thread.
    struct SMouseTarget;
    SMouseTarget MouseTarget() const;
    SChangeOutcome ChangeMouse(const SEditedGameMode& edited, const SMouseTarget& target,
                               const SMouseChange& change);
    int WriteMouseRecord(const SEditedGameMode& edited, const SMouseTarget& target);

    void Post(std::function<void()> work);
    template <class T>
    void Finish(std::function<void(T)> done, T outcome);
    void Run(const std::stop_token& stop);

    CDeviceManager& m_devices;
    CStorage& m_storage;
    std::unique_ptr<IDesktopInputSettings> m_desktop;
    CSystemClock m_clock;

    std::mutex m_lock;
    std::condition_variable_any m_wake;
    std::condition_variable_any m_idle;
    std::deque<std::function<void()>> m_work;
    bool m_busy = false;
    std::jthread m_worker;  // last: joined before the members above go
};

}  // namespace orvex
