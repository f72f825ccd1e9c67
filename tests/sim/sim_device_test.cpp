/*
 * Tests the simulated device, a catalogue model that plugs into a bus directory as a command
 * interface and an event interface. The command interface answers 64-byte frames built by
 * MakeRequest: report id at byte 0, checksum at bytes 1–2, command at 3, length at 4,
 * little-endian offset at 5–6, reply status at 7 and payload from 8. The fixture plugs one model
 * and connects a raw client to its command socket. Chunked helpers and whole-memory snapshots then
 * compare what crossed the socket with what Read sees directly. The cases cover memory bounds,
 * armed faults, latency, unplugging, the receiver's link, the interface description files, the
 * memory dump, the frame log and the light file.
 */
#include "sim/sim_device.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <json/json.h>

#include "sim_test_support.h"

namespace orvex::sim::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SimDeviceTest : public ::testing::Test {
  protected:
    // Assigning device destroys any earlier one. Tests that switch models close host first so it
    // can connect again.
    CSimDevice& PlugModel(std::string_view model) {
        device = CSimDevice::Create(model);
        EXPECT_NE(device, nullptr) << model;
        EXPECT_TRUE(device->Plug(bus.Path()));
        EXPECT_TRUE(host.Connect(device->CommandSocket()));
        return *device;
    }

    // A missing reply becomes an empty buffer, so a later at() throws and the test fails instead
    // of reading stale bytes.
    Bytes Exchange(const Frame& request) {
        auto reply = host.Exchange(request);
        EXPECT_TRUE(reply.has_value()) << "no reply to command " << int(request[3]);
        return reply.value_or(Bytes{});
    }

    // A chunked write as a host makes it, in the chunks the model takes; every chunk must
    // succeed.
    void WriteChunked(Command command, uint16_t base, const Bytes& data) {
        // Chunks follow the model's own limit. For example, 66 bytes at offset 256 with a 56-byte
        // limit go as 56 bytes at 256 and then 10 at 312.
        const size_t chunk = device->Model().maxChunk;
        for (size_t pos = 0; pos < data.size(); pos += chunk) {
            const size_t length = std::min(chunk, data.size() - pos);
            const Bytes reply = Exchange(MakeRequest(command, static_cast<uint8_t>(length),
                                                     static_cast<uint16_t>(base + pos),
                                                     std::span(data).subspan(pos, length)));
            // An ASSERT here returns from this helper only. A failed chunk stops the remaining
            // chunks, but the calling test carries on.
            ASSERT_EQ(reply.size(), kCommandReportLength);
            ASSERT_EQ(reply[7], kStatusOk) << "chunk at " << pos;
        }
    }

    Bytes ReadChunked(Command command, uint16_t base, size_t size) {
        Bytes out;
        // Reads step by kMaxChunk whatever the model's maxChunk is.
        for (size_t pos = 0; pos < size; pos += kMaxChunk) {
            const size_t length = std::min(kMaxChunk, size - pos);
            const Bytes reply = Exchange(MakeRequest(command, static_cast<uint8_t>(length),
                                                     static_cast<uint16_t>(base + pos)));
            EXPECT_EQ(reply.size(), kCommandReportLength);
            EXPECT_EQ(reply.at(7), kStatusOk) << "chunk at " << pos;
            const Bytes chunk = Payload(reply, length);
            out.insert(out.end(), chunk.begin(), chunk.end());
        }
        return out;
    }

    // Every memory, to show that a refused request changed nothing.
    std::vector<Bytes> Snapshot() const {
        std::vector<Bytes> all;
        for (Memory m : {Memory::DeviceInfo, Memory::KeyTable, Memory::Profile, Memory::Power,
                         Memory::Macro, Memory::Light}) {
            all.push_back(device->Read(m));
        }
        return all;
    }

    CTempBus bus;
    std::unique_ptr<CSimDevice> device;
    CRawClient host;
};

TEST_F(SimDeviceTest, BeginConfigReplyIsExactAndCounted) {
    PlugModel("keyboard");
    // A BeginConfig request has report id 4 and command 1. Its checksum, 0x0001 in bytes 1–2, is
    // the command byte alone.
    Frame expected{};
    expected[0] = 0x04;
    expected[1] = 0x01;  // checksum: the command byte alone
    expected[3] = 0x01;
    const Frame request = MakeRequest(Command::BeginConfig);
    ASSERT_EQ(request, expected);

    // The reply to BeginConfig is byte for byte the request itself.
    EXPECT_EQ(Exchange(request), Bytes(expected.begin(), expected.end()));
    Exchange(MakeRequest(Command::EndConfig));

    EXPECT_EQ(device->BeginConfigCount(), 1u);
    EXPECT_EQ(device->EndConfigCount(), 1u);
    const auto frames = device->Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].bytes, Bytes(expected.begin(), expected.end()));
    EXPECT_TRUE(frames[0].checksumOk);
}

TEST_F(SimDeviceTest, FrameLogFlagsWrongChecksumButStillAnswers) {
    PlugModel("mouse");
    Frame request = MakeRequest(Command::BeginConfig);
    request[1] = 0;  // as a frame without checksum is sent
    EXPECT_EQ(Exchange(request).at(7), kStatusOk);
    // This frame is built by hand with a zero checksum as well. Command StartCalibration is echoed
    // as 25, and it is still answered OK.
    Frame calibration{};
    calibration[0] = kCommandReportId;
    calibration[3] = static_cast<uint8_t>(Command::StartCalibration);
    const Bytes reply = Exchange(calibration);
    EXPECT_EQ(reply.at(3), 25);
    EXPECT_EQ(reply.at(7), kStatusOk);

    const auto frames = device->Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_FALSE(frames[0].checksumOk);
    EXPECT_FALSE(frames[1].checksumOk);
    // The device's own replies always carry a correct checksum.
    EXPECT_EQ(reply[1] | (reply[2] << 8), FrameChecksum(reply));
}

