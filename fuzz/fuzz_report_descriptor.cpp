// Report descriptors come from device firmware: parse any bytes and use every answer.
// Input: one byte choosing the top-level collection, then the descriptor.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hid/report_descriptor.h"

using namespace orvex::hid;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const int collection = data[0] % 4;
    const std::span<const uint8_t> descriptor(data + 1, size - 1);
    const CPreparsedData parsed(descriptor, collection);
    const CollectionCaps caps = parsed.Caps();
    for (const TopLevelCollection& c : parsed.Collections()) {
        for (uint8_t id : c.reportIds) {
            (void)id;
        }
    }
    // A report made of the descriptor's own bytes exercises the field readers at every offset.
    for (int k = 0; k < kReportKindCount; ++k) {
        const auto kind = static_cast<ReportKind>(k);
        const uint16_t length = parsed.ReportByteLength(kind);
        std::vector<uint8_t> report(length);
        for (size_t i = 0; i < report.size(); ++i) {
            report[i] = descriptor.empty() ? 0xFF : descriptor[i % descriptor.size()];
        }
        std::vector<uint16_t> usages(parsed.MaxUsageListLength(kind, 0) + 1);
        for (const ReportCaps& b : parsed.ButtonCaps(kind)) {
            if (!report.empty()) {
                report[0] = b.reportId;
            }
            uint32_t found = 0;
            parsed.GetUsages(kind, b.usagePage, b.linkCollection, usages, &found, report);
            parsed.GetUsages(kind, b.usagePage, 0, std::span<uint16_t>(usages.data(), 1), &found,
                             report);
            parsed.MaxUsageListLength(kind, b.usagePage);
        }
        for (const ReportCaps& v : parsed.ValueCaps(kind)) {
            if (!report.empty()) {
                report[0] = v.reportId;
            }
            uint32_t value = 0;
            int32_t scaled = 0;
            parsed.GetUsageValue(kind, v.usagePage, 0, v.usageMin, &value, report);
            parsed.GetUsageValue(kind, v.usagePage, v.linkCollection, v.usageMax, &value, report);
            parsed.GetScaledUsageValue(kind, v.usagePage, 0, v.usageMax, &scaled, report);
            // A report shorter than the layout says.
            parsed.GetScaledUsageValue(kind, v.usagePage, 0, v.usageMin, &scaled,
                                       std::span<const uint8_t>(report.data(), report.size() / 2));
        }
    }
    (void)caps;
    return 0;
}
