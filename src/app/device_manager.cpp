#include "app/device_manager.h"

#include <QString>
#include <utility>

#include "app/qt_timer_host.h"
#include "audio/headset_library.h"
#include "devices/device_factory.h"
#include "devices/device_records.h"
#include "devices/mousepad_device.h"
#include "gamemodes/game_mode_store.h"
#include "lighting/keyboard_effects.h"
#include "lighting/light_settings.h"
#include "platform/trace.h"
#include "profiles/profile_document.h"
#include "profiles/storage.h"
#include "ui/main_wnd.h"

namespace orvex {
namespace {

// Catalogue slotList of the main window's kinds: the object of each kind is created for the
// selector row of that kind with the slot's identity.
struct SKindRow {
    int slot;
    int optionRow;
};
constexpr std::array<SKindRow, CDeviceManager::kKindCount> kKindRows = {{
    {0, 1},  // keyboard
    {1, 0},  // wired mouse
    {2, 0},  // receiver (a mouse reached through it)
    {4, 5},  // mouse pad on the main window's channel
    {3, 2},  // mouse pad with a device object
}};

// Every timer a host may run: the main window's and a device object's.
constexpr std::array<int, 12> kAllTimers = {CDeviceManager::kTimerKeyboardInit,
                                            CDeviceManager::kTimerMouseInit,
                                            CDeviceManager::kTimerPadInit,
                                            CDeviceManager::kTimerHeadsetInit,
                                            CDeviceManager::kTimerHubInit,
                                            CDeviceManager::kTimerMouseResync,
                                            CDeviceManager::kTimerKeyboardResync,
                                            CDeviceManager::kTimerPadObjectInit,
                                            kTimerLightFrame,
                                            kTimerInitialise,
                                            kTimerResync,
                                            kTimerPower};

void TraceCannotOpen(const std::string& path) {
    TraceF(
        "cannot open %s: check the access rights of its hidraw node (udev rule "
        "70-orvex.rules)",
        path.c_str());
}

bool IsMouseType(uint16_t type) {
    return type == kTypeMouse || type == kTypeReceiver;
}

// A device object's timers, except that its light-frame timer arms the object's light stream:
// frames then go out from the stream's worker instead of the user interface thread.
class CLightTimerFilter final : public ITimerHost {
  public:
    CLightTimerFilter(ITimerHost& inner, std::function<void()> onLightFrame)
        : m_inner(inner), m_onLightFrame(std::move(onLightFrame)) {}
    void SetTimer(int id, std::chrono::milliseconds period, Callback callback) override {
        if (id == kTimerLightFrame) {
            m_onLightFrame();
            return;
        }
        m_inner.SetTimer(id, period, std::move(callback));
    }
    void KillTimer(int id) override {
        if (id != kTimerLightFrame) {
            m_inner.KillTimer(id);
        }
    }

  private:
    ITimerHost& m_inner;
    std::function<void()> m_onLightFrame;
};

// The headset has no light frame: its colour goes to the headset library.
class CHeadsetLightSink final : public ILightSink {
  public:
    CHeadsetLightSink(CHeadsetLibrary* library, std::function<bool()> ready)
        : m_library(library), m_ready(std::move(ready)) {}
    bool Ready() const override { return m_library != nullptr && m_ready(); }
    int Send(std::span<const uint8_t> bytes) override {
        if (bytes.size() < 3) {
            return kResultNoReply;
        }
        const std::lock_guard lock(m_lock);
        const bool ok = m_library->PwmSetConfigById(1, 0) &&
                        m_library->PwmSetRgbColorById(1, bytes[0], bytes[1], bytes[2], 0);
        return ok ? kResultOk : kResultNoReply;
    }

