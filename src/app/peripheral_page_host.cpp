/*
 * Moves light changes, mouse setting changes and power reads from the page onto one worker thread,
 * which stores them in the edited game mode's document and, for the mouse, writes its record
 * through a command channel. Each Post call takes a snapshot of the edited game mode and the mouse
 * target on the calling thread first, so a job works from the values that held when it was queued.
 * Run runs queued jobs one at a time in queue order, and Finish hands each result back through a
 * queued call on this object's thread. WaitIdle blocks until the queue is empty and no job is
 * running.
 */
#include "app/peripheral_page_host.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <algorithm>
#include <tuple>

#include "app/device_manager.h"
#include "devices/device_records.h"
#include "devices/mouse_device.h"
#include "gamemodes/game_mode_store.h"
#include "lighting/colour_palettes.h"
#include "lighting/light_effects.h"
#include "lighting/light_settings.h"
#include "platform/trace.h"
#include "profiles/apply/profile_apply.h"
#include "profiles/json_value.h"
#include "profiles/profile_document.h"
#include "profiles/storage.h"
#include "protocol/result_codes.h"
#include "settings/mouse_settings.h"

namespace orvex {

namespace {

// A mouse power reply fills 5 bytes and a pad reply fills 6. ReadPower's buffer is sized for the
// larger one, so a mouse reading leaves its last byte at zero.
constexpr size_t kMousePowerBytes = 5;
constexpr size_t kPadPowerBytes = 6;
// An int copy of the stage count, for loops that index stages with an int.
constexpr int kStageCount = static_cast<int>(kDpiStageCount);

// The DPI stages of a mouse element can be read: an object with five stage objects. A
// document without them is never written over with empty stages, nor sent to the mouse.
bool StagesReadable(const Json::Value& element) {
    // Only the first kDpiStageCount entries are checked. Extra entries beyond them are neither
    // needed nor inspected.
    const Json::Value& stages = GetMember(GetMember(element, "DPIStages"), "StageDPIs");
    if (!stages.isArray() || stages.size() < kDpiStageCount) {
        return false;
    }
    for (Json::ArrayIndex s = 0; s < kDpiStageCount; ++s) {
        if (!stages[s].isObject()) {
            return false;
        }
    }
    return true;
}

// Stage and report-rate settings live in the mouse's own record, so changing one needs a device
// write. Every other setting is a desktop setting and never reaches the mouse.
bool TouchesRecord(EMouseSetting setting) {
    switch (setting) {
        case EMouseSetting::StageEnabled:
        case EMouseSetting::StageDpi:
        case EMouseSetting::StageDpiText:
        case EMouseSetting::ReportRate:
            return true;
        default:
            return false;
    }
}

// Records what the settings logic tells its view that the page must pass on.
class CDesktopReport final : public IMouseSettingsView {
  public:
    // Only the fact that some setting was reported is kept, not which one. The flag is never
    // cleared, so one report marks the whole change.
    void ReportUnsupported(EDesktopSetting /*setting*/) override { unsupported = true; }
    bool unsupported = false;
};

// The element index and engine of a preview source.
int ElementOf(EPreviewSource source) {
    // The mouse pad and the pad object share one document element, so a light stored for either
    // lands in the same place.
    switch (source) {
        case EPreviewSource::Mouse:
            return kMouseElement;
        case EPreviewSource::MousePad:
        case EPreviewSource::PadObject:
            return kMousePadElement;
        case EPreviewSource::Hub:
            return kHubElement;
        case EPreviewSource::Headset:
            return kHeadsetElement;
    }
    // Reached only for a value outside the listed enumerators.
    return kMouseElement;
}

// One power read; anything but a plain answer with a charge of at most 100 % is no reading.
SPowerReading ReadPower(CCommandChannel& channel, size_t count, bool wireless) {
    SPowerReading reading;
    if (!channel.IsOpen()) {
        return reading;
    }
    std::array<uint8_t, kPadPowerBytes> bytes{};
    const int result = channel.ReadPowerInfo(std::span(bytes).first(count), 0);
    if (result != kResultOk) {
        TraceF("power read failed (%d)", result);
        return reading;
    }
    if (bytes[0] > 100) {
        TraceF("power read: charge %d%% refused", bytes[0]);
        return reading;
    }
    reading.read = true;
    reading.wireless = wireless;
    reading.bytes = bytes;
    return reading;
}

}  // namespace

// A snapshot taken on the calling thread. A lowest of 0 means no mouse range was read, and
// WriteMouseRecord refuses to write while that holds. The screen size defaults to 0 when there is
// no primary screen.
struct CPeripheralPageHost::SMouseTarget {
    CCommandChannel* wired = nullptr;
    CCommandChannel* receiver = nullptr;
    int lowest = 0;
    int highest = 0;
    uint8_t profile = 0;
    uint16_t screenWidth = 0;
    uint16_t screenHeight = 0;
};

// The worker runs Run from construction on, so Post may be called at once.
CPeripheralPageHost::CPeripheralPageHost(CDeviceManager& devices, CStorage& storage,
                                         std::unique_ptr<IDesktopInputSettings> desktop,
                                         QObject* parent)
    : QObject(parent),
      m_devices(devices),
      m_storage(storage),
      m_desktop(std::move(desktop)),
      m_worker([this](const std::stop_token& stop) { Run(stop); }) {}

// The wake is needed because Run may be asleep on m_wake. Jobs already queued still run before
// Run's loop ends, since the stop-aware wait returns true while work is pending.
CPeripheralPageHost::~CPeripheralPageHost() {
    m_worker.request_stop();
    m_wake.notify_all();
}

// Returns the LED count the engine wrote into out, or 0 for a source outside the listed ones.
size_t CPeripheralPageHost::PreviewFrame(EPreviewSource source, std::span<SLed> out) const {
    switch (source) {
        case EPreviewSource::Mouse:
            return m_devices.LightEngine(ELightKind::Mouse).Snapshot(out);
        case EPreviewSource::MousePad:
            return m_devices.LightEngine(ELightKind::MousePad).Snapshot(out);
        case EPreviewSource::PadObject:
            return m_devices.PadObjectLightEngine().Snapshot(out);
        case EPreviewSource::Hub:
            return m_devices.LightEngine(ELightKind::Hub).Snapshot(out);
        case EPreviewSource::Headset:
            return m_devices.LightEngine(ELightKind::Headset).Snapshot(out);
    }
    return 0;
}

// Loads the store afresh on each call. If loading fails, the empty result has an empty document
// path, which callers treat as "nothing to store".
SEditedGameMode CPeripheralPageHost::Edited() const {
    CGameModeStore store(m_storage, m_clock);
    if (!store.Load()) {
        return {};
    }
    return EditedGameMode(store, store.SelectedIndex(), true);
}

// Falls back to the default game file when no game mode is edited or its document is not a JSON
// object.
Json::Value CPeripheralPageHost::ShownDocument() const {
    const SEditedGameMode edited = Edited();
    if (!edited.document.empty()) {
        Json::Value document = m_storage.Read(edited.document);
        if (document.isObject()) {
            return document;
        }
    }
    return m_storage.Read(m_storage.Paths().DefaultsFile(kDefaultGameFile));
}

// Takes at most min(count, kMaxPaletteSwatches) slots and skips empty ones. For example, a count
// of 4 with slot 2 empty gives three colours.
std::vector<uint32_t> CPeripheralPageHost::PaletteColours() const {
    const SColourPalette palette = CColourPalettes(m_storage).Load(EColourPalette::Main);
    std::vector<uint32_t> colours;
    for (int i = 0; i < palette.count && i < kMaxPaletteSwatches; ++i) {
        if (const std::optional<uint32_t>& c = palette.colours[size_t(i)]) {
            colours.push_back(*c);
        }
    }
    // An empty or unreadable palette still gives the view a fixed list of seven colours.
    if (colours.empty()) {
        colours = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u,
                   0xFF00FFFFu, 0xFFFF00FFu, 0xFFFFFFFFu};
    }
    return colours;
}

