// The user-interface thread's longest stall while every kind streams its light frames to
// simulated devices with USB timing of 1 ms per report each way, one device falls silent
// (its sends time out), and the stored game modes are applied to the keyboard and the mouse.
// A 1 ms timer on the user-interface thread measures the largest gap between its ticks.

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include "bench_support.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <memory>

#include "app/device_manager.h"
#include "profiles/seeding.h"
#include "profiles/storage.h"
#include "sim/sim_device.h"
#include "ui/control_factory.h"
#include "ui/main_wnd.h"
#include "ui/skin_resources.h"

namespace {

using namespace orvex;
using namespace std::chrono_literals;

template <class TDone>
bool Pump(TDone done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

void BM_UiStallWhileStreamingAndApplying(benchmark::State& state) {
    const bench::CBenchDir dir;
    const std::filesystem::path& root = dir.Path();
    if (root.empty()) {
        state.SkipWithError("temporary folder");
        return;
    }
    std::filesystem::create_directories(root / "data");
    std::filesystem::create_directories(root / "bus");
    double worstMs = 0;
    {
        CStorage storage(CStoragePaths(root / "data", ORVEX_DEFAULT_DATA_DIR));
        PrepareDataFolder(storage, [] {});
        CSkinResources skin(QStringLiteral(ORVEX_SKIN_DIR));
        RegisterOrvexControls(skin.Factory());
        CMainWnd window(skin);
        std::vector<std::unique_ptr<sim::CSimDevice>> devices;
        for (const char* model : {"keyboard", "mouse", "receiver", "mousepad", "hub"}) {
            devices.push_back(sim::CSimDevice::Create(model));
            devices.back()->SetFrameLogLimit(16);
            devices.back()->Plug(root / "bus");
        }
        CDeviceManager manager(window, storage, hid::MakeVirtualBusBackend((root / "bus").string()),
                               nullptr);
        manager.Start();
        const bool armed = Pump(
            [&] {
                return manager.IsLightStreamArmed(ELightKind::Keyboard) &&
                       manager.IsLightStreamArmed(ELightKind::Mouse) &&
                       manager.IsLightStreamArmed(ELightKind::MousePad);
            },
            10000);
        manager.WaitForApplies();
        if (!armed) {
            state.SkipWithError("devices not initialised");
        }
        for (auto& device : devices) {
            device->SetReportTime(1ms);
        }
        // The mouse pad stops answering: each of its sends waits for the time-out.
        devices[3]->SetFault(sim::Fault::Silent);

        for (auto _ : state) {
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
            manager.ApplyAll();
            Pump([] { return false; }, 3000);
            tick.stop();
            manager.WaitForApplies();
            worstMs = std::max(worstMs, static_cast<double>(worst));
        }
        manager.Stop();
    }
    state.counters["ui_stall_ms"] = worstMs;
}
BENCHMARK(BM_UiStallWhileStreamingAndApplying)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
