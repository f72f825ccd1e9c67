/*
 * Tests CCommandChannel against simulated devices on an in-process bus. It covers the exact bytes
 * of frames and how transfers are split into chunks by mode and block size. It checks the results
 * for status bytes, silence, and wrong or short replies, as well as the suspended and closed
 * states. It also checks how light frames share the channel with commands. Connect plugs a device
 * and replaces the channel; tests then inspect the frames the device recorded and the contents of
 * its memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>

#include "platform/trace.h"
#include "protocol/command_channel.h"
#include "sim/bus_endpoint.h"
#include "support/sim_bus.h"

namespace orvex {
namespace {

using sim::CSimDevice;
using sim::Fault;
using sim::Memory;
using test::CSimBus;

// Narrows each int to a byte, so frame contents can be written as plain numbers.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) {
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

// Chunk length and offset of every frame the device received.
std::vector<std::pair<int, int>> Chunks(const CSimDevice& device) {
    // Byte 4 of a frame is read as the chunk length, and bytes 5 and 6 as a little-endian offset;
    // for example, bytes 0x38 and 0x01 give 0x138 = 312.
    std::vector<std::pair<int, int>> out;
    for (const auto& f : device.Frames()) {
        out.emplace_back(f.bytes[4], f.bytes[5] | (f.bytes[6] << 8));
    }
    return out;
}

class CommandChannelTest : public ::testing::Test {
  protected:
    // Each call plugs another device on the same bus and replaces m_channel, so earlier devices
    // stay plugged but are no longer used. The sleep function is swapped for one that returns at
    // once, so the channel's waits cost no test time.
    CSimDevice& Connect(std::string_view model, int mode = 1) {
        CSimDevice& device = m_bus.Plug(model);
        m_channel = std::make_unique<CCommandChannel>(m_bus.Backend());
        m_channel->SetSleepFunction([](std::chrono::milliseconds) {});
        m_channel->SetIdentity(0, 0, kCommandUsage, kCommandUsagePage);
        m_channel->SetMode(mode);
        EXPECT_TRUE(m_channel->OpenTransport(device.CommandPath()));
        return device;
    }
    static constexpr uint16_t kCommandUsage = 0x92;
    static constexpr uint16_t kCommandUsagePage = 0xFF1C;

    CSimBus m_bus;
    std::unique_ptr<CCommandChannel> m_channel;
};

TEST_F(CommandChannelTest, BeginConfigFrameIsExactAndTraced) {
    CSimDevice& device = Connect("keyboard");
    CTraceCapture trace;
    EXPECT_EQ(m_channel->BeginConfig(), kResultOk);

    // Only bytes 0, 1 and 3 of the 64-byte frame are set; every other byte must be zero.
    const auto frames = device.Frames();
    ASSERT_EQ(frames.size(), 1u);
    std::vector<uint8_t> expected(64, 0);
    expected[0] = 0x04;
    expected[1] = 0x01;
    expected[3] = 0x01;
    EXPECT_EQ(frames[0].bytes, expected);
    EXPECT_EQ(device.BeginConfigCount(), 1u);

    // The simulator runs in this process and traces too; keep the host's lines.
    auto lines = trace.Lines();
    std::erase_if(lines, [](const std::string& l) { return l.starts_with("devsim:"); });
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "命令");
    EXPECT_EQ(lines[1],
              "04 01 00 01   00 00 00 00   00 00 00 00   00 00 00 00  00 00 00 00  00 00 00 00"
              "  00 00 00 00  00 00 00 00");
    EXPECT_EQ(lines[3], "返回");
    EXPECT_EQ(lines[4].substr(0, 11), "04 01 00 01");
}

// Mode 1 reads the 34-byte device info as one chunk. Mode 2 splits it into 24 bytes at offset 0
// and 10 bytes at offset 24.
TEST_F(CommandChannelTest, DeviceInfoIsChunkedByMode) {
    struct Case {
        int mode;
        std::vector<std::pair<int, int>> chunks;
    };
    for (const Case& c : {Case{1, {{34, 0}}}, Case{2, {{24, 0}, {10, 24}}}}) {
        SCOPED_TRACE(c.mode);
        CSimDevice& device = Connect(c.mode == 2 ? "receiver" : "mouse", c.mode);
        std::array<uint8_t, kDeviceInfoSize> info{};
        EXPECT_EQ(m_channel->ReadDeviceInfo(info), kResultOk);
        EXPECT_EQ(Chunks(device), c.chunks);
        EXPECT_EQ(std::vector<uint8_t>(info.begin(), info.end()), device.Read(Memory::DeviceInfo));
    }
    // A mouse that leaves the receiver for its cable is back to whole chunks and short waits.
    CSimDevice& device = Connect("mouse", 2);
    // Switching an open channel to mode 1 must leave slow mode and restore the full chunk size.
    m_channel->SetMode(1);
    EXPECT_FALSE(m_channel->IsSlowMode());
    EXPECT_EQ(m_channel->ChunkSize(), kMaxChunk);
    std::array<uint8_t, kDeviceInfoSize> info{};
    EXPECT_EQ(m_channel->ReadDeviceInfo(info), kResultOk);
    EXPECT_EQ(Chunks(device), (std::vector<std::pair<int, int>>{{34, 0}}));
}

// The 66 bytes at offset 256 are split into 56 + 10. The second chunk starts at 256 + 56 = 312,
// and each frame must pass the device's checksum check.
TEST_F(CommandChannelTest, WriteMemoryChunksAtBaseOffsetAndLandsInMemory) {
    CSimDevice& device = Connect("mouse");
    std::vector<uint8_t> record(66);
    for (size_t i = 0; i < record.size(); ++i) {
        record[i] = static_cast<uint8_t>(i * 3 + 1);
    }
    EXPECT_EQ(m_channel->WriteMemory(record, 256), kResultOk);
    EXPECT_EQ(Chunks(device), (std::vector<std::pair<int, int>>{{56, 256}, {10, 312}}));
    const auto frames = device.Frames();
    EXPECT_EQ(frames[0].bytes[5], 0x00);
    EXPECT_EQ(frames[0].bytes[6], 0x01);
    EXPECT_EQ(frames[1].bytes[5], 0x38);
    EXPECT_EQ(frames[1].bytes[6], 0x01);
    for (const auto& f : frames) {
        EXPECT_TRUE(f.checksumOk);
    }
    EXPECT_EQ(device.Read(Memory::Profile, 256, 66), record);
}

// The offset chooses where to read on the device, not where to store: record[0] must receive the
// byte at device offset 384.
TEST_F(CommandChannelTest, ReadMemoryWithBaseOffsetFillsTheDestinationFromItsStart) {
    CSimDevice& device = Connect("mouse");
    std::vector<uint8_t> pattern(128);
    for (size_t i = 0; i < pattern.size(); ++i) {
        pattern[i] = static_cast<uint8_t>(0xA0 ^ i);
    }
    ASSERT_TRUE(device.Write(Memory::Profile, 384, pattern));
    // 71 bytes: two chunks; the destination is exactly as long as the read.
    std::vector<uint8_t> record(71, 0xEE);
    EXPECT_EQ(m_channel->ReadMemory(record, 384), kResultOk);
    EXPECT_EQ(record, std::vector<uint8_t>(pattern.begin(), pattern.begin() + 71));
}

// 512 bytes take nine chunks of 56 (504 bytes) and a tenth chunk of 8 bytes at offset 504.
TEST_F(CommandChannelTest, KeyTableTransfersFollowTheBlockSize) {
    CSimDevice& device = Connect("keyboard");
    std::vector<uint8_t> table(512);
    EXPECT_EQ(m_channel->ReadKeyTable(table), kResultOk);
    auto chunks = Chunks(device);
    ASSERT_EQ(chunks.size(), 10u);
    EXPECT_EQ(chunks.back(), std::make_pair(8, 504));
    EXPECT_EQ(table, device.Read(Memory::KeyTable, 0, 512));

    // A block size above 512 is refused with 0 and the current size is kept; 378 is accepted and
    // reported with 1.
    EXPECT_EQ(m_channel->SetBlockSize(513), 0);
    EXPECT_EQ(m_channel->BlockSize(), 512);
    EXPECT_EQ(m_channel->SetBlockSize(378), 1);

    device.ClearFrames();
    std::vector<uint8_t> written(378, 0x5A);
    // Table index 1 is rejected before anything is sent. Index 0 writes the 378 bytes in 7 frames:
    // six of 56 and one of 42.
    EXPECT_EQ(m_channel->WriteKeyTable(written, 1), kResultBadTableIndex);
    EXPECT_EQ(device.FrameCount(), 0u);
    EXPECT_EQ(m_channel->WriteKeyTable(written, 0), kResultOk);
    EXPECT_EQ(device.Read(Memory::KeyTable, 0, 378), written);
    EXPECT_EQ(device.FrameCount(), 7u);
}

// A reply carrying an FE or FF status ends the transfer with the matching result code. The 150
// bytes would take three chunks (56 + 56 + 38).
TEST_F(CommandChannelTest, DeviceStatusEndsAChunkedWriteAtThatFrame) {
    struct Case {
        Fault fault;
        int result;
    };
    for (const Case& c :
         {Case{Fault::StatusFE, kResultStatusFE}, Case{Fault::StatusFF, kResultStatusFF}}) {
        CSimDevice& device = Connect("mouse");
        device.SetFault(c.fault, 6, 1, 1);  // the second WriteMemory frame fails
        std::vector<uint8_t> data(150, 0x11);
        EXPECT_EQ(m_channel->WriteMemory(data, 0), c.result);
        EXPECT_EQ(device.FrameCount(), 2u);  // the third chunk is never sent
    }
}

TEST_F(CommandChannelTest, SilentDeviceAndMismatchedRepliesAreNotSuccess) {
    CSimDevice& device = Connect("mouse");
    const std::vector<uint8_t> before = device.Read(Memory::Profile, 0, 8);

    // One silent reply to a read gives kResultNoReply and leaves the destination untouched.
    device.SetFault(Fault::Silent, 5, 1);
    std::vector<uint8_t> dest(8, 0xEE);
    EXPECT_EQ(m_channel->ReadMemory(dest, 0), kResultNoReply);
    EXPECT_EQ(dest, std::vector<uint8_t>(8, 0xEE));

    // A stray reply in front of the right one is absorbed by the second read.
    device.SetFault(Fault::StrayReply, 5, 1);
    EXPECT_EQ(m_channel->ReadMemory(dest, 0), kResultOk);
    EXPECT_EQ(dest, before);
}

// A read needs the data bytes in its reply, so a short reply must count as no answer and leave the
// destination unchanged. The retry after it reads the stored value 3.
TEST_F(CommandChannelTest, AReplyWithoutTheBytesAskedForIsNoAnswer) {
    CSimDevice& device = Connect("keyboard");
    ASSERT_TRUE(device.Write(Memory::Profile, 0, Bytes({3})));
    // A cut-off reply to a read: the active profile must not read as 0.
    std::array<uint8_t, 1> active = {0xAA};
    device.SetFault(Fault::ShortReply, 5, 1);
    EXPECT_EQ(m_channel->ReadMemory(active, 0), kResultNoReply);
    EXPECT_EQ(active[0], 0xAA);
    EXPECT_EQ(m_channel->ReadMemory(active, 0), kResultOk);
    EXPECT_EQ(active[0], 3);

    // Each of the other reading commands must fail the same way when its reply is cut short.
    std::array<uint8_t, kDeviceInfoSize> info{};
    device.SetFault(Fault::ShortReply, 3, 1);
    EXPECT_EQ(m_channel->ReadDeviceInfo(info), kResultNoReply);
    device.SetFault(Fault::ShortReply, 26, 1);
    EXPECT_EQ(m_channel->ReadPowerInfo(std::span(info).first(6), 0), kResultNoReply);
    device.SetFault(Fault::ShortReply, 170, 1);
    EXPECT_FALSE(m_channel->QueryLink());
    // A write needs the status only.
    device.SetFault(Fault::ShortReply, 6, 1);
    EXPECT_EQ(m_channel->WriteMemory(Bytes({4}), 0), kResultOk);
    EXPECT_EQ(device.ActiveProfile(), 4);
}

TEST_F(CommandChannelTest, SecondMismatchedReplyIsNoAnswer) {
    // A device that answers every request twice with the wrong command byte.
    sim::SInterfaceDescription desc;
    desc.path = R"(\\?\hid#vid_0000&pid_0000&mi_01&col04#liar#{x})";
    desc.usagePage = 0xFF1C;
    desc.usage = 0x92;
    desc.reportDescriptor =
        Bytes({0x06, 0x1C, 0xFF, 0x09, 0x92, 0xA1, 0x01, 0x85, 0x04, 0x15, 0x00, 0x26, 0xFF, 0x00,
               0x75, 0x08, 0x95, 0x3F, 0x09, 0x92, 0x81, 0x02, 0x09, 0x92, 0x91, 0x02, 0xC0});
    desc.inputReportLength = 64;
    desc.outputReportLength = 64;
    // The reply handler needs the endpoint in order to send, but the endpoint exists only after
    // construction. The handler therefore captures this pointer by reference, and it is set right
    // after.
    sim::CBusEndpoint* self = nullptr;
    sim::CBusEndpoint endpoint(
        "00-liar-col04", desc,
        [&self](sim::ConnectionId connection, std::span<const uint8_t> request, std::stop_token) {
            // Each reply echoes byte 3 of the request with its top bit flipped, so no reply ever
            // matches. Two are sent, one more than the StrayReply case above shows being absorbed.
            std::vector<uint8_t> reply(64, 0x77);
            reply[0] = 4;
            reply[3] = static_cast<uint8_t>(request[3] ^ 0x80);
            reply[7] = 0;
            self->Send(connection, reply);
            self->Send(connection, reply);
        });
    self = &endpoint;
    ASSERT_TRUE(endpoint.Plug(m_bus.Dir()));

    // This device is not plugged through Connect, so a separate channel opens it directly, with no
    // mode or sleep function set.
    CCommandChannel channel(m_bus.Backend());
    ASSERT_TRUE(channel.OpenTransport(desc.path));
    std::vector<uint8_t> dest(4, 0xEE);
    EXPECT_EQ(channel.ReadMemory(dest, 0), kResultNoReply);
    EXPECT_EQ(dest, std::vector<uint8_t>(4, 0xEE));
}

TEST_F(CommandChannelTest, QueryLinkFollowsTheReceiver) {
    // Normal mode keeps the time-out of the silent case at one second per read.
    CSimDevice& device = Connect("receiver");
    // A lost link is seen on the next query. A single silent reply fails only that query, and the
    // next one succeeds.
    EXPECT_TRUE(m_channel->QueryLink());
    device.SetLinked(false);
    EXPECT_FALSE(m_channel->QueryLink());
    device.SetLinked(true);
    device.SetFault(Fault::Silent, 170, 1);
    EXPECT_FALSE(m_channel->QueryLink());
    EXPECT_TRUE(m_channel->QueryLink());
}

// While suspended, each command below fails with kResultNoReply without sending any frame; only
// StartCalibration still goes out.
TEST_F(CommandChannelTest, SuspendedChannelSendsOnlyTheCalibrationStart) {
    CSimDevice& device = Connect("mouse");
    m_channel->SetSuspended(true);
    std::vector<uint8_t> buffer(64);
    EXPECT_EQ(m_channel->BeginConfig(), kResultNoReply);
    EXPECT_EQ(m_channel->EndConfig(), kResultNoReply);
    EXPECT_EQ(m_channel->ReadMemory(buffer, 0), kResultNoReply);
    EXPECT_EQ(m_channel->WriteMemory(buffer, 0), kResultNoReply);
    EXPECT_EQ(m_channel->ReadPowerInfo(std::span(buffer).first(5), 0), kResultNoReply);
    EXPECT_EQ(m_channel->SendLightFrames(buffer), kResultNoReply);
    EXPECT_FALSE(m_channel->QueryLink());
    EXPECT_EQ(device.FrameCount(), 0u);

    EXPECT_EQ(m_channel->StartCalibration(), kResultOk);
    const auto frames = device.Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes[0], 4);
    EXPECT_EQ(frames[0].bytes[3], 25);
    EXPECT_EQ(frames[0].bytes[1], 0);  // no checksum
    EXPECT_EQ(frames[0].bytes[2], 0);
}

// Six bytes of power info at offset 0 must arrive in a single chunk.
TEST_F(CommandChannelTest, PowerInfoReadsOneChunk) {
    CSimDevice& device = Connect("mousepad");
    const auto power = Bytes({55, 1, 0, 1, 2, 0});
    ASSERT_TRUE(device.Write(Memory::Power, 0, power));
    std::vector<uint8_t> dest(6);
    EXPECT_EQ(m_channel->ReadPowerInfo(dest, 0), kResultOk);
    EXPECT_EQ(dest, power);
    EXPECT_EQ(Chunks(device), (std::vector<std::pair<int, int>>{{6, 0}}));
}

// The 300 ms latency keeps BeginConfig running on the other thread. The loop waits until the
// channel reports busy, and also stops if the command has already finished.
TEST_F(CommandChannelTest, LightFramesAreDroppedWhileACommandRuns) {
    CSimDevice& device = Connect("keyboard");
    device.SetLatency(std::chrono::milliseconds(300));
    std::atomic<int> commandResult{99};
    std::jthread command([&] { commandResult = m_channel->BeginConfig(); });
    while (!m_channel->IsBusy() && commandResult == 99) {
        std::this_thread::yield();
    }
    CTraceCapture trace;
    std::vector<uint8_t> frame(396, 0x33);
    // SendLightFrames still returns success, but all 8 frames for the 396 bytes are dropped, and
    // each drop writes its own trace line.
    EXPECT_EQ(m_channel->SendLightFrames(frame), kResultOk);
    command.join();
    EXPECT_EQ(commandResult, kResultOk);
    EXPECT_EQ(device.LightFrameCount(), 0u);
    const auto lines = trace.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "放弃灯光数据"), 8);
}

// In mode 1 the 396 bytes go to the keyboard as 8 light frames and land in its light memory. In
// mode 2 nothing is sent, yet the call still reports success.
TEST_F(CommandChannelTest, LightFramesAreSentInNormalModeOnly) {
    std::vector<uint8_t> frame(396);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<uint8_t>(i);
    }
    CSimDevice& keyboard = Connect("keyboard");
    EXPECT_EQ(m_channel->SendLightFrames(frame), kResultOk);
    EXPECT_EQ(keyboard.LightFrameCount(), 8u);
    EXPECT_EQ(keyboard.Read(Memory::Light, 0, frame.size()), frame);

    CSimDevice& receiver = Connect("receiver", 2);
    EXPECT_EQ(m_channel->SendLightFrames(frame), kResultOk);
    EXPECT_EQ(receiver.LightFrameCount(), 0u);
}

TEST_F(CommandChannelTest, LightStreamAndCommandsShareTheChannel) {
    // Frames of a light stream may slip between a command's write and its read; every
    // command must still get its own answer.
    CSimDevice& device = Connect("mouse");
    std::vector<uint8_t> pattern(128);
    for (size_t i = 0; i < pattern.size(); ++i) {
        pattern[i] = static_cast<uint8_t>(i + 7);
    }
    ASSERT_TRUE(device.Write(Memory::Profile, 128, pattern));
    std::atomic<bool> done{false};
    // Sends light frames without pause until the reads finish. done is set before the jthread is
    // destroyed and joined, so the loop ends.
    std::jthread light([&] {
        std::vector<uint8_t> frame(60, 0x42);
        while (!done) {
            m_channel->SendLightFrames(frame);
        }
    });
    // Each 71-byte read takes two chunks, so light frames can fall between the chunks as well as
    // between a write and its read.
    for (int i = 0; i < 40; ++i) {
        std::vector<uint8_t> dest(71);
        ASSERT_EQ(m_channel->ReadMemory(dest, 128), kResultOk) << i;
        ASSERT_EQ(dest, std::vector<uint8_t>(pattern.begin(), pattern.begin() + 71)) << i;
    }
    done = true;
}

// After unplugging, sending fails and is reported as kResultWriteFailed. After CloseTransport,
// commands return kResultNoReply without trying to send.
TEST_F(CommandChannelTest, ClosedOrUnpluggedChannelFailsFast) {
    CSimDevice& device = Connect("mouse");
    device.Unplug();
    EXPECT_EQ(m_channel->StartCalibration(), kResultWriteFailed);
    std::vector<uint8_t> buffer(8);
    EXPECT_EQ(m_channel->WriteMemory(buffer, 0), kResultWriteFailed);

    m_channel->CloseTransport();
    EXPECT_FALSE(m_channel->IsOpen());
    EXPECT_EQ(m_channel->BeginConfig(), kResultNoReply);
    EXPECT_EQ(m_channel->StartCalibration(), kResultNoReply);
    EXPECT_EQ(m_channel->WriteMemory({}, 0), kResultOk);  // nothing to send
}

}  // namespace
}  // namespace orvex
