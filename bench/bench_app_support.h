#pragma once
// Shared by the benchmark programs that run the application against simulated devices: the
// event-loop pump, the window thread's stall probe, a prepared data folder beside a bus of
// simulated devices, and the main window on the shipped skin as the application loads it.

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "app/device_manager.h"
#include "bench_support.h"
#include "profiles/seeding.h"
#include "profiles/storage.h"
#include "sim/sim_device.h"
#include "ui/control_factory.h"
#include "ui/main_wnd.h"
#include "ui/skin_resources.h"

namespace orvex::bench {

// Runs the event loop until `done` holds or `ms` pass, in slices of `sliceMs`.
template <class TDone>
bool Pump(TDone done, int ms, int sliceMs = 5) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    }
    return done();
}

// The largest gap between the ticks of a 1 ms timer on this thread while `run` pumps.
template <class TRun>
qint64 WorstGapMs(TRun run) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.elapsed();
    qint64 worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    tick.start(1);
    run();
    tick.stop();
    return worst;
}

// A private folder holding a data folder (prepared from the shipped defaults) and a bus with
// the simulated devices given. The devices are made at once and plugged by PlugAll.
class CSimRig {
  public:
    explicit CSimRig(std::initializer_list<const char*> models = {}, size_t frameLogLimit = 16) {
        std::filesystem::create_directories(DataPath());
        std::filesystem::create_directories(BusPath());
        for (const char* model : models) {
            m_devices.push_back(sim::CSimDevice::Create(model));
            m_devices.back()->SetFrameLogLimit(frameLogLimit);
        }
        ResetData();
    }
    CSimRig(const CSimRig&) = delete;
    CSimRig& operator=(const CSimRig&) = delete;

    bool Ready() const { return !m_dir.Path().empty(); }
    std::filesystem::path DataPath() const { return m_dir.Path() / "data"; }
    std::filesystem::path BusPath() const { return m_dir.Path() / "bus"; }
    CStorage& Storage() { return *m_storage; }
    sim::CSimDevice& Device(size_t index) { return *m_devices.at(index); }
    std::vector<std::unique_ptr<sim::CSimDevice>>& Devices() { return m_devices; }

    // A fresh data folder, as on a first start.
    void ResetData() {
        m_storage.reset();
        std::filesystem::remove_all(DataPath());
        std::filesystem::create_directories(DataPath());
        m_storage = std::make_unique<CStorage>(CStoragePaths(DataPath(), ORVEX_DEFAULT_DATA_DIR));
        PrepareDataFolder(*m_storage, [] {});
    }
    void PlugAll() {
        for (auto& device : m_devices) {
            device->Plug(BusPath());
        }
    }
    void SetReportTime(std::chrono::microseconds reportTime) {
        for (auto& device : m_devices) {
            device->SetReportTime(reportTime);
        }
    }
    // The device registry over this folder and bus, showing its devices in `view`.
    std::unique_ptr<CDeviceManager> MakeManager(ISelectorView& view) {
        return std::make_unique<CDeviceManager>(
            view, *m_storage, hid::MakeVirtualBusBackend(BusPath().string()), nullptr);
    }

  private:
    CBenchDir m_dir;
    std::unique_ptr<CStorage> m_storage;
    std::vector<std::unique_ptr<sim::CSimDevice>> m_devices;
};

// The shipped skin as the application loads it (style sheet, English texts, control
// classes) and the main window on it.
class CSkinnedWindow {
  public:
    CSkinnedWindow() : m_skin(QStringLiteral(ORVEX_SKIN_DIR)) {
        if (const std::optional<QString> style = m_skin.StyleSheet()) {
            qApp->setStyleSheet(*style);
        }
        m_skin.Language().Load(m_skin.FilePath(QStringLiteral("lang/en.lang")));
        RegisterOrvexControls(m_skin.Factory());
        m_window = std::make_unique<CMainWnd>(m_skin);
    }
    CSkinnedWindow(const CSkinnedWindow&) = delete;
    CSkinnedWindow& operator=(const CSkinnedWindow&) = delete;

    CMainWnd& Window() { return *m_window; }

  private:
    CSkinResources m_skin;
    std::unique_ptr<CMainWnd> m_window;
};

}  // namespace orvex::bench
