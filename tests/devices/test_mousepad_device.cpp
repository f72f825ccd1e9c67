/*
 * Tests the mouse pad device against a simulated pad that holds ten profile records at 64-byte
 * steps. The pad reads the first 56 bytes of each record. Offset 0 of profile memory also holds
 * the active profile number. The tests check the frame sequence of each read, the cached records,
 * and the working light record, which is taken from the active record. They also check that a
 * failed or out-of-range read keeps the earlier state, and that the power read is driven by a
 * timer.
 */
#include <gtest/gtest.h>

#include "device_test_support.h"
#include "devices/mousepad_device.h"

namespace orvex {
namespace {

using namespace std::chrono_literals;
using sim::Fault;
using sim::Memory;
using test::Heads;
using test::kBegin;
using test::kEnd;
using test::SFrameHead;
using Bytes = std::vector<uint8_t>;

constexpr int kPadRow = 2;
constexpr int kPadSlot = 3;

class MousePadDeviceTest : public test::CDeviceFixture {
  protected:
    void SetUp() override {
        m_sim = &m_bus.Plug("mousepad");
        m_pad = Make<CQuorlineMousePadDevice>(kPadRow, kPadSlot);
        ASSERT_NE(m_pad, nullptr);
        Connect(*m_pad, *m_sim, kPadSlot);
        // Every record different, so that a record read from the wrong place shows.
        for (size_t p = 0; p < 10; ++p) {
            Bytes record(64);
            for (size_t i = 0; i < record.size(); ++i) {
                // Record p starts at the value p × 16, so record 1 is 16, 17, 18 and so on.
                record[i] = static_cast<uint8_t>(p * 16 + i);
            }
            ASSERT_TRUE(m_sim->Write(Memory::Profile, p * 64, record));
        }
    }

    Bytes DeviceRecord(size_t profile) const {
        // Only 56 of the 64 bytes, the length the pad reads per record.
        return m_sim->Read(Memory::Profile, profile * 64, 56);
    }

