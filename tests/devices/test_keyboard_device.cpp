/*
 * Tests the keyboard object for option row 8 on slot 14 against a simulated device, checking the
 * frames each call sends and the state it keeps afterwards. The fixture plugs the simulation and
 * creates the object in `SetUp`; `Open` connects it, and `OpenAndRead` also reads the device and
 * clears the frame log, so `Heads` then shows only what the test itself caused. Frame heads read
 * as command, length and offset: slot 2's 25-byte record sits at offset 50. Timers are fake and
 * move only when `Advance` is called.
 */
#include <gtest/gtest.h>

#include "device_test_support.h"
#include "devices/keyboard_device.h"
#include "platform/trace.h"
#include "profiles/json_value.h"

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
using test::SFrameHead;
using Bytes = std::vector<uint8_t>;

// Same row and slot as the factory test's 126-key keyboard case.
constexpr int kT77Row = 8;
constexpr int kT77Slot = 14;

// The keyboard table as the device holds it from the factory: the defaults at positions 0-125.
Bytes FactoryTable() {
    // 126 assignments of 3 bytes give the 378-byte table the device reports.
    Bytes table;
    for (const SAssignment& a : kKeyboardDefaultAssignments) {
        table.insert(table.end(), a.begin(), a.end());
    }
    return table;
}

class KeyboardDeviceTest : public test::CDeviceFixture {
  protected:
    void SetUp() override {
        m_sim = &m_bus.Plug("t77");
        m_keyboard = Make<CQuorlineKeyboardDevice>(kT77Row, kT77Slot);
        ASSERT_NE(m_keyboard, nullptr);
    }
    void Open() { Connect(*m_keyboard, *m_sim, kT77Slot); }
    void OpenAndRead() {
        Open();
        ASSERT_EQ(m_keyboard->ReadDevice(), kResultOk);
        // Drops the read's frames so later `Heads` checks start empty.
        m_sim->ClearFrames();
    }

    sim::CSimDevice* m_sim = nullptr;
    std::unique_ptr<CQuorlineKeyboardDevice> m_keyboard;
};

// Opening bracket, the 34-byte info read at offset 0, command 7 in chunks over bytes 0 to 377,
// closing bracket.
const std::vector<SFrameHead> kKeyTableRead =
    Join({{kBegin, {3, 34, 0}}, Chunked(7, 378, 0), {kEnd}});

TEST_F(KeyboardDeviceTest, ReadDeviceSendsTheReadSequenceAndKeepsTheCopies) {
    Open();
    EXPECT_EQ(m_keyboard->ReadDevice(), kResultOk);
    EXPECT_EQ(Heads(*m_sim), kKeyTableRead);

    const SDeviceInfo info = m_keyboard->DeviceInfo();
    EXPECT_EQ(Bytes(info.begin(), info.end()), m_sim->Read(Memory::DeviceInfo));
    // The read sizes the command channel to the table actually reported, 126 positions of 3 bytes.
    EXPECT_EQ(m_keyboard->KeyPositions(), 126u);
    EXPECT_EQ(m_keyboard->CommandChannel().BlockSize(), 378);
    const SKeyTable table = m_keyboard->KeyTable();
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 378), FactoryTable());
    // Bytes past 378 up to the full table size stay zero.
    EXPECT_TRUE(std::all_of(table.begin() + 378, table.end(), [](uint8_t b) { return b == 0; }));

    // Every key at its own position, except that the blank keys share the first blank one.
    const std::vector<uint8_t> map = m_keyboard->KeyPositionMap();
    for (size_t key = 0; key < kKeyboardKeyCount; ++key) {
        // Keys 18, 19, 20, 62 and 104 share one blank default, so all of them map to its first
        // position, 18.
        const bool blank = key == 19 || key == 20 || key == 62 || key == 104;
        EXPECT_EQ(map[key], blank ? 18 : key) << key;
    }
    EXPECT_EQ(m_keyboard->LogicalKeyAt(64), 64);
    // No key maps to position 19, so no logical key is found there.
    EXPECT_EQ(m_keyboard->LogicalKeyAt(19), -1);
    // The view is bound once, with the page's 126 keys and 126 LEDs.
    EXPECT_EQ(m_view.bound, std::vector<std::string>{"keyboard_device_key_light:126:126"});
    EXPECT_GE(m_view.refreshes, 1);
}

