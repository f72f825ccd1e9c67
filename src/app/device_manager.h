#pragma once
// CDeviceManager: finds the supported devices, follows them as they come and go, keeps one open
// channel per connected interface and shows each device in the main window's selector.
//
// Threads: a discovery thread polls the HID interfaces every 100 ms and hands each arrival and
// removal to the user interface thread, waiting until it is handled or until it is asked to
// stop. Event readers (one per open event interface) turn the devices' own reports into timers
// and signals on the user interface thread. Channels are opened and closed, items shown and
// hidden, only on the user interface thread.
//
// The main window's own kinds (keyboard, wired mouse, receiver, both mouse pads) are device
// objects of the same classes as the models with pages of their own, so reading a device is
// written once; the hub has no object class and keeps a bare command channel.
//
// Lighting: every kind (keyboard, mouse, mouse pad, mouse pad object, hub, headset) and every
// device object has a light engine with its own thread, and a stream that sends the engine's
// frames to the device from a worker thread of its own. Streams are armed when a device has
// been initialised and disarmed when it goes; the light-control switch and a suspend hold
// them back without stopping them.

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

#include "devices/catalogue.h"
#include "devices/discovery.h"
#include "devices/usb_device.h"
#include "hid/hid_backend.h"
#include "lighting/light_engine.h"
#include "lighting/light_rig.h"
#include "lighting/light_stream.h"
#include "profiles/apply/apply_queue.h"
#include "profiles/apply/profile_apply.h"
#include "profiles/profile_document.h"
#include "protocol/command_channel.h"

namespace orvex {

class CHeadsetLibrary;
class CHeadsetPresencePoll;
class CMainWnd;
class CQtTimerHost;
class CStorage;

class CDeviceManager : public QObject {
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

    // The main window's kinds that are modelled by device objects.
    enum EKind : int { kKeyboard, kMouse, kReceiver, kMousePad, kMousePadObject, kKindCount };

    // Selector items 0 to 5 (rows 0 to 5 of the selector table); device objects follow.
    static constexpr int kItemMouse = 0;
    static constexpr int kItemKeyboard = 1;
    static constexpr int kItemMousePad = 2;
    static constexpr int kItemMousePadObject = 3;
    static constexpr int kItemHeadset = 4;
    static constexpr int kItemHub = 5;
    static constexpr int kMainItemCount = 6;

    static constexpr std::chrono::milliseconds kPassPeriod{100};
    static constexpr std::chrono::milliseconds kInitDelay{500};
    static constexpr std::chrono::milliseconds kHeadsetInitDelay{5000};

    // How many game modes the game-mode bar places in device slots (0 to 5); a profile button
    // that names a slot beyond them is ignored. Unset: every slot counts.
    void SetPlacedGameModes(std::function<int()> count) { m_placedGameModes = std::move(count); }
    static constexpr std::chrono::milliseconds kWiredResyncDelay{50};
    static constexpr std::chrono::milliseconds kReceiverResyncDelay{100};

    // `headset` may be null (no headset library); it must outlive the manager. Creates the
    // selector items (hidden) and the device objects; nothing runs until Start.
    CDeviceManager(CMainWnd& window, CStorage& storage, std::shared_ptr<hid::IHidBackend> backend,
                   CHeadsetLibrary* headset, QObject* parent = nullptr);
    ~CDeviceManager() override;
    CDeviceManager(const CDeviceManager&) = delete;
    CDeviceManager& operator=(const CDeviceManager&) = delete;

    // Starts the discovery thread. False when already started or stopped.
    bool Start();
    // Stops every thread: requests stop, closes every channel (which aborts waiting reads) and
    // joins. Returns promptly; calling it again does nothing.
    void Stop();
    bool IsRunning() const { return m_discoveryThread.joinable(); }

    // Passed to every device object; while off no light frame is sent, so that another
    // program may drive the LEDs.
    void SetLightControl(bool control);
    bool HasLightControl() const { return m_lightControl.load(); }

    // --- lighting ---
    // The clock of the light threads and streams; before Start (tests). Must outlive the
    // manager.
    void SetLightClock(ILightClock& clock) { m_lightClock = &clock; }
    // The engine of a main-window kind (the preview reads its frame through Snapshot).
    CLightEngine& LightEngine(ELightKind kind);
    CObjectLightEngine& PadObjectLightEngine() { return *m_padObjectLight.engine; }
    // The engine of device object `index` of DeviceObjects().
    CObjectLightEngine* ObjectLightEngine(size_t index);
    // Whether a kind's frames are being sent (its device was initialised and is present).
    bool IsLightStreamArmed(ELightKind kind) const;
    bool IsPadObjectStreamArmed() const { return m_padObjectLight.stream->IsArmed(); }
    bool IsObjectLightStreamArmed(size_t index) const {
        return index < m_objectLights.size() && m_objectLights[index].stream->IsArmed();
    }
    // Working records, as the light loads set them; taken at the engine's next pass.
    void SetLightRecord(ELightKind kind, const SLightRecord& record);
    // The light loads: every kind and every device object takes its record, per-element list
    // and animation from the selected game mode's document.
    void LoadLights();

    // --- applying stored game modes: what arrivals and the windows trigger ---
    // Every hardware slot of the keyboard and the mouse, on the apply worker (the window
    // keeps running meanwhile), and the light loads: what building or rebuilding the
    // game-mode bar runs.
    void ApplyAll();
    // A hardware game mode (slot 0-4) or special one (5-8) selected: every device switches to
    // its slot; the device pages and the lights follow it.
    void ActivateSlot(int slot);
    // Special game mode `number` (0-3) activated: it becomes the stored choice, its document
    // is written into the mouse's slot 5 + number, then every device switches to that slot.
    void ActivateSpecialGameMode(int number);
    // Factory reset of one device kind (document index 0-4): its element of the selected game
    // mode's document becomes the template's; the pages and that kind's lights follow.
    EStoreResult FactoryReset(int documentIndex);
    // Every connected kind's page shows the selected game mode: the keyboard and the mouse
    // load their element of its document (where their page edits then go), the mouse pad's
    // page what its device holds.
    void RefreshDevicePages();
    // Closing the device settings editor and changing the synchronised lighting run the light
    // loads (LoadLights above) and nothing else; a settings page writes only its own record.

