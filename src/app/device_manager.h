#pragma once
// CDeviceManager: the device registry. It finds the supported devices, follows them as they
// come and go, keeps one open channel per connected interface and shows each device in the
// selector; it owns the device objects, the lighting hub (lighting_hub.h) and the game-mode
// controller (game_mode_controller.h), and reports arrivals, removals and profile buttons to
// them.
//
// Threads: a discovery thread looks at the HID interfaces whenever the backend's watch reports a
// change (every 100 ms where no watch can be made) and hands each arrival and removal to the
// user interface thread, waiting until it is handled or until it is asked to
// stop; it also reopens event connections that hung up. Event readers (one per open event
// interface) turn the devices' own reports into timers and signals on the user interface
// thread. Channels are opened and closed, items shown and hidden, only on the user interface
// thread; no device command runs there: the controller's device worker runs them.
//
// The main window's own kinds (keyboard, wired mouse, receiver, both mouse pads) are device
// objects of the same classes as the models with pages of their own, so reading a device is
// written once; the hub has no object class and keeps a bare command channel.

#include <json/json.h>
#include <QObject>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "app/game_mode_controller.h"
#include "app/lighting_hub.h"
#include "app/main_kinds.h"
#include "devices/catalogue.h"
#include "devices/discovery.h"
#include "devices/selector_view.h"
#include "devices/usb_device.h"
#include "hid/hid_backend.h"
#include "profiles/profile_document.h"
#include "protocol/command_channel.h"

namespace orvex {

class CHeadsetLibrary;
class CHeadsetPresencePoll;
class CQtTimerHost;
class CStorage;

class CDeviceManager : public QObject, public SMainKinds {
    Q_OBJECT

  public:
    // Timers of the main window (ids as the traces name them).
    enum ETimer : int {
        kTimerKeyboardInit = 1006,
        kTimerMouseInit = 1007,
        kTimerPadInit = 1008,
        kTimerHeadsetInit = 1009,
        kTimerHubInit = 1010,
        kTimerMouseResync = 1012,
        kTimerKeyboardResync = 1014,
        kTimerPadObjectInit = 1030,
    };

    // Selector items 0 to 5 (rows 0 to 5 of the selector table); device objects follow.
    static constexpr int kItemMouse = 0;
    static constexpr int kItemKeyboard = 1;
    static constexpr int kItemMousePad = 2;
    static constexpr int kItemMousePadObject = 3;
    static constexpr int kItemHeadset = 4;
    static constexpr int kItemHub = 5;
    static constexpr int kMainItemCount = 6;

    // Discovery passes on every change it hears of; this often only without a watch or while
    // something waits for a retry.
    static constexpr std::chrono::milliseconds kPassPeriod{100};
    // The headset library cannot be watched: it is asked this often.
    static constexpr std::chrono::milliseconds kHeadsetPollPeriod{1000};
    static constexpr std::chrono::milliseconds kInitDelay{500};
    static constexpr std::chrono::milliseconds kHeadsetInitDelay{5000};

    // How many game modes the game-mode bar places in device slots (0 to 5); a profile button
    // that names a slot beyond them is ignored. Unset: every slot counts.
    void SetPlacedGameModes(std::function<int()> count) {
        m_gameModes->SetPlacedGameModes(std::move(count));
    }
    static constexpr std::chrono::milliseconds kWiredResyncDelay{50};
    static constexpr std::chrono::milliseconds kReceiverResyncDelay{100};

    // `headset` may be null (no headset library); it and the view must outlive the manager.
    // Creates the selector items (hidden) and the device objects; nothing runs until Start.
    CDeviceManager(ISelectorView& view, CStorage& storage,
                   std::shared_ptr<hid::IHidBackend> backend, CHeadsetLibrary* headset,
                   QObject* parent = nullptr);
    ~CDeviceManager() override;
    CDeviceManager(const CDeviceManager&) = delete;
    CDeviceManager& operator=(const CDeviceManager&) = delete;

    // Starts the discovery thread. False when already started or stopped.
    bool Start();
    // Stops every thread: requests stop, closes every channel (which aborts waiting reads) and
    // joins. Returns promptly: a running device sequence is cancelled, not waited for;
    // calling it again does nothing.
    void Stop();
    bool IsRunning() const { return m_discoveryThread.joinable(); }

    // Passed to every device object; while off no light frame is sent, so that another
    // program may drive the LEDs.
    void SetLightControl(bool control);
    bool HasLightControl() const { return m_lights->HasControl(); }

