#pragma once
// The demo's devices: a private virtual HID bus in a temporary folder with simulated devices
// plugged in, removed again when the object goes.

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace orvex::sim {
class CSimDevice;
}

namespace orvex {

// Devices without USB ids are told apart only by the order in which they are found, so the
// set plugs one device per main-window slot in catalogue order (keyboard, wired mouse,
// receiver, mouse pad) before the models with ids of their own.
inline constexpr std::string_view kDemoModels[] = {"keyboard", "mouse", "receiver",
                                                   "mousepad", "rx520", "rx500"};

class CSimulatedBus {
  public:
    CSimulatedBus();
    ~CSimulatedBus();
    CSimulatedBus(const CSimulatedBus&) = delete;
    CSimulatedBus& operator=(const CSimulatedBus&) = delete;

    // Whether the temporary folder exists.
    bool IsReady() const { return !m_dir.empty(); }
    const std::filesystem::path& Dir() const { return m_dir; }

    // Plugs one device per model name, in order; false when a name is unknown or a plug fails
    // (the others stay plugged).
    bool Plug(std::span<const std::string_view> models);
    size_t DeviceCount() const { return m_devices.size(); }

  private:
    std::filesystem::path m_dir;
    std::vector<std::unique_ptr<sim::CSimDevice>> m_devices;
};

}  // namespace orvex
