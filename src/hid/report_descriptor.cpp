/*
 * Parses a HID report descriptor in one pass into a CPreparsedData for one chosen top-level
 * collection, then answers queries about reports against it. CDescriptorParser walks the short
 * items, keeping global state (with a push/pop stack), local usage state that is cleared after
 * every main item, and a stack of open collections. Input, Output and Feature items advance
 * per-kind, per-report-id bit counters for every collection but add button or value capabilities
 * only for the chosen one. Finish lists each collection's report ids and resets the result when
 * the walk broke a limit or the chosen index does not exist. The query methods expect report[0] to
 * be the report id, check the length with CheckReport and read fields with ReadReportBits.
 */
#include "hid/report_descriptor.h"

#include <algorithm>
#include <array>
#include <bitset>

namespace orvex::hid {
namespace {

// One slot per possible report id byte; slot 0 serves descriptors that never declare a Report ID.
constexpr size_t kReportIdCount = 256;

// Item types and tags of the short item prefix.
enum ItemType : uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };
enum MainTag : uint8_t {
    kInput = 0x8,
    kOutput = 0x9,
    kCollection = 0xA,
    kFeature = 0xB,
    kEndCollection = 0xC
};
enum GlobalTag : uint8_t {
    kUsagePage = 0x0,
    kLogicalMin = 0x1,
    kLogicalMax = 0x2,
    kPhysicalMin = 0x3,
    kPhysicalMax = 0x4,
    kUnitExponent = 0x5,
    kUnit = 0x6,
    kReportSize = 0x7,
    kReportId = 0x8,
    kReportCount = 0x9,
    kPush = 0xA,
    kPop = 0xB
};
enum LocalTag : uint8_t { kUsage = 0x0, kUsageMin = 0x1, kUsageMax = 0x2, kDelimiter = 0xA };

constexpr uint8_t kLongItemPrefix = 0xFE;

// Main item data bits.
constexpr uint32_t kBitConstant = 0x01;
// Set marks a variable field (one value per usage); clear marks an array whose values select
// usages.
constexpr uint32_t kBitVariable = 0x02;
// Set marks a relative field; clear an absolute one.
constexpr uint32_t kBitRelative = 0x04;

// A sized value of a descriptor item, with both readings at hand.
struct ItemValue {
    // Bytes are packed little-endian, so a 2-byte item 0x34 0x12 gives 0x1234.
    uint32_t raw = 0;  // zero-extended
    uint8_t size = 0;  // bytes: 0, 1, 2 or 4

    // Reads raw as a two's-complement number of its own width: raw 0xFF with size 1 gives -1,
    // while with size 2 it gives 255; size 0 gives 0.
    int32_t Signed() const {
        switch (size) {
            case 1:
                return static_cast<int8_t>(raw);
            case 2:
                return static_cast<int16_t>(raw);
            case 4:
                return static_cast<int32_t>(raw);
            default:
                return 0;
        }
    }
};

// Saved whole by Push and restored by Pop; unlike LocalState it carries over from one main item to
// the next.
struct GlobalState {
    uint16_t usagePage = 0;
    ItemValue logicalMin;
    ItemValue logicalMax;
    ItemValue physicalMin;
    ItemValue physicalMax;
    uint32_t unitExponent = 0;
    uint32_t unit = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint8_t reportId = 0;
};

// A maximum is read as unsigned when its minimum is not negative: many descriptors write
// "Logical Maximum (255)" in one byte.
int32_t ResolveMaximum(int32_t minimum, const ItemValue& maximum) {
    // Example: Logical Minimum 0 and a 1-byte maximum 0xFF give 255, not -1; a negative minimum or
    // a 4-byte maximum keeps the signed reading.
    if (minimum >= 0 && maximum.size < 4) {
        return static_cast<int32_t>(maximum.raw);
    }
    return maximum.Signed();
}

// A usage as written: 4-byte usages carry their own page in the high half.
struct RawUsage {
    uint32_t value = 0;
    // True for 4-byte items; Resolve then takes the page from bits 16..31 instead of the current
    // Usage Page.
    bool extended = false;
};

struct UsageEntry {
    RawUsage min;
    RawUsage max;
    bool isRange = false;
};

// Usages gathered between two main items; a Usage Minimum and a Usage Maximum pair into a range in
// either order.
struct LocalState {
    std::vector<UsageEntry> usages;
    bool haveMin = false;
    bool haveMax = false;
    RawUsage pendingMin;
    RawUsage pendingMax;
    bool inDelimiter = false;
    bool delimiterTaken = false;

    // Also drops any open delimiter state, so a delimiter never reaches past its main item.
    void Clear() { *this = LocalState{}; }

