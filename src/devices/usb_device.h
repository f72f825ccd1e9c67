#pragma once
// CQuorlineUSBDevice: the model of one connected keyboard, mouse or mouse pad that has a page
// of its own. It owns the device's command and event channels, keeps copies of what the
// device holds (information record, key table, active profile, power) and the profile
// document element it edits, and reaches its page and its selector item's timers only
// through IDeviceView and ITimerHost.
//
// Device operations return the result codes of result_codes.h (1 success). On a closed
// channel reads leave the copies unchanged and writes return 0. A failed or refused step
// never replaces a copy: the model keeps its last good state.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "devices/catalogue.h"
#include "devices/device_records.h"
#include "devices/device_view.h"
#include "hid/hid_backend.h"
#include "profiles/profile_data.h"
#include "profiles/storage.h"
#include "protocol/command_channel.h"

namespace orvex {

// Event codes the devices report on their event interface.
inline constexpr uint16_t kEventProfileButton = 0x401;
inline constexpr uint16_t kEventPrompt = 0x404;
inline constexpr uint16_t kEventCalibration = 0x408;
inline constexpr uint16_t kEventCalibrationResult = 0x409;
inline constexpr uint16_t kEventKeyPressBase = 0x500;
inline constexpr uint16_t kEventKeyReleaseBase = 0x600;

// Per light point, the state of the software effects.
using SLedAnimation = std::array<uint8_t, 11>;

class CQuorlineUSBDevice {
  public:
    using EventSink = std::function<void(uint16_t code)>;

    // A plain device object: its profile data edits element `documentIndex`.
    CQuorlineUSBDevice(CStorage& storage, std::shared_ptr<hid::IHidBackend> backend,
                       int documentIndex);
    virtual ~CQuorlineUSBDevice();
    CQuorlineUSBDevice(const CQuorlineUSBDevice&) = delete;
    CQuorlineUSBDevice& operator=(const CQuorlineUSBDevice&) = delete;

    virtual std::string_view GetClass() const { return "QuorlineUSBDevice"; }

    // --- virtual operations ---
    // Sizes the key and LED lists and binds the page's buttons.
    virtual void InitDevice();
    // Copies the profile's light setting into the light state.
    virtual int ApplyLightInfo() { return 0; }
    // One step of software light effect `effect`; the lighting engine provides it.
    virtual void LightEffectStep(int /*effect*/) {}
    // Every light point dark.
    virtual void AllLedsOff();
    // Sends the LED colours as light frames while this application controls the lights.
    virtual int SendLedColours();
    // Ignores an index outside the LED list; GetLedColour then gives black.
    virtual void SetLedColour(int index, const SLedColour& colour);
    virtual SLedColour GetLedColour(int index) const;
    virtual int ReadDevice() { return 0; }
    virtual int ReadActiveProfile() { return 0; }
    virtual int ReadPower() { return 0; }
    // Loads this device's element of the profile document named by the document name.
    virtual int LoadProfile() { return 0; }
    virtual void RefreshPage() {}
    // As LoadProfile, from the default profile document.
    virtual int LoadDefaults() { return 0; }
    // Writes `assignments` (one per logical key) into key table `tableIndex` of the device.
    virtual int WriteKeyAssignments(std::span<const SAssignment> /*assignments*/,
                                    int /*tableIndex*/) {
        return 0;
    }
    // WriteKeyAssignments with the current assignments.
    virtual int ApplyKeyAssignments() { return 0; }
    virtual int DownloadMacros() { return 0; }
    virtual int WriteProfileRecord(int /*slot*/, int /*profileNumber*/, int /*gameModeCount*/,
                                   int /*screenWidth*/, int /*screenHeight*/) {
        return 0;
    }
    virtual void FillPageLists() {}
    virtual void SetMacrosInUse(std::map<int, bool> macros);
    // Reads the record of profile `profile` as the model reads it (diagnostics).
    virtual int ReadProfileRecord(int /*profile*/, std::vector<uint8_t>* /*record*/) { return 0; }

