#pragma once
// CGameModeController: which game mode the devices show and every command sequence that
// puts it there. Selection, activation, the profile button's re-synchronisation, factory
// reset, the reads at arrival and the applies of the stored game modes.
//
// Threads: the public operations are called on the user interface thread and never wait for
// a device. Every physical device has a device worker that runs its sequences in order (the
// wired mouse and the receiver reach one mouse and share one; the device objects' channels
// share one), so a silent device holds up its own sequences only. On each device a profile
// switch never interleaves with an apply and waits only for the one running: it goes ahead of
// applies still queued. Results come back to the user interface thread through the poster
// given at construction. A device that goes away cancels its queued sequences; stopping
// cancels all.

#include <json/json.h>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_kinds.h"
#include "devices/device_worker.h"
#include "lighting/light_engine.h"
#include "profiles/apply/profile_apply.h"
#include "profiles/profile_document.h"

namespace orvex {

class CCommandChannel;
class CLightingHub;
class CQuorlineUSBDevice;
class CStorage;

class CGameModeController : public SMainKinds {
  public:
    // Runs a call on the user interface thread later (a queued call); dropped after stop.
    using UiPoster = std::function<void(std::function<void()>)>;
    struct SEvents {
        // A profile button switched every open device to this profile number.
        std::function<void(int profile)> resynchronised;
        // A notice for the user: a language key and, for texts with "%d", its figure.
        std::function<void(const std::string& key, int figure)> message;
    };

    // The hub channel's and the device objects' worker targets.
    static constexpr CDeviceWorker::Target kHubTarget = kKindCount;
    static constexpr CDeviceWorker::Target kObjectsTarget = kKindCount + 1;

    // Everything given must outlive the controller.
    CGameModeController(CStorage& storage, const std::array<CQuorlineUSBDevice*, kKindCount>& kinds,
                        CCommandChannel& hub, const std::vector<CQuorlineUSBDevice*>& objects,
                        CLightingHub& lights, UiPoster post, SEvents events);
    ~CGameModeController();
    CGameModeController(const CGameModeController&) = delete;
    CGameModeController& operator=(const CGameModeController&) = delete;

    // How many game modes the game-mode bar places in device slots (0 to 5); a profile button
    // that names a slot beyond them is ignored. Unset: every slot counts.
    void SetPlacedGameModes(std::function<int()> count) { m_placedGameModes = std::move(count); }

    // --- what the device registry reports ---
    // A kind's init delay passed: its device is read, then its page and lights follow the
    // selected game mode and the stored game modes are applied (keyboard and mouse).
    void OnKindReady(EKind kind);
    // A profile button's delay passed: the active profile is read from `source` (a mouse
    // through its cable, else its linked receiver) and every device switches to it.
    void OnProfileButton(EKind source);
    // A kind's device went: its queued sequences are dropped, a running one asked to stop.
    void OnKindGone(EKind kind);
    // A sequence of device object `index` (its timers' reads), on the objects' worker; any
    // thread.
    void PostObjectSequence(size_t index, std::function<void()> sequence);
    void OnObjectGone(size_t index);

    // --- what the windows ask for ---
    // Every hardware slot of the keyboard and the mouse, and the light loads.
    void ApplyAll();
    // A hardware game mode (slot 0-4) or special one (5-8) selected: it is stored, every
    // device switches to its slot; the device pages and the lights follow it.
    void ActivateSlot(int slot);
    // Special game mode `number` (0-3): stored, written into the mouse's slot 5 + number,
    // then every device switches to that slot.
    void ActivateSpecialGameMode(int number);
    // Factory reset of one device kind (document index 0-4); the pages and that kind's
    // lights follow.
    EStoreResult FactoryReset(int documentIndex);
    // Every connected kind's page shows the selected game mode (files only, no device).
    void RefreshDevicePages();
    void LoadLights();

    // The document of the game mode shown on the devices (the defaults when none is); with
    // `indicator`, the selected hardware game mode's colour (none for a special one).
    Json::Value CurrentDocument(std::optional<SRgb>* indicator = nullptr) const;

    // Waits until every sequence posted so far has run (tests, benchmarks).
    void WaitForWorker();
    bool IsWorkerIdle() const;
    // Stop in two steps: asking (no sequence starts any more, running ones are asked to
    // stop), then, once the owner closed the channels so no read waits, joining.
    void RequestStop();
    void Stop();

  private:
    enum EWorker : int {
        kKeyboardWorker,
        kMouseWorker,  // the wired mouse and the receiver
        kPadWorker,
        kPadObjectWorker,
        kHubWorker,
        kObjectsWorker,
        kWorkerCount
    };
    static EWorker WorkerOf(CDeviceWorker::Target target);
    CDeviceWorker& Worker(CDeviceWorker::Target target) { return *m_workers[WorkerOf(target)]; }

    std::filesystem::path SelectedDocumentPath(std::optional<SRgb>* indicator = nullptr) const;
    // Stores `slot` as the selected game mode; false when the list refuses it.
    bool SelectSlot(int slot);
    // On every device's worker: the profile number into the device, then a mouse pad follows
    // it; once all are done the pages and lights follow on the user interface thread.
    void PostSwitch(int number, bool announce);
    // The channels one worker writes the profile number to (the mouse's: its cable, else its
    // linked receiver). On that worker.
    std::vector<CCommandChannel*> ChannelsOf(EWorker worker);
    void FollowProfile(EWorker worker);
    void OnProfileRead(int number);
    // Posts an apply of `kind` (keyboard or mouse); `then` runs on the user interface thread
    // once it has run (not when cancelled). False when the device is absent.
    bool PostApply(EKind kind, int slot = 0, bool all = true, std::function<void()> then = {});
    void ReportOutcome(const SApplyOutcome& outcome);

    CStorage& m_storage;
    const std::array<CQuorlineUSBDevice*, kKindCount> m_kinds;
    CCommandChannel& m_hub;
    const std::vector<CQuorlineUSBDevice*> m_objects;
    CLightingHub& m_lights;
    const UiPoster m_post;
    const SEvents m_events;
    std::function<int()> m_placedGameModes;
    // The special game mode's slot (5-8) while one is selected (user interface thread).
    std::optional<int> m_specialSlot;

    CSystemClock m_systemClock;
    // One per device worker that applies, so the keyboard and the mouse are written at once.
    CProfileApplier m_keyboardApplier{m_storage, m_systemClock};
    CProfileApplier m_mouseApplier{m_storage, m_systemClock};
    // Last: joined before the members their jobs use go.
    std::array<std::unique_ptr<CDeviceWorker>, kWorkerCount> m_workers;
};

}  // namespace orvex
