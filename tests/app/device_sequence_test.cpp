// How the device manager schedules device commands, without a window: every sequence runs on
// a device worker, a profile button during an arrival apply wins, a device that goes away
// cancels what was queued for it, a stop does not wait for an apply against a silent device,
// and discovery recovers hung-up event connections and failed enumerations.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/device_manager.h"
#include "app_test_support.h"
#include "gamemodes/game_mode_store.h"
#include "hid/hid_backend.h"
#include "profiles/identifier.h"
#include "profiles/seeding.h"
#include "support/sim_bus.h"
#include "support/sim_frames.h"

namespace orvex {
namespace {

using namespace std::chrono_literals;
using test::PumpUntil;
using Bytes = std::vector<uint8_t>;
// Light frames go on beside the configuration commands.
constexpr int kLightFrameCommand = 18;
constexpr int kWriteMemoryCommand = 6;
constexpr int kWriteKeyTableCommand = 9;
constexpr int kChunk = 56;

// Frames a device received other than light frames.
size_t CommandFrames(const sim::CSimDevice& device) {
    std::vector<test::SFrameHead> heads = test::Heads(device);
    std::erase_if(heads, [](const test::SFrameHead& h) { return h.command == kLightFrameCommand; });
    return heads.size();
}

class DeviceSequenceTest : public test::CDeviceManagerFixture {
  protected:
    DeviceSequenceTest() {
        PrepareDataFolder(m_storage, [] {});
    }

    bool Visible(int item) const { return m_recorder.IsDeviceItemVisible(item); }

    // Plugs a keyboard and a wired mouse, starts and waits until both were read and the
    // stored game modes applied to them.
    void StartWithKeyboardAndMouse() {
        m_keyboard = &m_bus.Plug("keyboard");
        m_mouse = &m_bus.Plug("mouse");
        ASSERT_TRUE(m_manager->Start());
        ASSERT_TRUE(PumpUntil([&] {
            return m_keyboard->EndConfigCount() >= 2 && m_mouse->EndConfigCount() >= 2 &&
                   m_mouse->EventConnectionCount() > 0 && m_keyboard->EventConnectionCount() > 0;
        }));
        test::Settle(*m_manager);
    }

    int SelectedGameMode() {
        CGameModeStore store(m_storage, m_clock);
        EXPECT_TRUE(store.Load());
        return store.SelectedIndex();
    }

