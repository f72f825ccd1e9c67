// Macro work at the limits: the image of the fullest macro list (50 macros of 2000 events),
// read from the macro files as an apply run reads it, and the largest image a device's 16-bit
// offsets allow; and a recording of 2000 key events through the capture controller.

#include "macros/input_capture.h"
#include "macros/macro_image.h"
#include "macros/macro_recorder.h"
#include "macros/macro_store.h"

#include <benchmark/benchmark.h>

#include <linux/input-event-codes.h>
#include "bench_support.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace orvex;

using bench::CBenchDir;

std::vector<SMacroEvent> Events(size_t count) {
    std::vector<SMacroEvent> events;
    for (size_t i = 0; i < count; ++i) {
        events.push_back({kEventKey, static_cast<uint8_t>(4 + i % 26), i % 2 == 0,
                          static_cast<uint16_t>(i * 7)});
    }
    return events;
}

// 50 macros of 2000 events on disk, all bound: read every file, size and build. The image is
// far beyond any device, so this ends in the capacity refusal after all the reading.
void BM_ImageOfTheFullestListFromFiles(benchmark::State& state) {
    CBenchDir dir;
    CSystemClock clock;
    CStorage storage(CStoragePaths(dir.Path(), dir.Path()),
                     std::make_unique<CPosixFileWriter>(false));
    CMacroStore store(storage, clock);
    std::vector<int> used;
    for (int n = 0; n < 50; ++n) {
        store.Add("macro " + std::to_string(n));
        store.SaveEvents(static_cast<size_t>(n), Events(kMaxMacroEvents));
        used.push_back(n);
    }
    for (auto _ : state) {
        SMacroImage image = BuildMacroImage(store, used, 255 * kMacroMemoryUnit);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_ImageOfTheFullestListFromFiles)->Unit(benchmark::kMillisecond);

// The same list already in memory: sized and refused without reading anything.
void BM_ImageOfTheFullestListInMemory(benchmark::State& state) {
    const std::vector<std::vector<SMacroEvent>> macros(kMaxMacros, Events(kMaxMacroEvents));
    for (auto _ : state) {
        SMacroImage image = BuildMacroImage(macros, 255 * kMacroMemoryUnit);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_ImageOfTheFullestListInMemory)->Unit(benchmark::kMicrosecond);

// The encoding itself at its largest: 50 macros filling a 64 KiB image.
void BM_LargestImage(benchmark::State& state) {
    const std::vector<std::vector<SMacroEvent>> macros(50, Events(325));
    for (auto _ : state) {
        SMacroImage image = BuildMacroImage(macros, kMaxMacroImageSize);
        benchmark::DoNotOptimize(image.bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(MacroImageSize(macros)));
}
BENCHMARK(BM_LargestImage)->Unit(benchmark::kMicrosecond);

class CBenchBackend : public ICaptureBackend {
  public:
    bool InstallKeyboard() override { return true; }
    bool RemoveKeyboard() override { return true; }
    void InstallMouse(ECaptureMode) override {}
    void RemoveMouse() override {}
};

class CBenchTicks : public ITickSource {
  public:
    uint32_t TickCount() const override { return m_now += 3; }

  private:
    mutable uint32_t m_now = 0;
};

// 2000 captured key events (1000 presses and releases) appended to an empty list.
void BM_Record2000Events(benchmark::State& state) {
    const uint16_t keys[] = {KEY_A, KEY_S, KEY_D, KEY_F, KEY_RIGHTCTRL, KEY_KPENTER};
    std::vector<SKeyEvent> input;
    for (size_t i = 0; input.size() < kMaxMacroEvents; ++i) {
        const uint16_t code = keys[i % std::size(keys)];
        input.push_back(*TranslateLinuxKey(code, true));
        input.push_back(*TranslateLinuxKey(code, false));
    }
    CBenchBackend backend;
    CBenchTicks ticks;
    for (auto _ : state) {
        CCaptureController capture(backend);
        CMacroEventEditor editor(ticks);
        editor.StartRecording(capture);
        for (const SKeyEvent& event : input) {
            capture.OnKeyEvent(event);
        }
        editor.StopRecording(capture);
        if (editor.Events().size() != kMaxMacroEvents) {
            state.SkipWithError("not every event was recorded");
        }
        benchmark::DoNotOptimize(editor.Events().data());
    }
}
BENCHMARK(BM_Record2000Events)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
