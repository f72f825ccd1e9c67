#include "app/device_set_host.h"

#include <QMetaObject>

#include "app/device_manager.h"
#include "gamemodes/game_mode_store.h"
#include "lighting/light_settings.h"
#include "settings/settings_common.h"

namespace orvex {

CDeviceSetHost::CDeviceSetHost(CDeviceManager& devices, CStorage& storage, QObject* parent)
    : QObject(parent), m_devices(devices), m_storage(storage) {}

std::filesystem::path CDeviceSetHost::EditedDocument() const {
    CGameModeStore store(m_storage, m_clock);
    if (!store.Load()) {
        return {};
    }
    return EditedGameMode(store, store.SelectedIndex(), true).document;
}

void CDeviceSetHost::PreviewLight(int element, const SLightRecord& record,
                                  std::vector<SLightFrame> frames) {
    // The engine takes the record at its next pass and its stream sends the frames from its
    // own thread: nothing here waits on a device.
    if (const auto kind = KindOfDocumentIndex(element)) {
        m_devices.Lighting().Rig(*kind).Preview(record, std::move(frames));
    }
}

void CDeviceSetHost::ApplyEditedSettings(int /*element*/, std::function<void()> done) {
    // The stored game modes into the keyboard and the mouse on their workers (macros, key
    // tables, records), and every device's lights loaded again from the documents.
    m_devices.ApplyAll();
    if (done) {
        QMetaObject::invokeMethod(this, std::move(done), Qt::QueuedConnection);
    }
}

}  // namespace orvex