TEST_F(SimDeviceTest, DeviceInfoReadsWholeOrInChunks) {
    PlugModel("mouse");
    // The 34-byte whole read must equal 24 bytes from offset 0 plus 10 from offset 24.
    const Bytes whole = Payload(Exchange(MakeRequest(Command::ReadDeviceInfo, 34, 0)), 34);
    Bytes chunked = Payload(Exchange(MakeRequest(Command::ReadDeviceInfo, 24, 0)), 24);
    const Bytes tail = Payload(Exchange(MakeRequest(Command::ReadDeviceInfo, 10, 24)), 10);
    chunked.insert(chunked.end(), tail.begin(), tail.end());

    EXPECT_EQ(whole, device->Read(Memory::DeviceInfo));
    EXPECT_EQ(chunked, whole);
    EXPECT_EQ(whole[5], 10);  // key positions
    EXPECT_EQ(whole[6], 64);  // macro memory, 128-byte units
    // Highest DPI 6500, lowest 200, little-endian.
    EXPECT_EQ(Bytes(whole.begin() + 12, whole.begin() + 16), (Bytes{0x64, 0x19, 0xC8, 0x00}));
}

TEST_F(SimDeviceTest, KeyTableHoldsTheDefaults) {
    PlugModel("keyboard");
    const Bytes info = Payload(Exchange(MakeRequest(Command::ReadDeviceInfo, 34, 0)), 34);
    // Each key position takes 3 bytes in the key table: 126 positions × 3 = 378 bytes, within a
    // host's 512-byte limit.
    const size_t blockSize = info.at(5) * 3u;
    ASSERT_EQ(blockSize, 378u);
    ASSERT_LE(blockSize, 512u);  // what a host accepts as key table block

    const Bytes table = ReadChunked(Command::ReadKeyTable, 0, blockSize);
    ASSERT_EQ(table.size(), blockSize);
    // Each entry reads as type, first and second, in that order.
    for (size_t p = 0; p < kKeyboardDefaults.size(); ++p) {
        EXPECT_EQ(table[p * 3], kKeyboardDefaults[p].type) << p;
        EXPECT_EQ(table[p * 3 + 1], kKeyboardDefaults[p].first) << p;
        EXPECT_EQ(table[p * 3 + 2], kKeyboardDefaults[p].second) << p;
    }
    EXPECT_EQ(Bytes(table.begin() + 16 * 3, table.begin() + 17 * 3), (Bytes{0xA0, 0x1B, 0x00}));
    EXPECT_EQ(Bytes(table.end() - 3, table.end()), (Bytes{0x20, 0x80, 0x00}));

    host.Close();
    PlugModel("rx520");
    // The rx520's first 30 bytes hold ten 3-byte entries; only the first and last are checked.
    const Bytes buttons = ReadChunked(Command::ReadKeyTable, 0, 30);
    EXPECT_EQ(Bytes(buttons.begin(), buttons.begin() + 3), (Bytes{0x10, 0x01, 0x00}));
    EXPECT_EQ(Bytes(buttons.end() - 3, buttons.end()), (Bytes{0x16, 0x90, 0x01}));
}

struct SRoundTrip {
    const char* model;
    Command write;
    Memory memory;
    uint16_t offset;
    size_t length;
};

class SimDeviceRoundTrip : public SimDeviceTest,
                           public ::testing::WithParamInterface<SRoundTrip> {};

