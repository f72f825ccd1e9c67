// The mouse, mouse-pad, hub and headset pages clicked through against the simulated devices:
// the mouse's performance settings reach the shown game mode's document, the mouse's record
// of its slot and the desktop settings; the power display follows the devices' power
// information; the LED previews follow the frames the devices receive; the selector's items
// show their own pages.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <memory>

#include "app/peripheral_page_host.h"
#include "app_test_support.h"
#include "devices/device_records.h"
#include "gamemodes/game_mode_store.h"
#include "lighting/light_effects.h"
#include "lighting/light_settings.h"
#include "platform/desktop/recording_desktop_settings.h"
#include "profiles/profile_document.h"
#include "profiles/seeding.h"
#include "support/manual_timer_host.h"
#include "ui/pages/headset_page.h"
#include "ui/pages/hub_page.h"
#include "ui/pages/light_panel.h"
#include "ui/pages/mouse_page.h"
#include "ui/pages/mousepad_page.h"
#include "ui/pages/power_display.h"
#include "ui/skin_buttons.h"
#include "ui/skin_panels.h"

namespace orvex {
namespace {

using namespace std::chrono_literals;
using sim::Memory;
using test::PumpUntil;
using Bytes = std::vector<uint8_t>;

// Fixture that drives the mouse, mouse-pad, hub and headset pages of a real main window against
// simulated devices; each test first calls Start with the models it needs, since SetUp only builds
// the hosts and pages and plugs nothing.
class PeripheralPagesTest : public test::CManualLightFixture {
  protected:
    PeripheralPagesTest() {
        PrepareDataFolder(m_storage, [] {});
    }
    bool WithWindow() const override { return true; }

    // The page hosts and the power display are attached before any device is plugged, so the
    // window already holds every page when Start runs the manager.
    void SetUp() override {
        CManualLightFixture::SetUp();
        // The recording desktop is kept as a raw pointer before ownership moves into the host, so
        // it stays valid only while m_host lives; the tests read back every desktop value the page
        // sets through it.
        auto desktop = std::make_unique<CRecordingDesktopSettings>();
        m_desktop = desktop.get();
        m_host = std::make_unique<CPeripheralPageHost>(*m_manager, m_storage, std::move(desktop));
        ASSERT_TRUE(m_window->AttachPeripheralPages(*m_host, LoadEffectNames(m_storage)));
        // The power display polls on the manual timer host, so a poll happens only when PollPower
        // advances m_timers, never on its own.
        m_power = m_window->AttachPowerDisplay(*m_host, m_timers);
        ASSERT_NE(m_power, nullptr);
        m_power->Start();
        m_page = m_window->MousePage();
        ASSERT_NE(m_page, nullptr);
    }
    // The power display was attached to m_host, so it is stopped before m_host is destroyed and no
    // poll runs through a host that is gone.
    void TearDown() override {
        m_power->Stop();
        m_host.reset();
        CManualLightFixture::TearDown();
    }

    // Plugs the models in the order of the main window's slots (devices without USB ids are
    // told apart by the order they are found: keyboard, wired mouse, receiver, the pad
    // object's pad, the window's own pad), starts the manager and waits until the mouse that
    // `mouse` names has been read (its DPI range known) and its light stream runs.
    void Start(std::initializer_list<const char*> models, const char* mouse = "mouse") {
        // Each model is plugged in the order given, which is how the manager tells devices without
        // USB ids apart, so the lists passed to Start keep the main window's slot order.
        for (const char* model : models) {
            sim::CSimDevice& device = m_bus.Plug(model);
            const std::string_view name(model);
            // Only the models the tests address are remembered; keyboard and others are plugged
            // but not kept.
            if (name == "mouse") {
                m_wired = &device;
            } else if (name == "receiver") {
                m_receiver = &device;
            } else if (name == "mousepad") {
                (m_padObject == nullptr ? m_padObject : m_pad) = &device;
            }
        }
        // The mouse the page reaches is either the receiver or the wired mouse; if the named one
        // was not in `models` the pointer is null and the assertion stops Start here.
        m_mouse = std::string_view(mouse) == "receiver" ? m_receiver : m_wired;
        ASSERT_NE(m_mouse, nullptr);
        // Start holds ASSERTs, which only return from this helper, so the tests call it inside
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(m_manager->Start());
        ASSERT_TRUE(m_clock.Settle(m_lightThreads));
        // Waits for the mouse's first configuration, a known DPI range, a running mouse light
        // stream and, for each pad that was plugged, an open command channel on its kind object; a
        // pad that was not plugged is not waited for.
        ASSERT_TRUE(PumpUntil([&] {
            return m_mouse->EndConfigCount() >= 1 && m_host->MouseDpiLimits().first > 0 &&
                   m_manager->IsLightStreamArmed(ELightKind::Mouse) &&
                   (m_padObject == nullptr ||
                    m_manager->KindObject(CDeviceManager::kMousePadObject).IsCommandOpen()) &&
                   (m_pad == nullptr ||
                    m_manager->KindObject(CDeviceManager::kMousePad).IsCommandOpen());
        }));
        Settle();
        // The mouse item is shown and the page reloaded only after settling, so the page reads the
        // game mode's document and the device state that the start-up applies have written.
        m_window->ShowItem(CDeviceManager::kItemMouse, true, true);
        m_window->show();
        m_page->Reload();
        // Every later check reads the edited game mode's document and the device slot recorded
        // here; a game mode without a slot or not active would make Record read nothing
        // meaningful.
        m_edited = m_host->Edited();
        ASSERT_FALSE(m_edited.document.empty());
        ASSERT_TRUE(m_edited.deviceSlot.has_value());
        ASSERT_TRUE(m_edited.active);
    }

