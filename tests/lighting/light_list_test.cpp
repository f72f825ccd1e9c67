/*
 * Exercises the per-LED light list. Entries read from a document's LightList array are rebuilt
 * into a CLightList for one kind, which keeps at most that kind's LED count and pairs each entry
 * with a fresh state. Each Draw advances those states and paints present entries over a frame the
 * effect has already filled, taking a millisecond time stamp for the timed modes. Key events feed
 * reactive entries on the keyboard list and leave other kinds untouched. The tests read States()
 * to follow counters, phases and hues draw by draw.
 */
#include "lighting/light_list.h"

#include "profiles/json_file.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvex {
namespace {

// A present entry at brightness 3 with red as the default colour; the multi-colour and direction
// flags become 0 or 1.
SLightListEntry Entry(uint8_t mode, SRgb colour = {255, 0, 0}, uint8_t speed = 0,
                      bool multi = false, bool direction = false) {
    SLightListEntry e;
    e.present = true;
    e.mode = mode;
    e.brightness = 3;
    e.speed = speed;
    e.multiColor = multi ? 1 : 0;
    e.direction = direction ? 1 : 0;
    e.red = colour.red;
    e.green = colour.green;
    e.blue = colour.blue;
    return e;
}

SLed Led(SRgb colour, uint8_t brightness) {
    return {colour.red, colour.green, colour.blue, brightness};
}

TEST(LightListTest, OwnSettingsOverTheEffectNullEntriesShowIt) {
    // The keyboard's "LightList" as a document holds it: key 5 static red, key 7 off, key 9 a
    // mode the keyboard does not know, the rest null.
    const Json::Value element = ParseJsonText(R"({"LightList": [null, null, null, null, null,
        {"LEDREGMode": 0, "LEDBrightness": 3, "LEDSpeed": 0, "LEDMultiColor": 0,
         "LEDDirection": 0, "red": 255, "green": 0, "blue": 0},
        null, {"LEDREGMode": 5}, null, {"LEDREGMode": 9, "red": 1}]})");
    CLightList list(ELightListKind::Keyboard);
    list.Rebuild(ReadLightList(element));

    SKeyboardLight keyboard;
    SLightRecord effect;
    effect.effect = 1;  // static blue
    effect.brightness = 3;
    effect.blue = 255;
    // On each pass the effect steps first and the list draws over it, so present entries win while
    // null entries keep the effect's static blue.
    for (uint32_t pass = 0; pass < 3; ++pass) {
        StepEffect(keyboard, effect, pass);
        DrawLightList(keyboard.frame, list, pass);
    }
    // Key 9's unknown mode leaves the effect's blue in place, as the null keys 6 and 125 do, while
    // key 7's mode 5 turns that key off.
    const SLed blue = Led({0, 0, 255}, 255);
    EXPECT_EQ(keyboard.frame[5], Led({255, 0, 0}, 255));
    EXPECT_EQ(keyboard.frame[7], SLed{});
    EXPECT_EQ(keyboard.frame[9], blue);
    EXPECT_EQ(keyboard.frame[6], blue);
    EXPECT_EQ(keyboard.frame[125], blue);
}

TEST(LightListTest, SameModeNumberMeansStaticOnTheKeyboardAndBreathingElsewhere) {
    struct SCase {
        ELightListKind kind;
        bool breathing;
    };
    for (const SCase& c :
         {SCase{ELightListKind::Keyboard, false}, SCase{ELightListKind::Mouse, true},
          SCase{ELightListKind::Hub, true}, SCase{ELightListKind::DeviceObject, true}}) {
        CLightList list(c.kind);
        const SLightListEntry entry = Entry(0, {0, 255, 0});
        // Mode 0 is tried on its own for each kind, through a one-entry span.
        list.Rebuild(std::span(&entry, 1));
        std::vector<SLed> frame(1);
        list.Draw(frame, 0);
        // Breathing starts at the dark end of its curve; static is fully lit.
        EXPECT_EQ(frame[0].brightness == 255, !c.breathing) << static_cast<int>(c.kind);
        EXPECT_EQ(frame[0].green, 255);
    }
}