TEST_F(KeyboardDeviceTest, ReadDeviceLoadsItsOwnDocumentElement) {
    // The document is written at the row of this object, not at row 0.
    const std::string name = WriteDocument([](Json::Value& document) {
        Json::Value& element = document["Device"][kT77Row];
        // The value splits into the three assignment bytes 20 00 05.
        element["KeyList"][64]["Assignment"] = 0x200005;  // A becomes B
        element["LightInfo"]["SelectItem"] = 7;
        element["LightInfo"]["Red"] = 12;
        // The keyboard element of the main window must stay untouched by this object.
        document["Device"][0]["LightInfo"]["SelectItem"] = 3;
    });
    m_keyboard->SetDocumentName(name);
    Open();
    EXPECT_EQ(m_keyboard->ReadDevice(), kResultOk);
    EXPECT_EQ(m_keyboard->CurrentAssignments()[64], (SAssignment{0x20, 0x00, 0x05}));
    EXPECT_EQ(m_keyboard->CurrentAssignments()[65], kKeyboardDefaultAssignments[65]);
    EXPECT_EQ(m_keyboard->LightSetting().effect, 7);
    EXPECT_EQ(m_keyboard->LightSetting().red, 12);

    // A document that is gone leaves what was loaded.
    m_keyboard->SetDocumentName("2000_01_01_00_00_00_000");
    // Loading a missing document fails without touching the assignments already loaded.
    EXPECT_EQ(m_keyboard->LoadProfile(), kResultNoReply);
    EXPECT_EQ(m_keyboard->CurrentAssignments()[64], (SAssignment{0x20, 0x00, 0x05}));
    EXPECT_EQ(m_keyboard->ApplyLightInfo(), kResultOk);
    EXPECT_EQ(m_keyboard->LightSetting().effect, 7);
    // Only loading the defaults resets key 64.
    EXPECT_EQ(m_keyboard->LoadDefaults(), kResultOk);
    EXPECT_EQ(m_keyboard->CurrentAssignments()[64], kKeyboardDefaultAssignments[64]);
}

TEST_F(KeyboardDeviceTest, ApplyKeyAssignmentsWritesTheMappedImage) {
    OpenAndRead();
    m_keyboard->SetKeyAssignment(64, {0x20, 0x00, 0x05});
    EXPECT_EQ(m_keyboard->ApplyKeyAssignments(), kResultOk);
    // Here the info read comes before the bracket, and the table goes out as command 9.
    EXPECT_EQ(Heads(*m_sim), Join({{{3, 34, 0}, kBegin}, Chunked(9, 378, 0), {kEnd}}));

    Bytes expected = FactoryTable();
    // Key 64's default is 20 00 04; position 64 starts at byte 192, so only byte 194 changes to
    // 05.
    expected[64 * 3 + 2] = 0x05;
    // Positions that no logical key maps to go out as zeros: the other blank keys.
    for (const size_t p : {19u, 20u, 62u, 104u}) {
        std::fill_n(expected.begin() + p * 3, 3, 0);
    }
    // The payload sent, the device's memory and the object's copy all agree.
    EXPECT_EQ(test::Payload(*m_sim, 9), expected);
    EXPECT_EQ(m_sim->Read(Memory::KeyTable, 0, 378), expected);
    const SKeyTable copy = m_keyboard->KeyTable();
    EXPECT_EQ(Bytes(copy.begin(), copy.begin() + 378), expected);
}

