/*
 * Checks CPreparsedData, which parses a report descriptor and selects one top-level collection by
 * index, and CHidDevice's static BuildItems and ParseInputReport, which turn those caps into data
 * items and fill them from an input report. A descriptor byte vector and a collection index go in;
 * IsValid, Caps, ButtonCaps, ValueCaps and MaxUsageListLength describe the layout, while
 * GetUsages, GetUsageValue and GetScaledUsageValue read a report and answer with HIDP_STATUS
 * codes. Report byte lengths count a leading id byte even when the descriptor declares no report
 * ids, and bit offsets start after that byte. Malformed descriptors must keep what still parses
 * and refuse what breaks a limit.
 */
#include <gtest/gtest.h>

#include "fake_bus.h"
#include "hid/hid_device.h"
#include "hid/report_descriptor.h"

namespace orvex::hid {
namespace {

using test::Compact;
using test::FromHex;

// The same two descriptors the fake devices use; CollectionsOfACompositeDescriptor joins them.
const std::vector<uint8_t> kCommand = FromHex(test::kCommandDescriptorHex);
const std::vector<uint8_t> kEvent = FromHex(test::kEventDescriptorHex);

// A mouse-like collection with nested link collections, report ids, variable buttons with
// padding, relative values, a scaled value range, a multi-usage array and a feature report.
const std::vector<uint8_t> kRich = FromHex(
    "05 01 09 02 A1 01"   // Generic Desktop / Mouse, Application
    " 85 01 09 01 A1 00"  // report 1; Pointer, Physical (link collection 1)
    "  05 09 19 01 29 05 15 00 25 01 75 01 95 05 81 02"  // buttons 1..5, 1 bit each
    "  75 03 95 01 81 01"                                // 3 bits padding
    "  05 01 09 30 09 31 15 81 25 7F 75 08 95 02 81 06"  // X, Y relative, -127..127
    " C0"
    " 06 00 FF 19 01 29 03 15 81 25 7F 36 18 FC 46 E8 03 75 08 95 03 81 02"           // 1..3 scaled
    " 85 02 05 07 09 10 09 20 19 30 29 32 15 01 25 05 35 00 45 00 75 08 95 02 81 00"  // array
    " 85 05 06 00 FF 09 01 15 00 26 FF 00 75 08 95 04 B1 02"  // feature report 5
    " C0");

TEST(ReportDescriptor, CommandCollectionCaps) {
    const CPreparsedData p(kCommand, 0);
    ASSERT_TRUE(p.IsValid());
    ASSERT_EQ(p.Collections().size(), 1u);
    EXPECT_EQ(p.Collections()[0].reportIds, std::vector<uint8_t>{4});
    const CollectionCaps caps = p.Caps();
    EXPECT_EQ(caps.usagePage, 0xFF1C);
    EXPECT_EQ(caps.usage, 0x92);
    EXPECT_EQ(caps.inputReportByteLength, 64);
    EXPECT_EQ(caps.outputReportByteLength, 64);
    EXPECT_EQ(caps.featureReportByteLength, 0);
    for (ReportKind kind : {ReportKind::Input, ReportKind::Output}) {
        EXPECT_TRUE(p.ButtonCaps(kind).empty());
        ASSERT_EQ(p.ValueCaps(kind).size(), 1u);
        const ReportCaps& v = p.ValueCaps(kind)[0];
        EXPECT_EQ(v.reportId, 4);
        EXPECT_EQ(v.usagePage, 0xFF1C);
        EXPECT_FALSE(v.isRange);
        EXPECT_EQ(v.usageMin, 0x92);
        EXPECT_EQ(v.bitOffset, 0u);
        EXPECT_EQ(v.reportSize, 8u);
        // 63 one-byte fields after the id byte give the 64-byte report lengths checked above.
        EXPECT_EQ(v.reportCount, 63u);
        EXPECT_EQ(v.logicalMin, 0);
        EXPECT_EQ(v.logicalMax, 255);
        EXPECT_FALSE(v.isArray);
    }
    // A usage value array reads as its first element; there is no physical range to scale to.
    std::vector<uint8_t> report(64, 0);
    report[0] = 4;
    report[1] = 0xA5;
    uint32_t value = 0;
    // report[1] is the array's first element, right after the id byte 4, so the value read is
    // 0xA5.
    EXPECT_EQ(p.GetUsageValue(ReportKind::Input, 0xFF1C, 0, 0x92, &value, report),
              HIDP_STATUS_SUCCESS);
    EXPECT_EQ(value, 0xA5u);
    int32_t scaled = 0;
    EXPECT_EQ(p.GetScaledUsageValue(ReportKind::Input, 0xFF1C, 0, 0x92, &scaled, report),
              HIDP_STATUS_BAD_LOG_PHY_VALUES);
}

TEST(ReportDescriptor, EventCollectionArray) {
    const CPreparsedData p(kEvent, 0);
    ASSERT_TRUE(p.IsValid());
    const CollectionCaps caps = p.Caps();
    EXPECT_EQ(caps.usagePage, 0x0C);
    EXPECT_EQ(caps.usage, 0x01);
    EXPECT_EQ(caps.inputReportByteLength, 3);
    EXPECT_EQ(caps.outputReportByteLength, 0);
    ASSERT_EQ(p.ButtonCaps(ReportKind::Input).size(), 1u);
    const ReportCaps& b = p.ButtonCaps(ReportKind::Input)[0];
    EXPECT_TRUE(b.isArray);
    EXPECT_TRUE(b.isRange);
    EXPECT_EQ(b.usageMin, 0);
    EXPECT_EQ(b.usageMax, 0x7FF);
    EXPECT_EQ(b.reportSize, 16u);
    EXPECT_EQ(b.reportCount, 1u);
    EXPECT_EQ(b.reportId, 3);
    // One 16-bit array field holds at most one usage at a time.
    EXPECT_EQ(p.MaxUsageListLength(ReportKind::Input, 0x0C), 1u);

    struct Case {
        const char* report;
        uint32_t status;
        std::vector<uint16_t> usages;
    };
    // The bytes after id 3 form a little-endian 16-bit index: 01 04 is 0x0401, FF 07 is 0x07FF,
    // and 00 08 is 0x0800, past the 0x7FF maximum, so it selects nothing.
    const Case cases[] = {
        {"03 01 04", HIDP_STATUS_SUCCESS, {0x401}},
        {"03 FF 07", HIDP_STATUS_SUCCESS, {0x7FF}},
        {"03 00 00", HIDP_STATUS_SUCCESS, {}},                 // nothing pressed
        {"03 00 08", HIDP_STATUS_SUCCESS, {}},                 // beyond the logical range
        {"03 01", HIDP_STATUS_INVALID_REPORT_LENGTH, {}},      // short
        {"04 01 04", HIDP_STATUS_INCOMPATIBLE_REPORT_ID, {}},  // other report
        {"", HIDP_STATUS_INVALID_REPORT_LENGTH, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        const std::vector<uint8_t> report = FromHex(c.report);
        uint16_t usages[4] = {};
        // Seeded with 99, so an empty expected list shows that GetUsages sets length to 0 both on
        // failure and when nothing is pressed.
        uint32_t length = 99;
        EXPECT_EQ(p.GetUsages(ReportKind::Input, 0x0C, 0, usages, &length, report), c.status);
        EXPECT_EQ(std::vector<uint16_t>(usages, usages + std::min<uint32_t>(length, 4)), c.usages);
    }
    uint32_t length = 0;
    // Asking for page 0x09, which this collection lacks, gives USAGE_NOT_FOUND.
    EXPECT_EQ(p.GetUsages(ReportKind::Input, 0x09, 0, {}, &length, FromHex("03 01 04")),
              HIDP_STATUS_USAGE_NOT_FOUND);
}

TEST(ReportDescriptor, RichCollectionLayout) {
    const CPreparsedData p(kRich, 0);
    ASSERT_TRUE(p.IsValid());
    EXPECT_TRUE(p.UsesReportIds());
    EXPECT_EQ(p.Collections()[0].reportIds, (std::vector<uint8_t>{1, 2, 5}));
    const CollectionCaps caps = p.Caps();
    EXPECT_EQ(caps.usagePage, 0x01);
    EXPECT_EQ(caps.usage, 0x02);
    EXPECT_EQ(caps.inputReportByteLength, 7);  // report 1: 48 bits + id
    EXPECT_EQ(caps.outputReportByteLength, 0);
    // Feature report 5 holds four one-byte values plus the id byte.
    EXPECT_EQ(caps.featureReportByteLength, 5);
    // The application collection and the Physical collection inside it.
    EXPECT_EQ(caps.numberLinkCollectionNodes, 2);
    // Report 2 holds two 8-bit array fields after its id byte.
    EXPECT_EQ(p.ReportByteLength(ReportKind::Input, 2), 3);

    const auto buttons = p.ButtonCaps(ReportKind::Input);
    // One cap for the button range, then one per usage of the array, whose range 0x30..0x32 is a
    // single cap.
    ASSERT_EQ(buttons.size(), 4u);
    EXPECT_EQ(buttons[0].usagePage, 0x09);
    EXPECT_TRUE(buttons[0].isRange);
    EXPECT_EQ(buttons[0].usageMin, 1);
    EXPECT_EQ(buttons[0].usageMax, 5);
    EXPECT_EQ(buttons[0].reportCount, 5u);
    EXPECT_EQ(buttons[0].linkCollection, 1);
    EXPECT_EQ(buttons[0].linkUsage, 0x01);
    EXPECT_FALSE(buttons[0].isArray);
    // The array's usages in declaration order, each owning a slice of the array's index space.
    const uint16_t arrayMin[] = {0x10, 0x20, 0x30};
    const uint16_t arrayMax[] = {0x10, 0x20, 0x32};
    // Usage 0x10 takes index 0, 0x20 index 1 and 0x30..0x32 indices 2..4; a report value minus the
    // logical minimum 1 picks the index.
    const uint32_t arrayBase[] = {0, 1, 2};
    for (int i = 0; i < 3; ++i) {
        const ReportCaps& b = buttons[static_cast<size_t>(i) + 1];
        EXPECT_TRUE(b.isArray);
        EXPECT_EQ(b.reportId, 2);
        EXPECT_EQ(b.usageMin, arrayMin[i]);
        EXPECT_EQ(b.usageMax, arrayMax[i]);
        EXPECT_EQ(b.arrayIndexBase, arrayBase[i]);
        // All three share the same two fields at the start of report 2, so their offsets and
        // counts are equal.
        EXPECT_EQ(b.bitOffset, 0u);
        EXPECT_EQ(b.reportCount, 2u);
    }
    const auto values = p.ValueCaps(ReportKind::Input);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].usageMin, 0x30);
    EXPECT_EQ(values[0].bitOffset, 8u);  // after 5 buttons and 3 bits of padding
    EXPECT_FALSE(values[0].isAbsolute);
    EXPECT_EQ(values[1].usageMin, 0x31);
    EXPECT_EQ(values[1].bitOffset, 16u);
    EXPECT_EQ(values[2].usagePage, 0xFF00);
    EXPECT_TRUE(values[2].isRange);
    EXPECT_EQ(values[2].usageMin, 1);
    EXPECT_EQ(values[2].usageMax, 3);
    // The vendor range follows X and Y, 8 + 16 = 24 bits in, and sits outside the Physical
    // collection, hence link collection 0.
    EXPECT_EQ(values[2].bitOffset, 24u);
    EXPECT_EQ(values[2].linkCollection, 0);
    EXPECT_EQ(values[2].physicalMin, -1000);
    EXPECT_EQ(values[2].physicalMax, 1000);
    ASSERT_EQ(p.ValueCaps(ReportKind::Feature).size(), 1u);
    EXPECT_EQ(p.ValueCaps(ReportKind::Feature)[0].reportCount, 4u);

