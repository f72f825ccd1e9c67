// The device-independent parts of the hidraw backend.

#include <gtest/gtest.h>

#include "fake_bus.h"
#include "hid/hid_path.h"
#include "hid/hidraw_internal.h"

namespace orvex::hid::hidraw {
namespace {

using test::FromHex;

// Joins the command and event descriptors into one byte stream, giving a node with two top-level
// collections in that order.
std::vector<uint8_t> CompositeDescriptor() {
    std::vector<uint8_t> d = FromHex(test::kCommandDescriptorHex);
    const std::vector<uint8_t> event = FromHex(test::kEventDescriptorHex);
    d.insert(d.end(), event.begin(), event.end());
    return d;
}

TEST(Hidraw, OneLogicalInterfacePerTopLevelCollection) {
    // The arguments carry vendor 0x3938, product 0x1176, interface 2 and node 13; the loop below
    // reads each one back out of the generated path.
    const std::vector<NodeInterface> split =
        SplitNode(0x3938, 0x1176, 2, 13, CompositeDescriptor());
    ASSERT_EQ(split.size(), 2u);
    const uint16_t pages[] = {0xFF1C, 0x0C};
    const std::vector<uint8_t> ids[] = {{4}, {3}};
    for (size_t i = 0; i < split.size(); ++i) {
        const NodeInterface& iface = split[i];
        SCOPED_TRACE(iface.path);
        EXPECT_EQ(iface.collectionIndex, static_cast<int>(i));
        EXPECT_EQ(iface.usagePage, pages[i]);
        EXPECT_EQ(iface.reportIds, ids[i]);
        EXPECT_TRUE(iface.usesReportIds);
        // The path parser reads the path as it reads a Windows interface path.
        EXPECT_EQ(ParsePathNumber(iface.path, "vid_"), 0x3938u);
        EXPECT_EQ(ParsePathNumber(iface.path, "pid_"), 0x1176u);
        EXPECT_EQ(ParsePathNumber(iface.path, "&mi_"), 2u);
        // Collection numbers in the path start at 1, while collectionIndex starts at 0.
        EXPECT_EQ(ParsePathNumber(iface.path, "&col"), i + 1);
        EXPECT_EQ(NodeFromPath(iface.path), 13u);
    }
    EXPECT_NE(split[0].path, split[1].path);
    // A descriptor with no top-level collection yields no interfaces.
    EXPECT_TRUE(SplitNode(1, 2, 0, 0, FromHex("05 01")).empty());
}

TEST(Hidraw, InstanceCarriesNoPathMarkers) {
    for (unsigned node : {0u, 7u, 123456u}) {
        const std::string instance = NodeInstance(node, 3);
        // None of these markers may appear in the instance, or the path parser could read a false
        // vid, pid, mi or col number from it.
        for (const char* marker : {"vid_", "pid_", "&mi_", "&col", "#"}) {
            EXPECT_EQ(instance.find(marker), std::string::npos) << instance << " " << marker;
        }
        EXPECT_EQ(NodeFromPath(MakeInterfacePath(1, 2, 0, 1, instance)), node);
    }
    EXPECT_FALSE(NodeFromPath("\\\\?\\hid#vid_0001&pid_0002#7&1a2b#{g}").has_value());
    EXPECT_FALSE(NodeFromPath("#hidraw").has_value());
}

TEST(Hidraw, InputReportsGoToTheirCollection) {
    const std::vector<NodeInterface> split = SplitNode(1, 2, 0, 0, CompositeDescriptor());
    ASSERT_EQ(split.size(), 2u);
    const std::vector<uint8_t> event = FromHex("03 01 04");
    std::vector<uint8_t> out(3, 0xEE);
    // Report id 3 belongs only to the second collection, so the first rejects it with no value and
    // the second copies all 3 bytes; an empty report goes nowhere.
    EXPECT_FALSE(DeliverInputReport(event, split[0], out).has_value());
    EXPECT_EQ(DeliverInputReport(event, split[1], out), 3u);
    EXPECT_EQ(out, event);
    EXPECT_FALSE(DeliverInputReport({}, split[1], out).has_value());

    // Copies no more than the reader's buffer holds.
    std::vector<uint8_t> small(2);
    EXPECT_EQ(DeliverInputReport(event, split[1], small), 2u);
    EXPECT_EQ(small, FromHex("03 01"));
}

TEST(Hidraw, ReportsWithoutIdsGetAZeroIdByte) {
    const std::vector<NodeInterface> split = SplitNode(
        1, 2, 0, 0, FromHex("06 00 FF 09 01 A1 01 15 00 26 FF 00 75 08 95 02 09 01 81 02 C0"));
    ASSERT_EQ(split.size(), 1u);
    EXPECT_FALSE(split[0].usesReportIds);
    std::vector<uint8_t> out(3);
    // With no report ids, a zero id byte is put first, so the 2-byte report fills 3 bytes.
    EXPECT_EQ(DeliverInputReport(FromHex("AA BB"), split[0], out), 3u);
    EXPECT_EQ(out, FromHex("00 AA BB"));
}

}  // namespace
}  // namespace orvex::hid::hidraw
