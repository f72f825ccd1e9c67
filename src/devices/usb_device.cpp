/*
 * Base of the device objects: a command channel and an event channel over one HID backend, plus
 * the cached device state that the pages read. Three locks split the work: LockSequence keeps a
 * multi-step exchange with the device whole, LockState guards the cached records, assignments and
 * identity, and LockLight guards the LED colours, animations and light setting. Once
 * OpenCommandChannel and SetTimerHost have been called, StartInitialisation schedules one
 * ReadDevice, followed by the repeating light-frame and power timers. The event reader thread
 * turns profile-button reports into a delayed ReadActiveProfile.
 */
#include "devices/usb_device.h"

#include <algorithm>
#include <condition_variable>
#include <optional>
#include <string>

#include "platform/thread_name.h"
#include "platform/trace.h"
#include "profiles/json_value.h"
#include "profiles/profile_document.h"

namespace orvex {
namespace {

// Event reports are short; a device that states no length gets a whole frame.
constexpr size_t kFallbackReportLength = 64;

// The first usage of the first input item that the parsed report set; none when the report
// set no item (another report id), so an earlier report's code is never taken again.
std::optional<uint16_t> EventCode(const std::vector<HidDataItem>& items) {
    const auto item =
        std::find_if(items.begin(), items.end(), [](const HidDataItem& i) { return i.isSet; });
    if (item == items.end()) {
        return std::nullopt;
    }
    // A button item with no usages gives code 0; a value item's value is cut to 16 bits.
    if (item->isButton) {
        return item->button.usageList.empty() ? uint16_t{0} : item->button.usageList.front();
    }
    return static_cast<uint16_t>(item->value.value);
}

}  // namespace

// For device types without built-in key assignments: the empty defaults leave the key map and the
// assignment list empty.
CQuorlineUSBDevice::CQuorlineUSBDevice(CStorage& storage, std::shared_ptr<hid::IHidBackend> backend,
                                       int documentIndex)
    : CQuorlineUSBDevice(storage, std::move(backend),
                         std::make_unique<CBasicProfiledata>(storage, documentIndex), {}) {}

// Both channels get the same backend. The key map starts with one kNoKeyPosition entry per default
// assignment, and the assignments start as a copy of the defaults, so both lists are indexed by
// logical key.
CQuorlineUSBDevice::CQuorlineUSBDevice(CStorage& storage, std::shared_ptr<hid::IHidBackend> backend,
                                       std::unique_ptr<CBasicProfiledata> profileData,
                                       std::span<const SAssignment> defaults)
    : m_storage(storage),
      m_command(backend),
      m_event(backend),
      m_defaults(defaults),
      m_keyMap(defaults.size(), kNoKeyPosition),
      m_assignments(defaults.begin(), defaults.end()),
      m_profileData(std::move(profileData)) {}

CQuorlineUSBDevice::~CQuorlineUSBDevice() {
    // The reader may start a timer until it has ended; the timer callbacks point at this
    // object.
    CloseEventReader();
    for (const int id : {kTimerLightFrame, kTimerInitialise, kTimerResync, kTimerPower}) {
        StopTimer(id);
    }
    // The command channel is closed last, after the timers are stopped.
    CloseCommandChannel();
}

// ---- virtual operations -------------------------------------------------------------------

void CQuorlineUSBDevice::InitDevice() {
    {
        const auto state = LockState();
        // Brings both per-key lists back to the defaults' length: existing entries are kept, and
        // added entries get a default assignment and no position.
        m_assignments.resize(m_defaults.size());
        m_keyMap.resize(m_defaults.size(), kNoKeyPosition);
    }
    const auto light = LockLight();
    // One animation slot per LED. The state lock and the light lock are taken one after the other,
    // never together.
    m_ledAnimations.resize(m_ledColours.size());
}

void CQuorlineUSBDevice::AllLedsOff() {
    const auto light = LockLight();
    std::fill(m_ledColours.begin(), m_ledColours.end(), SLedColour{});
}

int CQuorlineUSBDevice::SendLedColours() {
    if (!HasLightControl() || !IsCommandOpen()) {
        return kResultNoReply;
    }
    // Three bytes per light point, each colour scaled by its brightness.
    std::vector<uint8_t> frame;
    {
        const auto light = LockLight();
        frame.reserve(m_ledColours.size() * 3);
        for (const SLedColour& c : m_ledColours) {
            // Integer scaling: red 200 at brightness 128 sends 200 × 128 / 256 = 100, and
            // brightness 0 sends 0.
            frame.push_back(static_cast<uint8_t>(c.red * c.brightness / 256));
            frame.push_back(static_cast<uint8_t>(c.green * c.brightness / 256));
            frame.push_back(static_cast<uint8_t>(c.blue * c.brightness / 256));
        }
    }
    // The frame is built under the light lock and sent after that lock is released, so a slow
    // transfer does not hold up SetLedColour.
    return m_command.SendLightFrames(frame);
}

void CQuorlineUSBDevice::SetLedColour(int index, const SLedColour& colour) {
    const auto light = LockLight();
    // Indices outside the LED list are ignored; GetLedColour returns a default colour for them.
    if (index >= 0 && static_cast<size_t>(index) < m_ledColours.size()) {
        m_ledColours[static_cast<size_t>(index)] = colour;
    }
}

SLedColour CQuorlineUSBDevice::GetLedColour(int index) const {
    const auto light = LockLight();
    if (index >= 0 && static_cast<size_t>(index) < m_ledColours.size()) {
        return m_ledColours[static_cast<size_t>(index)];
    }
    return {};
}

void CQuorlineUSBDevice::SetMacrosInUse(std::map<int, bool> macros) {
    const auto state = LockState();
    m_macrosInUse = std::move(macros);
}

// ---- command channel ----------------------------------------------------------------------

bool CQuorlineUSBDevice::OpenCommandChannel(const DeviceInterfaceRow& slot) {
    // If the channel is already open, this returns true at once without touching the wireless
    // mode, the identity or the key positions.
    if (m_command.IsOpen()) {
        return true;
    }
    if (!m_command.OpenTransport(slot.path)) {
        return false;
    }
    // A receiver interface means the mouse is reached wirelessly, so every later LinkReady asks
    // the receiver.
    SetWireless(slot.type == kTypeReceiver);
    SetIdentity(slot);
    {
        // Positions read from the device bound before would address the wrong keys.
        const auto state = LockState();
        m_keyPositions = 0;
        std::fill(m_keyMap.begin(), m_keyMap.end(), kNoKeyPosition);
    }
    return true;
}

void CQuorlineUSBDevice::CloseCommandChannel() {
    m_command.CloseTransport();
}

bool CQuorlineUSBDevice::SwitchToPartner(const DeviceInterfaceRow& slot) {
    // Holding the sequence lock keeps any exchange from running while the transport is swapped.
    // The wireless mode flips and the identity changes even when the partner fails to open; unlike
    // OpenCommandChannel, this keeps the key positions.
    auto sequence = LockSequence();
    m_command.CloseTransport();
    const bool opened = m_command.OpenTransport(slot.path);
    SetWireless(!IsWireless());
    SetIdentity(slot);
    return opened;
}

void CQuorlineUSBDevice::SetWireless(bool wireless) {
    m_wireless.store(wireless);
    // The channel's mode follows the connection kind.
    m_command.SetMode(wireless ? 2 : 1);
}

void CQuorlineUSBDevice::StoreDeviceInfo(const SDeviceInfo& info) {
    const auto state = LockState();
    m_info = info;
}

bool CQuorlineUSBDevice::LinkReady() {
    if (!m_command.IsOpen()) {
        return false;
    }
    // Wired, an open channel is enough. Wireless, each call asks the receiver, one exchange per
    // check, and the sequences call it between their steps.
    return !IsWireless() || m_command.QueryLink();
}

void CQuorlineUSBDevice::StartInitialisation() {
    StartTimer(kTimerInitialise, kInitialiseDelay, [this] { OnInitialiseTimer(); });
}

void CQuorlineUSBDevice::OnInitialiseTimer() {
    // Stopping first makes this timer fire once. ReadDevice's result is not checked, so the
    // light-frame timer starts even after a failed read.
    StopTimer(kTimerInitialise);
    ReadDevice();
    StartTimer(kTimerLightFrame, kLightFramePeriod, [this] { OnLightFrameTimer(); });
    if (HasPowerIndicator() && IsCommandOpen()) {
        StartTimer(kTimerPower, kPowerPeriod, [this] { OnPowerTimer(); });
    }
}

void CQuorlineUSBDevice::OnLightFrameTimer() {
    // Stopping and restarting schedules one frame at a time; once the command channel is closed,
    // the chain ends.
    StopTimer(kTimerLightFrame);
    SendLedColours();
    // The item is repainted only while this device's item is selected and the window is active.
    if (View().IsItemSelected() && m_windowActive.load()) {
        View().RepaintItem();
    }
    if (IsCommandOpen()) {
        StartTimer(kTimerLightFrame, kLightFramePeriod, [this] { OnLightFrameTimer(); });
    }
}

void CQuorlineUSBDevice::OnPowerTimer() {
    StopTimer(kTimerPower);
    ReadPower();
    if (HasPowerIndicator() && IsCommandOpen()) {
        StartTimer(kTimerPower, kPowerPeriod, [this] { OnPowerTimer(); });
    }
}

void CQuorlineUSBDevice::StartTimer(int id, std::chrono::milliseconds period,
                                    ITimerHost::Callback callback) {
    // Without a timer host, StartTimer and StopTimer do nothing. The callbacks capture this, which
    // is why the destructor stops every timer id.
    if (ITimerHost* timers = m_timers.load()) {
        timers->SetTimer(id, period, std::move(callback));
    }
}

void CQuorlineUSBDevice::StopTimer(int id) {
    if (ITimerHost* timers = m_timers.load()) {
        timers->KillTimer(id);
    }
}

// ---- sequences ----------------------------------------------------------------------------

int CQuorlineUSBDevice::ReadKeyTableSequenceLocked() {
    // Takes no sequence lock itself. The link is checked before BeginConfig and before each later
    // step, and a failed check returns kResultNoReply at once.
    if (!LinkReady()) {
        return kResultNoReply;
    }
    m_command.BeginConfig();
    if (!LinkReady()) {
        return kResultNoReply;
    }
    SDeviceInfo info{};
    int result = m_command.ReadDeviceInfo(info);
    if (result == kResultOk) {
        StoreDeviceInfo(info);
        const size_t positions = info[kInfoKeyPositions];
        // The table size is the reported position count times kAssignmentBytes. If it is larger
        // than kKeyTableBytes, or SetBlockSize returns 0, the result is kResultOutOfRange, and the
        // code still reaches EndConfig below.
        const size_t bytes = positions * kAssignmentBytes;
        if (bytes > kKeyTableBytes || m_command.SetBlockSize(static_cast<uint16_t>(bytes)) == 0) {
            result = kResultOutOfRange;
        } else if (!LinkReady()) {
            return kResultNoReply;
        } else {
            SKeyTable table{};
            result = m_command.ReadKeyTable(table);
            if (result == kResultOk) {
                // The table, the position count and the key map change together under one state
                // lock, so no reader sees the new table with the old map.
                const auto state = LockState();
                m_keyTable = table;
                m_keyPositions = positions;
                UpdateKeyPositionMap(m_keyMap, m_defaults, m_keyTable, positions);
            }
        }
    }
    // The bracket is closed whatever happened inside it, so that the device does not stay in
    // configuration mode.
    if (!LinkReady()) {
        return kResultNoReply;
    }
    m_command.EndConfig();
    return result;
}

int CQuorlineUSBDevice::WriteKeyTableSequence(std::span<const SAssignment> assignments,
                                              int tableIndex) {
    auto sequence = LockSequence();
    if (!LinkReady()) {
        return kResultNoReply;
    }
    SDeviceInfo info{};
    // A failed read of the information record falls back to the cached copy instead of ending the
    // write.
    if (m_command.ReadDeviceInfo(info) == kResultOk) {
        const auto state = LockState();
        m_info = info;
    } else {
        const auto state = LockState();
        info = m_info;
    }
    // The channel sends block-size bytes: only a table that fits the image and that the
    // last key table read sized the channel for goes out.
    const size_t bytes = info[kInfoKeyPositions] * kAssignmentBytes;
    // BlockSize was set by the last key table read, so a write needs an earlier successful
    // ReadKeyTableSequenceLocked for the same position count.
    if (bytes > kKeyTableBytes || bytes != m_command.BlockSize()) {
        return kResultOutOfRange;
    }
    SKeyTable image;
    {
        const auto state = LockState();
        // The image is built from the logical-to-position map under the state lock, before the
        // configuration bracket opens.
        image = BuildKeyTableImage(assignments, m_keyMap, info[kInfoKeyPositions]);
    }
    if (!LinkReady()) {
        return kResultNoReply;
    }
    m_command.BeginConfig();
    if (!LinkReady()) {
        return kResultNoReply;
    }
    const int result = m_command.WriteKeyTable(image, tableIndex);
    if (!LinkReady()) {
        return kResultNoReply;
    }
    m_command.EndConfig();
    // EndConfig has been sent whatever the result. The cache takes the image only if the device
    // accepted it, and a failed write leaves the last table read or written.
    if (result == kResultOk) {
        const auto state = LockState();
        m_keyTable = image;
    }
    return result;
}

// Writes a whole record inside a BeginConfig/EndConfig bracket and returns the write's own result
// once EndConfig has been sent.
int CQuorlineUSBDevice::WriteRecordSequence(std::span<const uint8_t> bytes, uint16_t offset) {
    auto sequence = LockSequence();
    if (!LinkReady()) {
        return kResultNoReply;
    }
    m_command.BeginConfig();
    if (!LinkReady()) {
        return kResultNoReply;
    }
    const int result = m_command.WriteMemory(bytes, offset);
    if (!LinkReady()) {
        return kResultNoReply;
    }
    m_command.EndConfig();
    return result;
}

// The same write without the bracket, for changing a few bytes of a record without entering
// configuration mode.
int CQuorlineUSBDevice::WritePartial(std::span<const uint8_t> bytes, uint16_t offset) {
    auto sequence = LockSequence();
    if (!LinkReady()) {
        return kResultNoReply;
    }
    return m_command.WriteMemory(bytes, offset);
}

// Takes no lock; the pad device's callers hold the sequence lock around it.
int CQuorlineUSBDevice::ReadMemoryChecked(std::span<uint8_t> destination, uint16_t offset) {
    if (!LinkReady()) {
        return kResultNoReply;
    }
    return m_command.ReadMemory(destination, offset);
}

int CQuorlineUSBDevice::ReadPowerRecord() {
    SPowerBytes bytes{};
    int result;
    {
        auto sequence = LockSequence();
        if (!LinkReady()) {
            return kResultNoReply;
        }
        // Only the device read runs under the sequence lock; decoding and display follow after it
        // is released.
        result = m_command.ReadPowerInfo(bytes, 0);
    }
    if (result != kResultOk) {
        return result;
    }
    // What the host shows is how it reaches the device, not what the device says.
    bytes[3] = m_command.IsSlowMode() ? 1 : 0;
    SPowerState power;
    {
        const auto state = LockState();
        // DecodePower gets the previous state as well as the new bytes.
        m_power = DecodePower(bytes, m_power);
        power = m_power;
    }
    // The view is told outside the state lock.
    View().ShowPower(power);
    return result;
}

int CQuorlineUSBDevice::LoadElement(bool defaults) {
    // DocumentName takes the state lock itself, so the name is read before that lock is held here;
    // the whole load then runs under it.
    const std::string name = DocumentName();
    const auto state = LockState();
    CBasicProfiledata& data = *m_profileData;
    if (defaults) {
        // Defaults come from the default document's element at this device's index. A non-object
        // leaves the current element and assignments as they were.
        const Json::Value document = m_storage.Read(data.DefaultPath());
        const Json::Value& element = GetDeviceElement(document, data.DeviceIndex());
        if (!element.isObject()) {
            return kResultNoReply;
        }
        data.SetElement(element);
    } else {
        const std::filesystem::path path = m_storage.Paths().IdentifierFile(name, ".json");
        // An empty identifier path means there is no file for this name, and nothing changes.
        if (path.empty()) {
            return kResultNoReply;
        }
        const Json::Value previous = data.Element();
        const std::filesystem::path previousPath = data.ProfilePath();
        // The new path is set before Load so that, on success, the element and its profile path
        // agree.
        data.SetPaths(path, {}, data.LightConfigPath());
        if (!data.Load(path).isObject()) {
            // An unreadable document leaves the element that was loaded before.
            data.SetElement(previous);
            data.SetPaths(previousPath, {}, data.LightConfigPath());
            return kResultNoReply;
        }
    }
    // Whichever branch ran, the loaded element replaces the assignments.
    TakeAssignmentsLocked();
    return kResultOk;
}

void CQuorlineUSBDevice::TakeAssignmentsLocked() {
    const std::vector<SKeyEntry> keys = m_profileData->GetKeyList();
    // Starting from the defaults means keys the document omits fall back to them. Entries beyond
    // the default count are dropped, and a repeated key index keeps its last entry. Called with
    // the state lock held.
    m_assignments.assign(m_defaults.begin(), m_defaults.end());
    for (const SKeyEntry& key : keys) {
        if (key.keyIndex < m_assignments.size()) {
            m_assignments[key.keyIndex] = key.assignment;
        }
    }
}

int CQuorlineUSBDevice::ReadActiveProfileNumber(uint8_t* number) {
    std::array<uint8_t, 1> byte{};
    const int result = ReadMemoryChecked(byte, 0);
    if (result != kResultOk) {
        return result;
    }
    // On any failure, *number is left untouched.
    if (!IsProfileSlot(byte[0])) {
        return kResultOutOfRange;
    }
    *number = byte[0];
    return kResultOk;
}

int CQuorlineUSBDevice::ApplyProfileLightInfo() {
    SLightSetting setting;
    {
        const auto state = LockState();
        // The setting is unpacked under the state lock and stored under the light lock, one after
        // the other, so the two locks are never held together. The call always returns kResultOk.
        setting = UnpackLightSetting(m_profileData->GetLightInfo());
    }
    SetLightSetting(setting);
    return kResultOk;
}

void CQuorlineUSBDevice::SetLightSetting(const SLightSetting& setting) {
    const auto light = LockLight();
    m_lightSetting = setting;
}

// ---- event reader -------------------------------------------------------------------------

bool CQuorlineUSBDevice::OpenEventReader(std::string_view path) {
    const std::lock_guard reader(m_readerLock);
    // An already open event transport is kept; the path is stored either way, for
    // RecoverEventReader.
    if (!m_event.IsOpen() && !m_event.OpenTransport(path)) {
        return false;
    }
    m_eventPath = path;
    // Clearing the mark means a later recovery waits for a new hang-up.
    m_eventHungUp.store(false);
    // At most one reader thread exists; a running thread goes on reading the open transport.
    if (!m_reader.joinable()) {
        m_reader = std::jthread([this](std::stop_token stop) {
            // The thread name carries the option row: row 2 gives events-row2.
            SetThreadName("events-row" + std::to_string(OptionRow()));
            EventReaderLoop(stop);
        });
    }
    return true;
}

bool CQuorlineUSBDevice::ReopenEventReader(std::string_view path) {
    CloseEventReader();
    return OpenEventReader(path);
}

void CQuorlineUSBDevice::CloseEventReader() {
    const std::lock_guard reader(m_readerLock);
    // Cleared first so that RecoverEventReader does not reopen a reader that is being closed on
    // purpose.
    m_eventHungUp.store(false);
    const bool running = m_reader.joinable();
    if (running) {
        m_reader.request_stop();
    }
    // Closing the transport aborts a read that waits without a time-out; only then can the
    // thread see its stop request.
    m_event.CloseTransport();
    if (running) {
        // The reader lock stays held during the join; the loop never takes that lock, so the join
        // can finish.
        m_reader.join();
        // The joined jthread is replaced by an empty one, so joinable() then reports that no
        // reader is running.
        m_reader = std::jthread();
        Trace("线程退出：：对象处于激发状态");
    }
}

bool CQuorlineUSBDevice::RecoverEventReader() {
    std::string path;
    {
        const std::lock_guard reader(m_readerLock);
        // Only a reader that ended by hanging up, and whose path is known, is reopened.
        if (!m_eventHungUp.load() || m_eventPath.empty()) {
            return false;
        }
        path = m_eventPath;
    }
    Trace("event connection hung up; reopening");
    // The path is copied and the reader lock released first, because ReopenEventReader takes that
    // lock again.
    return ReopenEventReader(path);
}

bool CQuorlineUSBDevice::IsEventReaderRunning() const {
    const std::lock_guard reader(m_readerLock);
    return m_reader.joinable();
}

void CQuorlineUSBDevice::SetEventSink(EventSink sink) {
    const std::lock_guard lock(m_sinkLock);
    m_sink = std::move(sink);
}

void CQuorlineUSBDevice::SetHangUpSink(std::function<void()> sink) {
    const std::lock_guard lock(m_sinkLock);
    m_hangUpSink = std::move(sink);
}

void CQuorlineUSBDevice::EventReaderLoop(const std::stop_token& stop) {
    // Marks the hang-up for RecoverEventReader and calls the hang-up sink on the reader thread,
    // under the sink lock.
    const auto hungUp = [this] {
        m_eventHungUp.store(true);
        const std::lock_guard lock(m_sinkLock);
        if (m_hangUpSink) {
            m_hangUpSink();
        }
    };
    while (!stop.stop_requested()) {
        if (!m_event.IsOpen()) {
            // Closed under the reader without a stop request: nothing more will come.
            hungUp();
            break;
        }
        CHidDevice& transport = m_event.Transport();
        const size_t length = transport.Caps().inputReportByteLength;
        // Each report gets a fresh buffer, sized from the interface's input report length, or
        // kFallbackReportLength when that length is 0.
        std::vector<uint8_t> report(length > 0 ? length : kFallbackReportLength);
        // A timeout of -1 waits without a time-out; a return of 0 is a failed read.
        if (transport.Read(report.size(), report.data(), -1) == 0) {
            // A failed read after a stop request is the close from CloseEventReader, not a
            // hang-up.
            if (stop.stop_requested()) {
                break;
            }
            // A read without a time-out fails at once only when the connection is gone:
            // trying again would spin. The channel counts as closed until it is reopened.
            Trace("event connection hung up");
            m_event.CloseTransport();
            hungUp();
            break;
        }
        std::vector<HidDataItem> items;
        const std::optional<uint16_t> event =
            transport.ParseInputReport(report, &items) ? EventCode(items) : std::nullopt;
        if (!event) {
            continue;
        }
        const uint16_t code = *event;
        Trace("接收到自动添加设备的同步信息要求  TEST");
        EventSink sink;
        {
            const std::lock_guard lock(m_sinkLock);
            // The sink is copied under the lock and called outside it, so a sink can call
            // SetEventSink without waiting on this lock.
            sink = m_sink;
        }
        if (sink) {
            sink(code);
        } else {
            // With no sink set, the device handles the code itself.
            HandleEvent(code);
        }
    }
    Trace("MS设备同步线程设定退出");
}

void CQuorlineUSBDevice::HandleEvent(uint16_t code) {
    if (code != kEventProfileButton) {
        return;
    }
    Trace("接收到自动添加设备的同步信息要求");
    // The re-read runs from the timer after kResyncDelay, not on the reader thread, and the timer
    // stops itself so that it fires once.
    StartTimer(kTimerResync, kResyncDelay, [this] {
        StopTimer(kTimerResync);
        ReadActiveProfile();
    });
}

// ---- settings and copies ------------------------------------------------------------------

void CQuorlineUSBDevice::SetIdentity(const DeviceInterfaceRow& slot) {
    const auto state = LockState();
    m_identity = slot;
}

DeviceInterfaceRow CQuorlineUSBDevice::Identity() const {
    const auto state = LockState();
    return m_identity;
}

bool CQuorlineUSBDevice::HasIdentity(const DeviceInterfaceRow& slot) const {
    const auto state = LockState();
    return SameIdentity(m_identity, slot);
}

void CQuorlineUSBDevice::SetDocumentName(std::string name) {
    const auto state = LockState();
    m_documentName = std::move(name);
}

std::string CQuorlineUSBDevice::DocumentName() const {
    const auto state = LockState();
    return m_documentName;
}

void CQuorlineUSBDevice::SetView(IDeviceView* view) {
    // A null view falls back to the built-in default view, so SetView never stores null.
    m_view.store(view != nullptr ? view : &m_defaultView);
}

void CQuorlineUSBDevice::SetTimerHost(ITimerHost* timers) {
    m_timers.store(timers);
}

void CQuorlineUSBDevice::SetKeyCount(int count) {
    // Negative counts become 0.
    m_keyCount.store(std::max(count, 0));
}

void CQuorlineUSBDevice::SetLedCount(int count) {
    const size_t size = static_cast<size_t>(std::max(count, 0));
    const auto light = LockLight();
    // Changing the LED count resets every colour and every animation.
    m_ledColours.assign(size, SLedColour{});
    m_ledAnimations.assign(size, SLedAnimation{});
}

int CQuorlineUSBDevice::LedCount() const {
    const auto light = LockLight();
    return static_cast<int>(m_ledColours.size());
}

SDeviceInfo CQuorlineUSBDevice::DeviceInfo() const {
    const auto state = LockState();
    return m_info;
}

SKeyTable CQuorlineUSBDevice::KeyTable() const {
    const auto state = LockState();
    return m_keyTable;
}

size_t CQuorlineUSBDevice::KeyPositions() const {
    const auto state = LockState();
    return m_keyPositions;
}

std::vector<uint8_t> CQuorlineUSBDevice::KeyPositionMap() const {
    const auto state = LockState();
    return m_keyMap;
}

int CQuorlineUSBDevice::LogicalKeyAt(int position) const {
    const auto state = LockState();
    // kNoKeyPosition marks an unmapped key and is never looked up; when several logical keys map
    // to a position, the first one wins.
    if (position < 0 || position == kNoKeyPosition) {
        return -1;
    }
    for (size_t key = 0; key < m_keyMap.size(); ++key) {
        if (m_keyMap[key] == position) {
            return static_cast<int>(key);
        }
    }
    return -1;
}

uint8_t CQuorlineUSBDevice::ActiveProfile() const {
    const auto state = LockState();
    return m_activeProfile;
}

SPowerState CQuorlineUSBDevice::Power() const {
    const auto state = LockState();
    return m_power;
}

SLightSetting CQuorlineUSBDevice::LightSetting() const {
    const auto light = LockLight();
    return m_lightSetting;
}

std::vector<SAssignment> CQuorlineUSBDevice::CurrentAssignments() const {
    const auto state = LockState();
    return m_assignments;
}

void CQuorlineUSBDevice::SetKeyAssignment(int key, const SAssignment& assignment) {
    const auto state = LockState();
    // Keys outside the assignment list are ignored.
    if (key >= 0 && static_cast<size_t>(key) < m_assignments.size()) {
        m_assignments[static_cast<size_t>(key)] = assignment;
    }
}

std::map<int, bool> CQuorlineUSBDevice::MacrosInUse() const {
    const auto state = LockState();
    return m_macrosInUse;
}

std::vector<SLedAnimation> CQuorlineUSBDevice::LedAnimations() const {
    const auto light = LockLight();
    return m_ledAnimations;
}

}  // namespace orvex
