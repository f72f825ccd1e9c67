// Switching game modes by program on an X display (the tests run under Xvfb): a window of a
// known executable becomes active and the game mode linked to that executable becomes the
// selected one, on the bar and in every simulated device.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/game_mode_wiring.h"
#include "app/program_switch.h"
#include "app_test_support.h"
#include "gamemodes/game_mode_store.h"
#include "profiles/identifier.h"
#include "profiles/seeding.h"
#include "ui/game_mode_bar.h"

namespace orvex {
namespace {

using test::PumpUntil;

// Each test gets a prepared data folder before SetUp runs; the callback given to PrepareDataFolder
// does nothing.
class ProgramSwitchTest : public test::CManualLightFixture {
  protected:
    ProgramSwitchTest() {
        PrepareDataFolder(m_storage, [] {});
    }
    // Returning true makes the base fixture provide m_window, which both tests take the game mode
    // bar from.
    bool WithWindow() const override { return true; }

    void SetUp() override {
        // The skip happens before the base SetUp is called, so without an X server none of the
        // fixture's own setup runs.
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "no X display";
        }
        test::CManualLightFixture::SetUp();
    }

    // Closing the helper's standard input ends its read loop, so it exits on its own; it gets up
    // to five seconds. The switch is released before the base teardown runs.
    void TearDown() override {
        if (m_helper.state() != QProcess::NotRunning) {
            m_helper.closeWriteChannel();
            m_helper.waitForFinished(5000);
        }
        m_switch.reset();
        test::CManualLightFixture::TearDown();
    }

    // Links the game mode at `index` to `path`.
    void Link(int index, const std::string& path) {
        // Read, change and write back the stored record at the same index with a hardware
        // placement at that index. An ASSERT failure here returns only from Link, so the calling
        // test goes on.
        CGameModeStore store(m_storage, m_clockTime);
        store.Load();
        SGameModeRecord record = store.Records()[size_t(index)];
        record.appLink = true;
        record.appPath = path;
        ASSERT_EQ(store.Update(index, record, SPlacement::Hardware(index)), EGameModeResult::Ok);
    }

    // Polls the helper in 10 ms waits until a whole line can be read, then reads exactly one line.
    // The result is false if PumpUntil gives up or if that line is not `word`.
    bool HelperSays(const char* word) {
        return PumpUntil([&] {
                   m_helper.waitForReadyRead(10);
                   return m_helper.canReadLine();
               }) &&
               m_helper.readLine().trimmed() == word;
    }

