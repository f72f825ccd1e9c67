#pragma once
// The device settings window's host over the device manager: the shown game mode's document,
// the light preview on the devices' engines and the applies on the device workers.

#include <QObject>

#include "profiles/identifier.h"
#include "ui/device_settings/device_set_host.h"

namespace orvex {

class CDeviceManager;

class CDeviceSetHost : public QObject, public IDeviceSetHost {
    Q_OBJECT

  public:
    // `devices` and `storage` outlive the host.
    CDeviceSetHost(CDeviceManager& devices, CStorage& storage, QObject* parent = nullptr);

    CStorage& Storage() override { return m_storage; }
    std::filesystem::path EditedDocument() const override;
    void PreviewLight(int element, const SLightRecord& record,
                      std::vector<SLightFrame> frames) override;
    void ApplyEditedSettings(int element, std::function<void()> done) override;

  private:
    CDeviceManager& m_devices;
    CStorage& m_storage;
    CSystemClock m_clock;
};

}  // namespace orvex