TEST_F(KeyboardDeviceTest, RemappedKeysKeepTheirPositions) {
    OpenAndRead();
    // A and S swapped: after the write the device holds each one's default at the other's
    // position. Reading the table back must not move the keys.
    m_keyboard->SetKeyAssignment(64, kKeyboardDefaultAssignments[65]);
    m_keyboard->SetKeyAssignment(65, kKeyboardDefaultAssignments[64]);
    ASSERT_EQ(m_keyboard->ApplyKeyAssignments(), kResultOk);
    // Reading the table back finds each default at the other key's position; the existing map must
    // win over matching by default.
    ASSERT_EQ(m_keyboard->ReadDevice(), kResultOk);
    EXPECT_EQ(m_keyboard->KeyPositionMap()[64], 64);
    EXPECT_EQ(m_keyboard->KeyPositionMap()[65], 65);

    ASSERT_EQ(m_keyboard->ApplyKeyAssignments(), kResultOk);
    // Bytes 192 to 197 still hold S's default at A and A's at S.
    EXPECT_EQ(m_sim->Read(Memory::KeyTable, 64 * 3, 6),
              (Bytes{0x20, 0x00, 0x16, 0x20, 0x00, 0x04}));
}

TEST_F(KeyboardDeviceTest, ADeviceBoundLaterStartsWithoutTheKeyPositionsOfTheOneBefore) {
    OpenAndRead();
    ASSERT_EQ(m_keyboard->LogicalKeyAt(64), 64);
    // Closes the channel so the same object can connect to another device.
    m_keyboard->CloseCommandChannel();
    // Another keyboard on the same object: until its own key table is read nothing maps, so
    // an apply or a key event cannot use positions of the model bound before.
    sim::CSimDevice& other = m_bus.Plug("keyboard");
    Connect(*m_keyboard, other, kT77Slot);
    // Connecting clears the position count and the map, so nothing left from the T77 can be used.
    EXPECT_EQ(m_keyboard->KeyPositions(), 0u);
    const std::vector<uint8_t> map = m_keyboard->KeyPositionMap();
    EXPECT_TRUE(std::all_of(map.begin(), map.end(), [](uint8_t p) { return p == kNoKeyPosition; }));
    EXPECT_EQ(m_keyboard->LogicalKeyAt(64), -1);
    ASSERT_EQ(m_keyboard->ReadDevice(), kResultOk);
    EXPECT_EQ(m_keyboard->LogicalKeyAt(64), 64);
}

TEST_F(KeyboardDeviceTest, KeyTableGoesOutOnlyWhenItFitsTheChannel) {
    Open();
    const Bytes before = m_sim->Read(Memory::KeyTable);
    // Before any key table read the channel is sized for 512 bytes, not the device's 378.
    EXPECT_EQ(m_keyboard->ApplyKeyAssignments(), kResultOutOfRange);
    // Only the info read goes out; no bracket is opened for the rejected write.
    EXPECT_EQ(Heads(*m_sim), (std::vector<SFrameHead>{{3, 34, 0}}));

    ASSERT_EQ(m_keyboard->ReadDevice(), kResultOk);
    // A device that now claims 200 positions (600 bytes) gets nothing.
    ASSERT_TRUE(m_sim->Write(Memory::DeviceInfo, 5, Bytes{200}));
    m_sim->ClearFrames();
    EXPECT_EQ(m_keyboard->ApplyKeyAssignments(), kResultOutOfRange);
    EXPECT_EQ(Heads(*m_sim), (std::vector<SFrameHead>{{3, 34, 0}}));
    // The device's key table is unchanged.
    EXPECT_EQ(m_sim->Read(Memory::KeyTable), before);

    // Only table 0 reaches the device; the bracket is still closed.
    ASSERT_TRUE(m_sim->Write(Memory::DeviceInfo, 5, Bytes{126}));
    m_sim->ClearFrames();
    // Table index 1 is refused after the bracket opens, and the bracket is still closed.
    EXPECT_EQ(m_keyboard->WriteKeyAssignments(m_keyboard->CurrentAssignments(), 1),
              kResultBadTableIndex);
    EXPECT_EQ(Heads(*m_sim), (std::vector<SFrameHead>{{3, 34, 0}, kBegin, kEnd}));

    m_keyboard->CloseCommandChannel();
    m_sim->ClearFrames();
    // With no channel, nothing at all is sent.
    EXPECT_EQ(m_keyboard->ApplyKeyAssignments(), kResultNoReply);
    EXPECT_TRUE(Heads(*m_sim).empty());
}

