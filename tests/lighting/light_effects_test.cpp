/*
 * Covers the built-in light effects for mouse, mouse pad, hub, headset and keyboard, plus the
 * nine-byte light record and the DirectedStep wrap rule. Each light struct holds an LED frame and
 * a state (phase, hue, toggle time and similar), and StepEffect advances one step per call.
 * RunPass counts passes and calls a step only when the count reaches the effect's ticks, then
 * resets the count. Flash effects compare the time argument with the last toggle, so their steps
 * are driven by nowMs. Several cases pin whole frames as golden bytes through the Encode*Frame
 * functions.
 */
#include "lighting/light_effects.h"
#include "lighting/light_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace orvex {
namespace {

// The two flags become 0 or 1, and the colour defaults to all zero.
SLightRecord Record(uint8_t effect, uint8_t brightness, uint8_t speed, bool direction, bool multi,
                    SRgb colour = {}) {
    SLightRecord r;
    r.effect = effect;
    r.brightness = brightness;
    r.speed = speed;
    r.direction = direction ? 1 : 0;
    r.multiColor = multi ? 1 : 0;
    r.red = colour.red;
    r.green = colour.green;
    r.blue = colour.blue;
    return r;
}

// Calls StepEffect directly, bypassing RunPass's tick count, so each iteration is one effect step
// at the same time.
template <class TLight>
void Steps(TLight& light, const SLightRecord& record, int count, uint32_t nowMs = 0) {
    for (int i = 0; i < count; ++i) {
        StepEffect(light, record, nowMs);
    }
}

// Reads the first LED of each group, giving one brightness per group.
std::vector<uint8_t> MouseGroupBrightness(const SMouseLight& light) {
    std::vector<uint8_t> out;
    for (const auto& group : kMouseGroups) {
        out.push_back(light.frame[group[0]].brightness);
    }
    return out;
}

TEST(LightRecord, NineBytesAndSetting) {
    const std::array<uint8_t, 9> bytes = {2, 7, 3, 1, 1, 1, 10, 20, 30};
    const SLightRecord record = LightRecordFromBytes(bytes);
    EXPECT_EQ(LightRecordBytes(record), bytes);

    SLightSetting setting;
    setting.effect = 7;
    setting.brightness = 3;
    setting.speed = 1;
    setting.multiColor = 1;
    setting.red = 10;
    setting.green = 20;
    setting.blue = 30;
    // Only the slot differs, because MakeLightRecord leaves it at 0.
    SLightRecord expected = record;
    expected.slot = 0;
    EXPECT_EQ(MakeLightRecord(setting, true), expected);
}

struct SStepCase {
    uint8_t p;
    uint8_t step;
    unsigned limit;
    bool forward;
    uint8_t next;
};

TEST(LightEffects, DirectedStepWrapsOnBytes) {
    // Forward, any result at or past the limit becomes 0. Backward, a byte that wraps below 0 or
    // lands at or past the limit becomes limit minus step: 1 - 2 wraps to 255 and becomes 190, and
    // 200 - 1 gives 199, which becomes 191.
    const SStepCase cases[] = {
        {0, 1, 128, true, 1},    {127, 1, 128, true, 0},    {0, 1, 128, false, 127},
        {5, 1, 128, false, 4},   {124, 4, 128, true, 0},    {0, 4, 128, false, 124},
        {1, 2, 192, false, 190}, {191, 1, 192, true, 0},    {94, 2, 96, true, 0},
        {200, 1, 192, true, 0},  {200, 1, 192, false, 191},
    };
    for (const SStepCase& c : cases) {
        EXPECT_EQ(DirectedStep(c.p, c.step, c.limit, c.forward), c.next)
            << int{c.p} << (c.forward ? " + " : " - ") << int{c.step} << " below " << c.limit;
    }
}

TEST(LightEffects, PassStepsWhenTheCountReachesTheTicks) {
    SHubLight hub;
    const SLightRecord statics = Record(1, 3, 0, false, false, {1, 2, 3});
    // Static at speed 0 on the hub needs 21 passes: the first twenty only count.
    for (int pass = 1; pass < 21; ++pass) {
        EXPECT_FALSE(RunPass(hub, statics, 0)) << pass;
    }
    EXPECT_TRUE(RunPass(hub, statics, 0));
    EXPECT_EQ(hub.frame[11], (SLed{1, 2, 3, 255}));
    EXPECT_EQ(hub.ticks, 0);
}

TEST(LightEffects, PassStepsAtOnceWhenTheCountIsAlreadyPastTheTicks) {
    SHubLight hub;
    const SLightRecord custom = Record(6, 3, 0, false, false);
    for (int pass = 0; pass < 50; ++pass) {
        EXPECT_FALSE(RunPass(hub, custom, 0));
    }
    // The count built up under effect 6 already exceeds static's ticks at speed 2, so the first
    // pass after the switch steps.
    const SLightRecord fast = Record(1, 3, 2, false, false, {9, 9, 9});
    EXPECT_TRUE(RunPass(hub, fast, 0));
}

TEST(LightEffects, TickValueZeroStepsOnEveryPass) {
    SHeadsetLight headset;
    headset.frame[0] = {1, 1, 1, 1};
    const SLightRecord off = Record(4, 3, 1, false, false);
    // Effect 4 at speed 1 has a tick value of zero on the headset, so each of the three passes
    // steps, and stepping clears LED 0.
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_TRUE(RunPass(headset, off, 0));
    }
    EXPECT_EQ(headset.frame[0], SLed{});
}

