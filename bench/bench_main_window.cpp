// The main window with the simulated keyboard: start-up to the shown window with its keyboard
// page (and the resident memory after it), a switch between two device pages up to the
// painted page, and one preview frame drawn and painted on the window thread while the
// keyboard streams its light frames.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QWindow>
#include <chrono>
#include <memory>
#include <thread>

#include "app/device_page_host.h"
#include "bench_app_support.h"
#include "lighting/light_settings.h"
#include "ui/pages/keyboard_page.h"

namespace {

using namespace orvex;
using namespace std::chrono_literals;
using bench::Pump;

double ResidentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

// The application as it starts: skin, window, device manager, page host and keyboard page,
// over the rig's data folder and bus.
struct SApp {
    explicit SApp(bench::CSimRig& rig) : window(shell.Window()) {
        manager = rig.MakeManager(window);
        host = std::make_unique<CDevicePageHost>(*manager, rig.Storage());
        page = window.AttachKeyboardPage(*host, LoadEffectNames(rig.Storage()));
        manager->Start();
        window.show();
        window.Place();
    }
    ~SApp() {
        host.reset();
        manager->Stop();
    }
    bench::CSkinnedWindow shell;
    CMainWnd& window;
    std::unique_ptr<CDeviceManager> manager;
    std::unique_ptr<CDevicePageHost> host;
    CKeyboardPage* page = nullptr;
};

void BM_StartUpToShownWindow(benchmark::State& state) {
    bench::CSimRig rig({"keyboard"});
    rig.PlugAll();
    double resident = 0;
    for (auto _ : state) {
        // A first start: the data folder is made from the defaults.
        rig.ResetData();
        SApp app(rig);
        Pump(
            [&] {
                return app.window.windowHandle() != nullptr &&
                       app.window.windowHandle()->isExposed();
            },
            2000);
        // The first paint of the whole window.
        app.window.repaint();
        state.PauseTiming();
        resident = ResidentMegabytes();
        state.ResumeTiming();
    }
    state.counters["resident_MB"] = resident;
}
BENCHMARK(BM_StartUpToShownWindow)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// Shared by the page and preview benchmarks: the keyboard found and streaming.
class CStreamingApp {
  public:
    CStreamingApp() {
        m_rig.PlugAll();
        m_app = std::make_unique<SApp>(m_rig);
        m_ready =
            Pump([&] { return m_app->manager->IsLightStreamArmed(ELightKind::Keyboard); }, 10000);
        m_app->manager->WaitForApplies();
    }
    bool Ready() const { return m_ready; }
    SApp& App() { return *m_app; }

  private:
    bench::CSimRig m_rig{{"keyboard"}};
    std::unique_ptr<SApp> m_app;
    bool m_ready = false;
};

void BM_PageSwitchToPaintedPage(benchmark::State& state) {
    CStreamingApp streaming;
    if (!streaming.Ready()) {
        state.SkipWithError("keyboard not initialised");
        return;
    }
    CMainWnd& window = streaming.App().window;
    window.ShowItem(CDeviceManager::kItemMouse, true, false);
    int item = CDeviceManager::kItemKeyboard;
    for (auto _ : state) {
        window.ShowItem(item, true, true);
        window.repaint();
        item = item == CDeviceManager::kItemKeyboard ? CDeviceManager::kItemMouse
                                                     : CDeviceManager::kItemKeyboard;
    }
}
BENCHMARK(BM_PageSwitchToPaintedPage)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PreviewFrameWhileStreaming(benchmark::State& state) {
    CStreamingApp streaming;
    if (!streaming.Ready()) {
        state.SkipWithError("keyboard not initialised");
        return;
    }
    SApp& app = streaming.App();
    app.window.ShowItem(CDeviceManager::kItemKeyboard, true, true);
    // A moving effect, so that every frame changes the keys.
    SLightRecord wave;
    wave.effect = 5;
    wave.brightness = 3;
    wave.speed = 2;
    wave.multiColor = 1;
    app.manager->SetLightRecord(ELightKind::Keyboard, wave);
    QWidget* panel = app.page->KeyPanel();
    for (auto _ : state) {
        app.page->PaintPreview();
        panel->repaint();
        state.PauseTiming();
        // The engine's next frame, as at 60 Hz.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(16ms);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PreviewFrameWhileStreaming)
    ->Iterations(200)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
