#pragma once
// Shared by the settings page tests: timers on a hand-driven clock, a private data folder
// with one game-mode document, a simulated bus, and the frames a device received.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "devices/device_view.h"
#include "profiles/profile_document.h"
#include "profiles/storage.h"
#include "protocol/command_channel.h"
#include "sim/sim_device.h"
#include "support/manual_timer_host.h"
#include "support/sim_bus.h"
#include "support/sim_frames.h"

namespace orvex::test {

using namespace std::chrono_literals;

inline constexpr int kReadMemory = 5;
inline constexpr int kWriteMemory = 6;
inline constexpr int kQueryLink = 170;

// A private data folder holding one game-mode document made from the shipped template, and
// a simulated bus.
class CSettingsFixture : public ::testing::Test {
  protected:
    static constexpr const char* kGameMode = "2024_05_06_07_08_09_010";

    CSettingsFixture() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orvex-settings-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_dataDir = pattern;
        }
        m_storage = std::make_unique<CStorage>(CStoragePaths(m_dataDir, ORVEX_DEFAULT_DATA_DIR));
        WriteDocument([](Json::Value&) {});
    }
    ~CSettingsFixture() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_dataDir, ignored);
    }

    std::filesystem::path DocumentPath() const {
        return m_storage->Paths().IdentifierFile(kGameMode, ".json");
    }
    void WriteDocument(const std::function<void(Json::Value&)>& edit) {
        Json::Value document = m_storage->Read(m_storage->Paths().DefaultsFile(kDefaultGameFile));
        edit(document);
        ASSERT_TRUE(m_storage->Write(DocumentPath(), document));
    }
    Json::Value Document() const { return m_storage->Read(DocumentPath()); }

    // A command channel on a simulated device, as the main window opens it.
    std::unique_ptr<CCommandChannel> Open(sim::CSimDevice& device, bool receiver = false) {
        auto channel = std::make_unique<CCommandChannel>(m_bus.Backend());
        channel->SetSleepFunction([](std::chrono::milliseconds) {});
        channel->SetIdentity(0, 0, 0x92, 0xFF1C);
        channel->SetMode(receiver ? 2 : 1);
        EXPECT_TRUE(channel->OpenTransport(device.CommandPath()));
        return channel;
    }

    std::filesystem::path m_dataDir;
    std::unique_ptr<CStorage> m_storage;
    CSimBus m_bus;
    CManualTimerHost m_timers;
};

}  // namespace orvex::test