    EXPECT_EQ(p.MaxUsageListLength(ReportKind::Input, 0x09), 5u);
    EXPECT_EQ(p.MaxUsageListLength(ReportKind::Input, 0x07), 2u);  // the array's fields once
    // Page 0 counts across pages: 5 buttons plus the 2 array fields make 7.
    EXPECT_EQ(p.MaxUsageListLength(ReportKind::Input, 0), 7u);
}

TEST(ReportDescriptor, RichCollectionValues) {
    const CPreparsedData p(kRich, 0);
    // Report 1 laid out: 0x15 sets button bits 0, 2 and 4 (usages 1, 3, 5) with the padding bits
    // above them clear, X is 0x81, Y 0x05, and vendor usages 1..3 read 0x7F, 0x81 and 0x80.
    const std::vector<uint8_t> report = FromHex("01 15 81 05 7F 81 80");
    uint16_t usages[8] = {};
    uint32_t length = 0;
    EXPECT_EQ(p.GetUsages(ReportKind::Input, 0x09, 0, usages, &length, report),
              HIDP_STATUS_SUCCESS);
    EXPECT_EQ(std::vector<uint16_t>(usages, usages + length), (std::vector<uint16_t>{1, 3, 5}));
    // With room for 2 of the 3 usages, GetUsages fails and length reports the 3 needed.
    EXPECT_EQ(
        p.GetUsages(ReportKind::Input, 0x09, 0, std::span<uint16_t>(usages, 2), &length, report),
        HIDP_STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 3u);

    struct Case {
        uint16_t page;
        uint16_t usage;
        uint32_t raw;
        uint32_t scaledStatus;
        int32_t scaled;
    };
    // Scaling maps logical -127..127 onto physical -1000..1000, so raw 0x7F (127) gives 1000 and
    // 0x81 (-127) gives -1000; GetUsageValue still returns the raw bits unsigned.
    const Case cases[] = {
        {0x01, 0x30, 0x81, HIDP_STATUS_BAD_LOG_PHY_VALUES, 0},  // no physical range
        {0xFF00, 1, 0x7F, HIDP_STATUS_SUCCESS, 1000},
        {0xFF00, 2, 0x81, HIDP_STATUS_SUCCESS, -1000},
        {0xFF00, 3, 0x80, HIDP_STATUS_NULL, 0},  // -128 lies outside -127..127
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usage);
        uint32_t raw = 0;
        EXPECT_EQ(p.GetUsageValue(ReportKind::Input, c.page, 0, c.usage, &raw, report),
                  HIDP_STATUS_SUCCESS);
        EXPECT_EQ(raw, c.raw);
        int32_t scaled = 0;
        EXPECT_EQ(p.GetScaledUsageValue(ReportKind::Input, c.page, 0, c.usage, &scaled, report),
                  c.scaledStatus);
        EXPECT_EQ(scaled, c.scaled);
    }
    // Link collection 1 holds X but not the vendor range.
    uint32_t raw = 0;
    EXPECT_EQ(p.GetUsageValue(ReportKind::Input, 0x01, 1, 0x30, &raw, report), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(p.GetUsageValue(ReportKind::Input, 0xFF00, 1, 1, &raw, report),
              HIDP_STATUS_USAGE_NOT_FOUND);

    // Array values select from the usages in declaration order, from the logical minimum on.
    const std::vector<uint8_t> keys = FromHex("02 02 05");
    // 02 and 05, less the logical minimum 1, are indices 1 and 4: usages 0x20 and 0x32.
    EXPECT_EQ(p.GetUsages(ReportKind::Input, 0x07, 0, usages, &length, keys), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(std::vector<uint16_t>(usages, usages + length), (std::vector<uint16_t>{0x20, 0x32}));
}

TEST(ReportDescriptor, CollectionsOfACompositeDescriptor) {
    std::vector<uint8_t> both = kCommand;
    both.insert(both.end(), kEvent.begin(), kEvent.end());
    // Index 1 selects the second top-level collection; Collections still lists both, while Caps
    // describes only the selected one.
    const CPreparsedData second(both, 1);
    ASSERT_TRUE(second.IsValid());
    ASSERT_EQ(second.Collections().size(), 2u);
    EXPECT_EQ(second.Collections()[0].usagePage, 0xFF1C);
    EXPECT_EQ(second.Collections()[0].reportIds, std::vector<uint8_t>{4});
    EXPECT_EQ(second.Collections()[1].usagePage, 0x0C);
    EXPECT_EQ(second.Collections()[1].reportIds, std::vector<uint8_t>{3});
    EXPECT_EQ(second.Caps().usagePage, 0x0C);
    EXPECT_EQ(second.Caps().inputReportByteLength, 3);
    EXPECT_EQ(second.Caps().outputReportByteLength, 0);

    // Index 2 is past the two collections: the object is invalid, yet Collections still lists them
    // and GetUsageValue answers INVALID_PREPARSED_DATA.
    const CPreparsedData missing(both, 2);
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing.Collections().size(), 2u);
    uint32_t value = 0;
    EXPECT_EQ(missing.GetUsageValue(ReportKind::Input, 0xFF1C, 0, 0x92, &value, {}),
              HIDP_STATUS_INVALID_PREPARSED_DATA);
}

TEST(ReportDescriptor, WithoutReportIds) {
    // Keyboard-style: 8 modifier bits, a reserved byte, a 6-key array.
    const CPreparsedData p(FromHex("05 01 09 06 A1 01 05 07 19 E0 29 E7 15 00 25 01 75 01 95 08"
                                   " 81 02 95 01 75 08 81 01 95 06 75 08 15 00 25 65 19 00 29 65"
                                   " 81 00 C0"),
                           0);
    ASSERT_TRUE(p.IsValid());
    EXPECT_FALSE(p.UsesReportIds());
    // Without report ids the collection lists id 0, and reports still start with a zero id byte.
    EXPECT_EQ(p.Collections()[0].reportIds, std::vector<uint8_t>{0});
    // 1 modifier byte + 1 reserved byte + 6 key bytes + the id byte = 9.
    EXPECT_EQ(p.Caps().inputReportByteLength, 9);
    // 8 modifier bits plus 6 array fields give 14.
    EXPECT_EQ(p.MaxUsageListLength(ReportKind::Input, 0x07), 14u);
    uint16_t usages[14] = {};
    uint32_t length = 0;
    // Modifier byte 0x02 sets bit 1, usage 0xE0 + 1 = 0xE1; the array bytes 04 and 05 come back as
    // usages 0x04 and 0x05, and the zero entries add nothing to the list.
    EXPECT_EQ(p.GetUsages(ReportKind::Input, 0x07, 0, usages, &length,
                          FromHex("00 02 00 04 00 05 00 00 00")),
              HIDP_STATUS_SUCCESS);
    EXPECT_EQ(std::vector<uint16_t>(usages, usages + length),
              (std::vector<uint16_t>{0xE1, 0x04, 0x05}));
}

TEST(ReportDescriptor, WideFieldsYieldTheirLow32Bits) {
    const CPreparsedData p(FromHex("06 00 FF 09 01 A1 01 09 02 75 40 95 01 81 02 C0"), 0);
    ASSERT_TRUE(p.IsValid());
    // One 64-bit field: 8 data bytes plus the id byte give 9.
    EXPECT_EQ(p.Caps().inputReportByteLength, 9);
    uint32_t value = 0;
    EXPECT_EQ(p.GetUsageValue(ReportKind::Input, 0xFF00, 0, 2, &value,
                              FromHex("00 11 22 33 44 55 66 77 88")),
              HIDP_STATUS_SUCCESS);
    // Only the first four data bytes, read little-endian, reach the 32-bit result.
    EXPECT_EQ(value, 0x44332211u);
}

std::string Repeat(const std::string& item, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += item;
    }
    return out;
}

