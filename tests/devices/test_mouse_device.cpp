/*
 * Tests the mouse device object against a simulated device on the bus, in two forms: wired,
 * connected on its own cable slot, and wireless, behind the receiver with the command channel in
 * slow mode. Each test calls Wired() or Wireless() first, because both fixture members start
 * empty. It then runs one operation and checks four things: the frame heads the simulation logged,
 * the simulation's memory, the mouse's cached state, and what the fixture's view was told.
 * Wireless sequences put a link check (kLink) before each step and split each transfer into
 * kSlow-sized chunks. Faults armed on the simulation drive the error paths.
 */
#include <gtest/gtest.h>

#include <functional>

#include "device_test_support.h"
#include "devices/mouse_device.h"

namespace orvex {
namespace {

using namespace std::chrono_literals;
using sim::Fault;
using sim::Memory;
using test::Chunked;
using test::Heads;
using test::Join;
using test::kBegin;
using test::kEnd;
using test::kLink;
using test::SFrameHead;
using Bytes = std::vector<uint8_t>;
using Heads_t = std::vector<SFrameHead>;

// The wired model is made with this row and slot, and it is connected on the same slot.
constexpr int kRx520Row = 6;
constexpr int kRx520Slot = 10;
// The wireless mouse uses row 0 on the receiver's slot, and the document tests edit its element at
// index 1.
constexpr int kMouseRow = 0;
constexpr int kMouseElement = 1;
constexpr int kReceiverSlot = 2;
// Chunk size used to build every wireless transfer in the expected frame lists.
constexpr int kSlow = 24;

class MouseDeviceTest : public test::CDeviceFixture {
  protected:
    // The RX520 on its cable.
    void Wired() {
        m_sim = &m_bus.Plug("rx520");
        m_mouse = Make<CQuorlineMouseDevice>(kRx520Row, kRx520Slot);
        ASSERT_NE(m_mouse, nullptr);
        Connect(*m_mouse, *m_sim, kRx520Slot);
        // Plugging the cable model must give the wired form of the object.
        ASSERT_FALSE(m_mouse->IsWireless());
    }
    // A mouse behind the wireless receiver.
    void Wireless() {
        m_sim = &m_bus.Plug("receiver");
        m_mouse = Make<CQuorlineMouseDevice>(kMouseRow, kReceiverSlot);
        ASSERT_NE(m_mouse, nullptr);
        Connect(*m_mouse, *m_sim, kReceiverSlot);
        ASSERT_TRUE(m_mouse->IsWireless());
        // Every wireless expectation below is built with Chunked(..., kSlow), which matches this
        // slow mode.
        ASSERT_TRUE(m_mouse->CommandChannel().IsSlowMode());
    }