// Gives (0, 0) when neither mouse channel is open or the open object is not a mouse device.
std::pair<int, int> CPeripheralPageHost::MouseDpiLimits() const {
    const SMouseTarget target = MouseTarget();
    return {target.lowest, target.highest};
}

bool CPeripheralPageHost::IsHeadsetPresent() const {
    return m_devices.IsHeadsetPresent();
}

// The channel pointers are filled even when closed; only the range and profile depend on which one
// is open.
CPeripheralPageHost::SMouseTarget CPeripheralPageHost::MouseTarget() const {
    SMouseTarget target;
    CQuorlineUSBDevice& wired = m_devices.KindObject(CDeviceManager::kMouse);
    CQuorlineUSBDevice& receiver = m_devices.KindObject(CDeviceManager::kReceiver);
    target.wired = &wired.CommandChannel();
    target.receiver = &receiver.CommandChannel();
    // The range and the profile of the mouse that a write would reach.
    CQuorlineUSBDevice* reached = wired.IsCommandOpen()      ? &wired
                                  : receiver.IsCommandOpen() ? &receiver
                                                             : nullptr;
    if (const auto* mouse = dynamic_cast<const CQuorlineMouseDevice*>(reached)) {
        std::tie(target.lowest, target.highest) = mouse->DpiLimits();
        target.profile = mouse->ActiveProfile();
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Sizes are cut to 16 bits to fit the record context.
        target.screenWidth = static_cast<uint16_t>(screen->size().width());
        target.screenHeight = static_cast<uint16_t>(screen->size().height());
    }
    return target;
}

