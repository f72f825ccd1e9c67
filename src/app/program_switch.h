#pragma once
// Switching game modes by program: when the window of a program linked to a hardware game mode
// becomes active, that game mode becomes the selected one, as if it had been clicked on the
// bar (the devices switch to its slot). The active window comes from the desktop's watcher on
// its own thread and is handled on the user interface thread.

#include <QObject>
#include <functional>
#include <memory>

#include "gamemodes/program_link.h"
#include "platform/desktop/active_window.h"

namespace orvex {

class CGameModeBar;
class CStorage;
class IClock;

class CProgramSwitch : public QObject {
    Q_OBJECT

  public:
    // `storage`, `clock` and `bar` must outlive this object.
    CProgramSwitch(CGameModeBar& bar, CStorage& storage, const IClock& clock,
                   QObject* parent = nullptr);
    ~CProgramSwitch() override;

    // Starts following the X display's active window (null: DISPLAY); false when it cannot.
    bool Start(const char* display = nullptr);
    bool IsRunning() const { return m_watcher != nullptr; }

    // A window of `program` became active (user interface thread): the game mode linked to it
    // is selected when it is a hardware one. The index selected, or -1.
    int OnProgramActivated(const SProgramIdentity& program);

  signals:
    // A linked program's window became active and its game mode was selected.
    void GameModeSwitched(int index);

  private:
    CGameModeBar& m_bar;
    CStorage& m_storage;
    const IClock& m_clock;
    std::unique_ptr<IActiveWindowWatcher> m_watcher;
};

}  // namespace orvex