TEST_F(KeyboardDeviceTest, WritesReturnWhatTheTransferGave) {
    OpenAndRead();
    // The third chunk of the key table is refused: the rest is not sent, the bracket closes.
    m_sim->SetFault(Fault::StatusFE, 9, 1, 2);
    EXPECT_EQ(m_keyboard->ApplyKeyAssignments(), kResultStatusFE);
    std::vector<SFrameHead> chunks = Chunked(9, 378, 0);
    // The first two chunks and the refused third are the only command 9 frames.
    chunks.resize(3);
    EXPECT_EQ(Heads(*m_sim), Join({{{3, 34, 0}, kBegin}, chunks, {kEnd}}));

    m_sim->ClearFrames();
    m_sim->SetFault(Fault::StatusFF, 6, 1);
    EXPECT_EQ(m_keyboard->WriteKeyboardRecord(1, 0), kResultStatusFF);
    // Slot 1's record is written at offset 25 when command 6 fails; the bracket still closes.
    EXPECT_EQ(Heads(*m_sim), (std::vector<SFrameHead>{kBegin, {6, 25, 25}, kEnd}));

    m_keyboard->CloseCommandChannel();
    // A closed channel gives no reply instead of a status.
    EXPECT_EQ(m_keyboard->WriteKeyboardRecord(1, 0), kResultNoReply);
}

TEST_F(KeyboardDeviceTest, WriteKeyboardRecordBuildsTheRecordFromTheDocument) {
    const std::string name = WriteDocument([](Json::Value& document) {
        Json::Value& element = document["Device"][kT77Row];
        element["LightInfo"] = Json::Value(Json::objectValue);
        // Effect 14 is stored in the record as 0.
        element["LightInfo"]["SelectItem"] = 14;  // a custom animation
        element["LightInfo"]["Light"] = 2;
        element["LightInfo"]["Speed"] = 1;
        element["LightInfo"]["MultiColor"] = 1;
        element["LightInfo"]["Red"] = 10;
        element["LightInfo"]["Green"] = 20;
        element["LightInfo"]["Blue"] = 30;
        // Only the low byte, 3, reaches byte 22; the repeat and flag values do not appear in the
        // record.
        element["SystemStages"]["PollingRate"] = 0x0103;
        element["SystemStages"]["Repeat"] = 31;
        element["SystemStages"]["WinFlag"] = 1;
    });
    m_keyboard->SetDocumentName(name);
    OpenAndRead();

    EXPECT_EQ(m_keyboard->WriteKeyboardRecord(2, 5), kResultOk);
    EXPECT_EQ(Heads(*m_sim), (std::vector<SFrameHead>{kBegin, {6, 25, 50}, kEnd}));
    // Byte 0 is the profile number passed in, then light 2, speed 1, a zero byte, multicolour 1
    // and the colour.
    const Bytes expected = {5, 0, 2, 1, 0, 1, 10, 20, 30, 0, 0, 0, 0,
                            0, 0, 0, 0, 0, 0, 0,  0,  0,  3, 0, 0};
    EXPECT_EQ(m_sim->Read(Memory::Profile, 50, 25), expected);

    // Slot 0's record starts at byte 0: the active profile number goes with it.
    EXPECT_EQ(m_keyboard->WriteKeyboardRecord(0, 5), kResultOk);
    // Byte 0 of slot 0's record is byte 0 of profile memory, which holds the active profile.
    EXPECT_EQ(m_sim->ActiveProfile(), 5);

    m_sim->ClearFrames();
    // Slot 10 is past the ten record slots 0 to 9; nothing is sent.
    EXPECT_EQ(m_keyboard->WriteKeyboardRecord(10, 0), kResultOutOfRange);
    EXPECT_TRUE(Heads(*m_sim).empty());
}

