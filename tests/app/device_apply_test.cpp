// The stored game modes reaching simulated devices through the device manager: arrival
// applies them to every hardware slot, a profile button on the mouse switches every device and
// the lights follow the game mode of the new slot.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "app/device_manager.h"
#include "app/device_page_host.h"
#include "app/game_mode_wiring.h"
#include "app_test_support.h"
#include "devices/device_records.h"
#include "devices/mouse_device.h"
#include "gamemodes/game_mode_store.h"
#include "lighting/manual_light_clock.h"
#include "profiles/identifier.h"
#include "profiles/json_value.h"
#include "profiles/profile_document.h"
#include "profiles/seeding.h"
#include "profiles/storage.h"
#include "profiles/storage_paths.h"
#include "support/sim_bus.h"
#include "support/sim_frames.h"
#include "ui/control_factory.h"
#include "ui/game_mode_bar.h"
#include "ui/main_wnd.h"
#include "ui/skin_buttons.h"
#include "ui/skin_resources.h"

namespace orvex {
namespace {

using namespace std::chrono_literals;
using sim::Memory;
using Bytes = std::vector<uint8_t>;
// Light frames go on beside the configuration commands.
constexpr int kLightFrameCommand = 18;
constexpr int kReadMemoryCommand = 5;

using test::PumpUntil;

class DeviceApplyTest : public test::CManualLightFixture {
  protected:
    DeviceApplyTest() {
        PrepareDataFolder(m_storage, [] {});
    }

    void EditGame(int number, const std::function<void(Json::Value&)>& edit) {
        EditDocument(
            m_storage.Paths().IdentifierFile("Default_Game" + std::to_string(number), ".json"),
            edit);
    }

    // The keyboard of a game mode lit in steady red at full brightness.
    static void StaticRedKeyboard(Json::Value& document) {
        Json::Value& light = document["Device"][0]["LightInfo"];
        light["SelectItem"] = 1;  // static
        light["Light"] = 3;
        light["MultiColor"] = 0;
        light["Red"] = 255;
        light["Green"] = 0;
        light["Blue"] = 0;
    }

    void EditDocument(const std::filesystem::path& path,
                      const std::function<void(Json::Value&)>& edit) {
        Json::Value document = m_storage.Read(path);
        edit(document);
        ASSERT_TRUE(m_storage.Write(path, document));
    }

    // Plugs the devices and waits until each has been read and, for the keyboard and the
    // mouse, the stored game modes applied.
    void StartWith(std::initializer_list<const sim::CSimDevice*> devices) {
        ASSERT_TRUE(m_manager->Start());
        ASSERT_TRUE(m_clock.Settle(m_lightThreads));
        ASSERT_TRUE(PumpUntil([&] {
            for (const sim::CSimDevice* device : devices) {
                if (device->EndConfigCount() <
                    ((device == m_keyboard || device == m_mouse) ? 2u : 1u)) {
                    return false;
                }
            }
            return true;
        }));
        m_manager->WaitForApplies();
    }

    CSystemClock m_systemClock;
    sim::CSimDevice* m_keyboard = nullptr;
    sim::CSimDevice* m_mouse = nullptr;
};

TEST_F(DeviceApplyTest, ArrivalWritesTheStoredGameModesAndAProfileButtonSwitchesEveryDevice) {
    // Game mode 1 (slot 0) swaps key 0 to key 1's default; game mode 3 (slot 2) lights red.
    const SAssignment swapped = kKeyboardDefaultAssignments[1];
    EditGame(1, [&](Json::Value& d) {
        d["Device"][0]["KeyList"][0]["Assignment"] = PackAssignment(swapped);
        d["Device"][0]["SystemStages"]["Repeat"] = 17;
        d["Device"][1]["DPIStages"]["StageDPIs"][0]["StageDPIX"] = 1200;
    });
    EditGame(3, StaticRedKeyboard);
    sim::CSimDevice& keyboard = m_bus.Plug("keyboard");
    sim::CSimDevice& mouse = m_bus.Plug("mouse");
    ASSERT_TRUE(m_manager->Start());
    ASSERT_TRUE(m_clock.Settle(m_lightThreads));
    ASSERT_TRUE(
        PumpUntil([&] { return keyboard.EndConfigCount() >= 2 && mouse.EndConfigCount() >= 2; }));
    m_manager->WaitForApplies();

    // Slot 0's key table on the keyboard, every hardware slot's record.
    const Bytes table = keyboard.Read(Memory::KeyTable);
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 3), (Bytes{swapped[0], swapped[1], swapped[2]}));
    for (int slot = 0; slot < 5; ++slot) {
        EXPECT_EQ(keyboard.Read(Memory::Profile, slot * 25, 25)[23], slot == 0 ? 17 : 31) << slot;
    }
    const Bytes mouseRecord = mouse.Read(Memory::Profile, 0, kMouseRecordWriteSize);
    EXPECT_EQ(ReadLe16(mouseRecord, MouseDpiValueOffset(0)), 1200);