// Malformed descriptors: what still makes sense is used, what breaks a limit is refused.
TEST(ReportDescriptor, MalformedDescriptors) {
    const std::string event = Compact(test::kEventDescriptorHex);
    // Dropping the last two hex digits removes one byte, the End Collection.
    const std::string eventOpen = event.substr(0, event.size() - 2);  // without End Collection
    struct Case {
        const char* name;
        std::string hex;
        bool valid;
        bool eventCaps;  // parses like the plain event descriptor
    };
    // Damage at the edges (truncated trailing items, extra pushes and pops, stray or missing End
    // Collections, report id 0) still leaves the event layout intact; oversized counts, sizes,
    // field or item totals and deep nesting are refused outright; zero-size fields parse but yield
    // no event layout.
    const Case cases[] = {
        {"empty", "", false, false},
        {"no collection", "05 0C 09 01 75 08 95 01 81 02", false, false},
        {"truncated short item at end", event + "26 FF", true, true},
        {"truncated long item at end", event + "FE 05 10 AA", true, true},
        {"long item inside", "05 0C 09 01 A1 01 FE 02 10 AA BB" + event.substr(12), true, true},
        {"push overflow, pop underflow", Repeat("A4", 40) + event + Repeat("B4", 50), true, true},
        {"end collection without open", "C0 C0" + event, true, true},
        {"missing end collection", eventOpen, true, true},
        {"report id 0 ignored", "85 00" + event, true, true},
        {"huge report count", "05 0C 09 01 A1 01 75 08 97 FF FF FF FF 09 01 81 02 C0", false,
         false},
        {"huge report size", "05 0C 09 01 A1 01 77 FF FF FF FF 95 02 09 01 81 02 C0", false, false},
        {"too many fields",
         "05 0C 09 01 A1 01 75 01 96 00 80 85 01 81 02 85 02 81 02 85 03 81 02 C0", false, false},
        {"too many items", "A1 01" + Repeat("09 01", 5000) + "C0", false, false},
        {"nesting too deep", Repeat("A1 01", 100), false, false},
        {"zero-size fields", "05 0C 09 01 A1 01 75 00 95 10 81 02 C0", true, false},
        {"usage range reversed",
         "05 0C 09 01 A1 01 85 03 15 00 26 FF 07 1A FF 07 29 00 75 10"
         " 95 01 81 00 C0",
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = FromHex(c.hex);
        const CPreparsedData p(bytes, 0);
        EXPECT_EQ(p.IsValid(), c.valid);
        if (c.eventCaps) {
            EXPECT_EQ(p.Caps().inputReportByteLength, 3);
            ASSERT_EQ(p.ButtonCaps(ReportKind::Input).size(), 1u);
            EXPECT_EQ(p.ButtonCaps(ReportKind::Input)[0].usageMax, 0x7FF);
            uint16_t usage = 0;
            uint32_t length = 0;
            EXPECT_EQ(p.GetUsages(ReportKind::Input, 0x0C, 0, std::span<uint16_t>(&usage, 1),
                                  &length, FromHex("03 01 04")),
                      HIDP_STATUS_SUCCESS);
            EXPECT_EQ(usage, 0x401);
        }
        if (!c.valid) {
            EXPECT_EQ(p.Caps().inputReportByteLength, 0);
            EXPECT_TRUE(p.ButtonCaps(ReportKind::Input).empty());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Data items and input report parsing

TEST(DataItems, ButtonItemsFirstThenValueUsages) {
    const CPreparsedData p(kRich, 0);
    std::vector<HidDataItem> items;
    // BuildItems lists button caps before value caps, and a value range expands to one item per
    // usage, hence 4 + 5.
    ASSERT_TRUE(CHidDevice::BuildItems(p, HidReportKind::Input, &items));
    ASSERT_EQ(items.size(), 4u + 5u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(items[i].isButton);
        EXPECT_EQ(items[i].status, HIDP_STATUS_SUCCESS);
    }
    EXPECT_EQ(items[0].button.usageMin, 1u);
    EXPECT_EQ(items[0].button.usageMax, 5u);
    EXPECT_EQ(items[0].button.maxUsageListLength, 5u);
    EXPECT_EQ(items[0].button.usageList.size(), 5u);
    EXPECT_EQ(items[1].button.usageMin, 0x10u);
    EXPECT_EQ(items[1].button.usageMax, 0x10u);  // not a range: both the single usage
    EXPECT_EQ(items[3].button.usageMin, 0x30u);
    EXPECT_EQ(items[3].button.usageMax, 0x32u);
    EXPECT_EQ(items[3].reportId, 2u);
    const uint16_t valueUsages[] = {0x30, 0x31, 1, 2, 3};  // the range 1..3 expands
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_FALSE(items[4 + i].isButton);
        EXPECT_EQ(items[4 + i].value.usage, valueUsages[i]);
        EXPECT_EQ(items[4 + i].reportId, 1u);
    }
    // items[6] is usage 1 of the vendor range, the first expanded item.
    EXPECT_EQ(items[6].usagePage, 0xFF00);

    // BuildItems replaces the vector's contents, so reusing it for Output leaves it empty.
    ASSERT_TRUE(CHidDevice::BuildItems(p, HidReportKind::Output, &items));
    EXPECT_TRUE(items.empty());
    ASSERT_TRUE(CHidDevice::BuildItems(p, HidReportKind::Feature, &items));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].reportId, 5u);
}

TEST(DataItems, ParseInputReportFillsMatchingItems) {
    const CPreparsedData p(kRich, 0);
    std::vector<HidDataItem> items;
    ASSERT_TRUE(CHidDevice::BuildItems(p, HidReportKind::Input, &items));

    ASSERT_TRUE(CHidDevice::ParseInputReport(items, FromHex("01 15 81 05 7F 81 80"), p));
    // The button item's usageList keeps its full length of 5, with the unused slots zeroed.
    EXPECT_EQ(items[0].button.usageList, (std::vector<uint16_t>{1, 3, 5, 0, 0}));
    EXPECT_TRUE(items[0].isSet);
    EXPECT_FALSE(items[1].isSet);  // report 2's items are not set by report 1
    EXPECT_EQ(items[4].value.value, 0x81u);
    // X has no physical range, so its scaled read fails while the raw value is kept.
    EXPECT_EQ(items[4].status, HIDP_STATUS_BAD_LOG_PHY_VALUES);
    EXPECT_EQ(items[6].value.scaledValue, 1000);
    EXPECT_EQ(items[6].status, HIDP_STATUS_SUCCESS);
    EXPECT_EQ(items[7].value.scaledValue, -1000);
    // 0x80 is -128, outside the logical range, so usage 3 reports HIDP_STATUS_NULL.
    EXPECT_EQ(items[8].status, HIDP_STATUS_NULL);

    // Every array item keeps only the usages of its own range; no stale usage stays behind.
    ASSERT_TRUE(CHidDevice::ParseInputReport(items, FromHex("02 02 05"), p));
    // Report 1's items keep their values but are no part of this report.
    EXPECT_FALSE(items[0].isSet);
    EXPECT_TRUE(items[1].isSet);
    // Usage 0x10 is index 0, which neither 02 nor 05 selects, so its list stays all zeros.
    EXPECT_EQ(items[1].button.usageList, (std::vector<uint16_t>{0, 0}));
    EXPECT_EQ(items[2].button.usageList, (std::vector<uint16_t>{0x20, 0}));
    EXPECT_EQ(items[3].button.usageList, (std::vector<uint16_t>{0x32, 0}));
    ASSERT_TRUE(CHidDevice::ParseInputReport(items, FromHex("02 00 00"), p));
    EXPECT_EQ(items[3].button.usageList, (std::vector<uint16_t>{0, 0}));
    ASSERT_TRUE(CHidDevice::ParseInputReport(items, FromHex("01 00 00 00 00 00 00"), p));
    EXPECT_EQ(items[0].button.usageList, (std::vector<uint16_t>{0, 0, 0, 0, 0}));

    // A value that cannot be read stops the parse.
    EXPECT_FALSE(CHidDevice::ParseInputReport(items, FromHex("01 15"), p));
    EXPECT_FALSE(CHidDevice::ParseInputReport(items, {}, p));
}

TEST(DataItems, EventReportGivesTheEventCode) {
    const CPreparsedData p(kEvent, 0);
    std::vector<HidDataItem> items;
    ASSERT_TRUE(CHidDevice::BuildItems(p, HidReportKind::Input, &items));
    ASSERT_EQ(items.size(), 1u);
    ASSERT_TRUE(CHidDevice::ParseInputReport(items, FromHex("03 01 04"), p));
    EXPECT_TRUE(items[0].isButton);
    EXPECT_EQ(items[0].button.usageMin, 0u);
    EXPECT_EQ(items[0].button.usageMax, 0x7FFu);
    ASSERT_FALSE(items[0].button.usageList.empty());
    EXPECT_EQ(items[0].button.usageList[0], 0x401);
    // Bytes 22 05 read little-endian give 0x0522, replacing the earlier 0x401.
    ASSERT_TRUE(CHidDevice::ParseInputReport(items, FromHex("03 22 05"), p));
    EXPECT_EQ(items[0].button.usageList[0], 0x522);
}

}  // namespace
}  // namespace orvex::hid
