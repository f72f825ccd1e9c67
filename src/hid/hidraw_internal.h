#pragma once
// Pieces of the hidraw backend that need no device: how one hidraw node is split into logical
// interfaces (one per top-level collection) and which input reports each of them sees.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::hid::hidraw {

// One logical interface of a hidraw node.
struct NodeInterface {
    std::string path;
    int collectionIndex = 0;  // 0-based, descriptor order
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    bool usesReportIds = false;
    std::vector<uint8_t> reportIds;  // of this collection's reports
};

// The instance part of a logical path: names the node (and the collection, so that every
// logical path of a node stays distinct) without any of the markers the path parser looks for.
std::string NodeInstance(unsigned node, unsigned collectionIndex);

// The node number of a logical path made by this backend.
std::optional<unsigned> NodeFromPath(std::string_view path);

// One logical interface per top-level collection of `descriptor`; empty when it does not parse.
std::vector<NodeInterface> SplitNode(uint16_t vendorId, uint16_t productId,
                                     unsigned interfaceNumber, unsigned node,
                                     std::span<const uint8_t> descriptor);

// Turns a report read from the node into the report a logical interface sees (report id
// first) and copies at most `out.size()` bytes of it. Nothing when the report belongs to
// another collection. A node without report ids gives its reports without the id byte and
// belongs to its only collection: a 0 id byte is put in front.
std::optional<size_t> DeliverInputReport(std::span<const uint8_t> raw, const NodeInterface& iface,
                                         std::span<uint8_t> out);

}  // namespace orvex::hid::hidraw
