/*
 * Serves the device pages: it reads what they show from the device manager (the keyboard's light
 * frame and assignments, the edited game mode's document, the main colour palette) and runs their
 * keyboard edits on a worker thread of its own. Post queues work under m_lock; Run takes it out in
 * order, one item at a time, and Finish returns each result to this object's thread as a queued
 * call. A device object reset goes instead to the game-mode controller's sequence for that
 * object's index, and a QPointer drops the answer if the host is gone by then.
 */
#include "app/device_page_host.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>

#include "app/device_manager.h"
#include "devices/keyboard_device.h"
#include "gamemodes/game_mode_store.h"
#include "lighting/colour_palettes.h"
#include "lighting/light_effects.h"
#include "lighting/light_settings.h"
#include "platform/trace.h"
#include "profiles/profile_document.h"
#include "profiles/storage.h"
#include "settings/keyboard_settings.h"

namespace orvex {

namespace {

// On the device objects' worker: the defaults into the object, then its record into the slot
// its device shows. Whether the record was written.
bool WriteDefaults(CQuorlineUSBDevice& object, int gameModes, QSize screen) {
    // Each step that fails stops the sequence and returns false, so nothing reaches the device
    // with half-loaded defaults.
    if (object.LoadDefaults() != kResultOk) {
        Trace("device object: defaults not loaded");
        return false;
    }
    // The record goes into the slot the device shows now; without that read nothing is sent.
    if (object.ReadActiveProfile() != kResultOk) {
        Trace("device object: active profile not read; defaults not written");
        return false;
    }
    const int slot = object.ActiveProfile();
    int result = 0;
    // Keyboards write their own record kind. Other objects also need the game-mode count and the
    // screen size. Both get the active slot as source and target.
    if (auto* keyboard = dynamic_cast<CQuorlineKeyboardDevice*>(&object)) {
        result = keyboard->WriteKeyboardRecord(slot, slot);
    } else {
        result = object.WriteProfileRecord(slot, slot, gameModes, screen.width(), screen.height());
    }
    TraceF("device object: defaults written into slot %d (%d)", slot, result);
    return result == kResultOk;
}

}  // namespace

CDevicePageHost::CDevicePageHost(CDeviceManager& devices, CStorage& storage, QObject* parent)
    : QObject(parent),
      m_devices(devices),
      m_storage(storage),
      m_worker([this](const std::stop_token& stop) { Run(stop); }) {}

// Stopping makes Run's wait return false, so its loop ends and any work still queued is discarded.
CDevicePageHost::~CDevicePageHost() {
    m_worker.request_stop();
    m_wake.notify_all();
}

size_t CDevicePageHost::KeyboardFrame(std::span<SLed> out) const {
    return m_devices.LightEngine(ELightKind::Keyboard).Snapshot(out);
}

// The store is reloaded from storage on every call. If it fails to load, the result is empty, and
// its empty document path makes the posted edits store nothing.
SEditedGameMode CDevicePageHost::Edited() const {
    CGameModeStore store(m_storage, m_clock);
    if (!store.Load()) {
        return {};
    }
    return EditedGameMode(store, store.SelectedIndex(), true);
}

// Falls back to the default game file when no game mode is edited or its file does not read as a
// JSON object.
Json::Value CDevicePageHost::ShownDocument() const {
    const SEditedGameMode edited = Edited();
    if (!edited.document.empty()) {
        Json::Value document = m_storage.Read(edited.document);
        if (document.isObject()) {
            return document;
        }
    }
    return m_storage.Read(m_storage.Paths().DefaultsFile(kDefaultGameFile));
}

// Empty while the keyboard's command channel is closed, so the page shows no assignments rather
// than stale ones.
std::vector<SAssignment> CDevicePageHost::KeyboardAssignments() const {
    const CQuorlineUSBDevice& keyboard = m_devices.KindObject(CDeviceManager::kKeyboard);
    return keyboard.IsCommandOpen() ? keyboard.CurrentAssignments() : std::vector<SAssignment>{};
}

std::vector<uint32_t> CDevicePageHost::PaletteColours() const {
    const SColourPalette palette = CColourPalettes(m_storage).Load(EColourPalette::Main);
    std::vector<uint32_t> colours;
    // Reads at most palette.count entries, capped at kMaxPaletteSwatches, and skips unset ones;
    // for example, count 5 with entry 2 unset gives four colours.
    for (int i = 0; i < palette.count && i < kMaxPaletteSwatches; ++i) {
        if (const std::optional<uint32_t>& c = palette.colours[size_t(i)]) {
            colours.push_back(*c);
        }
    }
    if (colours.empty()) {
        // No palette file: the primaries and white.
        colours = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u,
                   0xFF00FFFFu, 0xFFFF00FFu, 0xFFFFFFFFu};
    }
    return colours;
}

