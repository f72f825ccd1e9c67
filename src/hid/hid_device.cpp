/*
 * Keeps one HID logical interface of a backend open or closed, together with the parsed
 * capabilities and per-kind data items that describe it, plus a separate path list filled by
 * enumeration. Open stores the path and options, and ReopenLocked closes any current connection,
 * opens a new one and loads capabilities from its report descriptor, all under m_lock. Read and
 * Write enter a transfer under the lock, run the blocking backend call without it, then leave.
 * CloseLocked aborts the connection, blocks new transfers with m_closing and waits on m_idle until
 * m_inFlight reaches zero before freeing anything. m_openGeneration tells a waiting close whether
 * another close or reopen already replaced the connection, and ParseInputReport decodes raw input
 * reports into the stored input items.
 */
#include "hid/hid_device.h"

#include <algorithm>
#include <map>

#include "hid/hid_path.h"
#include "platform/trace.h"

namespace orvex {
namespace {

// What the data items of one interface may cost at most: far beyond any real device, small
// enough that a hostile descriptor cannot exhaust memory.
constexpr size_t kMaxDataItems = 1u << 16;
// Each button item keeps its own list of its page's full maximum length, so the total is capped: 1
// << 20 entries of 16 bits is 2 MiB per report kind.
constexpr size_t kMaxUsageListEntries = 1u << 20;

// A plain cast that relies on both enums using the same numbers; values from outside are
// range-checked with ValidKind before reaching it.
hid::ReportKind ToParserKind(HidReportKind kind) {
    return static_cast<hid::ReportKind>(static_cast<int>(kind));
}

// Rejects values outside 0..kReportKindCount-1, which a cast from int can produce, before they
// index m_kinds or reach the parser.
bool ValidKind(HidReportKind kind) {
    const int k = static_cast<int>(kind);
    return k >= 0 && k < hid::kReportKindCount;
}

}  // namespace

CHidDevice::CHidDevice(std::shared_ptr<hid::IHidBackend> backend) : m_backend(std::move(backend)) {}

// Close comes first so waiting transfers are woken and have left before the connection and the
// members are destroyed.
CHidDevice::~CHidDevice() {
    Close();
    ReleasePaths();
}

// ---------------------------------------------------------------------------------------------
// Enumeration

int CHidDevice::Enumerate() {
    // The old list goes before the backend is asked, so a failed enumeration leaves an empty list
    // and a reset cursor rather than stale paths.
    ReleasePaths();
    if (!m_backend) {
        return 0;
    }
    std::vector<std::string> paths;
    if (!m_backend->Enumerate(paths)) {
        return 0;
    }
    m_paths = std::move(paths);
    m_pathCursor = 0;
    return 1;
}

const std::string* CHidDevice::NextPath() {
    if (m_pathCursor >= m_paths.size()) {
        return nullptr;
    }
    // The cursor advances even past an empty entry, so the next call continues after it; PathCount
    // gives the full size.
    const std::string& entry = m_paths[m_pathCursor++];
    return entry.empty() ? nullptr : &entry;
}

void CHidDevice::ReleasePaths() {
    m_paths.clear();
    // clear alone keeps the capacity; shrink_to_fit lets the storage go as well.
    m_paths.shrink_to_fit();
    m_pathCursor = 0;
}

size_t CHidDevice::PathCount() const {
    return m_paths.size();
}

// ---------------------------------------------------------------------------------------------
// Open and close

int CHidDevice::Open(std::string_view path, bool read, bool write, bool overlapped,
                     bool exclusive) {
    // The options and path are stored under the lock, and Reopen later reuses exactly these
    // values.
    std::unique_lock lock(m_lock);
    m_readAccess = read;
    m_writeAccess = write;
    m_overlapped = overlapped;
    m_exclusive = exclusive;
    // Held whole: interface paths have no length limit here.
    m_path.assign(path);
    return ReopenLocked(lock);
}

int CHidDevice::Reopen() {
    std::unique_lock lock(m_lock);
    return ReopenLocked(lock);
}

// Runs with m_lock held through `lock`; CloseLocked releases it while waiting, which is why
// m_connection is tested again after each close. Returns 1 only when the connection and its
// capabilities are both in place; every failure leaves the device closed.
int CHidDevice::ReopenLocked(std::unique_lock<std::mutex>& lock) {
    // A concurrent Reopen may have opened a new connection while this one waited for the old
    // to close: that one is closed properly too before it is replaced.
    while (m_connection) {
        CloseLocked(lock);
    }
    if (!m_backend) {
        return 0;
    }
    hid::OpenOptions options;
    options.read = m_readAccess;
    options.write = m_writeAccess;
    options.overlapped = m_overlapped;
    options.exclusive = m_exclusive;
    std::unique_ptr<hid::IHidConnection> connection = m_backend->Open(m_path, options);
    if (!connection) {
        TraceF("hid: cannot open %s", m_path.c_str());
        return 0;
    }
    // Loaded under the lock and before m_connection is set, so Caps, Items and ParseInputReport
    // see either nothing or a complete set.
    if (!LoadCapabilities(*connection)) {
        // LoadCapabilities may have filled some kinds before failing; they are cleared so the
        // closed device reports empty capabilities.
        FreeCapabilities();
        TraceF("hid: no usable capabilities on %s", m_path.c_str());
        return 0;
    }
    // The lock was held since the old connection closed: no transfer saw the interface half
    // open, and the new connection starts without any abort of the old one.
    m_connection = std::move(connection);
    // A new generation, so a CloseLocked that was still waiting on the old connection returns
    // without closing this one.
    ++m_openGeneration;
    // Clears the flag a close of the old connection set, so transfers may enter the new one.
    m_closing = false;
    return 1;
}

int CHidDevice::Close() {
    std::unique_lock lock(m_lock);
    return CloseLocked(lock) ? 1 : 0;
}

bool CHidDevice::CloseLocked(std::unique_lock<std::mutex>& lock) {
    if (!m_connection) {
        return false;
    }
    // m_closing rises before Abort so no new transfer enters after the wake-up; the generation is
    // kept to tell, after the wait, whether this connection is still current.
    const uint64_t generation = m_openGeneration;
    m_closing = true;
    // Every waiter of this connection wakes at once and new calls on it fail.
    m_connection->Abort();
    // The wait releases m_lock, letting transfers call LeaveTransfer and letting other Close or
    // Reopen calls run meanwhile.
    m_idle.wait(lock, [this] { return m_inFlight == 0; });
    // Another Close or Reopen may have finished while this one waited; what it closed was
    // the interface this call meant to close.
    if (m_openGeneration != generation || !m_connection) {
        return true;
    }
    FreeCapabilities();
    m_connection.reset();
    // Bumped on close as well as on open, so every other waiter holding the old value returns
    // without touching the state.
    ++m_openGeneration;
    m_closing = false;
    return true;
}

bool CHidDevice::IsOpen() const {
    std::lock_guard lock(m_lock);
    return m_connection != nullptr;
}

bool CHidDevice::PathExists(const std::string& path) const {
    return m_backend && m_backend->Exists(path);
}

// ---------------------------------------------------------------------------------------------
// Capabilities

bool CHidDevice::BuildItems(const hid::CPreparsedData& preparsed, HidReportKind kind,
                            std::vector<HidDataItem>* items) {
    // Cleared first, so a false result always leaves no items.
    items->clear();
    if (!ValidKind(kind) || !preparsed.IsValid()) {
        return false;
    }
    const hid::ReportKind k = ToParserKind(kind);
    const auto buttonCaps = preparsed.ButtonCaps(k);
    const auto valueCaps = preparsed.ValueCaps(k);

    // One list length per usage page, however many capabilities share it.
    std::map<uint16_t, uint32_t> listLengths;
    // One item per button capability; value usages are added below.
    size_t count = buttonCaps.size();
    size_t usageEntries = 0;
    for (const hid::ReportCaps& caps : buttonCaps) {
        // The page's maximum list length is asked once, but every button capability of the page
        // adds it again, since each item gets its own list: pages 9, 9 and 7 with lengths 8 and 4
        // cost 8 + 8 + 4 = 20 entries.
        auto [at, added] = listLengths.try_emplace(caps.usagePage, 0);
        if (added) {
            at->second = preparsed.MaxUsageListLength(k, caps.usagePage);
        }
        usageEntries += at->second;
        if (usageEntries > kMaxUsageListEntries) {
            return false;
        }
    }
    for (const hid::ReportCaps& caps : valueCaps) {
        // A range adds usageMax - usageMin + 1 items, so usages 0x30..0x37 add 8; the limit is
        // checked after each capability so the loop stops early.
        count += caps.isRange ? static_cast<size_t>(caps.usageMax) - caps.usageMin + 1 : 1;
        if (count > kMaxDataItems) {
            return false;
        }
    }
    // Reserving the counted total keeps the push_backs below from reallocating.
    items->reserve(count);

    for (const hid::ReportCaps& caps : buttonCaps) {
        HidDataItem item;
        item.isButton = true;
        item.usagePage = caps.usagePage;
        item.status = HIDP_STATUS_SUCCESS;
        item.reportId = caps.reportId;
        item.button.usageMin = caps.usageMin;
        // A single usage is stored as a range of one, so the filter in ParseInputReport treats
        // both alike.
        item.button.usageMax = caps.isRange ? caps.usageMax : caps.usageMin;
        item.button.maxUsageListLength = listLengths[caps.usagePage];
        // Zero-filled at the page's maximum length; ParseInputReport writes into it without
        // resizing.
        item.button.usageList.assign(item.button.maxUsageListLength, 0);
        items->push_back(std::move(item));
    }
    for (const hid::ReportCaps& caps : valueCaps) {
        const uint32_t last = caps.isRange ? caps.usageMax : caps.usageMin;
        // The size guard stops the expansion at exactly the counted total, whatever the usage
        // bound.
        for (uint32_t usage = caps.usageMin; usage <= last && items->size() < count; ++usage) {
            HidDataItem item;
            item.isButton = false;
            item.usagePage = caps.usagePage;
            item.status = HIDP_STATUS_SUCCESS;
            item.reportId = caps.reportId;
            // Only the low 16 bits of a wider usage are kept.
            item.value.usage = static_cast<uint16_t>(usage);
            items->push_back(std::move(item));
        }
    }
    return true;
}

bool CHidDevice::LoadCapabilities(const hid::IHidConnection& connection) {
    const hid::InterfaceInfo& info = connection.Info();
    // Parsed with this interface's collection index, so only its top-level collection's
    // capabilities count; a descriptor that fails to parse rejects the open.
    hid::CPreparsedData preparsed(info.reportDescriptor, info.collectionIndex);
    if (!preparsed.IsValid()) {
        return false;
    }
    const hid::CollectionCaps parsed = preparsed.Caps();
    // What the driver states outright wins over what the descriptor gives.
    m_caps.usage = info.usage.value_or(parsed.usage);
    m_caps.usagePage = info.usagePage.value_or(parsed.usagePage);
    m_caps.inputReportByteLength =
        info.inputReportByteLength.value_or(parsed.inputReportByteLength);
    m_caps.outputReportByteLength =
        info.outputReportByteLength.value_or(parsed.outputReportByteLength);
    m_caps.featureReportByteLength =
        info.featureReportByteLength.value_or(parsed.featureReportByteLength);
    // The capability counts always come from the descriptor; only usage, page and report lengths
    // can be overridden.
    m_caps.numberInputButtonCaps = parsed.numberInputButtonCaps;
    m_caps.numberInputValueCaps = parsed.numberInputValueCaps;
    m_caps.numberOutputButtonCaps = parsed.numberOutputButtonCaps;
    m_caps.numberOutputValueCaps = parsed.numberOutputValueCaps;
    m_caps.numberFeatureButtonCaps = parsed.numberFeatureButtonCaps;
    m_caps.numberFeatureValueCaps = parsed.numberFeatureValueCaps;
    m_attributes = info.attributes;

    // Indexed by kind number (Input 0, Output 1, Feature 2), the same order as m_kinds.
    const uint16_t lengths[3] = {m_caps.inputReportByteLength, m_caps.outputReportByteLength,
                                 m_caps.featureReportByteLength};
    for (int k = 0; k < hid::kReportKindCount; ++k) {
        const auto kind = static_cast<HidReportKind>(k);
        KindState& state = m_kinds[k];
        // Each kind gets a zeroed buffer of exactly its report length, empty when that length is
        // 0.
        state.reportBuffer.assign(lengths[k], 0);
        const auto buttons = preparsed.ButtonCaps(ToParserKind(kind));
        const auto values = preparsed.ValueCaps(ToParserKind(kind));
        state.buttonCaps.assign(buttons.begin(), buttons.end());
        state.valueCaps.assign(values.begin(), values.end());
        // A failure leaves the earlier kinds filled; ReopenLocked then clears them with
        // FreeCapabilities.
        if (!BuildItems(preparsed, kind, &state.items)) {
            return false;
        }
    }
    // Taken from the stored path, not the descriptor: "&mi_01&col04" gives interface 1 and
    // collection 4, and a missing marker gives 0.
    m_interfaceNumber = hid::ParsePathNumber(m_path, "&mi_");
    m_collectionNumber = hid::ParsePathNumber(m_path, "&col");
    // Moved last, so m_preparsed changes only once every kind has been built.
    m_preparsed = std::move(preparsed);
    return true;
}

void CHidDevice::FreeCapabilities() {
    for (KindState& state : m_kinds) {
        state = KindState{};
    }
    m_preparsed = hid::CPreparsedData();
    m_caps = HidCaps{};
    m_attributes = hid::HidAttributes{};
    m_interfaceNumber = 0;
    m_collectionNumber = 0;
}

HidCaps CHidDevice::Caps() const {
    std::lock_guard lock(m_lock);
    return m_caps;
}

hid::HidAttributes CHidDevice::Attributes() const {
    std::lock_guard lock(m_lock);
    return m_attributes;
}

uint32_t CHidDevice::InterfaceNumber() const {
    std::lock_guard lock(m_lock);
    return m_interfaceNumber;
}

uint32_t CHidDevice::CollectionNumber() const {
    std::lock_guard lock(m_lock);
    return m_collectionNumber;
}

// A copy is returned, so the caller can keep using it after a Close frees the stored items.
std::vector<HidDataItem> CHidDevice::Items(HidReportKind kind) const {
    if (!ValidKind(kind)) {
        return {};
    }
    std::lock_guard lock(m_lock);
    return m_kinds[static_cast<int>(kind)].items;
}

// ---------------------------------------------------------------------------------------------
// Transfers

hid::IHidConnection* CHidDevice::EnterTransfer() {
    std::lock_guard lock(m_lock);
    if (!m_connection || m_closing) {
        return nullptr;
    }
    ++m_inFlight;
    return m_connection.get();
}

void CHidDevice::LeaveTransfer() {
    std::lock_guard lock(m_lock);
    // notify_all, because more than one Close or Reopen may be waiting on m_idle.
    if (--m_inFlight == 0) {
        m_idle.notify_all();
    }
}

int CHidDevice::Read(size_t length, uint8_t* buffer, int timeoutMs, size_t* transferred) {
    // Zeroed first so every early return reports no bytes.
    if (transferred != nullptr) {
        *transferred = 0;
    }
    if (buffer == nullptr || length == 0) {
        return 0;
    }
    hid::IHidConnection* connection = EnterTransfer();
    if (connection == nullptr) {
        return 0;
    }
    // The transfer is synchronous: when it returns, by completion, time-out or abort, nothing
    // is left pending that could still write into `buffer`.
    size_t done = 0;
    // Runs without m_lock, so a Close can take the lock and Abort this call instead of waiting out
    // an unlimited read.
    const bool ok = connection->Read(buffer, length, timeoutMs, &done);
    LeaveTransfer();
    if (transferred != nullptr) {
        *transferred = ok ? done : 0;
    }
    return ok ? 1 : 0;
}

int CHidDevice::Write(size_t length, const uint8_t* buffer, int timeoutMs, size_t* transferred) {
    if (transferred != nullptr) {
        *transferred = 0;
    }
    if (buffer == nullptr || length == 0) {
        return 0;
    }
    hid::IHidConnection* connection = EnterTransfer();
    if (connection == nullptr) {
        return 0;
    }
    size_t done = 0;
    // As in Read, the call runs without m_lock so Close can abort it.
    const bool ok = connection->Write(buffer, length, timeoutMs, &done);
    LeaveTransfer();
    if (transferred != nullptr) {
        *transferred = ok ? done : 0;
    }
    return ok ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Input reports

bool CHidDevice::ParseInputReport(std::span<HidDataItem> items, std::span<const uint8_t> report,
                                  const hid::CPreparsedData& preparsed) {
    if (report.empty()) {
        return false;
    }
    const uint8_t reportId = report[0];
    for (HidDataItem& item : items) {
        // Items of other reports keep their last values but are not part of this one.
        item.isSet = false;
        if (item.reportId != reportId) {
            continue;
        }
        if (item.isButton) {
            std::vector<uint16_t>& list = item.button.usageList;
            // An item built by the caller may hold a list shorter than maxUsageListLength; the
            // smaller bound keeps GetUsages inside it.
            const size_t capacity = std::min<size_t>(list.size(), item.button.maxUsageListLength);
            uint32_t found = 0;
            item.status =
                preparsed.GetUsages(hid::ReportKind::Input, item.usagePage, 0,
                                    std::span<uint16_t>(list.data(), capacity), &found, report);
            // found may exceed the capacity given; only the usages actually written are examined.
            const size_t returned = std::min<size_t>(found, capacity);
            // Other capabilities of the same page report their usages too: keep this item's.
            size_t kept = 0;
            // Example: an item for usages 1..8 on a page another capability extends with 9..16,
            // with 3 and 12 pressed, keeps [3], and the rest of the list becomes 0.
            for (size_t i = 0; i < returned; ++i) {
                const uint16_t usage = list[i];
                if (usage >= item.button.usageMin && usage <= item.button.usageMax) {
                    list[kept++] = usage;
                }
            }
            // A 0 ends the list; the rest is cleared too so that no usage of an earlier report
            // is left behind it.
            std::fill(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end(), 0);
        } else {
            uint32_t value = 0;
            item.status = preparsed.GetUsageValue(hid::ReportKind::Input, item.usagePage, 0,
                                                  item.value.usage, &value, report);
            // A failed raw read ends the whole parse with false, and the remaining items are not
            // visited.
            if (item.status != HIDP_STATUS_SUCCESS) {
                return false;
            }
            item.value.value = value;
            int32_t scaled = 0;
            // This status replaces the raw read's, so a scaling failure shows only in status while
            // the raw value stays stored.
            item.status = preparsed.GetScaledUsageValue(hid::ReportKind::Input, item.usagePage, 0,
                                                        item.value.usage, &scaled, report);
            item.value.scaledValue = scaled;
        }
        item.isSet = true;
    }
    return true;
}

bool CHidDevice::ParseInputReport(std::span<const uint8_t> report,
                                  std::vector<HidDataItem>* result) {
    // Parsing under the lock keeps Close from freeing the items and capabilities meanwhile.
    std::lock_guard lock(m_lock);
    if (!m_connection || m_closing) {
        return false;
    }
    // Parsed in place, so Items(Input) also reflects the last report.
    std::vector<HidDataItem>& items = m_kinds[static_cast<int>(HidReportKind::Input)].items;
    if (!ParseInputReport(items, report, m_preparsed)) {
        return false;
    }
    if (result != nullptr) {
        *result = items;
    }
    return true;
}

}  // namespace orvex