TEST_F(KeyboardDeviceTest, ReadActiveProfileFollowsTheDevice) {
    OpenAndRead();
    Bytes record3(25);
    for (size_t i = 0; i < record3.size(); ++i) {
        record3[i] = static_cast<uint8_t>(0x30 + i);
    }
    // Slot 3's record starts at 3 × 25 = 75.
    ASSERT_TRUE(m_sim->Write(Memory::Profile, 75, record3));
    // Byte 0 selects profile 3 as active.
    ASSERT_TRUE(m_sim->Write(Memory::Profile, 0, Bytes{3}));
    const SKeyboardRecord before = m_keyboard->Record();

    EXPECT_EQ(m_keyboard->ReadActiveProfile(), kResultOk);
    // One byte at offset 0 gives the profile, then its 25-byte record is read.
    EXPECT_EQ(Heads(*m_sim), (std::vector<SFrameHead>{{5, 1, 0}, {5, 25, 75}}));
    EXPECT_EQ(m_keyboard->ActiveProfile(), 3);
    const SKeyboardRecord record = m_keyboard->Record();
    EXPECT_EQ(Bytes(record.begin(), record.end()), record3);
    // The record held before the read is kept as the previous one.
    EXPECT_EQ(m_keyboard->PreviousRecord(), before);
    const SLightState light = m_keyboard->LightState();
    // The light state is record bytes 1 to 8.
    EXPECT_EQ(Bytes(light.begin(), light.end()), Bytes(record3.begin() + 1, record3.begin() + 9));

    // A profile number outside the ten slots is not used as an index.
    ASSERT_TRUE(m_sim->Write(Memory::Profile, 0, Bytes{12}));
    m_sim->ClearFrames();
    EXPECT_EQ(m_keyboard->ReadActiveProfile(), kResultOutOfRange);
    // The read stops after the profile byte; profile, record and copy keep their values.
    EXPECT_EQ(Heads(*m_sim), (std::vector<SFrameHead>{{5, 1, 0}}));
    EXPECT_EQ(m_keyboard->ActiveProfile(), 3);
    EXPECT_EQ(m_keyboard->Record(), record);
}

TEST_F(KeyboardDeviceTest, ATooLargeKeyTableIsNotReadAndTheBracketCloses) {
    OpenAndRead();
    const SKeyTable before = m_keyboard->KeyTable();
    ASSERT_TRUE(m_sim->Write(Memory::DeviceInfo, 5, Bytes{200}));
    ASSERT_TRUE(m_sim->Write(Memory::KeyTable, 0, Bytes(30, 0x11)));

    // 200 positions need 600 bytes, more than the table holds, so the key table is never
    // requested.
    EXPECT_EQ(m_keyboard->ReadDevice(), kResultOutOfRange);
    EXPECT_EQ(Heads(*m_sim), (std::vector<SFrameHead>{kBegin, {3, 34, 0}, kEnd}));
    EXPECT_EQ(m_keyboard->KeyTable(), before);
    EXPECT_EQ(m_keyboard->KeyPositions(), 126u);
    // Count and channel size stay at the last good read's 126 and 378.
    EXPECT_EQ(m_keyboard->CommandChannel().BlockSize(), 378);
}

