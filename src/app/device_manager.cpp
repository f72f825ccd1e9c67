/*
 * Owns every device object and ties them to a discovery thread, the lighting hub and the game-mode
 * controller. The constructor creates the selector items, one object per main-window kind and one
 * per catalogue option row found in the slot list, then the lighting hub and game-mode controller
 * that share those objects. Start launches discovery, which enumerates HID devices and hands each
 * arrival or removal to the user interface thread through RunOnUi, where Dispatch defers it while
 * suspended. Event readers deliver codes on their own threads and OnEventCode posts the work
 * onward. Stop shuts down sequences, discovery, readers, channels, then lights and timers, in that
 * order.
 */
#include "app/device_manager.h"

#include <QString>
#include <utility>

#include "app/qt_timer_host.h"
#include "app/queued_call.h"
#include "audio/headset_library.h"
#include "devices/device_factory.h"
#include "devices/device_records.h"
#include "lighting/keyboard_effects.h"
#include "lighting/light_settings.h"
#include "platform/thread_name.h"
#include "platform/trace.h"
#include "profiles/storage.h"

namespace orvex {
namespace {

// Catalogue slotList of the main window's kinds: the object of each kind is created for the
// selector row of that kind with the slot's identity.
struct SKindRow {
    // Index into the catalogue from MakeSlotList whose row gives the kind's object its identity.
    int slot;
    // Option row passed to CreateDeviceObject for this kind.
    int optionRow;
};
// Read in kind order by CreateObjects, which walks kind 0 up to kKindCount.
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

// Shared by every open path below, so each failed open is traced with the same hint about hidraw
// access rights.
void TraceCannotOpen(const std::string& path) {
    TraceF(
        "cannot open %s: check the access rights of its hidraw node (udev rule "
        "70-orvex.rules)",
        path.c_str());
}

// Wired mice and receivers count as one type when an event slot is matched to its object, since
// one mouse may reach the host either way.
bool IsMouseType(uint16_t type) {
    return type == kTypeMouse || type == kTypeReceiver;
}

// A device object's timers, with two changes: its light-frame timer arms the object's light
// stream (frames then go out from the stream's worker), and the timers that read the device
// (initialisation, re-synchronisation, power) hand their sequence to the object's device
// worker instead of running it on the user interface thread. Each of those callbacks stops its
// own timer first, so the timer is stopped here before the hand-over: a device that answers
// slowly does not get the same sequence queued again meanwhile.
class CObjectTimerFilter final : public ITimerHost {
  public:
    // `inner` is a host owned by the manager's host list; the filter keeps only a reference to it.
    CObjectTimerFilter(ITimerHost& inner, std::function<void()> onLightFrame,
                       std::function<void(Callback)> offload)
        : m_inner(inner), m_onLightFrame(std::move(onLightFrame)), m_offload(std::move(offload)) {}
    void SetTimer(int id, std::chrono::milliseconds period, Callback callback) override {
        // A light-frame request never arms a real timer; it only calls m_onLightFrame, which is
        // why KillTimer below leaves that id alone.
        if (id == kTimerLightFrame) {
            m_onLightFrame();
            return;
        }
        // The wrapper captures `this`, so the filter has to exist whenever the inner host can fire
        // this timer.
        m_inner.SetTimer(id, period, [this, id, callback = std::move(callback)] {
            m_inner.KillTimer(id);
            m_offload(callback);
        });
    }
    void KillTimer(int id) override {
        if (id != kTimerLightFrame) {
            m_inner.KillTimer(id);
        }
    }