// The light reaches the engine synchronously on the calling thread. Storing the record and any
// mouse write happen later on the worker, and done reports the result.
void CPeripheralPageHost::PostLight(EPreviewSource source, const SLightRecord& record,
                                    std::function<void(SChangeOutcome)> done) {
    // The preview and the streamed frames follow at once; no device is waited on.
    switch (source) {
        case EPreviewSource::Mouse:
            m_devices.SetLightRecord(ELightKind::Mouse, record);
            break;
        case EPreviewSource::MousePad:
            m_devices.SetLightRecord(ELightKind::MousePad, record);
            break;
        case EPreviewSource::PadObject:
            m_devices.PadObjectLightEngine().SetRecord(record);
            break;
        case EPreviewSource::Hub:
            m_devices.SetLightRecord(ELightKind::Hub, record);
            break;
        case EPreviewSource::Headset:
            m_devices.SetLightRecord(ELightKind::Headset, record);
            break;
    }
    const SEditedGameMode edited = Edited();
    const SMouseTarget target = MouseTarget();
    // The edited game mode, target and record are copied into the job, so a selection made after
    // posting does not redirect this write.
    Post([this, source, edited, target, record, done = std::move(done)]() mutable {
        SChangeOutcome outcome;
        if (!edited.document.empty()) {
            outcome.stored = ModifyDeviceElement(m_storage, edited.document, ElementOf(source),
                                                 [&record](Json::Value& element) {
                                                     StoreLightRecord(element, record);
                                                     return true;
                                                 }) == EStoreResult::Stored;
        }
        // The mouse keeps its light in its record; the other kinds are lit from the host.
        if (outcome.stored && source == EPreviewSource::Mouse && edited.deviceSlot) {
            outcome.deviceWanted = true;
            outcome.deviceWritten = WriteMouseRecord(edited, target) == kResultOk;
        }
        Finish(std::move(done), outcome);
    });
}

// Runs ChangeMouse on the worker against the game mode and mouse captured here, then reports its
// outcome through done.
void CPeripheralPageHost::PostMouseChange(const SMouseChange& change,
                                          std::function<void(SChangeOutcome)> done) {
    const SEditedGameMode edited = Edited();
    const SMouseTarget target = MouseTarget();
    Post([this, edited, target, change, done = std::move(done)]() mutable {
        Finish(std::move(done), ChangeMouse(edited, target, change));
    });
}