    template <class T>
    T* Control(QWidget* page, const QString& name) {
        T* control = page->findChild<T*>(name);
        EXPECT_NE(control, nullptr) << name.toStdString();
        return control;
    }
    template <class T>
    T* Control(const QString& name) {
        return Control<T>(m_page, name);
    }
    void Click(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }
    // Sets the text whole and then presses Return, so the page receives the value as one committed
    // entry rather than key by key.
    void Type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Waits for the posted work, then for the queued outcomes.
    void Settle() {
        // The applies are awaited before the host's own posted work, then the event loop runs so
        // queued results reach the widgets; checking before all three can see stale values.
        m_manager->WaitForApplies();
        m_host->WaitIdle();
        QCoreApplication::processEvents();
    }
    // Element 1 of the document's Device array holds the mouse settings.
    Json::Value Mouse() { return m_storage.Read(m_edited.document)["Device"][1]; }
    Bytes Record() {
        // The slot's record starts at slot × kMouseRecordStride and only kMouseRecordWriteSize
        // bytes are read, the part the page writes.
        return m_mouse->Read(Memory::Profile, size_t(*m_edited.deviceSlot) * kMouseRecordStride,
                             kMouseRecordWriteSize);
    }
    // One power poll, as the 5 s timer runs it.
    void PollPower() {
        // Advancing the manual timers by exactly one period fires one poll; Settle then lets its
        // result reach the labels.
        m_timers.Advance(kPowerDisplayPeriod);
        Settle();
    }
    // Resolves a language key through the loaded language, so expectations compare with the shown
    // text whatever language is loaded.
    QString Text(const char* key) { return m_skin.Language().Text(QString::fromLatin1(key)); }

