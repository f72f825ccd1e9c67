// One pass of the keyboard's key-matrix effects, of the per-key light list and of the animation
// player. Each benchmark reports "allocs/pass": heap allocations counted by the replaced global
// operator new, which must stay 0.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "lighting/keyboard_effects.h"
#include "lighting/light_animation.h"
#include "lighting/light_effects.h"
#include "lighting/light_list.h"

namespace {
std::atomic<size_t> g_allocations{0};
}  // namespace

// GCC sees malloc behind operator new and free behind operator delete and calls them a
// mismatch, though both sides are replaced together here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace orvex {
namespace {

// Counts allocations over the timed loop only.
class CAllocationCount {
  public:
    CAllocationCount() : m_start(g_allocations.load()) {}
    void Report(benchmark::State& state) const {
        const size_t passes = static_cast<size_t>(state.iterations());
        state.counters["allocs/pass"] =
            passes == 0
                ? 0.0
                : static_cast<double>(g_allocations.load() - m_start) / static_cast<double>(passes);
    }

  private:
    size_t m_start;
};

SLightRecord Record(uint8_t effect, bool multi) {
    SLightRecord r;
    r.effect = effect;
    r.brightness = 3;
    r.speed = 2;
    r.multiColor = multi ? 1 : 0;
    r.red = 255;
    r.green = 60;
    return r;
}

// One step of a key-matrix effect with key presses spread over the run, so that the ripple
// and the glow have work to do.
void BM_KeyMatrixStep(benchmark::State& state) {
    const auto effect = static_cast<uint8_t>(state.range(0));
    const SLightRecord record = Record(effect, state.range(1) != 0);
    SKeyboardLight light;
    SelectKeyboardEffect(light, effect);
    uint32_t pass = 0;
    const CAllocationCount count;
    for (auto _ : state) {
        if (pass % 16 == 0) {
            const auto key = static_cast<uint8_t>((pass / 16 * 37) % kKeyboardKeys);
            OnKeyboardKeyEvent(light, effect, key, (pass / 16) % 2 == 0);
        }
        StepEffect(light, record, pass++);
        benchmark::DoNotOptimize(light.frame.data());
    }
    count.Report(state);
}
BENCHMARK(BM_KeyMatrixStep)
    ->ArgNames({"effect", "multi"})
    ->ArgsProduct({{kEffectRipple, kEffectSweep, kEffectColumnWave, kEffectReactiveGlow,
                    kEffectKeyHueCycle, kEffectEndlessRipple, kEffectShow},
                   {0, 1}});

// The heaviest keyboard pass: a ripple step with the full per-key list drawn over it.
void BM_KeyboardPassWithLightList(benchmark::State& state) {
    const SLightRecord record = Record(kEffectRipple, true);
    SKeyboardLight light;
    SelectKeyboardEffect(light, kEffectRipple);
    CLightList list(ELightListKind::Keyboard);
    std::vector<SLightListEntry> entries(kKeyboardKeys);
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].present = true;
        entries[i].mode = static_cast<uint8_t>(i % 6);
        entries[i].brightness = 3;
        entries[i].multiColor = static_cast<uint8_t>(i % 2);
    }
    list.Rebuild(entries);
    uint32_t pass = 0;
    const CAllocationCount count;
    for (auto _ : state) {
        if (pass % 8 == 0) {
            const auto key = static_cast<uint8_t>((pass / 8 * 29) % kKeyboardKeys);
            OnKeyboardKeyEvent(light, kEffectRipple, key, true);
            list.OnKeyEvent(key, (pass / 8) % 2 == 0);
        }
        StepEffect(light, record, pass);
        DrawLightList(light.frame, list, pass * 5);
        ++pass;
        benchmark::DoNotOptimize(light.frame.data());
    }
    count.Report(state);
}
BENCHMARK(BM_KeyboardPassWithLightList);

// The animation player over a 200-frame animation whose frames go through every keyboard mode
// and change every few passes.
void BM_AnimationPlayerPass(benchmark::State& state) {
    CAnimationSlot slot;
    std::vector<SLightFrame> frames(200);
    for (size_t i = 0; i < frames.size(); ++i) {
        frames[i] = NewAnimationFrame();
        frames[i].mode = static_cast<uint8_t>(i % 7);
        frames[i].multiColor = static_cast<uint8_t>(i % 2);
        frames[i].time = 20;
    }
    slot.Install(std::move(frames));
    CLightAnimationPlayer player(EPlayerKind::Keyboard, slot);
    std::array<SLed, kKeyboardLeds> frame{};
    const SLightRecord own = Record(14, true);
    uint32_t now = 0;
    player.Pass(frame, own, now);  // takes the installed frames
    const CAllocationCount count;
    for (auto _ : state) {
        now += 4;
        benchmark::DoNotOptimize(player.Pass(frame, own, now));
    }
    count.Report(state);
}
BENCHMARK(BM_AnimationPlayerPass);

}  // namespace
}  // namespace orvex

BENCHMARK_MAIN();