  private:
    ITimerHost& m_inner;
    std::function<void()> m_onLightFrame;
    std::function<void(Callback)> m_offload;
};

}  // namespace

CDeviceManager::CDeviceManager(ISelectorView& view, CStorage& storage,
                               std::shared_ptr<hid::IHidBackend> backend, CHeadsetLibrary* headset,
                               QObject* parent)
    : QObject(parent),
      m_view(view),
      m_storage(storage),
      m_backend(std::move(backend)),
      m_headsetLibrary(headset),
      m_hub(m_backend),
      m_discovery(m_backend) {
    // m_timers is the main window's host; every kind and object below gets a further host of its
    // own.
    m_timers = &NewTimerHost();
    CreateItems();
    CreateObjects();
    // The hub and controller get plain pointers; m_kinds and m_objects keep owning the objects.
    std::array<CQuorlineUSBDevice*, kKindCount> kinds{};
    for (size_t i = 0; i < kinds.size(); ++i) {
        kinds[i] = m_kinds[i].get();
    }
    std::vector<CQuorlineUSBDevice*> objects;
    for (const auto& object : m_objects) {
        objects.push_back(object.get());
    }
    // The document callback reads m_gameModes only when called, so it works only after the
    // controller below has been made.
    m_lights = std::make_unique<CLightingHub>(
        m_storage, kinds, m_hub, objects, m_headsetLibrary,
        [this](std::optional<SRgb>* indicator) { return m_gameModes->CurrentDocument(indicator); });
    CGameModeController::SEvents events;
    events.resynchronised = [this](int profile) { emit ProfileResynchronised(profile); };
    events.message = [this](const std::string& key, int figure) {
        emit UserMessage(QString::fromStdString(key), figure);
    };
    m_gameModes = std::make_unique<CGameModeController>(
        m_storage, kinds, m_hub, objects, *m_lights,
        [this](std::function<void()> call) { PostToUi(std::move(call)); }, std::move(events));
    // Sinks are installed last, because the codes they deliver reach m_gameModes and m_lights.
    InstallEventSinks();
    // Without a headset library no poll exists and discovery never reports a headset.
    if (m_headsetLibrary != nullptr) {
        m_headsetPoll = std::make_unique<CHeadsetPresencePoll>(*m_headsetLibrary);
    }
}

CDeviceManager::~CDeviceManager() {
    // Stop returns at once when already stopping, so an earlier explicit Stop means no second
    // shutdown here.
    Stop();
}

CQtTimerHost& CDeviceManager::NewTimerHost() {
    // Hosts are held through unique_ptr, so the returned reference stays valid as the vector
    // grows.
    m_timerHosts.push_back(std::make_unique<CQtTimerHost>());
    return *m_timerHosts.back();
}

void CDeviceManager::CreateItems() {
    // Items 0 to 5 are the main window's kinds in the selector's order (mouse, keyboard, the pad
    // on the window's own channel, the pad object, headset, hub), each showing the page of the
    // model that serves it: the selector rows list those models in another order. The pad on
    // the window's channel has the window's mouse-pad power line; the pad object carries its
    // own indicator on its page.
    struct SMainItem {
        size_t row;
        int powerPage;
    };
    // Example: item 0 (mouse) shows option row 0 with power page 0; item 2 (the pad on the
    // window's channel) shows row 5 with power page 1; the rest have no power line (-1).
    static constexpr std::array<SMainItem, kMainItemCount> kMainItems = {
        {{0, 0}, {1, -1}, {5, 1}, {2, -1}, {3, -1}, {4, -1}}};
    for (size_t item = 0; item < kDeviceOptions.size(); ++item) {
        const bool main = item < kMainItems.size();
        // Past the main items the item number equals the option row, which lets
        // ShowDeviceItem(object->OptionRow()) address an object's item.
        const DeviceOptionRow& option = kDeviceOptions[main ? kMainItems[item].row : item];
        m_view.AddDeviceItem(option.displayName, option.pageIndex,
                             main ? kMainItems[item].powerPage : option.powerPage,
                             option.optionGroup);
    }
}

void CDeviceManager::PostToUi(std::function<void()> call) {
    // The check runs when the call is taken off the queue, so calls posted before Stop but run
    // after it are dropped.
    PostQueued(this, [this, call = std::move(call)] {
        if (!m_stopping) {
            call();
        }
    });
}

void CDeviceManager::CreateObjects() {
    // The static catalogue, not the live slot list, so each kind's object gets its identity with
    // no device present.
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
    // Marks the receiver kind's object as wireless.
    m_kinds[kReceiver]->SetWireless(true);
    Trace("添加鼠标垫完成");

    // Only option rows from kFirstObjectOptionRow on get objects, and only those whose type, role
    // and ids match a catalogue row; others are skipped.
    for (int row = kFirstObjectOptionRow; row < static_cast<int>(kDeviceOptions.size()); ++row) {
        const DeviceOptionRow& option = kDeviceOptions[static_cast<size_t>(row)];
        const int index =
            FindInterfaceRowByKind(option.type, option.role, option.vendorId, option.productId);
        if (index < 0) {
            continue;
        }
        // The object's future position in m_objects; it holds because object and filter are pushed
        // together below and a failed creation pushes neither.
        const size_t objectIndex = m_objects.size();
        auto filter = std::make_unique<CObjectTimerFilter>(
            NewTimerHost(),
            [this, objectIndex] {
                // Arming is moved to the user interface thread, whichever thread asked for the
                // light-frame timer.
                PostToUi([this, objectIndex] { m_lights->OnObjectLightTimer(objectIndex); });
            },
            [this, objectIndex](ITimerHost::Callback sequence) {
                // The object's initialisation, re-synchronisation and power sequences go to the
                // controller's queue for this object index.
                m_gameModes->PostObjectSequence(objectIndex, std::move(sequence));
            });
        const SDeviceObjectContext context{m_storage, m_backend, std::string(), nullptr,
                                           filter.get()};
        // A null result (no object class for the row) discards the filter; its timer host stays in
        // m_timerHosts.
        if (auto object = CreateDeviceObject(row, catalogue[static_cast<size_t>(index)], context)) {
            m_objects.push_back(std::move(object));
            m_objectTimerFilters.push_back(std::move(filter));
        }
    }
}

void CDeviceManager::NudgeDiscovery() {
    // m_nudged and m_watch are shared with the discovery loop under this lock, so a nudge between
    // its check and its wait is not lost.
    const std::lock_guard lock(m_waitLock);
    m_nudged = true;
    if (m_watch) {
        // With a watch, discovery sleeps in its Wait, which Wake ends; without one it sleeps on
        // m_wake.
        m_watch->Wake();
    }
    m_wake.notify_all();
}

void CDeviceManager::InstallEventSinks() {
    // A hung-up event connection is reopened by discovery, which sleeps until told.
    for (auto& object : m_kinds) {
        object->SetHangUpSink([this] { NudgeDiscovery(); });
    }
    for (auto& object : m_objects) {
        object->SetHangUpSink([this] { NudgeDiscovery(); });
    }
    // Only these three kinds get an event sink; the pad kinds get just the hang-up sink above.
    for (const EKind kind : {kKeyboard, kMouse, kReceiver}) {
        // The prompt counter is private to each reader; the sink may be copied, the counter
        // is shared by the copies.
        auto counter = std::make_shared<int>(0);
        m_kinds[kind]->SetEventSink(
            [this, kind, counter](uint16_t code) { OnEventCode(kind, code, *counter); });
    }
}

bool CDeviceManager::Start() {
    // Start runs once; a second call returns false and starts nothing.
    if (m_started) {
        return false;
    }
    m_started = true;
    m_lights->Start();
    // The jthread hands its stop token to the loop; request_stop in Stop ends the loop and any
    // RunOnUi wait.
    m_discoveryThread = std::jthread([this](const std::stop_token& stop) {
        SetThreadName("discovery");
        DiscoveryLoop(stop);
    });
    return true;
}

void CDeviceManager::Stop() {
    if (m_stopping) {
        return;
    }
    // Set first, since PostToUi, RunOnUi and OnResumed check it, so queued work stops running from
    // here on.
    m_stopping = true;
    // No device sequence starts any more; the running one is asked to stop and its waiting
    // read ends when its channel closes below.
    m_gameModes->RequestStop();
    // When Stop runs on the user interface thread, discovery may be waiting in RunOnUi for that
    // thread; the stop request ends the wait, so the join below can return.
    m_discoveryThread.request_stop();
    // Closing an event channel aborts its reader's waiting read; the reader is joined.
    const std::array<const char*, 3> exitTexts = {
        "键盘同步线程设定退出", "鼠标同步线程设定测试退出1", "2.4G鼠标同步线程设定测试退出1"};
    for (const EKind kind : {kKeyboard, kMouse, kReceiver}) {
        // The trace text is picked by kind value, which relies on these three kinds being 0 to 2.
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
    // Command channels close after discovery has been joined, so no pass is running while they
    // close.
    for (auto& object : m_kinds) {
        object->CloseCommandChannel();
    }
    for (auto& object : m_objects) {
        object->CloseCommandChannel();
    }
    m_hub.CloseTransport();
    // With every channel closed no command waits for a device any more.
    m_gameModes->Stop();
    m_lights->Stop();
    // The ids a host has armed are not recorded, so every id in kAllTimers is killed on every
    // host, main and object alike.
    for (auto& host : m_timerHosts) {
        for (const int id : kAllTimers) {
            host->KillTimer(id);
        }
    }
    // Actions deferred during suspension are dropped, not run.
    m_pending.clear();
}

void CDeviceManager::SetLightControl(bool control) {
    for (auto& object : m_kinds) {
        object->SetLightControl(control);
    }
    for (auto& object : m_objects) {
        object->SetLightControl(control);
    }
    // Last: the streams it wakes see the objects' new state.
    m_lights->SetControl(control);
}

void CDeviceManager::OnSuspending() {
    m_suspended = true;
    // While suspended, Dispatch queues arrivals and removals and StartOnce drops its action when
    // it fires.
    m_lights->SetSuspended(true);
}

void CDeviceManager::OnResumed() {
    m_suspended = false;
    m_lights->SetSuspended(false);
    // The queue is taken whole and emptied first; actions run in the order they were deferred,
    // each skipped once Stop has begun.
    std::vector<std::function<void()>> pending;
    pending.swap(m_pending);
    for (const auto& action : pending) {
        if (!m_stopping) {
            action();
        }
    }
}

bool CDeviceManager::AnyDeviceShown() const {
    return m_view.VisibleDeviceItemCount() > 0;
}

// ---- discovery thread ------------------------------------------------------------------------

void CDeviceManager::DiscoveryLoop(const std::stop_token& stop) {
    // Set once the first successful pass has posted FirstPassComplete.
    bool firstPassDone = false;
    // Keeps the failure trace to one line for each run of failed passes.
    bool enumerationFailed = false;
    // Example: denied paths going from 0 to 2 post the notice with true; back to 0 posts it with
    // false; an unchanged count posts nothing.
    size_t deniedCount = 0;
    // Each change carries a copy of the slot list taken now, and the pass waits until the user
    // interface thread has handled it.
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
    // Made before the first pass, so that no change between a pass and the wait is lost.
    std::shared_ptr<hid::IHidChangeWatch> watch = m_backend->WatchChanges();
    {
        const std::lock_guard lock(m_waitLock);
        m_watch = watch;
    }
    while (!stop.stop_requested()) {
        // A failed enumeration is tried again in the next pass instead of ending discovery.
        const bool enumerated = m_discovery.Pass(onArrived, onRemoved);
        // Traced on the first failed pass of a run only.
        if (!enumerated && !enumerationFailed) {
            Trace("HID enumeration failed; retrying");
        }
        enumerationFailed = !enumerated;
        // An event connection that hung up is reopened here, once a pass, never in a loop of
        // its own; when its device went, the removal above has closed it already.
        if (AnyEventReaderHungUp() && !stop.stop_requested()) {
            RunOnUi(stop, [this] { RecoverEventReaders(); });
        }
        if (enumerated && m_discovery.DeniedPaths().size() != deniedCount) {
            deniedCount = m_discovery.DeniedPaths().size();
            for (const std::string& path : m_discovery.DeniedPaths()) {
                TraceF("no access to %s: install the udev rule or ask for access to hidraw",
                       path.c_str());
            }
            // Posted without waiting: discovery does not block on the notice.
            PostQueued(this, [this, denied = deniedCount > 0] { m_view.ShowAccessNotice(denied); });
        }
        if (enumerated && !firstPassDone && !stop.stop_requested()) {
            firstPassDone = true;
            // Only after the first successful pass; its arrivals were handed over through RunOnUi
            // before this post.
            PostQueued(this, [this] { emit FirstPassComplete(); });
        }
        // Headset changes go through Dispatch, so while suspended they wait in m_pending like
        // device changes.
        if (m_headsetPoll) {
            const HeadsetChange change = m_headsetPoll->Pass();
            if (change == HeadsetChange::Arrived) {
                RunOnUi(stop, [this] { Dispatch([this] { OnHeadsetArrived(); }); });
            } else if (change == HeadsetChange::Removed) {
                RunOnUi(stop, [this] { Dispatch([this] { OnHeadsetRemoved(); }); });
            }
        }
        // Without a watch (no folder yet, no inotify) and while something waits for a retry,
        // the pass repeats every 100 ms; otherwise only a change wakes discovery, or the
        // headset library's poll, which cannot be watched.
        std::optional<std::chrono::milliseconds> wait;
        // Example: with a watch, nothing to retry and a headset poll, the pass runs again on a
        // change or after kHeadsetPollPeriod; without a poll, Wait gets no period.
        if (!watch || m_discovery.WantsRetry() || AnyEventReaderHungUp()) {
            wait = kPassPeriod;
        } else if (m_headsetPoll) {
            wait = kHeadsetPollPeriod;
        }
        if (watch) {
            watch->Wait(wait, stop);
        } else {
            // Without a watch the loop sleeps up to kPassPeriod or until NudgeDiscovery, then
            // tries again to create a watch; a failure leaves it empty for another round.
            std::unique_lock lock(m_waitLock);
            m_wake.wait_for(lock, stop, kPassPeriod, [this] { return m_nudged; });
            // Cleared under the lock, so a nudge after this point counts for the next wait.
            m_nudged = false;
            watch = m_backend->WatchChanges();
            m_watch = watch;
        }
    }
    Trace("抓取设备线程设定退出");
}

// Blocks the calling thread until the task has run on the user interface thread or stop is
// requested; false means stop ended the wait. The shared SCall keeps lock and flag alive for the
// posted call even after the waiter has returned on stop.
bool CDeviceManager::RunOnUi(const std::stop_token& stop, std::function<void()> task) {
    struct SCall {
        std::mutex lock;
        std::condition_variable_any done;
        bool finished = false;
    };
    auto call = std::make_shared<SCall>();
    PostQueued(this, [this, call, task = std::move(task)] {
        // The flag is set even when the task is skipped, so the waiter is always released.
        if (!m_stopping) {
            task();
        }
        const std::lock_guard guard(call->lock);
        call->finished = true;
        call->done.notify_all();
    });
    std::unique_lock lock(call->lock);
    return call->done.wait(lock, stop, [&] { return call->finished; });
}

// Discovery checks this after each pass and, while it holds, keeps the short pass period and asks
// for recovery.
bool CDeviceManager::AnyEventReaderHungUp() const {
    for (const auto& object : m_kinds) {
        if (object->HasEventReaderHungUp()) {
            return true;
        }
    }
    for (const auto& object : m_objects) {
        if (object->HasEventReaderHungUp()) {
            return true;
        }
    }
    return false;
}

void CDeviceManager::RecoverEventReaders() {
    // While suspended nothing is reopened; the hang-up stays and the next pass asks again.
    if (m_suspended) {
        return;
    }
    const auto recover = [](CQuorlineUSBDevice& object) {
        if (object.HasEventReaderHungUp() && !object.RecoverEventReader()) {
            Trace("event connection not reopened; tried again at the next pass");
        }
    };
    for (const auto& object : m_kinds) {
        recover(*object);
    }
    for (const auto& object : m_objects) {
        recover(*object);
    }
}

void CDeviceManager::Dispatch(std::function<void()> action) {
    // Deferred actions run from OnResumed, in the order they arrived.
    if (m_suspended) {
        m_pending.push_back(std::move(action));
        return;
    }
    action();
}

// ---- arrival and removal (user interface thread) ---------------------------------------------

void CDeviceManager::OnArrived(int slot, const std::vector<DeviceInterfaceRow>& slotList) {
    // An out-of-range slot is dropped before anything is dispatched.
    if (slot < 0 || static_cast<size_t>(slot) >= slotList.size()) {
        return;
    }
    // The captured list copy means a deferred arrival sees the slot list as it was at the change.
    Dispatch([this, slot, slotList] {
        m_interfaces = slotList;
        // Slots up to kLastMainWindowSlot belong to main-window kinds; later slots to device
        // objects.
        if (slot > kLastMainWindowSlot) {
            ArriveObject(slot, slotList);
        } else {
            ArriveMain(slot, slotList[static_cast<size_t>(slot)]);
        }
        // Emitted for every arrival, including event slots and ones whose open failed.
        emit ActivationRequested();
    });
}

void CDeviceManager::OnRemoved(int slot, const std::vector<DeviceInterfaceRow>& slotList) {
    if (slot < 0 || static_cast<size_t>(slot) >= slotList.size()) {
        return;
    }
    // The slot list is already cleared; the catalogue row says what the slot served.
    Dispatch([this, slot, slotList] {
        m_interfaces = slotList;
        if (slot > kLastMainWindowSlot) {
            RemoveObject(slot, slotList);
        } else {
            RemoveMain(slotList[static_cast<size_t>(slot)]);
        }
    });
}

// kKindCount marks types without a kind object, the hub among them; a mouse pad is split by role.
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

// Wired mouse and receiver share the mouse item; kKindCount falls to the hub item.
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

// Wired mouse and receiver share one init timer id; kKindCount falls to the hub's.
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
    // The second argument is true only when no item was visible before, that is for the first
    // device shown.
    m_view.ShowDeviceItem(item, m_view.VisibleDeviceItemCount() == 0);
}

void CDeviceManager::ArriveMain(int slot, const DeviceInterfaceRow& row) {
    const EKind kind = KindFor(row.type, row.role);
    // Event slots open readers only for the three reading kinds and never fall through to the
    // command path.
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
        // An already open hub is not reopened, but its item is shown and its initialisation timer
        // set again.
        if (!m_hub.IsOpen() && !m_hub.OpenTransport(row.path)) {
            TraceCannotOpen(row.path);
            return;
        }
        ShowDeviceItem(kItemHub);
        m_lights->Engine(ELightKind::Hub).SetConnected(true);
        // Hub lights load after kInitDelay; StartOnce skips that when suspension or Stop comes
        // first.
        StartOnce(kTimerHubInit, kInitDelay, [this] {
            Trace("hub initialised");
            m_lights->LoadKind(ELightKind::Hub);
            m_lights->Stream(ELightKind::Hub).SetArmed(true);
        });
        return;
    }
    CQuorlineUSBDevice& object = *m_kinds[kind];
    // A kind already open ignores a second command slot for it.
    if (object.IsCommandOpen()) {
        return;
    }
    if (!object.OpenCommandChannel(row)) {
        TraceCannotOpen(row.path);
        return;
    }
    TraceF("slot %d opened: %s", slot, row.path.c_str());
    m_lights->KindEngine(kind).SetConnected(true);
    ShowDeviceItem(ItemFor(kind));
    StartOnce(InitTimerFor(kind), kInitDelay, [this, kind] { m_gameModes->OnKindReady(kind); });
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
            // The hub has no kind of its own; the controller's hub target is cast into the kind
            // type.
            m_gameModes->OnKindGone(static_cast<EKind>(CGameModeController::kHubTarget));
            m_lights->Stream(ELightKind::Hub).SetArmed(false);
            m_lights->Engine(ELightKind::Hub).SetConnected(false);
            m_hub.CloseTransport();
            m_timers->KillTimer(kTimerHubInit);
            m_view.HideDeviceItem(kItemHub);
        }
        return;
    }
    // Its queued sequences go; a running one ends as its channel closes.
    m_gameModes->OnKindGone(kind);
    m_kinds[kind]->CloseCommandChannel();
    // The mouse item stays while the mouse is still reached the other way.
    if (kind == kMouse || kind == kReceiver) {
        const EKind other = kind == kMouse ? kReceiver : kMouse;
        if (m_kinds[other]->IsCommandOpen()) {
            return;
        }
        m_lights->DisarmKind(kind);
        m_timers->KillTimer(kTimerMouseInit);
    } else {
        m_lights->DisarmKind(kind);
        m_timers->KillTimer(InitTimerFor(kind));
    }
    m_view.HideDeviceItem(ItemFor(kind));
}