// Loads the mouse settings logic over the stored document, applies one change, saves it, and
// writes the mouse record only for record settings. Load failure returns an all-false outcome.
// Unreadable stages or a rejected value set refused instead.
SChangeOutcome CPeripheralPageHost::ChangeMouse(const SEditedGameMode& edited,
                                                const SMouseTarget& target,
                                                const SMouseChange& change) {
    SChangeOutcome outcome;
    // The settings logic saves and applies the desktop settings here; the record goes out
    // below, once, after the document took the change.
    SEditedGameMode unslotted = edited;
    unslotted.deviceSlot.reset();
    CDesktopReport report;
    // The empty channel set keeps this page from reaching the device. Desktop settings go through
    // m_desktop, and unsupported ones are noted in report.
    CMouseSettingsPage page(m_storage, SMouseChannels{}, m_desktop.get(), nullptr, &report);
    page.SetDoubleClickSliderMaximum(kMouseDoubleClickSliderMax);
    // Limits are set only when a range was read, so with no mouse attached the page keeps its own.
    if (target.lowest > 0) {
        page.SetDpiLimits(target.lowest, target.highest);
    }
    // Stages are checked in the stored document, because the loaded page cannot show whether they
    // were readable.
    const Json::Value document = m_storage.Read(edited.document);
    const bool stagesReadable = StagesReadable(GetDeviceElement(document, kMouseElement));
    if (!page.Load(unslotted)) {
        return outcome;
    }
    // Saving writes the whole element: with stages that cannot be read it would write empty
    // ones over them, so nothing is taken until the element is repaired.
    if (!stagesReadable) {
        Trace("mouse page: the game mode's DPI stages cannot be read; change refused");
        outcome.refused = true;
        return outcome;
    }
    // Desktop settings have no rejection path, so they always count as taken.
    bool taken = true;
    switch (change.setting) {
        case EMouseSetting::StageEnabled:
            taken = page.SetStageEnabled(change.stage, change.value != 0);
            break;
        case EMouseSetting::StageDpi:
            taken = page.SetStageDpi(change.stage, change.value);
            break;
        case EMouseSetting::StageDpiText: {
            const EDpiEntry entry = page.EnterStageDpi(change.stage, change.text);
            taken = entry == EDpiEntry::Taken || entry == EDpiEntry::Clamped;
            break;
        }
        case EMouseSetting::ReportRate:
            taken = page.SelectReportRate(change.value);
            break;
        case EMouseSetting::PointerSpeed:
            page.SetPointerSpeed(change.value);
            break;
        case EMouseSetting::PointerPrecision:
            page.SetPointerPrecision(change.value != 0);
            break;
        case EMouseSetting::WheelLines:
            page.SetWheelLines(change.value);
            break;
        case EMouseSetting::ScrollPage:
            page.SetScrollPage(change.value != 0);
            break;
        case EMouseSetting::DoubleClick:
            page.SetDoubleClick(change.value);
            break;
    }
    // Reported even when the change is refused, so the view can show the value the page actually
    // holds, such as a clamped entry.
    if (change.setting == EMouseSetting::StageDpi ||
        change.setting == EMouseSetting::StageDpiText) {
        outcome.stageDpi = page.Stage(change.stage).dpiX;
    }
    outcome.desktopUnsupported = report.unsupported;
    if (!taken) {
        outcome.refused = true;
        return outcome;
    }
    // The action saved already; saving again tells whether the document took it.
    outcome.stored = page.Save() == EStoreResult::Stored;
    // A device write is wanted only when the document took the change, the setting lives in the
    // record, and the game mode is tied to a device slot.
    if (outcome.stored && TouchesRecord(change.setting) && edited.deviceSlot) {
        outcome.deviceWanted = true;
        outcome.deviceWritten = WriteMouseRecord(edited, target) == kResultOk;
    }
    return outcome;
}

// Each refusal before the actual write returns kResultNoReply. Otherwise the result of WriteRecord
// is returned.
int CPeripheralPageHost::WriteMouseRecord(const SEditedGameMode& edited,
                                          const SMouseTarget& target) {
    if (!edited.deviceSlot || !IsProfileSlot(*edited.deviceSlot)) {
        return kResultNoReply;
    }
    // The stages are held to the range the mouse reported: without it nothing goes out.
    if (target.lowest <= 0 || target.highest < target.lowest) {
        Trace("mouse page: the mouse's DPI range was never read; record not written");
        return kResultNoReply;
    }
    const Json::Value document = m_storage.Read(edited.document);
    const Json::Value& element = GetDeviceElement(document, kMouseElement);
    if (!element.isObject() || !StagesReadable(element)) {
        Trace("mouse page: no readable mouse settings; record not written");
        return kResultNoReply;
    }
    {
        // An enabled stage outside the mouse's range (an older or hand-edited document) is
        // held to it in the document first, so that the record never carries it.
        SEditedGameMode unslotted = edited;
        unslotted.deviceSlot.reset();
        // A page without channels, so mending touches only the document.
        CMouseSettingsPage mend(m_storage, SMouseChannels{});
        mend.SetDpiLimits(target.lowest, target.highest);
        if (!mend.Load(unslotted)) {
            return kResultNoReply;
        }
        for (int s = 0; s < kStageCount; ++s) {
            const SDpiStage stage = mend.Stage(s);
            if (stage.enabled != 0 && (stage.dpiX < target.lowest || stage.dpiX > target.highest)) {
                TraceF("mouse page: stage %d DPI %d held to %d-%d", s, stage.dpiX, target.lowest,
                       target.highest);
                // Setting a stage to its own value relies on the page holding it within the limits
                // set above. For example, with limits 100-26000, a stage at 30000 would be held to
                // 26000.
                mend.SetStageDpi(s, stage.dpiX);
            }
        }
    }
    CGameModeStore store(m_storage, m_clock);
    SMouseRecordContext context;
    context.profileNumber = target.profile;
    // The game-mode count is 0 when the store cannot be loaded.
    context.gameModeCount = store.Load() ? static_cast<uint8_t>(store.HardwareCount()) : 0;
    context.screenWidth = target.screenWidth;
    context.screenHeight = target.screenHeight;

    CMouseSettingsPage page(m_storage, SMouseChannels{target.wired, target.receiver});
    page.SetDpiLimits(target.lowest, target.highest);
    // The bytes the page does not edit are those every writer puts there.
    const Json::Value mended = m_storage.Read(edited.document);
    page.SetRecordImage(MouseRecordFromElement(GetDeviceElement(mended, kMouseElement), context));
    // Loaded with the device slot kept, unlike the pages above, so that WriteRecord can address
    // the mouse.
    if (!page.Load(edited)) {
        return kResultNoReply;
    }
    const int result = page.WriteRecord();
    if (result != kResultOk) {
        TraceF("mouse page: record of slot %d not written (%d)", *edited.deviceSlot, result);
    }
    return result;
}

