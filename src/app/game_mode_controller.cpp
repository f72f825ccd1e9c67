#include "app/game_mode_controller.h"

#include <QGuiApplication>
#include <QScreen>

#include <array>
#include <atomic>
#include <memory>
#include <utility>

#include "app/lighting_hub.h"
#include "devices/device_records.h"
#include "devices/usb_device.h"
#include "gamemodes/game_mode_store.h"
#include "lighting/light_settings.h"
#include "platform/trace.h"
#include "profiles/storage.h"
#include "protocol/command_channel.h"

namespace orvex {
namespace {

int ItemTraceNumber(SMainKinds::EKind kind) {
    return static_cast<int>(kind);
}

}  // namespace

CGameModeController::CGameModeController(CStorage& storage,
                                         const std::array<CQuorlineUSBDevice*, kKindCount>& kinds,
                                         CCommandChannel& hub,
                                         const std::vector<CQuorlineUSBDevice*>& objects,
                                         CLightingHub& lights, UiPoster post, SEvents events)
    : m_storage(storage),
      m_kinds(kinds),
      m_hub(hub),
      m_objects(objects),
      m_lights(lights),
      m_post(std::move(post)),
      m_events(std::move(events)) {
    constexpr std::array<const char*, kWorkerCount> kNames = {"worker-keyboard", "worker-mouse",
                                                              "worker-pad",      "worker-padobj",
                                                              "worker-hub",      "worker-objects"};
    for (size_t i = 0; i < m_workers.size(); ++i) {
        m_workers[i] = std::make_unique<CDeviceWorker>(kNames[i]);
    }
}

CGameModeController::~CGameModeController() {
    Stop();
}

CGameModeController::EWorker CGameModeController::WorkerOf(CDeviceWorker::Target target) {
    switch (target) {
        case kKeyboard:
            return kKeyboardWorker;
        case kMouse:
        case kReceiver:
            return kMouseWorker;
        case kMousePad:
            return kPadWorker;
        case kMousePadObject:
            return kPadObjectWorker;
        case kHubTarget:
            return kHubWorker;
        default:
            return kObjectsWorker;
    }
}

void CGameModeController::WaitForWorker() {
    for (auto& worker : m_workers) {
        worker->Drain();
    }
}

bool CGameModeController::IsWorkerIdle() const {
    for (const auto& worker : m_workers) {
        if (!worker->Idle()) {
            return false;
        }
    }
    return true;
}

void CGameModeController::RequestStop() {
    for (auto& worker : m_workers) {
        worker->RequestStop();
    }
}

void CGameModeController::Stop() {
    for (auto& worker : m_workers) {
        worker->Stop();
    }
}

// ---- selection (user interface thread) ---------------------------------------------------

std::filesystem::path CGameModeController::SelectedDocumentPath(
    std::optional<SRgb>* indicator) const {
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

Json::Value CGameModeController::CurrentDocument(std::optional<SRgb>* indicator) const {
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

bool CGameModeController::SelectSlot(int slot) {
    CGameModeStore store(m_storage, m_systemClock);
    store.Load();
    if (store.Select(slot) != EGameModeResult::Ok) {
        return false;
    }
    // A special slot is kept here: the list itself reads a special selection back as the
    // first game mode.
    m_specialSlot = slot >= kFirstSpecialSlot ? std::optional<int>(slot) : std::nullopt;
    return true;
}

void CGameModeController::LoadLights() {
    m_lights.LoadAll();
}

void CGameModeController::ApplyAll() {
    PostApply(kKeyboard);
    PostApply(kMouse);
    LoadLights();
}

void CGameModeController::ActivateSlot(int slot) {
    if (!IsProfileSlot(slot)) {
        return;
    }
    if (!SelectSlot(slot)) {
        TraceF("slot %d cannot be selected", slot);
        return;
    }
    PostSwitch(slot, false);
}

void CGameModeController::ActivateSpecialGameMode(int number) {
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

EStoreResult CGameModeController::FactoryReset(int documentIndex) {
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
    for (const ELightKind kind : {ELightKind::Keyboard, ELightKind::Mouse, ELightKind::MousePad,
                                  ELightKind::Headset, ELightKind::Hub}) {
        if (DocumentIndexOf(kind) == documentIndex) {
            m_lights.LoadKind(kind);
        }
    }
    return result;
}

void CGameModeController::RefreshDevicePages() {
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
            TraceF("page of kind %d: game mode %s not loaded", ItemTraceNumber(kind),
                   identifier.c_str());
        }
        if (kind == kMousePad) {
            object.RefreshPage();
        }
    }
}

// ---- what the registry reports (user interface thread) -----------------------------------

void CGameModeController::OnKindReady(EKind kind) {
    // The wired mouse and the receiver share one init timer: when both opened within its
    // delay, one tick reads both, each on its own; the page, lights and apply follow the read
    // of the one the mouse is written through (its cable, else the receiver), so a silent
    // receiver does not hold up a wired mouse.
    std::vector<EKind> kinds{kind};
    if (IsMouseKind(kind)) {
        kinds = {kMouse, kReceiver};
    }
    for (const EKind k : kinds) {
        Worker(k).Post(k, [this, kind, k](const std::stop_token& stop) {
            CQuorlineUSBDevice& object = *m_kinds[k];
            if (stop.stop_requested() || !object.IsCommandOpen()) {
                return;
            }
            const int result = object.ReadDevice();
            TraceF("device of kind %d read: %d", ItemTraceNumber(k), result);
            if (stop.stop_requested() || (k == kReceiver && m_kinds[kMouse]->IsCommandOpen())) {
                return;
            }
            m_post([this, kind] {
                // The keyboard and mouse pages show the selected game mode before its lights
                // start; then the stored game modes go into the profile slots.
                if (kind == kKeyboard || IsMouseKind(kind)) {
                    RefreshDevicePages();
                }
                m_lights.ArmKind(kind);
                if (kind == kKeyboard) {
                    PostApply(kKeyboard);
                } else if (IsMouseKind(kind)) {
                    PostApply(kMouse);
                }
            });
        });
    }
}

void CGameModeController::OnKindGone(EKind kind) {
    if (Worker(kind).Cancel(kind) > 0) {
        TraceF("sequences of kind %d cancelled", ItemTraceNumber(kind));
    }
}

void CGameModeController::PostObjectSequence(size_t index, std::function<void()> sequence) {
    const auto target = kObjectsTarget + static_cast<CDeviceWorker::Target>(index);
    Worker(target).Post(target, [sequence = std::move(sequence)](const std::stop_token& stop) {
        if (!stop.stop_requested()) {
            sequence();
        }
    });
}

void CGameModeController::OnObjectGone(size_t index) {
    const auto target = kObjectsTarget + static_cast<CDeviceWorker::Target>(index);
    Worker(target).Cancel(target);
}

void CGameModeController::OnProfileButton(EKind source) {
    // Ahead of queued applies: an apply that starts later reads the new selection, one that
    // runs now is followed by the switch.
    Worker(source).PostUrgent(source, [this, source](const std::stop_token& stop) {
        CQuorlineUSBDevice* device = m_kinds[source];
        // A receiver's mouse is read through the receiver only when no wired mouse is there
        // and the receiver is linked to its mouse.
        if (source != kKeyboard) {
            if (m_kinds[kMouse]->IsCommandOpen()) {
                device = m_kinds[kMouse];
            } else if (m_kinds[kReceiver]->IsCommandOpen() &&
                       m_kinds[kReceiver]->CommandChannel().QueryLink()) {
                device = m_kinds[kReceiver];
            } else {
                return;
            }
        }
        if (stop.stop_requested() || !device->IsCommandOpen()) {
            return;
        }
        // A failed read or a number that names no profile slot changes nothing anywhere.
        const int result = device->ReadActiveProfile();
        if (result != kResultOk) {
            TraceF("active profile not read (%d); nothing written", result);
            return;
        }
        const int number = device->ActiveProfile();
        m_post([this, number] { OnProfileRead(number); });
    });
}

void CGameModeController::OnProfileRead(int number) {
    if (!IsProfileSlot(number)) {
        return;
    }
    // Slots 0 to 4 belong to the game modes placed on the bar; a button that lands on an
    // empty one is ignored. Slots 5 and up are the special game modes.
    if (number < 5 && m_placedGameModes && number >= m_placedGameModes()) {
        TraceF("profile %d has no game mode on the bar; ignored", number);
        return;
    }
    // The game mode of that slot becomes the selected one before anything is written, so
    // that an apply starting from now on writes it too.
    if (!SelectSlot(number)) {
        TraceF("profile %d: game mode not selected", number);
    }
    PostSwitch(number, true);
}

void CGameModeController::PostSwitch(int number, bool announce) {
    struct SSwitch {
        std::atomic<int> remaining{kWorkerCount};
    };
    auto progress = std::make_shared<SSwitch>();
    const auto done = [this, progress, number, announce] {
        if (progress->remaining.fetch_sub(1) != 1) {
            return;
        }
        m_post([this, number, announce] {
            RefreshDevicePages();
            LoadLights();
            if (announce && m_events.resynchronised) {
                m_events.resynchronised(number);
            }
        });
    };
    for (int w = 0; w < kWorkerCount; ++w) {
        const auto worker = static_cast<EWorker>(w);
        m_workers[worker]->PostUrgent(
            CDeviceWorker::kEveryDevice, [this, worker, number, done](const std::stop_token& stop) {
                if (stop.stop_requested()) {
                    return;
                }
                const std::array<uint8_t, 1> bytes{static_cast<uint8_t>(number)};
                for (CCommandChannel* channel : ChannelsOf(worker)) {
                    if (channel->IsOpen()) {
                        const int result = channel->WriteMemory(bytes, 0);
                        if (result != kResultOk) {
                            TraceF("profile number not written (%d)", result);
                        }
                    }
                }
                FollowProfile(worker);
                done();
            });
    }
}

// ---- on the workers ----------------------------------------------------------------------

std::vector<CCommandChannel*> CGameModeController::ChannelsOf(EWorker worker) {
    switch (worker) {
        case kKeyboardWorker:
            return {&m_kinds[kKeyboard]->CommandChannel()};
        case kMouseWorker:
            if (m_kinds[kMouse]->IsCommandOpen()) {
                return {&m_kinds[kMouse]->CommandChannel()};
            }
            if (m_kinds[kReceiver]->IsCommandOpen() &&
                m_kinds[kReceiver]->CommandChannel().QueryLink()) {
                return {&m_kinds[kReceiver]->CommandChannel()};
            }
            return {};
        case kPadWorker:
            return {&m_kinds[kMousePad]->CommandChannel()};
        case kPadObjectWorker:
            return {&m_kinds[kMousePadObject]->CommandChannel()};
        case kHubWorker:
            return {&m_hub};
        default: {
            std::vector<CCommandChannel*> channels;
            for (CQuorlineUSBDevice* object : m_objects) {
                channels.push_back(&object->CommandChannel());
            }
            return channels;
        }
    }
}

void CGameModeController::FollowProfile(EWorker worker) {
    // The mouse pads follow the profile their device now has active (their kept records).
    const EKind kind = worker == kPadWorker         ? kMousePad
                       : worker == kPadObjectWorker ? kMousePadObject
                                                    : kKindCount;
    if (kind == kKindCount) {
        return;
    }
    CQuorlineUSBDevice& pad = *m_kinds[kind];
    if (pad.IsCommandOpen()) {
        const int result = pad.ReadActiveProfile();
        if (result != kResultOk) {
            TraceF("mouse pad of kind %d: active profile not followed (%d)", ItemTraceNumber(kind),
                   result);
        }
    }
}

bool CGameModeController::PostApply(EKind kind, int slot, bool all, std::function<void()> then) {
    const auto finish = [this](const std::function<void()>& next) {
        if (next) {
            m_post(next);
        }
    };
    // What the job needs of the device objects is taken here, on their thread.
    if (kind == kKeyboard) {
        CQuorlineUSBDevice& keyboard = *m_kinds[kKeyboard];
        if (!keyboard.IsCommandOpen()) {
            return false;
        }
        SApplyDevice device{&keyboard.CommandChannel(), keyboard.KeyPositionMap()};
        return Worker(kKeyboard).Post(kKeyboard, [this, device, slot, all, then = std::move(then),
                                                  finish](const std::stop_token& stop) {
            if (stop.stop_requested()) {
                return;
            }
            const SApplyOutcome outcome = m_keyboardApplier.ApplyKeyboard(device, slot, all);
            if (stop.stop_requested()) {
                Trace("apply to the keyboard cancelled");
                return;
            }
            ReportOutcome(outcome);
            finish(then);
        });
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
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        device.screenWidth = static_cast<uint16_t>(screen->size().width());
        device.screenHeight = static_cast<uint16_t>(screen->size().height());
    }
    const bool throughReceiver = mouse == &receiver;
    const EKind target = throughReceiver ? kReceiver : kMouse;
    return Worker(target).Post(
        target, [this, device, throughReceiver, slot, all, then = std::move(then),
                 finish](const std::stop_token& stop) {
            if (stop.stop_requested()) {
                return;
            }
            if (!throughReceiver || device.channel->QueryLink()) {
                const SApplyOutcome outcome = m_mouseApplier.ApplyMouse(device, slot, all);
                if (stop.stop_requested()) {
                    Trace("apply to the mouse cancelled");
                    return;
                }
                ReportOutcome(outcome);
                // What follows (a switch to the written slot) needs the mouse to still be
                // there: a cable pulled in the middle ends the sequence here.
                std::array<uint8_t, 1> probe{};
                if (then && device.channel->ReadMemory(probe, 0) != kResultOk) {
                    Trace("mouse gone during the apply; sequence ended");
                    return;
                }
            }
            finish(then);
        });
}

void CGameModeController::ReportOutcome(const SApplyOutcome& outcome) {
    TraceF("apply: %d", outcome.Result());
    if (outcome.messageKey.empty() || !m_events.message) {
        return;
    }
    m_post([this, key = outcome.messageKey, figure = outcome.messageNumber] {
        m_events.message(key, figure);
    });
}

}  // namespace orvex