CQuorlineUSBDevice* CDeviceManager::ObjectForCommandSlot(int slot) const {
    // Matches by the option row of the slot; null when no object was made for that row.
    const int row = OptionRowForSlot(slot);
    for (const auto& object : m_objects) {
        if (object->OptionRow() == row) {
            return object.get();
        }
    }
    return nullptr;
}

size_t CDeviceManager::ObjectIndex(const CQuorlineUSBDevice* object) const {
    for (size_t i = 0; i < m_objects.size(); ++i) {
        if (m_objects[i].get() == object) {
            return i;
        }
    }
    // m_objects.size() means the object was not found.
    return m_objects.size();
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
    // Example: an event slot whose row names a partner row takes that row's vendor and product
    // ids, so it matches the object identified by the other connection.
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
    // Only keyboards and mice, wired or through a receiver, are handled here; other types are
    // ignored.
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
    // An object whose channel is already open keeps it.
    if (!object->IsCommandOpen() && !object->OpenCommandChannel(row)) {
        TraceCannotOpen(row.path);
        return;
    }
    m_lights->SetObjectConnected(ObjectIndex(object), true);
    ShowDeviceItem(object->OptionRow());
    // Initialisation is skipped while suspended.
    if (!m_suspended) {
        object->StartInitialisation();
    }
}

