#include "app/game_mode_wiring.h"

#include "app/device_manager.h"
#include "platform/trace.h"
#include "ui/game_mode_bar.h"
#include "ui/main_wnd.h"

namespace orvex {

void ConnectGameModeBar(CGameModeBar& bar, CMainWnd& window, CDeviceManager& devices,
                        CStorage& storage, const IClock& clock) {
    bar.SetStore(storage, clock);
    // A profile button that lands on a slot without a game mode on the bar is ignored.
    devices.SetPlacedGameModes([&bar] { return bar.HardwareCount(); });
    QObject::connect(&bar, &CGameModeBar::Built, &devices, [&devices] { devices.ApplyAll(); });
    QObject::connect(&bar, &CGameModeBar::HardwareGameModeSelected, &devices,
                     [&devices](int slot) { devices.ActivateSlot(slot); });
    QObject::connect(&devices, &CDeviceManager::ProfileResynchronised, &bar, [&bar](int profile) {
        if (profile < bar.HardwareCount()) {
            bar.ShowSelected(profile);
        }
    });
    QObject::connect(&window, &CMainWnd::DevicePagesRefreshRequested, &devices,
                     [&devices] { devices.RefreshDevicePages(); });
    QObject::connect(&bar, &CGameModeBar::EditorRequested, &bar,
                     [](int index) { TraceF("game-mode editor asked for %d", index); });
}

}  // namespace orvex