void CDevicePageHost::PostKeyboardLight(const SLightRecord& record,
                                        std::function<void(bool)> done) {
    // The preview and the streamed frames follow at once; no device is waited on.
    m_devices.SetLightRecord(ELightKind::Keyboard, record);
    const SEditedGameMode edited = Edited();
    // The edited game mode and the channel are taken here on the user interface thread; the worker
    // only uses the copies.
    CCommandChannel* channel = &m_devices.KindObject(CDeviceManager::kKeyboard).CommandChannel();
    Post([this, edited, record, channel, done = std::move(done)]() mutable {
        bool stored = false;
        if (!edited.document.empty()) {
            stored = ModifyDeviceElement(m_storage, edited.document, kKeyboardElement,
                                         [&record](Json::Value& element) {
                                             StoreLightRecord(element, record);
                                             return true;
                                         }) == EStoreResult::Stored;
        }
        // The device record is rewritten only after the document took the change, so document and
        // device do not disagree on failure.
        if (stored) {
            // The keyboard's record of that game mode takes the new light bytes.
            CKeyboardSettingsPage page(m_storage, channel);
            if (page.Load(edited)) {
                page.WriteRecord();
            }
        }
        Finish(std::move(done), stored);
    });
}

// Reports false when the page cannot load. Repeat delay and report rate report whether the value
// was one of the page's choices; the other settings always count as stored once loaded.
void CDevicePageHost::PostKeyboardSetting(EKeyboardSetting setting, int value,
                                          std::function<void(bool)> done) {
    const SEditedGameMode edited = Edited();
    CCommandChannel* channel = &m_devices.KindObject(CDeviceManager::kKeyboard).CommandChannel();
    Post([this, edited, setting, value, channel, done = std::move(done)]() mutable {
        CKeyboardSettingsPage page(m_storage, channel);
        bool stored = page.Load(edited);
        if (stored) {
            switch (setting) {
                case EKeyboardSetting::RepeatRate:
                    page.SetRepeatRate(value);
                    break;
                case EKeyboardSetting::RepeatDelay:
                    stored = page.SelectRepeatDelay(value);
                    break;
                case EKeyboardSetting::ReportRate:
                    stored = page.SelectReportRate(value);
                    break;
                case EKeyboardSetting::SixKeyRollover:
                    page.SetSixKeyRollover(value != 0);
                    break;
                case EKeyboardSetting::WindowsKeyLock:
                    page.SetWindowsKeyLock(value != 0);
                    break;
            }
        }
        Finish(std::move(done), stored);
    });
}

bool CDevicePageHost::HasObject(int item) const {
    for (const auto& object : m_devices.DeviceObjects()) {
        if (object->OptionRow() == item) {
            return true;
        }
    }
    return false;
}

// Only the first object on that selector row is reset. With no match, `done` is never called.
void CDevicePageHost::ResetObject(int item, std::function<void(bool)> done) {
    const auto& objects = m_devices.DeviceObjects();
    for (size_t index = 0; index < objects.size(); ++index) {
        CQuorlineUSBDevice* object = objects[index].get();
        if (object->OptionRow() != item) {
            continue;
        }
        // What the mouse record needs besides the document, taken on this thread.
        CGameModeStore store(m_storage, m_clock);
        // The load result is not checked; HardwareCount is used whatever it returns.
        store.Load();
        const int gameModes = store.HardwareCount();
        // Without a primary screen the size stays default-constructed (-1 by -1) and is passed on
        // as is.
        QSize screen;
        if (const QScreen* primary = QGuiApplication::primaryScreen()) {
            screen = primary->size();
        }
        // The host may be gone by the time the worker gets there (shutdown).
        m_devices.GameModes().PostObjectSequence(
            index, [host = QPointer<CDevicePageHost>(this), object, gameModes, screen,
                    done = std::move(done)]() mutable {
                const bool written = WriteDefaults(*object, gameModes, screen);
                if (done) {
                    QMetaObject::invokeMethod(
                        qApp,
                        [host, done = std::move(done), written] {
                            if (host) {
                                done(written);
                            }
                        },
                        Qt::QueuedConnection);
                }
            });
        return;
    }
}

// With no callback nothing is queued. Otherwise `done` runs later on this object's thread, never
// on the worker.
void CDevicePageHost::Finish(std::function<void(bool)> done, bool stored) {
    if (!done) {
        return;
    }
    QMetaObject::invokeMethod(
        this, [done = std::move(done), stored] { done(stored); }, Qt::QueuedConnection);
}

// Work runs in the order it was posted.
void CDevicePageHost::Post(std::function<void()> work) {
    {
        const std::lock_guard hold(m_lock);
        m_work.push_back(std::move(work));
    }
    m_wake.notify_one();
}

// Returns only when the queue is empty and no item is running. After a stop, Run's final notify
// releases it.
void CDevicePageHost::WaitIdle() {
    std::unique_lock hold(m_lock);
    m_idle.wait(hold, [this] { return m_work.empty() && !m_busy; });
}

void CDevicePageHost::Run(const std::stop_token& stop) {
    std::unique_lock hold(m_lock);
    while (true) {
        // A stop request makes the wait return false even while work is queued.
        if (!m_wake.wait(hold, stop, [this] { return !m_work.empty(); })) {
            break;
        }
        std::function<void()> work = std::move(m_work.front());
        m_work.pop_front();
        m_busy = true;
        // The lock is released while work runs, so Post and WaitIdle are not blocked by a long
        // device command.
        hold.unlock();
        work();
        hold.lock();
        m_busy = false;
        m_idle.notify_all();
    }
    // Work left in the queue at stop is dropped without running, so its `done` callbacks are never
    // called.
    m_work.clear();
    m_idle.notify_all();
}

}  // namespace orvex