    // --- lighting (see CLightingHub) ---
    // The clock of the light threads and streams; before Start (tests). Must outlive the
    // manager.
    void SetLightClock(ILightClock& clock) { m_lights->SetClock(clock); }
    CLightingHub& Lighting() { return *m_lights; }
    // The engine of a main-window kind (the preview reads its frame through Snapshot).
    CLightEngine& LightEngine(ELightKind kind) { return m_lights->Engine(kind); }
    CObjectLightEngine& PadObjectLightEngine() { return m_lights->PadObjectEngine(); }
    // The engine of device object `index` of DeviceObjects().
    CObjectLightEngine* ObjectLightEngine(size_t index) { return m_lights->ObjectEngine(index); }
    // Whether a kind's frames are being sent (its device was initialised and is present).
    bool IsLightStreamArmed(ELightKind kind) const { return m_lights->Stream(kind).IsArmed(); }
    bool IsPadObjectStreamArmed() const { return m_lights->IsPadObjectStreamArmed(); }
    bool IsObjectLightStreamArmed(size_t index) const {
        return m_lights->IsObjectStreamArmed(index);
    }
    // Working records, as the light loads set them; taken at the engine's next pass.
    void SetLightRecord(ELightKind kind, const SLightRecord& record) {
        m_lights->Engine(kind).SetRecord(record);
    }
    // The light loads: every kind and every device object takes its record, per-element list
    // and animation from the selected game mode's document.
    void LoadLights() { m_gameModes->LoadLights(); }

    // --- game modes (see CGameModeController); none of these waits for a device ---
    CGameModeController& GameModes() { return *m_gameModes; }
    void ApplyAll() { m_gameModes->ApplyAll(); }
    void ActivateSlot(int slot) { m_gameModes->ActivateSlot(slot); }
    void ActivateSpecialGameMode(int number) { m_gameModes->ActivateSpecialGameMode(number); }
    EStoreResult FactoryReset(int documentIndex) {
        return m_gameModes->FactoryReset(documentIndex);
    }
    void RefreshDevicePages() { m_gameModes->RefreshDevicePages(); }
    // Waits until the device sequences posted so far have run (tests, shutdown); their
    // results reach the user interface thread as queued calls.
    void WaitForApplies() { m_gameModes->WaitForWorker(); }
    // Entry 19 of the mouse shows the selected game mode's indicator colour (none: the
    // effect's own).
    void SetMouseIndicator(std::optional<SRgb> colour) { m_lights->SetMouseIndicator(colour); }
    // The mouse's light frames failed since the last call.
    bool TakeMouseLightFailure() { return m_lights->TakeMouseFailure(); }

    // While suspended, arrivals, removals and headset changes are kept and carried out in order
    // at resume; timers that fire meanwhile do nothing.
    void OnSuspending();
    void OnResumed();
    bool IsSuspended() const { return m_suspended; }
    size_t PendingEventCount() const { return m_pending.size(); }

    // --- state, for the window and for diagnostics (user interface thread) ---
    CQuorlineUSBDevice& KindObject(EKind kind) const { return *m_kinds[kind]; }
    const std::vector<std::unique_ptr<CQuorlineUSBDevice>>& DeviceObjects() const {
        return m_objects;
    }
    bool IsHubOpen() const { return m_hub.IsOpen(); }
    bool IsHeadsetPresent() const { return m_headsetPresent; }
    // Whether any selector item is shown (a device is connected).
    bool AnyDeviceShown() const;
    // The connection slots as of the last arrival or removal handled (for other programs).
    const std::vector<DeviceInterfaceRow>& Interfaces() const { return m_interfaces; }

  signals:
    // The first complete discovery pass is done.
    void FirstPassComplete();
    // A device arrived: the window should come to the front.
    void ActivationRequested();
    // The device asks for a proposal of that kind (counter 0 to 3).
    void DevicePrompt(int counter);
    void CalibrationEvent();
    void CalibrationResult();
    // A key of the keyboard, as the logical key index.
    void DeviceKeyEvent(int key, bool pressed);
    // A profile button switched every open device to this profile number.
    void ProfileResynchronised(int profile);
    // A notice for the user: a language key and, for texts with "%d", its figure.
    void UserMessage(const QString& key, int figure);

  private:
    struct SSource;