TEST_P(SimDeviceRoundTrip, WrittenBytesLandAtTheirOffset) {
    const SRoundTrip& c = GetParam();
    PlugModel(c.model);
    // Bytes follow i·7+3 modulo 256 (3, 10, 17, …), so neighbouring bytes differ and a write at a
    // wrong offset shows.
    Bytes data(c.length);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    const Bytes before = device->Read(c.memory);
    WriteChunked(c.write, c.offset, data);

    // Only the written range may change; the rest of the memory must match before.
    Bytes expected = before;
    std::copy(data.begin(), data.end(), expected.begin() + c.offset);
    EXPECT_EQ(device->Read(c.memory), expected);
    if (c.write == Command::WriteMemory) {
        EXPECT_EQ(ReadChunked(Command::ReadMemory, c.offset, c.length), data);
    }
    if (c.write == Command::WriteKeyTable) {
        EXPECT_EQ(ReadChunked(Command::ReadKeyTable, c.offset, c.length), data);
    }
    if (c.write == Command::LightFrames) {
        // Light frames are counted per chunk: 396 bytes in 56-byte chunks give (396+55)/56 = 8.
        EXPECT_EQ(device->LightFrameCount(), (c.length + kMaxChunk - 1) / kMaxChunk);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Memories, SimDeviceRoundTrip,
    ::testing::Values(
        // 66 bytes at 256: chunks of 56 and 10 at offsets 256 and 312.
        SRoundTrip{"mouse", Command::WriteMemory, Memory::Profile, 256, 66},
        SRoundTrip{"keyboard", Command::WriteMemory, Memory::Profile, 75, 25},
        SRoundTrip{"keyboard", Command::WriteKeyTable, Memory::KeyTable, 0, 378},
        SRoundTrip{"keyboard", Command::LightFrames, Memory::Light, 0, 396},
        SRoundTrip{"receiver", Command::WriteMacroData, Memory::Macro, 128, 300},
        SRoundTrip{"mousepad", Command::WriteMemory, Memory::Profile, 576, 64}));

struct SRefused {
    const char* what;
    const char* model;
    Frame request;
};

// Copies a frame and changes one byte, for requests MakeRequest cannot make, such as a wrong
// report id. The checksum is left as it was.
Frame WithByte(Frame frame, size_t index, uint8_t value) {
    frame[index] = value;
    return frame;
}

class SimDeviceRefusal : public SimDeviceTest, public ::testing::WithParamInterface<SRefused> {};

TEST_P(SimDeviceRefusal, AnswersFFAndChangesNothing) {
    const SRefused& c = GetParam();
    PlugModel(c.model);
    const auto before = Snapshot();
    const Bytes reply = Exchange(c.request);
    ASSERT_EQ(reply.size(), kCommandReportLength);
    EXPECT_EQ(reply[0], kCommandReportId);
    EXPECT_EQ(reply[3], c.request[3]);
    EXPECT_EQ(reply[7], kStatusFF);
    EXPECT_EQ(Snapshot(), before);
    // The device is still fine afterwards.
    EXPECT_EQ(Exchange(MakeRequest(Command::BeginConfig)).at(7), kStatusOk);
}

// One full chunk of 0xEE filler, easy to spot in memory later.
const Bytes kFill(56, 0xEE);

// Bounds follow from the sizes the tests show: device info is 34 bytes, so 5 at 30 ends at 35. The
// keyboard profile is 250 bytes, so 10 at 245 reaches 255. Macro memory is 8192 bytes, so 56 at
// 8190 runs past it. Power is 6 bytes, so a 7-byte read is too long.
INSTANTIATE_TEST_SUITE_P(
    Requests, SimDeviceRefusal,
    ::testing::Values(
        SRefused{"info past its end", "keyboard", MakeRequest(Command::ReadDeviceInfo, 5, 30)},
        SRefused{"info far offset", "keyboard", MakeRequest(Command::ReadDeviceInfo, 1, 0xFFFF)},
        SRefused{"chunk longer than a frame", "mouse", MakeRequest(Command::ReadMemory, 57, 0)},
        SRefused{"length 255", "mouse", MakeRequest(Command::ReadDeviceInfo, 255, 0)},
        SRefused{"profile read past end", "keyboard", MakeRequest(Command::ReadMemory, 1, 250)},
        SRefused{"profile write straddling end", "keyboard",
                 MakeRequest(Command::WriteMemory, 10, 245, kFill)},
        SRefused{"key table past end", "keyboard", MakeRequest(Command::ReadKeyTable, 8, 1020)},
        SRefused{"key table write past end", "mouse",
                 MakeRequest(Command::WriteKeyTable, 56, 1000, kFill)},
        SRefused{"light past end", "hub", MakeRequest(Command::LightFrames, 56, 480, kFill)},
        SRefused{"macro on a device without", "mousepad",
                 MakeRequest(Command::WriteMacroData, 4, 0, kFill)},
        SRefused{"macro past end", "keyboard",
                 MakeRequest(Command::WriteMacroData, 56, 8190, kFill)},
        SRefused{"power past end", "mouse", MakeRequest(Command::ReadPowerInfo, 7, 0)},
        SRefused{"unknown command", "keyboard", MakeRequest(0x42)},
        SRefused{"command 0", "keyboard", MakeRequest(0)},
        SRefused{"wrong report id", "keyboard",
                 WithByte(MakeRequest(Command::WriteMemory, 1, 0, kFill), 0, 0x03)}),
    [](const auto& info) {
        // Test names cannot contain spaces, so each description's spaces become underscores.
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(SimDeviceTest, AccessEndingAtTheLastByteSucceeds) {
    PlugModel("keyboard");
    // Each access ends exactly at the end of its memory: 25+225 = 250, 4+30 = 34, 6 power bytes
    // and 2+8190 = 8192. This is the counterpart to the refusals.
    EXPECT_EQ(Exchange(MakeRequest(Command::ReadMemory, 25, 225)).at(7), kStatusOk);
    EXPECT_EQ(Exchange(MakeRequest(Command::ReadDeviceInfo, 4, 30)).at(7), kStatusOk);
    EXPECT_EQ(Exchange(MakeRequest(Command::ReadPowerInfo, 6, 0)).at(7), kStatusOk);
    EXPECT_EQ(Exchange(MakeRequest(Command::WriteMacroData, 2, 8190, kFill)).at(7), kStatusOk);
}

// One row per fault kind, saying whether a reply comes, its status, whether a stray reply comes
// first, whether the reply's command is altered, and whether the write still takes effect.
struct SFaultCase {
    Fault kind;
    bool replies;
    uint8_t status;
    bool strayFirst;
    bool wrongCommand;
    bool carriedOut;
};

class SimDeviceFault : public SimDeviceTest, public ::testing::WithParamInterface<SFaultCase> {};

TEST_P(SimDeviceFault, OneFaultyExchangeThenNormalAgain) {
    const SFaultCase& c = GetParam();
    PlugModel("mouse");
    const Bytes before = device->Read(Memory::Profile, 2, 1);
    // Arms the fault for one WriteMemory frame. Profile byte 2 holds the value to watch.
    device->SetFault(c.kind, static_cast<int>(Command::WriteMemory), 1);
    const Bytes value{0x5A};
    ASSERT_TRUE(host.Send(MakeRequest(Command::WriteMemory, 1, 2, value)));
    // A BeginConfig follows at once; its reply shows what came for the write, in order.
    ASSERT_TRUE(host.Send(MakeRequest(Command::BeginConfig)));

    if (c.strayFirst) {
        const auto stray = host.Receive();
        ASSERT_TRUE(stray.has_value());
        // A stray or altered reply carries the command with its top bit set: 6 ^ 0x80 = 0x86.
        EXPECT_EQ(stray->at(3), 6 ^ 0x80);
    }
    if (c.replies) {
        const auto reply = host.Receive();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->at(3), c.wrongCommand ? (6 ^ 0x80) : 6);
        // Bytes 4–6 echo length 1 and offset 2, low byte first.
        EXPECT_EQ(Bytes(reply->begin() + 4, reply->begin() + 7), (Bytes{1, 2, 0}));
        EXPECT_EQ(reply->at(7), c.status);
        EXPECT_EQ(reply->at(1) | (reply->at(2) << 8), FrameChecksum(*reply));
    }
    const auto next = host.Receive();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->at(3), 1) << "the fault lasts one frame only";
    EXPECT_EQ(next->at(7), kStatusOk);
    // The write takes effect under None, WrongCommand and StrayReply, but not under Silent,
    // StatusFF or StatusFE.
    EXPECT_EQ(device->Read(Memory::Profile, 2, 1), c.carriedOut ? value : before);
    // The device logged exactly the two frames sent, even when it stayed silent.
    EXPECT_EQ(device->FrameCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SimDeviceFault,
                         ::testing::Values(
                             // kind, replies, status, stray first, wrong command, carried out
                             SFaultCase{Fault::None, true, kStatusOk, false, false, true},
                             SFaultCase{Fault::Silent, false, 0, false, false, false},
                             SFaultCase{Fault::StatusFF, true, kStatusFF, false, false, false},
                             SFaultCase{Fault::StatusFE, true, kStatusFE, false, false, false},
                             SFaultCase{Fault::WrongCommand, true, kStatusOk, false, true, true},
                             SFaultCase{Fault::StrayReply, true, kStatusOk, true, false, true}));

TEST_F(SimDeviceTest, FaultSkipsFramesAndSparesOtherCommands) {
    PlugModel("keyboard");
    const Bytes before = device->Read(Memory::Profile, 56, 56);
    // The second chunk of a three-chunk write fails; the others and other commands pass.
    device->SetFault(Fault::StatusFE, static_cast<int>(Command::WriteMemory), 1, 1);
    EXPECT_EQ(Exchange(MakeRequest(Command::BeginConfig)).at(7), kStatusOk);
    EXPECT_EQ(Exchange(MakeRequest(Command::WriteMemory, 56, 0, kFill)).at(7), kStatusOk);
    EXPECT_EQ(Exchange(MakeRequest(Command::ReadMemory, 1, 0)).at(7), kStatusOk);
    EXPECT_EQ(Exchange(MakeRequest(Command::WriteMemory, 56, 56, kFill)).at(7), kStatusFE);
    EXPECT_EQ(Exchange(MakeRequest(Command::WriteMemory, 56, 112, kFill)).at(7), kStatusOk);
    // The refused chunk at 56 left its 56 bytes as they were.
    EXPECT_EQ(device->Read(Memory::Profile, 56, 56), before);

    device->SetFault(Fault::StatusFF);  // every frame until cleared
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Exchange(MakeRequest(Command::EndConfig)).at(7), kStatusFF);
    }
    device->ClearFault();
    EXPECT_EQ(Exchange(MakeRequest(Command::EndConfig)).at(7), kStatusOk);
}