TEST_F(KeyboardDeviceTest, ADeviceThatStopsAnsweringLeavesTheLastGoodState) {
    OpenAndRead();
    const SKeyTable table = m_keyboard->KeyTable();
    const std::vector<uint8_t> map = m_keyboard->KeyPositionMap();
    ASSERT_TRUE(m_sim->Write(Memory::KeyTable, 0, Bytes(30, 0x11)));

    // An answer to another command: one more read, which finds nothing.
    m_sim->SetFault(Fault::WrongCommand, 7, 1, 3);
    EXPECT_EQ(m_keyboard->ReadDevice(), kResultNoReply);
    EXPECT_EQ(m_keyboard->KeyTable(), table);
    // Two closings: one from `OpenAndRead`, one from this failed read.
    EXPECT_EQ(m_sim->EndConfigCount(), 2u) << "the bracket is closed after the failed read";

    // Pulled out in the middle of the key table.
    m_sim->SetFault(Fault::Unplug, 7, 1, 2);
    // The exact result of a mid-read unplug is left open; only failure is required.
    EXPECT_NE(m_keyboard->ReadDevice(), kResultOk);
    EXPECT_EQ(m_keyboard->KeyTable(), table);
    EXPECT_EQ(m_keyboard->KeyPositionMap(), map);
    // The device is gone, so the profile read fails too.
    EXPECT_NE(m_keyboard->ReadActiveProfile(), kResultOk);
}

TEST_F(KeyboardDeviceTest, EventReaderHandsCodesToTheSinkAndClosesAtOnce) {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<uint16_t> codes;
    // Codes arrive on the reader's thread, so the vector is guarded and the test waits on the
    // condition variable.
    m_keyboard->SetEventSink([&](uint16_t code) {
        const std::lock_guard guard(lock);
        codes.push_back(code);
        arrived.notify_all();
    });
    ASSERT_TRUE(m_keyboard->OpenEventReader(m_sim->EventPath()));
    ASSERT_TRUE(m_keyboard->IsEventReaderRunning());
    m_sim->SendEvent(0x401);
    // A report of another id sets none of the event items: no event, least of all the last
    // one again.
    m_sim->SendEventReport(std::vector<uint8_t>{0x05, 0x00, 0x00});
    m_sim->SendEvent(0x540);
    m_sim->SendEvent(0x640);
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(arrived.wait_for(guard, 5s, [&] {
            return std::find(codes.begin(), codes.end(), 0x640) != codes.end();
        }));
    }
    // Exact order and no repeated code: the foreign report was dropped.
    EXPECT_EQ(codes, (std::vector<uint16_t>{0x401, 0x540, 0x640}));

    // The reader now waits in a read without a time-out; closing aborts it.
    CTraceCapture trace;
    m_keyboard->CloseEventReader();
    EXPECT_FALSE(m_keyboard->IsEventReaderRunning());
    const auto lines = trace.Lines();
    // The close must write both of these thread-exit trace lines.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "线程退出：：对象处于激发状态"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "MS设备同步线程设定退出"), lines.end());

    // A device that went away while the reader waits does not hold the close up either.
    ASSERT_TRUE(m_keyboard->ReopenEventReader(m_sim->EventPath()));
    // Unplugging while the reader waits must not make the close hang.
    m_sim->Unplug();
    m_keyboard->CloseEventReader();
    EXPECT_FALSE(m_keyboard->IsEventReaderRunning());
}

TEST_F(KeyboardDeviceTest, ProfileButtonReadsTheActiveProfileHalfASecondLater) {
    OpenAndRead();
    std::mutex lock;
    std::condition_variable handled;
    bool done = false;
    m_keyboard->SetEventSink([&](uint16_t code) {
        // Handling runs in the sink, on the reader's thread.
        m_keyboard->HandleEvent(code);
        const std::lock_guard guard(lock);
        done = true;
        handled.notify_all();
    });
    ASSERT_TRUE(m_keyboard->OpenEventReader(m_sim->EventPath()));
    // The device now reports profile 2 as active.
    ASSERT_TRUE(m_sim->Write(Memory::Profile, 0, Bytes{2}));
    m_sim->SendEvent(kEventProfileButton);
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(handled.wait_for(guard, 5s, [&] { return done; }));
    }
    // The profile button arms the resync timer for 500 ms.
    EXPECT_EQ(m_timers.Period(kTimerResync), 500ms);
    m_timers.Advance(499ms);
    // Nothing is sent before the full period has passed.
    EXPECT_TRUE(Heads(*m_sim).empty());
    m_timers.Advance(1ms);
    // Profile byte, then profile 2's record at offset 50.
    EXPECT_EQ(Heads(*m_sim), (std::vector<SFrameHead>{{5, 1, 0}, {5, 25, 50}}));
    EXPECT_EQ(m_keyboard->ActiveProfile(), 2);
    // The resync timer fires once and stops.
    EXPECT_FALSE(m_timers.IsRunning(kTimerResync));
    // Other codes leave the object alone.
    m_keyboard->HandleEvent(0x404);
    EXPECT_FALSE(m_timers.IsRunning(kTimerResync));
}

