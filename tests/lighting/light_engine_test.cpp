// The lighting engines against the simulator: the bytes that reach a device after a given
// number of passes, and the light threads' pace, start delay and stop.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lighting/light_engine.h"
#include "lighting/light_stream.h"
#include "manual_light_clock.h"
#include "platform/trace.h"
#include "protocol/command_channel.h"
#include "support/sim_bus.h"
#include "support/sim_frames.h"

namespace orvex {
namespace {

using namespace std::chrono_literals;

// Output positions of the keyboard that no key LED maps to.
constexpr std::array<size_t, 22> kDarkKeyboardPositions = {14,  18,  19,  20,  21,  79,  81,  82,
                                                           83,  87,  90,  101, 103, 105, 118, 120,
                                                           121, 122, 123, 124, 128, 131};

// Builds the bytes a device is expected to receive: three per position in red, green, blue order,
// with each position listed in dark sent as zeros. For example, Lit(2, {1, 2, 3}, {1}) gives {1,
// 2, 3, 0, 0, 0}.
std::vector<uint8_t> Lit(size_t positions, SRgb colour, std::vector<size_t> dark = {}) {
    std::vector<uint8_t> bytes;
    for (size_t p = 0; p < positions; ++p) {
        const bool off = std::find(dark.begin(), dark.end(), p) != dark.end();
        bytes.push_back(off ? 0 : colour.red);
        bytes.push_back(off ? 0 : colour.green);
        bytes.push_back(off ? 0 : colour.blue);
    }
    return bytes;
}

// Fills only the record fields the tests vary. Direction and multi-colour default to 0, and every
// other SLightRecord field keeps its default.
SLightRecord Record(uint8_t effect, uint8_t brightness, uint8_t speed, SRgb colour,
                    uint8_t direction = 0, uint8_t multi = 0) {
    SLightRecord r;
    r.effect = effect;
    r.brightness = brightness;
    r.speed = speed;
    r.direction = direction;
    r.multiColor = multi;
    r.red = colour.red;
    r.green = colour.green;
    r.blue = colour.blue;
    return r;
}

// One simulated device with an open channel and a stream that sends on request.
struct SSimTarget {
    // The device reference refers to a device the bus handed out, so the bus must outlive the
    // target. A failed open is recorded by EXPECT_TRUE but does not stop the test, so the checks
    // that follow report it too.
    SSimTarget(test::CSimBus& bus, const char* model)
        : device(bus.Plug(model)), channel(bus.Backend()) {
        EXPECT_TRUE(channel.OpenTransport(device.CommandPath()));
    }
    sim::CSimDevice& device;
    CCommandChannel channel;
};

// One row of the golden table. make builds a fresh engine for each run, record is applied before
// any pass, and expected is the whole output frame after passes calls to Pass.
struct SGoldenCase {
    const char* name;
    const char* model;
    std::function<std::unique_ptr<CLightEngine>()> make;
    SLightRecord record;
    int passes;  // the effect steps at the last of them
    std::vector<uint8_t> expected;
};

TEST(LightEngine, FramesReachTheDeviceAsTheEffectStepsAfterItsTicks) {
    // The engine lambdas capture this timing by reference. They are called only inside the loop
    // below, while the timing is still alive.
    const SLightThreadTiming timing{};
    const std::vector<SGoldenCase> cases = {
        // Colour cycle at speed 2 steps every 5th pass to hue 1 = (255, 3, 0); level 0 gives
        // 255 × 30 / 256 = 29 and 3 × 30 / 256 = 0. Position 0 carries the keys without one.
        {"keyboard colour cycle", "keyboard",
         [&] { return std::make_unique<CKeyboardLightEngine>(timing); }, Record(7, 0, 2, {1, 2, 3}),
         5, Lit(132, {29, 0, 0}, {kDarkKeyboardPositions.begin(), kDarkKeyboardPositions.end()})},
        // Static at speed 2 (14 ticks), level 2 (175): 255 → 174, 128 → 87. Positions 12, 24
        // and 25 take no entry.
        {"mouse static", "mouse", [&] { return std::make_unique<CMouseLightEngine>(timing); },
         Record(3, 2, 2, {255, 128, 0}), 14, Lit(26, {174, 87, 0}, {12, 24, 25})},
        // Static at speed 0 (21 ticks); only 8 of the 15 entries are sent.
        {"mouse pad static", "mousepad",
         [&] { return std::make_unique<CMousePadLightEngine>(timing); },
         Record(1, 3, 0, {10, 20, 30}), 21, Lit(8, {9, 19, 29})},
        // Colour cycle with the direction flag clear steps backwards from hue 0 to 191, red.
        {"hub colour cycle backwards", "hub",
         [&] { return std::make_unique<CHubLightEngine>(timing); }, Record(4, 3, 0, {0, 0, 0}, 0),
         21, Lit(12, {254, 0, 0})},
        // A mouse device object with 19 LEDs: static at speed 1 (14 ticks).
        {"mouse object static", "rx520",
         [&] { return std::make_unique<CObjectLightEngine>(EObjectFamily::Mouse, 19, timing); },
         Record(3, 3, 1, {0, 255, 0}), 14, Lit(19, {0, 254, 0})},
        // The mouse pad object's colour cycle steps by 2, forward: hue 2 = (255, 5, 0).
        {"mouse pad object colour cycle", "mousepad",
         [&] { return std::make_unique<CObjectLightEngine>(EObjectFamily::MousePad, 15, timing); },
         Record(4, 3, 2, {0, 0, 0}, 1), 7, Lit(15, {254, 4, 0})},
    };
    // Each case gets its own bus and device, so the frame counters checked at the end start from
    // zero.
    for (const SGoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::CSimBus bus;
        SSimTarget target(bus, c.model);
        const std::unique_ptr<CLightEngine> engine = c.make();
        // The simulator is given the engine's own output length to measure frames against, which
        // the complete and partial frame counts below rely on.
        target.device.SetLightFrameSize(engine->OutputSize());
        engine->SetRecord(c.record);
        CChannelLightSink sink(target.channel);
        CLightStream stream(*engine, sink);
        stream.SetArmed(true);

        // Each pass moves the time on by 5 ms. Only passes - 1 passes run here, one short of the
        // step, so the first frame must still be all zeros of the expected length. For the mouse
        // static case that is 13 passes, ending at 65 ms.
        uint32_t now = 0;
        for (int pass = 1; pass < c.passes; ++pass) {
            engine->Pass(now += 5);
        }
        ASSERT_EQ(stream.SendOnce(), kResultOk);
        EXPECT_EQ(target.device.LastLightFrame(), std::vector<uint8_t>(c.expected.size(), 0))
            << "stepped before its tick value";

        // This last pass, at 5 × passes ms (70 ms for the mouse static case), is the one that
        // steps the effect, so the frame sent next must equal the golden bytes.
        engine->Pass(now += 5);
        ASSERT_EQ(stream.SendOnce(), kResultOk);
        EXPECT_EQ(target.device.LastLightFrame(), c.expected);
        // Both sends must arrive as whole frames. The command heads must match two frames, each
        // cut by test::Chunked with 18 and the frame length.
        EXPECT_EQ(target.device.CompleteLightFrames(), 2u);
        EXPECT_EQ(target.device.PartialLightFrames(), 0u);
        EXPECT_EQ(test::Heads(target.device),
                  test::Join({test::Chunked(18, static_cast<int>(c.expected.size()), 0),
                              test::Chunked(18, static_cast<int>(c.expected.size()), 0)}));
    }
}

TEST(LightEngine, TheMouseIndicatorEntryShowsTheGameModeColourAtTheRecordsBrightness) {
    CMouseLightEngine engine(SLightThreadTiming{});
    engine.SetRecord(Record(8, 1, 0, {255, 255, 255}));  // off, level 1 (100)
    // The indicator shows even with the effect off. Blue 255 at level 1 scales to 255 × 100 / 256
    // = 99 at position 19, and every other position of the 26 stays dark.
    engine.SetIndicator(SRgb{0, 0, 255});
    engine.Pass(0);
    std::array<uint8_t, kMaxLightOutput> out{};
    ASSERT_EQ(engine.Encode(out), 78u);
    for (size_t p = 0; p < 26; ++p) {
        const SRgb expected = p == 19 ? SRgb{0, 0, 99} : SRgb{};
        EXPECT_EQ((SRgb{out[3 * p], out[3 * p + 1], out[3 * p + 2]}), expected) << p;
    }
    // Clearing the indicator needs no further pass: the next Encode already writes position 19's
    // blue byte, at index 3 × 19 + 2, as zero.
    engine.SetIndicator(std::nullopt);
    ASSERT_EQ(engine.Encode(out), 78u);
    EXPECT_EQ(out[57 + 2], 0);
}

// Each kind is given an effect number it has no built-in drawing for. With no animation hook,
// every LED it reports must be dark; once a hook plays, the hook draws instead.
TEST(LightEngine, AnEffectAboveTheBuiltInOnesWithNothingToPlayGoesDark) {
    struct SCase {
        const char* name;
        std::function<std::unique_ptr<CLightEngine>()> make;
        SLightRecord lit;
        uint8_t custom;
    };
    const std::vector<SCase> cases = {
        {"keyboard", [] { return std::make_unique<CKeyboardLightEngine>(SLightThreadTiming{}); },
         Record(1, 3, 2, {255, 0, 0}), 14},
        {"mouse", [] { return std::make_unique<CMouseLightEngine>(SLightThreadTiming{}); },
         Record(3, 3, 2, {255, 0, 0}), 9},
        {"hub", [] { return std::make_unique<CHubLightEngine>(SLightThreadTiming{}); },
         Record(1, 3, 2, {255, 0, 0}), 200},
        {"keyboard object",
         [] {
             return std::make_unique<CObjectLightEngine>(EObjectFamily::Keyboard, 126,
                                                         SLightThreadTiming{});
         },
         Record(1, 3, 2, {255, 0, 0}), 3},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto engine = c.make();
        engine->SetRecord(c.lit);
        // Thirty passes at time 0 let the static effect step on each engine, which the red check
        // below confirms before the effect is switched.
        for (int i = 0; i < 30; ++i) {
            engine->Pass(0);
        }
        std::array<SLed, kMaxLightLeds> frame{};
        engine->Snapshot(frame);
        ASSERT_EQ(frame[0].red, 255);

        // A single pass after switching to the custom effect must blank every one of the count
        // LEDs that Snapshot reports.
        SLightRecord custom = c.lit;
        custom.effect = c.custom;
        engine->SetRecord(custom);
        engine->Pass(0);
        const size_t count = engine->Snapshot(frame);
        EXPECT_TRUE(std::all_of(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(count),
                                [](const SLed& led) { return led == SLed{}; }));

        // An animation that plays draws instead, and the overlay goes on top of it.
        SLightHooks hooks;
        // The hook paints every LED with the record's effect number as blue, so the check below
        // shows it received the custom record. It returns true to report that it drew.
        hooks.animation = [](std::span<SLed> f, const SLightRecord& r, uint32_t) {
            std::fill(f.begin(), f.end(), SLed{0, 0, r.effect, 255});
            return true;
        };
        // The overlay runs after the animation, so entry 0 shows the overlay while entry 1 keeps
        // the animation's colour.
        hooks.overlay = [](std::span<SLed> f, uint32_t) { f[0] = SLed{1, 1, 1, 1}; };
        engine->SetHooks(hooks);
        engine->Pass(0);
        engine->Snapshot(frame);
        EXPECT_EQ(frame[0], (SLed{1, 1, 1, 1}));
        EXPECT_EQ(frame[1], (SLed{0, 0, c.custom, 255}));
    }
}

TEST(LightEngine, KeyEventsReachTheKeyboardStateOnlyForKeysOfTheFrame) {
    CKeyboardLightEngine engine(SLightThreadTiming{});
    std::vector<std::pair<int, bool>> seen;
    engine.SetKeyHandler(
        [&](SKeyboardLight&, uint8_t led, bool pressed) { seen.emplace_back(led, pressed); });
    // Only 0 and 125 fall inside the keyboard's key range, so -1, 126, 255 and 1000 must never
    // reach the handler. A release passes through like a press, in call order.
    for (const int led : {-1, 0, 125, 126, 255, 1000}) {
        engine.OnKeyEvent(led, true);
    }
    engine.OnKeyEvent(3, false);
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{0, true}, {125, true}, {3, false}}));
}

