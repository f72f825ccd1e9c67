/*
 * Creates a private temporary folder for the simulated devices and plugs the requested models into
 * it. On destruction it unplugs them before removing the folder.
 */
#include "app/simulated_bus.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/trace.h"
#include "sim/sim_device.h"

namespace orvex {

CSimulatedBus::CSimulatedBus() {
    std::error_code ec;
    // mkdtemp replaces the trailing XXXXXX in place, so the string's buffer becomes the folder's
    // path; on any failure m_dir stays empty and Plug returns false.
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "orvex-bus-XXXXXX").string();
    if (!ec && ::mkdtemp(pattern.data()) != nullptr) {
        m_dir = pattern;
    }
}

CSimulatedBus::~CSimulatedBus() {
    // Unplug before the folder goes, so that no socket is left behind.
    m_devices.clear();
    if (!m_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
}

bool CSimulatedBus::Plug(std::span<const std::string_view> models) {
    if (m_dir.empty()) {
        return false;
    }
    bool all = true;
    for (const std::string_view model : models) {
        auto device = sim::CSimDevice::Create(model);
        if (device == nullptr || !device->Plug(m_dir)) {
            TraceF("simulated %.*s not plugged", static_cast<int>(model.size()), model.data());
            all = false;
            continue;
        }
        m_devices.push_back(std::move(device));
    }
    return all;
}

}  // namespace orvex