    // Alternative usages of a delimited set stand for the same control: keep the first.
    bool Accepting() const { return !inDelimiter || !delimiterTaken; }
    // After the first usage or range of an open delimited set, Accepting() turns false until the
    // next opening Delimiter.
    void Taken() {
        if (inDelimiter) {
            delimiterTaken = true;
        }
    }

    void AddUsage(RawUsage usage) {
        if (Accepting()) {
            usages.push_back({usage, usage, false});
            Taken();
        }
    }

    // A range is emitted only once both ends have been seen; a second minimum before any maximum
    // overwrites the first.
    void PairRange() {
        if (haveMin && haveMax) {
            if (Accepting()) {
                usages.push_back({pendingMin, pendingMax, true});
                Taken();
            }
            haveMin = false;
            haveMax = false;
        }
    }

    // A lone minimum or maximum left at the main item stands for a single usage.
    void FlushPending() {
        // PairRange resets both flags once they pair, so at most one of them is still set here.
        if (haveMin) {
            AddUsage(pendingMin);
        } else if (haveMax) {
            AddUsage(pendingMax);
        }
        haveMin = false;
        haveMax = false;
    }
};

struct ResolvedUsage {
    uint16_t page = 0;
    uint16_t min = 0;
    uint16_t max = 0;
    bool isRange = false;

    // Computed in 32 bits so the full range 0..0xFFFF gives 65536 instead of wrapping; range 1..8
    // gives 8.
    uint32_t Size() const { return static_cast<uint32_t>(max) - min + 1; }
};

ResolvedUsage Resolve(const UsageEntry& entry, uint16_t currentPage) {
    ResolvedUsage r;
    // The page comes from the minimum alone; a 4-byte maximum contributes only its low half.
    r.page = entry.min.extended ? static_cast<uint16_t>(entry.min.value >> 16) : currentPage;
    r.min = static_cast<uint16_t>(entry.min.value & 0xFFFF);
    r.max = static_cast<uint16_t>(entry.max.value & 0xFFFF);
    r.isRange = entry.isRange;
    // A range written backwards, such as 8..1, is stored as 1..8.
    if (r.min > r.max) {
        std::swap(r.min, r.max);
    }
    return r;
}

struct CollectionNode {
    // 0 for the top-level collection itself; nested collections are numbered from 1 in opening
    // order.
    uint16_t link = 0;  // link collection number within its top-level collection
    uint16_t usagePage = 0;
    uint16_t usage = 0;
};

}  // namespace

// Bit i of the result is bit bitOffset+i of data, counting from bit 0 of byte 0. Example: data
// {0xB4}, offset 2, count 4 reads bits 1,0,1,1 and gives 13. Bits past the end of data read as 0
// and at most 32 bits are read.
uint32_t ReadReportBits(std::span<const uint8_t> data, uint32_t bitOffset, uint32_t bitCount) {
    bitCount = std::min(bitCount, 32u);
    uint32_t value = 0;
    for (uint32_t i = 0; i < bitCount; ++i) {
        // Widened to 64 bits so a large offset plus i cannot wrap back into the buffer.
        const uint64_t bit = static_cast<uint64_t>(bitOffset) + i;
        const uint64_t byte = bit / 8;
        if (byte >= data.size()) {
            break;
        }
        if ((data[byte] >> (bit % 8)) & 1u) {
            value |= 1u << i;
        }
    }
    return value;
}

// Builds a CPreparsedData in one pass over the descriptor.
class CDescriptorParser {
  public:
    // `chosen` is the 0-based index, in descriptor order, of the top-level collection whose
    // capabilities are gathered.
    CDescriptorParser(CPreparsedData& out, int chosen) : m_out(out), m_chosen(chosen) {}

    // Finish runs even when Walk stops early, so the collection list and the reset are always
    // applied.
    void Run(std::span<const uint8_t> descriptor) {
        const bool complete = Walk(descriptor);
        Finish(complete);
    }