TEST_F(SimDeviceTest, UnplugFaultPullsTheDeviceMidTransfer) {
    PlugModel("mouse");
    CRawClient events;
    ASSERT_TRUE(events.Connect(device->EventSocket()));
    const fs::path commandSocket = device->CommandSocket();
    const Bytes before = device->Read(Memory::Profile, 56, 1);
    // The first WriteMemory passes, and the device unplugs itself on the second.
    device->SetFault(Fault::Unplug, static_cast<int>(Command::WriteMemory), 1, 1);
    EXPECT_EQ(Exchange(MakeRequest(Command::WriteMemory, 56, 0, kFill)).at(7), kStatusOk);

    // Send rather than Exchange, because no reply is expected.
    ASSERT_TRUE(host.Send(MakeRequest(Command::WriteMemory, 56, 56, kFill)));
    EXPECT_TRUE(host.ClosedByDevice());
    EXPECT_TRUE(events.ClosedByDevice());
    EXPECT_FALSE(device->IsPlugged());
    EXPECT_TRUE(fs::is_empty(bus.Path()));
    // The chunk that set off the unplug was not stored.
    EXPECT_EQ(device->Read(Memory::Profile, 56, 1), before);

    // Plugged back in, it still holds what reached it before.
    ASSERT_TRUE(device->Plug(bus.Path()));
    // Plugged in again, the device keeps the same path, so hosts find it where they did before.
    EXPECT_EQ(device->CommandSocket(), commandSocket);
    CRawClient again;
    ASSERT_TRUE(again.Connect(commandSocket));
    // Bytes 54–55 fall within the first chunk (0–55), so they read back as the filler.
    EXPECT_EQ(Payload(again.Exchange(MakeRequest(Command::ReadMemory, 2, 54)).value(), 2),
              (Bytes{0xEE, 0xEE}));
}

TEST_F(SimDeviceTest, LatencyDelaysButStillReplies) {
    PlugModel("receiver");
    device->SetLatency(20ms);
    const Bytes reply = Exchange(MakeRequest(Command::ReadPowerInfo, 5, 0));
    // 26 is the command byte echoed for ReadPowerInfo.
    EXPECT_EQ(reply.at(3), 26);
    EXPECT_EQ(reply.at(7), kStatusOk);
}

TEST_F(SimDeviceTest, UnplugCutsALongLatencyShort) {
    PlugModel("keyboard");
    device->SetLatency(std::chrono::hours(1));
    ASSERT_TRUE(host.Send(MakeRequest(Command::BeginConfig)));
    // Waiting until the device has logged the frame ensures Unplug comes while the device is
    // inside its hour-long delay.
    ASSERT_TRUE(device->WaitForFrames(1, kGiveUp));
    device->Unplug();  // would hang for an hour if the wait were not abortable
    EXPECT_TRUE(host.ClosedByDevice());
}