    test::CManualTimerHost m_timers;
    CRecordingDesktopSettings* m_desktop = nullptr;
    std::unique_ptr<CPeripheralPageHost> m_host;
    CPowerDisplay* m_power = nullptr;
    CMousePage* m_page = nullptr;
    sim::CSimDevice* m_mouse = nullptr;  // the one the page reaches
    sim::CSimDevice* m_wired = nullptr;
    sim::CSimDevice* m_receiver = nullptr;
    sim::CSimDevice* m_padObject = nullptr;
    sim::CSimDevice* m_pad = nullptr;
    SEditedGameMode m_edited;
};

// The five stage records of a record as Part of its layout: enabled, X and Y linked, X and Y
// little-endian, red, green, blue at 14 + 9 × s; compared with the document's stages.
void ExpectStagesAsInDocument(const Bytes& record, const Json::Value& mouse) {
    // Five stages of nine bytes each: stage 0 starts at byte 14 and stage 4 ends at byte 58, just
    // before byte 59 that holds the hardware game-mode count.
    for (Json::ArrayIndex s = 0; s < 5; ++s) {
        const Json::Value& stage = mouse["DPIStages"]["StageDPIs"][s];
        const size_t at = 14 + 9 * s;
        const int x = stage["StageDPIX"].asInt();
        const int y = stage["StageDPIY"].asInt();
        // X and Y are split low byte first; for example an X of 1650 (0x0672) is written as 0x72
        // then 0x06.
        EXPECT_EQ(
            (Bytes(record.begin() + long(at), record.begin() + long(at) + 9)),
            (Bytes{uint8_t(stage["StageActive"].asInt()), uint8_t(stage["StageXY"].asInt()),
                   uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8),
                   uint8_t(stage["StageColorR"].asInt()), uint8_t(stage["StageColorG"].asInt()),
                   uint8_t(stage["StageColorB"].asInt())}))
            << "stage " << s;
    }
}

TEST_F(PeripheralPagesTest, DpiStagesReportRateAndPointerSettingsReachDocumentRecordAndDesktop) {
    ASSERT_NO_FATAL_FAILURE(Start({"keyboard", "mouse"}));
    // The limits read from the simulated mouse set both the sliders' range and the clamping the
    // typed values below rely on.
    ASSERT_EQ(m_host->MouseDpiLimits(), (std::pair{200, 6500}));
    m_page->ShowSubPage(CMousePage::kPerformance);
    auto* slider = Control<QSlider>("talmo_DPI_slider_1");
    EXPECT_EQ(slider->minimum(), 200);
    EXPECT_EQ(slider->maximum(), 6500);
    // Stage 3's value is kept so the rejected entry "16x0" can be shown to leave it untouched.
    const int stage3Before = Mouse()["DPIStages"]["StageDPIs"][3]["StageDPIX"].asInt();

    // A slider, then typed values: too high, letters, zero.
    slider->setValue(1650);
    // 7000 is above the 6500 maximum and is expected to be stored as 6500.
    Type(Control<QLineEdit>("talmo_DPI_edit_2"), "7000");
    Settle();
    // Text that is not a number is expected to change nothing.
    Type(Control<QLineEdit>("talmo_DPI_edit_3"), "16x0");
    Settle();
    // Zero is below the 200 minimum and is expected to be raised to 200, in the edit and in stage
    // 4's slider.
    Type(Control<QLineEdit>("talmo_DPI_edit_4"), "0");
    Click(Control<QRadioButton>("talmo_polling_rate_option_3"));
    Control<QSlider>("talmo_pointer_speed_slider")->setValue(3);
    auto* precision = Control<QCheckBox>("talmo_pointer_precision_check");
    // A click toggles the box, so the expected value is the opposite of its state before the
    // click.
    const bool precise = !precision->isChecked();
    Click(precision);
    Click(Control<QCheckBox>("talmo_scrolls_page_check"));
    Control<QSlider>("talmo_double_click_slider")->setValue(8);
    Settle();

    // The page shows what was stored.
    EXPECT_EQ(Control<QLineEdit>("talmo_DPI_edit_2")->text(), "6500");
    EXPECT_EQ(Control<QLineEdit>("talmo_DPI_edit_3")->text(), QString::number(stage3Before));
    EXPECT_EQ(Control<QLineEdit>("talmo_DPI_edit_4")->text(), "200");
    EXPECT_EQ(Control<QSlider>("talmo_DPI_slider_4")->value(), 200);

    const Json::Value mouse = Mouse();
    const Json::Value& stages = mouse["DPIStages"]["StageDPIs"];
    EXPECT_EQ(stages[1]["StageDPIX"].asInt(), 1650);
    EXPECT_EQ(stages[2]["StageDPIX"].asInt(), 6500);
    EXPECT_EQ(stages[3]["StageDPIX"].asInt(), stage3Before);
    EXPECT_EQ(stages[4]["StageDPIX"].asInt(), 200);
    // Polling-rate option 3 is stored as the active report stage 3 and written to byte 11 of the
    // record.
    EXPECT_EQ(mouse["ReportStages"]["StageActive"].asInt(), 3);
    const Json::Value& system = mouse["SystemStages"];
    EXPECT_EQ(system["MouseSpeed"].asInt(), 3);
    EXPECT_EQ(system["PointerPrecision"].asInt(), precise ? 1 : 0);
    // The key is spelt as the document stores it.
    EXPECT_EQ(system["ScorllPage"].asInt(), 1);
    EXPECT_EQ(system["DoubleClickTime"].asInt(), 8);

    // The mouse's record of the game mode's slot, byte by byte where the page decides them.
    const Bytes record = Record();
    ASSERT_EQ(record.size(), kMouseRecordWriteSize);
    // Byte 0 of the record carries the mouse's active profile.
    EXPECT_EQ(record[0], m_mouse->ActiveProfile());
    const Json::Value& light = mouse["LightInfo"];
    // Effects numbered 9 and above are written as effect 0 in the record.
    EXPECT_EQ(record[1], light["SelectItem"].asInt() < 9 ? light["SelectItem"].asInt() : 0);
    EXPECT_EQ(record[2], light["Light"].asInt());
    // The record keeps the light speed inverted: document speed 0 is written as 2, speed 2 as 0.
    EXPECT_EQ(record[3], 2 - light["Speed"].asInt());
    EXPECT_EQ(record[4], 0);
    EXPECT_EQ(record[5], light["MultiColor"].asInt());
    EXPECT_EQ((Bytes{record[6], record[7], record[8]}),
              (Bytes{uint8_t(light["Red"].asInt()), uint8_t(light["Green"].asInt()),
                     uint8_t(light["Blue"].asInt())}));
    EXPECT_EQ((Bytes{record[9], record[10]}), (Bytes{0, 0}));
    EXPECT_EQ(record[11], 3);
    // Byte 12 carries the document's active DPI stage, byte 13 stays zero and the stage records
    // follow from byte 14.
    EXPECT_EQ(record[12], mouse["DPIStages"]["StageActive"].asInt());
    EXPECT_EQ(record[13], 0);
    ExpectStagesAsInDocument(record, mouse);
    // Stage 1 starts at 14 + 9 = 23; its X value is two bytes further, at 25 and 26, so 1650 reads
    // back as 0x72, 0x06.
    EXPECT_EQ((Bytes{record[16 + 9], record[17 + 9]}), (Bytes{0x72, 0x06}));  // 1650
    // A fresh store loaded from the same storage gives the hardware count that the record's byte
    // 59 must match.
    const CSystemClock clock;
    CGameModeStore store(m_storage, clock);
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(record[59], store.HardwareCount());
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // The primary screen's width and height are written low byte first into bytes 60 to 63.
    EXPECT_EQ(record[60] | (record[61] << 8), screen.width());
    EXPECT_EQ(record[62] | (record[63] << 8), screen.height());

    // The desktop: speed 3 × 2 + 2, a page per notch, (10 − 8 + 1) × 100 ms.
    EXPECT_EQ(m_desktop->Values(EDesktopSetting::PointerSpeed), (std::vector<int>{8}));
    EXPECT_EQ(m_desktop->Values(EDesktopSetting::PointerAcceleration),
              (std::vector<int>{precise ? 1 : 0}));
    EXPECT_EQ(m_desktop->Values(EDesktopSetting::WheelLines), (std::vector<int>{255}));
    EXPECT_EQ(m_desktop->Values(EDesktopSetting::DoubleClickTime), (std::vector<int>{300}));
    EXPECT_TRUE(m_page->Notice().isEmpty()) << m_page->Notice().toStdString();
}

// Turning off every stage but the first must leave that one checked and disabled, so the mouse
// always keeps an enabled stage.
TEST_F(PeripheralPagesTest, TheLastEnabledStageStaysOn) {
    ASSERT_NO_FATAL_FAILURE(Start({"keyboard", "mouse"}));
    m_page->ShowSubPage(CMousePage::kPerformance);
    // All but stage 0 off.
    for (int n = 1; n < 5; ++n) {
        auto* check = Control<QCheckBox>(QStringLiteral("talmo_DPI_enable_check_%1").arg(n));
        // Only checked boxes are clicked, since a click on an unchecked one would turn it on.
        if (check->isChecked()) {
            Click(check);
        }
        Settle();
    }
    auto* last = Control<QCheckBox>("talmo_DPI_enable_check_0");
    ASSERT_TRUE(last->isChecked());
    EXPECT_FALSE(last->isEnabled());
    const Json::Value mouse = Mouse();
    const Json::Value& stages = mouse["DPIStages"]["StageDPIs"];
    for (Json::ArrayIndex s = 1; s < 5; ++s) {
        EXPECT_EQ(stages[s]["StageActive"].asInt(), 0) << s;
    }
    // Byte 14 is stage 0's enabled flag.
    EXPECT_EQ(Record()[14], 1);
    // Checking another one makes every check box usable again.
    Click(Control<QCheckBox>("talmo_DPI_enable_check_2"));
    Settle();
    EXPECT_TRUE(last->isEnabled());
    // Stage 2's enabled flag sits at 14 + 9 × 2 = 32.
    EXPECT_EQ(Record()[14 + 9 * 2], 1);
}

TEST_F(PeripheralPagesTest, PowerFollowsTheMouseAndThePadsAndAFailedReadChangesNothing) {
    // The receiver and one pad are plugged so the power display and the pad object's indicator
    // have devices to poll.
    ASSERT_NO_FATAL_FAILURE(Start({"keyboard", "mouse", "receiver", "mousepad"}));
    auto* value = m_window->FindControl<QLabel>("power_value");
    auto* bar = m_window->FindControl<QProgressBar>("Power_progress");
    auto* status = m_window->FindControl<QWidget>("power_status");
    auto* logo = m_window->FindControl<QWidget>("wuxian_logo");
    ASSERT_TRUE(value && bar && status && logo);
    struct SCase {
        uint8_t percent;
        uint8_t state;
        const char* picture;
    };
    // Each case writes a charge and a state into the mouse's power memory and expects its picture;
    // the bar shows 100 minus the charge, so 57 % gives 43, and the wired mouse keeps the bar
    // visible and the logo hidden.
    for (const SCase& c :
         {SCase{57, 0, "file='power/powered.png'"}, SCase{58, 1, "file='power/powering.png'"},
          SCase{100, 2, "file='power/power.png'"}}) {
        const uint8_t power[] = {c.percent, c.state, 0, 0, 0, 0};
        ASSERT_TRUE(m_mouse->Write(Memory::Power, 0, power));
        PollPower();
        EXPECT_EQ(value->text(), QStringLiteral("%1%").arg(c.percent));
        EXPECT_EQ(bar->value(), 100 - c.percent);
        EXPECT_FALSE(bar->isHidden());
        EXPECT_EQ(ControlImage(status), c.picture);
        EXPECT_TRUE(logo->isHidden());
    }

    // An error status, then a charge out of range: what is shown stays.
    m_mouse->SetFault(sim::Fault::StatusFE, 26);
    const uint8_t other[] = {12, 0, 0, 0, 0, 0};
    ASSERT_TRUE(m_mouse->Write(Memory::Power, 0, other));
    PollPower();
    m_mouse->ClearFault();
    const uint8_t garbage[] = {231, 7, 0, 0, 0, 0};
    ASSERT_TRUE(m_mouse->Write(Memory::Power, 0, garbage));
    PollPower();
    EXPECT_EQ(value->text(), "100%");
    EXPECT_EQ(ControlImage(status), "file='power/power.png'");

    // The pad object's own indicator: charge and the phone on the pad.
    CMpDevicePowerUI* indicator = m_window->PadObjectPage()->PowerIndicator();
    ASSERT_NE(indicator, nullptr);
    const uint8_t pad[] = {64, 1, 0, 0, 0, 2};
    ASSERT_TRUE(m_padObject->Write(Memory::Power, 0, pad));
    PollPower();
    EXPECT_EQ(Control<QLabel>(indicator, "device_power_value")->text(), "64%");
    EXPECT_EQ(ControlImage(Control<QWidget>(indicator, "device_power_status")),
              "file='power/powering.png'");
    EXPECT_EQ(ControlImage(Control<QWidget>(indicator, "device_phone_type")),
              "file='power/Phone_type_samsung.png'");

    // While a calibration runs the mouse is left alone.
    m_power->SetCalibrationRunning(true);
    const uint8_t later[] = {40, 0, 0, 0, 0, 0};
    ASSERT_TRUE(m_mouse->Write(Memory::Power, 0, later));
    PollPower();
    EXPECT_EQ(value->text(), "100%");
    m_power->SetCalibrationRunning(false);
    PollPower();
    EXPECT_EQ(value->text(), "40%");
}

TEST_F(PeripheralPagesTest, AReceiverWhoseMouseUnlinksKeepsTheChangeAndSaysWhereItDidNotReach) {
    // The wired mouse goes; the same mouse stays reachable through its receiver.
    ASSERT_NO_FATAL_FAILURE(Start({"keyboard", "mouse", "receiver"}, "receiver"));
    m_wired->Unplug();
    // Waits until the manager has closed the wired mouse's command channel, so later changes can
    // only go through the receiver.
    ASSERT_TRUE(
        PumpUntil([&] { return !m_manager->KindObject(CDeviceManager::kMouse).IsCommandOpen(); }));
    Settle();
    // Charging through the receiver: the wireless picture, no bar, the wireless logo.
    const uint8_t power[] = {33, 1, 0, 1, 0, 0};
    ASSERT_TRUE(m_mouse->Write(Memory::Power, 0, power));
    PollPower();
    EXPECT_EQ(ControlImage(m_window->FindControl<QWidget>("power_status")),
              "file='power/wuxian_powering.png'");
    EXPECT_TRUE(m_window->FindControl<QWidget>("Power_progress")->isHidden());
    EXPECT_FALSE(m_window->FindControl<QWidget>("wuxian_logo")->isHidden());

    m_page->ShowSubPage(CMousePage::kPerformance);
    // The record is captured before unlinking so the refused write can be shown to leave every
    // byte as it was.
    const Bytes before = Record();
    ASSERT_TRUE(m_mouse->SetLinked(false));
    Control<QSlider>("talmo_DPI_slider_0")->setValue(1200);
    Settle();
    // The change is kept in the document even though the mouse was unreachable, and the page's
    // notice names the mouse as not reached.
    EXPECT_EQ(Mouse()["DPIStages"]["StageDPIs"][0]["StageDPIX"].asInt(), 1200);
    EXPECT_EQ(Record(), before);
    EXPECT_EQ(m_page->Notice(), Text("page_notice_mouse"));
    // A failed power read through the unlinked receiver changes nothing.
    PollPower();
    EXPECT_EQ(m_window->FindControl<QLabel>("power_value")->text(), "33%");

    // Linked again, the next change carries both.
    ASSERT_TRUE(m_mouse->SetLinked(true));
    // After relinking, one new change writes a record carrying both the new polling rate and the
    // 1200 stored while unlinked (0x04B0, low byte first at 16 and 17).
    Click(Control<QRadioButton>("talmo_polling_rate_option_2"));
    Settle();
    const Bytes record = Record();
    EXPECT_EQ(record[11], 2);
    EXPECT_EQ((Bytes{record[16], record[17]}), (Bytes{0xB0, 0x04}));  // 1200
    EXPECT_TRUE(m_page->Notice().isEmpty());
}

TEST_F(PeripheralPagesTest, StagesThatCannotBeReadAreNeitherShownNorWrittenOver) {
    ASSERT_NO_FATAL_FAILURE(Start({"keyboard", "mouse"}));
    m_page->ShowSubPage(CMousePage::kPerformance);
    auto* edit = Control<QLineEdit>("talmo_DPI_edit_1");
    const QString shown = edit->text();
    const Bytes record = Record();
    // Three broken forms of the stages: a string, no member at all (the null value marks removal)
    // and an empty array.
    for (const Json::Value& broken :
         {Json::Value("stages"), Json::Value(Json::nullValue), Json::Value(Json::arrayValue)}) {
        // Each broken form is written straight into the document's mouse element, behind the
        // page's back, and the page is then reloaded.
        ASSERT_EQ(ModifyDeviceElement(m_storage, m_edited.document, kMouseElement,
                                      [&broken](Json::Value& element) {
                                          if (broken.isNull()) {
                                              element.removeMember("DPIStages");
                                          } else {
                                              element["DPIStages"] = broken;
                                          }
                                          return true;
                                      }),
                  EStoreResult::Stored);
        m_page->Reload();
        // The edit keeps showing its last good value and the page reports the stages as
        // unreadable.
        EXPECT_EQ(edit->text(), shown);
        EXPECT_EQ(m_page->Notice(), Text("ms_stages_unreadable"));
        // A change to a stage is refused: the notice changes, no StageDPIs member is written back
        // and the mouse's record is left as it was.
        Control<QSlider>("talmo_DPI_slider_1")->setValue(2400);
        Settle();
        EXPECT_EQ(m_page->Notice(), Text("page_notice_refused"));
        EXPECT_FALSE(Mouse()["DPIStages"].isObject() && Mouse()["DPIStages"].isMember("StageDPIs"));
        EXPECT_EQ(Record(), record);
    }
    // Nor does any other change write the element over them, or reach the desktop.
    const int speed = Mouse()["SystemStages"]["MouseSpeed"].asInt();
    // A speed different from the stored one is chosen, so a refused change can be told from no
    // change at all.
    Control<QSlider>("talmo_pointer_speed_slider")->setValue(speed == 5 ? 6 : 5);
    Settle();
    EXPECT_EQ(Mouse()["SystemStages"]["MouseSpeed"].asInt(), speed);
    // The refusal covers the whole element: nothing is stored, no desktop value is set and the
    // slider returns to the stored speed.
    EXPECT_TRUE(m_desktop->Calls().empty());
    EXPECT_EQ(Control<QSlider>("talmo_pointer_speed_slider")->value(), speed);
}

// Each preview shows what its LED receives: colour × brightness / 256.
void ExpectPreviewsAsFrame(const CLitPage& page, const Bytes& frame, int leds) {
    // The frame carries three bytes per LED, red, green and blue, in LED order.
    ASSERT_GE(frame.size(), size_t(3 * leds));
    for (int i = 0; i < leds; ++i) {
        const CDeviceKeyButtonUI* led = page.Led(i);
        ASSERT_NE(led, nullptr);
        const QRgb c = led->LightColour();
        const auto alpha = uint8_t(led->LightAlpha());
        // Each preview's colour, dimmed by its own alpha, must equal the bytes sent to that LED.
        EXPECT_EQ((Bytes{Dim(uint8_t(qRed(c)), alpha), Dim(uint8_t(qGreen(c)), alpha),
                         Dim(uint8_t(qBlue(c)), alpha)}),
                  (Bytes(frame.begin() + 3 * i, frame.begin() + 3 * i + 3)))
            << "LED " << i;
    }
}

// Static red at full brightness through the page's own light controls.
void ChooseStaticRed(CLitPage& page) {
    auto* effects = page.findChild<QListWidget*>("light_name_list");
    ASSERT_NE(effects, nullptr);
    // Row 1 is the static effect and 29 the brightness this helper uses for full light; the
    // multicolour box is turned off so the chosen colour is the one shown.
    effects->setCurrentRow(1);
    page.findChild<QSlider*>("light_slider")->setValue(29);
    if (auto* multi = page.findChild<QCheckBox*>("default_7Color"); multi->isChecked()) {
        multi->click();
    }
    // Every palette swatch whose colour is pure red, whatever its alpha, is clicked.
    for (QAbstractButton* swatch : page.findChildren<QAbstractButton*>()) {
        if (swatch->property("swatch").toBool() &&
            (swatch->property("argb").toUInt() & 0xFFFFFFu) == 0xFF0000u) {
            swatch->click();
        }
    }
}

TEST_F(PeripheralPagesTest, PadAndHubPreviewsFollowTheFramesTheDevicesReceive) {
    // Two pads are plugged: the first becomes the pad object, the second the pad whose light
    // stream and frames this test follows.
    ASSERT_NO_FATAL_FAILURE(Start({"keyboard", "mouse", "receiver", "mousepad", "mousepad"}));
    ASSERT_TRUE(PumpUntil([&] { return m_manager->IsLightStreamArmed(ELightKind::MousePad); }));
    CMousePadPage* pad = m_window->MousePadPage();
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->LedCount(), kMousePadPreviewLeds);
    ChooseStaticRed(*pad);
    // The hub draws while it is there (a hub has no interface the simulator can stand for:
    // its engine is told so here).
    CHubPage* hub = m_window->HubPage();
    EXPECT_EQ(hub->LedCount(), kHubPreviewLeds);
    // No simulated hub exists, so the hub's light engine is marked connected by hand and its frame
    // is taken from the engine rather than from a device.
    m_manager->LightEngine(ELightKind::Hub).SetConnected(true);
    ChooseStaticRed(*hub);
    Settle();
    // Both choices must be in the edited game mode's document before frames are checked: the pad's
    // effect and the hub's red.
    EXPECT_EQ(LoadLightRecord(m_storage.Read(m_edited.document), ELightKind::MousePad).effect, 1);
    EXPECT_EQ(LoadLightRecord(m_storage.Read(m_edited.document), ELightKind::Hub).red, 255);

