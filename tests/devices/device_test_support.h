#pragma once
// Shared by the device object tests: timers on a hand-driven clock, a page that records what
// it was told, a private storage, and the frames a simulated device received, reduced to
// command, chunk length and offset.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "devices/device_factory.h"
#include "devices/device_view.h"
#include "profiles/storage.h"
#include "sim/sim_device.h"
#include "support/manual_timer_host.h"
#include "support/sim_bus.h"
#include "support/sim_frames.h"

namespace orvex::test {

using namespace std::chrono_literals;

// A page that remembers what the device object told it.
class CRecordingView : public IDeviceView {
  public:
    void BindPageControls(std::string_view container, int keyCount, int ledCount) override {
        const std::lock_guard lock(m_lock);
        bound.push_back(std::string(container) + ":" + std::to_string(keyCount) + ":" +
                        std::to_string(ledCount));
    }
    void SetDpiLimits(int lowest, int highest) override {
        const std::lock_guard lock(m_lock);
        dpiLimits.emplace_back(lowest, highest);
    }
    void SetActiveDpiStage(int stage) override {
        const std::lock_guard lock(m_lock);
        activeStages.push_back(stage);
    }
    void ShowPower(const SPowerState& power) override {
        const std::lock_guard lock(m_lock);
        powers.push_back(power);
    }
    void RefreshPage() override {
        const std::lock_guard lock(m_lock);
        ++refreshes;
    }
    bool IsItemSelected() const override { return selected; }
    void RepaintItem() override {
        const std::lock_guard lock(m_lock);
        ++repaints;
    }
    void PaintLogo(const SLedColour& colour) override {
        const std::lock_guard lock(m_lock);
        logos.push_back(colour);
    }

    std::vector<std::string> bound;
    std::vector<std::pair<int, int>> dpiLimits;
    std::vector<int> activeStages;
    std::vector<SPowerState> powers;
    std::vector<SLedColour> logos;
    int refreshes = 0;
    int repaints = 0;
    bool selected = false;

  private:
    std::mutex m_lock;
};

// Command, chunk length and offset of one frame.
inline const SFrameHead kBegin{1, 0, 0};
inline const SFrameHead kEnd{2, 0, 0};
inline const SFrameHead kLink{170, 0, 0};

// A private data folder beside the shipped defaults, a simulated bus and device objects made
// by the factory and bound to a simulated device.
class CDeviceFixture : public ::testing::Test {
  protected:
    CDeviceFixture() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orvex-devices-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_dataDir = pattern;
        }
        m_storage = std::make_unique<CStorage>(CStoragePaths(m_dataDir, ORVEX_DEFAULT_DATA_DIR));
    }
    ~CDeviceFixture() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_dataDir, ignored);
    }

    template <typename T>
    std::unique_ptr<T> Make(int optionRow, int slotIndex, std::string documentName = {}) {
        auto device = CreateDeviceObject(
            optionRow, MakeSlotList().at(slotIndex),
            {*m_storage, m_bus.Backend(), std::move(documentName), &m_view, &m_timers});
        EXPECT_NE(device, nullptr);
        std::unique_ptr<T> typed(dynamic_cast<T*>(device.get()));
        EXPECT_NE(typed, nullptr);
        if (typed) {
            device.release();
        }
        return typed;
    }

    // Opens the object's command channel on the simulated device, as the arrival of catalogue
    // slot `slotIndex` does, and forgets the frames so far.
    void Connect(CQuorlineUSBDevice& object, sim::CSimDevice& device, int slotIndex) {
        DeviceInterfaceRow slot = MakeSlotList().at(slotIndex);
        slot.connected = 1;
        slot.path = device.CommandPath();
        ASSERT_TRUE(object.OpenCommandChannel(slot));
        object.CommandChannel().SetSleepFunction([](std::chrono::milliseconds) {});
        device.ClearFrames();
    }

    SDeviceObjectContext Context(std::string documentName = {}) {
        return {*m_storage, m_bus.Backend(), std::move(documentName), nullptr, nullptr};
    }

    // A profile document in the data folder made from the shipped template; returns its name.
    std::string WriteDocument(const std::function<void(Json::Value& document)>& edit) {
        Json::Value document = m_storage->Read(m_storage->Paths().DefaultsFile("DefaultGame.json"));
        edit(document);
        const std::string name = "2024_05_06_07_08_09_010";
        EXPECT_TRUE(m_storage->Write(m_storage->Paths().IdentifierFile(name, ".json"), document));
        return name;
    }

    std::filesystem::path m_dataDir;
    std::unique_ptr<CStorage> m_storage;
    CSimBus m_bus;
    CManualTimerHost m_timers;
    CRecordingView m_view;
};

}  // namespace orvex::test
