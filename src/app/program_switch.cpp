/*
 * Follows the X display's active window and selects on the bar the game mode linked to the program
 * that owns it. The watcher reports on its own thread, and each report that has a window is queued
 * to this object's thread. There the game-mode records are loaded afresh on every activation and
 * searched for a link. A linked index at or past the hardware count is traced and ignored, and
 * GameModeSwitched is emitted only after the bar accepted the selection.
 */
#include "app/program_switch.h"

#include <QMetaObject>

#include "gamemodes/game_mode_store.h"
#include "platform/trace.h"
#include "ui/game_mode_bar.h"

namespace orvex {

CProgramSwitch::CProgramSwitch(CGameModeBar& bar, CStorage& storage, const IClock& clock,
                               QObject* parent)
    : QObject(parent), m_bar(bar), m_storage(storage), m_clock(clock) {}

CProgramSwitch::~CProgramSwitch() {
    // The watcher's thread is joined before anything it posts to goes.
    m_watcher.reset();
}

bool CProgramSwitch::Start(const char* display) {
    // Resetting first joins any earlier watcher's thread, so a second Start never leaves two
    // watchers reporting at once.
    m_watcher.reset();
    m_watcher = WatchX11ActiveWindow(
        [this](const SActiveWindow& active) {
            // A window id of 0 is skipped without queuing anything.
            if (active.window == 0) {
                return;
            }
            SProgramIdentity program{active.executable, active.applicationId};
            // Queued to the user interface thread; dropped once this object is gone.
            QMetaObject::invokeMethod(
                this, [this, program = std::move(program)] { OnProgramActivated(program); },
                Qt::QueuedConnection);
        },
        display);
    if (!m_watcher) {
        Trace("program switch: the active window cannot be followed here");
    }
    return m_watcher != nullptr;
}

int CProgramSwitch::OnProgramActivated(const SProgramIdentity& program) {
    if (program.executable.empty() && program.desktopId.empty()) {
        return -1;
    }
    CGameModeStore store(m_storage, m_clock);
    store.Load();
    const int index = FindLinkedGameMode(store.Records(), program);
    if (index < 0) {
        return -1;
    }
    if (index >= store.HardwareCount()) {
        TraceF("program switch: %s is linked to a game mode outside the devices",
               program.executable.c_str());
        return -1;
    }
    if (!m_bar.SelectGameMode(index)) {
        return -1;
    }
    TraceF("program switch: %s selects game mode %d", program.executable.c_str(), index);
    emit GameModeSwitched(index);
    return index;
}

}  // namespace orvex
