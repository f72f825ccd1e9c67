#pragma once
// Joins the main window's game-mode bar to the devices: building the bar writes every hardware
// game mode into the devices, choosing one switches them, and a profile button pressed on a
// device moves the bar's selection.

namespace orvex {

class CDeviceManager;
class CGameModeBar;
class CMainWnd;
class CStorage;
class IClock;

// `storage` and `clock` must outlive the bar. Does not build the bar.
void ConnectGameModeBar(CGameModeBar& bar, CMainWnd& window, CDeviceManager& devices,
                        CStorage& storage, const IClock& clock);

}  // namespace orvex
