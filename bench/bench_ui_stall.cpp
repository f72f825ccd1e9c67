// The user-interface thread's longest stall while every kind streams its light frames to
// simulated devices with USB timing of 1 ms per report each way, one device falls silent
// (its sends time out), and the stored game modes are applied to the keyboard and the mouse.
// A 1 ms timer on the user-interface thread measures the largest gap between its ticks.

#include <benchmark/benchmark.h>

#include <chrono>

#include "bench_app_support.h"

namespace {

using namespace orvex;
using namespace std::chrono_literals;

void BM_UiStallWhileStreamingAndApplying(benchmark::State& state) {
    bench::CSimRig rig({"keyboard", "mouse", "receiver", "mousepad", "hub"});
    if (!rig.Ready()) {
        state.SkipWithError("temporary folder");
        return;
    }
    double worstMs = 0;
    {
        bench::CSkinnedWindow shell;
        rig.PlugAll();
        std::unique_ptr<CDeviceManager> manager = rig.MakeManager(shell.Window());
        manager->Start();
        const bool armed = bench::Pump(
            [&] {
                return manager->IsLightStreamArmed(ELightKind::Keyboard) &&
                       manager->IsLightStreamArmed(ELightKind::Mouse) &&
                       manager->IsLightStreamArmed(ELightKind::MousePad);
            },
            10000);
        manager->WaitForApplies();
        if (!armed) {
            state.SkipWithError("devices not initialised");
        }
        rig.SetReportTime(1ms);
        // The mouse pad stops answering: each of its sends waits for the time-out.
        rig.Device(3).SetFault(sim::Fault::Silent);

        for (auto _ : state) {
            const qint64 worst = bench::WorstGapMs([&] {
                manager->ApplyAll();
                bench::Pump([] { return false; }, 3000);
            });
            manager->WaitForApplies();
            worstMs = std::max(worstMs, static_cast<double>(worst));
        }
        manager->Stop();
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