    CSystemClock m_clockTime;
    QProcess m_helper;
    std::unique_ptr<CProgramSwitch> m_switch;
};

TEST_F(ProgramSwitchTest, ALinkedProgramsWindowSelectsItsGameModeOnTheBarAndTheDevices) {
    // The canonical path is the resolved absolute path of the helper executable, and the same
    // string is used for the link and for the process that gets started.
    const std::string helper = std::filesystem::canonical(ORVEX_TEST_WINDOW).string();
    Link(2, helper);
    CGameModeBar& bar = *m_window->GameModeBar();
    ConnectGameModeBar(bar, *m_window, *m_manager, m_storage, m_clockTime);
    sim::CSimDevice& keyboard = m_bus.Plug("keyboard");
    sim::CSimDevice& mouse = m_bus.Plug("mouse");
    ASSERT_TRUE(m_manager->Start());
    ASSERT_TRUE(m_clock.Settle(m_lightThreads));
    // Both simulated devices must have ended at least two configuration sessions before the bar is
    // built from the stored game modes.
    ASSERT_TRUE(
        PumpUntil([&] { return keyboard.EndConfigCount() >= 2 && mouse.EndConfigCount() >= 2; }));
    bar.Build();
    test::Settle(*m_manager);
    // The selection starts at game mode 0, so a later move to 2 can only come from the helper's
    // window.
    ASSERT_EQ(bar.SelectedIndex(), 0);

    // The switch is created only after the bar is built and settled at 0.
    m_switch = std::make_unique<CProgramSwitch>(bar, m_storage, m_clockTime);
    ASSERT_TRUE(m_switch->Start());
    QElapsedTimer latency;
    m_helper.start(QString::fromStdString(helper), {});
    ASSERT_TRUE(m_helper.waitForStarted(5000));
    // The timer starts once the process has started, so the time includes the helper creating its
    // window and making it active.
    latency.start();
    ASSERT_TRUE(HelperSays("ready"));
    ASSERT_TRUE(PumpUntil([&] { return bar.SelectedIndex() == 2; }));
    // Reported, not asserted: from the window's start to the selection on the bar.
    RecordProperty("selection_latency_ms", static_cast<int>(latency.elapsed()));
    std::printf("program switch: game mode selected %lld ms after the window started\n",
                static_cast<long long>(latency.elapsed()));
    // Settling lets the selection reach the simulated devices before their active profiles are
    // checked.
    test::Settle(*m_manager);
    EXPECT_EQ(keyboard.ActiveProfile(), 2);
    EXPECT_EQ(mouse.ActiveProfile(), 2);

    // Another game mode chosen meanwhile; the program's window active again brings its own.
    bar.SelectGameMode(0);
    test::Settle(*m_manager);
    ASSERT_EQ(keyboard.ActiveProfile(), 0);
    // The active window goes to none and then back, so the helper's window becomes active anew,
    // not just stays active. Each line is answered with "done" before the next one is written.
    m_helper.write("none\n");
    ASSERT_TRUE(HelperSays("done"));
    m_helper.write("activate\n");
    ASSERT_TRUE(HelperSays("done"));
    ASSERT_TRUE(PumpUntil([&] { return bar.SelectedIndex() == 2; }));
    test::Settle(*m_manager);
    EXPECT_EQ(keyboard.ActiveProfile(), 2);
}

// Neither the manager nor the switch is started here. OnProgramActivated is called directly with
// an executable path and a desktop id, and it returns the selected index or -1.
TEST_F(ProgramSwitchTest, AProgramNotLinkedOrLinkedOutsideTheDevicesChangesNothing) {
    const std::string helper = std::filesystem::canonical(ORVEX_TEST_WINDOW).string();
    CGameModeBar& bar = *m_window->GameModeBar();
    bar.SetStore(m_storage, m_clockTime);
    bar.Build();
    // Linked to a game mode in the application only.
    {
        CGameModeStore store(m_storage, m_clockTime);
        store.Load();
        SGameModeRecord record;
        record.name = "Outside";
        record.appLink = true;
        record.appPath = helper;
        // With a software placement the game mode has no device index, so a matching path still
        // selects nothing.
        ASSERT_EQ(store.Add(record, SPlacement::Software()), EGameModeResult::Ok);
    }
    CProgramSwitch programs(bar, m_storage, m_clockTime);
    EXPECT_EQ(programs.OnProgramActivated({helper, ""}), -1);
    // Neither an unlinked path nor an empty path and id selects anything, and the bar stays at 0.
    EXPECT_EQ(programs.OnProgramActivated({"/usr/bin/unlinked", ""}), -1);
    EXPECT_EQ(programs.OnProgramActivated({"", ""}), -1);
    EXPECT_EQ(bar.SelectedIndex(), 0);
    // By its desktop entry, when the window names it.
    Link(3, "/opt/elsewhere/game");
    {
        CGameModeStore store(m_storage, m_clockTime);
        store.Load();
        SGameModeRecord record = store.Records()[3];
        record.desktopId = "org.example.Game.desktop";
        ASSERT_EQ(store.Update(3, record, SPlacement::Hardware(3)), EGameModeResult::Ok);
    }
    // The window gives "org.example.Game" and the record holds "org.example.Game.desktop". That is
    // taken as a match, and 3 is returned and selected on the bar.
    EXPECT_EQ(programs.OnProgramActivated({"/usr/bin/flatpak", "org.example.Game"}), 3);
    EXPECT_EQ(bar.SelectedIndex(), 3);
}

}  // namespace
}  // namespace orvex
