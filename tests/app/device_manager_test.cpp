// The device manager with a real main window against simulated devices on a private bus.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/device_manager.h"
#include "app_test_support.h"
#include "hid/hid_backend.h"
#include "platform/trace.h"
#include "profiles/storage.h"
#include "profiles/storage_paths.h"
#include "support/sim_bus.h"
#include "ui/control_factory.h"
#include "ui/main_wnd.h"
#include "ui/skin_resources.h"

namespace orvex {
namespace {

using namespace std::chrono_literals;

// Events go to every connection of a device's event interface: the reader's, and now and then
// a short-lived one of the discovery's presence test, so tests count at least one receiver.

// Runs the event loop until done() holds or a generous bound passes; returns done().
using test::PumpUntil;

class DeviceManagerTest : public test::CDeviceManagerFixture {
  protected:
    // These tests look at the window's items and notices too.
    bool WithWindow() const override { return true; }

    // The base SetUp must run first because it builds the window; if the no-device notice control
    // is missing, the ASSERT ends SetUp and the test is marked failed before its body runs.
    void SetUp() override {
        CDeviceManagerFixture::SetUp();
        m_notice = m_window->FindControl("No_device_Link");
        ASSERT_NE(m_notice, nullptr);
    }

    // The item is a selector row, given either as a named constant such as kItemKeyboard or as a
    // raw row such as 6 for the rx520.
    bool Visible(int item) const { return m_window->IsItemVisible(item); }

    // Keyboard and wired mouse plugged before the start: found in that order, so slot 0 (the
    // keyboard) and slot 1 (the mouse); both readers wait for events.
    void StartWithKeyboardAndMouse() {
        m_keyboard = &m_bus.Plug("keyboard");
        m_mouse = &m_bus.Plug("mouse");
        ASSERT_TRUE(m_manager->Start());
        // Both items showing is not enough: a SendEvent only reaches the manager once each device
        // has an event connection, so the wait also requires at least one on each.
        ASSERT_TRUE(PumpUntil([&] {
            return Visible(CDeviceManager::kItemKeyboard) && Visible(CDeviceManager::kItemMouse) &&
                   m_mouse->EventConnectionCount() > 0 && m_keyboard->EventConnectionCount() > 0;
        }));
    }