TEST(LightListTest, ReleasedKeyFadesIn45PassesAndMovesItsHueOnce) {
    CLightList list(ELightListKind::Keyboard);
    std::vector<SLightListEntry> entries(kKeyboardLeds);
    entries[10] = Entry(3, {0, 0, 255}, 0, true);
    list.Rebuild(entries);
    std::vector<SLed> frame(kKeyboardLeds);

    // The entry is reactive with multi-colour on and starts at wheel hue 0. Every draw uses time 0
    // because the reaction counts draws, not milliseconds.
    list.Draw(frame, 0);
    EXPECT_EQ(frame[10], Led(kColourWheel[0], 0));  // dark until pressed
    list.OnKeyEvent(10, true);
    list.Draw(frame, 0);
    EXPECT_EQ(frame[10], Led(kColourWheel[0], 254));  // held: 255, capped

    list.OnKeyEvent(10, false);
    // After the release each draw lowers the intensity by 5: 220 after the first, 5 after the
    // 44th. The 45th reaches 0, goes idle and moves the hue by 5.
    for (int pass = 1; pass <= 44; ++pass) {
        list.Draw(frame, 0);
        ASSERT_EQ(list.States()[10].reactIntensity, 225 - 5 * pass) << pass;
    }
    list.Draw(frame, 0);
    EXPECT_EQ(list.States()[10].reactIntensity, 0);
    EXPECT_EQ(list.States()[10].reaction, EKeyReaction::Idle);
    EXPECT_EQ(list.States()[10].reactHue, 5);
    for (int pass = 0; pass < 20; ++pass) {
        list.Draw(frame, 0);
    }
    EXPECT_EQ(list.States()[10].reactHue, 5);  // moved once, not on every pass
    list.OnKeyEvent(10, true);
    list.Draw(frame, 0);
    // The next press lights the key in the moved hue.
    EXPECT_EQ(frame[10], Led(kColourWheel[5], 254));
}

TEST(LightListTest, KeyEventsOutsideTheListOrOnOtherModesLeaveNoTrace) {
    CLightList list(ELightListKind::Keyboard);
    std::vector<SLightListEntry> entries(4);
    // Only entry 1 is present, and its mode 0 is static on the keyboard, so a press leaves no
    // reaction. Indices 4 and 255 lie beyond the four entries.
    entries[1] = Entry(0);
    list.Rebuild(entries);
    list.OnKeyEvent(1, true);
    list.OnKeyEvent(4, true);
    list.OnKeyEvent(255, true);
    std::vector<SLed> frame(kKeyboardLeds);
    list.Draw(frame, 0);
    EXPECT_EQ(list.States()[1].reaction, EKeyReaction::Idle);
    EXPECT_EQ(list.States()[1].reactIntensity, 0);

    // A mouse list takes no key events at all, so even the present entry keeps a default state.
    CLightList mouse(ELightListKind::Mouse);
    mouse.Rebuild(entries);
    mouse.OnKeyEvent(1, true);
    EXPECT_EQ(mouse.States()[1], SLightListState{});
}

TEST(LightListTest, FlashTogglesOnItsPeriodAndMovesTheHue) {
    struct SCase {
        ELightListKind kind;
        uint8_t mode;
        uint8_t speed;
        uint32_t periodMs;
    };
    // The flash period depends on kind and speed: on the keyboard it is 4200 ms at speed 0 and
    // 1000 ms at speed 2.
    for (const SCase& c :
         {SCase{ELightListKind::Keyboard, 2, 0, 4200}, SCase{ELightListKind::Keyboard, 2, 2, 1000},
          SCase{ELightListKind::Mouse, 2, 1, 2800}, SCase{ELightListKind::Hub, 2, 2, 1400}}) {
        CLightList list(c.kind);
        const SLightListEntry entry = Entry(c.mode, {255, 255, 255}, c.speed, true);
        list.Rebuild(std::span(&entry, 1));
        std::vector<SLed> frame(1);
        list.Draw(frame, 10000);  // stamp 0: the first pass toggles
        EXPECT_EQ(frame[0], Led(kColourWheel[14], 255));
        list.Draw(frame, 10000 + c.periodMs - 1);
        EXPECT_EQ(frame[0], Led(kColourWheel[14], 255));
        list.Draw(frame, 10000 + c.periodMs);
        EXPECT_EQ(frame[0], SLed{});
        // Each toggle moves the multi-colour hue by 14, so it is 14 while on and 28 after the off
        // toggle.
        EXPECT_EQ(list.States()[0].flashHue, 28);
    }
}

