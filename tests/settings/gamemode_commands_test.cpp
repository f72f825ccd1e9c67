/*
 * Tests that drive the orvexctl game mode, dpi and report-rate commands through
 * RunGamemodeCommand, using a fresh data folder, a simulated bus and a fixed clock. Each Run
 * empties the two temporary streams, so Out and Err show only that command's text. Store builds
 * and loads a new game mode store from disk, so each check sees what the command saved. The tests
 * expect 0 on success, 1 when the store refuses a name, slot or selection, and 2 for a malformed
 * command or an argument out of range.
 */
#include "orvexctl/gamemode_commands.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "gamemodes/game_mode_store.h"
#include "profiles/json_value.h"
#include "settings_test_support.h"

namespace orvex {
namespace {

using sim::Memory;
using test::Heads;
using test::kWriteMemory;
using test::Payload;
using test::SFrameHead;
using Bytes = std::vector<uint8_t>;

// Returns the same local time on every call, so a game mode added under this clock always gets the
// uuid checked in the add test.
class CFixedClock : public IClock {
  public:
    SLocalTime LocalNow() const override { return {2024, 1, 2, 3, 4, 5, 6}; }
};

// Rewinds first because the command leaves the stream at the end of what it wrote; without that,
// reading would return nothing.
std::string Text(std::FILE* file) {
    std::string text;
    std::rewind(file);
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        text += static_cast<char>(c);
    }
    return text;
}

// orvexctl on a fresh data folder and a simulated bus.
class GamemodeCommandsTest : public test::CSettingsFixture {
  protected:
    // Wires the command context to the fixture's storage paths, the simulated bus backend, the
    // fixed clock and two temporary files, so commands touch only test state.
    GamemodeCommandsTest() : m_out(std::tmpfile()), m_err(std::tmpfile()) {
        std::filesystem::remove(DocumentPath());  // the folder starts empty
        m_context.paths = m_storage->Paths();
        m_context.backend = m_bus.Backend();
        m_context.clock = &m_clock;
        m_context.out = m_out;
        m_context.err = m_err;
    }
    // Closing a tmpfile stream also removes the file.
    ~GamemodeCommandsTest() override {
        std::fclose(m_out);
        std::fclose(m_err);
    }

    // Reopening with a null path and "w+" truncates each stream in place, so output from an
    // earlier Run cannot leak into this one.
    int Run(std::vector<std::string_view> args) {
        std::freopen(nullptr, "w+", m_out);
        std::freopen(nullptr, "w+", m_err);
        return RunGamemodeCommand(std::move(args), m_context);
    }
    std::string Out() { return Text(m_out); }
    std::string Err() { return Text(m_err); }

    // Replaces the previously held store on each call, so a reference taken from an earlier call
    // is no longer valid after the next one; m_store keeps the last one for direct use.
    CGameModeStore& Store() {
        m_store = std::make_unique<CGameModeStore>(*m_storage, m_clock);
        m_store->Load();
        return *m_store;
    }
    // Reads the saved document of the game mode at that index from disk and returns its mouse
    // element.
    Json::Value MouseElement(int index) {
        return GetDeviceElement(m_storage->Read(Store().DocumentPath(index)), kMouseElement);
    }