    // Pointers into devices owned by m_bus; they stay null unless StartWithKeyboardAndMouse ran,
    // so tests that skip it must use their own references.
    QWidget* m_notice = nullptr;
    sim::CSimDevice* m_keyboard = nullptr;
    sim::CSimDevice* m_mouse = nullptr;
};

// Without Start nothing is discovered: every selector row exists but none shows, and the notice is
// up; the three device objects exist even with nothing plugged.
TEST_F(DeviceManagerTest, SelectorItemsStartHiddenWithTheNoticeShown) {
    EXPECT_EQ(m_window->SelectorItemCount(), int(kDeviceOptions.size()));
    EXPECT_EQ(m_window->VisibleItemCount(), 0);
    EXPECT_FALSE(m_notice->isHidden());
    EXPECT_EQ(m_manager->DeviceObjects().size(), 3u);
}

TEST_F(DeviceManagerTest, PluggedDevicesShowAndUnpluggedDevicesHideTheirItems) {
    StartWithKeyboardAndMouse();
    EXPECT_TRUE(m_notice->isHidden());
    EXPECT_TRUE(m_manager->KindObject(CDeviceManager::kKeyboard).IsCommandOpen());
    EXPECT_TRUE(m_manager->KindObject(CDeviceManager::kMouse).IsCommandOpen());

    // Unplugging the mouse hides only its item; the notice stays hidden because the keyboard is
    // still there, and the reader ends asynchronously, hence the second poll.
    m_mouse->Unplug();
    ASSERT_TRUE(PumpUntil([&] { return !Visible(CDeviceManager::kItemMouse); }));
    EXPECT_TRUE(Visible(CDeviceManager::kItemKeyboard));
    EXPECT_FALSE(m_manager->KindObject(CDeviceManager::kMouse).IsCommandOpen());
    EXPECT_TRUE(m_notice->isHidden());
    EXPECT_TRUE(PumpUntil(
        [&] { return !m_manager->KindObject(CDeviceManager::kMouse).IsEventReaderRunning(); }));

    m_keyboard->Unplug();
    ASSERT_TRUE(PumpUntil([&] { return m_window->VisibleItemCount() == 0; }));
    EXPECT_FALSE(m_notice->isHidden());

    // The same device comes back on the same slot.
    ASSERT_TRUE(m_keyboard->Plug(m_bus.Dir()));
    EXPECT_TRUE(PumpUntil([&] { return Visible(CDeviceManager::kItemKeyboard); }));
}

// The bus as a user without access rights to some interfaces sees it: they are listed, but
// they do not open.
class CDeniedBackend : public hid::IHidBackend {
  public:
    // Wraps the real bus backend: every call is forwarded except that interfaces whose path
    // contains the denied text are reported as denied and refuse to open.
    CDeniedBackend(std::shared_ptr<hid::IHidBackend> bus, std::string deniedInstance)
        : m_bus(std::move(bus)), m_denied(std::move(deniedInstance)) {}
    bool Enumerate(std::vector<std::string>& paths) override { return m_bus->Enumerate(paths); }
    std::unique_ptr<hid::IHidConnection> Open(const std::string& path,
                                              const hid::OpenOptions& options) override {
        // A denied path yields nullptr, so the manager sees an interface that Enumerate and Exists
        // still report but that cannot be opened.
        return AccessDenied(path) ? nullptr : m_bus->Open(path, options);
    }
    bool Exists(const std::string& path) override { return m_bus->Exists(path); }
    // A plain substring match; with "&keyboard&" every interface of the keyboard is denied, both
    // command and event.
    bool AccessDenied(const std::string& path) override {
        return path.find(m_denied) != std::string::npos;
    }

