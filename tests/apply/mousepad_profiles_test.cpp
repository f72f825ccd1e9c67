/*
 * A simulated mouse pad is plugged in and every profile record is filled with a known byte
 * pattern. A command channel is opened with a sleep that returns at once. The tests check that
 * Load takes the active record as the working record, that Resync keeps an edited working record
 * and follows the device's new active number, and that a bad or unread active number changes
 * nothing.
 */
#include "profiles/apply/mousepad_profiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "protocol/command_channel.h"
#include "sim/sim_device.h"
#include "support/sim_bus.h"

namespace orvex {
namespace {

using sim::Memory;

class MousePadProfilesTest : public ::testing::Test {
  protected:
    MousePadProfilesTest() : m_pad(m_bus.Plug("mousepad")) {
        // Record p holds p × 10 + i at byte i; record 0's byte 0 is the active number.
        for (size_t p = 0; p < kProfileSlotCount; ++p) {
            // Each record is kPadRecordStride bytes long, written at offset p × kPadRecordStride
            // in profile memory.
            std::vector<uint8_t> record(kPadRecordStride);
            for (size_t i = 0; i < record.size(); ++i) {
                record[i] = static_cast<uint8_t>(p * 10 + i);
            }
            m_pad.Write(Memory::Profile, p * kPadRecordStride, record);
        }
        SetActive(3);
        m_channel = std::make_unique<CCommandChannel>(m_bus.Backend());
        // With a sleep that returns at once, any waits inside the channel cost no time in the
        // tests.
        m_channel->SetSleepFunction([](std::chrono::milliseconds) {});
        m_channel->SetIdentity(0, 0, 0x92, 0xFF1C);
        EXPECT_TRUE(m_channel->OpenTransport(m_pad.CommandPath()));
    }
    // A single byte written at offset 0 of profile memory, which is record 0's byte 0.
    void SetActive(uint8_t number) {
        m_pad.Write(Memory::Profile, 0, std::vector<uint8_t>{number});
    }

    test::CSimBus m_bus;
    sim::CSimDevice& m_pad;
    std::unique_ptr<CCommandChannel> m_channel;
    CMousePadProfiles m_profiles;
};

TEST_F(MousePadProfilesTest, LoadTakesTheActiveRecordAsTheWorkingRecord) {
    ASSERT_TRUE(m_profiles.Load(*m_channel));
    EXPECT_EQ(m_profiles.ActiveProfile(), 3);
    const SPadLightRecord working = m_profiles.WorkingRecord();
    // Byte 0 reads the active number 3, not the 30 the pattern put there. Byte 1 is 3 × 10 + 1 =
    // 31, byte 20 is 30 + 20 = 50, and record 7's byte 55 is 70 + 55 = 125.
    EXPECT_EQ(working[0], 3);
    EXPECT_EQ(working[1], 31);
    EXPECT_EQ(working[20], 50);
    EXPECT_EQ(m_profiles.KeptRecord(7)[55], 125);
    // Load runs inside exactly one configuration session.
    EXPECT_EQ(m_pad.BeginConfigCount(), 1u);
    EXPECT_EQ(m_pad.EndConfigCount(), 1u);
}

TEST_F(MousePadProfilesTest, ResyncKeepsTheWorkingRecordAndFollowsTheDevice) {
    ASSERT_TRUE(m_profiles.Load(*m_channel));
    SPadLightRecord changed = m_profiles.WorkingRecord();
    changed[2] = 99;
    // Byte 2 of the working record becomes 99, and then the device switches to record 5.
    m_profiles.SetWorkingRecord(changed);
    SetActive(5);

    // Resync files the edited record under 3 and loads record 5, whose byte 1 is 5 × 10 + 1 = 51.
    ASSERT_TRUE(m_profiles.Resync(*m_channel));
    EXPECT_EQ(m_profiles.KeptRecord(3)[2], 99);
    EXPECT_EQ(m_profiles.ActiveProfile(), 5);
    EXPECT_EQ(m_profiles.WorkingRecord()[0], 5);
    EXPECT_EQ(m_profiles.WorkingRecord()[1], 51);
}

TEST_F(MousePadProfilesTest, AnActiveNumberOutOfRangeOrUnreadIsIgnored) {
    ASSERT_TRUE(m_profiles.Load(*m_channel));
    const SPadLightRecord before = m_profiles.WorkingRecord();

    // Neither 10 nor 200 is accepted by Resync or Load, and the working record and active profile
    // 3 stay as they were.
    for (const uint8_t number : {10, 200}) {
        SetActive(number);
        EXPECT_FALSE(m_profiles.Resync(*m_channel)) << int{number};
        EXPECT_FALSE(m_profiles.Load(*m_channel)) << int{number};
        EXPECT_EQ(m_profiles.WorkingRecord(), before);
        EXPECT_EQ(m_profiles.ActiveProfile(), 3);
    }
    SetActive(4);
    // The device stops answering, so the 4 now in memory is never read and Resync fails without
    // touching the working record.
    m_pad.SetFault(sim::Fault::Silent, 5);
    EXPECT_FALSE(m_profiles.Resync(*m_channel));
    EXPECT_EQ(m_profiles.WorkingRecord(), before);
}

}  // namespace
}  // namespace orvex