    CSystemClock m_clock;
    sim::CSimDevice* m_keyboard = nullptr;
    sim::CSimDevice* m_mouse = nullptr;
};

TEST_F(DeviceSequenceTest, ProfileButtonDuringTheArrivalApplyLeavesEveryDeviceOnTheNewProfile) {
    // With the wire time of full-speed USB an apply takes long enough to press a button in.
    m_keyboard = &m_bus.Plug("keyboard");
    m_mouse = &m_bus.Plug("mouse");
    m_keyboard->SetReportTime(2ms);
    m_mouse->SetReportTime(1ms);
    ASSERT_EQ(SelectedGameMode(), 0);
    ASSERT_TRUE(m_manager->Start());
    // The keyboard's arrival apply is running; the mouse's has written its record 0, which
    // carries the active profile as the apply found it selected.
    const test::SFrameHead mouseRecord0{kWriteMemoryCommand, kChunk, 0};
    ASSERT_TRUE(PumpUntil([&] {
        const std::vector<test::SFrameHead> heads = test::Heads(*m_mouse);
        return std::find(heads.begin(), heads.end(), mouseRecord0) != heads.end() &&
               m_mouse->EventConnectionCount() > 0 && m_keyboard->BeginConfigCount() >= 2;
    }));
    ASSERT_LT(m_keyboard->EndConfigCount(), 2u);

    // The mouse switches itself to profile 2 and says so.
    ASSERT_TRUE(m_mouse->Write(sim::Memory::Profile, 0, Bytes{2}));
    ASSERT_GE(m_mouse->SendEvent(kEventProfileButton), 1u);

    ASSERT_TRUE(PumpUntil([&] {
        return m_keyboard->EndConfigCount() >= 2 && m_mouse->EndConfigCount() >= 2 &&
               m_keyboard->ActiveProfile() == 2 && m_mouse->ActiveProfile() == 2;
    }));
    test::Settle(*m_manager);
    // Whatever ran last, every device and the stored selection agree on the new profile.
    EXPECT_EQ(m_keyboard->ActiveProfile(), 2);
    EXPECT_EQ(m_mouse->ActiveProfile(), 2);
    EXPECT_EQ(SelectedGameMode(), 2);
}

TEST_F(DeviceSequenceTest, ProfileButtonOnTheMouseDuringItsOwnArrivalApplyStands) {
    m_keyboard = &m_bus.Plug("keyboard");
    m_mouse = &m_bus.Plug("mouse");
    ASSERT_EQ(SelectedGameMode(), 0);
    // The mouse switches itself to profile 2 and says so just before its arrival apply sends
    // the key table, that is before the apply writes its record 0.
    m_mouse->BeforeCommand(kWriteKeyTableCommand, [this] {
        m_mouse->Write(sim::Memory::Profile, 0, Bytes{2});
        m_mouse->SendEvent(kEventProfileButton);
    });
    ASSERT_TRUE(m_manager->Start());
    ASSERT_TRUE(PumpUntil([&] {
        return m_keyboard->EndConfigCount() >= 2 && m_mouse->EndConfigCount() >= 2 &&
               m_keyboard->ActiveProfile() == 2 && m_mouse->ActiveProfile() == 2 &&
               SelectedGameMode() == 2;
    }));
    test::Settle(*m_manager);
    EXPECT_EQ(m_keyboard->ActiveProfile(), 2);
    EXPECT_EQ(m_mouse->ActiveProfile(), 2);
    EXPECT_EQ(SelectedGameMode(), 2);
}

TEST_F(DeviceSequenceTest, ASilentReceiverNeverHoldsUpTheWindowThreadOrTheOtherDevices) {
    sim::CSimDevice& receiver = m_bus.Plug("receiver");
    receiver.SetFault(sim::Fault::Silent);
    m_keyboard = &m_bus.Plug("keyboard");
    ASSERT_TRUE(m_manager->Start());
    // The keyboard is read and applied while the receiver's reads wait for their time-outs.
    ASSERT_TRUE(PumpUntil([&] { return m_keyboard->EndConfigCount() >= 2; }));
    EXPECT_FALSE(m_manager->GameModes().IsWorkerIdle());

    // Choosing a game mode returns at once; the keyboard switches although the receiver
    // still keeps its worker waiting.
    m_manager->ActivateSlot(1);
    EXPECT_EQ(SelectedGameMode(), 1);
    ASSERT_TRUE(PumpUntil([&] { return m_keyboard->ActiveProfile() == 1; }));
    EXPECT_FALSE(m_manager->GameModes().IsWorkerIdle());
    receiver.ClearFault();
}

TEST_F(DeviceSequenceTest, UnplugInTheMiddleOfASequenceCancelsIt) {
    StartWithKeyboardAndMouse();
    // A special game mode goes into the mouse first, then every device switches to it. The
    // mouse answers slowly and goes away in the middle.
    m_mouse->SetLatency(200ms);
    m_mouse->ClearFrames();
    m_manager->ActivateSpecialGameMode(1);
    ASSERT_TRUE(PumpUntil([&] { return CommandFrames(*m_mouse) > 0; }));
    m_mouse->Unplug();
    ASSERT_TRUE(PumpUntil([&] { return !Visible(CDeviceManager::kItemMouse); }));
    test::Settle(*m_manager);
    // The switch that should have followed the finished write never happens.
    EXPECT_EQ(m_keyboard->ActiveProfile(), 0);
    m_mouse->SetLatency(0ms);
}

TEST_F(DeviceSequenceTest, StopCancelsAnApplyAgainstASilentDeviceInsteadOfWaitingForIt) {
    StartWithKeyboardAndMouse();
    m_keyboard->SetFault(sim::Fault::Silent);
    m_keyboard->ClearFrames();
    m_manager->ApplyAll();
    // The apply's first frame is out and waits for a reply that never comes.
    ASSERT_TRUE(PumpUntil([&] { return CommandFrames(*m_keyboard) > 0; }));
    m_manager->Stop();
    // The stop did not sit out the rest of the apply, each of whose frames would have waited
    // for its time-out: none of them went out.
    EXPECT_TRUE(m_manager->GameModes().IsWorkerIdle());
    EXPECT_LE(CommandFrames(*m_keyboard), 2u);
}

TEST_F(DeviceSequenceTest, AHungUpEventConnectionIsReopenedByDiscovery) {
    StartWithKeyboardAndMouse();
    QSignalSpy prompts(m_manager.get(), &CDeviceManager::DevicePrompt);
    CQuorlineUSBDevice& mouse = m_manager->KindObject(CDeviceManager::kMouse);
    ASSERT_GE(m_mouse->HangUpEvents(), 1u);
    // The reader gives the connection up instead of reading it again and again; discovery
    // opens it again, and only then can the mouse's events arrive.
    ASSERT_TRUE(PumpUntil([&] {
        m_mouse->SendEvent(kEventPrompt);
        QCoreApplication::processEvents();
        return prompts.count() > 0;
    }));
    EXPECT_TRUE(Visible(CDeviceManager::kItemMouse));
    EXPECT_FALSE(mouse.HasEventReaderHungUp());
    EXPECT_TRUE(mouse.IsEventReaderRunning());
}

TEST_F(DeviceSequenceTest, RemovalWhileSuspendedIsCarriedOutAtResume) {
    StartWithKeyboardAndMouse();
    m_manager->OnSuspending();
    m_keyboard->Unplug();
    ASSERT_TRUE(PumpUntil([&] { return m_manager->PendingEventCount() > 0; }));
    // Nothing changed yet: the removal waits for the resume.
    EXPECT_TRUE(Visible(CDeviceManager::kItemKeyboard));
    m_manager->OnResumed();
    EXPECT_FALSE(Visible(CDeviceManager::kItemKeyboard));
    EXPECT_FALSE(m_manager->KindObject(CDeviceManager::kKeyboard).IsCommandOpen());
    EXPECT_EQ(m_manager->PendingEventCount(), 0u);
    EXPECT_TRUE(Visible(CDeviceManager::kItemMouse));
}

// The bus, with enumeration failing while the test says so.
class CFlakyBackend : public hid::IHidBackend {
  public:
    explicit CFlakyBackend(std::shared_ptr<hid::IHidBackend> bus) : m_bus(std::move(bus)) {}
    bool Enumerate(std::vector<std::string>& paths) override {
        ++m_calls;
        return !m_failing.load() && m_bus->Enumerate(paths);
    }
    std::unique_ptr<hid::IHidConnection> Open(const std::string& path,
                                              const hid::OpenOptions& options) override {
        return m_bus->Open(path, options);
    }
    bool Exists(const std::string& path) override { return m_bus->Exists(path); }
    bool AccessDenied(const std::string& path) override { return m_bus->AccessDenied(path); }

