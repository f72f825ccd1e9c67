// The application on a private session bus as a script meets it: orvexctl run as a program
// against the running application (its window's game-mode bar and the simulated devices
// follow), and against the devices themselves when no application serves them.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <memory>

#include "app/bus_bridge.h"
#include "app/device_manager.h"
#include "app/game_mode_wiring.h"
#include "app_test_support.h"
#include "gamemodes/game_mode_store.h"
#include "platform/qt/dbus_service.h"
#include "platform_qt/bus_test_support.h"
#include "profiles/seeding.h"
#include "ui/game_mode_bar.h"

namespace orvex {
namespace {

using test::PumpUntil;

// The exit value stays -1 when orvexctl never started, did not finish before the deadline, or
// crashed.
struct SRun {
    int exit = -1;
    QString out;
    QString err;
};

class BusBridgeTest : public test::CDeviceManagerFixture {
  protected:
    bool WithWindow() const override { return true; }

    void SetUp() override {
        ORVEX_REQUIRE_PRIVATE_BUS();
        test::CDeviceManagerFixture::SetUp();
        // Seeds the data folder with the stored game modes before any device or orvexctl reads it.
        PrepareDataFolder(m_storage, [] {});
        // Plugging happens in SetUp, before any manager Start, so the devices are found when the
        // application starts.
        m_keyboard = &m_bus.Plug("keyboard");
        m_mouse = &m_bus.Plug("mouse");
    }

    void TearDown() override {
        m_service.reset();
        m_bridge.reset();
        test::CDeviceManagerFixture::TearDown();
    }

    // The application as main() puts it together: the bar joined to the devices, the bridge
    // answering on the bus. `busFolder`: the folder it says its devices are on.
    void StartApplication(const QString& busFolder) {
        // The order of steps matters: the bar is wired before the manager starts, the service is
        // up before the bridge is connected to it, and the bar is built only after Start.
        CGameModeBar& bar = *m_window->GameModeBar();
        ConnectGameModeBar(bar, *m_window, *m_manager, m_storage, m_clock);
        m_service = std::make_unique<CDBusService>();
        ASSERT_TRUE(m_service->Start());
        m_bridge = std::make_unique<CBusBridge>(*m_manager, m_storage, m_clock, busFolder);
        ConnectBusBridge(*m_service, *m_bridge, bar, *m_manager);
        ASSERT_TRUE(m_manager->Start());
        bar.Build();
        // Two configuration brackets per device: the arrival's read, then the write of the stored
        // game modes.
        ASSERT_TRUE(PumpUntil(
            [&] { return m_keyboard->EndConfigCount() >= 2 && m_mouse->EndConfigCount() >= 2; }));
        test::Settle(*m_manager);
    }
    // By default the application names the simulated bus's own folder, the same one orvexctl is
    // pointed at.
    void StartApplication() { StartApplication(QString::fromStdString(m_bus.Dir().string())); }

