/*
 * Tests CMouseSettingsPage: each edit is saved to the mouse element of the game mode document at
 * once. For a game mode with a slot, a manual timer schedules a 66-byte record write 10 ms later,
 * built from the latest state plus the tail of the record image last read from the device. A wired
 * mouse gets the record at slot × 128. Through a receiver the page first queries the link and then
 * sends 24-byte chunks. Pointer and wheel settings go to the desktop only while the game mode
 * runs. CMouseView logs each view call as a text line, and DeviceImage and ExpectedRecord supply
 * the bytes the write checks compare against.
 */
#include "settings/mouse_settings.h"

#include <gtest/gtest.h>

#include "platform/desktop/recording_desktop_settings.h"
#include "profiles/json_value.h"
#include "settings_test_support.h"

namespace orvex {
namespace {

using sim::Memory;
using test::Chunked;
using test::Heads;
using test::Join;
using test::kQueryLink;
using test::kReadMemory;
using test::kWriteMemory;
using test::Payload;
using test::SFrameHead;
using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// What the page told its widgets, one line each.
class CMouseView : public IMouseSettingsView {
  public:
    void SetDpiLimits(int lowest, int highest) override {
        Add("limits " + std::to_string(lowest) + "-" + std::to_string(highest));
    }
    void ShowStageEnabled(int stage, bool enabled) override {
        Add("enabled " + std::to_string(stage) + " " + std::to_string(enabled));
    }
    void EnableStageCheck(int stage, bool usable) override {
        Add("check " + std::to_string(stage) + " " + std::to_string(usable));
    }
    // The colour is printed as six upper-case hex digits, so tests match strings such as
    // "indicator 1 99FF00".
    void ShowStageIndicator(int stage, uint32_t rgb) override {
        char text[32];
        std::snprintf(text, sizeof text, "indicator %d %06X", stage, rgb);
        Add(text);
    }
    void ShowStageDpi(int stage, int dpi, bool active) override {
        Add("dpi " + std::to_string(stage) + " " + std::to_string(dpi) + (active ? " active" : ""));
    }
    void ReportUnsupported(EDesktopSetting setting) override {
        Add("unsupported " + std::string(DesktopSettingName(setting)));
    }
    // Returns the lines logged so far and empties the log, so each check sees only the calls made
    // since the previous Take.
    std::vector<std::string> Take() { return std::exchange(m_lines, {}); }

