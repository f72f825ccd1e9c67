/*
 * Tests that each keyboard setting on CKeyboardSettingsPage is saved straight into the game mode
 * document's keyboard element. When the edited game mode has a slot and a channel is open, the
 * whole 25-byte record is also written at slot × 25. Repeat delay and rate go to the desktop
 * settings, and only while the game mode runs; they reach the device only with the next record
 * write. CKeyboardView records the labels and unsupported reports the page sends to it. Edited
 * pairs the document path with an optional slot and a running flag.
 */
#include "settings/keyboard_settings.h"

#include <gtest/gtest.h>

#include "platform/desktop/recording_desktop_settings.h"
#include "profiles/json_value.h"
#include "settings_test_support.h"

namespace orvex {
namespace {

using sim::Memory;
using test::Heads;
using test::kReadMemory;
using test::kWriteMemory;
using test::Payload;
using test::SFrameHead;
using Bytes = std::vector<uint8_t>;

// Translate returns "Delay " for the repeat-delay key, so the labels come out as "Delay 250ms" and
// so on; any other key passes through unchanged.
class CKeyboardView : public IKeyboardSettingsView {
  public:
    std::string Translate(std::string_view key) override {
        return key == kRepeatDelayTextKey ? "Delay " : std::string(key);
    }
    void ShowDelayLabel(const std::string& text) override { labels.push_back(text); }
    void ReportUnsupported(EDesktopSetting setting) override { unsupported.push_back(setting); }
    std::vector<std::string> labels;
    std::vector<EDesktopSetting> unsupported;
};

class KeyboardSettingsTest : public test::CSettingsFixture {
  protected:
    SEditedGameMode Edited(std::optional<int> slot, bool active = false) const {
        return {DocumentPath(), slot, active};
    }
    CRecordingDesktopSettings m_desktop;
    CKeyboardView m_view;
};

// The document is set up first with repeat 20, delay 2, WFlag 1, a custom light effect 15 and
// speed 0, so each value can be traced into the record bytes.
TEST_F(KeyboardSettingsTest, DeviceSettingsGoIntoTheGameModesRecordAtOnce) {
    WriteDocument([](Json::Value& document) {
        Json::Value& system = document["Device"][0]["SystemStages"];
        system["Repeat"] = 20;
        system["RepeatDelay"] = 2;
        system["WFlag"] = 1;
        document["Device"][0]["LightInfo"]["SelectItem"] = 15;  // a custom animation
        document["Device"][0]["LightInfo"]["Speed"] = 0;
    });
    sim::CSimDevice& keyboard = m_bus.Plug("keyboard");
    auto channel = Open(keyboard);
    CKeyboardSettingsPage page(*m_storage, channel.get(), &m_desktop, &m_view);
    // Slot 3 is not slot 0, so the page takes byte 0 from this active profile and no read frame
    // comes before the write.
    page.SetActiveProfile(1);
    ASSERT_TRUE(page.Load(Edited(3)));
    keyboard.ClearFrames();

    ASSERT_TRUE(page.SelectReportRate(2));
    // Bytes 19 to 24 hold key lock, 6-key rollover, Windows-key lock, report-rate option, repeat
    // rate and repeat delay; WFlag 1 from the document appears as key lock 1.
    const Bytes expected = {1,                            // active profile
                            0,  3, 2, 0, 1, 0, 153, 255,  // effect 15 sent as 0; speed 0 as 2
                            0,  0, 0, 0, 0, 0, 0,   0,   0, 0,
                            1,   // key lock
                            0,   // 6-key rollover
                            0,   // Windows-key lock
                            2,   // report-rate option
                            20,  // repeat rate
                            2};  // repeat delay
    EXPECT_EQ(Heads(keyboard), (std::vector<SFrameHead>{{kWriteMemory, 25, 75}}));
    EXPECT_EQ(Payload(keyboard, kWriteMemory), expected);
    EXPECT_EQ(keyboard.Read(Memory::Profile, 75, 25), expected);
    EXPECT_EQ(
        ReadInt(GetDeviceElement(Document(), kKeyboardElement)["SystemStages"], "PollingRate"), 2);

    // Each device setting writes the whole record again.
    keyboard.ClearFrames();
    page.SetSixKeyRollover(true);
    page.SetWindowsKeyLock(true);
    page.SetKeyLock(false);
    // Each of the three setters sends its own full 25-byte write to the same offset, 75.
    EXPECT_EQ(Heads(keyboard), (std::vector<SFrameHead>(3, {kWriteMemory, 25, 75})));
    const Bytes record = keyboard.Read(Memory::Profile, 75, 25);
    EXPECT_EQ(record[19], 0);
    EXPECT_EQ(record[20], 1);
    EXPECT_EQ(record[21], 1);
    const Json::Value system = GetDeviceElement(Document(), kKeyboardElement)["SystemStages"];
    EXPECT_EQ(ReadInt(system, "Key6Flag"), 1);
    EXPECT_EQ(ReadInt(system, "WinFlag"), 1);
    EXPECT_EQ(ReadInt(system, "WFlag"), 0);
}

// The sent speed byte is 2 minus the level, so 0→2, 1→1 and 2→0; level 5 is out of range and is
// treated as 0, giving 2.
TEST_F(KeyboardSettingsTest, SpeedByteCountsFromTheOtherEnd) {
    // A level out of range is level 0, as the host runs it.
    for (const auto& [level, sent] : {std::pair{0, 2}, {1, 1}, {2, 0}, {5, 2}}) {
        CKeyboardSettingsPage page(*m_storage, nullptr);
        ASSERT_TRUE(page.Load(Edited(std::nullopt)));
        page.SetLightSetting({0, 3, static_cast<uint8_t>(level), 0, 0, 0, 0});
        EXPECT_EQ(page.BuildRecord()[3], sent) << level;
    }
}

// With no slot, a setting is saved to the document but no frame reaches the keyboard.
TEST_F(KeyboardSettingsTest, AGameModeWithoutASlotIsSavedButNotWritten) {
    sim::CSimDevice& keyboard = m_bus.Plug("keyboard");
    auto channel = Open(keyboard);
    CKeyboardSettingsPage page(*m_storage, channel.get());
    ASSERT_TRUE(page.Load(Edited(std::nullopt)));
    keyboard.ClearFrames();
    page.SetWindowsKeyLock(true);
    EXPECT_EQ(keyboard.FrameCount(), 0u);
    EXPECT_EQ(ReadInt(GetDeviceElement(Document(), kKeyboardElement)["SystemStages"], "WinFlag"),
              1);
}

// The device is set to run profile 4; for slot 0 the page reads byte 0 first and writes it back,
// so the device's profile survives the write.
TEST_F(KeyboardSettingsTest, SlotZerosRecordKeepsTheDevicesActiveProfile) {
    sim::CSimDevice& keyboard = m_bus.Plug("keyboard");
    ASSERT_TRUE(keyboard.Write(Memory::Profile, 0, Bytes{4}));
    auto channel = Open(keyboard);
    CKeyboardSettingsPage page(*m_storage, channel.get());
    ASSERT_TRUE(page.Load(Edited(0)));
    keyboard.ClearFrames();
    ASSERT_TRUE(page.SelectReportRate(1));
    EXPECT_EQ(Heads(keyboard),
              (std::vector<SFrameHead>{{kReadMemory, 1, 0}, {kWriteMemory, 25, 0}}));
    EXPECT_EQ(keyboard.ActiveProfile(), 4);
}

// Delays 0 to 3 are accepted and 4 is refused; labels show 250 × (delay + 1) ms. A repeat rate of
// 40 is held to 31. None of these send a frame until SetKeyLock writes slot 1's record at 25,
// which carries 31 and 3 in bytes 23 and 24.
TEST_F(KeyboardSettingsTest, RepeatSettingsGoToTheDesktopAndWaitForTheNextRecordWrite) {
    sim::CSimDevice& keyboard = m_bus.Plug("keyboard");
    auto channel = Open(keyboard);
    CKeyboardSettingsPage page(*m_storage, channel.get(), &m_desktop, &m_view);
    ASSERT_TRUE(page.Load(Edited(1, true)));
    keyboard.ClearFrames();

    for (int delay = 0; delay <= 3; ++delay) {
        ASSERT_TRUE(page.SelectRepeatDelay(delay));
    }
    EXPECT_FALSE(page.SelectRepeatDelay(4));
    EXPECT_EQ(m_view.labels, (std::vector<std::string>{"Delay 250ms", "Delay 500ms", "Delay 750ms",
                                                       "Delay 1000ms"}));
    page.SetRepeatRate(12);
    page.SetRepeatRate(40);
    EXPECT_EQ(m_desktop.Calls(), (std::vector<SDesktopCall>{{EDesktopSetting::KeyboardDelay, 0},
                                                            {EDesktopSetting::KeyboardDelay, 1},
                                                            {EDesktopSetting::KeyboardDelay, 2},
                                                            {EDesktopSetting::KeyboardDelay, 3},
                                                            {EDesktopSetting::KeyboardSpeed, 12},
                                                            {EDesktopSetting::KeyboardSpeed, 31}}));
    EXPECT_EQ(keyboard.FrameCount(), 0u);
    const Json::Value system = GetDeviceElement(Document(), kKeyboardElement)["SystemStages"];
    EXPECT_EQ(ReadInt(system, "RepeatDelay"), 3);
    EXPECT_EQ(ReadInt(system, "Repeat"), 31);

    page.SetKeyLock(true);
    const Bytes record = keyboard.Read(Memory::Profile, 25, 25);
    EXPECT_EQ(record[23], 31);
    EXPECT_EQ(record[24], 3);
}

// KeyboardDelay is passed as a setting this desktop does not keep. While the game mode is not
// running, Refresh only shows the template's delay label. While it runs, only the speed reaches
// the desktop, and the delay is reported unsupported.
TEST_F(KeyboardSettingsTest, RefreshAppliesTheRepeatSettingsOnlyWhileTheGameModeRuns) {
    CRecordingDesktopSettings desktop({EDesktopSetting::KeyboardDelay});
    CKeyboardSettingsPage page(*m_storage, nullptr, &desktop, &m_view);
    ASSERT_TRUE(page.Load(Edited(std::nullopt, false)));
    page.Refresh();
    EXPECT_TRUE(desktop.Calls().empty());
    EXPECT_EQ(m_view.labels, std::vector<std::string>{"Delay 500ms"});

    ASSERT_TRUE(page.Load(Edited(std::nullopt, true)));
    page.Refresh();
    EXPECT_EQ(desktop.Calls(), (std::vector<SDesktopCall>{{EDesktopSetting::KeyboardSpeed, 31}}));
    EXPECT_EQ(m_view.unsupported, std::vector<EDesktopSetting>{EDesktopSetting::KeyboardDelay});
}

}  // namespace
}  // namespace orvex