TEST(LightEngine, ChangingTheEffectRestartsTheKeyboardPhaseButNotTheOtherKinds) {
    CKeyboardLightEngine keyboard(SLightThreadTiming{});
    CHubLightEngine hub(SLightThreadTiming{});
    std::vector<uint8_t> changes;
    SLightHooks hooks;
    hooks.effectChanged = [&](uint8_t effect) { changes.push_back(effect); };
    keyboard.SetHooks(hooks);
    keyboard.SetRecord(Record(0, 3, 2, {255, 0, 0}, 1));
    hub.SetRecord(Record(0, 3, 2, {255, 0, 0}, 1));
    // Breathing at speed 2 steps every 5th pass on the keyboard, every 7th on the hub.
    for (int i = 0; i < 15; ++i) {
        keyboard.Pass(0);
    }
    for (int i = 0; i < 21; ++i) {
        hub.Pass(0);
    }
    // Fifteen keyboard passes at period 5 and twenty-one hub passes at period 7 each make three
    // steps, so both phases stand at 3 before the change.
    EXPECT_EQ(keyboard.State().state.phase, 3);
    EXPECT_EQ(hub.State().state.phase, 3);
    // The keyboard switches to effect 11 and the hub to effect 2. After one pass, only the
    // keyboard's phase has restarted at 0.
    keyboard.SetRecord(Record(11, 3, 2, {255, 0, 0}, 1));
    hub.SetRecord(Record(2, 3, 2, {255, 0, 0}, 1));
    keyboard.Pass(0);
    hub.Pass(0);
    EXPECT_EQ(keyboard.State().state.phase, 0);
    EXPECT_EQ(hub.State().state.phase, 3);
    // Only the keyboard has the hook, so the changes seen are its first effect 0 and its switch to
    // 11.
    EXPECT_EQ(changes, (std::vector<uint8_t>{0, 11}));
}