TEST_F(KeyboardDeviceTest, SelectorItemTimersDriveTheObject) {
    Open();
    m_keyboard->StartInitialisation();
    // Initialisation waits 500 ms before reading the device.
    EXPECT_EQ(m_timers.Period(kTimerInitialise), 500ms);
    m_timers.Advance(499ms);
    EXPECT_TRUE(Heads(*m_sim).empty());
    m_timers.Advance(1ms);
    EXPECT_EQ(Heads(*m_sim), kKeyTableRead);
    EXPECT_FALSE(m_timers.IsRunning(kTimerInitialise));
    // After the read the light frame timer runs every 5 ms.
    EXPECT_EQ(m_timers.Period(kTimerLightFrame), 5ms);
    EXPECT_FALSE(m_timers.IsRunning(kTimerPower)) << "row 8 shows no power indicator";

    m_view.selected = true;
    m_timers.Advance(10ms);
    // 10 ms at a 5 ms period gives two repaints while the item is selected.
    EXPECT_EQ(m_view.repaints, 2);
    EXPECT_EQ(m_sim->LightFrameCount(), 0u) << "the keyboard's frames come from its light thread";

    m_keyboard->CloseCommandChannel();
    m_timers.Advance(5ms);
    // The tick after the channel closes stops the light frame timer.
    EXPECT_FALSE(m_timers.IsRunning(kTimerLightFrame));
}

TEST_F(KeyboardDeviceTest, LedListIgnoresIndicesOutsideIt) {
    ASSERT_EQ(m_keyboard->LedCount(), 126);
    const SLedColour red{255, 0, 0, 255};
    // Indices run from 0 to 125; -1 and 126 are ignored.
    m_keyboard->SetLedColour(125, red);
    m_keyboard->SetLedColour(-1, red);
    m_keyboard->SetLedColour(126, red);
    EXPECT_EQ(m_keyboard->GetLedColour(125), red);
    // Reads outside the list return a default colour.
    EXPECT_EQ(m_keyboard->GetLedColour(-1), SLedColour{});
    EXPECT_EQ(m_keyboard->GetLedColour(126), SLedColour{});

    // Shrinking the list resizes colours and animations together.
    m_keyboard->SetLedCount(4);
    EXPECT_EQ(m_keyboard->LedCount(), 4);
    EXPECT_EQ(m_keyboard->GetLedColour(3), SLedColour{});
    EXPECT_EQ(m_keyboard->LedAnimations().size(), 4u);
}

TEST_F(KeyboardDeviceTest, ReadPowerShowsHowTheHostReachesTheDevice) {
    Open();
    ASSERT_TRUE(m_sim->Write(Memory::Power, 0, Bytes{64, 1, 0, 1, 2, 0}));
    EXPECT_EQ(m_keyboard->ReadPower(), kResultOk);
    // The power read is command 26 for 6 bytes at offset 0.
    EXPECT_EQ(Heads(*m_sim), (std::vector<SFrameHead>{{26, 6, 0}}));
    ASSERT_EQ(m_view.powers.size(), 1u);
    // Byte 3 is passed on as 0 and the state is not wireless, since this keyboard is reached
    // directly and not through a receiver.
    EXPECT_EQ(m_view.powers[0].bytes, (SPowerBytes{64, 1, 0, 0, 2, 0}));
    EXPECT_EQ(m_view.powers[0].battery, 64);
    EXPECT_FALSE(m_view.powers[0].wireless);
}

}  // namespace
}  // namespace orvex