  private:
    // False when the descriptor broke a hard limit.
    bool Walk(std::span<const uint8_t> d) {
        size_t pos = 0;
        size_t items = 0;
        while (pos < d.size()) {
            // Every item counts toward the limit, long items included.
            if (++items > kMaxDescriptorItems) {
                return false;
            }
            const uint8_t prefix = d[pos];
            // A long item is the prefix byte, a data-size byte, a tag byte and then the data, so
            // it spans 3 + size bytes.
            if (prefix == kLongItemPrefix) {
                // Long items carry no meaning for reports; skip them whole.
                if (d.size() - pos < 3) {
                    return true;  // truncated: keep what came before
                }
                const size_t skip = 3 + static_cast<size_t>(d[pos + 1]);
                if (d.size() - pos < skip) {
                    return true;
                }
                pos += skip;
                continue;
            }
            const uint8_t sizeCode = prefix & 0x3;
            // Size code 3 stands for 4 data bytes, not 3.
            const uint8_t size = sizeCode == 3 ? 4 : sizeCode;
            // pos < d.size() here, so the subtraction cannot underflow.
            if (d.size() - pos - 1 < size) {
                return true;  // truncated item at the end
            }
            ItemValue value;
            value.size = size;
            for (uint8_t i = 0; i < size; ++i) {
                value.raw |= static_cast<uint32_t>(d[pos + 1 + i]) << (8 * i);
            }
            pos += 1 + size;
            // Example: prefix 0x05 has size code 1, type 1 (global) and tag 0 (Usage Page); 0x81
            // is a 1-byte Input main item.
            const uint8_t type = (prefix >> 2) & 0x3;
            const uint8_t tag = prefix >> 4;
            bool ok = true;
            switch (type) {
                case kMain:
                    ok = Main(tag, value);
                    break;
                case kGlobal:
                    // Global and local items never fail; only a main item can end the walk.
                    Global(tag, value);
                    break;
                case kLocal:
                    Local(tag, value);
                    break;
                default:
                    break;  // reserved items are ignored
            }
            if (!ok) {
                return false;
            }
        }
        return true;
    }

    void Global(uint8_t tag, const ItemValue& v) {
        switch (tag) {
            case kUsagePage:
                // Only the low 16 bits are kept; a 4-byte Usage Page loses its high half.
                m_global.usagePage = static_cast<uint16_t>(v.raw);
                break;
            case kLogicalMin:
                m_global.logicalMin = v;
                break;
            case kLogicalMax:
                m_global.logicalMax = v;
                break;
            case kPhysicalMin:
                m_global.physicalMin = v;
                break;
            case kPhysicalMax:
                m_global.physicalMax = v;
                break;
            case kUnitExponent:
                m_global.unitExponent = v.raw;
                break;
            case kUnit:
                m_global.unit = v.raw;
                break;
            case kReportSize:
                m_global.reportSize = v.raw;
                break;
            case kReportCount:
                m_global.reportCount = v.raw;
                break;
            case kReportId:
                // Report id 0 is reserved and ids are one byte: such items are ignored.
                if (v.raw != 0 && v.raw < kReportIdCount) {
                    m_global.reportId = static_cast<uint8_t>(v.raw);
                    // Set by a valid Report ID in any collection, not only the chosen one.
                    m_out.m_usesReportIds = true;
                }
                break;
            case kPush:
                // Pushes beyond kMaxGlobalStackDepth are ignored, and so is a Pop on an empty
                // stack.
                if (m_globalStack.size() < kMaxGlobalStackDepth) {
                    m_globalStack.push_back(m_global);
                }
                break;
            case kPop:
                if (!m_globalStack.empty()) {
                    m_global = m_globalStack.back();
                    m_globalStack.pop_back();
                }
                break;
            default:
                break;
        }
    }

    void Local(uint8_t tag, const ItemValue& v) {
        // Only a 4-byte usage carries its own page.
        const RawUsage usage{v.raw, v.size == 4};
        switch (tag) {
            case kUsage:
                m_local.AddUsage(usage);
                break;
            case kUsageMin:
                m_local.pendingMin = usage;
                m_local.haveMin = true;
                m_local.PairRange();
                break;
            case kUsageMax:
                m_local.pendingMax = usage;
                m_local.haveMax = true;
                m_local.PairRange();
                break;
            case kDelimiter:
                // Value 1 opens a delimited set and re-arms it so its first usage is kept; any
                // other value closes it.
                if (v.raw == 1) {
                    m_local.inDelimiter = true;
                    m_local.delimiterTaken = false;
                } else {
                    m_local.inDelimiter = false;
                }
                break;
            default:
                break;  // designators and strings do not shape reports
        }
    }

    bool Main(uint8_t tag, const ItemValue& v) {
        // Flushed before the switch so a lone Usage Minimum or Maximum serves collections and
        // fields alike.
        m_local.FlushPending();
        bool ok = true;
        switch (tag) {
            case kCollection:
                ok = OpenCollection();
                break;
            case kEndCollection:
                if (!m_stack.empty()) {
                    m_stack.pop_back();
                }
                break;
            case kInput:
                ok = Field(ReportKind::Input, v.raw);
                break;
            case kOutput:
                ok = Field(ReportKind::Output, v.raw);
                break;
            case kFeature:
                ok = Field(ReportKind::Feature, v.raw);
                break;
            default:
                break;
        }
        // Local items apply only to the next main item, End Collection included; global state is
        // kept.
        m_local.Clear();
        return ok;
    }