  private:
    void Add(std::string line) { m_lines.push_back(std::move(line)); }
    std::vector<std::string> m_lines;
};

// The record as the mouse's last read left it: profile 2, five game modes, a 1920 × 1080
// screen, calibration 7 and 9, and stale bytes the write must not carry.
Bytes DeviceImage() {
    // Every byte not set below is 0x5A, so any image byte wrongly carried into the write would
    // show up. Byte 9 (0xEE) must come out as 0. The screen is stored low byte first: 0x80, 0x07
    // is 1920 and 0x38, 0x04 is 1080.
    Bytes image(kMouseRecordReadSize, 0x5A);
    image[0] = 2;
    image[9] = 0xEE;
    image[59] = 5;
    image[60] = 0x80;
    image[61] = 0x07;
    image[62] = 0x38;
    image[63] = 0x04;
    image[64] = 7;
    image[65] = 9;
    return image;
}

// The 66 bytes of the template's mouse settings with report-rate option `rate` and byte 0
// `profile`.
Bytes ExpectedRecord(uint8_t profile, uint8_t rate) {
    // As laid out here, byte 11 is the report-rate option and byte 12 the active stage. Five
    // stages of nine bytes each start at byte 14: an enable flag, a zero, DPI X and DPI Y low byte
    // first (0x0190 is 400), then an RGB colour. Bytes 59 to 65 are copied from the device image.
    Bytes record = {profile, 0,    3,    1,    0,    1,    0,
                    153,     255,                  // light; speed level 1 is sent as 2 − 1
                    0,       0,    rate, 1,    0,  // report-rate option, active stage 1
                    1,       0,    0x90, 0x01, 0x90, 0x01, 255,
                    0,       0,  // 400
                    1,       0,    0x20, 0x03, 0x20, 0x03, 0,
                    255,     0,  // 800
                    1,       0,    0x40, 0x06, 0x40, 0x06, 0,
                    0,       255,  // 1600
                    1,       0,    0x80, 0x0C, 0x80, 0x0C, 255,
                    255,     0,  // 3200
                    1,       0,    0x00, 0x19, 0x00, 0x19, 255,
                    0,       255,  // 6400
                    5,       0x80, 0x07, 0x38, 0x04, 7,    9};
    // Checks the layout above against the page's write size.
    EXPECT_EQ(record.size(), kMouseRecordWriteSize);
    return record;
}

class MouseSettingsTest : public test::CSettingsFixture {
  protected:
    // A page for the wired mouse, the receiver or neither.
    std::unique_ptr<CMouseSettingsPage> MakePage(SMouseChannels channels) {
        // The page gets the fixture's recording desktop, manual timers and view; SetRecordImage
        // stands in for the device read whose tail the write keeps.
        auto page = std::make_unique<CMouseSettingsPage>(*m_storage, channels, &m_desktop,
                                                         &m_timers, &m_view);
        page->SetRecordImage(DeviceImage());
        return page;
    }
    SEditedGameMode Edited(std::optional<int> slot, bool active = false) const {
        return {DocumentPath(), slot, active};
    }

