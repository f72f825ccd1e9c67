// The device objects' main sequences against the simulator over the virtual bus, with the wire
// modelled as USB full speed: one report per 1 ms frame in each direction. The floor of a
// sequence is its reports' wire time (two reports per command frame) plus, where it is kept,
// the 10 ms pause the channel makes before EndConfig; "over_floor_pct" says how far above that
// floor the whole operation lies.
//
// Argument 0: the EndConfig pause removed (wire time only); 1: the pause kept.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "devices/device_factory.h"
#include "devices/keyboard_device.h"
#include "devices/mouse_device.h"
#include "profiles/storage.h"
#include "sim/sim_device.h"

namespace {

using namespace orvex;
using Clock = std::chrono::steady_clock;

constexpr auto kReportTime = std::chrono::microseconds(1000);
constexpr auto kEndConfigPause = std::chrono::milliseconds(10);

struct SDeviceBench {
    std::filesystem::path dir;
    std::unique_ptr<CStorage> storage;
    std::unique_ptr<sim::CSimDevice> device;
    std::unique_ptr<CQuorlineUSBDevice> object;

    SDeviceBench(const char* model, int optionRow, int slotIndex) {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvex-bench-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        dir = pattern;
        storage = std::make_unique<CStorage>(
            CStoragePaths::Resolve({dir / "data", {}}, SStorageEnvironment::FromProcess()));
        device = sim::CSimDevice::Create(model);
        device->SetFrameLogLimit(16);
        if (!device->Plug(dir / "bus")) {
            std::filesystem::create_directories(dir / "bus");
            device->Plug(dir / "bus");
        }
        device->SetReportTime(kReportTime);
        DeviceInterfaceRow slot = MakeSlotList().at(static_cast<size_t>(slotIndex));
        slot.connected = 1;
        slot.path = device->CommandPath();
        object = CreateDeviceObject(
            optionRow, slot, {*storage, hid::MakeVirtualBusBackend((dir / "bus").string()), {}});
        if (object && !object->OpenCommandChannel(slot)) {
            object.reset();
        }
        if (object) {
            object->LoadDefaults();
        }
    }
    ~SDeviceBench() {
        object.reset();
        device.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    bool Ready() const { return object != nullptr; }

    void KeepPause(bool keep) {
        if (!keep) {
            object->CommandChannel().SetSleepFunction([](std::chrono::milliseconds) {});
        }
    }
};

// Runs `operation` and reports the floor and the distance to it.
template <typename Operation>
void Measure(benchmark::State& state, SDeviceBench& bench, Operation operation) {
    if (!bench.Ready()) {
        state.SkipWithError("no device");
        return;
    }
    const bool pause = state.range(0) != 0;
    bench.KeepPause(pause);
    if (operation() != kResultOk) {  // warms the bus up and checks that it works at all
        state.SkipWithError("the operation failed");
        return;
    }
    const size_t framesBefore = bench.device->FrameCount();
    const auto start = Clock::now();
    for (auto _ : state) {
        if (operation() != kResultOk) {
            state.SkipWithError("the operation failed");
            return;
        }
    }
    const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
    const double iterations = static_cast<double>(state.iterations());
    const double frames = static_cast<double>(bench.device->FrameCount() - framesBefore);
    const double wireMs =
        frames * 2 * std::chrono::duration<double, std::milli>(kReportTime).count() / iterations;
    const double floorMs =
        wireMs + (pause ? std::chrono::duration<double, std::milli>(kEndConfigPause).count() : 0);
    const double measuredMs = elapsed.count() / iterations;
    state.counters["frames"] = frames / iterations;
    state.counters["floor_ms"] = floorMs;
    state.counters["measured_ms"] = measuredMs;
    state.counters["over_floor_pct"] = (measuredMs - floorMs) / floorMs * 100;
}

void BM_KeyboardReadDevice(benchmark::State& state) {
    SDeviceBench bench("t77", 8, 14);
    Measure(state, bench, [&] { return bench.object->ReadDevice(); });
}
BENCHMARK(BM_KeyboardReadDevice)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_MouseReadDevice(benchmark::State& state) {
    SDeviceBench bench("rx520", 6, 10);
    Measure(state, bench, [&] { return bench.object->ReadDevice(); });
}
BENCHMARK(BM_MouseReadDevice)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_MouseWriteProfileRecord(benchmark::State& state) {
    SDeviceBench bench("rx520", 6, 10);
    Measure(state, bench, [&] { return bench.object->WriteProfileRecord(1, 0, 3, 1920, 1080); });
}
BENCHMARK(BM_MouseWriteProfileRecord)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Behind the receiver: slow-mode chunks and a link question before every step.
void BM_WirelessReadDevice(benchmark::State& state) {
    SDeviceBench bench("receiver", 0, 2);
    Measure(state, bench, [&] { return bench.object->ReadDevice(); });
}
BENCHMARK(BM_WirelessReadDevice)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WirelessWriteProfileRecord(benchmark::State& state) {
    SDeviceBench bench("receiver", 0, 2);
    Measure(state, bench, [&] { return bench.object->WriteProfileRecord(1, 0, 3, 1920, 1080); });
}
BENCHMARK(BM_WirelessWriteProfileRecord)
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