    bool OpenCollection() {
        // Nesting too deep fails the whole descriptor, not just this collection.
        if (m_stack.size() >= kMaxCollectionDepth) {
            return false;
        }
        CollectionNode node;
        // A collection takes its first usage, and the minimum of a range; with none it gets usage
        // 0 on the current page.
        if (!m_local.usages.empty()) {
            const ResolvedUsage u = Resolve(m_local.usages.front(), m_global.usagePage);
            node.usagePage = u.page;
            node.usage = u.min;
        } else {
            node.usagePage = m_global.usagePage;
        }
        // An empty stack means a new top-level collection. m_tlcReports grows with m_collections
        // so both share an index, and link numbering restarts for each top-level collection.
        if (m_stack.empty()) {
            m_out.m_collections.push_back({node.usagePage, node.usage, {}});
            m_tlcReports.emplace_back();
            m_current = static_cast<int>(m_out.m_collections.size()) - 1;
            m_nextLink = 1;
            node.link = 0;
        } else {
            node.link = m_nextLink;
            // Saturates so deeply numbered collections all share link 0xFFFF instead of wrapping
            // to 0.
            if (m_nextLink < 0xFFFF) {
                ++m_nextLink;
            }
        }
        // Counts the collections opened so far in the chosen top-level collection, itself
        // included: one nested collection gives 2.
        if (m_current == m_chosen) {
            m_out.m_linkCollectionCount = m_nextLink;
        }
        m_stack.push_back(node);
        return true;
    }

    bool Field(ReportKind kind, uint32_t bits) {
        const int k = static_cast<int>(kind);
        const uint32_t size = m_global.reportSize;
        const uint32_t count = m_global.reportCount;
        const uint8_t id = m_global.reportId;
        // Product in 64 bits so a large size times a large count cannot wrap before the limit
        // check.
        const uint64_t total = static_cast<uint64_t>(size) * count;
        // A field of zero bits takes no space and yields no capability.
        if (total == 0) {
            return true;
        }
        // Shared by all collections that use this kind and id, so the offset is the field's
        // position in the whole report after the id byte.
        uint32_t& reportBits = m_reportBits[k][id];
        if (reportBits + total > kMaxReportBits) {
            return false;
        }
        const uint32_t offset = reportBits;
        reportBits += static_cast<uint32_t>(total);
        m_totalFields += count;
        if (m_totalFields > kMaxTotalFields) {
            return false;
        }
        // Fields outside any collection still take up report bits, so later offsets stay correct.
        if (m_stack.empty()) {
            return true;  // fields outside any collection belong to no interface
        }
        // Records the id for whichever collection is open, chosen or not, for its reportIds list.
        m_tlcReports[static_cast<size_t>(m_current)].set(id);
        if (m_current != m_chosen) {
            return true;
        }
        m_out.m_kinds[k].reportPresent[id] = true;

        std::vector<UsageEntry> entries = m_local.usages;
        const bool constant = (bits & kBitConstant) != 0;
        if (entries.empty()) {
            // A constant field with no usage is padding: it takes space, which is already counted,
            // but gets no capability.
            if (constant) {
                return true;  // padding
            }
            // A default entry resolves to usage 0 on the current Usage Page.
            entries.push_back({});  // a data field without usage: usage 0
        }

        ReportCaps base;
        base.reportId = id;
        const CollectionNode& node = m_stack.back();
        base.linkCollection = node.link;
        base.linkUsagePage = node.usagePage;
        base.linkUsage = node.usage;
        base.reportSize = size;
        base.logicalMin = m_global.logicalMin.Signed();
        base.logicalMax = ResolveMaximum(base.logicalMin, m_global.logicalMax);
        base.physicalMin = m_global.physicalMin.Signed();
        base.physicalMax = ResolveMaximum(base.physicalMin, m_global.physicalMax);
        base.units = m_global.unit;
        base.unitsExponent = m_global.unitExponent;
        // Keeps the low 9 bits of the main item data.
        base.bitField = static_cast<uint16_t>(bits & 0x1FF);
        base.isArray = (bits & kBitVariable) == 0;
        base.isAbsolute = (bits & kBitRelative) == 0;
        base.isConstant = constant;
        // Numbers only the chosen collection's fields that reach this point; MaxUsageListLength
        // uses it to spot capabilities of one array.
        base.mainItem = m_mainItems++;
        // Arrays and 1-bit variable fields become button capabilities; all other fields become
        // value capabilities.
        const bool isButton = base.isArray || size == 1;
        std::vector<ReportCaps>& list =
            isButton ? m_out.m_kinds[k].buttonCaps : m_out.m_kinds[k].valueCaps;

        if (base.isArray) {
            // Every capability of an array covers the same fields; each owns a slice of the
            // index space the values select from.
            uint32_t indexBase = 0;
            for (const UsageEntry& e : entries) {
                const ResolvedUsage u = Resolve(e, m_global.usagePage);
                ReportCaps caps = base;
                caps.usagePage = u.page;
                caps.isRange = u.isRange;
                caps.usageMin = u.min;
                caps.usageMax = u.isRange ? u.max : u.min;
                // Every capability of the array points at the same bits and the same field count.
                caps.bitOffset = offset;
                caps.reportCount = count;
                caps.arrayIndexBase = indexBase;
                indexBase += u.isRange ? u.Size() : 1;
                list.push_back(caps);
            }
            return true;
        }

        // Variable fields take the usages in order; the last usage covers every field left.
        uint32_t field = 0;
        // Example: 5 fields with usages A, range 10..11, B give A one field, the range two and B
        // (the last) the remaining two. Extra usages beyond the fields are dropped, and a last
        // range covers no more than its size.
        for (size_t j = 0; j < entries.size() && field < count; ++j) {
            const ResolvedUsage u = Resolve(entries[j], m_global.usagePage);
            const bool last = j + 1 == entries.size();
            const uint32_t left = count - field;
            uint32_t covered;
            if (u.isRange) {
                covered = std::min(u.Size(), left);
            } else {
                covered = last ? left : 1;
            }
            ReportCaps caps = base;
            caps.usagePage = u.page;
            caps.isRange = u.isRange;
            caps.usageMin = u.min;
            // Trims the range to the fields it really covers: range 1..8 with 3 fields left
            // becomes 1..3.
            caps.usageMax = u.isRange ? static_cast<uint16_t>(u.min + covered - 1) : u.min;
            // Each capability starts at its own first field: offset + field * size.
            caps.bitOffset = offset + field * size;
            caps.reportCount = covered;
            list.push_back(caps);
            field += covered;
        }
        return true;
    }