    // The mouse's profile button lands on slot 2: every device follows, and so do the lights.
    mouse.Write(Memory::Profile, 0, Bytes{2});
    ASSERT_GE(mouse.SendEvent(0x401), 1u);
    ASSERT_TRUE(PumpUntil([&] { return keyboard.ActiveProfile() == 2; }));
    test::Settle(*m_manager);
    ASSERT_TRUE(m_clock.Advance(3100ms, m_lightThreads));
    const Bytes frame = keyboard.LastLightFrame();
    ASSERT_EQ(frame.size(), 396u);
    EXPECT_EQ(Bytes(frame.begin() + 3, frame.begin() + 6), (Bytes{254, 0, 0}));
    // The mouse's game-mode indicator (entry 19) shows game mode 3's colour, green.
    const Bytes mouseFrame = mouse.LastLightFrame();
    ASSERT_EQ(mouseFrame.size(), 78u);
    EXPECT_EQ(Bytes(mouseFrame.begin() + 57, mouseFrame.begin() + 60), (Bytes{0, 254, 0}));
}

TEST_F(DeviceApplyTest, MacrosThatDoNotFitAreReportedAndNothingIsWritten) {
    // Two macros of 2000 events each, bound on two keys: more than 64 units of 128 bytes.
    Json::Value list(Json::objectValue);
    Json::Value event(Json::objectValue);
    event["Type"] = 10;
    event["Button"] = 4;
    event["Action"] = "down";
    event["Delay"] = "1";
    Json::Value events(Json::objectValue);
    for (int i = 0; i < 2000; ++i) {
        events["Events"].append(event);
    }
    for (const char* guid : {"2024_03_03_00_00_00_001", "2024_03_03_00_00_00_002"}) {
        Json::Value entry(Json::objectValue);
        entry["MacroName"] = guid;
        entry["Guid"] = guid;
        list["MacroInfo"].append(entry);
        ASSERT_TRUE(m_storage.Write(m_storage.Paths().IdentifierFile(guid, ".mac"), events));
    }
    ASSERT_TRUE(m_storage.Write(m_storage.Paths().DataFile("talmo_macro.config"), list));
    EditGame(2, [](Json::Value& d) {
        d["Device"][0]["KeyList"][3]["Assignment"] = 0x700000;
        d["Device"][0]["KeyList"][4]["Assignment"] = 0x700100;
    });

    QSignalSpy messages(m_manager.get(), &CDeviceManager::UserMessage);
    sim::CSimDevice& keyboard = m_bus.Plug("keyboard");
    const Bytes before = keyboard.Read(Memory::KeyTable);
    ASSERT_TRUE(m_manager->Start());
    ASSERT_TRUE(m_clock.Settle(m_lightThreads));
    ASSERT_TRUE(PumpUntil([&] { return messages.count() > 0; }));
    EXPECT_EQ(messages.at(0).at(0).toString(), QStringLiteral("message_text_16"));
    EXPECT_GT(messages.at(0).at(1).toInt(), 0);
    EXPECT_EQ(keyboard.Read(Memory::KeyTable), before);
    EXPECT_EQ(keyboard.BeginConfigCount(), 1u);  // the arrival's read only
}

