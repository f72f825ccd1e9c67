// The main window with the simulated keyboard: start-up to the shown window with its keyboard
// page (and the resident memory after it), a switch between two device pages up to the
// painted page, and one preview frame drawn and painted on the window thread while the
// keyboard streams its light frames.

#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QWindow>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/device_manager.h"
#include "app/device_page_host.h"
#include "lighting/light_settings.h"
#include "profiles/seeding.h"
#include "profiles/storage.h"
#include "sim/sim_device.h"
#include "ui/control_factory.h"
#include "ui/main_wnd.h"
#include "ui/pages/keyboard_page.h"
#include "ui/skin_panels.h"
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
// over a data folder and a bus with the simulated keyboard.
struct SApp {
    explicit SApp(const std::filesystem::path& root)
        : storage(CStoragePaths(root / "data", ORVEX_DEFAULT_DATA_DIR)),
          skin(QStringLiteral(ORVEX_SKIN_DIR)) {
        PrepareDataFolder(storage, [] {});
        if (const std::optional<QString> style = skin.StyleSheet()) {
            qApp->setStyleSheet(*style);
        }
        skin.Language().Load(skin.FilePath(QStringLiteral("lang/en.lang")));
        RegisterOrvexControls(skin.Factory());
        window = std::make_unique<CMainWnd>(skin);
        manager = std::make_unique<CDeviceManager>(
            *window, storage, hid::MakeVirtualBusBackend((root / "bus").string()), nullptr);
        host = std::make_unique<CDevicePageHost>(*manager, storage);
        page = window->AttachKeyboardPage(*host, LoadEffectNames(storage));
        manager->Start();
        window->show();
        window->Place();
    }
    ~SApp() {
        host.reset();
        manager->Stop();
    }
    CStorage storage;
    CSkinResources skin;
    std::unique_ptr<CMainWnd> window;
    std::unique_ptr<CDeviceManager> manager;
    std::unique_ptr<CDevicePageHost> host;
    CKeyboardPage* page = nullptr;
};

void BM_StartUpToShownWindow(benchmark::State& state) {
    const bench::CBenchDir dir;
    const std::filesystem::path& root = dir.Path();
    std::filesystem::create_directories(root / "bus");
    auto keyboard = sim::CSimDevice::Create("keyboard");
    keyboard->Plug(root / "bus");
    double resident = 0;
    for (auto _ : state) {
        std::filesystem::remove_all(root / "data");
        std::filesystem::create_directories(root / "data");
        SApp app(root);
        Pump(
            [&] {
                return app.window->windowHandle() != nullptr &&
                       app.window->windowHandle()->isExposed();
            },
            2000);
        // The first paint of the whole window.
        app.window->repaint();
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
        std::filesystem::create_directories(m_dir.Path() / "bus");
        std::filesystem::create_directories(m_dir.Path() / "data");
        m_keyboard = sim::CSimDevice::Create("keyboard");
        m_keyboard->SetFrameLogLimit(16);
        m_keyboard->Plug(m_dir.Path() / "bus");
        m_app = std::make_unique<SApp>(m_dir.Path());
        m_ready =
            Pump([&] { return m_app->manager->IsLightStreamArmed(ELightKind::Keyboard); }, 10000);
        m_app->manager->WaitForApplies();
    }
    bool Ready() const { return m_ready; }
    SApp& App() { return *m_app; }

  private:
    bench::CBenchDir m_dir;
    std::unique_ptr<sim::CSimDevice> m_keyboard;
    std::unique_ptr<SApp> m_app;
    bool m_ready = false;
};

void BM_PageSwitchToPaintedPage(benchmark::State& state) {
    CStreamingApp streaming;
    if (!streaming.Ready()) {
        state.SkipWithError("keyboard not initialised");
        return;
    }
    CMainWnd& window = *streaming.App().window;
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
    app.window->ShowItem(CDeviceManager::kItemKeyboard, true, true);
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
