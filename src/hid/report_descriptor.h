#pragma once
// Our own HID report-descriptor parser. It gives what the system needs of a top-level
// collection: its capabilities (button and value caps per report kind), the report lengths,
// and the usages and values carried in a report. Status codes and the rules for report
// lengths, usage lists and scaled values follow the Windows HID parser, whose behaviour the
// rest of the system expects.
//
// The parser takes outside bytes (device firmware), so it is bounded everywhere: it never reads
// out of bounds, never allocates without limit and treats every malformed descriptor either as
// something it can still make sense of or as invalid.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvex::hid {

// HIDP_STATUS_* values of the Windows HID parser.
inline constexpr uint32_t HIDP_STATUS_SUCCESS = 0x00110000;
inline constexpr uint32_t HIDP_STATUS_NULL = 0x80110001;
inline constexpr uint32_t HIDP_STATUS_INVALID_PREPARSED_DATA = 0xC0110001;
inline constexpr uint32_t HIDP_STATUS_INVALID_REPORT_TYPE = 0xC0110002;
inline constexpr uint32_t HIDP_STATUS_INVALID_REPORT_LENGTH = 0xC0110003;
inline constexpr uint32_t HIDP_STATUS_USAGE_NOT_FOUND = 0xC0110004;
inline constexpr uint32_t HIDP_STATUS_VALUE_OUT_OF_RANGE = 0xC0110005;
inline constexpr uint32_t HIDP_STATUS_BAD_LOG_PHY_VALUES = 0xC0110006;
inline constexpr uint32_t HIDP_STATUS_BUFFER_TOO_SMALL = 0xC0110007;
inline constexpr uint32_t HIDP_STATUS_INTERNAL_ERROR = 0xC0110008;
inline constexpr uint32_t HIDP_STATUS_INCOMPATIBLE_REPORT_ID = 0xC011000A;
inline constexpr uint32_t HIDP_STATUS_REPORT_DOES_NOT_EXIST = 0xC0110010;

// Report kinds as the HID parser numbers them.
enum class ReportKind : int { Input = 0, Output = 1, Feature = 2 };
inline constexpr int kReportKindCount = 3;

// Limits that keep hostile descriptors cheap.
inline constexpr size_t kMaxDescriptorItems = 4096;
inline constexpr uint32_t kMaxReportBits = 1u << 16;   // per report (kind and report id)
inline constexpr uint32_t kMaxTotalFields = 1u << 16;  // report counts summed over the descriptor
inline constexpr uint32_t kMaxValueFieldBits = 32;     // wider fields yield their low 32 bits
inline constexpr size_t kMaxCollectionDepth = 64;
inline constexpr size_t kMaxGlobalStackDepth = 16;

// One top-level collection of a descriptor.
struct TopLevelCollection {
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    // The report ids of every report that has fields inside this collection, ascending; {0} when
    // the descriptor uses no report ids.
    std::vector<uint8_t> reportIds;
};

// One button or value capability: one usage (or usage range) of one main item.
struct ReportCaps {
    uint8_t reportId = 0;
    uint16_t usagePage = 0;
    bool isRange = false;
    // The usage range; both hold the single usage when the capability is not a range.
    uint16_t usageMin = 0;
    uint16_t usageMax = 0;
    // Link collection: 0 is the top-level collection, nested ones count from 1 in order.
    uint16_t linkCollection = 0;
    uint16_t linkUsagePage = 0;
    uint16_t linkUsage = 0;
    // Where the fields lie: bit offset counted from the first bit after the report-id byte.
    uint32_t bitOffset = 0;
    uint32_t reportSize = 0;   // bits per field
    uint32_t reportCount = 0;  // fields
    int32_t logicalMin = 0;
    int32_t logicalMax = 0;
    int32_t physicalMin = 0;
    int32_t physicalMax = 0;
    uint32_t units = 0;
    uint32_t unitsExponent = 0;
    uint16_t bitField = 0;  // the main item's data bits
    bool isArray = false;
    bool isAbsolute = true;
    bool isConstant = false;
    // For array fields: the position of usageMin in the main item's list of usages (array
    // values index that list from the logical minimum on).
    uint32_t arrayIndexBase = 0;
    // Main items are numbered in descriptor order; the caps of one array share their fields.
    uint32_t mainItem = 0;
};