    // The light clock is advanced so the engines have produced frames from the new settings before
    // the previews are painted.
    ASSERT_TRUE(m_clock.Advance(3100ms, m_lightThreads));
    pad->PaintPreview();
    ASSERT_TRUE(pad->Led(0)->IsLit());
    EXPECT_EQ(pad->Led(0)->LightColour(), 0xFF0000u);
    const Bytes padFrame = m_pad->LastLightFrame();
    ExpectPreviewsAsFrame(*pad, padFrame, int(padFrame.size() / 3));

    hub->PaintPreview();
    // The hub frame is encoded into a buffer of the engine's output size, and the whole buffer
    // must be filled.
    Bytes hubFrame(m_manager->LightEngine(ELightKind::Hub).OutputSize());
    ASSERT_EQ(m_manager->LightEngine(ELightKind::Hub).Encode(hubFrame), hubFrame.size());
    ExpectPreviewsAsFrame(*hub, hubFrame, kHubPreviewLeds);
    // Asking for an LED one past the last gives null rather than a widget.
    EXPECT_EQ(hub->Led(kHubPreviewLeds), nullptr);

    // The previews addressed by message index: the LEDs, then the ring marks; nothing else.
    EXPECT_TRUE(pad->SetPreviewColour(0, 0x00FF00));
    EXPECT_TRUE(pad->SetPreviewAlpha(pad->AddressablePreviews() - 1, 90));
    for (const int index : {-1, pad->AddressablePreviews(), 1 << 20}) {
        EXPECT_FALSE(pad->SetPreviewColour(index, 0xFFFFFF)) << index;
        EXPECT_FALSE(pad->SetPreviewAlpha(index, 0)) << index;
    }
}

