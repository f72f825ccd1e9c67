/*
 * Answers the session-bus application interface from the device manager and the stored game-mode
 * list. Each game-mode query builds a new CGameModeStore from storage and clock, so it reads what
 * is stored at that moment rather than a cached copy. Selecting a game mode stores the selection,
 * emits GameModeChosen for the bar, switches the devices to the slot and then announces the new
 * active mode. ConnectBusBridge wires these signals between the bar, the bus service and the
 * device manager.
 */
#include "app/bus_bridge.h"

#include <QFileInfo>

#include "app/device_manager.h"
#include "gamemodes/game_mode_store.h"
#include "platform/trace.h"
#include "ui/game_mode_bar.h"

namespace orvex {
namespace {

// Passes the string's explicit length, so the text is converted from its size rather than read up
// to a terminating zero.
QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The folder as the other side will name it, so that a script can tell whether it speaks of
// the same devices.
QString CanonicalFolder(const QString& folder) {
    if (folder.isEmpty()) {
        return folder;
    }
    // canonicalFilePath resolves links but gives an empty string when the path does not exist; the
    // unresolved absolute path is used then.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(folder).absoluteFilePath() : canonical;
}

}  // namespace

CBusBridge::CBusBridge(CDeviceManager& devices, CStorage& storage, const IClock& clock,
                       const QString& hidBus, QObject* parent)
    : QObject(parent),
      m_devices(devices),
      m_storage(storage),
      m_clock(clock),
      m_hidBus(CanonicalFolder(hidBus)) {}

BusDeviceList CBusBridge::Devices() const {
    BusDeviceList devices;
    const std::vector<DeviceInterfaceRow>& rows = m_devices.Interfaces();
    // The reported slot is the row's index in the manager's list, so skipped rows leave gaps: with
    // rows 0 and 2 connected, the devices are slots 0 and 2.
    for (size_t slot = 0; slot < rows.size(); ++slot) {
        const DeviceInterfaceRow& row = rows[slot];
        if (row.connected == 0) {
            continue;
        }
        devices.push_back(SBusDevice{static_cast<int>(slot), row.type, row.role, row.vendorId,
                                     row.productId, Utf8(row.path)});
    }
    return devices;
}

std::optional<SBusGameMode> CBusBridge::ActiveGameMode() const {
    CGameModeStore store(m_storage, m_clock);
    if (!store.Load()) {
        return std::nullopt;
    }
    // Special records are selected by indices from kFirstSpecialSlot on; hardware records use 0 up
    // to HardwareCount.
    store.LoadSpecial();
    const int selected = store.SelectedIndex();
    const SGameModeRecord* record = nullptr;
    // Example: selected 1 with three hardware records gives Records()[1]; kFirstSpecialSlot + 2
    // gives SpecialRecords()[2] if it exists; a negative index or one in the gap between the
    // ranges gives none.
    if (selected >= 0 && selected < store.HardwareCount()) {
        record = &store.Records()[static_cast<size_t>(selected)];
    } else if (selected >= kFirstSpecialSlot) {
        const size_t number = static_cast<size_t>(selected - kFirstSpecialSlot);
        if (number < store.SpecialRecords().size()) {
            record = &store.SpecialRecords()[number];
        }
    }
    if (record == nullptr) {
        return std::nullopt;
    }
    return SBusGameMode{selected, Utf8(record->name), Utf8(record->uuid)};
}

EBusSelect CBusBridge::SelectGameMode(const QString& name) {
    CGameModeStore store(m_storage, m_clock);
    if (!store.Load()) {
        return EBusSelect::Failed;
    }
    const QByteArray utf8 = name.toUtf8();
    const int index = store.FindByName(std::string_view(utf8.constData(), size_t(utf8.size())));
    if (index < 0) {
        return EBusSelect::NoSuchGameMode;
    }
    // A name found only among the special records cannot be chosen through the bus.
    if (index >= store.HardwareCount()) {
        return EBusSelect::NotHardware;
    }
    if (store.Select(index) != EGameModeResult::Ok) {
        return EBusSelect::Failed;
    }
    // As a click on the bar: the bar shows it, then the devices switch to its slot.
    emit GameModeChosen(index);
    // Order as a click on the bar: the bar is told first, then the devices switch, then the stored
    // selection is read back and announced.
    m_devices.ActivateSlot(index);
    ReportActiveGameMode();
    return EBusSelect::Selected;
}

bool CBusBridge::HasLightControl() const {
    return m_devices.HasLightControl();
}

void CBusBridge::ReportActiveGameMode() {
    // Nothing is emitted when the store cannot be loaded or the selection names no record.
    if (const std::optional<SBusGameMode> active = ActiveGameMode()) {
        emit ActiveGameModeChanged(active->slot, active->name);
    }
}

void ConnectBusBridge(CDBusService& service, CBusBridge& bridge, CGameModeBar& bar,
                      CDeviceManager& devices) {
    service.SetApplication(&bridge);
    QObject::connect(&service, &CDBusService::LightControlRequested, &devices,
                     [&devices](bool control) { devices.SetLightControl(control); });
    // The bar reads the list again first: a script may have changed it since the bar was built,
    // and the bar writes its whole list back when it stores a selection.
    QObject::connect(&bridge, &CBusBridge::GameModeChosen, &bar, [&bar](int slot) {
        bar.Reload();
        bar.ShowSelected(slot);
    });
    QObject::connect(&bridge, &CBusBridge::ActiveGameModeChanged, &service,
                     &CDBusService::AnnounceGameMode);
    // Bar clicks and profile-button resynchronisation end in the same report, so the bus learns of
    // changes it did not make.
    QObject::connect(&bar, &CGameModeBar::HardwareGameModeSelected, &bridge,
                     &CBusBridge::ReportActiveGameMode);
    QObject::connect(&devices, &CDeviceManager::ProfileResynchronised, &bridge,
                     &CBusBridge::ReportActiveGameMode);
}

}  // namespace orvex