    void Finish(bool complete) {
        CPreparsedData& out = m_out;
        // Report ids are listed in ascending order, one per id the collection uses in any kind.
        for (size_t i = 0; i < out.m_collections.size(); ++i) {
            for (size_t id = 0; id < kReportIdCount; ++id) {
                if (m_tlcReports[i].test(id)) {
                    out.m_collections[i].reportIds.push_back(static_cast<uint8_t>(id));
                }
            }
        }
        // A walk that broke a limit, or a chosen index outside the collections, leaves a result
        // with m_valid false.
        if (!complete || m_chosen < 0 ||
            static_cast<size_t>(m_chosen) >= out.m_collections.size()) {
            // Nothing of a broken descriptor is used, but its collections stay listed.
            const auto collections = std::move(out.m_collections);
            const bool usesIds = out.m_usesReportIds;
            out = CPreparsedData();
            // The collections survive only when the walk completed; a descriptor that broke a
            // limit leaves none.
            out.m_collections = complete ? collections : std::vector<TopLevelCollection>{};
            out.m_usesReportIds = usesIds;
            out.m_collectionIndex = m_chosen;
            return;
        }
        const TopLevelCollection& tlc = out.m_collections[static_cast<size_t>(m_chosen)];
        out.m_usagePage = tlc.usagePage;
        out.m_usage = tlc.usage;
        for (int k = 0; k < kReportKindCount; ++k) {
            for (size_t id = 0; id < kReportIdCount; ++id) {
                // The length copied covers all fields of this kind and id, in any collection,
                // since they share one report.
                if (out.m_kinds[k].reportPresent[id]) {
                    out.m_kinds[k].reportBits[id] = m_reportBits[k][id];
                }
            }
        }
        // The only place m_valid becomes true; every query checks it.
        out.m_valid = true;
    }

    CPreparsedData& m_out;
    const int m_chosen;
    GlobalState m_global;
    std::vector<GlobalState> m_globalStack;
    LocalState m_local;
    // Collections currently open, innermost last; End Collection pops and an extra one is ignored.
    std::vector<CollectionNode> m_stack;
    // One bitset per top-level collection of the report ids its fields use, in any kind.
    std::vector<std::bitset<kReportIdCount>> m_tlcReports;
    // Index of the top-level collection being parsed; -1 until the first one opens.
    int m_current = -1;
    uint16_t m_nextLink = 1;
    uint32_t m_mainItems = 0;
    uint64_t m_totalFields = 0;
    // Bits per kind and report id, summed over every collection; only ids the chosen collection
    // uses are copied out.
    std::array<std::array<uint32_t, kReportIdCount>, kReportKindCount> m_reportBits{};
};

CPreparsedData::CPreparsedData(std::span<const uint8_t> descriptor, int collectionIndex)
    : m_collectionIndex(collectionIndex) {
    for (KindData& k : m_kinds) {
        // Sized to 256 before parsing, so the parser and the queries may index them with any id
        // byte.
        k.reportBits.assign(kReportIdCount, 0);
        k.reportPresent.assign(kReportIdCount, false);
    }
    CDescriptorParser(*this, collectionIndex).Run(descriptor);
}