    void CreateItems();
    void CreateObjects();
    CQtTimerHost& NewTimerHost();
    void InstallEventSinks();
    // Runs `call` on the user interface thread later, unless stopping by then.
    void PostToUi(std::function<void()> call);

    void DiscoveryLoop(const std::stop_token& stop);
    // Wakes discovery for a pass (any thread): an event connection hung up.
    void NudgeDiscovery();
    // Runs `task` on the user interface thread; waits until it has run or stop is requested.
    bool RunOnUi(const std::stop_token& stop, std::function<void()> task);
    // Carries an event out now, or keeps it for the resume while suspended.
    void Dispatch(std::function<void()> action);
    // Whether an event reader's connection hung up (any thread).
    bool AnyEventReaderHungUp() const;
    // Reopens hung-up event readers on their paths (user interface thread).
    void RecoverEventReaders();

    void OnArrived(int slot, const std::vector<DeviceInterfaceRow>& slotList);
    void OnRemoved(int slot, const std::vector<DeviceInterfaceRow>& slotList);
    void OnHeadsetArrived();
    void OnHeadsetRemoved();
    void ArriveMain(int slot, const DeviceInterfaceRow& row);
    void RemoveMain(const DeviceInterfaceRow& row);
    void ArriveObject(int slot, const std::vector<DeviceInterfaceRow>& slotList);
    void RemoveObject(int slot, const std::vector<DeviceInterfaceRow>& slotList);

    // The kind served by a main-window slot of that type and role; kKindCount for none (hub).
    static EKind KindFor(uint16_t type, uint16_t role);
    static int ItemFor(EKind kind);
    static int InitTimerFor(EKind kind);
    CQuorlineUSBDevice* ObjectForCommandSlot(int slot) const;
    CQuorlineUSBDevice* ObjectForEventSlot(const DeviceInterfaceRow& row,
                                           const std::vector<DeviceInterfaceRow>& slotList) const;
    CQuorlineUSBDevice* ObjectWithIdentity(const DeviceInterfaceRow& row) const;
    size_t ObjectIndex(const CQuorlineUSBDevice* object) const;

    void ShowDeviceItem(int item);
    void StartOnce(int id, std::chrono::milliseconds delay, std::function<void()> action);

    // Event codes from the readers of the keyboard, the wired mouse and the receiver, on the
    // reader's thread.
    void OnEventCode(EKind source, uint16_t code, int& promptCounter);

    ISelectorView& m_view;
    CStorage& m_storage;
    const std::shared_ptr<hid::IHidBackend> m_backend;
    CHeadsetLibrary* const m_headsetLibrary;

    // Timer hosts outlive the objects whose timers they run.
    std::vector<std::unique_ptr<CQtTimerHost>> m_timerHosts;
    CQtTimerHost* m_timers = nullptr;  // the main window's timers (owned in m_timerHosts)
    // The device objects' timers pass through these: their light-frame timer arms the
    // object's light stream instead of sending on the user interface thread.
    std::vector<std::unique_ptr<ITimerHost>> m_objectTimerFilters;

    std::array<std::unique_ptr<CQuorlineUSBDevice>, kKindCount> m_kinds;
    CCommandChannel m_hub;
    bool m_headsetPresent = false;
    // Device objects of selector rows 6 to 8, in row order; their items have the row's index.
    std::vector<std::unique_ptr<CQuorlineUSBDevice>> m_objects;
    // Which mouse pressed the profile button last (the wired mouse or the receiver).
    EKind m_mouseResyncSource = kMouse;

    // User interface thread only.
    bool m_started = false;
    bool m_stopping = false;
    bool m_suspended = false;
    std::vector<std::function<void()>> m_pending;
    std::vector<DeviceInterfaceRow> m_interfaces;

    // Discovery thread only (after Start).
    CDeviceDiscovery m_discovery;
    std::unique_ptr<CHeadsetPresencePoll> m_headsetPoll;

    // After the objects and channels they use; the controller's worker stops first.
    std::unique_ptr<CLightingHub> m_lights;
    std::unique_ptr<CGameModeController> m_gameModes;

    std::mutex m_waitLock;
    std::condition_variable_any m_wake;
    // Under m_waitLock: discovery's watch (null: it polls) and a nudge for the polling wait.
    std::shared_ptr<hid::IHidChangeWatch> m_watch;
    bool m_nudged = false;
    std::jthread m_discoveryThread;  // last: stopped before the members above go
};

}  // namespace orvex