// What HidP_GetCaps reports about the chosen collection.
struct CollectionCaps {
    uint16_t usage = 0;
    uint16_t usagePage = 0;
    uint16_t inputReportByteLength = 0;
    uint16_t outputReportByteLength = 0;
    uint16_t featureReportByteLength = 0;
    uint16_t numberLinkCollectionNodes = 0;
    uint16_t numberInputButtonCaps = 0;
    uint16_t numberInputValueCaps = 0;
    uint16_t numberOutputButtonCaps = 0;
    uint16_t numberOutputValueCaps = 0;
    uint16_t numberFeatureButtonCaps = 0;
    uint16_t numberFeatureValueCaps = 0;
};

// The parsed form of one top-level collection of a report descriptor.
class CPreparsedData {
  public:
    // Invalid, with no collection.
    CPreparsedData() = default;
    // Parses `descriptor` and selects the top-level collection `collectionIndex` (0-based, in
    // descriptor order). Invalid when the descriptor has no such collection or breaks a limit.
    CPreparsedData(std::span<const uint8_t> descriptor, int collectionIndex);

    bool IsValid() const { return m_valid; }

    // Every top-level collection of the descriptor (also filled when the index was out of range).
    const std::vector<TopLevelCollection>& Collections() const { return m_collections; }
    int CollectionIndex() const { return m_collectionIndex; }
    bool UsesReportIds() const { return m_usesReportIds; }

    CollectionCaps Caps() const;
    // Report id byte included; 0 when the collection has no report of that kind.
    uint16_t ReportByteLength(ReportKind kind) const;
    // Byte length of one report (report id byte included); 0 when it does not exist.
    uint16_t ReportByteLength(ReportKind kind, uint8_t reportId) const;
    // In descriptor order.
    std::span<const ReportCaps> ButtonCaps(ReportKind kind) const;
    std::span<const ReportCaps> ValueCaps(ReportKind kind) const;

    // The most usages GetUsages can return for a kind and usage page (0: every page).
    uint32_t MaxUsageListLength(ReportKind kind, uint16_t usagePage) const;

    // The button usages of `usagePage` set in `report` (report id first). `linkCollection` 0
    // searches the whole collection. On return `*usageLength` holds the number of usages found;
    // only as many as `usages` holds are stored (HIDP_STATUS_BUFFER_TOO_SMALL then).
    uint32_t GetUsages(ReportKind kind, uint16_t usagePage, uint16_t linkCollection,
                       std::span<uint16_t> usages, uint32_t* usageLength,
                       std::span<const uint8_t> report) const;
    // The raw (unsigned, zero-extended) bits of a value usage; for a usage value array the
    // first element.
    uint32_t GetUsageValue(ReportKind kind, uint16_t usagePage, uint16_t linkCollection,
                           uint16_t usage, uint32_t* value, std::span<const uint8_t> report) const;
    // The value sign-extended when the logical minimum is negative and scaled from the logical
    // to the physical range. HIDP_STATUS_BAD_LOG_PHY_VALUES when either range is empty or
    // reversed (a missing physical range counts as invalid), HIDP_STATUS_NULL when the value
    // lies outside the logical range.
    uint32_t GetScaledUsageValue(ReportKind kind, uint16_t usagePage, uint16_t linkCollection,
                                 uint16_t usage, int32_t* value,
                                 std::span<const uint8_t> report) const;

  private:
    friend class CDescriptorParser;

    struct KindData {
        std::vector<ReportCaps> buttonCaps;
        std::vector<ReportCaps> valueCaps;
        // Bits of each report id (index = report id) that has fields in this collection.
        std::vector<uint32_t> reportBits;  // 256 entries once parsed
        std::vector<bool> reportPresent;   // 256 entries once parsed
    };

    const KindData* Kind(ReportKind kind) const;
    // Checks the report against the kind and finds the value capability of a usage; on success
    // `*index` is the field index within the capability.
    uint32_t FindValue(ReportKind kind, uint16_t usagePage, uint16_t linkCollection, uint16_t usage,
                       std::span<const uint8_t> report, const ReportCaps** caps,
                       uint32_t* index) const;
    uint32_t CheckReport(const KindData& data, std::span<const uint8_t> report) const;

    bool m_valid = false;
    int m_collectionIndex = 0;
    bool m_usesReportIds = false;
    uint16_t m_usagePage = 0;
    uint16_t m_usage = 0;
    uint16_t m_linkCollectionCount = 0;
    std::vector<TopLevelCollection> m_collections;
    KindData m_kinds[kReportKindCount];
};

// Reads `bitCount` (at most 32) bits starting at `bitOffset` of `data`, least significant bit
// first; bits beyond the end read as 0.
uint32_t ReadReportBits(std::span<const uint8_t> data, uint32_t bitOffset, uint32_t bitCount);

}  // namespace orvex::hid