    // Waits until the applies posted so far have run (tests, shutdown).
    void WaitForApplies() { m_applyQueue.Drain(); }
    // Entry 19 of the mouse shows the selected game mode's indicator colour (none: the
    // effect's own).
    void SetMouseIndicator(std::optional<SRgb> colour) {
        m_mouseLight.engine->SetIndicator(colour);
    }
    // The mouse's light frames failed since the last call.
    bool TakeMouseLightFailure();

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
    std::function<int()> m_placedGameModes;
    // The special game mode's slot (5-8) while one is selected (user interface thread).
    std::optional<int> m_specialSlot;
    struct SSource;

    void CreateItems();
    void CreateObjects();
    CQtTimerHost& NewTimerHost();
    void InstallEventSinks();

    void DiscoveryLoop(const std::stop_token& stop);
    // Runs `task` on the user interface thread; waits until it has run or stop is requested.
    bool RunOnUi(const std::stop_token& stop, std::function<void()> task);
    // Carries an event out now, or keeps it for the resume while suspended.
    void Dispatch(std::function<void()> action);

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

    void ShowDeviceItem(int item);
    void StartOnce(int id, std::chrono::milliseconds delay, std::function<void()> action);
    void OnInitTimer(EKind kind);

    // Event codes from the readers of the keyboard, the wired mouse and the receiver, on the
    // reader's thread.
    void OnEventCode(EKind source, uint16_t code, int& promptCounter);
    // Reads the active profile number from `source` and writes it to every open device.
    void Resynchronise(EKind source);
    void WriteProfileNumber(uint8_t number);

    // --- lighting ---
    void CreateLights();
    void StartLights();
    void StopLights();
    CLightStream& KindStream(ELightKind kind) const;
    // The engine and stream of a main-window kind (the receiver shares the mouse's).
    CLightEngine& KindEngine(EKind kind);
    CLightStream& KindStreamOf(EKind kind);
    // Whether frames may go out at all (light control on, not suspended).
    bool LightsAllowed() const { return m_lightControl.load() && !m_lightsSuspended.load(); }
    // The working record of an object's loaded element (or the default document's).
    SLightRecord ElementRecord(const CQuorlineUSBDevice& object) const;
    // The document of the game mode shown on the devices (the defaults when none is).
    // With `indicator`: also the selected hardware game mode's colour (none for a special one).
    Json::Value CurrentDocument(std::optional<SRgb>* indicator = nullptr) const;
    void ArmKindLight(EKind kind);
    void DisarmKindLight(EKind kind);
    void OnObjectLightTimer(size_t index);

    CMainWnd& m_window;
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

    // Discovery thread only (after Start).
    CDeviceDiscovery m_discovery;
    std::unique_ptr<CHeadsetPresencePoll> m_headsetPoll;

    // Lighting. The clock outlives the threads that wait on it.
    CSteadyLightClock m_steadyClock;
    ILightClock* m_lightClock = &m_steadyClock;
    std::atomic<bool> m_lightControl{true};
    std::atomic<bool> m_lightsSuspended{false};
    std::atomic<bool> m_headsetLightPresent{false};
    template <class TEngine>
    struct SLightOf {
        std::unique_ptr<TEngine> engine;
        std::unique_ptr<ILightSink> sink;
        std::unique_ptr<CLightStream> stream;
        std::unique_ptr<CLightRig> rig;  // last: unhooks itself before the engine goes
    };
    SLightOf<CKeyboardLightEngine> m_keyboardLight;
    SLightOf<CMouseLightEngine> m_mouseLight;
    SLightOf<CMousePadLightEngine> m_padLight;
    SLightOf<CHubLightEngine> m_hubLight;
    SLightOf<CHeadsetLightEngine> m_headsetLight;
    SLightOf<CObjectLightEngine> m_padObjectLight;
    // One per entry of m_objects, same order.
    std::vector<SLightOf<CObjectLightEngine>> m_objectLights;

    CSystemClock m_systemClock;
    CProfileApplier m_applier{m_storage, m_systemClock};
    // Before the channels it writes to: the queue stops and joins first.
    CApplyQueue m_applyQueue;
    // Posts an apply of `kind` (keyboard or mouse); `then` runs on the user interface thread
    // once it has run. False when the device is absent (nothing posted, `then` not run).
    bool PostApply(EKind kind, int slot = 0, bool all = true, std::function<void()> then = {});
    // The path of the selected game mode's document (a hardware one, or the special one in its
    // slot); empty when none is selected. With `indicator`: the selected hardware game mode's
    // colour (none for a special one).
    std::filesystem::path SelectedDocumentPath(std::optional<SRgb>* indicator = nullptr) const;
    // Stores `slot` as the selected game mode; false when the list refuses it. A special
    // slot is also kept here: the list itself reads a special selection back as the first
    // game mode.
    bool SelectSlot(int slot);
    // The mouse pads follow the profile their device now has active (their kept records).
    void ResyncMousePads();
    CLightRig& KindRig(ELightKind kind);
    void ReportOutcome(const SApplyOutcome& outcome);

    std::mutex m_waitLock;
    std::condition_variable_any m_wake;
    std::jthread m_discoveryThread;  // last: stopped before the members above go
};

}  // namespace orvex