TEST_F(DeviceApplyTest, SelectingAGameModeSwitchesEveryDeviceAndItsPageAndLights) {
    EditGame(3, StaticRedKeyboard);
    m_keyboard = &m_bus.Plug("keyboard");
    m_mouse = &m_bus.Plug("mouse");
    // Simulated models without ids take the catalogue's rows in the order they are found: the
    // receiver goes before the mouse pad, which then takes the mouse pad object's row.
    sim::CSimDevice* receiver = &m_bus.Plug("receiver");
    sim::CSimDevice* simPad = &m_bus.Plug("mousepad");
    StartWith({m_keyboard, m_mouse, receiver, simPad});
    const CQuorlineUSBDevice& pad = m_manager->KindObject(CDeviceManager::kMousePadObject);
    ASSERT_TRUE(pad.IsCommandOpen());

    m_manager->ActivateSlot(2);
    test::Settle(*m_manager);
    for (const sim::CSimDevice* device : {m_keyboard, m_mouse, simPad}) {
        EXPECT_EQ(device->ActiveProfile(), 2);
    }
    CGameModeStore store(m_storage, m_systemClock);
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(store.SelectedIndex(), 2);
    // The keyboard's page holds game mode 3's element; the mouse pad follows its device.
    const Json::Value& page =
        m_manager->KindObject(CDeviceManager::kKeyboard).ProfileData().Element();
    EXPECT_EQ(page["LightInfo"]["Red"].asInt(), 255);
    EXPECT_EQ(pad.ActiveProfile(), 2);
    const SLightRecord light = m_manager->LightEngine(ELightKind::Keyboard).Record();
    EXPECT_EQ(light.effect, 1);
    EXPECT_EQ(light.red, 255);

    // A slot that is no profile slot changes nothing.
    m_manager->ActivateSlot(10);
    test::Settle(*m_manager);
    EXPECT_EQ(m_keyboard->ActiveProfile(), 2);
}

TEST_F(DeviceApplyTest, ASpecialGameModeIsWrittenIntoTheMouseBeforeTheDevicesSwitchToIt) {
    CGameModeStore store(m_storage, m_systemClock);
    ASSERT_TRUE(store.LoadSpecial());
    EditDocument(store.SpecialDocumentPath(1), [](Json::Value& d) {
        d["Device"][1]["DPIStages"]["StageDPIs"][0]["StageDPIX"] = 1600;
        d["Device"][0]["LightInfo"]["Red"] = 77;
    });
    m_keyboard = &m_bus.Plug("keyboard");
    m_mouse = &m_bus.Plug("mouse");
    StartWith({m_keyboard, m_mouse});
    m_mouse->ClearFrames();

    m_manager->ActivateSpecialGameMode(1);
    ASSERT_TRUE(PumpUntil([&] { return m_keyboard->ActiveProfile() == 6; }));
    test::Settle(*m_manager);
    const Bytes record = m_mouse->Read(Memory::Profile, 6 * 128, kMouseRecordWriteSize);
    EXPECT_EQ(ReadLe16(record, MouseDpiValueOffset(0)), 1600);
    EXPECT_EQ(m_mouse->ActiveProfile(), 6);
    // The profile number came after the configuration bracket that wrote the record.
    std::vector<test::SFrameHead> heads = test::Heads(*m_mouse);
    std::erase_if(heads, [](const test::SFrameHead& h) { return h.command == kLightFrameCommand; });
    const auto record6 = std::find(heads.begin(), heads.end(), test::SFrameHead{6, 56, 6 * 128});
    ASSERT_NE(record6, heads.end()) << ::testing::PrintToString(heads);
    EXPECT_EQ(heads.back(), (test::SFrameHead{6, 1, 0}));
    ASSERT_TRUE(store.LoadSpecial());
    EXPECT_EQ(store.SpecialSelectIndex(), 1);
    // The lights follow the special game mode, although the list reads a special selection
    // back as its first game mode.
    EXPECT_EQ(m_manager->LightEngine(ELightKind::Keyboard).Record().red, 77);

    // Numbers outside the special game modes change nothing.
    m_manager->ActivateSpecialGameMode(kSpecialGameModeCount);
    m_manager->ActivateSpecialGameMode(-1);
    m_manager->WaitForApplies();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_keyboard->ActiveProfile(), 6);
}

