// Feeds arbitrary reply frames to every command of the channel. Each write is answered with
// the next slice of the input (any length, any content); an exhausted input is a silent
// device.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "protocol/command_channel.h"

namespace {

using namespace orvex;

// A HID connection whose reads replay the fuzz input. Every write succeeds in full and is ignored.
// Each read takes one length byte and then up to that many reply bytes, so the input encodes the
// whole sequence of device replies.
class CReplayConnection : public hid::IHidConnection {
  public:
    // The input is copied into m_data. The attributes and the fixed descriptor present a device
    // that has the command collection.
    CReplayConnection(const uint8_t* data, size_t size) : m_data(data, data + size) {
        m_info.attributes = {0, 0, 1};
        // Command collection: page 0xFF1C usage 0x92, report id 4, 63 bytes each way.
        m_info.reportDescriptor = {0x06, 0x1C, 0xFF, 0x09, 0x92, 0xA1, 0x01, 0x85, 0x04,
                                   0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x3F,
                                   0x09, 0x92, 0x81, 0x02, 0x09, 0x92, 0x91, 0x02, 0xC0};
    }
    const hid::InterfaceInfo& Info() const override { return m_info; }

    bool Read(uint8_t* buffer, size_t length, int, size_t* transferred) override {
        // Reads are serialised under m_lock so that m_position advances consistently.
        std::lock_guard lock(m_lock);
        if (transferred != nullptr) {
            *transferred = 0;
        }
        // Once the input is used up, every read fails, which is how a silent device looks.
        if (m_position >= m_data.size()) {
            return false;
        }
        // The first byte of each slice says how long the reply is.
        const size_t want = m_data[m_position++];
        // The copy is limited by the length byte, the bytes left and the caller's buffer. Length
        // byte 200 with 10 bytes left and a 64-byte buffer copies 10. Length 100 with plenty left
        // copies 64, and the rest of that slice is then read as the next length byte.
        const size_t n = std::min({want, m_data.size() - m_position, length});
        std::memcpy(buffer, m_data.data() + m_position, n);
        m_position += n;
        if (transferred != nullptr) {
            *transferred = n;
        }
        return true;
    }
    // Writes report every byte as sent, so each command reaches its read phase.
    bool Write(const uint8_t*, size_t length, int, size_t* transferred) override {
        if (transferred != nullptr) {
            *transferred = length;
        }
        return true;
    }
    void Abort() override {}

  private:
    hid::InterfaceInfo m_info;
    std::vector<uint8_t> m_data;
    size_t m_position = 0;
    std::mutex m_lock;
};

// Lists one path and opens a fresh replay of the same bytes on every Open, so reopening starts
// again from the first reply.
class CReplayBackend : public hid::IHidBackend {
  public:
    CReplayBackend(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Enumerate(std::vector<std::string>& paths) override {
        paths = {"replay"};
        return true;
    }
    std::unique_ptr<hid::IHidConnection> Open(const std::string&,
                                              const hid::OpenOptions&) override {
        return std::make_unique<CReplayConnection>(m_data, m_size);
    }
    bool Exists(const std::string&) override { return true; }

  private:
    // Borrowed from the fuzz input, so it is valid only during one LLVMFuzzerTestOneInput call.
    const uint8_t* m_data;
    size_t m_size;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    // The low bit of the first byte chooses channel mode 2. The replies start after that byte.
    const bool slow = (data[0] & 1) != 0;
    auto backend = std::make_shared<CReplayBackend>(data + 1, size - 1);
    CCommandChannel channel(backend);
    // Any wait the channel asks for returns at once, so runs spend no time sleeping.
    channel.SetSleepFunction([](std::chrono::milliseconds) {});
    if (slow) {
        channel.SetMode(2);
    }
    if (!channel.OpenTransport("replay")) {
        return 0;
    }
    // The 512- and 7-byte buffers give the commands both roomy and too-small destinations.
    std::array<uint8_t, 512> buffer{};
    std::array<uint8_t, 7> small{};
    // The commands run between BeginConfig and EndConfig with their results ignored. Only crashes
    // and out-of-bounds access matter.
    channel.BeginConfig();
    channel.ReadDeviceInfo(small);
    channel.ReadMemory(std::span(buffer).first(71), 256);
    channel.ReadMemory(small, 0xFFF0);
    channel.WriteMemory(std::span(buffer).first(66), 128);
    channel.SetBlockSize(378);
    channel.ReadKeyTable(small);
    channel.ReadKeyTable(buffer);
    channel.WriteKeyTable(buffer, 0);
    channel.SendLightFrames(std::span(buffer).first(396));
    channel.WriteMacroData(std::span(buffer).first(200));
    channel.ReadPowerInfo(small, 0);
    channel.QueryLink();
    channel.StartCalibration();
    channel.EndConfig();
    return 0;
}