// Channel pointers are taken on the calling thread, but whether each one is open is checked on the
// worker at read time. The pads are read whatever mouse says; a closed pad channel simply stays
// unread.
void CPeripheralPageHost::PostPowerRead(bool mouse, std::function<void(SPowerReadings)> done) {
    CCommandChannel* wired = &m_devices.KindObject(CDeviceManager::kMouse).CommandChannel();
    CCommandChannel* receiver = &m_devices.KindObject(CDeviceManager::kReceiver).CommandChannel();
    CCommandChannel* pad = &m_devices.KindObject(CDeviceManager::kMousePad).CommandChannel();
    CCommandChannel* padObject =
        &m_devices.KindObject(CDeviceManager::kMousePadObject).CommandChannel();
    Post([this, mouse, wired, receiver, pad, padObject, done = std::move(done)]() mutable {
        SPowerReadings readings;
        if (mouse) {
            if (wired->IsOpen()) {
                readings.mouse = ReadPower(*wired, kMousePowerBytes, false);
            } else if (receiver->IsOpen() && receiver->QueryLink()) {
                readings.mouse = ReadPower(*receiver, kMousePowerBytes, true);
            }
            if (readings.mouse.read) {
                const auto& b = readings.mouse.bytes;
                TraceF("%X ,%X ,%X,%X,%X", b[0], b[1], b[2], b[3], b[4]);
            }
        }
        readings.pad = ReadPower(*pad, kPadPowerBytes, false);
        if (readings.pad.read) {
            // For pads, the wireless flag comes from the fourth reply byte being nonzero, not from
            // the channel used.
            readings.pad.wireless = readings.pad.bytes[3] != 0;
            Trace("获取鼠标垫的电源信息");
        }
        readings.padObject = ReadPower(*padObject, kPadPowerBytes, false);
        if (readings.padObject.read) {
            readings.padObject.wireless = readings.padObject.bytes[3] != 0;
            Trace("获取硬板鼠标垫的电源信息");
        }
        Finish(std::move(done), readings);
    });
}

// An empty done drops the outcome. Otherwise the copied outcome is delivered on this object's
// thread after control returns to its event loop, never on the worker.
template <class T>
void CPeripheralPageHost::Finish(std::function<void(T)> done, T outcome) {
    if (!done) {
        return;
    }
    QMetaObject::invokeMethod(
        this, [done = std::move(done), outcome] { done(outcome); }, Qt::QueuedConnection);
}

// Notifying after the lock is released lets the woken worker take the lock at once.
void CPeripheralPageHost::Post(std::function<void()> work) {
    {
        const std::lock_guard hold(m_lock);
        m_work.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void CPeripheralPageHost::WaitIdle() {
    std::unique_lock hold(m_lock);
    // m_idle is notified after every job and when Run exits, so this wait ends then as well.
    m_idle.wait(hold, [this] { return m_work.empty() && !m_busy; });
}

// Holds m_lock except while a job runs. That lets Post queue more work and WaitIdle check state
// during a long device write.
void CPeripheralPageHost::Run(const std::stop_token& stop) {
    std::unique_lock hold(m_lock);
    while (true) {
        if (!m_wake.wait(hold, stop, [this] { return !m_work.empty(); })) {
            break;
        }
        std::function<void()> work = std::move(m_work.front());
        m_work.pop_front();
        // m_busy covers the gap between popping a job and finishing it. Without it, WaitIdle would
        // return while the last job still runs.
        m_busy = true;
        hold.unlock();
        work();
        hold.lock();
        m_busy = false;
        m_idle.notify_all();
    }
    // Wakes any WaitIdle caller once the worker stops.
    m_work.clear();
    m_idle.notify_all();
}

}  // namespace orvex