TEST(LightEffects, CustomAnimationIdLeavesFrameAlone) {
    SMouseLight mouse;
    mouse.frame.fill({5, 6, 7, 8});
    const SLightRecord custom = Record(9, 3, 0, false, false);
    StepEffect(mouse, custom, 0);
    for (const SLed& led : mouse.frame) {
        EXPECT_EQ(led, (SLed{5, 6, 7, 8}));
    }
}

TEST(LightEffects, OutOfRangeBrightnessDrawsAtLevelZero) {
    SMousePadLight pad;
    StepEffect(pad, Record(1, 9, 0, false, false, {255, 0, 0}), 0);
    // Level 0 shows as brightness 30, as in the keyboard static case below.
    EXPECT_EQ(pad.frame[0], (SLed{255, 0, 0, 30}));
}

TEST(LightEffects, MouseGroupWaveFixedColourWrapsTheWaveIndex) {
    SMouseLight mouse;
    // Direction set, speed 2 and brightness 3; each StepEffect call is one step.
    const SLightRecord wave = Record(0, 3, 2, true, false, {200, 100, 50});
    StepEffect(mouse, wave, 0);
    EXPECT_EQ(MouseGroupBrightness(mouse),
              (std::vector<uint8_t>{60, 103, 157, 219, 226, 163, 108, 64, 29}));
    // 92 + 2 + 10 passes the end of the curve and continues at 8.
    StepEffect(mouse, wave, 0);
    EXPECT_EQ(MouseGroupBrightness(mouse),
              (std::vector<uint8_t>{44, 84, 133, 193, 254, 187, 128, 80, 41}));
    EXPECT_EQ(mouse.frame[17], (SLed{200, 100, 50, 84}));  // group 1 is drawn after group 0
    EXPECT_EQ(mouse.state.phase, 88);
}

