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
#include "support/sim_bus.h"

namespace orvex::test {

using namespace std::chrono_literals;

// Timers that fire only when the test moves the clock.
class CManualTimerHost : public ITimerHost {
  public:
    void SetTimer(int id, std::chrono::milliseconds period, Callback callback) override {
        const std::lock_guard lock(m_lock);
        m_timers[id] = STimer{period, m_now + period, std::move(callback), ++m_generation};
    }
    void KillTimer(int id) override {
        const std::lock_guard lock(m_lock);
        m_timers.erase(id);
    }

    bool IsRunning(int id) const {
        const std::lock_guard lock(m_lock);
        return m_timers.count(id) != 0;
    }
    std::optional<std::chrono::milliseconds> Period(int id) const {
        const std::lock_guard lock(m_lock);
        const auto it = m_timers.find(id);
        return it == m_timers.end() ? std::nullopt : std::optional(it->second.period);
    }

    // Moves the clock forward and fires, in time order, every timer that comes due; a timer
    // repeats until it is killed.
    void Advance(std::chrono::milliseconds delta) {
        std::unique_lock lock(m_lock);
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
            lock.unlock();
            callback();
            lock.lock();
        }
        m_now = target;
    }

  private:
    struct STimer {
        std::chrono::milliseconds period;
        std::chrono::milliseconds due;
        Callback callback;
        uint64_t generation;
    };
    mutable std::mutex m_lock;
    std::map<int, STimer> m_timers;
    std::chrono::milliseconds m_now{0};
    uint64_t m_generation = 0;
};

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
struct SFrameHead {
    int command = 0;
    int length = 0;
    int offset = 0;
    bool operator==(const SFrameHead&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const SFrameHead& f) {
    return out << "{" << f.command << "," << f.length << "," << f.offset << "}";
}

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

// A chunked transfer as the channel sends it.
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