    // --- command channel ---
    // Opens the command channel on the slot's path unless it is open; on success the slot
    // becomes the identity and a receiver slot (type 6) makes the object wireless. A new
    // device has no key positions until its key table is read.
    bool OpenCommandChannel(const DeviceInterfaceRow& slot);
    // Clears the open flag, then closes the transport.
    void CloseCommandChannel();
    // The same device reached the other way (cable or receiver): reopen on that slot's path,
    // invert the wireless flag and take that slot's identity.
    bool SwitchToPartner(const DeviceInterfaceRow& slot);
    bool IsCommandOpen() const { return m_command.IsOpen(); }
    // A wireless object reaches its device through a receiver: slow mode, and every step of
    // a sequence first asks whether the mouse is linked.
    void SetWireless(bool wireless);
    bool IsWireless() const { return m_wireless.load(); }
    CCommandChannel& CommandChannel() { return m_command; }
    // Starts the selector item's 500 ms initialisation timer (after OpenCommandChannel).
    void StartInitialisation();

    // --- event reader ---
    // Opens the event channel on `path` unless it is open and starts the reader thread. The
    // reader hands every event code to the sink on its own thread; without a sink it calls
    // HandleEvent itself. A sink must not close the reader.
    bool OpenEventReader(std::string_view path);
    // Closes a reader that is open first.
    bool ReopenEventReader(std::string_view path);
    // Aborts a waiting read, joins the thread and closes the channel; returns at once.
    void CloseEventReader();
    bool IsEventReaderRunning() const;
    // A read that fails while nobody closed the reader means the connection hung up: the
    // reader closes its channel and ends instead of trying again. Discovery then reopens it
    // on the same path (or sees the device gone).
    bool HasEventReaderHungUp() const { return m_eventHungUp.load(); }
    // Reopens a hung-up reader on its last path; false when none hung up or it cannot open.
    bool RecoverEventReader();
    void SetEventSink(EventSink sink);
    // Told (on the reader's thread) when the event connection hangs up, so that whoever
    // reopens it need not look for that periodically.
    void SetHangUpSink(std::function<void()> sink);
    // What the object itself does with an event: the profile button starts the 500 ms
    // re-synchronisation timer that reads the active profile.
    void HandleEvent(uint16_t code);

    // --- settings given by the main window ---
    void SetLightControl(bool control) { m_lightControl.store(control); }
    bool HasLightControl() const { return m_lightControl.load(); }
    void SetWindowActive(bool active) { m_windowActive.store(active); }
    void SetIdentity(const DeviceInterfaceRow& slot);
    DeviceInterfaceRow Identity() const;
    bool HasIdentity(const DeviceInterfaceRow& slot) const;
    void SetDocumentName(std::string name);
    std::string DocumentName() const;
    void SetView(IDeviceView* view);
    void SetTimerHost(ITimerHost* timers);
    void SetKeyCount(int count);
    int KeyCount() const { return m_keyCount.load(); }
    // Resizes the light lists and clears every colour and animation entry.
    void SetLedCount(int count);
    int LedCount() const;
    void SetPowerIndicatorFlag(bool flag) { m_hasPowerIndicator.store(flag); }
    bool HasPowerIndicator() const { return m_hasPowerIndicator.load(); }
    void SetLogoLed(int led) { m_logoLed.store(led); }
    int LogoLed() const { return m_logoLed.load(); }
    // The selector row the object was created for (-1: none).
    void SetOptionRow(int row) { m_optionRow = row; }
    int OptionRow() const { return m_optionRow; }

    // --- copies of the device's state ---
    SDeviceInfo DeviceInfo() const;
    SKeyTable KeyTable() const;
    // Key positions of the last key table read (0 before the first).
    size_t KeyPositions() const;
    // Logical key → device key position; kNoKeyPosition when the key has none.
    std::vector<uint8_t> KeyPositionMap() const;
    // The logical key at a device key position; -1 when none.
    int LogicalKeyAt(int position) const;
    uint8_t ActiveProfile() const;
    SPowerState Power() const;
    SLightSetting LightSetting() const;
    std::vector<SAssignment> CurrentAssignments() const;
    // Changes the current assignment of one logical key (ignored outside the list).
    void SetKeyAssignment(int key, const SAssignment& assignment);
    std::map<int, bool> MacrosInUse() const;
    std::vector<SLedAnimation> LedAnimations() const;
    std::span<const SAssignment> DefaultAssignments() const { return m_defaults; }
    const CBasicProfiledata& ProfileData() const { return *m_profileData; }
    int DocumentIndex() const { return m_profileData->DeviceIndex(); }

  protected:
    CQuorlineUSBDevice(CStorage& storage, std::shared_ptr<hid::IHidBackend> backend,
                       std::unique_ptr<CBasicProfiledata> profileData,
                       std::span<const SAssignment> defaults);