TEST(LightEffects, MouseGroupWaveMultiColourGolden) {
    SMouseLight mouse;
    const SLightRecord wave = Record(0, 0, 2, true, true);
    Steps(mouse, wave, 2);
    // Second step starts from 2 + 9 × 14 = 128, moved on by 2.
    const auto out = EncodeMouseFrame(mouse.frame, std::nullopt, 0);
    const std::array<uint8_t, 78> golden = {
        0,  0,  29, 9,  0, 29, 28, 0,  29, 29, 0,  12, 29, 0,  1,  29, 3, 0,  29, 16,
        0,  22, 29, 0,  6, 29, 0,  6,  29, 0,  6,  29, 0,  22, 29, 0,  0, 0,  0,  29,
        3,  0,  29, 0,  1, 29, 0,  12, 28, 0,  29, 9,  0,  29, 22, 29, 0, 29, 16, 0,
        29, 3,  0,  29, 0, 1,  29, 0,  12, 28, 0,  29, 0,  0,  0,  0,  0, 0};
    EXPECT_EQ(out, golden);
    // The arithmetic gives (130 + 126) mod 192 = 64, where 126 equals 9 × 14.
    EXPECT_EQ(mouse.state.hue, (130 + 126) % 192);
}

TEST(LightEffects, MouseRunningLightRunsAcrossTheGroups) {
    SMouseLight mouse;
    const SLightRecord running = Record(4, 3, 0, false, false, {255, 255, 255});
    StepEffect(mouse, running, 0);
    EXPECT_EQ(MouseGroupBrightness(mouse), (std::vector<uint8_t>{239, 0, 0, 0, 0, 0, 0, 0, 0}));
    Steps(mouse, running, 2);
    // The newest group shows 239 and each older one 15 less, leaving a fading tail.
    EXPECT_EQ(MouseGroupBrightness(mouse), (std::vector<uint8_t>{209, 224, 239, 0, 0, 0, 0, 0, 0}));
    // Once round the ring of 23 the mark is back at group 0.
    Steps(mouse, running, 20);
    // In total 1 + 2 + 20 = 23 steps bring the single set bit back to bit 0.
    EXPECT_EQ(mouse.ring, 1u);

    // After a restart with direction set, the mark starts from bit 22, the other end of the ring.
    RestartRunningLight(mouse);
    StepEffect(mouse, Record(4, 3, 0, true, false, {255, 255, 255}), 0);
    EXPECT_EQ(mouse.ring, 1u << 22);
}

TEST(LightEffects, MouseBreathingHueGoesTo192ThenWrapsToZero) {
    SMouseLight mouse;
    const SLightRecord breathing = Record(2, 3, 0, true, true);
    // Phase 127 is where the breath moves the hue on. Here it goes from 176 to 192, which is kept
    // for one breath; the next move wraps it to 0.
    mouse.state.hue = 176;
    mouse.state.phase = 127;
    StepEffect(mouse, breathing, 0);
    EXPECT_EQ(mouse.state.hue, 192);
    EXPECT_EQ(mouse.frame[0], (SLed{255, 1, 0, 0}));
    mouse.state.phase = 127;
    StepEffect(mouse, breathing, 0);
    EXPECT_EQ(mouse.state.hue, 0);
}

TEST(LightEffects, MouseFourColourFlashAdvancesWhenTurningOff) {
    SMouseLight mouse;
    const SLightRecord flash = Record(7, 3, 0, false, false);  // 600 ms
    // At speed 0 each half of the flash lasts 600 ms: dark until 600, lit in the first colour,
    // dark again at 1200 with the index moved to 1, then lit in the second colour at 1800.
    StepEffect(mouse, flash, 599);
    EXPECT_EQ(mouse.frame[0], SLed{});
    StepEffect(mouse, flash, 600);
    EXPECT_EQ(mouse.frame[0], (SLed{0, 255, 180, 255}));
    StepEffect(mouse, flash, 1200);
    EXPECT_EQ(mouse.frame[0], SLed{});
    EXPECT_EQ(mouse.state.colourIndex, 1);
    StepEffect(mouse, flash, 1800);
    EXPECT_EQ(mouse.frame[0], (SLed{0, 255, 0, 255}));
}