    CFixedClock m_clock;
    std::FILE* m_out;
    std::FILE* m_err;
    SGamemodeCommandContext m_context;
    std::unique_ptr<CGameModeStore> m_store;
};

// On a fresh folder, listing seeds five game modes, all in hardware slots; the selected one is
// marked with "*", and special modes are listed up to slot 8.
TEST_F(GamemodeCommandsTest, ListSeedsAFreshDataFolder) {
    EXPECT_EQ(Run({"gamemode", "list"}), 0) << Err();
    const std::string out = Out();
    EXPECT_NE(out.find("game modes: 5, 5 in hardware slots"), std::string::npos) << out;
    EXPECT_NE(out.find("*   0  slot 0    Game mode 1"), std::string::npos) << out;
    EXPECT_NE(out.find("slot 4    Game mode 5"), std::string::npos) << out;
    EXPECT_NE(out.find("slot 8    Special mode 3"), std::string::npos) << out;
}

// The keyboard's active profile is set to 1 before the add, so the test can show the written
// record carries that value in its first byte.
TEST_F(GamemodeCommandsTest, AddingAHardwareGameModeWritesItsRecordsIntoTheSlot) {
    sim::CSimDevice& keyboard = m_bus.Plug("keyboard");
    sim::CSimDevice& mouse = m_bus.Plug("mouse");
    ASSERT_TRUE(keyboard.Write(Memory::Profile, 0, Bytes{1}));
    // The four screen bytes are captured before the command, so the check below proves the record
    // write kept them.
    const Bytes screen = mouse.Read(Memory::Profile, 256 + 60, 4);

    EXPECT_EQ(Run({"gamemode", "add", "Raid", "--hardware", "2"}), 0) << Err();
    const CGameModeStore& store = Store();
    // The new game mode takes index 2, and the one it displaced moves to the end as index 5
    // without a hardware slot.
    ASSERT_EQ(store.Count(), 6);
    EXPECT_EQ(store.Records()[2].name, "Raid");
    EXPECT_EQ(store.Records()[2].uuid, "2024_01_02_03_04_05_006");
    // The game mode that gave up slot 2 is still there.
    EXPECT_EQ(store.Records()[5].name, "Game mode 3");
    EXPECT_FALSE(store.Records()[5].hardware);

    // Keyboard: the active profile is read, then the 25-byte record of slot 2 goes out.
    const std::vector<SFrameHead> keyboardWrites = {{test::kReadMemory, 1, 0},
                                                    {kWriteMemory, 25, 50}};
    // Keyboard records are 25 bytes, one per slot, so slot 2 starts at 2 × 25 = 50.
    EXPECT_EQ(Heads(keyboard), keyboardWrites);
    EXPECT_EQ(keyboard.Read(Memory::Profile, 50, 1), Bytes{1});
    // Mouse: the record lands at 256 and keeps the screen the device holds.
    EXPECT_EQ(Payload(mouse, kWriteMemory).size(), kMouseRecordWriteSize);
    EXPECT_EQ(mouse.Read(Memory::Profile, 256 + 12, 1), Bytes{1});  // the template's stage
    EXPECT_EQ(mouse.Read(Memory::Profile, 256 + 60, 4), screen);
    // Adding a game mode does not switch the mouse's running profile.
    EXPECT_EQ(mouse.ActiveProfile(), 0);
}

// The name is matched regardless of case, so "game MODE 3" selects index 2; the keyboard receives
// a single one-byte write of 2 at offset 0.
TEST_F(GamemodeCommandsTest, SelectingSwitchesEveryConnectedDevice) {
    sim::CSimDevice& keyboard = m_bus.Plug("keyboard");
    sim::CSimDevice& mouse = m_bus.Plug("mouse");
    sim::CSimDevice& receiver = m_bus.Plug("receiver");
    EXPECT_EQ(Run({"gamemode", "select", "game MODE 3"}), 0) << Err();
    EXPECT_EQ(Store().SelectedIndex(), 2);
    EXPECT_EQ(Heads(keyboard), (std::vector<SFrameHead>{{kWriteMemory, 1, 0}}));
    EXPECT_EQ(Payload(keyboard, kWriteMemory), Bytes{2});
    EXPECT_EQ(mouse.ActiveProfile(), 2);
    EXPECT_EQ(receiver.ActiveProfile(), 2);

    // A receiver without its mouse is asked, and left alone.
    ASSERT_TRUE(receiver.SetLinked(false));
    // Frames are cleared so the heads check below sees only the second select.
    receiver.ClearFrames();
    EXPECT_EQ(Run({"gamemode", "select", "Game mode 1"}), 0) << Err();
    EXPECT_EQ(Heads(receiver), (std::vector<SFrameHead>{{test::kQueryLink, 0, 0}}));
    EXPECT_EQ(receiver.ActiveProfile(), 2);
    EXPECT_EQ(keyboard.ActiveProfile(), 0);
}

// The active command prints "slot N  name  uuid"; a special mode selected at kFirstSpecialSlot + 1
// prints as slot 6.
TEST_F(GamemodeCommandsTest, ActiveNamesTheSelectedHardwareOrSpecialGameMode) {
    EXPECT_EQ(Run({"gamemode", "active"}), 0) << Err();
    EXPECT_EQ(Out(), "slot 0  Game mode 1  Default_Game1\n");
    ASSERT_EQ(Run({"gamemode", "select", "Game mode 5"}), 0) << Err();
    EXPECT_EQ(Run({"gamemode", "active"}), 0) << Err();
    EXPECT_EQ(Out(), "slot 4  Game mode 5  Default_Game5\n");
    // A special game mode in its slot, as the window selects it.
    ASSERT_EQ(Store().Select(kFirstSpecialSlot + 1), EGameModeResult::Ok);
    ASSERT_TRUE(m_store->LoadSpecial());
    ASSERT_GE(m_store->SpecialRecords().size(), 2u);
    EXPECT_EQ(Run({"gamemode", "active"}), 0) << Err();
    EXPECT_EQ(Out(), "slot 6  " + m_store->SpecialRecords()[1].name + "  " +
                         m_store->SpecialRecords()[1].uuid + "\n");
}

// The typed 7000 is clamped to 6500, which reaches the mouse low byte first as 0x64, 0x19 in slot
// 1's record at 128.
TEST_F(GamemodeCommandsTest, DpiIsHeldToTheRangeAndReachesTheSelectedSlot) {
    m_bus.Plug("keyboard");
    sim::CSimDevice& mouse = m_bus.Plug("mouse");
    ASSERT_EQ(Run({"gamemode", "select", "Game mode 2"}), 0) << Err();
    EXPECT_EQ(Run({"dpi", "3", "7000"}), 0) << Err();
    EXPECT_NE(Out().find("held to the allowed range: 6500"), std::string::npos);
    EXPECT_EQ(ReadInt(MouseElement(1)["DPIStages"]["StageDPIs"][3], "StageDPIX"), 6500);
    EXPECT_EQ(mouse.Read(Memory::Profile, 128 + MouseDpiValueOffset(3), 2), (Bytes{0x64, 0x19}));
    EXPECT_EQ(mouse.ActiveProfile(), 1);

    // The document snapshot lets the next two refusals (a non-numeric DPI and stage 5 beyond the
    // last stage) prove they saved nothing and sent nothing.
    const std::string before = m_storage->Read(Store().DocumentPath(1)).toStyledString();
    mouse.ClearFrames();
    EXPECT_EQ(Run({"dpi", "3", "fast"}), 2);
    EXPECT_EQ(Run({"dpi", "5", "800"}), 2);
    EXPECT_EQ(m_storage->Read(Store().DocumentPath(1)).toStyledString(), before);
    EXPECT_EQ(Payload(mouse, kWriteMemory).size(), 0u);
}

// With no device plugged in, the change still lands in game mode 0's document; once a mouse is
// connected, byte 11 of slot 0's record carries the option.
TEST_F(GamemodeCommandsTest, ReportRateReachesTheMouseWhenOneIsConnected) {
    EXPECT_EQ(Run({"report-rate", "1"}), 0) << Err();
    EXPECT_EQ(ReadInt(MouseElement(0)["ReportStages"], "StageActive"), 1);

    m_bus.Plug("keyboard");
    sim::CSimDevice& mouse = m_bus.Plug("mouse");
    EXPECT_EQ(Run({"report-rate", "3"}), 0) << Err();
    EXPECT_EQ(mouse.Read(Memory::Profile, 11, 1), Bytes{3});
    EXPECT_EQ(ReadInt(MouseElement(0)["ReportStages"], "StageActive"), 3);
    // Option 5 is out of range and is refused as a usage error.
    EXPECT_EQ(Run({"report-rate", "5"}), 2);
}

// With --keyboard the option goes to byte 22 of the keyboard record for slot 3, at 75; the
// record's first byte carries the keyboard's active profile, 3, after the select.
TEST_F(GamemodeCommandsTest, KeyboardReportRateWritesTheKeyboardRecord) {
    sim::CSimDevice& keyboard = m_bus.Plug("keyboard");
    m_bus.Plug("mouse");
    ASSERT_EQ(Run({"gamemode", "select", "Game mode 4"}), 0) << Err();
    EXPECT_EQ(Run({"report-rate", "2", "--keyboard"}), 0) << Err();
    EXPECT_EQ(keyboard.Read(Memory::Profile, 3 * 25 + 22, 1), Bytes{2});
    EXPECT_EQ(keyboard.Read(Memory::Profile, 3 * 25, 1), Bytes{3});
}

// "Quiet" is added without a hardware slot. Each attempt below must fail: a case-insensitive
// duplicate name, a 31-character name, slot 5, a non-numeric slot, an unknown name, selecting a
// game mode that has no slot, and a bare "gamemode". The list file must stay byte-for-byte the
// same.
TEST_F(GamemodeCommandsTest, RefusalsChangeNothing) {
    ASSERT_EQ(Run({"gamemode", "add", "Quiet"}), 0) << Err();
    const std::string list =
        m_storage->Read(m_storage->Paths().DataFile(kGameModeListFile)).toStyledString();
    EXPECT_EQ(Run({"gamemode", "add", "QUIET"}), 1);
    EXPECT_NE(Err().find("another game mode has that name"), std::string::npos);
    EXPECT_EQ(Run({"gamemode", "add", std::string(31, 'x')}), 1);
    EXPECT_EQ(Run({"gamemode", "add", "New", "--hardware", "5"}), 2);
    EXPECT_EQ(Run({"gamemode", "add", "New", "--hardware", "x"}), 2);
    EXPECT_EQ(Run({"gamemode", "select", "Nobody"}), 1);
    EXPECT_EQ(Run({"gamemode", "select", "Quiet"}), 1);
    EXPECT_EQ(Run({"gamemode"}), 2);
    EXPECT_EQ(m_storage->Read(m_storage->Paths().DataFile(kGameModeListFile)).toStyledString(),
              list);
}

}  // namespace
}  // namespace orvex