    test::CManualTimerHost& Timers() { return m_timers; }
    // WheelLines is passed as a setting this desktop does not keep, which the pointer test relies
    // on.
    CRecordingDesktopSettings m_desktop{{EDesktopSetting::WheelLines}};
    CMouseView m_view;
};

// Nothing is sent at 9 ms; at 10 ms the whole record goes to slot 2's offset, 2 × 128 = 256, and
// the page then has no write pending.
TEST_F(MouseSettingsTest, AReportRateChangeReachesTheWiredMouse10msLaterAsTheWholeRecord) {
    sim::CSimDevice& mouse = m_bus.Plug("mouse");
    auto channel = Open(mouse);
    auto page = MakePage({channel.get(), nullptr});
    ASSERT_TRUE(page->Load(Edited(2)));
    mouse.ClearFrames();

    ASSERT_TRUE(page->SelectReportRate(3));
    EXPECT_EQ(ReadInt(GetDeviceElement(Document(), kMouseElement)["ReportStages"], "StageActive"),
              3);
    Timers().Advance(9ms);
    EXPECT_TRUE(Heads(mouse).empty());
    Timers().Advance(1ms);

    EXPECT_EQ(Heads(mouse), Chunked(kWriteMemory, 66, 256));
    EXPECT_EQ(Payload(mouse, kWriteMemory), ExpectedRecord(2, 3));
    EXPECT_EQ(mouse.Read(Memory::Profile, 256, 66), ExpectedRecord(2, 3));
    EXPECT_FALSE(page->IsRecordWritePending());
}

// The frames are the link query, a one-byte read of the running profile (3), then the 66 bytes in
// chunks of 24, 24 and 18.
TEST_F(MouseSettingsTest, ThroughALinkedReceiverTheRecordGoesIn24ByteChunks) {
    sim::CSimDevice& receiver = m_bus.Plug("receiver");
    // The device runs profile 3; slot 0's record must not switch it.
    ASSERT_TRUE(receiver.Write(Memory::Profile, 0, Bytes{3}));
    auto channel = Open(receiver, true);
    auto page = MakePage({nullptr, channel.get()});
    ASSERT_TRUE(page->Load(Edited(0)));
    receiver.ClearFrames();

    ASSERT_TRUE(page->SelectReportRate(4));
    Timers().Advance(10ms);
    EXPECT_EQ(Heads(receiver),
              Join({{{kQueryLink, 0, 0}, {kReadMemory, 1, 0}}, Chunked(kWriteMemory, 66, 0, 24)}));
    EXPECT_EQ(Payload(receiver, kWriteMemory), ExpectedRecord(3, 4));
    EXPECT_EQ(receiver.ActiveProfile(), 3);
}

// A receiver that reports no linked mouse gets only the link query, with no read or write.
TEST_F(MouseSettingsTest, NothingButTheLinkQueryReachesAReceiverWithoutItsMouse) {
    sim::CSimDevice& receiver = m_bus.Plug("receiver");
    ASSERT_TRUE(receiver.SetLinked(false));
    auto channel = Open(receiver, true);
    auto page = MakePage({nullptr, channel.get()});
    ASSERT_TRUE(page->Load(Edited(1)));
    receiver.ClearFrames();

    ASSERT_TRUE(page->SelectReportRate(2));
    Timers().Advance(10ms);
    EXPECT_EQ(Heads(receiver), (std::vector<SFrameHead>{{kQueryLink, 0, 0}}));
    // The document has the change all the same.
    EXPECT_EQ(ReadInt(GetDeviceElement(Document(), kMouseElement)["ReportStages"], "StageActive"),
              2);
}

// Without a slot, no write timer starts; even a direct WriteRecord returns 0 and sends no frame. A
// disabled stage is saved as StageActive 0.
TEST_F(MouseSettingsTest, AGameModeWithoutASlotWritesNothingToTheMouse) {
    sim::CSimDevice& mouse = m_bus.Plug("mouse");
    auto channel = Open(mouse);
    auto page = MakePage({channel.get(), nullptr});
    ASSERT_TRUE(page->Load(Edited(std::nullopt)));
    mouse.ClearFrames();

    ASSERT_TRUE(page->SelectReportRate(1));
    ASSERT_TRUE(page->SetStageDpi(0, 900));
    ASSERT_TRUE(page->SetStageEnabled(4, false));
    EXPECT_FALSE(Timers().IsRunning(kTimerMouseRecordWrite));
    Timers().Advance(100ms);
    EXPECT_EQ(page->WriteRecord(), 0);
    EXPECT_EQ(mouse.FrameCount(), 0u);
    const Json::Value element = GetDeviceElement(Document(), kMouseElement);
    EXPECT_EQ(ReadInt(element["DPIStages"]["StageDPIs"][0], "StageDPIX"), 900);
    EXPECT_EQ(ReadInt(element["DPIStages"]["StageDPIs"][4], "StageActive"), 0);
}

// For slot 0 the profile byte read from the device (3) replaces the stale 0 given to the page.
TEST_F(MouseSettingsTest, SlotZerosRecordCarriesTheDevicesActiveProfile) {
    sim::CSimDevice& mouse = m_bus.Plug("mouse");
    ASSERT_TRUE(mouse.Write(Memory::Profile, 0, Bytes{3}));
    auto channel = Open(mouse);
    auto page = MakePage({channel.get(), nullptr});
    page->SetActiveProfile(0);  // stale: the device has been switched since
    ASSERT_TRUE(page->Load(Edited(0)));
    mouse.ClearFrames();

    ASSERT_TRUE(page->SelectReportRate(1));
    Timers().Advance(10ms);
    EXPECT_EQ(Heads(mouse), Join({{{kReadMemory, 1, 0}}, Chunked(kWriteMemory, 66, 0)}));
    EXPECT_EQ(mouse.ActiveProfile(), 3);
    EXPECT_EQ(mouse.Read(Memory::Profile, 0, 66), ExpectedRecord(3, 1));
}

// Each change restarts the 10 ms timer: the second change at 5 ms moves the write to 15 ms. One
// write carries 600, sent low byte first as 0x58, 0x02.
TEST_F(MouseSettingsTest, ABurstOfChangesBecomesOneWriteOfTheLatestState) {
    sim::CSimDevice& mouse = m_bus.Plug("mouse");
    auto channel = Open(mouse);
    auto page = MakePage({channel.get(), nullptr});
    ASSERT_TRUE(page->Load(Edited(1)));
    mouse.ClearFrames();

    page->SetStageDpi(0, 500);
    Timers().Advance(5ms);
    page->SetStageDpi(0, 600);
    Timers().Advance(9ms);
    EXPECT_EQ(mouse.FrameCount(), 0u);
    Timers().Advance(1ms);
    EXPECT_EQ(Heads(mouse), Chunked(kWriteMemory, 66, 128));
    EXPECT_EQ(mouse.Read(Memory::Profile, 128 + MouseDpiValueOffset(0), 2), (Bytes{0x58, 0x02}));
}

// Loading slot 3 first flushes slot 1's pending write at 128 right away; after 20 ms no further
// frame follows, so the timer did not fire a second write.
TEST_F(MouseSettingsTest, LoadingAnotherGameModeFirstWritesTheChangeStillWaiting) {
    sim::CSimDevice& mouse = m_bus.Plug("mouse");
    auto channel = Open(mouse);
    auto page = MakePage({channel.get(), nullptr});
    ASSERT_TRUE(page->Load(Edited(1)));
    mouse.ClearFrames();
    page->SelectReportRate(2);
    ASSERT_TRUE(page->Load(Edited(3)));
    EXPECT_EQ(Heads(mouse), Chunked(kWriteMemory, 66, 128));
    Timers().Advance(20ms);
    EXPECT_EQ(mouse.FrameCount(), 2u);
}

// Typed text is held within the page's 200–6500 and the device's limits. When those do not
// overlap, as with {100, 150}, the device's upper limit gives 150. Surrounding spaces are
// accepted, and a number too large for int is clamped to 6500. Letters, an empty string or an
// inner space give NotANumber: the stage keeps the template's 400 and the document is not touched.
TEST_F(MouseSettingsTest, TypedDpiIsHeldToThePagesAndTheDevicesRange) {
    struct SCase {
        std::pair<int, int> limits;  // {0, 0}: not known
        const char* text;
        EDpiEntry result;
        int stored;
    };
    const SCase cases[] = {
        {{0, 0}, "150", EDpiEntry::Clamped, 200},
        {{0, 0}, "7000", EDpiEntry::Clamped, 6500},
        {{0, 0}, " 1600 ", EDpiEntry::Taken, 1600},
        {{0, 0}, "-5", EDpiEntry::Clamped, 200},
        {{0, 0}, "99999999999999999999", EDpiEntry::Clamped, 6500},
        {{100, 16000}, "150", EDpiEntry::Clamped, 200},
        {{400, 3200}, "7000", EDpiEntry::Clamped, 3200},
        {{400, 3200}, "300", EDpiEntry::Clamped, 400},
        {{100, 150}, "5000", EDpiEntry::Clamped, 150},
        {{0, 0}, "abc", EDpiEntry::NotANumber, 400},
        {{0, 0}, "12abc", EDpiEntry::NotANumber, 400},
        {{0, 0}, "", EDpiEntry::NotANumber, 400},
        {{0, 0}, "1 6", EDpiEntry::NotANumber, 400},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        WriteDocument([](Json::Value&) {});
        const std::string before = Document().toStyledString();
        // Empty channels and no desktop or timers, so only the view and the document are observed.
        CMouseSettingsPage page(*m_storage, {}, nullptr, nullptr, &m_view);
        page.SetDpiLimits(c.limits.first, c.limits.second);
        ASSERT_TRUE(page.Load(Edited(std::nullopt)));
        // Discards the view calls made during Load, so the next Take shows only the entry's
        // effect.
        m_view.Take();
        EXPECT_EQ(page.EnterStageDpi(0, c.text), c.result);
        EXPECT_EQ(page.Stage(0).dpiX, c.stored);
        // The edit shows what the stage holds, whether the text was taken or not.
        EXPECT_EQ(m_view.Take(), std::vector<std::string>{"dpi 0 " + std::to_string(c.stored)});
        const int saved = ReadInt(
            GetDeviceElement(Document(), kMouseElement)["DPIStages"]["StageDPIs"][0], "StageDPIX");
        EXPECT_EQ(saved, c.stored);
        if (c.result == EDpiEntry::NotANumber) {
            EXPECT_EQ(Document().toStyledString(), before);
        }
    }
}

// Limits with a zero or with the lowest above the highest are ignored, leaving {0, 0}. Once real
// limits are set, the sliders are clamped to them: 50 becomes 100 and 20000 becomes 16000.
TEST_F(MouseSettingsTest, SlidersStayWithinTheDevicesRange) {
    CMouseSettingsPage page(*m_storage, {}, nullptr, nullptr, &m_view);
    page.SetDpiLimits(0, 5000);  // not a range: ignored
    page.SetDpiLimits(3000, 100);
    EXPECT_EQ(page.DpiLimits(), (std::pair{0, 0}));
    page.SetDpiLimits(100, 16000);
    ASSERT_TRUE(page.Load(Edited(std::nullopt)));
    page.SetStageDpi(2, 50);
    EXPECT_EQ(page.Stage(2).dpiX, 100);
    page.SetStageDpi(2, 20000);
    EXPECT_EQ(page.Stage(2).dpiX, 16000);
}

// Refresh lights indicators up to the active stage (1) and shows the rest white. After stages 0 to
// 3 are disabled, stage 4 is the only one left, so its check box is disabled and turning it off is
// refused with the view restored. Enabling any stage makes all five check boxes usable before the
// enabled state is shown.
TEST_F(MouseSettingsTest, OneDpiStageAlwaysStaysEnabled) {
    CMouseSettingsPage page(*m_storage, {}, nullptr, nullptr, &m_view);
    ASSERT_TRUE(page.Load(Edited(std::nullopt)));
    page.Refresh();
    const std::vector<std::string> shown = m_view.Take();
    // Stage 1 is active: indicators up to it are lit, its slider has the active images.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "indicator 1 99FF00"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "indicator 2 FFFFFF"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "dpi 1 800 active"), shown.end());

    for (int stage : {0, 1, 2}) {
        ASSERT_TRUE(page.SetStageEnabled(stage, false));
    }
    m_view.Take();
    // Unchecking the second-to-last stage leaves the last one's check box unusable.
    ASSERT_TRUE(page.SetStageEnabled(3, false));
    EXPECT_EQ(m_view.Take(), (std::vector<std::string>{"enabled 3 0", "check 4 0"}));
    // The last one cannot be switched off.
    EXPECT_FALSE(page.SetStageEnabled(4, false));
    EXPECT_EQ(m_view.Take(), (std::vector<std::string>{"enabled 4 1", "check 4 0"}));
    EXPECT_EQ(page.Stage(4).enabled, 1);
    // Checking any stage makes every check box usable again.
    ASSERT_TRUE(page.SetStageEnabled(0, true));
    EXPECT_EQ(m_view.Take(), (std::vector<std::string>{"check 0 1", "check 1 1", "check 2 1",
                                                       "check 3 1", "check 4 1", "enabled 0 1"}));
    const Json::Value stages =
        GetDeviceElement(Document(), kMouseElement)["DPIStages"]["StageDPIs"];
    EXPECT_EQ(ReadInt(stages[0], "StageActive"), 1);
    EXPECT_EQ(ReadInt(stages[3], "StageActive"), 0);
    EXPECT_EQ(ReadInt(stages[4], "StageActive"), 1);
}

// With slider value s, pointer speed reaches the desktop as 2s + 2 held to 1..20, so 9 gives 20
// and −3 gives 1. The double-click time is (10 − s) × 100 + 100 ms for a slider maximum of 10, so
// 3 gives 800. The document keeps the raw slider value, −3.
TEST_F(MouseSettingsTest, PointerSettingsReachTheDesktopInItsUnitsWhileTheGameModeRuns) {
    CMouseSettingsPage page(*m_storage, {}, &m_desktop, nullptr, &m_view);
    page.SetDoubleClickSliderMaximum(10);
    ASSERT_TRUE(page.Load(Edited(std::nullopt, true)));
    m_view.Take();

    struct SCase {
        std::function<void()> action;
        EDesktopSetting setting;
        int value;
    };
    const SCase cases[] = {
        {[&] { page.SetPointerSpeed(0); }, EDesktopSetting::PointerSpeed, 2},
        {[&] { page.SetPointerSpeed(9); }, EDesktopSetting::PointerSpeed, 20},
        {[&] { page.SetPointerSpeed(15); }, EDesktopSetting::PointerSpeed, 20},
        {[&] { page.SetPointerSpeed(-3); }, EDesktopSetting::PointerSpeed, 1},
        {[&] { page.SetPointerPrecision(false); }, EDesktopSetting::PointerAcceleration, 0},
        {[&] { page.SetPointerPrecision(true); }, EDesktopSetting::PointerAcceleration, 1},
        {[&] { page.SetDoubleClick(10); }, EDesktopSetting::DoubleClickTime, 100},
        {[&] { page.SetDoubleClick(9); }, EDesktopSetting::DoubleClickTime, 200},
        {[&] { page.SetDoubleClick(0); }, EDesktopSetting::DoubleClickTime, 1100},
    };
    for (const SCase& c : cases) {
        m_desktop.Clear();
        c.action();
        EXPECT_EQ(m_desktop.Calls(), (std::vector<SDesktopCall>{{c.setting, c.value}}));
    }
    EXPECT_TRUE(m_view.Take().empty());
    EXPECT_EQ(ReadInt(GetDeviceElement(Document(), kMouseElement)["SystemStages"], "MouseSpeed"),
              -3);

    // This desktop keeps no wheel setting: the page says so instead of pretending.
    m_desktop.Clear();
    // Because WheelLines is unsupported, turning on page scrolling makes no desktop call; the view
    // reports it instead.
    page.SetScrollPage(true);
    EXPECT_TRUE(m_desktop.Calls().empty());
    EXPECT_EQ(m_view.Take(), std::vector<std::string>{"unsupported wheel lines"});
}

// Page scrolling gives 255. Otherwise the result is slider + 1, held to 1..254, so the page value
// 255 and zero lines are never produced: 4 gives 5, and 255 gives 254.
TEST_F(MouseSettingsTest, WheelLinesAreAPageOrAFewLines) {
    EXPECT_EQ(WheelLinesFromSlider(2, true), 255);
    EXPECT_EQ(WheelLinesFromSlider(0, false), 1);
    EXPECT_EQ(WheelLinesFromSlider(2, false), 3);
    // A line count never turns into a page or into nothing.
    EXPECT_EQ(WheelLinesFromSlider(254, false), 254);
    EXPECT_EQ(WheelLinesFromSlider(255, false), 254);
    EXPECT_EQ(WheelLinesFromSlider(-7, false), 1);

    CRecordingDesktopSettings desktop;
    CMouseSettingsPage page(*m_storage, {}, &desktop, nullptr, nullptr);
    ASSERT_TRUE(page.Load(Edited(std::nullopt, true)));
    page.SetWheelLines(4);
    page.SetScrollPage(true);
    EXPECT_EQ(desktop.Values(EDesktopSetting::WheelLines), (std::vector<int>{5, 255}));
}

// While the game mode is not running, Refresh and the pointer setters leave the desktop alone.
// Once it runs, Refresh pushes speed, precision and double-click time in that order.
TEST_F(MouseSettingsTest, TheDesktopIsLeftAloneWhileTheGameModeDoesNotRun) {
    CMouseSettingsPage page(*m_storage, {}, &m_desktop, nullptr, &m_view);
    ASSERT_TRUE(page.Load(Edited(std::nullopt, false)));
    page.Refresh();
    page.SetPointerSpeed(4);
    page.SetDoubleClick(3);
    EXPECT_TRUE(m_desktop.Calls().empty());

    ASSERT_TRUE(page.Load(Edited(std::nullopt, true)));
    page.Refresh();
    // The template: speed slider 4, precision on, double-click slider 3 of 10 (after the save).
    EXPECT_EQ(m_desktop.Calls(),
              (std::vector<SDesktopCall>{{EDesktopSetting::PointerSpeed, 10},
                                         {EDesktopSetting::PointerAcceleration, 1},
                                         {EDesktopSetting::DoubleClickTime, 800}}));
}

// The page loaded before the second WriteDocument changed Red to 99. Its saves must write only the
// report rate and stage 1's DPI, keeping the newer light value and the extra stage entry. Light
// keys change only when SetLightSetting is called.
TEST_F(MouseSettingsTest, SavingTouchesOnlyThePagesKeys) {
    WriteDocument([](Json::Value& document) {
        document["Device"][1]["LightInfo"]["Red"] = 17;  // stored by the lighting controls
        document["Device"][1]["DPIStages"]["StageDPIs"].append(Json::Value("sixth"));
    });
    CMouseSettingsPage page(*m_storage, {}, nullptr, nullptr, nullptr);
    ASSERT_TRUE(page.Load(Edited(std::nullopt)));
    WriteDocument([](Json::Value& document) {
        document["Device"][1]["LightInfo"]["Red"] = 99;
        document["Device"][1]["DPIStages"]["StageDPIs"].append(Json::Value("sixth"));
    });
    const Json::Value before = Document();
    page.SelectReportRate(2);
    page.SetStageDpi(1, 1000);

    Json::Value expected = before;
    expected["Device"][1]["ReportStages"]["StageActive"] = 2;
    expected["Device"][1]["DPIStages"]["StageDPIs"][1]["StageDPIX"] = 1000;
    // Light set by the lighting controls after the page loaded is kept.
    EXPECT_EQ(Document(), expected);

    page.SetLightSetting({2, 3, 0, 0, 10, 20, 30});
    page.SetPointerSpeed(4);
    const Json::Value light = GetDeviceElement(Document(), kMouseElement)["LightInfo"];
    EXPECT_EQ(ReadInt(light, "Red"), 10);
    EXPECT_EQ(ReadInt(light, "SelectItem"), 2);
}

// When the document is missing, Load fails. Option 7 is still refused and 2 is accepted in memory,
// but Save reports NotStored. The file is not created, and no frame or desktop call goes out, even
// though the game mode is marked running.
TEST_F(MouseSettingsTest, AMissingDocumentIsNeitherCreatedNorWrittenToTheDevice) {
    sim::CSimDevice& mouse = m_bus.Plug("mouse");
    auto channel = Open(mouse);
    auto page = MakePage({channel.get(), nullptr});
    const std::filesystem::path missing = m_storage->Paths().IdentifierFile("gone", ".json");
    EXPECT_FALSE(page->Load({missing, 1, true}));
    mouse.ClearFrames();
    EXPECT_FALSE(page->SelectReportRate(7));
    EXPECT_TRUE(page->SelectReportRate(2));
    page->SetPointerSpeed(5);
    EXPECT_EQ(page->Save(), EStoreResult::NotStored);
    Timers().Advance(20ms);
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(mouse.FrameCount(), 0u);
    EXPECT_TRUE(m_desktop.Calls().empty());
}

}  // namespace
}  // namespace orvex