TEST(LightEffects, MousePadWaveGolden) {
    SMousePadLight pad;
    StepEffect(pad, Record(3, 0, 0, false, true), 0);
    const std::array<uint8_t, 24> golden = {29, 0,  0, 29, 5,  0, 29, 19, 0, 22, 29, 0,
                                            8,  29, 0, 0,  29, 0, 0,  29, 3, 0,  29, 13};
    EXPECT_EQ(EncodeMousePadFrame(pad.frame), golden);
    EXPECT_EQ(pad.state.hue, 180);
    StepEffect(pad, Record(3, 0, 0, false, true), 0);
    EXPECT_EQ(pad.frame[0], (SLed{255, 0, 41, 30}));
    EXPECT_EQ(pad.frame[1], (SLed{255, 1, 0, 30}));
}

TEST(LightEffects, MousePadBreathingSkipsHueNearTheBottom) {
    SMousePadLight pad;
    const SLightRecord breathing = Record(0, 3, 0, true, true);
    Steps(pad, breathing, 10);
    EXPECT_EQ(pad.state.hue, 150);
    EXPECT_EQ(pad.frame[14], (SLed{140, 0, 255, 9}));
    StepEffect(pad, breathing, 0);
    EXPECT_EQ(pad.state.hue, 150);

    // With the state reset, a hue of 240, past the top of the range, wraps to 0 on the next step.
    pad.state = {};
    pad.state.hue = 240;
    StepEffect(pad, breathing, 0);
    EXPECT_EQ(pad.state.hue, 0);

    // With direction clear, the phase falls from 11 to 10 and the hue 250 wraps round to 7.
    pad.state.phase = 11;
    pad.state.hue = 250;
    StepEffect(pad, Record(0, 3, 0, false, true), 0);
    EXPECT_EQ(pad.state.phase, 10);
    EXPECT_EQ(pad.state.hue, 7);
}

TEST(LightEffects, HubWaveFixedColour) {
    SHubLight hub;
    const SLightRecord wave = Record(3, 3, 0, false, false, {10, 20, 30});
    StepEffect(hub, wave, 0);
    const std::array<uint8_t, 12> golden = {48, 76, 108, 145, 187, 233, 233, 187, 145, 108, 76, 48};
    for (size_t i = 0; i < golden.size(); ++i) {
        EXPECT_EQ(hub.frame[i], (SLed{10, 20, 30, golden[i]})) << i;
    }
    hub.state.phase = 94;  // 96 starts the wave again at 0
    StepEffect(hub, wave, 0);
    // Phase 94 plus the step of 2 reaches 96, which restarts the wave, so LED 0 reads curve entry
    // 7.
    EXPECT_EQ(hub.frame[0].brightness, Dim(255, kWaveCurve[7]));
}

TEST(LightEffects, HubWaveMultiColourFollowsTheDirection) {
    SHubLight hub;
    StepEffect(hub, Record(3, 3, 0, false, true), 0);
    EXPECT_EQ(hub.state.hue, 191);
    EXPECT_EQ(hub.frame[0], (SLed{255, 0, 0, 255}));
    EXPECT_EQ(hub.frame[1], (SLed{255, 73, 0, 255}));  // 191 + 16 read within 192 hues
    // With direction clear the hue went back from 0 to 191; with direction set it goes forward
    // from 191 and wraps to 0.
    StepEffect(hub, Record(3, 3, 0, true, true), 0);
    EXPECT_EQ(hub.state.hue, 0);
}

TEST(LightEffects, HeadsetBreathingRunsDownInStepsOfFour) {
    SHeadsetLight headset;
    const SLightRecord breathing = Record(0, 3, 0, false, true);
    StepEffect(headset, breathing, 0);
    EXPECT_EQ(headset.state.phase, 124);
    EXPECT_EQ(headset.frame[0], (SLed{255, 1, 0, 2}));
    // Thirty-one more steps of 4 take the phase from 124 down to 0.
    Steps(headset, breathing, 31);
    EXPECT_EQ(headset.state.phase, 0);
    EXPECT_EQ(headset.frame[0], (SLed{255, 81, 0, 0}));
}