TEST_F(SimDeviceTest, QueryLinkFollowsTheReceiverLink) {
    PlugModel("receiver");
    // Byte 8 is 0xFF while the mouse is linked and 0x00 once it is not.
    EXPECT_EQ(Exchange(MakeRequest(Command::QueryLink)).at(8), 0xFF);
    ASSERT_TRUE(device->SetLinked(false));
    const Bytes reply = Exchange(MakeRequest(Command::QueryLink));
    EXPECT_EQ(reply.at(3), 170);
    EXPECT_EQ(reply.at(7), kStatusOk);
    EXPECT_EQ(reply.at(8), 0x00);

    host.Close();
    PlugModel("mouse");
    EXPECT_FALSE(device->SetLinked(false));  // a wired mouse is always there
    EXPECT_EQ(Exchange(MakeRequest(Command::QueryLink)).at(8), 0xFF);
}

TEST_F(SimDeviceTest, PowerInfoAndItsMirrorInMouseProfileMemory) {
    PlugModel("receiver");
    // Power memory is six bytes long.
    EXPECT_EQ(Payload(Exchange(MakeRequest(Command::ReadPowerInfo, 6, 0)), 6),
              (Bytes{80, 0, 0, 1, 1, 0}));
    // A write to power memory appears at offset 68 of the receiver's profile memory.
    ASSERT_TRUE(device->Write(Memory::Power, 0, Bytes{55, 1, 0, 1}));
    EXPECT_EQ(Payload(Exchange(MakeRequest(Command::ReadMemory, 4, 68)), 4), (Bytes{55, 1, 0, 1}));
    // Three bytes at offset 4 would end at 7, past the six bytes.
    EXPECT_FALSE(device->Write(Memory::Power, 4, Bytes{1, 2, 3}));
}

TEST_F(SimDeviceTest, EventReachesEveryConnection) {
    PlugModel("mouse");
    CRawClient first;
    CRawClient second;
    ASSERT_TRUE(first.Connect(device->EventSocket()));
    ASSERT_TRUE(second.Connect(device->EventSocket()));
    // SendEvent returns the number of connections it reached.
    EXPECT_EQ(device->SendEvent(0x401), 2u);
    for (CRawClient* client : {&first, &second}) {
        EXPECT_EQ(client->Receive(), (Bytes{0x03, 0x01, 0x04}));
    }
    // The command connection gets no event.
    EXPECT_EQ(Exchange(MakeRequest(Command::EndConfig)).at(3), 2);
}

TEST_F(SimDeviceTest, UnplugRemovesBothFilesAndClosesConnections) {
    PlugModel("hub");
    CRawClient events;
    ASSERT_TRUE(events.Connect(device->EventSocket()));
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(bus.Path())) {
        files.push_back(entry.path().filename());
    }
    std::sort(files.begin(), files.end());
    // Each interface has a .json description and a .sock file. col04 is the command interface and
    // col03 the event interface.
    EXPECT_EQ(files, (std::vector<fs::path>{"05-hub-01-col03.json", "05-hub-01-col03.sock",
                                            "05-hub-01-col04.json", "05-hub-01-col04.sock"}));

    device->Unplug();
    EXPECT_FALSE(device->IsPlugged());
    EXPECT_TRUE(fs::is_empty(bus.Path()));
    EXPECT_TRUE(host.ClosedByDevice());
    EXPECT_TRUE(events.ClosedByDevice());
    // With no connections left, an event reaches nobody.
    EXPECT_EQ(device->SendEvent(0x401), 0u);
    CRawClient late;
    EXPECT_FALSE(late.Connect(bus.Path() / "05-hub-01-col04.sock"));
}

// On a parse failure the failure is recorded and a null value is returned, so later lookups give
// defaults instead of crashing.
Json::Value ReadJson(const fs::path& path) {
    std::ifstream in(path);
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << path << errors;
    return root;
}

TEST_F(SimDeviceTest, JsonDescribesBothInterfaces) {
    PlugModel("rx520");
    const Json::Value command = ReadJson(bus.Path() / (device->CommandName() + ".json"));
    // The path in the file matches what the device reports.
    EXPECT_EQ(command["path"].asString(), device->CommandPath());
    EXPECT_EQ(command["path"].asString(),
              "\\\\?\\hid#vid_3938&pid_1176&mi_01&col04#sim&rx520&1"
              "#{4d1e55b2-f16f-11cf-88cb-001111000030}");
    EXPECT_EQ(command["vendor_id"].asInt(), 0x3938);
    EXPECT_EQ(command["product_id"].asInt(), 0x1176);
    EXPECT_TRUE(command["version"].isIntegral());
    EXPECT_EQ(command["usage_page"].asInt(), 0xFF1C);
    EXPECT_EQ(command["usage"].asInt(), 0x92);
    EXPECT_EQ(command["report_descriptor"].asString(),
              "061CFF0992A1018504150026FF007508953F0992810209929102C0");
    EXPECT_EQ(command["input_report_length"].asInt(), 64);
    EXPECT_EQ(command["output_report_length"].asInt(), 64);
    EXPECT_EQ(command["feature_report_length"].asInt(), 0);

    const Json::Value event = ReadJson(bus.Path() / (device->EventName() + ".json"));
    EXPECT_EQ(event["path"].asString(), device->EventPath());
    EXPECT_NE(event["path"].asString().find("&col03#"), std::string::npos);
    EXPECT_EQ(event["usage_page"].asInt(), 0x0C);
    EXPECT_EQ(event["usage"].asInt(), 0x01);
    EXPECT_EQ(event["report_descriptor"].asString(),
              "050C0901A1018503150026FF0719002AFF07751095018100C0");
    EXPECT_EQ(event["input_report_length"].asInt(), 3);
    EXPECT_EQ(event["output_report_length"].asInt(), 0);
    EXPECT_EQ(event["feature_report_length"].asInt(), 0);
}