void CDeviceManager::RemoveObject(int slot, const std::vector<DeviceInterfaceRow>& slotList) {
    // The static catalogue row, because the live row for this slot has already been cleared.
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
    // Example: the wired row goes while the partner receiver row is connected with a path; the
    // object moves there and stays shown and connected.
    if (catalogueRow.hasPartner != 0 && catalogueRow.partnerRow < slotList.size()) {
        const DeviceInterfaceRow& partner = slotList[catalogueRow.partnerRow];
        if (partner.connected != 0 && !partner.path.empty()) {
            if (!object->SwitchToPartner(partner)) {
                TraceCannotOpen(partner.path);
            }
            return;
        }
    }
    // The controller drops the object's queued sequences before its channel closes; the lights and
    // item follow.
    m_gameModes->OnObjectGone(ObjectIndex(object));
    object->CloseCommandChannel();
    m_lights->SetObjectConnected(ObjectIndex(object), false);
    m_view.HideDeviceItem(object->OptionRow());
}

void CDeviceManager::OnHeadsetArrived() {
    m_headsetPresent = true;
    m_lights->SetHeadsetPresent(true);
    m_lights->Engine(ELightKind::Headset).SetConnected(true);
    ShowDeviceItem(kItemHeadset);
    // The headset's lights load after kHeadsetInitDelay, unless suspension, Stop or removal comes
    // first.
    StartOnce(kTimerHeadsetInit, kHeadsetInitDelay, [this] {
        Trace("headset initialised");
        m_lights->LoadKind(ELightKind::Headset);
        m_lights->Stream(ELightKind::Headset).SetArmed(true);
    });
}

