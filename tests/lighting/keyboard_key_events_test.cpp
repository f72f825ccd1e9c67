// Key presses made on a simulated keyboard travel as event reports over the virtual HID bus,
// are decoded through the key-position map and reach the keyboard's light state.

#include "lighting/keyboard_effects.h"
#include "lighting/light_effects.h"
#include "lighting/light_list.h"

#include "support/sim_bus.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

namespace orvex {
namespace {

class KeyboardKeyEventsTest : public ::testing::Test {
  protected:
    KeyboardKeyEventsTest() : m_sim(m_bus.Plug("keyboard")) {
        hid::OpenOptions options;
        options.write = false;
        m_events = m_bus.Backend()->Open(m_sim.EventPath(), options);
        // Every key at its own position except the blank keys, which have none, and key 52,
        // which the device moved to position 100.
        m_map.resize(kKeyboardKeys);
        for (size_t key = 0; key < kKeyboardKeys; ++key) {
            m_map[key] = static_cast<uint8_t>(key);
        }
        for (size_t blank : {19, 20, 62, 104}) {
            m_map[blank] = kNoKey;
        }
        m_map[52] = 100;
        m_map[100] = kNoKey;
    }

    // Reads one event report from the bus and decodes it.
    std::optional<SDeviceKeyEvent> NextKeyEvent() {
        std::array<uint8_t, 64> report{};
        size_t got = 0;
        // The bound only keeps a broken bus from hanging the test; the report is already sent.
        if (!m_events || !m_events->Read(report.data(), report.size(), 5000, &got) || got < 3) {
            ADD_FAILURE() << "no event report";
            return std::nullopt;
        }
        EXPECT_EQ(report[0], 3);  // event report id
        return DecodeKeyEvent(static_cast<uint16_t>(report[1] | (report[2] << 8)), m_map);
    }

    // What the main window does with an event: the effect and the light list both hear it.
    void Deliver(uint8_t effect) {
        if (const auto event = NextKeyEvent()) {
            OnKeyboardKeyEvent(m_light, effect, event->key, event->pressed);
            m_list.OnKeyEvent(event->key, event->pressed);
        }
    }

    test::CSimBus m_bus;
    sim::CSimDevice& m_sim;
    std::unique_ptr<hid::IHidConnection> m_events;
    std::vector<uint8_t> m_map;
    SKeyboardLight m_light;
    CLightList m_list{ELightListKind::Keyboard};
};

TEST_F(KeyboardKeyEventsTest, InjectedKeysReachTheReactiveGlowAndTheKeyReaction) {
    ASSERT_NE(m_events, nullptr);
    SLightRecord glow;
    glow.effect = kEffectReactiveGlow;
    glow.brightness = 3;
    glow.red = 255;
    SelectKeyboardEffect(m_light, glow.effect);
    std::vector<SLightListEntry> entries(kKeyboardKeys);
    entries[52].present = true;
    entries[52].mode = 3;  // key reaction
    entries[52].brightness = 3;
    entries[52].green = 255;
    m_list.Rebuild(entries);

    ASSERT_EQ(m_sim.SendKeyEvent(100, true), 1u);
    Deliver(glow.effect);
    EXPECT_TRUE(m_light.keys.held[52]);
    EXPECT_EQ(m_light.keys.fade[52], EKeyFade::Rising);
    EXPECT_EQ(m_list.States()[52].reaction, EKeyReaction::Held);

    StepEffect(m_light, glow, 0);
    DrawLightList(m_light.frame, m_list, 0);
    EXPECT_EQ(m_light.frame[52], (SLed{0, 255, 0, 254}));  // the key's own setting on top
    EXPECT_EQ(m_light.frame[51], (SLed{255, 0, 0, 164}));  // the glow around it

    ASSERT_EQ(m_sim.SendKeyEvent(19, true), 1u);  // a position no key holds
    ASSERT_EQ(m_sim.SendKeyEvent(100, false), 1u);
    EXPECT_EQ(NextKeyEvent(), std::nullopt);
    Deliver(glow.effect);
    EXPECT_FALSE(m_light.keys.held[52]);
    EXPECT_EQ(m_light.keys.fade[52], EKeyFade::Falling);
    EXPECT_EQ(m_list.States()[52].reaction, EKeyReaction::Released);
    EXPECT_EQ(m_list.States()[52].reactIntensity, 225);
}

}  // namespace
}  // namespace orvex