    std::atomic<bool> m_failing{false};
    std::atomic<int> m_calls{0};

  private:
    std::shared_ptr<hid::IHidBackend> m_bus;
};

TEST_F(DeviceSequenceTest, FailingEnumerationNeitherAddsNorRemovesDevicesAndIsTriedAgain) {
    auto backend = std::make_shared<CFlakyBackend>(m_bus.Backend());
    backend->m_failing = true;
    m_manager = std::make_unique<CDeviceManager>(*m_view, m_storage, backend, nullptr);
    QSignalSpy firstPass(m_manager.get(), &CDeviceManager::FirstPassComplete);
    m_keyboard = &m_bus.Plug("keyboard");
    ASSERT_TRUE(m_manager->Start());
    ASSERT_TRUE(PumpUntil([&] { return backend->m_calls.load() >= 3; }));
    EXPECT_EQ(m_recorder.VisibleDeviceItemCount(), 0);
    EXPECT_EQ(firstPass.count(), 0);

    backend->m_failing = false;
    ASSERT_TRUE(PumpUntil([&] { return firstPass.count() == 1; }));
    EXPECT_TRUE(Visible(CDeviceManager::kItemKeyboard));

    // A failed pass later on does not take the keyboard away.
    backend->m_failing = true;
    const int calls = backend->m_calls.load();
    ASSERT_TRUE(PumpUntil([&] { return backend->m_calls.load() >= calls + 3; }));
    EXPECT_TRUE(Visible(CDeviceManager::kItemKeyboard));
    EXPECT_TRUE(m_manager->KindObject(CDeviceManager::kKeyboard).IsCommandOpen());
}

}  // namespace
}  // namespace orvex