void CDeviceManager::OnHeadsetRemoved() {
    m_headsetPresent = false;
    m_lights->SetHeadsetPresent(false);
    m_lights->Stream(ELightKind::Headset).SetArmed(false);
    m_lights->Engine(ELightKind::Headset).SetConnected(false);
    m_timers->KillTimer(kTimerHeadsetInit);
    m_view.HideDeviceItem(kItemHeadset);
}

// ---- timers (user interface thread) ------------------------------------------------------------

void CDeviceManager::StartOnce(int id, std::chrono::milliseconds delay,
                               std::function<void()> action) {
    // The timer kills itself first, making it one-shot; the action is dropped when suspended or
    // stopping at the moment it fires.
    m_timers->SetTimer(id, delay, [this, id, action = std::move(action)] {
        m_timers->KillTimer(id);
        if (!m_suspended && !m_stopping) {
            action();
        }
    });
}

// ---- event readers ---------------------------------------------------------------------------

void CDeviceManager::OnEventCode(EKind source, uint16_t code, int& promptCounter) {
    // Runs on the event reader's thread; most of the work below is posted to the user interface
    // thread.
    if (source == kKeyboard) {
        TraceF("接收到同步信息--%x", code);
    }
    if (code == kEventProfileButton) {
        if (source == kReceiver) {
            Trace("2.4G接收到同步信息要求");
        }
        PostQueued(this, [this, source] {
            if (source == kKeyboard) {
                StartOnce(kTimerKeyboardResync, kWiredResyncDelay,
                          [this] { m_gameModes->OnProfileButton(kKeyboard); });
            } else {
                // Wired mouse and receiver share one resync timer; the source of the latest press
                // decides which kind is re-synchronised.
                m_mouseResyncSource = source;
                // A press through the receiver waits kReceiverResyncDelay, a wired one
                // kWiredResyncDelay.
                StartOnce(kTimerMouseResync,
                          source == kReceiver ? kReceiverResyncDelay : kWiredResyncDelay,
                          [this] { m_gameModes->OnProfileButton(m_mouseResyncSource); });
            }
        });
        return;
    }
    if (source == kKeyboard) {
        PostQueued(this, [this, code] {
            // The keyboard's logical keys are its key LEDs, in the same order.
            const std::optional<SDeviceKeyEvent> key =
                DecodeKeyEvent(code, m_kinds[kKeyboard]->KeyPositionMap());
            if (key) {
                Trace(key->pressed ? "接收到按下同步信息" : "接收到弹起同步信息");
                m_lights->KeyboardEngine().OnKeyEvent(key->key, key->pressed);
                emit DeviceKeyEvent(key->key, key->pressed);
            }
        });
        return;
    }
    switch (code) {
        case kEventPrompt: {
            const int counter = promptCounter;
            // The counter cycles through 0 to 3; the value before the increment is the one
            // reported.
            promptCounter = (promptCounter + 1) % 4;
            PostQueued(this, [this, counter] { emit DevicePrompt(counter); });
            break;
        }
        case kEventCalibration:
        case kEventCalibrationResult:
            // Either calibration code, from whichever reader, lifts the suspension of both mouse
            // command channels, called here on the reader's thread rather than posted.
            m_kinds[kMouse]->CommandChannel().SetSuspended(false);
            m_kinds[kReceiver]->CommandChannel().SetSuspended(false);
            if (code == kEventCalibration) {
                PostQueued(this, [this] { emit CalibrationEvent(); });
            } else {
                PostQueued(this, [this] { emit CalibrationResult(); });
            }
            break;
        default:
            break;
    }
}

}  // namespace orvex