TEST_F(DeviceApplyTest, FactoryResetReplacesOnlyThatKindsElementOfTheSelectedGameMode) {
    EditGame(1, [](Json::Value& d) {
        d["Device"][0]["LightInfo"]["SelectItem"] = 1;
        d["Device"][0]["LightInfo"]["Red"] = 255;
        d["Device"][0]["KeyList"][0]["Assignment"] = 0x700000;
        d["Device"][1]["DPIStages"]["StageDPIs"][0]["StageDPIX"] = 1200;
        d["Device"][1]["LightInfo"]["Red"] = 200;
    });
    m_keyboard = &m_bus.Plug("keyboard");
    StartWith({m_keyboard});
    m_manager->LoadLights();
    ASSERT_EQ(m_manager->LightEngine(ELightKind::Keyboard).Record().red, 255);
    ASSERT_EQ(m_manager->LightEngine(ELightKind::Mouse).Record().red, 200);
    const auto path = m_storage.Paths().IdentifierFile("Default_Game1", ".json");
    const Json::Value before = m_storage.Read(path);

    EXPECT_EQ(m_manager->FactoryReset(kMaxDeviceIndex + 1), EStoreResult::NotStored);
    EXPECT_EQ(m_storage.Read(path), before);

    EXPECT_EQ(m_manager->FactoryReset(0), EStoreResult::Stored);
    const Json::Value after = m_storage.Read(path);
    const Json::Value templ = m_storage.Read(m_storage.Paths().DefaultsFile(kDefaultGameFile));
    EXPECT_EQ(after["Device"][0], templ["Device"][0]);
    EXPECT_EQ(after["Device"][1], before["Device"][1]);
    EXPECT_EQ(after["game_uuid"], before["game_uuid"]);
    // The page and the lights show the template's setting at once.
    const Json::Value& page =
        m_manager->KindObject(CDeviceManager::kKeyboard).ProfileData().Element();
    EXPECT_EQ(page["LightInfo"], templ["Device"][0]["LightInfo"]);
    const SLightRecord light = m_manager->LightEngine(ELightKind::Keyboard).Record();
    EXPECT_EQ(light.effect, templ["Device"][0]["LightInfo"]["SelectItem"].asInt());
    EXPECT_EQ(light.red, templ["Device"][0]["LightInfo"]["Red"].asInt());
    EXPECT_EQ(m_manager->LightEngine(ELightKind::Mouse).Record().red, 200);

    // Any kind's lights follow its reset, not only the keyboard's.
    EXPECT_EQ(m_manager->FactoryReset(1), EStoreResult::Stored);
    EXPECT_EQ(m_manager->LightEngine(ELightKind::Mouse).Record().red,
              templ["Device"][1]["LightInfo"]["Red"].asInt());
}