const CPreparsedData::KindData* CPreparsedData::Kind(ReportKind kind) const {
    const int k = static_cast<int>(kind);
    // Guards against ReportKind values outside the kinds that are stored.
    if (k < 0 || k >= kReportKindCount) {
        return nullptr;
    }
    return &m_kinds[k];
}

CollectionCaps CPreparsedData::Caps() const {
    CollectionCaps caps;
    // Invalid data yields default caps, with zero lengths and counts.
    if (!m_valid) {
        return caps;
    }
    // Counts saturate at 0xFFFF to fit the 16-bit fields.
    auto count = [](size_t n) { return static_cast<uint16_t>(std::min<size_t>(n, 0xFFFF)); };
    caps.usage = m_usage;
    caps.usagePage = m_usagePage;
    caps.inputReportByteLength = ReportByteLength(ReportKind::Input);
    caps.outputReportByteLength = ReportByteLength(ReportKind::Output);
    caps.featureReportByteLength = ReportByteLength(ReportKind::Feature);
    caps.numberLinkCollectionNodes = m_linkCollectionCount;
    caps.numberInputButtonCaps = count(m_kinds[0].buttonCaps.size());
    caps.numberInputValueCaps = count(m_kinds[0].valueCaps.size());
    caps.numberOutputButtonCaps = count(m_kinds[1].buttonCaps.size());
    caps.numberOutputValueCaps = count(m_kinds[1].valueCaps.size());
    caps.numberFeatureButtonCaps = count(m_kinds[2].buttonCaps.size());
    caps.numberFeatureValueCaps = count(m_kinds[2].valueCaps.size());
    return caps;
}

// The length includes the id byte even without report ids: 12 bits of fields give 2 + 1 = 3 bytes.
uint16_t CPreparsedData::ReportByteLength(ReportKind kind, uint8_t reportId) const {
    const KindData* data = Kind(kind);
    if (!m_valid || data == nullptr || !data->reportPresent[reportId]) {
        return 0;
    }
    // Bits are capped at kMaxReportBits, so the length fits.
    return static_cast<uint16_t>((data->reportBits[reportId] + 7) / 8 + 1);
}

// The longest report of the kind over all report ids; 0 when the kind has none.
uint16_t CPreparsedData::ReportByteLength(ReportKind kind) const {
    uint16_t length = 0;
    for (size_t id = 0; id < kReportIdCount; ++id) {
        length = std::max(length, ReportByteLength(kind, static_cast<uint8_t>(id)));
    }
    return length;
}

std::span<const ReportCaps> CPreparsedData::ButtonCaps(ReportKind kind) const {
    const KindData* data = Kind(kind);
    return data == nullptr ? std::span<const ReportCaps>() : data->buttonCaps;
}

std::span<const ReportCaps> CPreparsedData::ValueCaps(ReportKind kind) const {
    const KindData* data = Kind(kind);
    return data == nullptr ? std::span<const ReportCaps>() : data->valueCaps;
}

// Counts button capabilities only; usagePage 0 counts every page.
uint32_t CPreparsedData::MaxUsageListLength(ReportKind kind, uint16_t usagePage) const {
    const KindData* data = Kind(kind);
    if (!m_valid || data == nullptr) {
        return 0;
    }
    // One usage per field at most: a variable capability counts its fields; the capabilities
    // of one array share their fields, which count once.
    uint64_t length = 0;
    bool arrayCounted = false;
    uint32_t lastArray = 0;
    for (const ReportCaps& caps : data->buttonCaps) {
        if (usagePage != 0 && caps.usagePage != usagePage) {
            continue;
        }
        if (caps.isArray) {
            // The capabilities of one array are pushed together, so comparing with the last array
            // seen counts its shared fields once: three capabilities over 6 fields add 6, not 18.
            if (arrayCounted && lastArray == caps.mainItem) {
                continue;
            }
            arrayCounted = true;
            lastArray = caps.mainItem;
        }
        length += caps.reportCount;
    }
    // Clamped to kMaxTotalFields so the result fits 32 bits.
    return static_cast<uint32_t>(std::min<uint64_t>(length, kMaxTotalFields));
}

// Longer reports pass; only a report shorter than its id's length (id byte included) or of an id
// this kind lacks is refused.
uint32_t CPreparsedData::CheckReport(const KindData& data, std::span<const uint8_t> report) const {
    if (report.empty()) {
        return HIDP_STATUS_INVALID_REPORT_LENGTH;
    }
    const uint8_t id = report[0];
    if (!data.reportPresent[id]) {
        return HIDP_STATUS_REPORT_DOES_NOT_EXIST;
    }
    // Shorter than this report's own length: its fields cannot all be there.
    if (report.size() < static_cast<size_t>((data.reportBits[id] + 7) / 8 + 1)) {
        return HIDP_STATUS_INVALID_REPORT_LENGTH;
    }
    return HIDP_STATUS_SUCCESS;
}

