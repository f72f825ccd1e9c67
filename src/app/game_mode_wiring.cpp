/*
 * Connects the game-mode bar, the main window and the device manager with Qt connections. When the
 * bar finishes a build, the devices apply everything. A hardware selection on the bar activates
 * that slot, and a profile resync on a device moves the bar's highlight. An editor request runs a
 * modal game-mode editor, and saving in it rebuilds the bar. Every lambda captures by reference,
 * so the bar, window, devices, storage and clock must outlive these connections.
 */
#include "app/game_mode_wiring.h"

#include "app/device_manager.h"
#include "platform/trace.h"
#include "ui/game_mode_bar.h"
#include "ui/game_mode_editor.h"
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
        // A profile at or past the bar's hardware count has no button to show; with 3 hardware
        // modes, profile 3 is dropped.
        if (profile < bar.HardwareCount()) {
            bar.ShowSelected(profile);
        }
    });
    QObject::connect(&window, &CMainWnd::DevicePagesRefreshRequested, &devices,
                     [&devices] { devices.RefreshDevicePages(); });
    QObject::connect(&bar, &CGameModeBar::EditorRequested, &bar,
                     [&bar, &window, &storage, &clock](int index, bool placing) {
                         // The editor lives on this lambda's stack; Exec below blocks until it
                         // closes, and the close connection made with it as context ends when it
                         // is destroyed.
                         CGMEditWnd editor(window.Skin(), storage, clock, &window);
                         editor.SetDpi(window.Dpi());
                         QObject::connect(&window, &CMainWnd::SecondaryWindowsCloseRequested,
                                          &editor, [&editor] { editor.Close(0); });
                         const auto mode =
                             index < 0 ? CGMEditWnd::EMode::Add : CGMEditWnd::EMode::Edit;
                         // A failed load or open only traces, and the bar is left as it was.
                         if (!editor.IsLoaded() || !editor.Open(mode, index, placing)) {
                             TraceF("game-mode editor not opened for %d", index);
                             return;
                         }
                         // Saved: the bar shows the list again and the devices take it.
                         if (editor.Exec() == 1) {
                             bar.Build();
                         }
                     });
}

}  // namespace orvex
