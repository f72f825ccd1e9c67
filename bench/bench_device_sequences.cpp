// How the device sequences keep off the user-interface thread, against simulated devices with
// the USB wire time of 1 ms per report each way:
// - the user-interface thread's longest stall while a silent receiver, a silent keyboard and a
//   streaming mouse are present and the mouse's profile button is pressed during its arrival
//   apply (a 1 ms timer measures the largest gap between its ticks);
// - profile button to every device switched, with no apply running and during an apply (the
//   keyboard's switch must then come after its apply's last frame). The time includes the
//   50 ms the application waits after a wired profile button before it reads the device.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench_app_support.h"
#include "devices/selector_view.h"

namespace {

using namespace orvex;
using namespace std::chrono_literals;

constexpr uint16_t kProfileButton = 0x401;
constexpr uint8_t kWriteMemory = 6;
constexpr uint8_t kEndConfig = 2;

// The event loop in 1 ms slices: the switch times are read off it.
template <class TDone>
bool Pump(TDone done, int ms) {
    return bench::Pump(done, ms, 1);
}

// The named devices on a bus with USB timing; the manager over a selector recorder.
struct SRig {
    explicit SRig(std::initializer_list<const char*> models) : bus(models, 4096) {
        bus.SetReportTime(1ms);
        manager = bus.MakeManager(view);
    }
    ~SRig() { manager->Stop(); }
    void PlugAll() { bus.PlugAll(); }

    bench::CSimRig bus;
    CSelectorRecorder view;
    std::unique_ptr<CDeviceManager> manager;
};

void BM_UiStallSilentDevicesAndProfileButtonDuringArrival(benchmark::State& state) {
    double worstMs = 0;
    std::vector<double> stalls;
    for (auto _ : state) {
        SRig rig({"receiver", "keyboard", "mouse"});
        rig.bus.Device(0).SetFault(sim::Fault::Silent);
        rig.bus.Device(1).SetFault(sim::Fault::Silent);
        sim::CSimDevice& mouse = rig.bus.Device(2);
        rig.PlugAll();
        rig.manager->Start();
        const qint64 worst = bench::WorstGapMs([&] {
            // The mouse's arrival apply has begun (its read bracket came first).
            Pump([&] { return mouse.BeginConfigCount() >= 2 && mouse.EventConnectionCount() > 0; },
                 5000);
            mouse.Write(sim::Memory::Profile, 0, std::vector<uint8_t>{2});
            mouse.SendEvent(kProfileButton);
            Pump([] { return false; }, 3000);
        });
        worstMs = std::max(worstMs, static_cast<double>(worst));
        stalls.push_back(static_cast<double>(worst));
        if (mouse.LightFrameCount() == 0) {
            state.SkipWithError("the mouse received no light frames");
        }
    }
    std::sort(stalls.begin(), stalls.end());
    state.counters["ui_stall_ms"] = worstMs;
    if (!stalls.empty()) {
        state.counters["ui_stall_median_ms"] = stalls[stalls.size() / 2];
    }
}
BENCHMARK(BM_UiStallSilentDevicesAndProfileButtonDuringArrival)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Every device but the receiver, which is not written while the mouse is on its cable.
bool AllOn(SRig& rig, uint8_t profile) {
    return std::all_of(rig.bus.Devices().begin(), rig.bus.Devices().end(), [&](const auto& d) {
        return d->Model().name == "receiver" || d->ActiveProfile() == profile;
    });
}

// Index of the last frame with this command and length at offset 0 (-1: none).
long LastFrame(const sim::CSimDevice& device, uint8_t command, size_t length) {
    const std::vector<sim::SReceivedFrame> frames = device.Frames();
    for (long i = static_cast<long>(frames.size()) - 1; i >= 0; --i) {
        const std::vector<uint8_t>& b = frames[static_cast<size_t>(i)].bytes;
        if (b.size() > 5 && b[3] == command && (command != kWriteMemory || b[4] == length)) {
            return i;
        }
    }
    return -1;
}

void BM_ProfileButtonToEveryDeviceSwitched(benchmark::State& state) {
    const bool duringApply = state.range(0) != 0;
    // Models without USB ids take the catalogue's rows in the order they are found: the
    // receiver goes before the mouse pad.
    SRig rig({"keyboard", "mouse", "receiver", "mousepad"});
    sim::CSimDevice& keyboard = rig.bus.Device(0);
    sim::CSimDevice& mouse = rig.bus.Device(1);
    // The keyboard's apply is the long one: the button goes down during it.
    keyboard.SetReportTime(3ms);
    rig.PlugAll();
    rig.manager->Start();
    if (!Pump(
            [&] {
                return keyboard.EndConfigCount() >= 2 && mouse.EndConfigCount() >= 2 &&
                       mouse.EventConnectionCount() > 0;
            },
            10000)) {
        state.SkipWithError("devices not initialised");
        return;
    }
    rig.manager->WaitForApplies();
    Pump([] { return false; }, 200);
    uint8_t profile = 0;
    double worstMs = 0;
    bool orderKept = true;
    for (auto _ : state) {
        profile = static_cast<uint8_t>(profile % 4 + 1);
        if (duringApply) {
            // The button goes down while the keyboard's apply runs, after the mouse's own
            // apply: one that is still to write the mouse's record 0 would write the profile
            // it found selected over the one the button chose.
            const unsigned keyboardEnd = keyboard.EndConfigCount();
            const unsigned mouseEnd = mouse.EndConfigCount();
            rig.manager->ApplyAll();
            Pump(
                [&] {
                    return keyboard.BeginConfigCount() > keyboardEnd &&
                           mouse.EndConfigCount() > mouseEnd;
                },
                5000);
            if (keyboard.EndConfigCount() > keyboardEnd) {
                state.SkipWithError("the keyboard's apply ended before the button");
                break;
            }
        }
        QElapsedTimer clock;
        clock.start();
        mouse.Write(sim::Memory::Profile, 0, std::vector<uint8_t>{profile});
        mouse.SendEvent(kProfileButton);
        Pump([&] { return AllOn(rig, profile); }, 5000);
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        worstMs = std::max(worstMs, ms);
        rig.manager->WaitForApplies();
        Pump([] { return false; }, 50);
        if (duringApply) {
            // The keyboard's profile number went out after its apply's last frame.
            orderKept = orderKept &&
                        LastFrame(keyboard, kWriteMemory, 1) > LastFrame(keyboard, kEndConfig, 0);
        }
        if (!AllOn(rig, profile)) {
            state.SkipWithError("a device did not switch");
            break;
        }
    }
    state.counters["worst_ms"] = worstMs;
    if (duringApply) {
        state.counters["switch_after_apply"] = orderKept ? 1 : 0;
    }
}
BENCHMARK(BM_ProfileButtonToEveryDeviceSwitched)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(8)
    ->UseManualTime()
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