// Each selector item must show the stacked page holding its own page; the power switch is visible
// only for items with a power page, and then on that page.
TEST_F(PeripheralPagesTest, ItemsShowTheirPagesAndTheEditorEntriesOpenTheEditorsPlace) {
    ASSERT_NO_FATAL_FAILURE(Start({"keyboard", "mouse"}));
    auto* pages = m_window->FindControl<QStackedWidget>("talmo_device_switch");
    auto* power = m_window->FindControl<QStackedWidget>("talmo_device_power_switch");
    struct SCase {
        int item;
        QWidget* page;
        int powerPage;
    };
    // A power page of −1 marks items for which the power switch must be hidden.
    for (const SCase& c :
         {SCase{CDeviceManager::kItemMouse, m_page, 0},
          SCase{CDeviceManager::kItemMousePad, m_window->MousePadPage(), 1},
          SCase{CDeviceManager::kItemMousePadObject, m_window->PadObjectPage(), -1},
          SCase{CDeviceManager::kItemHeadset, m_window->HeadsetPage(), -1},
          SCase{CDeviceManager::kItemHub, m_window->HubPage(), -1}}) {
        ASSERT_TRUE(m_window->ShowItem(c.item, true, true));
        EXPECT_TRUE(pages->currentWidget()->isAncestorOf(c.page)) << c.item;
        EXPECT_EQ(!power->isHidden(), c.powerPage >= 0) << c.item;
        if (c.powerPage >= 0) {
            EXPECT_EQ(power->currentIndex(), c.powerPage) << c.item;
        }
    }
    // With no headset plugged, the headset page shows the absent text.
    EXPECT_EQ(m_window->HeadsetPage()->findChild<QLabel*>("hd_presence")->text(),
              Text("hd_absent"));

    // A button area lights while the pointer is over it and goes back when it leaves.
    m_window->ShowItem(CDeviceManager::kItemMouse, true, true);
    // An enter event must switch the area's picture to its down form and a leave event back to its
    // normal form.
    for (int area = 0; area < kMouseButtonAreas; ++area) {
        auto* hot = Control<QWidget>(QStringLiteral("ms_key_%1").arg(area));
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(hot, &enter);
        EXPECT_TRUE(m_page->ButtonPicture(area).endsWith("_down.png'")) << area;
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(hot, &leave);
        EXPECT_TRUE(m_page->ButtonPicture(area).endsWith("_normal.png'")) << area;
    }
    EXPECT_FALSE(Control<QWidget>("talmoms_key_2")->toolTip().isEmpty());
    // The editors' entries: a button area, an LED, the buttons tab and a hub LED.
    for (QAbstractButton* entry :
         {Control<QAbstractButton>("ms_key_0"), Control<QAbstractButton>("talmoms_dkey_4"),
          Control<QAbstractButton>("ms_buttons_tab"),
          Control<QAbstractButton>(m_window->HubPage(), "DPI_TEST_BUTTON_3")}) {
        // Any placeholder left open by the previous entry is closed first, so each click is shown
        // to open one of its own.
        if (QWidget* open = m_window->OpenPlaceholder()) {
            open->close();
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(m_window->OpenPlaceholder(), nullptr);
        entry->click();
        EXPECT_NE(m_window->OpenPlaceholder(), nullptr) << entry->objectName().toStdString();
    }
}

}  // namespace
}  // namespace orvex