TEST_F(SimDeviceTest, InstanceTextHidesNoPathMarker) {
    for (const SModelInfo& model : kModels) {
        CSimDevice sim(model, 7);
        ASSERT_TRUE(sim.Plug(bus.Path())) << model.name;
        const std::string path = sim.CommandPath();
        const size_t first = path.find('#');
        // The path's '#' marks split it into fields. The text between the second and third '#' is
        // the instance, and it must not contain markers that would be read as vendor, product,
        // interface or collection fields.
        const size_t second = path.find('#', first + 1);
        const size_t third = path.find('#', second + 1);
        ASSERT_NE(third, std::string::npos) << path;
        const std::string instance = path.substr(second + 1, third - second - 1);
        EXPECT_FALSE(instance.empty());
        for (const char* marker : {"vid_", "pid_", "&mi_", "&col"}) {
            EXPECT_EQ(instance.find(marker), std::string::npos) << path;
        }
    }
}

TEST_F(SimDeviceTest, StrayFilesDoNotDisturbPlugging) {
    const fs::path dir = bus.Path();
    std::ofstream(dir / "notes.txt") << "hello";
    // A broken description already sitting at the keyboard's name must simply be replaced.
    std::ofstream(dir / "01-keyboard-01-col04.json") << "{ broken";
    fs::create_directory(dir / "sub.sock");
    {
        // A socket left behind by a device that died without unplugging.
        CUniqueFd stale(::socket(AF_UNIX, SOCK_SEQPACKET, 0));
        // The socket is bound and then closed when the block ends. The file stays behind, but
        // nothing listens on it any more.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (dir / "01-keyboard-01-col04.sock").native();
        std::copy(path.begin(), path.end(), address.sun_path);
        ASSERT_EQ(::bind(stale.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    CSimDevice keyboard(*FindModel("keyboard"), 1);
    ASSERT_TRUE(keyboard.Plug(dir));
    // The description file was rewritten, and the stale socket was replaced by a live one.
    EXPECT_EQ(ReadJson(dir / "01-keyboard-01-col04.json")["usage"].asInt(), 0x92);
    ASSERT_TRUE(host.Connect(keyboard.CommandSocket()));
    EXPECT_EQ(host.Exchange(MakeRequest(Command::BeginConfig)).value().at(7), kStatusOk);
    keyboard.Unplug();
    // Unplug removes only the device's own files; unrelated files and directories stay.
    EXPECT_TRUE(fs::exists(dir / "notes.txt"));
    EXPECT_TRUE(fs::exists(dir / "sub.sock"));

    // A directory squatting on the event interface's JSON name makes the plug fail cleanly:
    // the command interface is taken off again and no temporary file stays behind.
    fs::create_directory(dir / "01-keyboard-02-col03.json");
    CSimDevice blocked(*FindModel("keyboard"), 2);
    EXPECT_FALSE(blocked.Plug(dir));
    EXPECT_FALSE(blocked.IsPlugged());
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    // Only the squatting directory and the unrelated files are left.
    EXPECT_EQ(left,
              (std::vector<std::string>{"01-keyboard-02-col03.json", "notes.txt", "sub.sock"}));
}

TEST_F(SimDeviceTest, LiveDevicesKeepTheirNames) {
    // Without an instance number a device takes the lowest free one, 01 and then 02. clash asks
    // for 1 outright and is refused while first holds it.
    CSimDevice first(*FindModel("keyboard"));
    CSimDevice second(*FindModel("keyboard"));
    CSimDevice clash(*FindModel("keyboard"), 1);
    ASSERT_TRUE(first.Plug(bus.Path()));
    ASSERT_TRUE(second.Plug(bus.Path()));
    EXPECT_EQ(first.CommandName(), "01-keyboard-01-col04");
    EXPECT_EQ(second.CommandName(), "01-keyboard-02-col04");
    EXPECT_NE(first.CommandPath(), second.CommandPath());
    EXPECT_FALSE(clash.Plug(bus.Path()));
    EXPECT_TRUE(first.IsPlugged());
    EXPECT_FALSE(first.Plug(bus.Path()));  // already on the bus
}

TEST_F(SimDeviceTest, VendorZeroDevicesEnumerateInCatalogueOrder) {
    std::vector<std::unique_ptr<CSimDevice>> devices;
    // Devices are plugged in a scrambled order; the names alone must give the catalogue order.
    for (const char* model : {"hub", "rx500", "mousepad", "receiver", "mouse", "keyboard"}) {
        devices.push_back(CSimDevice::Create(model));
        ASSERT_TRUE(devices.back()->Plug(bus.Path()));
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(bus.Path())) {
        if (entry.path().extension() == ".json") {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> order;
    for (const std::string& name : names) {
        if (name.ends_with("col04.json")) {
            // The characters after the two-digit number and its dash up to the next dash are the
            // model name. Sorting by file name therefore sorts by that number.
            order.push_back(name.substr(3, name.find('-', 3) - 3));
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"keyboard", "mouse", "receiver", "mousepad", "hub",
                                               "rx500"}));
}

TEST_F(SimDeviceTest, MalformedDatagramsNeverCrash) {
    PlugModel("keyboard");
    const auto before = Snapshot();
    // Empty, short and wrong-length datagrams, including 63 and 65 bytes, each get a full-size
    // reply with status FF.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{3}, size_t{7}, size_t{63}, size_t{65},
                              size_t{200}, size_t{5000}}) {
        Bytes datagram(size, 0x06);  // report id and command 6 where present
        if (size > 0) {
            datagram[0] = kCommandReportId;
        }
        const auto reply = host.Exchange(datagram);
        ASSERT_TRUE(reply.has_value()) << size;
        ASSERT_EQ(reply->size(), kCommandReportLength);
        EXPECT_EQ(reply->at(7), kStatusFF) << size;
    }
    // A fixed seed makes the random datagrams the same on every run.
    std::mt19937 random(12345);
    for (int i = 0; i < 300; ++i) {
        // Random lengths from 0 to 79 bytes.
        Bytes datagram(random() % 80);
        for (uint8_t& b : datagram) {
            b = static_cast<uint8_t>(random());
        }
        const auto reply = host.Exchange(datagram);
        ASSERT_TRUE(reply.has_value()) << i;
        ASSERT_EQ(reply->size(), kCommandReportLength);
    }
    // Random frames can form valid writes, since a wrong checksum is still carried out. So only
    // device info, which no command here writes, is compared.
    EXPECT_EQ(device->Read(Memory::DeviceInfo), before[0]);
    EXPECT_EQ(Exchange(MakeRequest(Command::BeginConfig)).at(7), kStatusOk);
}

TEST_F(SimDeviceTest, FrameLogKeepsTheNewestWithinItsLimit) {
    PlugModel("mouse");
    // With a limit of 2 only the frames for offsets 2 and 3 stay (byte 5 is the low offset byte).
    // FrameCount still counts all four.
    device->SetFrameLogLimit(2);
    for (uint8_t offset = 0; offset < 4; ++offset) {
        Exchange(MakeRequest(Command::ReadMemory, 1, offset));
    }
    const auto frames = device->Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].bytes.at(5), 2);
    EXPECT_EQ(frames[1].bytes.at(5), 3);
    EXPECT_EQ(device->FrameCount(), 4u);
}