  private:
    std::shared_ptr<hid::IHidBackend> m_bus;
    std::string m_denied;
};

TEST_F(DeviceManagerTest, DeviceWithoutAccessRightsIsNamedInTheWindow) {
    sim::CSimDevice& keyboard = m_bus.Plug("keyboard");
    // The fixture's manager is replaced before Start so that discovery goes through the denying
    // backend; the old manager is destroyed by this assignment.
    m_manager = std::make_unique<CDeviceManager>(
        *m_window, m_storage, std::make_shared<CDeniedBackend>(m_bus.Backend(), "&keyboard&"),
        nullptr);
    ASSERT_TRUE(m_manager->Start());
    // The access notice shows while no selector item does, since the denied device never opens.
    ASSERT_TRUE(PumpUntil([&] { return m_window->IsAccessNoticeVisible(); }));
    EXPECT_EQ(m_window->VisibleItemCount(), 0);

    // Once the device is gone, so is the notice.
    keyboard.Unplug();
    EXPECT_TRUE(PumpUntil([&] { return !m_window->IsAccessNoticeVisible(); }));
}

// The rx520 is a device-object model: it shows row 6 and not row 7, and is found by its option row
// rather than by a kind slot.
TEST_F(DeviceManagerTest, DeviceObjectModelsShowTheirOwnItems) {
    sim::CSimDevice& rx520 = m_bus.Plug("rx520");
    ASSERT_TRUE(m_manager->Start());
    ASSERT_TRUE(PumpUntil([&] { return Visible(6); }));
    EXPECT_FALSE(Visible(7));
    const auto& objects = m_manager->DeviceObjects();
    const auto object = std::find_if(objects.begin(), objects.end(),
                                     [](const auto& o) { return o->OptionRow() == 6; });
    ASSERT_NE(object, objects.end());
    EXPECT_TRUE((*object)->IsCommandOpen());
    EXPECT_TRUE(PumpUntil([&] { return (*object)->IsEventReaderRunning(); }));

    rx520.Unplug();
    ASSERT_TRUE(PumpUntil([&] { return !Visible(6); }));
    EXPECT_FALSE((*object)->IsCommandOpen());
    // With the only device gone, the no-device notice returns.
    EXPECT_FALSE(m_notice->isHidden());
}

// Start comes before the plug, so this times an arrival while running rather than the first
// enumeration; nothing is asserted about the duration, it is only printed.
TEST_F(DeviceManagerTest, ArrivalTimeIsMeasured) {
    ASSERT_TRUE(m_manager->Start());
    const auto plugged = std::chrono::steady_clock::now();
    m_bus.Plug("keyboard");
    ASSERT_TRUE(PumpUntil([&] { return Visible(CDeviceManager::kItemKeyboard); }));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - plugged);
    std::printf("[ measure  ] plug to selector item shown: %lld ms\n",
                static_cast<long long>(elapsed.count()));
}

// The profile button on the mouse: the number the mouse now holds goes to every open device,
// unless it names no profile slot.
struct SResyncCase {
    // The number written into the mouse's profile memory before the button event.
    uint8_t mouseProfile;
    // Whether the keyboard is expected to adopt that number; when false it must keep its starting
    // 7.
    bool written;
};

class ResyncTest : public DeviceManagerTest, public ::testing::WithParamInterface<SResyncCase> {};

// The keyboard starts on 7, which no case uses, so any write shows as a change; by the cases below
// 2 and 9 are adopted while 10, 12 and 255 are refused.
TEST_P(ResyncTest, ProfileButtonOnTheMouseSwitchesTheKeyboard) {
    const SResyncCase c = GetParam();
    StartWithKeyboardAndMouse();
    const std::array<uint8_t, 1> start{7};
    ASSERT_TRUE(m_keyboard->Write(sim::Memory::Profile, 0, start));
    const std::array<uint8_t, 1> number{c.mouseProfile};
    ASSERT_TRUE(m_mouse->Write(sim::Memory::Profile, 0, number));

    // -1 marks "signal never fired", since the signal only carries numbers that were adopted.
    int resynchronised = -1;
    QObject::connect(m_manager.get(), &CDeviceManager::ProfileResynchronised, m_manager.get(),
                     [&](int profile) { resynchronised = profile; });
    // The capture is created before the event is sent so that a trace line written during its
    // handling is caught.
    CTraceCapture traces;
    ASSERT_GE(m_mouse->SendEvent(kEventProfileButton), 1u);

    if (c.written) {
        ASSERT_TRUE(PumpUntil([&] { return m_keyboard->ActiveProfile() == c.mouseProfile; }));
        // The keyboard can show the new profile before the queued signal has been delivered, so
        // the manager is settled before resynchronised is checked.
        test::Settle(*m_manager);
        EXPECT_EQ(resynchronised, c.mouseProfile);
        EXPECT_EQ(m_mouse->ActiveProfile(), c.mouseProfile);
    } else {
        ASSERT_TRUE(PumpUntil([&] {
            const auto lines = traces.Lines();
            return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
                return line.starts_with("active profile not read");
            });
        }));
        // A refused number leaves the keyboard on 7 and emits no ProfileResynchronised.
        EXPECT_EQ(m_keyboard->ActiveProfile(), 7);
        EXPECT_EQ(resynchronised, -1);
    }
}

// Each value runs the whole test once; the boundary lies between 9 (written) and 10 (not written).
INSTANTIATE_TEST_SUITE_P(ProfileNumbers, ResyncTest,
                         ::testing::Values(SResyncCase{2, true}, SResyncCase{9, true},
                                           SResyncCase{10, false}, SResyncCase{12, false},
                                           SResyncCase{255, false}));