TEST(LightListTest, KeyboardBreathingRunsBackwardsWithTheDirectionClear) {
    CLightList list(ELightListKind::Keyboard);
    const SLightListEntry entry = Entry(1, {}, 2, true, false);  // period 5, counter +2
    list.Rebuild(std::span(&entry, 1));
    std::vector<SLed> frame(1);
    list.Draw(frame, 0);
    list.Draw(frame, 0);
    // Two draws add 2 each, leaving the counter at 4, below the period of 5, so the phase has not
    // moved.
    EXPECT_EQ(list.States()[0].breathPhase, 0);
    list.Draw(frame, 0);  // counter 6 reaches 5: from 0 the phase jumps to 127
    EXPECT_EQ(list.States()[0].breathPhase, 127);
    // Going backwards from hue 0 wraps to 191, as the hub's backward colour cycle does.
    EXPECT_EQ(list.States()[0].breathHue, 191);
    EXPECT_EQ(frame[0], Led(kColourWheel[191], Dim(255, kBreathingCurve[127])));
}

TEST(LightListTest, HubBreathingAtSpeedTwoMovesBySixAndSettlesOnTheLastHues) {
    CLightList list(ELightListKind::Hub);
    const SLightListEntry entry = Entry(0, {}, 2, true);
    list.Rebuild(std::span(&entry, 1));
    std::vector<SLed> frame(1);
    list.Draw(frame, 0);
    EXPECT_EQ(frame[0].brightness, Dim(255, kBreathingCurve[0]));  // colour before the move
    EXPECT_EQ(list.States()[0].breathPhase, 6);
    std::vector<int> hues;
    // The hue is recorded each time the phase returns to 0. The loop runs long enough for at least
    // 195 such returns, which the assert checks.
    for (int pass = 0; pass < 22 * 200; ++pass) {
        list.Draw(frame, 0);
        if (list.States()[0].breathPhase == 0) {
            hues.push_back(list.States()[0].breathHue);
        }
    }
    ASSERT_GE(hues.size(), 195u);
    // The hue climbs by one per return, from 1 up to 192, then turns back and alternates between
    // 191 and 192.
    EXPECT_EQ(hues[0], 1);
    EXPECT_EQ(hues[191], 192);
    EXPECT_EQ(hues[192], 191);
    EXPECT_EQ(hues[193], 192);
}

TEST(LightListTest, ColourCycleStepsTheHueAtItsPeriod) {
    CLightList list(ELightListKind::Mouse);
    const SLightListEntry entry = Entry(3, {}, 2);  // mouse period 14
    list.Rebuild(std::span(&entry, 1));
    std::vector<SLed> frame(1);
    // Thirteen draws at the mouse's period of 14 still show hue 0; the fourteenth steps to hue 1.
    for (int pass = 0; pass < 13; ++pass) {
        list.Draw(frame, 0);
    }
    EXPECT_EQ(frame[0], Led(kColourWheel[0], 255));
    list.Draw(frame, 0);
    EXPECT_EQ(frame[0], Led(kColourWheel[1], 255));
}

TEST(LightListTest, RebuildRestartsTheStateAndKeepsListsWithinTheKind) {
    CLightList list(ELightListKind::Hub);
    std::vector<SLightListEntry> entries(40, Entry(1));
    list.Rebuild(entries);
    // Forty entries are cut down to the hub's twelve.
    EXPECT_EQ(list.Entries().size(), 12u);
    std::vector<SLed> frame(4);  // a frame shorter than the list
    // A draw at 5000 ms sets the first entry's flashOn even though the frame holds fewer LEDs than
    // the list. Rebuild then returns that state to its default.
    list.Draw(frame, 5000);
    EXPECT_TRUE(list.States()[0].flashOn);
    list.Rebuild(entries);
    EXPECT_EQ(list.States()[0], SLightListState{});
}

}  // namespace
}  // namespace orvex