TEST_F(SimDeviceTest, ProfileRecordsLeaveTheFactoryFilled) {
    PlugModel("mouse");
    const Bytes light = {0, 3, 1, 0, 1, 0, 153, 255};
    // Records are 128 bytes each, so record 9 starts at 1152.
    for (const size_t base : {size_t{0}, size_t{128 * 9}}) {
        const Bytes record = device->Read(Memory::Profile, base, 128);
        EXPECT_EQ(Bytes(record.begin() + 1, record.begin() + 9), light) << base;
        EXPECT_EQ(record[12], 1) << "active DPI stage";
        // Stage 4: enabled, X = Y = 6400, magenta.
        EXPECT_EQ(Bytes(record.begin() + 50, record.begin() + 59),
                  (Bytes{1, 0, 0x00, 0x19, 0x00, 0x19, 255, 0, 255}));
        EXPECT_EQ(Bytes(record.begin() + 60, record.begin() + 64), (Bytes{0x80, 0x07, 0x38, 0x04}));
    }
    EXPECT_EQ(device->ActiveProfile(), 0);
    // The power status at 68 of record 0 stays the device's.
    EXPECT_EQ(device->Read(Memory::Profile, 68, 4), device->Read(Memory::Power, 0, 4));

    host.Close();
    PlugModel("keyboard");
    // The keyboard's light block sits at 76. The mousepad's records are 64 bytes apart, so record
    // 5's block starts at 321.
    EXPECT_EQ(device->Read(Memory::Profile, 76, 8), light);
    EXPECT_EQ(device->Read(Memory::Profile, 84, 16), Bytes(16, 0));
    host.Close();
    PlugModel("mousepad");
    EXPECT_EQ(device->Read(Memory::Profile, 64 * 5 + 1, 8), light);
}