TEST_F(DeviceApplyTest, ADeviceObjectsDefaultsGoIntoTheSlotItsDeviceShows) {
    sim::CSimDevice& rx520 = m_bus.Plug("rx520");
    ASSERT_TRUE(m_manager->Start());
    ASSERT_TRUE(m_clock.Settle(m_lightThreads));
    const auto& objects = m_manager->DeviceObjects();
    const auto found = std::find_if(objects.begin(), objects.end(),
                                    [](const auto& o) { return o->OptionRow() == 6; });
    ASSERT_NE(found, objects.end());
    auto* object = dynamic_cast<CQuorlineMouseDevice*>(found->get());
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return rx520.EndConfigCount() >= 1; }));
    test::Settle(*m_manager);
    CDevicePageHost host(*m_manager, m_storage);
    ASSERT_TRUE(host.HasObject(6));
    const Json::Value defaults =
        m_storage.Read(m_storage.Paths().DefaultsFile(kDefaultGameFile))["Device"][6];
    ASSERT_TRUE(defaults.isObject());

    // The device shows slot 3, whose record holds something else; then, once, the read of
    // the slot it shows is refused: nothing may be written on a guess.
    const Bytes junk(kMouseRecordWriteSize, 0xEE);
    ASSERT_TRUE(rx520.Write(Memory::Profile, 0, Bytes{3}));
    ASSERT_TRUE(rx520.Write(Memory::Profile, 3 * kMouseRecordStride, junk));
    std::vector<bool> written;
    rx520.SetFault(sim::Fault::StatusFF, kReadMemoryCommand, 1);
    host.ResetObject(6, [&](bool w) { written.push_back(w); });
    ASSERT_TRUE(PumpUntil([&] { return written.size() == 1; }));
    EXPECT_FALSE(written[0]);
    EXPECT_EQ(rx520.Read(Memory::Profile, 3 * kMouseRecordStride, junk.size()), junk);

    host.ResetObject(6, [&](bool w) { written.push_back(w); });
    ASSERT_TRUE(PumpUntil([&] { return written.size() == 2; }));
    EXPECT_TRUE(written[1]);
    EXPECT_EQ(object->ProfileData().Element(), defaults);
    const QSize screen = QGuiApplication::primaryScreen()->size();
    CGameModeStore store(m_storage, m_systemClock);
    ASSERT_TRUE(store.Load());
    const auto expected =
        object->BuildRecord(3, store.HardwareCount(), screen.width(), screen.height());
    EXPECT_EQ(rx520.Read(Memory::Profile, 3 * kMouseRecordStride, expected.size()),
              Bytes(expected.begin(), expected.end()));
    EXPECT_EQ(rx520.ActiveProfile(), 3);
}

// The game-mode bar lives in the main window.
class DeviceApplyBarTest : public DeviceApplyTest {
  protected:
    bool WithWindow() const override { return true; }
};

TEST_F(DeviceApplyBarTest, TheGameModeBarDrivesTheDevicesAndFollowsTheirProfileButton) {
    EditGame(3, StaticRedKeyboard);
    CGameModeBar& bar = *m_window->GameModeBar();
    ASSERT_TRUE(bar.IsBound());
    ConnectGameModeBar(bar, *m_window, *m_manager, m_storage, m_systemClock);
    m_keyboard = &m_bus.Plug("keyboard");
    m_mouse = &m_bus.Plug("mouse");
    StartWith({m_keyboard, m_mouse});

    // Rebuilding the bar writes the game modes again: a key changed meanwhile reaches the
    // keyboard.
    const SAssignment swapped = kKeyboardDefaultAssignments[1];
    EditGame(1, [&](Json::Value& d) {
        d["Device"][0]["KeyList"][0]["Assignment"] = PackAssignment(swapped);
    });
    bar.Build();
    m_manager->WaitForApplies();
    const Bytes table = m_keyboard->Read(Memory::KeyTable);
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 3), (Bytes{swapped[0], swapped[1], swapped[2]}));

    // Choosing the third game mode on the bar switches every device and the lights.
    CWPButton* third = bar.HardwareButton(2);
    ASSERT_NE(third, nullptr);
    const QPoint picture = third->Areas().picture.topLeft() + QPoint(4, 4);
    QTest::mousePress(third, Qt::LeftButton, Qt::NoModifier, picture);
    QTest::mouseRelease(third, Qt::LeftButton, Qt::NoModifier, picture);
    test::Settle(*m_manager);
    EXPECT_EQ(m_keyboard->ActiveProfile(), 2);
    EXPECT_EQ(m_mouse->ActiveProfile(), 2);
    EXPECT_EQ(m_manager->LightEngine(ELightKind::Keyboard).Record().red, 255);

    // The mouse's profile button moves the bar's selection with the devices.
    m_mouse->Write(Memory::Profile, 0, Bytes{1});
    ASSERT_GE(m_mouse->SendEvent(0x401), 1u);
    ASSERT_TRUE(PumpUntil([&] { return bar.SelectedIndex() == 1; }));
    EXPECT_EQ(m_keyboard->ActiveProfile(), 1);
}

}  // namespace
}  // namespace orvex
