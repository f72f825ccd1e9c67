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
#include "support/sim_bus.h"

namespace orvex::test {

using namespace std::chrono_literals;

// Timers that fire only when the test moves the clock; a timer repeats until killed.
class CManualTimers : public ITimerHost {
  public:
    void SetTimer(int id, std::chrono::milliseconds period, Callback callback) override {
        m_timers[id] = {period, m_now + period, std::move(callback)};
    }
    void KillTimer(int id) override { m_timers.erase(id); }
    bool IsRunning(int id) const { return m_timers.count(id) != 0; }

    void Advance(std::chrono::milliseconds delta) {
        const auto target = m_now + delta;
        for (;;) {
            auto next = m_timers.end();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
                if (it->second.due <= target &&
                    (next == m_timers.end() || it->second.due < next->second.due)) {
                    next = it;
                }
            }
            if (next == m_timers.end()) {
                break;
            }
            m_now = next->second.due;
            next->second.due += next->second.period;
            const Callback callback = next->second.callback;
            callback();
        }
        m_now = target;
    }

  private:
    struct STimer {
        std::chrono::milliseconds period;
        std::chrono::milliseconds due;
        Callback callback;
    };
    std::map<int, STimer> m_timers;
    std::chrono::milliseconds m_now{0};
};

struct SFrameHead {
    int command = 0;
    int length = 0;
    int offset = 0;
    bool operator==(const SFrameHead&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const SFrameHead& f) {
    return out << "{" << f.command << "," << f.length << "," << f.offset << "}";
}

inline constexpr int kReadMemory = 5;
inline constexpr int kWriteMemory = 6;
inline constexpr int kQueryLink = 170;

inline std::vector<SFrameHead> Heads(const sim::CSimDevice& device) {
    std::vector<SFrameHead> heads;
    for (const auto& frame : device.Frames()) {
        EXPECT_TRUE(frame.checksumOk);
        heads.push_back({frame.bytes[3], frame.bytes[4], frame.bytes[5] | (frame.bytes[6] << 8)});
    }
    return heads;
}

// The payload bytes of every frame of `command`, joined in order.
inline std::vector<uint8_t> Payload(const sim::CSimDevice& device, int command) {
    std::vector<uint8_t> bytes;
    for (const auto& frame : device.Frames()) {
        if (frame.bytes[3] == command) {
            bytes.insert(bytes.end(), frame.bytes.begin() + 8,
                         frame.bytes.begin() + 8 + frame.bytes[4]);
        }
    }
    return bytes;
}

// The frames of a chunked write of `length` bytes at `base`.
inline std::vector<SFrameHead> Chunked(int command, int length, int base, int chunk = 56) {
    std::vector<SFrameHead> heads;
    for (int position = 0; position < length; position += chunk) {
        heads.push_back({command, std::min(chunk, length - position), base + position});
    }
    return heads;
}

inline std::vector<SFrameHead> Join(std::initializer_list<std::vector<SFrameHead>> parts) {
    std::vector<SFrameHead> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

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
    CManualTimers m_timers;
};

}  // namespace orvex::test