// ---- passes on demand -----------------------------------------------------------------------

std::unique_ptr<CLightEngine> MakeKindEngine(ELightKind kind) {
    // Each kind gets its own engine class, built with that kind's timing. A value outside the five
    // listed kinds yields nullptr.
    switch (kind) {
        case ELightKind::Keyboard:
            return std::make_unique<CKeyboardLightEngine>(KindThreadTiming(kind));
        case ELightKind::Mouse:
            return std::make_unique<CMouseLightEngine>(KindThreadTiming(kind));
        case ELightKind::MousePad:
            return std::make_unique<CMousePadLightEngine>(KindThreadTiming(kind));
        case ELightKind::Hub:
            return std::make_unique<CHubLightEngine>(KindThreadTiming(kind));
        case ELightKind::Headset:
            return std::make_unique<CHeadsetLightEngine>(KindThreadTiming(kind));
    }
    return nullptr;
}

TEST(LightPasses, PassesFollowTheKindsPaceAfterTheStartDelayAndOnlyWhileConnected) {
    struct SCase {
        ELightKind kind;
        uint64_t passesIn100Ms;
    };
    // Twenty passes in 100 ms is a 5 ms period on the keyboard; fifty is a 2 ms period on the
    // others.
    for (const SCase& c : {SCase{ELightKind::Keyboard, 20}, SCase{ELightKind::Mouse, 50},
                           SCase{ELightKind::Hub, 50}, SCase{ELightKind::Headset, 50}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        test::CManualLightClock clock;
        std::unique_ptr<CLightEngine> engine = MakeKindEngine(c.kind);
        std::array<uint8_t, kMaxLightOutput> out{};
        engine->SetConnected(true);
        ASSERT_TRUE(engine->Start(clock));
        // No pass is owed during the first 3000 ms after Start, even though the engine is
        // connected.
        ASSERT_TRUE(clock.Advance(3000ms, 0));
        engine->Encode(out);
        EXPECT_EQ(engine->PassCount(), 0u);
        ASSERT_TRUE(clock.Advance(100ms, 0));
        // After the delay, 100 ms more gives exactly the kind's batch, for example 20 passes on
        // the keyboard.
        engine->Encode(out);
        EXPECT_EQ(engine->PassCount(), c.passesIn100Ms);

        // Absent: nothing is owed, however long; back: passes resume one period later.
        engine->SetConnected(false);
        ASSERT_TRUE(clock.Advance(500ms, 0));
        engine->Encode(out);
        EXPECT_EQ(engine->PassCount(), c.passesIn100Ms);
        engine->SetConnected(true);
        ASSERT_TRUE(clock.Advance(100ms, 0));
        engine->Encode(out);
        // Reconnecting adds one more full batch, so the keyboard ends at 40 passes and the others
        // at 100.
        EXPECT_EQ(engine->PassCount(), 2 * c.passesIn100Ms);
        engine->Stop();
    }
}

// The same effect state whether passes run at the kind's pace (as a thread that passes every
// period would run them) or are caught up when a stream takes a frame every 5 ms, or once
// after ten seconds.
TEST(LightPasses, AnEffectRunsAsFastOnDemandAsAtTheKindsPassPace) {
    constexpr uint32_t kStart = 3000;
    constexpr uint32_t kEnd = kStart + 10000;
    for (const ELightKind kind : {ELightKind::Keyboard, ELightKind::Mouse, ELightKind::MousePad,
                                  ELightKind::Hub, ELightKind::Headset}) {
        for (const uint8_t effect : {0, 1, 2, 3, 4, 5}) {
            SCOPED_TRACE(testing::Message()
                         << static_cast<int>(kind) << " effect " << static_cast<int>(effect));
            SLightRecord record;
            record.effect = effect;
            record.brightness = 3;
            record.speed = 1;
            record.multiColor = 1;
            record.red = 200;
            record.green = 40;
            record.blue = 90;
            // The pass period from the kind's timing drives the reference engine directly.
            const uint32_t period = KindThreadTiming(kind).PassPeriodMs();

            std::unique_ptr<CLightEngine> paced = MakeKindEngine(kind);
            paced->SetRecord(record);
            // The reference engine makes its first pass one period after the 3000 ms start delay
            // and its last at 13000 ms, for example 2000 passes at a 5 ms period.
            for (uint32_t t = kStart + period; t <= kEnd; t += period) {
                paced->Pass(t);
            }

            test::CManualLightClock streamClock;
            std::unique_ptr<CLightEngine> streamed = MakeKindEngine(kind);
            streamed->SetRecord(record);
            streamed->SetConnected(true);
            ASSERT_TRUE(streamed->Start(streamClock));
            std::array<uint8_t, kMaxLightOutput> out{};
            // 2600 advances of 5 ms reach 13000 ms, with a frame taken after each one.
            for (uint32_t t = 0; t < kEnd; t += 5) {
                ASSERT_TRUE(streamClock.Advance(5ms, 0));
                streamed->Encode(out);
            }

            test::CManualLightClock onceClock;
            std::unique_ptr<CLightEngine> once = MakeKindEngine(kind);
            once->SetRecord(record);
            once->SetConnected(true);
            ASSERT_TRUE(once->Start(onceClock));
            // The third engine jumps straight to 13000 ms and takes no frame before its snapshot.
            ASSERT_TRUE(onceClock.Advance(std::chrono::milliseconds(kEnd), 0));

            std::array<SLed, kMaxLightLeds> expected{};
            std::array<SLed, kMaxLightLeds> actual{};
            const size_t count = paced->Snapshot(expected);
            for (CLightEngine* engine : {streamed.get(), once.get()}) {
                // Both engines must report the same LED count and pass count as the reference and
                // match it LED by LED in colour and brightness.
                ASSERT_EQ(engine->Snapshot(actual), count);
                EXPECT_EQ(engine->PassCount(), paced->PassCount());
                for (size_t i = 0; i < count; ++i) {
                    ASSERT_EQ(actual[i].red, expected[i].red) << i;
                    ASSERT_EQ(actual[i].green, expected[i].green) << i;
                    ASSERT_EQ(actual[i].blue, expected[i].blue) << i;
                    ASSERT_EQ(actual[i].brightness, expected[i].brightness) << i;
                }
            }
        }
    }
}

TEST(LightPasses, AStopDuringTheStartDelayWritesTheExitLineOnce) {
    struct SCase {
        SLightThreadTiming timing;
        const char* exitLine;
    };
    // Each timing carries its own exit line, which the trace must show exactly once.
    const std::vector<SCase> cases = {
        {KindThreadTiming(ELightKind::Keyboard), "键盘灯光线程设定退出"},
        {KindThreadTiming(ELightKind::Mouse), "鼠标灯光线程设定退出"},
        {KindThreadTiming(ELightKind::MousePad), "鼠标垫灯光线程设定退出"},
        {KindThreadTiming(ELightKind::Hub), "HUB灯光线程设定退出"},
        {KindThreadTiming(ELightKind::Headset), "HeadSet灯光线程设定退出"},
        {PadObjectThreadTiming(), "硬板鼠标垫灯光线程设定退出"},
        {ObjectThreadTiming(), "MS灯光线程设定退出"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.exitLine);
        CTraceCapture trace;
        test::CManualLightClock clock;
        // The engine class is the same in every row; only the timing decides the exit line.
        CObjectLightEngine engine(EObjectFamily::Mouse, 1, c.timing);
        engine.SetConnected(true);
        ASSERT_TRUE(engine.Start(clock));
        EXPECT_TRUE(engine.IsRunning());
        // The second Stop must not write the line again.
        engine.Stop();
        engine.Stop();
        EXPECT_FALSE(engine.IsRunning());
        // Advancing 5000 ms, past the start delay, must bring no pass once the engine is stopped.
        ASSERT_TRUE(clock.Advance(5000ms, 0));
        std::array<uint8_t, kMaxLightOutput> out{};
        engine.Encode(out);
        EXPECT_EQ(engine.PassCount(), 0u) << "a stopped engine owes no pass";
        const auto lines = trace.Lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(c.exitLine)), 1);
    }
}

TEST(LightPasses, AnEngineStartedAgainCountsItsStartDelayAfresh) {
    test::CManualLightClock clock;
    CHubLightEngine engine(KindThreadTiming(ELightKind::Hub));
    std::array<uint8_t, kMaxLightOutput> out{};
    ASSERT_TRUE(engine.Start(clock));
    // Start on an engine that is already running returns false.
    EXPECT_FALSE(engine.Start(clock));
    // The 3050 ms pass without a connection, so no pass is owed even after the delay.
    ASSERT_TRUE(clock.Advance(3050ms, 0));  // not connected
    engine.Encode(out);
    engine.Stop();
    EXPECT_EQ(engine.PassCount(), 0u);

    engine.SetConnected(true);
    // The delay counts from this second Start. Advancing 3010 ms leaves only 10 ms of 2 ms
    // periods, giving 5 passes, rather than the 1530 that 3060 ms past the first start's delay
    // would give.
    ASSERT_TRUE(engine.Start(clock));
    ASSERT_TRUE(clock.Advance(3010ms, 0));
    engine.Encode(out);
    EXPECT_EQ(engine.PassCount(), 5u);
    engine.Stop();
}

}  // namespace
}  // namespace orvex