// With two game modes placed, slot 3 lies between the placed slots 0–1 and the special slots 5–9,
// so it is refused, while 1 and 6 are adopted.
TEST_F(DeviceManagerTest, ProfileButtonOnAnEmptyBarSlotIsIgnored) {
    // Two game modes on the bar: slots 0 and 1 are theirs, 5 to 9 the special game modes.
    m_manager->SetPlacedGameModes([] { return 2; });
    StartWithKeyboardAndMouse();
    struct Case {
        uint8_t profile;
        bool written;
    };
    // Each case first resets the keyboard to 9, a value none of the cases uses, so a write or its
    // absence is visible in every iteration.
    for (const Case c : {Case{3, false}, Case{1, true}, Case{6, true}}) {
        SCOPED_TRACE(c.profile);
        const std::array<uint8_t, 1> start{9};
        ASSERT_TRUE(m_keyboard->Write(sim::Memory::Profile, 0, start));
        const std::array<uint8_t, 1> number{c.profile};
        ASSERT_TRUE(m_mouse->Write(sim::Memory::Profile, 0, number));
        CTraceCapture traces;
        ASSERT_GE(m_mouse->SendEvent(kEventProfileButton), 1u);
        if (c.written) {
            EXPECT_TRUE(PumpUntil([&] { return m_keyboard->ActiveProfile() == c.profile; }));
        } else {
            ASSERT_TRUE(PumpUntil([&] {
                const auto lines = traces.Lines();
                return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
                    return line.find("no game mode on the bar") != std::string::npos;
                });
            }));
            EXPECT_EQ(m_keyboard->ActiveProfile(), 9);
        }
    }
}

// The fault makes the mouse answer its memory read with a failure status, so the profile number is
// never obtained and the keyboard keeps 7.
TEST_F(DeviceManagerTest, FailedProfileReadWritesNothing) {
    StartWithKeyboardAndMouse();
    const std::array<uint8_t, 1> start{7};
    ASSERT_TRUE(m_keyboard->Write(sim::Memory::Profile, 0, start));
    m_mouse->SetFault(sim::Fault::StatusFF, static_cast<int>(sim::Command::ReadMemory));
    CTraceCapture traces;
    ASSERT_GE(m_mouse->SendEvent(kEventProfileButton), 1u);
    ASSERT_TRUE(PumpUntil([&] {
        const auto lines = traces.Lines();
        return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("active profile not read");
        });
    }));
    EXPECT_EQ(m_keyboard->ActiveProfile(), 7);
}

// The same resynchronisation in the other direction: an event from the keyboard makes the mouse
// take the keyboard's number 4.
TEST_F(DeviceManagerTest, ProfileButtonOnTheKeyboardSwitchesTheMouse) {
    StartWithKeyboardAndMouse();
    const std::array<uint8_t, 1> number{4};
    ASSERT_TRUE(m_keyboard->Write(sim::Memory::Profile, 0, number));
    ASSERT_GE(m_keyboard->SendEvent(kEventProfileButton), 1u);
    EXPECT_TRUE(PumpUntil([&] { return m_mouse->ActiveProfile() == 4; }));
}

// Five prompts give 0, 1, 2, 3 and then 0 again: the counter wraps after 3.
TEST_F(DeviceManagerTest, PromptEventsCountZeroToThreeAndRoundAgain) {
    StartWithKeyboardAndMouse();
    std::vector<int> counters;
    QObject::connect(m_manager.get(), &CDeviceManager::DevicePrompt, m_manager.get(),
                     [&](int counter) { counters.push_back(counter); });
    for (int i = 0; i < 5; ++i) {
        ASSERT_GE(m_mouse->SendEvent(kEventPrompt), 1u);
    }
    ASSERT_TRUE(PumpUntil([&] { return counters.size() == 5; }));
    EXPECT_EQ(counters, (std::vector<int>{0, 1, 2, 3, 0}));
}

