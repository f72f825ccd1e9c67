#pragma once
// A private virtual HID bus in a temporary directory with simulated devices on it, and the
// host backend that reaches it.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "hid/hid_backend.h"
#include "sim/sim_device.h"

namespace orvex::test {

class CSimBus {
  public:
    CSimBus() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orvex-bus-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_dir = pattern;
        }
        m_backend = hid::MakeVirtualBusBackend(m_dir.string());
    }
    ~CSimBus() {
        m_devices.clear();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    CSimBus(const CSimBus&) = delete;
    CSimBus& operator=(const CSimBus&) = delete;

    // Creates and plugs a device of the named model; the bus keeps it.
    sim::CSimDevice& Plug(std::string_view model) {
        auto device = sim::CSimDevice::Create(model);
        EXPECT_NE(device, nullptr) << model;
        EXPECT_TRUE(device->Plug(m_dir)) << model;
        m_devices.push_back(std::move(device));
        return *m_devices.back();
    }

    const std::filesystem::path& Dir() const { return m_dir; }
    std::shared_ptr<hid::IHidBackend> Backend() const { return m_backend; }

  private:
    std::filesystem::path m_dir;
    std::shared_ptr<hid::IHidBackend> m_backend;
    std::vector<std::unique_ptr<sim::CSimDevice>> m_devices;
};

}  // namespace orvex::test