TEST_F(SimDeviceTest, ReceiverCarriesOnlySlowModeChunks) {
    PlugModel("receiver");
    // The receiver takes at most 24 bytes per chunk. A 56-byte write is refused and changes
    // nothing.
    EXPECT_EQ(Exchange(MakeRequest(Command::ReadMemory, 24, 0)).at(7), kStatusOk);
    EXPECT_EQ(Exchange(MakeRequest(Command::ReadMemory, 25, 0)).at(7), kStatusFF);
    const auto before = Snapshot();
    EXPECT_EQ(Exchange(MakeRequest(Command::WriteMemory, 56, 0, kFill)).at(7), kStatusFF);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(SimDeviceTest, ReceiverWithoutItsMouseAnswersOnlyTheLinkQuestion) {
    PlugModel("receiver");
    ASSERT_TRUE(device->SetLinked(false));
    const auto before = Snapshot();
    for (const Frame& request :
         {MakeRequest(Command::BeginConfig), MakeRequest(Command::ReadDeviceInfo, 24, 0),
          MakeRequest(Command::WriteMemory, 4, 0, kFill), MakeRequest(Command::ReadPowerInfo, 6, 0),
          MakeRequest(Command::EndConfig)}) {
        const Bytes reply = Exchange(request);
        EXPECT_EQ(reply.at(3), request[3]);
        // Without its mouse, the receiver answers every command except QueryLink with FE and a
        // zero payload. It carries out none of them, not even counting BeginConfig.
        EXPECT_EQ(reply.at(7), kStatusFE) << int(request[3]);
        EXPECT_EQ(Payload(reply, 24), Bytes(24, 0));
    }
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(device->BeginConfigCount(), 0u);
    const Bytes link = Exchange(MakeRequest(Command::QueryLink));
    EXPECT_EQ(link.at(7), kStatusOk);
    EXPECT_EQ(link.at(8), 0x00);
}

TEST_F(SimDeviceTest, LinkDropFaultLosesTheMouseAtThatFrame) {
    PlugModel("receiver");
    // With one frame skipped, the first QueryLink passes and the link drops at the second.
    device->SetFault(Fault::LinkDrop, static_cast<int>(Command::QueryLink), 1, 1);
    EXPECT_EQ(Exchange(MakeRequest(Command::QueryLink)).at(8), 0xFF);
    EXPECT_EQ(Exchange(MakeRequest(Command::BeginConfig)).at(7), kStatusOk);
    EXPECT_EQ(Exchange(MakeRequest(Command::QueryLink)).at(8), 0x00);
    EXPECT_FALSE(device->IsLinked());
    // Once the link is down, ordinary commands get FE until SetLinked(true).
    EXPECT_EQ(Exchange(MakeRequest(Command::EndConfig)).at(7), kStatusFE);
    EXPECT_EQ(Exchange(MakeRequest(Command::QueryLink)).at(8), 0x00) << "the link stays down";
    ASSERT_TRUE(device->SetLinked(true));
    EXPECT_EQ(Exchange(MakeRequest(Command::EndConfig)).at(7), kStatusOk);
}

TEST_F(SimDeviceTest, ReportTimeKeepsEveryReplyInOrder) {
    PlugModel("mouse");
    device->SetReportTime(std::chrono::microseconds(1000));
    device->SetFault(Fault::StrayReply, static_cast<int>(Command::ReadMemory), 1);
    ASSERT_TRUE(host.Send(MakeRequest(Command::ReadMemory, 1, 0)));
    // With a report time set, the replies still arrive in order: the stray reply (5 ^ 0x80) first,
    // then ReadMemory's own reply, then the next exchange's.
    EXPECT_EQ(host.Receive().value().at(3), 5 ^ 0x80);
    EXPECT_EQ(host.Receive().value().at(3), 5);
    EXPECT_EQ(Exchange(MakeRequest(Command::EndConfig)).at(3), 2);
}

TEST_F(SimDeviceTest, MemoryJsonShowsWhatReachedTheDevice) {
    PlugModel("keyboard");
    // 25 bytes at offset 50 fill keyboard record 2, since the records are 25 bytes each (250 /
    // 10).
    WriteChunked(Command::WriteMemory, 50, Bytes(25, 0x5A));
    // Offset 3 is key entry 1, whose third byte becomes 5; entry 0 keeps its default 0x29.
    WriteChunked(Command::WriteKeyTable, 3, Bytes{0x20, 0x00, 0x05});
    Exchange(MakeRequest(Command::BeginConfig));

    Json::Value root;
    std::istringstream text(device->MemoryJson());
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), text, &root, nullptr));
    EXPECT_EQ(root["model"].asString(), "keyboard");
    EXPECT_EQ(root["activeProfile"].asInt(), 0);
    EXPECT_EQ(root["beginConfigs"].asInt(), 1);
    EXPECT_EQ(root["deviceInfo"]["keyPositions"].asInt(), 126);
    EXPECT_EQ(root["deviceInfo"]["macroBytes"].asInt(), 64 * 128);
    ASSERT_EQ(root["keyTable"].size(), 126u);
    EXPECT_EQ(root["keyTable"][1][2].asInt(), 5);
    EXPECT_EQ(root["keyTable"][0][2].asInt(), 0x29);
    ASSERT_EQ(root["profileRecords"].size(), 10u);
    std::string record;
    for (int i = 0; i < 25; ++i) {
        record += "5a";
    }
    EXPECT_EQ(root["profileRecords"][2].asString(), record);
    EXPECT_EQ(root["power"].size(), 6u);
    // Profile memory is 250 bytes, written as two hex digits per byte.
    EXPECT_EQ(root["memories"]["profile"].asString().size(), 250u * 2);
    EXPECT_TRUE(root["linked"].asBool());
}

TEST(SimModels, UnknownModelIsRefused) {
    EXPECT_EQ(CSimDevice::Create("toaster"), nullptr);
    EXPECT_EQ(FindModel(""), nullptr);
}

// The light file follows the frames for tools in other processes without costing a rename per
// frame: however fast frames come, it is rewritten at most every 100 ms, and the last frame
// reaches it once they stop.
TEST_F(SimDeviceTest, TheLightFileFollowsTheLastFrameAtMostTenTimesASecond) {
    CSimDevice& hub = PlugModel("hub");
    hub.SetLightFrameSize(36);
    hub.SetLightFile(true);
    // The light file sits next to the command socket, with a .light extension.
    fs::path lightFile = hub.CommandSocket();
    lightFile.replace_extension(".light");
    const auto readFrame = [&]() -> std::string {
        std::ifstream in(lightFile);
        Json::Value root;
        in >> root;
        return root["frame"].asString();
    };

    const auto start = std::chrono::steady_clock::now();
    fs::file_time_type lastWrite{};
    int writes = 0;
    Bytes frame(36, 0);
    for (int n = 1; n <= 300; ++n) {
        frame[0] = static_cast<uint8_t>(n);
        WriteChunked(Command::LightFrames, 0, frame);
        std::error_code ec;
        const fs::file_time_type written = fs::last_write_time(lightFile, ec);
        // A changed modification time counts as one rewrite. A missing file sets ec and is
        // skipped.
        if (!ec && written != lastWrite) {
            lastWrite = written;
            ++writes;
        }
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(hub.CompleteLightFrames(), 300u);
    // One write on plugging in, then one per 100 ms at most.
    EXPECT_LE(writes, 2 + elapsed / 100ms) << writes << " writes for 300 frames";

    // The last frame starts with 300 modulo 256 = 44 = 0x2c, followed by 35 zero bytes, so it is
    // 72 hex digits in all.
    const std::string last = "2c" + std::string(70, '0');
    // Polls for up to about five seconds for the final frame to reach the file.
    for (int i = 0; i < 500 && readFrame() != last; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(readFrame(), last);
}

}  // namespace
}  // namespace orvex::sim::test
