// One pass of every light engine: every kind, every built-in effect, every speed level, with
// the heap allocations made during the passes counted (the goal is none).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "lighting/light_engine.h"

namespace {

std::atomic<uint64_t> g_allocations{0};

}  // namespace

// Every allocation of the program is counted; the passes must not add any. Not inlined, so
// that the compiler sees a matching pair rather than malloc against a new-expression.
__attribute__((noinline)) void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace orvex;

// Engines as the benchmark arguments number them: the five main-window kinds, then the
// device objects of the keyboard (126 LEDs), mouse (19) and mouse pad (15) families.
constexpr int kEngineCount = 8;

std::unique_ptr<CLightEngine> MakeEngine(int index) {
    const SLightThreadTiming timing{};
    switch (index) {
        case 0:
            return std::make_unique<CKeyboardLightEngine>(timing);
        case 1:
            return std::make_unique<CMouseLightEngine>(timing);
        case 2:
            return std::make_unique<CMousePadLightEngine>(timing);
        case 3:
            return std::make_unique<CHubLightEngine>(timing);
        case 4:
            return std::make_unique<CHeadsetLightEngine>(timing);
        case 5:
            return std::make_unique<CObjectLightEngine>(EObjectFamily::Keyboard, 126, timing);
        case 6:
            return std::make_unique<CObjectLightEngine>(EObjectFamily::Mouse, 19, timing);
        default:
            return std::make_unique<CObjectLightEngine>(EObjectFamily::MousePad, 15, timing);
    }
}

const char* EngineName(int index) {
    constexpr const char* kNames[kEngineCount] = {
        "keyboard", "mouse",           "mousepad",     "hub",
        "headset",  "object-keyboard", "object-mouse", "object-mousepad"};
    return kNames[index];
}

int EffectCount(int index) {
    constexpr ELightKind kKinds[] = {ELightKind::Keyboard, ELightKind::Mouse, ELightKind::MousePad,
                                     ELightKind::Hub, ELightKind::Headset};
    if (index < 5) {
        return BuiltInEffectCount(kKinds[index]);
    }
    return index == 5 ? 14 : index == 6 ? 9 : 6;
}

void BM_EnginePass(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    const auto engine = MakeEngine(index);
    SLightRecord record;
    record.effect = static_cast<uint8_t>(state.range(1));
    record.speed = static_cast<uint8_t>(state.range(2));
    record.brightness = 3;
    record.multiColor = 1;
    record.direction = 1;
    record.red = 10;
    record.green = 200;
    record.blue = 90;
    engine->SetRecord(record);
    uint32_t now = 0;
    engine->Pass(now);  // the first pass notes the effect
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        engine->Pass(now += 2);
    }
    const uint64_t allocations = g_allocations.load() - before;
    state.counters["allocs_per_op"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.SetLabel(EngineName(index));
}

void EngineArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"engine", "effect", "speed"});
    for (int engine = 0; engine < kEngineCount; ++engine) {
        for (int effect = 0; effect < EffectCount(engine); ++effect) {
            for (int speed = 0; speed < 3; ++speed) {
                b->Args({engine, effect, speed});
            }
        }
    }
}
BENCHMARK(BM_EnginePass)->Apply(EngineArguments);

// The encoding of the current frame, as a stream does it before every send.
void BM_EngineEncode(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    const auto engine = MakeEngine(index);
    std::array<uint8_t, kMaxLightOutput> out{};
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine->Encode(out));
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_op"] = benchmark::Counter(
        static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
    state.SetLabel(EngineName(index));
}
BENCHMARK(BM_EngineEncode)->DenseRange(0, kEngineCount - 1);

}  // namespace

BENCHMARK_MAIN();