TEST(LightEffects, HeadsetFlashTogglesByElapsedTime) {
    SHeadsetLight headset;
    const SLightRecord flash = Record(2, 3, 0, false, true);  // 21 × 200 ms
    StepEffect(headset, flash, 4199);
    EXPECT_EQ(headset.frame[0], SLed{});
    StepEffect(headset, flash, 4200);
    EXPECT_EQ(headset.frame[0], (SLed{255, 65, 0, 255}));  // hue 14
    StepEffect(headset, flash, 8399);
    EXPECT_TRUE(headset.state.on);
    StepEffect(headset, flash, 8400);
    EXPECT_EQ(headset.frame[0], SLed{});

    // A hue of 178 wraps to 0 when the flash next lights. Setting toggledAt to 0 makes 4200 a full
    // interval again.
    headset.state.hue = 178;
    headset.state.toggledAt = 0;
    StepEffect(headset, flash, 4200);
    EXPECT_EQ(headset.state.hue, 0);
}

TEST(LightEffects, ColourCycleDirectionPerKind) {
    SHeadsetLight headset;
    StepEffect(headset, Record(3, 3, 0, false, false), 0);
    // With both flags clear, the headset cycle runs backward from 0 to 191 while the mouse pad
    // runs forward to 1.
    EXPECT_EQ(headset.state.hue, 191);
    SMousePadLight pad;
    StepEffect(pad, Record(4, 3, 0, false, false), 0);
    EXPECT_EQ(pad.state.hue, 1);
    EXPECT_EQ(pad.frame[0], (SLed{255, 3, 0, 255}));
}

struct SKeyboardCase {
    const char* name;
    SLightRecord record;
    int passes;
    SLed expected;
};

TEST(KeyboardEffects, GoldenFrameAfterPasses) {
    const SKeyboardCase cases[] = {
        // 192 steps of 12 passes: one full breath moves to orange, then half way up again.
        {"seven-colour breathing", Record(0, 2, 1, true, true), 12 * 192, {255, 60, 0, 174}},
        // Downwards from 0: 40 steps leave the phase at 88, on the falling half.
        {"breathing, fixed colour, backward",
         Record(0, 3, 1, false, false, {10, 20, 30}),
         12 * 40,
         {10, 20, 30, 108}},
        {"static at level 0", Record(1, 0, 1, false, true, {200, 100, 50}), 8, {200, 100, 50, 30}},
        // Always forward, whatever the direction flag: hue 100 lies between cyan and blue.
        {"colour cycle", Record(7, 1, 2, false, false), 5 * 100, {0, 194, 255, 100}},
        // The four colours ignore the multi-colour flag.
        {"four-colour breathing",
         Record(11, 3, 2, true, false, {9, 9, 9}),
         5 * (128 + 32),
         {0, 255, 0, 76}},
    };
    for (const SKeyboardCase& c : cases) {
        SKeyboardLight keyboard;
        for (int pass = 0; pass < c.passes; ++pass) {
            RunPass(keyboard, c.record, 0);
        }
        // Every key must match, because these effects light the whole keyboard in one colour.
        for (const SLed& led : keyboard.frame) {
            ASSERT_EQ(led, c.expected) << c.name;
        }
    }
}

TEST(KeyboardEffects, StaticBytesFollowThePositionTable) {
    SKeyboardLight keyboard;
    const SLightRecord statics = Record(1, 0, 2, false, false, {255, 128, 0});
    for (int pass = 0; pass < 4; ++pass) {
        RunPass(keyboard, statics, 0);
    }
    // The encoding uses three bytes per position, so position 14 starts at byte 42.
    const auto bytes = EncodeKeyboardFrame(keyboard.frame);
    const std::array<uint8_t, 9> head = {29, 15, 0, 29, 15, 0, 29, 15, 0};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    // No key sends to position 14.
    EXPECT_EQ(bytes[3 * 14], 0);
    EXPECT_EQ(bytes[3 * 15], 29);
}