  private:
    CHeadsetLibrary* const m_library;
    std::function<bool()> m_ready;
    std::mutex m_lock;  // the headset's light lock
};

EObjectFamily FamilyOf(const CQuorlineUSBDevice& object) {
    if (object.GetClass() == "QuorlineKeyboardDevice") {
        return EObjectFamily::Keyboard;
    }
    if (object.GetClass() == "QuorlineMousePadDevice") {
        return EObjectFamily::MousePad;
    }
    return EObjectFamily::Mouse;
}

// A mouse pad's working light record is the head of its active profile record.
std::optional<SLightRecord> PadRecord(const CQuorlineUSBDevice& object) {
    const auto* pad = dynamic_cast<const CQuorlineMousePadDevice*>(&object);
    if (pad == nullptr) {
        return std::nullopt;
    }
    const SPadLightRecord bytes = pad->LightRecord();
    SLightRecord record = LightRecordFromBytes(std::span<const uint8_t, 9>(bytes.data(), 9));
    record.brightness = BrightnessLevel(record.brightness);
    record.speed = SpeedLevel(record.speed);
    return record;
}

}  // namespace

CDeviceManager::CDeviceManager(CMainWnd& window, CStorage& storage,
                               std::shared_ptr<hid::IHidBackend> backend, CHeadsetLibrary* headset,
                               QObject* parent)
    : QObject(parent),
      m_window(window),
      m_storage(storage),
      m_backend(std::move(backend)),
      m_headsetLibrary(headset),
      m_hub(m_backend),
      m_discovery(m_backend) {
    m_timers = &NewTimerHost();
    CreateItems();
    CreateObjects();
    CreateLights();
    InstallEventSinks();
    if (m_headsetLibrary != nullptr) {
        m_headsetPoll = std::make_unique<CHeadsetPresencePoll>(*m_headsetLibrary);
    }
}

CDeviceManager::~CDeviceManager() {
    Stop();
}

CQtTimerHost& CDeviceManager::NewTimerHost() {
    m_timerHosts.push_back(std::make_unique<CQtTimerHost>());
    return *m_timerHosts.back();
}

void CDeviceManager::CreateItems() {
    for (int row = 0; row < static_cast<int>(kDeviceOptions.size()); ++row) {
        const DeviceOptionRow& option = kDeviceOptions[static_cast<size_t>(row)];
        m_window.AddSelectorItem(
            QString::fromUtf8(option.displayName.data(),
                              static_cast<qsizetype>(option.displayName.size())),
            option.pageIndex, option.powerPage,
            QString::fromUtf8(option.optionGroup.data(),
                              static_cast<qsizetype>(option.optionGroup.size())));
    }
}

void CDeviceManager::CreateObjects() {
    const std::vector<DeviceInterfaceRow> catalogue = MakeSlotList();
    for (int kind = 0; kind < kKindCount; ++kind) {
        const SKindRow& row = kKindRows[static_cast<size_t>(kind)];
        const SDeviceObjectContext context{m_storage, m_backend, std::string(), nullptr,
                                           &NewTimerHost()};
        m_kinds[static_cast<size_t>(kind)] =
            CreateDeviceObject(row.optionRow, catalogue[static_cast<size_t>(row.slot)], context);
    }
    // Every kind has an object class; a table change that breaks that is a build-time fault.
    for (const auto& object : m_kinds) {
        Q_ASSERT(object != nullptr);
    }
    // All main channels speak to the command collection of a device without USB ids.
    for (auto& object : m_kinds) {
        object->CommandChannel().SetIdentity(0, 0, kCommandUsage, kCommandUsagePage);
    }
    m_hub.SetIdentity(0, 0, kCommandUsage, kCommandUsagePage);
    m_kinds[kReceiver]->SetWireless(true);
    Trace("添加鼠标垫完成");

    for (int row = kFirstObjectOptionRow; row < static_cast<int>(kDeviceOptions.size()); ++row) {
        const DeviceOptionRow& option = kDeviceOptions[static_cast<size_t>(row)];
        const int index =
            FindInterfaceRowByKind(option.type, option.role, option.vendorId, option.productId);
        if (index < 0) {
            continue;
        }
        const size_t objectIndex = m_objects.size();
        auto filter = std::make_unique<CLightTimerFilter>(
            NewTimerHost(), [this, objectIndex] { OnObjectLightTimer(objectIndex); });
        const SDeviceObjectContext context{m_storage, m_backend, std::string(), nullptr,
                                           filter.get()};
        if (auto object = CreateDeviceObject(row, catalogue[static_cast<size_t>(index)], context)) {
            m_objects.push_back(std::move(object));
            m_objectTimerFilters.push_back(std::move(filter));
        }
    }
}

void CDeviceManager::InstallEventSinks() {
    for (const EKind kind : {kKeyboard, kMouse, kReceiver}) {
        // The prompt counter is private to each reader; the sink may be copied, the counter
        // is shared by the copies.
        auto counter = std::make_shared<int>(0);
        m_kinds[kind]->SetEventSink(
            [this, kind, counter](uint16_t code) { OnEventCode(kind, code, *counter); });
    }
}

bool CDeviceManager::Start() {
    if (m_started) {
        return false;
    }
    m_started = true;
    StartLights();
    m_discoveryThread = std::jthread([this](const std::stop_token& stop) { DiscoveryLoop(stop); });
    return true;
}

void CDeviceManager::Stop() {
    if (m_stopping) {
        return;
    }
    m_stopping = true;
    m_discoveryThread.request_stop();
    // Closing an event channel aborts its reader's waiting read; the reader is joined.
    const std::array<const char*, 3> exitTexts = {
        "键盘同步线程设定退出", "鼠标同步线程设定测试退出1", "2.4G鼠标同步线程设定测试退出1"};
    for (const EKind kind : {kKeyboard, kMouse, kReceiver}) {
        if (m_kinds[kind]->IsEventReaderRunning()) {
            m_kinds[kind]->CloseEventReader();
            Trace(exitTexts[static_cast<size_t>(kind)]);
        }
    }
    for (auto& object : m_objects) {
        object->CloseEventReader();
    }
    if (m_discoveryThread.joinable()) {
        m_discoveryThread.join();
    }
    for (auto& object : m_kinds) {
        object->CloseCommandChannel();
    }
    for (auto& object : m_objects) {
        object->CloseCommandChannel();
    }
    m_hub.CloseTransport();
    // With every channel closed no send waits for a device any more.
    StopLights();
    for (auto& host : m_timerHosts) {
        for (const int id : kAllTimers) {
            host->KillTimer(id);
        }
    }
    m_pending.clear();
}

void CDeviceManager::SetLightControl(bool control) {
    m_lightControl.store(control);
    for (auto& object : m_kinds) {
        object->SetLightControl(control);
    }
    for (auto& object : m_objects) {
        object->SetLightControl(control);
    }
}

void CDeviceManager::OnSuspending() {
    m_suspended = true;
    m_lightsSuspended.store(true);
}

void CDeviceManager::OnResumed() {
    m_suspended = false;
    m_lightsSuspended.store(false);
    std::vector<std::function<void()>> pending;
    pending.swap(m_pending);
    for (const auto& action : pending) {
        if (!m_stopping) {
            action();
        }
    }
}

bool CDeviceManager::AnyDeviceShown() const {
    return m_window.VisibleItemCount() > 0;
}

// ---- discovery thread ------------------------------------------------------------------------

void CDeviceManager::DiscoveryLoop(const std::stop_token& stop) {
    bool firstPassDone = false;
    bool enumerationFailed = false;
    size_t deniedCount = 0;
    const auto onArrived = [&](int slot) {
        if (!stop.stop_requested()) {
            RunOnUi(stop,
                    [this, slot, slotList = m_discovery.Slots()] { OnArrived(slot, slotList); });
        }
    };
    const auto onRemoved = [&](int slot) {
        if (!stop.stop_requested()) {
            RunOnUi(stop,
                    [this, slot, slotList = m_discovery.Slots()] { OnRemoved(slot, slotList); });
        }
    };
    while (!stop.stop_requested()) {
        // A failed enumeration is tried again in the next pass instead of ending discovery.
        const bool enumerated = m_discovery.Pass(onArrived, onRemoved);
        if (!enumerated && !enumerationFailed) {
            Trace("HID enumeration failed; retrying");
        }
        enumerationFailed = !enumerated;
        if (enumerated && m_discovery.DeniedPaths().size() != deniedCount) {
            deniedCount = m_discovery.DeniedPaths().size();
            for (const std::string& path : m_discovery.DeniedPaths()) {
                TraceF("no access to %s: install the udev rule or ask for access to hidraw",
                       path.c_str());
            }
            QMetaObject::invokeMethod(
                this, [this, denied = deniedCount > 0] { m_window.ShowAccessNotice(denied); },
                Qt::QueuedConnection);
        }
        if (enumerated && !firstPassDone && !stop.stop_requested()) {
            firstPassDone = true;
            QMetaObject::invokeMethod(
                this, [this] { emit FirstPassComplete(); }, Qt::QueuedConnection);
        }
        if (m_headsetPoll) {
            const HeadsetChange change = m_headsetPoll->Pass();
            if (change == HeadsetChange::Arrived) {
                RunOnUi(stop, [this] { Dispatch([this] { OnHeadsetArrived(); }); });
            } else if (change == HeadsetChange::Removed) {
                RunOnUi(stop, [this] { Dispatch([this] { OnHeadsetRemoved(); }); });
            }
        }
        std::unique_lock lock(m_waitLock);
        m_wake.wait_for(lock, stop, kPassPeriod, [] { return false; });
    }
    Trace("抓取设备线程设定退出");
}

bool CDeviceManager::RunOnUi(const std::stop_token& stop, std::function<void()> task) {
    struct SCall {
        std::mutex lock;
        std::condition_variable_any done;
        bool finished = false;
    };
    auto call = std::make_shared<SCall>();
    QMetaObject::invokeMethod(
        this,
        [this, call, task = std::move(task)] {
            if (!m_stopping) {
                task();
            }
            const std::lock_guard guard(call->lock);
            call->finished = true;
            call->done.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(call->lock);
    return call->done.wait(lock, stop, [&] { return call->finished; });
}

void CDeviceManager::Dispatch(std::function<void()> action) {
    if (m_suspended) {
        m_pending.push_back(std::move(action));
        return;
    }
    action();
}

// ---- arrival and removal (user interface thread) ---------------------------------------------

void CDeviceManager::OnArrived(int slot, const std::vector<DeviceInterfaceRow>& slotList) {
    if (slot < 0 || static_cast<size_t>(slot) >= slotList.size()) {
        return;
    }
    Dispatch([this, slot, slotList] {
        if (slot > kLastMainWindowSlot) {
            ArriveObject(slot, slotList);
        } else {
            ArriveMain(slot, slotList[static_cast<size_t>(slot)]);
        }
        emit ActivationRequested();
    });
}

void CDeviceManager::OnRemoved(int slot, const std::vector<DeviceInterfaceRow>& slotList) {
    if (slot < 0 || static_cast<size_t>(slot) >= slotList.size()) {
        return;
    }
    // The slot list is already cleared; the catalogue row says what the slot served.
    Dispatch([this, slot, slotList] {
        if (slot > kLastMainWindowSlot) {
            RemoveObject(slot, slotList);
        } else {
            RemoveMain(slotList[static_cast<size_t>(slot)]);
        }
    });
}

CDeviceManager::EKind CDeviceManager::KindFor(uint16_t type, uint16_t role) {
    switch (type) {
        case kTypeKeyboard:
            return kKeyboard;
        case kTypeMouse:
            return kMouse;
        case kTypeReceiver:
            return kReceiver;
        case kTypeMousePad:
            return role == kRoleMousePadObject ? kMousePadObject : kMousePad;
        default:
            return kKindCount;
    }
}

int CDeviceManager::ItemFor(EKind kind) {
    switch (kind) {
        case kKeyboard:
            return kItemKeyboard;
        case kMouse:
        case kReceiver:
            return kItemMouse;
        case kMousePad:
            return kItemMousePad;
        case kMousePadObject:
            return kItemMousePadObject;
        default:
            return kItemHub;
    }
}

int CDeviceManager::InitTimerFor(EKind kind) {
    switch (kind) {
        case kKeyboard:
            return kTimerKeyboardInit;
        case kMouse:
        case kReceiver:
            return kTimerMouseInit;
        case kMousePad:
            return kTimerPadInit;
        case kMousePadObject:
            return kTimerPadObjectInit;
        default:
            return kTimerHubInit;
    }
}

void CDeviceManager::ShowDeviceItem(int item) {
    m_window.ShowItem(item, true, m_window.VisibleItemCount() == 0);
}

void CDeviceManager::ArriveMain(int slot, const DeviceInterfaceRow& row) {
    const EKind kind = KindFor(row.type, row.role);
    if (row.role == kRoleEvent) {
        if (kind == kKeyboard || kind == kMouse || kind == kReceiver) {
            if (!m_kinds[kind]->OpenEventReader(row.path)) {
                TraceCannotOpen(row.path);
            }
        }
        return;
    }
    if (kind == kKindCount) {
        if (row.type != kTypeHub) {
            return;
        }
        if (!m_hub.IsOpen() && !m_hub.OpenTransport(row.path)) {
            TraceCannotOpen(row.path);
            return;
        }
        ShowDeviceItem(kItemHub);
        m_hubLight.engine->SetConnected(true);
        StartOnce(kTimerHubInit, kInitDelay, [this] {
            Trace("hub initialised");
            m_hubLight.rig->Load(
                m_storage, GetDeviceElement(CurrentDocument(), DocumentIndexOf(ELightKind::Hub)));
            m_hubLight.stream->SetArmed(true);
        });
        return;
    }
    CQuorlineUSBDevice& object = *m_kinds[kind];
    if (object.IsCommandOpen()) {
        return;
    }
    if (!object.OpenCommandChannel(row)) {
        TraceCannotOpen(row.path);
        return;
    }
    TraceF("slot %d opened: %s", slot, row.path.c_str());
    KindEngine(kind).SetConnected(true);
    ShowDeviceItem(ItemFor(kind));
    StartOnce(InitTimerFor(kind), kInitDelay, [this, kind] { OnInitTimer(kind); });
}

void CDeviceManager::RemoveMain(const DeviceInterfaceRow& row) {
    const EKind kind = KindFor(row.type, row.role);
    if (row.role == kRoleEvent) {
        if (kind == kKeyboard || kind == kMouse || kind == kReceiver) {
            m_kinds[kind]->CloseEventReader();
        }
        return;
    }
    if (kind == kKindCount) {
        if (row.type == kTypeHub) {
            m_hubLight.stream->SetArmed(false);
            m_hubLight.engine->SetConnected(false);
            m_hub.CloseTransport();
            m_timers->KillTimer(kTimerHubInit);
            m_window.HideItem(kItemHub);
        }
        return;
    }
    m_kinds[kind]->CloseCommandChannel();
    // The mouse item stays while the mouse is still reached the other way.
    if (kind == kMouse || kind == kReceiver) {
        const EKind other = kind == kMouse ? kReceiver : kMouse;
        if (m_kinds[other]->IsCommandOpen()) {
            return;
        }
        DisarmKindLight(kind);
        m_timers->KillTimer(kTimerMouseInit);
    } else {
        DisarmKindLight(kind);
        m_timers->KillTimer(InitTimerFor(kind));
    }
    m_window.HideItem(ItemFor(kind));
}

CQuorlineUSBDevice* CDeviceManager::ObjectForCommandSlot(int slot) const {
    const int row = OptionRowForSlot(slot);
    for (const auto& object : m_objects) {
        if (object->OptionRow() == row) {
            return object.get();
        }
    }
    return nullptr;
}

CQuorlineUSBDevice* CDeviceManager::ObjectWithIdentity(const DeviceInterfaceRow& row) const {
    for (const auto& object : m_objects) {
        if (object->HasIdentity(row)) {
            return object.get();
        }
    }
    return nullptr;
}

CQuorlineUSBDevice* CDeviceManager::ObjectForEventSlot(
    const DeviceInterfaceRow& row, const std::vector<DeviceInterfaceRow>& slotList) const {
    uint16_t vendorId = row.vendorId;
    uint16_t productId = row.productId;
    if (row.hasPartner != 0 && row.partnerRow < slotList.size()) {
        vendorId = slotList[row.partnerRow].vendorId;
        productId = slotList[row.partnerRow].productId;
    }
    for (const auto& object : m_objects) {
        const DeviceInterfaceRow identity = object->Identity();
        const bool sameKind =
            IsMouseType(identity.type) ? IsMouseType(row.type) : identity.type == row.type;
        if (identity.vendorId == vendorId && identity.productId == productId && sameKind) {
            return object.get();
        }
    }
    return nullptr;
}

void CDeviceManager::ArriveObject(int slot, const std::vector<DeviceInterfaceRow>& slotList) {
    const DeviceInterfaceRow& row = slotList[static_cast<size_t>(slot)];
    if (row.type == kTypeKeyboard) {
        Trace("添加一个键盘设备");
    } else if (IsMouseType(row.type)) {
        Trace("添加一个鼠标设备");
    } else {
        return;
    }
    if (row.role == kRoleEvent) {
        if (CQuorlineUSBDevice* object = ObjectForEventSlot(row, slotList)) {
            if (!object->OpenEventReader(row.path)) {
                TraceCannotOpen(row.path);
            }
        }
        return;
    }
    // The same mouse already connected the other way: the object moves to this connection.
    if (row.hasPartner != 0 && row.partnerRow < slotList.size()) {
        const DeviceInterfaceRow& partner = slotList[row.partnerRow];
        if (partner.connected != 0 && partner.partnerRow == slot && !partner.path.empty()) {
            if (CQuorlineUSBDevice* object = ObjectWithIdentity(partner)) {
                if (!object->SwitchToPartner(row)) {
                    TraceCannotOpen(row.path);
                }
                return;
            }
        }
    }
    CQuorlineUSBDevice* object = ObjectForCommandSlot(slot);
    if (object == nullptr) {
        return;
    }
    if (!object->IsCommandOpen() && !object->OpenCommandChannel(row)) {
        TraceCannotOpen(row.path);
        return;
    }
    for (size_t i = 0; i < m_objects.size(); ++i) {
        if (m_objects[i].get() == object) {
            m_objectLights[i].engine->SetConnected(true);
        }
    }
    ShowDeviceItem(object->OptionRow());
    if (!m_suspended) {
        object->StartInitialisation();
    }
}

void CDeviceManager::RemoveObject(int slot, const std::vector<DeviceInterfaceRow>& slotList) {
    const DeviceInterfaceRow catalogueRow = MakeSlotList()[static_cast<size_t>(slot)];
    if (catalogueRow.type == kTypeKeyboard) {
        Trace("删除一个键盘设备");
    } else if (IsMouseType(catalogueRow.type)) {
        Trace("删除一个鼠标设备");
    } else {
        return;
    }
    if (catalogueRow.role == kRoleEvent) {
        if (CQuorlineUSBDevice* object = ObjectForEventSlot(catalogueRow, slotList)) {
            object->CloseEventReader();
        }
        return;
    }
    CQuorlineUSBDevice* object = ObjectForCommandSlot(slot);
    if (object == nullptr) {
        return;
    }
    if (catalogueRow.hasPartner != 0 && catalogueRow.partnerRow < slotList.size()) {
        const DeviceInterfaceRow& partner = slotList[catalogueRow.partnerRow];
        if (partner.connected != 0 && !partner.path.empty()) {
            if (!object->SwitchToPartner(partner)) {
                TraceCannotOpen(partner.path);
            }
            return;
        }
    }
    object->CloseCommandChannel();
    for (size_t i = 0; i < m_objects.size(); ++i) {
        if (m_objects[i].get() == object) {
            m_objectLights[i].stream->SetArmed(false);
            m_objectLights[i].engine->SetConnected(false);
        }
    }
    m_window.HideItem(object->OptionRow());
}

void CDeviceManager::OnHeadsetArrived() {
    m_headsetPresent = true;
    m_headsetLightPresent.store(true);
    m_headsetLight.engine->SetConnected(true);
    ShowDeviceItem(kItemHeadset);
    StartOnce(kTimerHeadsetInit, kHeadsetInitDelay, [this] {
        Trace("headset initialised");
        m_headsetLight.rig->Load(
            m_storage, GetDeviceElement(CurrentDocument(), DocumentIndexOf(ELightKind::Headset)));
        m_headsetLight.stream->SetArmed(true);
    });
}

void CDeviceManager::OnHeadsetRemoved() {
    m_headsetPresent = false;
    m_headsetLightPresent.store(false);
    m_headsetLight.stream->SetArmed(false);
    m_headsetLight.engine->SetConnected(false);
    m_timers->KillTimer(kTimerHeadsetInit);
    m_window.HideItem(kItemHeadset);
}

// ---- timers (user interface thread) ------------------------------------------------------------

void CDeviceManager::StartOnce(int id, std::chrono::milliseconds delay,
                               std::function<void()> action) {
    m_timers->SetTimer(id, delay, [this, id, action = std::move(action)] {
        m_timers->KillTimer(id);
        if (!m_suspended && !m_stopping) {
            action();
        }
    });
}

void CDeviceManager::OnInitTimer(EKind kind) {
    // The wired mouse and the receiver share timer 1007: when both opened within its delay,
    // one tick reads both.
    std::vector<EKind> kinds{kind};
    if (kind == kMouse || kind == kReceiver) {
        kinds = {kMouse, kReceiver};
    }
    for (const EKind k : kinds) {
        CQuorlineUSBDevice& object = *m_kinds[k];
        if (object.IsCommandOpen()) {
            const int result = object.ReadDevice();
            TraceF("device of item %d read: %d", ItemFor(k), result);
        }
    }
    // The keyboard and mouse pages show the selected game mode before its lights start.
    if (kind == kKeyboard || kind == kMouse || kind == kReceiver) {
        RefreshDevicePages();
    }
    ArmKindLight(kind);
    // Then the stored game modes into the profile slots.
    if (kind == kKeyboard) {
        PostApply(kKeyboard);
    } else if (kind == kMouse || kind == kReceiver) {
        PostApply(kMouse);
    }
}

// ---- event readers ---------------------------------------------------------------------------

void CDeviceManager::OnEventCode(EKind source, uint16_t code, int& promptCounter) {
    if (source == kKeyboard) {
        TraceF("接收到同步信息--%x", code);
    }
    if (code == kEventProfileButton) {
        if (source == kReceiver) {
            Trace("2.4G接收到同步信息要求");
        }
        QMetaObject::invokeMethod(
            this,
            [this, source] {
                if (source == kKeyboard) {
                    StartOnce(kTimerKeyboardResync, kWiredResyncDelay,
                              [this] { Resynchronise(kKeyboard); });
                } else {
                    m_mouseResyncSource = source;
                    StartOnce(kTimerMouseResync,
                              source == kReceiver ? kReceiverResyncDelay : kWiredResyncDelay,
                              [this] { Resynchronise(m_mouseResyncSource); });
                }
            },
            Qt::QueuedConnection);
        return;
    }
    if (source == kKeyboard) {
        QMetaObject::invokeMethod(
            this,
            [this, code] {
                // The keyboard's logical keys are its key LEDs, in the same order.
                const std::optional<SKeyEvent> key =
                    DecodeKeyEvent(code, m_kinds[kKeyboard]->KeyPositionMap());
                if (key) {
                    Trace(key->pressed ? "接收到按下同步信息" : "接收到弹起同步信息");
                    m_keyboardLight.engine->OnKeyEvent(key->key, key->pressed);
                    emit DeviceKeyEvent(key->key, key->pressed);
                }
            },
            Qt::QueuedConnection);
        return;
    }
    switch (code) {
        case kEventPrompt: {
            const int counter = promptCounter;
            promptCounter = (promptCounter + 1) % 4;
            QMetaObject::invokeMethod(
                this, [this, counter] { emit DevicePrompt(counter); }, Qt::QueuedConnection);
            break;
        }
        case kEventCalibration:
        case kEventCalibrationResult:
            m_kinds[kMouse]->CommandChannel().SetSuspended(false);
            m_kinds[kReceiver]->CommandChannel().SetSuspended(false);
            if (code == kEventCalibration) {
                QMetaObject::invokeMethod(
                    this, [this] { emit CalibrationEvent(); }, Qt::QueuedConnection);
            } else {
                QMetaObject::invokeMethod(
                    this, [this] { emit CalibrationResult(); }, Qt::QueuedConnection);
            }
            break;
        default:
            break;
    }
}

void CDeviceManager::Resynchronise(EKind source) {
    CQuorlineUSBDevice* device = m_kinds[source].get();
    // A receiver's mouse is read through the receiver only when no wired mouse is there and
    // the receiver is linked to its mouse.
    if (source != kKeyboard) {
        if (m_kinds[kMouse]->IsCommandOpen()) {
            device = m_kinds[kMouse].get();
        } else if (m_kinds[kReceiver]->IsCommandOpen() &&
                   m_kinds[kReceiver]->CommandChannel().QueryLink()) {
            device = m_kinds[kReceiver].get();
        } else {
            return;
        }
    }
    if (!device->IsCommandOpen()) {
        return;
    }
    // A failed read or a number that names no profile slot changes nothing on any device.
    const int result = device->ReadActiveProfile();
    if (result != kResultOk) {
        TraceF("active profile not read (%d); nothing written", result);
        return;
    }
    const uint8_t number = device->ActiveProfile();
    if (!IsProfileSlot(number)) {
        return;
    }
    // Slots 0 to 4 belong to the game modes placed on the bar; a button that lands on an
    // empty one is ignored. Slots 5 and up are the special game modes.
    if (number < 5 && m_placedGameModes && number >= m_placedGameModes()) {
        TraceF("profile %u has no game mode on the bar; ignored", number);
        return;
    }
    WriteProfileNumber(number);
    ResyncMousePads();
    // The game mode of that slot becomes the selected one; the pages and lights follow it.
    if (!SelectSlot(number)) {
        TraceF("profile %u: game mode not selected", number);
    }
    RefreshDevicePages();
    LoadLights();
    emit ProfileResynchronised(number);
}

void CDeviceManager::WriteProfileNumber(uint8_t number) {
    const std::array<uint8_t, 1> bytes{number};
    std::vector<CCommandChannel*> channels;
    if (m_kinds[kMouse]->IsCommandOpen()) {
        channels.push_back(&m_kinds[kMouse]->CommandChannel());
    } else if (m_kinds[kReceiver]->IsCommandOpen() &&
               m_kinds[kReceiver]->CommandChannel().QueryLink()) {
        channels.push_back(&m_kinds[kReceiver]->CommandChannel());
    }
    for (const EKind kind : {kKeyboard, kMousePad, kMousePadObject}) {
        channels.push_back(&m_kinds[kind]->CommandChannel());
    }
    channels.push_back(&m_hub);
    for (auto& object : m_objects) {
        channels.push_back(&object->CommandChannel());
    }
    for (CCommandChannel* channel : channels) {
        if (channel->IsOpen()) {
            const int result = channel->WriteMemory(bytes, 0);
            if (result != kResultOk) {
                TraceF("profile number not written (%d)", result);
            }
        }
    }
}

// ---- lighting ----------------------------------------------------------------------------

void CDeviceManager::CreateLights() {
    const auto allowed = [this] { return LightsAllowed(); };
    const auto channelOf = [this](EKind kind) -> CCommandChannel& {
        return m_kinds[kind]->CommandChannel();
    };
    const auto make = [](auto& light, auto engine, std::unique_ptr<ILightSink> sink,
                         SLightStreamTiming timing = {}) {
        light.engine = std::move(engine);
        light.sink = std::move(sink);
        light.stream = std::make_unique<CLightStream>(*light.engine, *light.sink, timing);
    };
    make(m_keyboardLight,
         std::make_unique<CKeyboardLightEngine>(KindThreadTiming(ELightKind::Keyboard)),
         std::make_unique<CChannelLightSink>(channelOf(kKeyboard), allowed));
    // The mouse reached through the receiver gets no frames (slow mode): the wired channel
    // carries them. A failed send is reported and costs 20 ms instead of 200.
    SLightStreamTiming mouseTiming;
    mouseTiming.failureBackoff = std::chrono::milliseconds(20);
    mouseTiming.traceFailures = true;
    make(m_mouseLight, std::make_unique<CMouseLightEngine>(KindThreadTiming(ELightKind::Mouse)),
         std::make_unique<CChannelLightSink>(channelOf(kMouse), allowed), mouseTiming);
    make(m_padLight, std::make_unique<CMousePadLightEngine>(KindThreadTiming(ELightKind::MousePad)),
         std::make_unique<CChannelLightSink>(channelOf(kMousePad), allowed));
    make(
        m_padObjectLight,
        std::make_unique<CObjectLightEngine>(
            EObjectFamily::MousePad, m_kinds[kMousePadObject]->LedCount(), PadObjectThreadTiming()),
        std::make_unique<CChannelLightSink>(channelOf(kMousePadObject), allowed));
    make(m_hubLight, std::make_unique<CHubLightEngine>(KindThreadTiming(ELightKind::Hub)),
         std::make_unique<CChannelLightSink>(m_hub, allowed));
    make(m_headsetLight,
         std::make_unique<CHeadsetLightEngine>(KindThreadTiming(ELightKind::Headset)),
         std::make_unique<CHeadsetLightSink>(
             m_headsetLibrary, [this] { return LightsAllowed() && m_headsetLightPresent.load(); }));
    m_keyboardLight.rig = std::make_unique<CLightRig>(*m_keyboardLight.engine);
    m_mouseLight.rig = std::make_unique<CLightRig>(*m_mouseLight.engine, ELightKind::Mouse,
                                                   EPlayerKind::Mouse, ELightListKind::Mouse);
    m_padLight.rig = std::make_unique<CLightRig>(*m_padLight.engine, ELightKind::MousePad,
                                                 EPlayerKind::MousePad, std::nullopt);
    m_hubLight.rig = std::make_unique<CLightRig>(*m_hubLight.engine, ELightKind::Hub,
                                                 EPlayerKind::Hub, ELightListKind::Hub);
    m_headsetLight.rig = std::make_unique<CLightRig>(*m_headsetLight.engine, ELightKind::Headset,
                                                     EPlayerKind::Headset, std::nullopt);
    m_padObjectLight.rig =
        std::make_unique<CLightRig>(*m_padObjectLight.engine, ELightKind::MousePad,
                                    EPlayerKind::DeviceObject, ELightListKind::DeviceObject);
    m_objectLights.resize(m_objects.size());
    for (size_t i = 0; i < m_objects.size(); ++i) {
        CQuorlineUSBDevice* object = m_objects[i].get();
        const EObjectFamily family = FamilyOf(*object);
        // Keyboard objects draw their LEDs but send no frames of their own.
        make(m_objectLights[i],
             std::make_unique<CObjectLightEngine>(family, object->LedCount(), ObjectThreadTiming()),
             std::make_unique<CChannelLightSink>(object->CommandChannel(), [this, object, family] {
                 return family != EObjectFamily::Keyboard && LightsAllowed() &&
                        object->HasLightControl();
             }));
        // An object's animations come from the light configuration's list of its kind.
        const ELightKind kind = family == EObjectFamily::Keyboard ? ELightKind::Keyboard
                                : family == EObjectFamily::Mouse  ? ELightKind::Mouse
                                                                  : ELightKind::MousePad;
        m_objectLights[i].rig =
            std::make_unique<CLightRig>(*m_objectLights[i].engine, kind, EPlayerKind::DeviceObject,
                                        ELightListKind::DeviceObject);
    }
}

void CDeviceManager::StartLights() {
    for (CLightEngine* engine : std::initializer_list<CLightEngine*>{
             m_keyboardLight.engine.get(), m_mouseLight.engine.get(), m_padLight.engine.get(),
             m_padObjectLight.engine.get(), m_hubLight.engine.get(), m_headsetLight.engine.get()}) {
        engine->Start(*m_lightClock);
    }
    for (CLightStream* stream :
         {m_keyboardLight.stream.get(), m_mouseLight.stream.get(), m_padLight.stream.get(),
          m_padObjectLight.stream.get(), m_hubLight.stream.get(), m_headsetLight.stream.get()}) {
        stream->Start(*m_lightClock);
    }
    for (auto& light : m_objectLights) {
        light.engine->Start(*m_lightClock);
        light.stream->Start(*m_lightClock);
    }
}

void CDeviceManager::StopLights() {
    for (CLightStream* stream :
         {m_keyboardLight.stream.get(), m_mouseLight.stream.get(), m_padLight.stream.get(),
          m_padObjectLight.stream.get(), m_hubLight.stream.get(), m_headsetLight.stream.get()}) {
        stream->Stop();
    }
    for (auto& light : m_objectLights) {
        light.stream->Stop();
        light.engine->Stop();
    }
    for (CLightEngine* engine : std::initializer_list<CLightEngine*>{
             m_keyboardLight.engine.get(), m_mouseLight.engine.get(), m_padLight.engine.get(),
             m_padObjectLight.engine.get(), m_hubLight.engine.get(), m_headsetLight.engine.get()}) {
        engine->Stop();
    }
}

CLightEngine& CDeviceManager::LightEngine(ELightKind kind) {
    switch (kind) {
        case ELightKind::Keyboard:
            return *m_keyboardLight.engine;
        case ELightKind::Mouse:
            return *m_mouseLight.engine;
        case ELightKind::MousePad:
            return *m_padLight.engine;
        case ELightKind::Hub:
            return *m_hubLight.engine;
        case ELightKind::Headset:
            return *m_headsetLight.engine;
    }
    return *m_keyboardLight.engine;
}

CLightStream& CDeviceManager::KindStream(ELightKind kind) const {
    switch (kind) {
        case ELightKind::Keyboard:
            return *m_keyboardLight.stream;
        case ELightKind::Mouse:
            return *m_mouseLight.stream;
        case ELightKind::MousePad:
            return *m_padLight.stream;
        case ELightKind::Hub:
            return *m_hubLight.stream;
        case ELightKind::Headset:
            return *m_headsetLight.stream;
    }
    return *m_keyboardLight.stream;
}

CLightRig& CDeviceManager::KindRig(ELightKind kind) {
    switch (kind) {
        case ELightKind::Keyboard:
            return *m_keyboardLight.rig;
        case ELightKind::Mouse:
            return *m_mouseLight.rig;
        case ELightKind::MousePad:
            return *m_padLight.rig;
        case ELightKind::Hub:
            return *m_hubLight.rig;
        case ELightKind::Headset:
            return *m_headsetLight.rig;
    }
    return *m_keyboardLight.rig;
}

CObjectLightEngine* CDeviceManager::ObjectLightEngine(size_t index) {
    return index < m_objectLights.size() ? m_objectLights[index].engine.get() : nullptr;
}

bool CDeviceManager::IsLightStreamArmed(ELightKind kind) const {
    return KindStream(kind).IsArmed();
}

void CDeviceManager::SetLightRecord(ELightKind kind, const SLightRecord& record) {
    LightEngine(kind).SetRecord(record);
}

bool CDeviceManager::TakeMouseLightFailure() {
    const bool failed = m_mouseLight.stream->HasFailed();
    m_mouseLight.stream->ClearFailure();
    return failed;
}

CLightEngine& CDeviceManager::KindEngine(EKind kind) {
    switch (kind) {
        case kKeyboard:
            return *m_keyboardLight.engine;
        case kMouse:
        case kReceiver:
            return *m_mouseLight.engine;
        case kMousePad:
            return *m_padLight.engine;
        case kMousePadObject:
        default:
            return *m_padObjectLight.engine;
    }
}

CLightStream& CDeviceManager::KindStreamOf(EKind kind) {
    switch (kind) {
        case kKeyboard:
            return *m_keyboardLight.stream;
        case kMouse:
        case kReceiver:
            return *m_mouseLight.stream;
        case kMousePad:
            return *m_padLight.stream;
        case kMousePadObject:
        default:
            return *m_padObjectLight.stream;
    }
}

std::filesystem::path CDeviceManager::SelectedDocumentPath(std::optional<SRgb>* indicator) const {
    CGameModeStore store(m_storage, m_systemClock);
    store.Load();
    store.LoadSpecial();
    const int selected = m_specialSlot.value_or(store.SelectedIndex());
    if (indicator != nullptr) {
        *indicator = std::nullopt;
        if (selected >= 0 && selected < store.HardwareCount()) {
            const SGameModeRecord& record = store.Records()[static_cast<size_t>(selected)];
            *indicator = SRgb{record.red, record.green, record.blue};
        }
    }
    return store.SlotDocumentPath(selected);
}

Json::Value CDeviceManager::CurrentDocument(std::optional<SRgb>* indicator) const {
    const std::filesystem::path path = SelectedDocumentPath(indicator);
    if (!path.empty()) {
        Json::Value document = m_storage.Read(path);
        if (document.isObject()) {
            return document;
        }
        TraceF("game mode document %s cannot be read", path.c_str());
    }
    return m_storage.Read(m_storage.Paths().DefaultsFile(kDefaultGameFile));
}

void CDeviceManager::LoadLights() {
    // The mouse's entry 19 shows the selected hardware game mode's colour.
    std::optional<SRgb> indicator;
    const Json::Value document = CurrentDocument(&indicator);
    SetMouseIndicator(indicator);
    const auto load = [this, &document](CLightRig& rig, ELightKind kind) {
        rig.Load(m_storage, GetDeviceElement(document, DocumentIndexOf(kind)));
    };
    load(*m_keyboardLight.rig, ELightKind::Keyboard);
    load(*m_mouseLight.rig, ELightKind::Mouse);
    load(*m_padLight.rig, ELightKind::MousePad);
    load(*m_hubLight.rig, ELightKind::Hub);
    load(*m_headsetLight.rig, ELightKind::Headset);
    // Device objects take the element of their own selector row's document index.
    m_padObjectLight.rig->Load(
        m_storage, GetDeviceElement(document, m_kinds[kMousePadObject]->DocumentIndex()));
    for (size_t i = 0; i < m_objects.size() && i < m_objectLights.size(); ++i) {
        m_objectLights[i].rig->Load(m_storage,
                                    GetDeviceElement(document, m_objects[i]->DocumentIndex()));
    }
}

void CDeviceManager::ApplyAll() {
    PostApply(kKeyboard);
    PostApply(kMouse);
    LoadLights();
}

void CDeviceManager::ActivateSlot(int slot) {
    if (!IsProfileSlot(slot)) {
        return;
    }
    if (!SelectSlot(slot)) {
        TraceF("slot %d cannot be selected", slot);
        return;
    }
    WriteProfileNumber(static_cast<uint8_t>(slot));
    ResyncMousePads();
    RefreshDevicePages();
    LoadLights();
}

bool CDeviceManager::SelectSlot(int slot) {
    CGameModeStore store(m_storage, m_systemClock);
    store.Load();
    if (store.Select(slot) != EGameModeResult::Ok) {
        return false;
    }
    m_specialSlot = slot >= kFirstSpecialSlot ? std::optional<int>(slot) : std::nullopt;
    return true;
}

void CDeviceManager::ActivateSpecialGameMode(int number) {
    if (number < 0 || number >= kSpecialGameModeCount) {
        return;
    }
    CGameModeStore store(m_storage, m_systemClock);
    if (!store.LoadSpecial() || store.SelectSpecial(number) != EGameModeResult::Ok) {
        TraceF("special game mode %d cannot be selected", number);
        return;
    }
    // The devices switch only once the mouse holds the special game mode's settings.
    const int slot = CGameModeStore::SpecialSlot(number);
    if (!PostApply(kMouse, slot, false, [this, slot] { ActivateSlot(slot); })) {
        ActivateSlot(slot);
    }
}

EStoreResult CDeviceManager::FactoryReset(int documentIndex) {
    if (!IsValidDeviceIndex(documentIndex)) {
        return EStoreResult::NotStored;
    }
    const std::filesystem::path path = SelectedDocumentPath();
    if (path.empty()) {
        return EStoreResult::NotStored;
    }
    const EStoreResult result = ResetDeviceElement(
        m_storage, path, m_storage.Paths().DefaultsFile(kDefaultGameFile), documentIndex);
    if (result != EStoreResult::Stored) {
        TraceF("factory reset of element %d not stored", documentIndex);
        return result;
    }
    RefreshDevicePages();
    // The reset kind's lights show the template's setting at once, whatever the kind.
    const Json::Value document = CurrentDocument();
    for (const ELightKind kind : {ELightKind::Keyboard, ELightKind::Mouse, ELightKind::MousePad,
                                  ELightKind::Headset, ELightKind::Hub}) {
        if (DocumentIndexOf(kind) == documentIndex) {
            KindRig(kind).Load(m_storage, GetDeviceElement(document, documentIndex));
        }
    }
    return result;
}

void CDeviceManager::RefreshDevicePages() {
    // Documents are named by their game mode's identifier.
    const std::string identifier = SelectedDocumentPath().stem().string();
    for (const EKind kind : {kKeyboard, kMouse, kReceiver, kMousePad}) {
        CQuorlineUSBDevice& object = *m_kinds[kind];
        if (!object.IsCommandOpen()) {
            continue;
        }
        if (!identifier.empty()) {
            object.SetDocumentName(identifier);
        }
        // The keyboard and the mouse load their element and refresh their page; the mouse
        // pad's page shows what its device holds.
        if (object.LoadProfile() != kResultOk) {
            TraceF("page of item %d: game mode %s not loaded", ItemFor(kind), identifier.c_str());
        }
        if (kind == kMousePad) {
            object.RefreshPage();
        }
    }
}

void CDeviceManager::ResyncMousePads() {
    for (const EKind kind : {kMousePad, kMousePadObject}) {
        CQuorlineUSBDevice& pad = *m_kinds[kind];
        if (pad.IsCommandOpen()) {
            const int result = pad.ReadActiveProfile();
            if (result != kResultOk) {
                TraceF("mouse pad of item %d: active profile not followed (%d)", ItemFor(kind),
                       result);
            }
        }
    }
}

bool CDeviceManager::PostApply(EKind kind, int slot, bool all, std::function<void()> then) {
    const auto finish = [this](std::function<void()> next) {
        if (next) {
            QMetaObject::invokeMethod(this, std::move(next), Qt::QueuedConnection);
        }
    };
    // What the job needs of the device objects is taken here, on their thread.
    if (kind == kKeyboard) {
        CQuorlineUSBDevice& keyboard = *m_kinds[kKeyboard];
        if (!keyboard.IsCommandOpen()) {
            return false;
        }
        SApplyDevice device{&keyboard.CommandChannel(), keyboard.KeyPositionMap()};
        m_applyQueue.Post(
            [this, device, slot, all, then = std::move(then), finish](std::stop_token stop) {
                if (!stop.stop_requested()) {
                    ReportOutcome(m_applier.ApplyKeyboard(device, slot, all));
                    finish(then);
                }
            });
        return true;
    }
    // The mouse is written on its cable, else through its receiver while linked.
    CQuorlineUSBDevice& wired = *m_kinds[kMouse];
    CQuorlineUSBDevice& receiver = *m_kinds[kReceiver];
    CQuorlineUSBDevice* mouse = wired.IsCommandOpen()      ? &wired
                                : receiver.IsCommandOpen() ? &receiver
                                                           : nullptr;
    if (mouse == nullptr) {
        return false;
    }
    SApplyDevice device{&mouse->CommandChannel(), mouse->KeyPositionMap()};
    const bool throughReceiver = mouse == &receiver;
    m_applyQueue.Post([this, device, throughReceiver, slot, all, then = std::move(then),
                       finish](std::stop_token stop) {
        if (stop.stop_requested()) {
            return;
        }
        if (!throughReceiver || device.channel->QueryLink()) {
            ReportOutcome(m_applier.ApplyMouse(device, slot, all));
        }
        finish(then);
    });
    return true;
}

void CDeviceManager::ReportOutcome(const SApplyOutcome& outcome) {
    TraceF("apply: %d", outcome.Result());
    if (outcome.messageKey.empty()) {
        return;
    }
    const QString key = QString::fromStdString(outcome.messageKey);
    const int figure = outcome.messageNumber;
    QMetaObject::invokeMethod(
        this, [this, key, figure] { emit UserMessage(key, figure); }, Qt::QueuedConnection);
}

SLightRecord CDeviceManager::ElementRecord(const CQuorlineUSBDevice& object) const {
    if (const std::optional<SLightRecord> pad = PadRecord(object)) {
        return *pad;
    }
    const Json::Value& element = object.ProfileData().Element();
    if (element.isObject()) {
        return LightRecordFromElement(element);
    }
    // Nothing loaded yet: the defaults, as a new game mode would have them.
    const Json::Value defaults = m_storage.Read(m_storage.Paths().DefaultsFile(kDefaultGameFile));
    return LightRecordFromElement(GetDeviceElement(defaults, object.DocumentIndex()));
}

void CDeviceManager::ArmKindLight(EKind kind) {
    CQuorlineUSBDevice& object = *m_kinds[kind];
    if (!object.IsCommandOpen() && !(kind == kMouse && m_kinds[kReceiver]->IsCommandOpen()) &&
        !(kind == kReceiver && m_kinds[kMouse]->IsCommandOpen())) {
        return;
    }
    // The keyboard and the mouse take their light from the selected game mode's document;
    // the mouse pads from the record their device holds.
    const Json::Value document = CurrentDocument();
    const auto load = [this, &document](CLightRig& rig, ELightKind lightKind) {
        rig.Load(m_storage, GetDeviceElement(document, DocumentIndexOf(lightKind)));
    };
    switch (kind) {
        case kKeyboard:
            load(*m_keyboardLight.rig, ELightKind::Keyboard);
            break;
        case kMouse:
        case kReceiver:
            load(*m_mouseLight.rig, ELightKind::Mouse);
            break;
        default:
            KindEngine(kind).SetRecord(ElementRecord(object));
            break;
    }
    KindStreamOf(kind).SetArmed(true);
}

void CDeviceManager::DisarmKindLight(EKind kind) {
    KindStreamOf(kind).SetArmed(false);
    KindEngine(kind).SetConnected(false);
}

void CDeviceManager::OnObjectLightTimer(size_t index) {
    if (index >= m_objectLights.size() || index >= m_objects.size()) {
        return;
    }
    const CQuorlineUSBDevice& object = *m_objects[index];
    m_objectLights[index].engine->SetRecord(ElementRecord(object));
    m_objectLights[index].stream->SetArmed(object.IsCommandOpen());
}

}  // namespace orvex