    IDeviceView& View() const { return *m_view.load(); }
    CBasicProfiledata& MutableProfileData() { return *m_profileData; }
    CStorage& Storage() const { return m_storage; }
    void StartTimer(int id, std::chrono::milliseconds period, ITimerHost::Callback callback);
    void StopTimer(int id);

    // Serialises the device sequences of this object (one bracket at a time).
    std::unique_lock<std::mutex> LockSequence() { return std::unique_lock(m_sequenceLock); }
    // Guards the copies below; never held while the view or the channel is called.
    std::unique_lock<std::mutex> LockState() const { return std::unique_lock(m_stateLock); }
    std::unique_lock<std::mutex> LockLight() const { return std::unique_lock(m_lightLock); }

    void StoreDeviceInfo(const SDeviceInfo& info);
    // The channel is open and, for a wireless object, the mouse answers as linked.
    bool LinkReady();

    // BeginConfig, ReadDeviceInfo, key table read, EndConfig; then the key-position map.
    // Sequence lock held by the caller.
    int ReadKeyTableSequenceLocked();
    // The information record, the key table image and BeginConfig, WriteKeyTable, EndConfig.
    int WriteKeyTableSequence(std::span<const SAssignment> assignments, int tableIndex);
    // BeginConfig, WriteMemory, EndConfig; the transfer's result.
    int WriteRecordSequence(std::span<const uint8_t> bytes, uint16_t offset);
    // One checked WriteMemory without the bracket.
    int WritePartial(std::span<const uint8_t> bytes, uint16_t offset);
    int ReadMemoryChecked(std::span<uint8_t> destination, uint16_t offset);
    // The active profile number at offset 0; kResultOutOfRange when it names no profile slot.
    int ReadActiveProfileNumber(uint8_t* number);
    // Copies the profile's "LightInfo" into the light state (keyboard and mouse).
    int ApplyProfileLightInfo();
    // ReadPowerInfo of 6 bytes into the power state and the view.
    int ReadPowerRecord();
    // The element of the profile document at `path` (or the defaults) into the current
    // assignments and the light setting; 1 when an element was found.
    int LoadElement(bool defaults);
    // Current assignments from the kept element's key list; defaults for keys it lacks.
    void TakeAssignmentsLocked();
    void SetLightSetting(const SLightSetting& setting);

    // Fields for the subclasses, under LockState().
    uint8_t m_activeProfile = 0;

  private:
    void EventReaderLoop(const std::stop_token& stop);
    void OnInitialiseTimer();
    void OnLightFrameTimer();
    void OnPowerTimer();

    CStorage& m_storage;
    CCommandChannel m_command;
    CCommandChannel m_event;
    std::atomic<bool> m_wireless{false};

    IDeviceView m_defaultView;
    std::atomic<IDeviceView*> m_view{&m_defaultView};
    std::atomic<ITimerHost*> m_timers{nullptr};

    std::atomic<int> m_keyCount{0};
    std::atomic<bool> m_hasPowerIndicator{false};
    std::atomic<int> m_logoLed{-1};
    std::atomic<bool> m_lightControl{true};
    std::atomic<bool> m_windowActive{true};
    int m_optionRow = -1;
    const std::span<const SAssignment> m_defaults;

    std::mutex m_sequenceLock;
    mutable std::mutex m_stateLock;
    std::string m_documentName;
    DeviceInterfaceRow m_identity;
    SDeviceInfo m_info{};
    SKeyTable m_keyTable{};
    size_t m_keyPositions = 0;
    std::vector<uint8_t> m_keyMap;
    std::vector<SAssignment> m_assignments;
    std::map<int, bool> m_macrosInUse;
    SPowerState m_power;
    std::unique_ptr<CBasicProfiledata> m_profileData;

    mutable std::mutex m_lightLock;
    std::vector<SLedColour> m_ledColours;
    std::vector<SLedAnimation> m_ledAnimations;
    SLightSetting m_lightSetting;

    mutable std::mutex m_sinkLock;
    EventSink m_sink;
    std::function<void()> m_hangUpSink;
    mutable std::mutex m_readerLock;  // guards the reader thread and its path
    std::string m_eventPath;
    std::atomic<bool> m_eventHungUp{false};
    std::jthread m_reader;
};

}  // namespace orvex
