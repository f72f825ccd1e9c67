/*
 * Tests device discovery against a simulated bus: devices are plugged into the bus, discovery
 * passes run, and the tests check which catalogue slots get bound to which interface paths. They
 * also check that unplugged devices release their slots and that a second copy of a bound model
 * finds none free. `MatchInterfaceRow` is tested on its own with a probe, including the usage
 * values it fills in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "devices/discovery.h"
#include "hid/hid_device.h"
#include "support/sim_bus.h"

namespace orvex {
namespace {

using test::CSimBus;

// Each test starts with an empty bus and a discovery object over its backend.
class DiscoveryTest : public ::testing::Test {
  protected:
    // Runs one pass and returns the slots it reported, arrivals positive, removals negative
    // (as -1 - slot).
    std::vector<int> Pass() {
        // Arrivals go in as the slot number. Removals go in as -1 - slot, so a removal of slot 0
        // is -1 and cannot be confused with an arrival.
        std::vector<int> events;
        EXPECT_TRUE(m_discovery.Pass([&](int s) { events.push_back(s); },
                                     [&](int s) { events.push_back(-1 - s); }));
        // Sorts by slot number whatever the sign, so the order of callbacks within a pass does not
        // matter. For example, -11 (removal of slot 10) sorts as 10.
        std::sort(events.begin(), events.end(),
                  [](int a, int b) { return (a < 0 ? -1 - a : a) < (b < 0 ? -1 - b : b); });
        return events;
    }
    // Maps every slot with a nonzero `connected` to the path bound to it.
    std::map<int, std::string> Bound() const {
        std::map<int, std::string> out;
        const auto& slots = m_discovery.Slots();
        for (size_t i = 0; i < slots.size(); ++i) {
            if (slots[i].connected != 0) {
                out[static_cast<int>(i)] = slots[i].path;
            }
        }
        return out;
    }

    CSimBus m_bus;
    // Built from `m_bus`, so `m_bus` must stay declared first and be constructed before it.
    CDeviceDiscovery m_discovery{m_bus.Backend()};
};

TEST_F(DiscoveryTest, DevicesBindTheirCatalogueSlots) {
    auto& keyboard = m_bus.Plug("keyboard");
    auto& rx520 = m_bus.Plug("rx520");
    // The keyboard's command and event interfaces bind slots 0 and 7; the RX520's bind slots 10
    // and 11.
    EXPECT_EQ(Pass(), (std::vector<int>{0, 7, 10, 11}));
    const auto bound = Bound();
    EXPECT_EQ(bound.at(0), keyboard.CommandPath());
    EXPECT_EQ(bound.at(7), keyboard.EventPath());
    EXPECT_EQ(bound.at(10), rx520.CommandPath());
    EXPECT_EQ(bound.at(11), rx520.EventPath());

    // The next pass finds the same interfaces and binds none of them again.
    EXPECT_TRUE(Pass().empty());
    EXPECT_EQ(Bound().size(), 4u);
}

TEST_F(DiscoveryTest, VendorZeroDevicesBindByOrderAndModelsBySlot) {
    m_bus.Plug("keyboard");
    m_bus.Plug("mouse");
    m_bus.Plug("rx500");
    // Keyboard, mouse and RX500 take slot pairs 0/7, 1/8 and 12/13.
    EXPECT_EQ(Pass(), (std::vector<int>{0, 1, 7, 8, 12, 13}));
    EXPECT_EQ(m_discovery.Slots()[1].type, kTypeMouse);
}

TEST_F(DiscoveryTest, ASecondIdenticalModelFindsNoFreeSlot) {
    m_bus.Plug("rx520");
    EXPECT_EQ(Pass(), (std::vector<int>{10, 11}));
    m_bus.Plug("rx520");
    // Slots 10 and 11 are still held by the first RX520, so the copy reports no arrivals.
    EXPECT_TRUE(Pass().empty());
}

TEST_F(DiscoveryTest, UnpluggedDeviceFreesItsSlotsAndCanReturn) {
    m_bus.Plug("keyboard");
    auto& mouse = m_bus.Plug("rx520");
    Pass();
    mouse.Unplug();
    // Removals of slots 10 and 11; the keyboard's two slots stay bound.
    EXPECT_EQ(Pass(), (std::vector<int>{-11, -12}));
    EXPECT_EQ(Bound().size(), 2u);
    ASSERT_TRUE(mouse.Plug(m_bus.Dir()));
    EXPECT_EQ(Pass(), (std::vector<int>{10, 11}));
}

TEST_F(DiscoveryTest, MatchReadsIdentityFromTheProbe) {
    auto& receiver = m_bus.Plug("receiver");
    CHidDevice probe(m_bus.Backend());
    auto slots = MakeSlotList();
    DiscoveryRecord record = MakeDiscoveryRecord(receiver.CommandPath());
    // Rows are taken in table order: the first vendor-0 command interface is slot 0.
    EXPECT_EQ(MatchInterfaceRow(record, slots, probe), 0);
    // Matching opens the probe and fills the usage page and usage from it.
    EXPECT_EQ(record.usagePage, 0xFF1C);
    EXPECT_EQ(record.usage, 0x92);
    EXPECT_FALSE(probe.IsOpen());
    // The same path is not bound a second time.
    EXPECT_EQ(MatchInterfaceRow(record, slots, probe), -1);

    DiscoveryRecord unknown = MakeDiscoveryRecord(R"(\\?\hid#vid_1234&pid_0001&mi_00#x)");
    // A vendor id absent from the catalogue matches no row.
    EXPECT_EQ(MatchInterfaceRow(unknown, slots, probe), -1);
}

}  // namespace
}  // namespace orvex