namespace {

// Keeps the low `bits` bits and reads them as two's complement: raw 0xF with 4 bits gives -1, with
// 5 bits 15. A width of 0 or 32 and more reads raw as a 32-bit signed number.
int64_t SignExtend(uint32_t raw, uint32_t bits) {
    if (bits == 0 || bits >= 32) {
        return static_cast<int32_t>(raw);
    }
    const uint32_t sign = 1u << (bits - 1);
    const uint32_t mask = (1u << bits) - 1;
    raw &= mask;
    return (raw & sign) ? static_cast<int64_t>(raw) - (static_cast<int64_t>(1) << bits)
                        : static_cast<int64_t>(raw);
}

// An array field's value as a number: signed when the logical range goes below zero.
int64_t FieldNumber(const ReportCaps& caps, uint32_t raw) {
    // The field width is capped as it is when the bits are read, so the sign bit is the top bit
    // actually read.
    if (caps.logicalMin < 0) {
        return SignExtend(raw, std::min(caps.reportSize, kMaxValueFieldBits));
    }
    return raw;
}

}  // namespace

// Lists the usages that are on in a report, for one page and, when linkCollection is nonzero, one
// link collection.
uint32_t CPreparsedData::GetUsages(ReportKind kind, uint16_t usagePage, uint16_t linkCollection,
                                   std::span<uint16_t> usages, uint32_t* usageLength,
                                   std::span<const uint8_t> report) const {
    // Zeroed first so every failure reports a length of 0.
    if (usageLength != nullptr) {
        *usageLength = 0;
    }
    const KindData* data = Kind(kind);
    if (data == nullptr) {
        return HIDP_STATUS_INVALID_REPORT_TYPE;
    }
    if (!m_valid) {
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    }
    if (report.empty()) {
        return HIDP_STATUS_INVALID_REPORT_LENGTH;
    }
    const uint8_t id = report[0];
    // Capability bit offsets count from the byte after the id.
    const std::span<const uint8_t> fields = report.subspan(1);
    bool pageFound = false;
    bool checked = false;
    uint32_t found = 0;
    // Counts past the end of the buffer too, so the caller learns the length needed.
    auto emit = [&](uint16_t usage) {
        if (found < usages.size()) {
            usages[found] = usage;
        }
        ++found;
    };
    for (const ReportCaps& caps : data->buttonCaps) {
        if (caps.usagePage != usagePage ||
            (linkCollection != 0 && caps.linkCollection != linkCollection)) {
            continue;
        }
        pageFound = true;
        // pageFound is set before the id test, so a usage present only under other ids gives
        // INCOMPATIBLE_REPORT_ID rather than USAGE_NOT_FOUND.
        if (caps.reportId != id) {
            continue;
        }
        // The report is checked once, and only when a capability for its id exists.
        if (!checked) {
            const uint32_t status = CheckReport(*data, report);
            if (status != HIDP_STATUS_SUCCESS) {
                return status;
            }
            checked = true;
        }
        const uint32_t width = std::min(caps.reportSize, kMaxValueFieldBits);
        for (uint32_t i = 0; i < caps.reportCount; ++i) {
            const uint32_t raw =
                ReadReportBits(fields, caps.bitOffset + i * caps.reportSize, width);
            if (!caps.isArray) {
                // A variable field is on when nonzero; in a range, field i stands for usageMin +
                // i.
                if (raw != 0) {
                    emit(caps.isRange ? static_cast<uint16_t>(caps.usageMin + i) : caps.usageMin);
                }
                continue;
            }
            // An array value selects a usage by its distance from the logical minimum; 0 and
            // values outside the logical range mean that nothing is pressed.
            const int64_t v = FieldNumber(caps, raw);
            if (raw == 0 || v < caps.logicalMin || v > caps.logicalMax) {
                continue;
            }
            // Example: logicalMin 1, base 4, value 5 gives index 0, the capability's first usage;
            // a value of 3 under base 0 gives index 2.
            const int64_t index = v - caps.logicalMin - caps.arrayIndexBase;
            const int64_t span = static_cast<int64_t>(caps.usageMax) - caps.usageMin + 1;
            if (index >= 0 && index < span) {
                emit(static_cast<uint16_t>(caps.usageMin + index));
            }
        }
    }
    if (!pageFound) {
        return HIDP_STATUS_USAGE_NOT_FOUND;
    }
    if (!checked) {
        return HIDP_STATUS_INCOMPATIBLE_REPORT_ID;
    }
    if (usageLength != nullptr) {
        *usageLength = found;
    }
    // usageLength holds the full count even when the buffer was too small.
    return found > usages.size() ? HIDP_STATUS_BUFFER_TOO_SMALL : HIDP_STATUS_SUCCESS;
}

