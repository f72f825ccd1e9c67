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

#include "devices/catalogue.h"
#include "devices/device_factory.h"
#include "devices/device_records.h"
#include "devices/discovery.h"
#include "devices/usb_device.h"
#include "macros/macro_store.h"
#include "profiles/apply/profile_apply.h"
#include "profiles/seeding.h"
#include "profiles/storage.h"
#include "protocol/command_channel.h"
#include "protocol/result_codes.h"
#include "sim/sim_device.h"

namespace {

using namespace orvex;
using namespace std::chrono_literals;

// Builds what the apply needs: a seeded data folder with a full macro memory and two edited game
// files, a simulated keyboard on a bus, and a device object that has read it. `ok` is set only
// after every step got through, and the benchmark skips otherwise.
struct ApplyFixture {
    bench::CBenchDir dir;
    std::filesystem::path root = dir.Path();
    std::unique_ptr<CStorage> storage;
    CSystemClock clock;
    std::unique_ptr<sim::CSimDevice> keyboard;
    std::unique_ptr<CQuorlineUSBDevice> object;
    SApplyDevice device;
    bool ok = false;

    ApplyFixture() {
        // An empty path means the private folder could not be made, so `ok` stays false.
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
            // A failed Add leaves `ok` false, so the benchmark skips rather than measuring a
            // smaller apply.
            if (macros.Add("Macro " + std::to_string(events), &number) != EMacroResult::Ok) {
                return;
            }
            std::vector<SMacroEvent> list(events);
            // Even indexes are presses and odd ones releases, so the 1020-event macro holds 510
            // press-release pairs and the 1021-event one ends on a press.
            for (size_t i = 0; i < list.size(); ++i) {
                list[i].button = 4;
                list[i].down = i % 2 == 0;
                list[i].delay = 10;
            }
            macros.SaveEvents(number, list);
        }
        macros.Save();
        // Writes a value into key `slot` of the first two game files, with the slot number in bits
        // 8 to 15 (0 for the first, 1 for the second), so the two files carry different
        // assignments.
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
        // The keyboard object reads the key positions as the application does at arrival.
        const auto backend = hid::MakeVirtualBusBackend((root / "bus").string());
        CDeviceDiscovery discovery(backend);
        discovery.Pass(nullptr, nullptr);
        const std::vector<DeviceInterfaceRow>& slots = discovery.Slots();
        // Takes the first connected keyboard slot with the command role. If its channel does not
        // open, the object is dropped and the search goes on with the next slot.
        for (size_t i = 0; i < slots.size() && !object; ++i) {
            if (slots[i].connected != 0 && slots[i].type == kTypeKeyboard &&
                slots[i].role == kRoleCommand) {
                object = CreateDeviceObject(OptionRowForSlot(static_cast<int>(i)), slots[i],
                                            {*storage, backend, {}});
                if (object && !object->OpenCommandChannel(slots[i])) {
                    object.reset();
                }
            }
        }
        // Without a successful read there is no key position map to build `device` from, so the
        // fixture stops here.
        if (!object || object->ReadDevice() != kResultOk) {
            return;
        }
        // With the channel's waits made no-ops, the measured time is the simulator's report timing
        // plus the code's own work.
        object->CommandChannel().SetSleepFunction([](std::chrono::milliseconds) {});
        device = {&object->CommandChannel(), object->KeyPositionMap()};
        ok = true;
        // Set last, so seeding, discovery and ReadDevice above run without the modelled 1 ms per
        // report.
        keyboard->SetReportTime(1ms);
    }
    // Destroys the device object, which holds a channel to the simulated keyboard, before the
    // keyboard itself.
    ~ApplyFixture() {
        object.reset();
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
        // Any status other than Applied ends the loop, and that iteration adds neither time nor
        // wire time.
        if (applier.ApplyKeyboard(f.device, 0, true).status != EApplyStatus::Applied) {
            state.SkipWithError("apply failed");
            break;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Each frame is a request and a reply at 1 ms each, so 2 ms per frame: 500 new frames add
        // 1.0 s of wire time.
        wire += 2e-3 * static_cast<double>(f.keyboard->FrameCount() - before);
    }
    // kAvgIterations divides the keyboard's frame count at the end by the number of iterations.
    state.counters["frames"] = benchmark::Counter(static_cast<double>(f.keyboard->FrameCount()),
                                                  benchmark::Counter::kAvgIterations);
    // Measured time over wire time: 1.2 means 20% above what the reports alone take. It is 0 when
    // nothing was sent.
    state.counters["time_over_wire"] = wire > 0 ? total / wire : 0;
}
BENCHMARK(BM_FullKeyboardApply)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