TEST(KeyboardEffects, WheelFlashTogglesEvery1050MsAtSpeedZero) {
    SKeyboardLight keyboard;
    const SLightRecord flash = Record(2, 3, 0, false, true);
    StepEffect(keyboard, flash, 1049);
    EXPECT_EQ(keyboard.frame[0], SLed{});
    StepEffect(keyboard, flash, 1050);
    EXPECT_EQ(keyboard.frame[125], (SLed{255, 65, 0, 255}));  // hue 14
    StepEffect(keyboard, flash, 2099);
    EXPECT_TRUE(keyboard.state.on);
    StepEffect(keyboard, flash, 2100);
    EXPECT_EQ(keyboard.frame[125], SLed{});
    // The hue moves on by 14 at each toggle: 14 on lighting at 1050 and 28 on going dark at 2100.
    EXPECT_EQ(keyboard.state.hue, 28);

    keyboard.state.hue = 178;
    // Here 178 + 14 reaches 192 and wraps to 0, which is drawn as hue 0.
    StepEffect(keyboard, flash, 3150);
    EXPECT_EQ(keyboard.state.hue, 0);
    EXPECT_EQ(keyboard.frame[0], (SLed{255, 1, 0, 255}));
}

TEST(KeyboardEffects, FourColourFlashAdvancesWhenTurningOff) {
    SKeyboardLight keyboard;
    const SLightRecord flash = Record(12, 3, 1, false, false, {1, 2, 3});  // 12 × 50 ms
    // At speed 1 each half lasts 600 ms, giving the same sequence as the mouse flash: first
    // colour, dark, then the second colour.
    StepEffect(keyboard, flash, 600);
    EXPECT_EQ(keyboard.frame[0], (SLed{0, 255, 180, 255}));
    StepEffect(keyboard, flash, 1200);
    EXPECT_EQ(keyboard.frame[0], SLed{});
    StepEffect(keyboard, flash, 1800);
    EXPECT_EQ(keyboard.frame[0], (SLed{0, 255, 0, 255}));
}

TEST(KeyboardEffects, OffClearsEveryKey) {
    SKeyboardLight keyboard;
    keyboard.frame.fill({5, 6, 7, 8});
    // Effect 13 clears every key, whatever the frame held before.
    StepEffect(keyboard, Record(13, 3, 0, false, false), 0);
    for (const SLed& led : keyboard.frame) {
        EXPECT_EQ(led, SLed{});
    }
}

TEST(KeyboardEffects, AnimationIdsLeaveTheFrameAlone) {
    // Effect 14 and above select animations, so the built-in step must not touch the frame.
    for (const uint8_t effect : {14, 200}) {
        SKeyboardLight keyboard;
        keyboard.frame.fill({5, 6, 7, 8});
        StepEffect(keyboard, Record(effect, 3, 0, false, true), 0);
        EXPECT_EQ(keyboard.frame[0], (SLed{5, 6, 7, 8})) << int{effect};
        EXPECT_EQ(keyboard.frame[125], (SLed{5, 6, 7, 8})) << int{effect};
    }
}

TEST(KeyboardEffects, ResetStartsTheBreathAgain) {
    SKeyboardLight keyboard;
    const SLightRecord breathing = Record(0, 3, 0, true, false, {255, 255, 255});
    Steps(keyboard, breathing, 30);
    // Thirty steps moved the phase away from 0; the reset must bring it back before the next step.
    ResetKeyboardEffect(keyboard);
    EXPECT_EQ(keyboard.state.phase, 0);
    StepEffect(keyboard, breathing, 0);
    EXPECT_EQ(keyboard.frame[0].brightness, 0);  // 255 × curve[1] / 256
}

}  // namespace
}  // namespace orvex