    sim::CSimDevice* m_sim = nullptr;
    std::unique_ptr<CQuorlineMouseDevice> m_mouse;
};

// Each head is {command, length, offset}. The record write further down shows this, since 512 + 56
// = 568. A wired read runs inside one begin/end bracket.
const Heads_t kWiredRead = {kBegin, {3, 34, 0}, {7, 30, 0}, kEnd};
// The wireless read has the same two transfers, but each one is chunked and preceded by its own
// link check.
const Heads_t kWirelessRead = Join({{kLink, kBegin, kLink},
                                    Chunked(3, 34, 0, kSlow),
                                    {kLink},
                                    Chunked(7, 30, 0, kSlow),
                                    {kLink, kEnd}});

TEST_F(MouseDeviceTest, WiredReadDeviceReadsKeysAndDpiLimits) {
    Wired();
    EXPECT_EQ(m_mouse->ReadDevice(), kResultOk);
    EXPECT_EQ(Heads(*m_sim), kWiredRead);
    // Expected key position map: for all 10 keys, position i maps to i.
    std::vector<uint8_t> identity(10);
    for (uint8_t i = 0; i < 10; ++i) {
        identity[i] = i;
    }
    EXPECT_EQ(m_mouse->KeyPositionMap(), identity);
    // 200..6500 is the range the simulated device reports by default.
    EXPECT_EQ(m_mouse->DpiLimits(), std::make_pair(200, 6500));
    EXPECT_EQ(m_view.dpiLimits, (std::vector<std::pair<int, int>>{{200, 6500}}));
    EXPECT_EQ(m_view.bound, std::vector<std::string>{"mouse_device_seting_layout:10:19"});
    EXPECT_EQ(m_mouse->GetClass(), "QuorlineUSBDevice");
}

TEST_F(MouseDeviceTest, WirelessReadDeviceAsksForTheLinkBeforeEveryStep) {
    Wireless();
    EXPECT_EQ(m_mouse->ReadDevice(), kResultOk);
    EXPECT_EQ(Heads(*m_sim), kWirelessRead);
    EXPECT_EQ(m_mouse->KeyPositions(), 10u);
}

TEST_F(MouseDeviceTest, DpiLimitsComeOnlyFromAUsableRange) {
    Wired();
    ASSERT_EQ(m_mouse->ReadDevice(), kResultOk);
    // Zero, inverted and single-value ranges all fall back to 100..16000, while 50..60 is kept as
    // given.
    const struct {
        uint16_t lowest;
        uint16_t highest;
        std::pair<int, int> expected;
    } cases[] = {
        {100, 16000, {100, 16000}}, {0, 0, {100, 16000}},  // a zero range
        {7000, 100, {100, 16000}},                         // an inverted one
        {800, 800, {100, 16000}},                          // nothing between the ends
        {50, 60, {50, 60}},
    };
    for (const auto& c : cases) {
        // Highest comes first, then lowest, each little-endian: 16000 = 0x3E80 is written as 0x80,
        // 0x3E.
        const Bytes info = {
            static_cast<uint8_t>(c.highest & 0xFF), static_cast<uint8_t>(c.highest >> 8),
            static_cast<uint8_t>(c.lowest & 0xFF), static_cast<uint8_t>(c.lowest >> 8)};
        ASSERT_TRUE(m_sim->Write(Memory::DeviceInfo, 12, info));
        EXPECT_EQ(m_mouse->ReadDevice(), kResultOk);
        EXPECT_EQ(m_mouse->DpiLimits(), c.expected) << c.lowest << ".." << c.highest;
        // The view gets one entry per read, so back() is the range from this case.
        EXPECT_EQ(m_view.dpiLimits.back(), c.expected);
    }
}

// One operation of the wireless mouse and the frames of its full sequence.
struct SLinkCase {
    // Label shown by SCOPED_TRACE when a case fails.
    const char* name;
    // Runs the operation and returns its result code.
    std::function<int(CQuorlineMouseDevice&)> run;
    // Every head of the sequence when the link stays up throughout.
    Heads_t frames;
};

// The record for profile n sits at n × 128, so profile 1 is written at 128 and profile 4 at 512 in
// the wired test.
Heads_t WirelessRecordWrite(int base) {
    return Join({{kLink, kBegin, kLink}, Chunked(6, 66, base, kSlow), {kLink, kEnd}});
}

TEST_F(MouseDeviceTest, ALinkThatDropsEndsTheSequenceAtThatStep) {
    // The report rate for profile 1 goes to 128 + 11 = 139, the same byte 11 that the partial
    // writes use.
    const SLinkCase cases[] = {
        {"read device", [](CQuorlineMouseDevice& m) { return m.ReadDevice(); }, kWirelessRead},
        {"read active profile", [](CQuorlineMouseDevice& m) { return m.ReadActiveProfile(); },
         Join({{kLink, {5, 1, 0}, kLink}, Chunked(5, 71, 0, kSlow)})},
        {"write record",
         [](CQuorlineMouseDevice& m) { return m.WriteProfileRecord(1, 0, 0, 0, 0); },
         WirelessRecordWrite(128)},
        {"key assignments", [](CQuorlineMouseDevice& m) { return m.ApplyKeyAssignments(); },
         Join({{kLink},
               Chunked(3, 34, 0, kSlow),
               {kLink, kBegin, kLink},
               Chunked(9, 30, 0, kSlow),
               {kLink, kEnd}})},
        {"report rate",
         [](CQuorlineMouseDevice& m) { return m.WriteReportRate(1, 2); },
         {kLink, {6, 1, 139}}},
    };
    Wireless();
    // Loads the device state once, so each case runs against a filled key table and record.
    ASSERT_EQ(m_mouse->ReadDevice(), kResultOk);
    for (const SLinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Linked throughout, the whole sequence goes out.
        m_sim->ClearFrames();
        ASSERT_EQ(c.run(*m_mouse), kResultOk);
        ASSERT_EQ(Heads(*m_sim), c.frames);

        // One failing run per link check in the full sequence.
        const auto checks = std::count(c.frames.begin(), c.frames.end(), kLink);
        for (int drop = 0; drop < checks; ++drop) {
            // Snapshots taken before the failing run, used to show that a drop leaves the object's
            // key table and record untouched.
            const Bytes profile = m_sim->Read(Memory::Profile);
            const Bytes keys = m_sim->Read(Memory::KeyTable);
            const SKeyTable table = m_mouse->KeyTable();
            const SMouseRecord record = m_mouse->Record();
            m_sim->ClearFrames();
            // The fault is armed with drop as its last argument, and the expected frames are cut
            // after link check number drop, counting from 0.
            m_sim->SetFault(Fault::LinkDrop, 170, 1, drop);
            EXPECT_EQ(c.run(*m_mouse), kResultNoReply) << "drop at check " << drop;

            // Nothing after the check that failed.
            Heads_t expected = c.frames;
            // This finds the (drop + 1)th kLink. For drop 1, the first pass finds the first check
            // and the second pass searches from just past it. The failed check therefore stays as
            // the last head.
            auto check = expected.begin();
            for (int seen = 0; seen <= drop; ++seen) {
                check = std::find(seen == 0 ? expected.begin() : check + 1, expected.end(), kLink);
            }
            expected.erase(check + 1, expected.end());
            EXPECT_EQ(Heads(*m_sim), expected) << "drop at check " << drop;
            EXPECT_EQ(m_mouse->KeyTable(), table);
            EXPECT_EQ(m_mouse->Record(), record);
            // Device memory is compared only for drop 0. Later checks can come after frames that
            // already reached the device.
            if (drop == 0) {
                EXPECT_EQ(m_sim->Read(Memory::Profile), profile);
                EXPECT_EQ(m_sim->Read(Memory::KeyTable), keys);
            }
            // Restores the link so the next iteration starts linked.
            ASSERT_TRUE(m_sim->SetLinked(true));
        }
    }
}

TEST_F(MouseDeviceTest, WriteProfileRecordBuildsBytes0To65) {
    const std::string name = WriteDocument([](Json::Value& document) {
        Json::Value& element = document["Device"][kRx520Row];
        element["LightInfo"]["SelectItem"] = 9;  // a custom animation: written as 0
        element["LightInfo"]["Speed"] = 0;
        element["ReportStages"]["StageActive"] = 2;
        element["DPIStages"]["StageActive"] = 4;
        // 1600 = 0x0640, so the record carries 0x40, 0x06 for both X and Y of stage 4 at bytes
        // 52..55.
        element["DPIStages"]["StageDPIs"][4]["StageDPIX"] = 1600;
        element["DPIStages"]["StageDPIs"][4]["StageDPIY"] = 1600;
        Json::Value calibration;
        calibration["CorrectMinSq"] = 0x21;
        calibration["CorrectPixThresh"] = 0x42;
        calibration["CorrectSelect"] = 0;
        // The entry with CorrectSelect 1 supplies the last two record bytes, 0x31 and 0x52.
        element["CorrectInfo"].append(calibration);
        calibration["CorrectMinSq"] = 0x31;
        calibration["CorrectPixThresh"] = 0x52;
        calibration["CorrectSelect"] = 1;
        element["CorrectInfo"].append(calibration);
    });
    Wired();
    m_mouse->SetDocumentName(name);
    ASSERT_EQ(m_mouse->LoadProfile(), kResultOk);
    // Snapshot of bytes 66..127 of profile 4's slot, which the 66-byte record must not reach.
    const Bytes around = m_sim->Read(Memory::Profile, 512 + 66, 62);

    EXPECT_EQ(m_mouse->WriteProfileRecord(4, 3, 2, 1920, 1080), kResultOk);
    // The wired record goes out as 56 bytes plus 10 bytes, inside one bracket.
    EXPECT_EQ(Heads(*m_sim), (Heads_t{kBegin, {6, 56, 512}, {6, 10, 568}, kEnd}));
    const Bytes record = m_sim->Read(Memory::Profile, 512, 66);
    EXPECT_EQ(Bytes(record.begin(), record.begin() + 14),
              (Bytes{3, 0, 3, 0, 0, 1, 0, 153, 255, 0, 0, 2, 4, 0}));
    EXPECT_EQ(Bytes(record.begin() + 50, record.begin() + 56),
              (Bytes{1, 0, 0x40, 0x06, 0x40, 0x06}));
    EXPECT_EQ(Bytes(record.begin() + 59, record.end()),
              (Bytes{2, 0x80, 0x07, 0x38, 0x04, 0x31, 0x52}));
    EXPECT_EQ(m_sim->Read(Memory::Profile, 512 + 66, 62), around) << "bytes 66-127 stay";

    // The transfer's own result comes back; the bracket still closes.
    m_sim->ClearFrames();
    m_sim->SetFault(Fault::StatusFE, 6, 1, 1);
    EXPECT_EQ(m_mouse->WriteProfileRecord(4, 3, 2, 1920, 1080), kResultStatusFE);
    EXPECT_EQ(Heads(*m_sim), (Heads_t{kBegin, {6, 56, 512}, {6, 10, 568}, kEnd}));
    // Profile 10 is rejected before any transfer is made.
    EXPECT_EQ(m_mouse->WriteProfileRecord(10, 3, 2, 1920, 1080), kResultOutOfRange);
    m_mouse->CloseCommandChannel();
    // With the channel closed, nothing answers.
    EXPECT_EQ(m_mouse->WriteProfileRecord(4, 3, 2, 1920, 1080), kResultNoReply);
}

TEST_F(MouseDeviceTest, WirelessRecordCarriesTheSpeedTheOtherWayRound) {
    Wireless();
    ASSERT_EQ(m_mouse->LoadDefaults(), kResultOk);  // speed 1 in the template
    // In the wireless record, byte 3 is the speed: template speed 1 gives 1 here, and document
    // speed 0 gives 2 below.
    EXPECT_EQ(m_mouse->BuildRecord(0, 0, 0, 0)[3], 1);
    const std::string name = WriteDocument(
        [](Json::Value& document) { document["Device"][kMouseElement]["LightInfo"]["Speed"] = 0; });
    m_mouse->SetDocumentName(name);
    ASSERT_EQ(m_mouse->LoadProfile(), kResultOk);
    EXPECT_EQ(m_mouse->WriteProfileRecord(0, 0, 0, 0, 0), kResultOk);
    EXPECT_EQ(m_sim->Read(Memory::Profile, 3, 1), Bytes{2});
}

TEST_F(MouseDeviceTest, ReadActiveProfileKeepsTheRecordAndTheStage) {
    Wired();
    // A 71-byte record of 1..71, with the DPI stage byte set to 3, placed at 256 (profile 2 ×
    // 128).
    Bytes record(71);
    for (size_t i = 0; i < record.size(); ++i) {
        record[i] = static_cast<uint8_t>(i + 1);
    }
    record[12] = 3;
    ASSERT_TRUE(m_sim->Write(Memory::Profile, 256, record));
    // Offset 0 of profile memory holds the active profile number.
    ASSERT_TRUE(m_sim->Write(Memory::Profile, 0, Bytes{2}));

    EXPECT_EQ(m_mouse->ReadActiveProfile(), kResultOk);
    // The active number is read first, then 56 + 15 = 71 record bytes from 256.
    EXPECT_EQ(Heads(*m_sim), (Heads_t{{5, 1, 0}, {5, 56, 256}, {5, 15, 312}}));
    EXPECT_EQ(m_mouse->ActiveProfile(), 2);
    const SMouseRecord kept = m_mouse->Record();
    // The object keeps the first 68 bytes as the record and the last three as the tail.
    EXPECT_EQ(Bytes(kept.begin(), kept.end()), Bytes(record.begin(), record.begin() + 68));
    const SMouseRecordTail tail = m_mouse->RecordTail();
    EXPECT_EQ(Bytes(tail.begin(), tail.end()), (Bytes{69, 70, 71}));
    const SLightState light = m_mouse->LightState();
    // The light state is record bytes 1..8.
    EXPECT_EQ(Bytes(light.begin(), light.end()), Bytes(record.begin() + 1, record.begin() + 9));
    EXPECT_EQ(m_mouse->ActiveDpiStage(), 3);
    EXPECT_EQ(m_view.activeStages, std::vector<int>{3});

    // A stage the page does not have stays in the record only.
    record[12] = 9;
    ASSERT_TRUE(m_sim->Write(Memory::Profile, 256, record));
    EXPECT_EQ(m_mouse->ReadActiveProfile(), kResultOk);
    EXPECT_EQ(m_mouse->Record()[12], 9);
    EXPECT_EQ(m_mouse->ActiveDpiStage(), 3);
    EXPECT_EQ(m_view.activeStages, std::vector<int>{3});

    // Record 0 ends in the power status the device keeps at 68.
    ASSERT_TRUE(m_sim->Write(Memory::Profile, 0, Bytes{0}));
    ASSERT_EQ(m_mouse->ReadActiveProfile(), kResultOk);
    const SMouseRecordTail power = m_mouse->RecordTail();
    EXPECT_EQ(Bytes(power.begin(), power.end()), m_sim->Read(Memory::Power, 0, 3));
}

TEST_F(MouseDeviceTest, PartialWritesGoStraightIntoTheRecord) {
    Wired();
    EXPECT_EQ(m_mouse->WriteCalibrationAdjust(2, 0x12, 0x34), kResultOk);
    EXPECT_EQ(m_mouse->WriteDpiStageValues(2, 4, 1600, 800), kResultOk);
    EXPECT_EQ(m_mouse->WriteReportRate(2, 3), kResultOk);
    // Partial writes go to profile 2's slot at 256 plus a field offset, with no begin/end bracket.
    EXPECT_EQ(Heads(*m_sim), (Heads_t{{6, 2, 256 + 66}, {6, 4, 256 + 52}, {6, 1, 256 + 11}}));
    EXPECT_EQ(m_sim->Read(Memory::Profile, 256 + 66, 2), (Bytes{0x12, 0x34}));
    // 1600 = 0x0640 and 800 = 0x0320, written at stage 4's place, byte 52.
    EXPECT_EQ(m_sim->Read(Memory::Profile, 256 + 52, 4), (Bytes{0x40, 0x06, 0x20, 0x03}));
    EXPECT_EQ(m_sim->Read(Memory::Profile, 256 + 11, 1), Bytes{3});

    m_sim->ClearFrames();
    // Stage 4 is accepted and 5 is rejected. No rejected call sends a frame, which the empty log
    // below shows.
    EXPECT_EQ(m_mouse->WriteDpiStageValues(2, 5, 1, 1), kResultOutOfRange);
    EXPECT_EQ(m_mouse->WriteDpiStageValues(2, -1, 1, 1), kResultOutOfRange);
    EXPECT_EQ(m_mouse->WriteReportRate(10, 1), kResultOutOfRange);
    EXPECT_EQ(m_mouse->WriteCalibrationAdjust(-1, 1, 1), kResultOutOfRange);
    EXPECT_TRUE(Heads(*m_sim).empty());
}

TEST_F(MouseDeviceTest, PowerShowsTheConnectionTheHostUses) {
    Wireless();
    EXPECT_EQ(m_mouse->ReadPower(), kResultOk);
    // A wireless power read is a link check followed by one 6-byte read with command 26.
    EXPECT_EQ(Heads(*m_sim), (Heads_t{kLink, {26, 6, 0}}));
    ASSERT_EQ(m_view.powers.size(), 1u);
    EXPECT_TRUE(m_view.powers[0].wireless);
    EXPECT_EQ(m_view.powers[0].battery, 80);

    // With a first byte of 180, the battery stays at the 80 shown before, while the raw bytes are
    // kept.
    ASSERT_TRUE(m_sim->Write(Memory::Power, 0, Bytes{180, 5, 0, 0, 0, 0}));
    EXPECT_EQ(m_mouse->ReadPower(), kResultOk);
    EXPECT_EQ(m_mouse->Power().battery, 80);
    EXPECT_EQ(m_mouse->Power().chargeState, 0);
    EXPECT_EQ(m_mouse->Power().bytes[0], 180);
    EXPECT_EQ(m_mouse->Power().switchPosition, 3);

    ASSERT_TRUE(m_sim->SetLinked(false));
    EXPECT_EQ(m_mouse->ReadPower(), kResultNoReply);
    // Even a failed read adds an entry to the view.
    EXPECT_EQ(m_view.powers.size(), 2u);
}

TEST_F(MouseDeviceTest, LedFramesAndTheLogo) {
    Wired();
    ASSERT_EQ(m_mouse->LedCount(), 19);
    // The results below fit channel × fourth value / 256: 200 × 128 / 256 = 100, and 255 × 255 /
    // 256 = 254.
    m_mouse->SetLedColour(0, {200, 100, 50, 128});
    m_mouse->SetLedColour(9, {255, 255, 255, 255});
    EXPECT_EQ(m_mouse->SendLedColours(), kResultOk);
    // 19 LEDs × 3 bytes = 57, sent with command 18 at offset 0.
    EXPECT_EQ(Heads(*m_sim), Chunked(18, 57, 0));
    Bytes expected(57, 0);
    expected[0] = 100;
    expected[1] = 50;
    expected[2] = 25;
    // LED 9 starts at byte 9 × 3 = 27.
    expected[27] = expected[28] = expected[29] = 254;
    EXPECT_EQ(m_sim->Read(Memory::Light, 0, 57), expected);
    ASSERT_EQ(m_view.logos.size(), 1u);
    // The view's logo gets LED 9's colour as it was set.
    EXPECT_EQ(m_view.logos[0], (SLedColour{255, 255, 255, 255}));

    // Another program controls the lights.
    m_sim->ClearFrames();
    // Once light control is given up, sending produces no frames.
    m_mouse->SetLightControl(false);
    m_mouse->SendLedColours();
    EXPECT_TRUE(Heads(*m_sim).empty());
}

TEST_F(MouseDeviceTest, PartnerSwitchKeepsTheObject) {
    Wired();
    auto& receiver = m_bus.Plug("receiver");
    DeviceInterfaceRow slot = MakeSlotList().at(kReceiverSlot);
    // The receiver's slot row, pointed at the freshly plugged receiver.
    slot.path = receiver.CommandPath();
    ASSERT_TRUE(m_mouse->SwitchToPartner(slot));
    EXPECT_TRUE(m_mouse->IsWireless());
    EXPECT_TRUE(m_mouse->HasIdentity(slot));
    EXPECT_EQ(m_mouse->ReadPower(), kResultOk);
    // The same object now talks through the receiver, in wireless form.
    EXPECT_EQ(Heads(receiver), (Heads_t{kLink, {26, 6, 0}}));
}

}  // namespace
}  // namespace orvex
