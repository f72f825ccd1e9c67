#include <gtest/gtest.h>

#include "device_test_support.h"
#include "devices/device_factory.h"
#include "devices/keyboard_device.h"
#include "devices/mouse_device.h"
#include "devices/mousepad_device.h"

namespace orvex {
namespace {

using test::CDeviceFixture;

class DeviceFactoryTest : public CDeviceFixture {};

struct SCreated {
    int optionRow;
    int slot;
    std::string_view className;
    int keyCount;
    int ledCount;
    bool powerIndicator;
    int logoLed;
    int documentIndex;
};

TEST_F(DeviceFactoryTest, EachRowMakesItsOwnObject) {
    const SCreated cases[] = {
        // Row 8 shares its key with row 1: carried through creation, it keeps its own page
        // data and document element.
        {8, 14, "QuorlineKeyboardDevice", 126, 126, false, -1, 8},
        {1, 0, "QuorlineKeyboardDevice", 104, 1, false, -1, 0},
        {6, 10, "QuorlineUSBDevice", 10, 19, false, 9, 6},
        {7, 12, "QuorlineUSBDevice", 10, 1, false, 0, 7},
        {0, 2, "QuorlineUSBDevice", 6, 1, false, -1, 1},
        {2, 3, "QuorlineMousePadDevice", 0, 15, true, -1, 2},
    };
    for (const SCreated& c : cases) {
        SCOPED_TRACE(c.optionRow);
        const DeviceInterfaceRow slot = MakeSlotList().at(c.slot);
        auto device = CreateDeviceObject(c.optionRow, slot, Context("doc"));
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetClass(), c.className);
        EXPECT_EQ(device->OptionRow(), c.optionRow);
        EXPECT_EQ(device->KeyCount(), c.keyCount);
        EXPECT_EQ(device->LedCount(), c.ledCount);
        EXPECT_EQ(device->HasPowerIndicator(), c.powerIndicator);
        EXPECT_EQ(device->LogoLed(), c.logoLed);
        EXPECT_EQ(device->DocumentIndex(), c.documentIndex);
        EXPECT_EQ(device->DocumentName(), "doc");
        EXPECT_TRUE(device->HasIdentity(slot));
        EXPECT_FALSE(device->IsCommandOpen());
    }
}

TEST_F(DeviceFactoryTest, ARowThatDoesNotDescribeTheSlotMakesNothing) {
    const struct {
        int optionRow;
        int slot;
    } cases[] = {
        {6, 12},  // the other mouse model
        {8, 10},  // a keyboard row for a mouse slot
        {6, 11},  // an event interface
        {9, 14},  // outside the table
        {-1, 14},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CreateDeviceObject(c.optionRow, MakeSlotList().at(c.slot), Context()), nullptr)
            << c.optionRow << " for slot " << c.slot;
    }
    // Rows that describe a headset or a hub match, but those kinds have no object class.
    DeviceInterfaceRow other;
    other.type = kTypeHeadset;
    EXPECT_EQ(CreateDeviceObject(3, other, Context()), nullptr);
    other.type = kTypeHub;
    EXPECT_EQ(CreateDeviceObject(4, other, Context()), nullptr);
}

TEST_F(DeviceFactoryTest, APartnerIsFollowedOnlyWhenTheFlagSaysSo) {
    // Row 10 names row 12 as its partner with the flag clear: its own ids count.
    DeviceInterfaceRow rx520 = MakeSlotList().at(10);
    ASSERT_EQ(rx520.hasPartner, 0);
    EXPECT_NE(CreateDeviceObject(6, rx520, Context()), nullptr);
    EXPECT_EQ(CreateDeviceObject(7, rx520, Context()), nullptr);

    // With the flag set, the partner's ids decide.
    rx520.hasPartner = 1;
    EXPECT_EQ(CreateDeviceObject(6, rx520, Context()), nullptr);
    EXPECT_NE(CreateDeviceObject(7, rx520, Context()), nullptr);

    // A partner row outside the catalogue is not followed.
    rx520.partnerRow = 99;
    EXPECT_NE(CreateDeviceObject(6, rx520, Context()), nullptr);
}

TEST(OptionRowForSlot, CommandSlotsFindTheirDevice) {
    const std::pair<int, int> cases[] = {
        {0, 1},  {1, 0},   {2, 0},  {3, 2},   {4, 5},  {5, 1},   {6, 1},   {7, -1},  {9, -1},
        {10, 6}, {11, -1}, {12, 7}, {13, -1}, {14, 8}, {15, -1}, {16, -1}, {-1, -1},
    };
    for (const auto& [slot, row] : cases) {
        EXPECT_EQ(OptionRowForSlot(slot), row) << "slot " << slot;
    }
}

}  // namespace
}  // namespace orvex