// Picks the first value capability whose usage range holds `usage` and whose id is report[0];
// *index is the field within it.
uint32_t CPreparsedData::FindValue(ReportKind kind, uint16_t usagePage, uint16_t linkCollection,
                                   uint16_t usage, std::span<const uint8_t> report,
                                   const ReportCaps** found, uint32_t* index) const {
    const KindData* data = Kind(kind);
    if (data == nullptr) {
        return HIDP_STATUS_INVALID_REPORT_TYPE;
    }
    if (!m_valid) {
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    }
    if (report.empty()) {
        return HIDP_STATUS_INVALID_REPORT_LENGTH;
    }
    bool usageFound = false;
    for (const ReportCaps& caps : data->valueCaps) {
        if (caps.usagePage != usagePage ||
            (linkCollection != 0 && caps.linkCollection != linkCollection) ||
            usage < caps.usageMin || usage > caps.usageMax) {
            continue;
        }
        usageFound = true;
        if (caps.reportId != report[0]) {
            continue;
        }
        const uint32_t status = CheckReport(*data, report);
        if (status != HIDP_STATUS_SUCCESS) {
            return status;
        }
        *found = &caps;
        *index = caps.isRange ? static_cast<uint32_t>(usage - caps.usageMin) : 0;
        return HIDP_STATUS_SUCCESS;
    }
    return usageFound ? HIDP_STATUS_INCOMPATIBLE_REPORT_ID : HIDP_STATUS_USAGE_NOT_FOUND;
}

uint32_t CPreparsedData::GetUsageValue(ReportKind kind, uint16_t usagePage, uint16_t linkCollection,
                                       uint16_t usage, uint32_t* value,
                                       std::span<const uint8_t> report) const {
    const ReportCaps* caps = nullptr;
    uint32_t index = 0;
    const uint32_t status =
        FindValue(kind, usagePage, linkCollection, usage, report, &caps, &index);
    if (status != HIDP_STATUS_SUCCESS) {
        return status;
    }
    // The raw field bits as an unsigned number: neither sign-extended nor checked against the
    // logical range.
    const uint32_t raw =
        ReadReportBits(report.subspan(1), caps->bitOffset + index * caps->reportSize,
                       std::min(caps->reportSize, kMaxValueFieldBits));
    if (value != nullptr) {
        *value = raw;
    }
    return HIDP_STATUS_SUCCESS;
}

uint32_t CPreparsedData::GetScaledUsageValue(ReportKind kind, uint16_t usagePage,
                                             uint16_t linkCollection, uint16_t usage,
                                             int32_t* value,
                                             std::span<const uint8_t> report) const {
    // Zeroed first so the failure paths leave 0 behind.
    if (value != nullptr) {
        *value = 0;
    }
    const ReportCaps* caps = nullptr;
    uint32_t index = 0;
    const uint32_t status =
        FindValue(kind, usagePage, linkCollection, usage, report, &caps, &index);
    if (status != HIDP_STATUS_SUCCESS) {
        return status;
    }
    const int64_t lmin = caps->logicalMin;
    const int64_t lmax = caps->logicalMax;
    const int64_t pmin = caps->physicalMin;
    const int64_t pmax = caps->physicalMax;
    // Both ranges must increase strictly; this also keeps the divisor below nonzero.
    if (lmin >= lmax || pmin >= pmax) {
        return HIDP_STATUS_BAD_LOG_PHY_VALUES;
    }
    const uint32_t width = std::min(caps->reportSize, kMaxValueFieldBits);
    const uint32_t raw =
        ReadReportBits(report.subspan(1), caps->bitOffset + index * caps->reportSize, width);
    // Sign-extended only when the logical range goes below zero, matching FieldNumber.
    const int64_t v = lmin < 0 ? SignExtend(raw, width) : static_cast<int64_t>(raw);
    // A value outside the logical range is reported as HIDP_STATUS_NULL rather than scaled.
    if (v < lmin || v > lmax) {
        return HIDP_STATUS_NULL;
    }
    // Both differences are below 2^32, so the product fits 64 unsigned bits.
    const uint64_t scaled = static_cast<uint64_t>(v - lmin) * static_cast<uint64_t>(pmax - pmin) /
                            static_cast<uint64_t>(lmax - lmin);
    // Division truncates: logical 0..255 to physical 0..1000 maps 128 to 128000 / 255 = 501.
    if (value != nullptr) {
        *value = static_cast<int32_t>(pmin + static_cast<int64_t>(scaled));
    }
    return HIDP_STATUS_SUCCESS;
}

}  // namespace orvex::hid