    // orvexctl on this test's bus and data folder; the event loop runs meanwhile, so that the
    // application answers.
    SRun Orvexctl(const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points orvexctl at this test's bus, data and defaults. ORVEX_DIRECT is removed so that a
        // value in the caller's environment does not reach the child.
        environment.insert(QStringLiteral("ORVEX_HID_BUS"),
                           QString::fromStdString(m_bus.Dir().string()));
        environment.insert(QStringLiteral("ORVEX_DATA_DIR"), m_data.path());
        environment.insert(QStringLiteral("ORVEX_DEFAULTS_DIR"),
                           QStringLiteral(ORVEX_DEFAULTS_SOURCE_DIR));
        environment.remove(QStringLiteral("ORVEX_DIRECT"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ORVEX_ORVEXCTL_PATH), arguments);
        SRun run;
        // The test waits with PumpUntil rather than waitForFinished because the application runs
        // in this same process and must keep answering bus calls while orvexctl waits on it.
        if (!process.waitForStarted() ||
            !PumpUntil([&] { return process.state() == QProcess::NotRunning; })) {
            // The process is killed and reaped so that QProcess is not destroyed while it is
            // running; the returned run keeps exit -1.
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    int StoredSelection() {
        // A fresh store reads the selection from disk, so the test checks what was saved, not what
        // the window holds.
        CGameModeStore store(m_storage, m_clock);
        EXPECT_TRUE(store.Load());
        return store.SelectedIndex();
    }

    CSystemClock m_clock;
    sim::CSimDevice* m_keyboard = nullptr;
    sim::CSimDevice* m_mouse = nullptr;
    std::unique_ptr<CDBusService> m_service;
    std::unique_ptr<CBusBridge> m_bridge;
};

TEST_F(BusBridgeTest, GameModeChosenByAScriptShowsInTheWindowAndOnTheDevices) {
    StartApplication();
    QSignalSpy announced(m_bridge.get(), &CBusBridge::ActiveGameModeChanged);
    const SRun select = Orvexctl(
        {QStringLiteral("gamemode"), QStringLiteral("select"), QStringLiteral("game MODE 3")});
    ASSERT_EQ(select.exit, 0) << qPrintable(select.err);
    EXPECT_TRUE(select.out.contains(QStringLiteral("running application")))
        << qPrintable(select.out);

    EXPECT_EQ(m_window->GameModeBar()->SelectedSlot(), 2);
    EXPECT_EQ(StoredSelection(), 2);
    EXPECT_TRUE(PumpUntil(
        [&] { return m_keyboard->ActiveProfile() == 2 && m_mouse->ActiveProfile() == 2; }));
    ASSERT_GE(announced.count(), 1);
    EXPECT_EQ(announced.last().at(0).toInt(), 2);
    EXPECT_EQ(announced.last().at(1).toString(), QStringLiteral("Game mode 3"));

    const SRun active = Orvexctl({QStringLiteral("gamemode"), QStringLiteral("active")});
    EXPECT_EQ(active.exit, 0) << qPrintable(active.err);
    // Prints the slot, the name and the document identifier, separated by two spaces.
    EXPECT_EQ(active.out, QStringLiteral("slot 2  Game mode 3  Default_Game3\n"));
}

TEST_F(BusBridgeTest, RefusedChoicesChangeNothing) {
    StartApplication();
    CGameModeStore store(m_storage, m_clock);
    ASSERT_TRUE(store.Load());
    SGameModeRecord software;
    software.name = "Desk";
    // Adds a software game mode; a script choosing it is refused just like an unknown name, with
    // exit code 1 and the name in the error text.
    ASSERT_EQ(store.Add(software, SPlacement::Software()), EGameModeResult::Ok);

    for (const char* name : {"No such mode", "Desk"}) {
        const SRun run = Orvexctl(
            {QStringLiteral("gamemode"), QStringLiteral("select"), QString::fromUtf8(name)});
        EXPECT_EQ(run.exit, 1) << name;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(name))) << qPrintable(run.err);
    }
    // Neither refusal moved the stored or shown selection away from slot 0.
    EXPECT_EQ(StoredSelection(), 0);
    EXPECT_EQ(m_window->GameModeBar()->SelectedSlot(), 0);
    test::Settle(*m_manager);
    EXPECT_EQ(m_keyboard->ActiveProfile(), 0);
}

TEST_F(BusBridgeTest, DevicesAndLightControlComeFromTheApplication) {
    StartApplication();
    const SRun throughApplication = Orvexctl({QStringLiteral("devices"), QStringLiteral("--json")});
    const SRun direct =
        Orvexctl({QStringLiteral("--direct"), QStringLiteral("devices"), QStringLiteral("--json")});
    ASSERT_EQ(throughApplication.exit, 0);
    EXPECT_TRUE(throughApplication.out.contains(QStringLiteral("\"type_name\": \"keyboard\"")));
    // Asking through the application and asking the devices directly must give the same JSON.
    EXPECT_EQ(throughApplication.out, direct.out);

    struct SStep {
        const char* argument;  // null: ask only
        bool controlling;
    };
    // Each change is followed by a plain query, and each step prints the state that the manager
    // then reports.
    for (const SStep step :
         {SStep{"off", false}, SStep{nullptr, false}, SStep{"on", true}, SStep{nullptr, true}}) {
        QStringList arguments{QStringLiteral("light-control")};
        if (step.argument != nullptr) {
            arguments << QString::fromLatin1(step.argument);
        }
        const SRun run = Orvexctl(arguments);
        EXPECT_EQ(run.exit, 0) << qPrintable(run.err);
        EXPECT_EQ(run.out, step.controlling ? QStringLiteral("on\n") : QStringLiteral("off\n"));
        EXPECT_EQ(m_manager->HasLightControl(), step.controlling);
    }
}

// No StartApplication here: the manager never starts and no service is registered, so orvexctl
// reaches the devices itself; "Game mode 2" is slot 1.
TEST_F(BusBridgeTest, WithoutTheApplicationTheDevicesAreReachedDirectly) {
    // The devices are not in use: nothing serves them on the bus.
    const SRun select = Orvexctl(
        {QStringLiteral("gamemode"), QStringLiteral("select"), QStringLiteral("Game mode 2")});
    ASSERT_EQ(select.exit, 0) << qPrintable(select.err);
    EXPECT_FALSE(select.out.contains(QStringLiteral("running application")));
    EXPECT_EQ(m_keyboard->ActiveProfile(), 1);
    EXPECT_EQ(m_mouse->ActiveProfile(), 1);
    EXPECT_EQ(StoredSelection(), 1);

    const SRun active = Orvexctl({QStringLiteral("gamemode"), QStringLiteral("active")});
    EXPECT_EQ(active.out, QStringLiteral("slot 1  Game mode 2  Default_Game2\n"));
    // Light control belongs to a running application, so with none running the command fails.
    EXPECT_EQ(Orvexctl({QStringLiteral("light-control")}).exit, 1);
}

TEST_F(BusBridgeTest, AnApplicationOnOtherDevicesIsLeftAlone) {
    QTemporaryDir otherBus;
    // The application claims a different bus folder, so orvexctl does not treat it as serving
    // these devices; stopping the manager frees the devices for direct use.
    StartApplication(otherBus.path());
    m_manager->Stop();
    const SRun select = Orvexctl(
        {QStringLiteral("gamemode"), QStringLiteral("select"), QStringLiteral("Game mode 4")});
    ASSERT_EQ(select.exit, 0) << qPrintable(select.err);
    EXPECT_FALSE(select.out.contains(QStringLiteral("running application")));
    // "Game mode 4" reached the keyboard directly as slot 3.
    EXPECT_EQ(m_keyboard->ActiveProfile(), 3);
    // The application was not asked: its bar shows what it showed.
    EXPECT_EQ(m_window->GameModeBar()->SelectedSlot(), 0);
}

}  // namespace
}  // namespace orvex
