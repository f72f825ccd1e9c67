// The device manager's lighting against simulated devices: frames reach the devices once they
// are initialised, the light-control switch holds them back, and removal stops them. The light
// threads run on a clock that the test moves.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "app/device_manager.h"
#include "app_test_support.h"
#include "gamemodes/game_mode_store.h"
#include "lighting/manual_light_clock.h"
#include "profiles/seeding.h"
#include "profiles/storage.h"
#include "profiles/storage_paths.h"
#include "support/sim_bus.h"
#include "ui/control_factory.h"
#include "ui/main_wnd.h"
#include "ui/skin_resources.h"

namespace orvex {
namespace {

using namespace std::chrono_literals;

using test::PumpUntil;

SLightRecord Static(SRgb colour) {
    SLightRecord r;
    r.effect = 1;  // keyboard static; the mouse's static is 3
    r.brightness = 3;
    r.red = colour.red;
    r.green = colour.green;
    r.blue = colour.blue;
    return r;
}

class DeviceLightTest : public test::CManualLightFixture {
  protected:
    CSystemClock m_systemClock;
};

TEST_F(DeviceLightTest, InitialisedDevicesReceiveTheirKindsFramesUntilLightControlIsGivenAway) {
    // Found in this order: slot 0 (the keyboard) and slot 1 (the wired mouse).
    sim::CSimDevice& keyboard = m_bus.Plug("keyboard");
    sim::CSimDevice& mouse = m_bus.Plug("mouse");
    ASSERT_TRUE(m_manager->Start());
    ASSERT_TRUE(m_clock.Settle(m_lightThreads));
    ASSERT_TRUE(PumpUntil([&] {
        return m_manager->IsLightStreamArmed(ELightKind::Keyboard) &&
               m_manager->IsLightStreamArmed(ELightKind::Mouse);
    }));
    EXPECT_FALSE(m_manager->IsLightStreamArmed(ELightKind::Hub));
    m_manager->SetLightRecord(ELightKind::Keyboard, Static({255, 0, 0}));
    SLightRecord green = Static({0, 255, 0});
    green.effect = 3;
    m_manager->SetLightRecord(ELightKind::Mouse, green);

    // The engines start drawing after their start delay; the streams send all along.
    ASSERT_TRUE(m_clock.Advance(3100ms, m_lightThreads));
    const std::vector<uint8_t> keyboardFrame = keyboard.LastLightFrame();
    const std::vector<uint8_t> mouseFrame = mouse.LastLightFrame();
    ASSERT_EQ(keyboardFrame.size(), 396u);
    ASSERT_EQ(mouseFrame.size(), 78u);
    // Key 0 lights output position 1; mouse entry 0 position 0.
    EXPECT_EQ(std::vector<uint8_t>(keyboardFrame.begin() + 3, keyboardFrame.begin() + 6),
              (std::vector<uint8_t>{254, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(mouseFrame.begin(), mouseFrame.begin() + 3),
              (std::vector<uint8_t>{0, 254, 0}));
    EXPECT_EQ(keyboard.PartialLightFrames(), 0u);

    m_manager->SetLightControl(false);
    ASSERT_TRUE(m_clock.Advance(10ms, m_lightThreads));
    const unsigned held = keyboard.LightFrameCount();
    ASSERT_TRUE(m_clock.Advance(300ms, m_lightThreads));
    EXPECT_EQ(keyboard.LightFrameCount(), held);

    m_manager->SetLightControl(true);
    ASSERT_TRUE(m_clock.Advance(150ms, m_lightThreads));
    EXPECT_GT(keyboard.LightFrameCount(), held);

    // Unplugged: the stream stops with the device.
    keyboard.Unplug();
    ASSERT_TRUE(PumpUntil([&] { return !m_manager->IsLightStreamArmed(ELightKind::Keyboard); }));
    EXPECT_TRUE(m_manager->IsLightStreamArmed(ELightKind::Mouse));
}

TEST_F(DeviceLightTest, ADeviceObjectStreamsFromItsOwnEngineAfterItsInitialisation) {
    sim::CSimDevice& rx520 = m_bus.Plug("rx520");
    ASSERT_TRUE(m_manager->Start());
    ASSERT_TRUE(m_clock.Settle(m_lightThreads));
    const auto& objects = m_manager->DeviceObjects();
    size_t index = objects.size();
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->OptionRow() == 6) {
            index = i;
        }
    }
    ASSERT_LT(index, objects.size());
    ASSERT_TRUE(PumpUntil([&] { return objects[index]->IsCommandOpen(); }));
    // Initialisation reads the device and then arms the stream instead of a 5 ms timer.
    ASSERT_TRUE(PumpUntil([&] { return m_manager->IsObjectLightStreamArmed(index); }));
    CObjectLightEngine* engine = m_manager->ObjectLightEngine(index);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->LedCount(), 19u);
    SLightRecord white = Static({255, 255, 255});
    white.effect = 3;  // static on a mouse
    engine->SetRecord(white);
    ASSERT_TRUE(m_clock.Advance(100ms, m_lightThreads));
    EXPECT_EQ(rx520.LastLightFrame(), std::vector<uint8_t>(57, 254));

    // Only keyboard-family objects draw a per-element list: a red LED 0 in the mouse object's
    // element stays unseen.
    ASSERT_TRUE(m_storage.Paths().EnsureDataDir());
    SeedDataFolder(m_storage, nullptr);
    CGameModeStore store(m_storage, m_systemClock);
    ASSERT_TRUE(store.Load());
    const std::filesystem::path path = store.DocumentPath(store.SelectedIndex());
    Json::Value document = m_storage.Read(path);
    ASSERT_TRUE(document.isObject());
    Json::Value& entry = document["Device"][objects[index]->DocumentIndex()]["LightList"][0];
    entry["LEDREGMode"] = 1;
    entry["LEDBrightness"] = 3;
    entry["red"] = 255;
    entry["green"] = 0;
    entry["blue"] = 0;
    ASSERT_TRUE(m_storage.Write(path, document));
    m_manager->LoadLights();
    engine->SetRecord(white);
    ASSERT_TRUE(m_clock.Advance(100ms, m_lightThreads));
    EXPECT_EQ(rx520.LastLightFrame(), std::vector<uint8_t>(57, 254));
}

}  // namespace
}  // namespace orvex