// Only the keyboard and wired mouse are plugged, yet the receiver's channel is cleared too, since
// its object exists regardless.
TEST_F(DeviceManagerTest, CalibrationEventClearsTheSuspendedFlagOfBothMouseChannels) {
    StartWithKeyboardAndMouse();
    CCommandChannel& wired = m_manager->KindObject(CDeviceManager::kMouse).CommandChannel();
    CCommandChannel& receiver = m_manager->KindObject(CDeviceManager::kReceiver).CommandChannel();
    wired.SetSuspended(true);
    receiver.SetSuspended(true);
    int results = 0;
    QObject::connect(m_manager.get(), &CDeviceManager::CalibrationResult, m_manager.get(),
                     [&] { ++results; });
    ASSERT_GE(m_mouse->SendEvent(kEventCalibrationResult), 1u);
    ASSERT_TRUE(PumpUntil([&] { return results == 1; }));
    EXPECT_FALSE(wired.IsSuspended());
    EXPECT_FALSE(receiver.IsSuspended());
}

// While suspended, arrivals are only queued, one per interface of the keyboard; OnResumed carries
// them out at once, so the checks after it need no pumping.
TEST_F(DeviceManagerTest, ArrivalDuringSuspendIsCarriedOutAtResume) {
    ASSERT_TRUE(m_manager->Start());
    m_manager->OnSuspending();
    m_bus.Plug("keyboard");
    // The command and the event interface.
    ASSERT_TRUE(PumpUntil([&] { return m_manager->PendingEventCount() == 2; }));
    EXPECT_FALSE(Visible(CDeviceManager::kItemKeyboard));
    EXPECT_FALSE(m_manager->KindObject(CDeviceManager::kKeyboard).IsCommandOpen());

    m_manager->OnResumed();
    EXPECT_TRUE(Visible(CDeviceManager::kItemKeyboard));
    EXPECT_TRUE(m_manager->KindObject(CDeviceManager::kKeyboard).IsCommandOpen());
}

// The extra receiver connection check makes sure its reader is actually blocked in a read before
// Stop, which must end all three readers and close every command channel.
TEST_F(DeviceManagerTest, StopEndsReadersBlockedInReads) {
    m_bus.Plug("keyboard");
    m_bus.Plug("mouse");
    sim::CSimDevice& receiver = m_bus.Plug("receiver");
    ASSERT_TRUE(m_manager->Start());
    ASSERT_TRUE(PumpUntil([&] {
        return m_manager->KindObject(CDeviceManager::kKeyboard).IsEventReaderRunning() &&
               m_manager->KindObject(CDeviceManager::kMouse).IsEventReaderRunning() &&
               m_manager->KindObject(CDeviceManager::kReceiver).IsEventReaderRunning() &&
               receiver.EventConnectionCount() > 0;
    }));
    const auto before = std::chrono::steady_clock::now();
    m_manager->Stop();
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - before);
    std::printf("[ measure  ] stop with three readers blocked: %lld us\n",
                static_cast<long long>(elapsed.count()));
    EXPECT_FALSE(m_manager->IsRunning());
    for (const auto kind :
         {CDeviceManager::kKeyboard, CDeviceManager::kMouse, CDeviceManager::kReceiver}) {
        EXPECT_FALSE(m_manager->KindObject(kind).IsEventReaderRunning());
        EXPECT_FALSE(m_manager->KindObject(kind).IsCommandOpen());
    }
}

// The arrival handed to the user-interface thread is still queued when Stop runs; processing
// events afterwards must not show the keyboard item.
TEST_F(DeviceManagerTest, StopWhileAnArrivalWaitsForTheUserInterfaceThread) {
    m_bus.Plug("keyboard");
    ASSERT_TRUE(m_manager->Start());
    // The event loop is not run: the discovery thread waits for its arrival to be handled and
    // must still end when asked.
    m_manager->Stop();
    EXPECT_FALSE(m_manager->IsRunning());
    QCoreApplication::processEvents();
    EXPECT_FALSE(Visible(CDeviceManager::kItemKeyboard));
}

}  // namespace
}  // namespace orvex
