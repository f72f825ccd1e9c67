#pragma once
// CBusBridge: what the application answers on the session bus (platform/qt/dbus_service.h).
// The devices are the device manager's connection slots; the active game mode is the stored
// selection, and choosing one goes the way a click on the game-mode bar goes, so that the
// window shows what a script chose.

#include <QObject>
#include <QString>

#include "platform/qt/dbus_service.h"

namespace orvex {

class CDBusService;
class CDeviceManager;
class CGameModeBar;
class CStorage;
class IClock;

class CBusBridge : public QObject, public IBusApplication {
    Q_OBJECT

  public:
    // `hidBus`: the virtual HID bus folder the manager's devices are on, empty for hidraw.
    // Everything given must outlive the bridge.
    CBusBridge(CDeviceManager& devices, CStorage& storage, const IClock& clock,
               const QString& hidBus, QObject* parent = nullptr);

    BusDeviceList Devices() const override;
    QString HidBus() const override { return m_hidBus; }
    std::optional<SBusGameMode> ActiveGameMode() const override;
    EBusSelect SelectGameMode(const QString& name) override;
    bool HasLightControl() const override;

  signals:
    // A game mode was chosen through the bus (its hardware slot): the bar shows it.
    void GameModeChosen(int slot);
    // The active game mode changed, whoever changed it.
    void ActiveGameModeChanged(int slot, const QString& name);

  public slots:
    // Reads the active game mode and reports it through ActiveGameModeChanged.
    void ReportActiveGameMode();

  private:
    CDeviceManager& m_devices;
    CStorage& m_storage;
    const IClock& m_clock;
    const QString m_hidBus;
};

// Answers the bus through `bridge` and keeps the bar and the bus in step: a game mode chosen
// through the bus is shown on the bar, every change of the active game mode (bar, bus or a
// profile button) is announced on the bus, and a light-control answer reaches the devices.
void ConnectBusBridge(CDBusService& service, CBusBridge& bridge, CGameModeBar& bar,
                      CDeviceManager& devices);

}  // namespace orvex