    sim::CSimDevice* m_sim = nullptr;
    std::unique_ptr<CQuorlineMousePadDevice> m_pad;
};

TEST_F(MousePadDeviceTest, ReadDeviceReadsTheTenRecordsAndTheActiveOne) {
    ASSERT_TRUE(m_sim->Write(Memory::Profile, 0, Bytes{6}));
    EXPECT_EQ(m_pad->ReadDevice(), kResultOk);

    std::vector<SFrameHead> expected = {kBegin, {3, 34, 0}};
    for (int p = 0; p < 10; ++p) {
        expected.push_back({5, 56, p * 64});
    }
    // The active number is read after all ten records, inside the same bracket.
    expected.push_back({5, 1, 0});
    expected.push_back(kEnd);
    EXPECT_EQ(Heads(*m_sim), expected);

    const auto records = m_pad->Records();
    for (size_t p = 0; p < 10; ++p) {
        EXPECT_EQ(Bytes(records[p].begin(), records[p].end()), DeviceRecord(p)) << p;
    }
    EXPECT_EQ(m_pad->ActiveProfile(), 6);
    Bytes light = DeviceRecord(6);
    // The working light record is the first 21 bytes of record 6, with byte 0 replaced by the
    // active number.
    light.resize(21);
    light[0] = 6;
    const SPadLightRecord working = m_pad->LightRecord();
    EXPECT_EQ(Bytes(working.begin(), working.end()), light);
}

TEST_F(MousePadDeviceTest, ReadActiveProfileKeepsTheWorkingRecordFirst) {
    ASSERT_EQ(m_pad->ReadDevice(), kResultOk);
    SPadLightRecord working{};
    working.fill(0xAB);
    m_pad->SetLightRecord(working);
    ASSERT_TRUE(m_sim->Write(Memory::Profile, 0, Bytes{4}));
    m_sim->ClearFrames();

    EXPECT_EQ(m_pad->ReadActiveProfile(), kResultOk);
    // Only the active number and record 4, at 4 × 64 = 256, are read.
    EXPECT_EQ(Heads(*m_sim), (std::vector<SFrameHead>{{5, 1, 0}, {5, 56, 256}}));
    const auto records = m_pad->Records();
    // Record 0, which was active until now, receives the working record's 21 bytes.
    EXPECT_EQ(Bytes(records[0].begin(), records[0].begin() + 21), Bytes(21, 0xAB));
    EXPECT_EQ(m_pad->ActiveProfile(), 4);
    Bytes fresh = DeviceRecord(4);
    // The cached record starts with the active number.
    fresh[0] = 4;
    EXPECT_EQ(Bytes(records[4].begin(), records[4].end()), fresh);
    const SPadLightRecord light = m_pad->LightRecord();
    EXPECT_EQ(Bytes(light.begin(), light.end()), Bytes(fresh.begin(), fresh.begin() + 21));

    // A number outside the ten records changes nothing.
    ASSERT_TRUE(m_sim->Write(Memory::Profile, 0, Bytes{10}));
    // 10 is past the ten records, so the active profile and light record stay as they were.
    EXPECT_EQ(m_pad->ReadActiveProfile(), kResultOutOfRange);
    EXPECT_EQ(m_pad->ActiveProfile(), 4);
    EXPECT_EQ(m_pad->LightRecord(), light);
}

TEST_F(MousePadDeviceTest, ARecordReadThatFailsKeepsTheRecordsBefore) {
    ASSERT_EQ(m_pad->ReadDevice(), kResultOk);
    const auto records = m_pad->Records();
    // Bytes 200..249 lie in record 3 (192..255), so a completed read would change it.
    ASSERT_TRUE(m_sim->Write(Memory::Profile, 200, Bytes(50, 0x77)));
    m_sim->SetFault(Fault::StatusFF, 5, 1, 4);
    EXPECT_EQ(m_pad->ReadDevice(), kResultStatusFF);
    // The failed read leaves the whole cached set as it was.
    EXPECT_EQ(m_pad->Records(), records);
    // Both ReadDevice calls closed their bracket, including the one that failed.
    EXPECT_EQ(m_sim->EndConfigCount(), 2u);

    // Another active number than a record has is not taken either.
    ASSERT_TRUE(m_sim->Write(Memory::Profile, 0, Bytes{99}));
    EXPECT_EQ(m_pad->ReadDevice(), kResultOutOfRange);
    // The active profile stays 0 from the earlier read.
    EXPECT_EQ(m_pad->ActiveProfile(), 0);
}

TEST_F(MousePadDeviceTest, PowerIndicatorIsReadEveryFiveSeconds) {
    ASSERT_TRUE(m_sim->Write(Memory::Power, 0, Bytes{90, 2, 0, 0, 1, 2}));
    m_pad->SetLightControl(false);  // keeps the 5 ms light frames out of the log
    m_pad->StartInitialisation();
    m_timers.Advance(500ms);
    // Half a second after initialisation, the power timer is running.
    EXPECT_TRUE(m_timers.IsRunning(kTimerPower));
    m_sim->ClearFrames();
    m_timers.Advance(5000ms);
    const auto heads = Heads(*m_sim);
    // Exactly one power read happens in the five seconds.
    EXPECT_EQ(std::count(heads.begin(), heads.end(), SFrameHead{26, 6, 0}), 1);
    ASSERT_EQ(m_view.powers.size(), 1u);
    EXPECT_EQ(m_view.powers[0].battery, 90);
    EXPECT_EQ(m_view.powers[0].chargeState, 2);
    EXPECT_EQ(m_view.powers[0].phone, 2);
    EXPECT_TRUE(m_timers.IsRunning(kTimerPower));

    m_pad->CloseCommandChannel();
    m_timers.Advance(5000ms);
    // After the channel closes, the next tick stops both the power timer and the light-frame
    // timer.
    EXPECT_FALSE(m_timers.IsRunning(kTimerPower));
    EXPECT_FALSE(m_timers.IsRunning(kTimerLightFrame));
}

}  // namespace
}  // namespace orvex
