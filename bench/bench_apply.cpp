// A full keyboard apply (five hardware game modes, a macro memory filled to the last event)
// against the simulator with USB timing modelled at 1 ms per report each way, compared with
// the wire time of the reports it sends: each frame is a request report and a reply report.

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include "bench_support.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "devices/device_records.h"
#include "macros/macro_store.h"
#include "profiles/apply/profile_apply.h"
#include "profiles/seeding.h"
#include "profiles/storage.h"
#include "protocol/command_channel.h"
#include "sim/sim_device.h"

namespace {

using namespace orvex;
using namespace std::chrono_literals;

struct ApplyFixture {
    bench::CBenchDir dir;
    std::filesystem::path root = dir.Path();
    std::unique_ptr<CStorage> storage;
    CSystemClock clock;
    std::unique_ptr<sim::CSimDevice> keyboard;
    std::unique_ptr<CCommandChannel> channel;
    SApplyDevice device;
    bool ok = false;

    ApplyFixture() {
        if (root.empty()) {
            return;
        }
        std::filesystem::create_directories(root / "data");
        std::filesystem::create_directories(root / "bus");
        storage = std::make_unique<CStorage>(CStoragePaths(root / "data", ORVEX_DEFAULT_DATA_DIR));
        SeedDataFolder(*storage, nullptr);
        // 64 units of 128 bytes hold 16 + 12 + 4 × 2041 = 8192 bytes: two macros, full.
        CMacroStore macros(*storage, clock);
        macros.Load();
        for (const size_t events : {1020u, 1021u}) {
            size_t number = 0;
            if (macros.Add("Macro " + std::to_string(events), &number) != EMacroResult::Ok) {
                return;
            }
            std::vector<SMacroEvent> list(events);
            for (size_t i = 0; i < list.size(); ++i) {
                list[i].button = 4;
                list[i].down = i % 2 == 0;
                list[i].delay = 10;
            }
            macros.SaveEvents(number, list);
        }
        macros.Save();
        for (int slot = 0; slot < 2; ++slot) {
            const auto path =
                storage->Paths().IdentifierFile("Default_Game" + std::to_string(slot + 1), ".json");
            Json::Value document = storage->Read(path);
            document["Device"][0]["KeyList"][slot]["Assignment"] = (0x70 << 16) | (slot << 8);
            storage->Write(path, document);
        }

        keyboard = sim::CSimDevice::Create("keyboard");
        keyboard->SetFrameLogLimit(16);
        keyboard->Plug(root / "bus");
        channel =
            std::make_unique<CCommandChannel>(hid::MakeVirtualBusBackend((root / "bus").string()));
        channel->SetSleepFunction([](std::chrono::milliseconds) {});
        channel->SetIdentity(0, 0, 0x92, 0xFF1C);
        if (!channel->OpenTransport(keyboard->CommandPath())) {
            return;
        }
        ok = ReadKeyLayout(*channel, kKeyboardDefaultAssignments, device).Result() == 1;
        keyboard->SetReportTime(1ms);
    }
    ~ApplyFixture() {
        channel.reset();
        keyboard.reset();
    }
};

void BM_FullKeyboardApply(benchmark::State& state) {
    ApplyFixture f;
    if (!f.ok) {
        state.SkipWithError("fixture");
        return;
    }
    CProfileApplier applier(*f.storage, f.clock);
    double wire = 0;
    double total = 0;
    for (auto _ : state) {
        const size_t before = f.keyboard->FrameCount();
        const auto start = std::chrono::steady_clock::now();
        if (applier.ApplyKeyboard(f.device, 0, true).status != EApplyStatus::Applied) {
            state.SkipWithError("apply failed");
            break;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        wire += 2e-3 * static_cast<double>(f.keyboard->FrameCount() - before);
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(f.keyboard->FrameCount()),
                                                  benchmark::Counter::kAvgIterations);
    state.counters["time_over_wire"] = wire > 0 ? total / wire : 0;
}
BENCHMARK(BM_FullKeyboardApply)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
