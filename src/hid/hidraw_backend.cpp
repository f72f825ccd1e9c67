// Real devices through hidraw. One hidraw node carries every top-level collection of a USB
// interface; each collection becomes a logical interface with its own path, and sees only the
// input reports whose report ids belong to it.

#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hid/change_watch.h"
#include "hid/fd_io.h"
#include "hid/hid_backend.h"
#include "hid/hid_path.h"
#include "hid/hidraw_internal.h"
#include "hid/report_descriptor.h"

namespace orvex::hid {
namespace hidraw {

namespace {
// The instance part of every path this backend makes starts with this text, right after the '#'
// that ends the head; NodeFromPath searches for it.
constexpr std::string_view kNodePrefix = "#hidraw";
}  // namespace

// Node 3 and collection index 1 give "hidraw3&0001"; masking to 16 bits keeps the index to four
// hex digits.
std::string NodeInstance(unsigned node, unsigned collectionIndex) {
    char text[48];
    std::snprintf(text, sizeof text, "hidraw%u&%04x", node, collectionIndex & 0xFFFF);
    return text;
}

// Reads the decimal node number after the first "#hidraw": "...#hidraw12&0001#..." gives 12. A
// missing prefix or no digit after it gives nullopt.
std::optional<unsigned> NodeFromPath(std::string_view path) {
    const size_t at = path.find(kNodePrefix);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    size_t i = at + kNodePrefix.size();
    uint64_t node = 0;
    const size_t first = i;
    for (; i < path.size() && path[i] >= '0' && path[i] <= '9'; ++i) {
        node = node * 10 + static_cast<unsigned>(path[i] - '0');
        // Checked on each digit, so a long digit run is rejected well before the 64-bit
        // accumulator could overflow, and the result always fits unsigned.
        if (node > 0xFFFFFF) {
            return std::nullopt;
        }
    }
    if (i == first) {
        return std::nullopt;
    }
    return static_cast<unsigned>(node);
}

std::vector<NodeInterface> SplitNode(uint16_t vendorId, uint16_t productId,
                                     unsigned interfaceNumber, unsigned node,
                                     std::span<const uint8_t> descriptor) {
    std::vector<NodeInterface> result;
    // Parsed once with index 0 to reach the list of top-level collections; a descriptor that fails
    // to parse yields no interfaces, so the node offers no paths.
    const CPreparsedData parsed(descriptor, 0);
    if (!parsed.IsValid()) {
        return result;
    }
    const auto& collections = parsed.Collections();
    for (size_t i = 0; i < collections.size(); ++i) {
        NodeInterface iface;
        iface.collectionIndex = static_cast<int>(i);
        // The path's collection number is 1-based and the instance's index 0-based: the third
        // collection of node 5 gets "&col03" and "hidraw5&0002".
        iface.path =
            MakeInterfacePath(vendorId, productId, interfaceNumber, static_cast<unsigned>(i + 1),
                              NodeInstance(node, static_cast<unsigned>(i)));
        iface.usagePage = collections[i].usagePage;
        iface.usage = collections[i].usage;
        // Report ids are a property of the whole descriptor, so every interface of the node gets
        // the same flag.
        iface.usesReportIds = parsed.UsesReportIds();
        iface.reportIds = collections[i].reportIds;
        result.push_back(std::move(iface));
    }
    return result;
}

// Copies one raw report read from the node into `out` when it belongs to `iface`; the result is
// the count copied, and nullopt tells the reader to drop the report and read again.
std::optional<size_t> DeliverInputReport(std::span<const uint8_t> raw, const NodeInterface& iface,
                                         std::span<uint8_t> out) {
    if (!iface.usesReportIds) {
        // Without report ids the node has one collection in practice; should there be more,
        // the first one takes the reports.
        if (iface.collectionIndex != 0 || out.empty()) {
            return std::nullopt;
        }
        // Without ids the node gives bare reports; a 0 id is put in front so callers always see
        // the id first. An 8-byte report into a 9-byte buffer returns 9.
        out[0] = 0;
        const size_t n = std::min(raw.size(), out.size() - 1);
        std::copy_n(raw.begin(), n, out.begin() + 1);
        return n + 1;
    }
    // With ids, the first raw byte is the id; binary_search requires iface.reportIds to be sorted
    // ascending.
    if (raw.empty() ||
        !std::binary_search(iface.reportIds.begin(), iface.reportIds.end(), raw[0])) {
        return std::nullopt;
    }
    // Copies at most out.size() bytes: a 64-byte report into a 16-byte buffer returns 16.
    const size_t n = std::min(raw.size(), out.size());
    std::copy_n(raw.begin(), n, out.begin());
    return n;
}

}  // namespace hidraw

namespace {

// Linux caps one hidraw report at this size.
constexpr size_t kMaxHidrawReport = 16384;

// One overloaded deleter serves all three udev handle types, dropping one reference each.
struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
using UdevPtr = std::unique_ptr<udev, UdevDeleter>;
using UdevEnumeratePtr = std::unique_ptr<udev_enumerate, UdevDeleter>;
using UdevDevicePtr = std::unique_ptr<udev_device, UdevDeleter>;

// What udev and the node tell about one hidraw node.
struct NodeDescription {
    // Taken from the sysname; used to sort nodes and to build paths.
    unsigned number = 0;
    std::string devnode;
    HidAttributes attributes;
    // bInterfaceNumber of the USB interface parent, 0 when there is none.
    unsigned interfaceNumber = 0;
    // The whole report descriptor of the node, shared by all its collections.
    std::vector<uint8_t> descriptor;
};

// Parses a sysfs attribute as hexadecimal: "0110" gives 0x110, and a missing device or attribute
// gives 0.
unsigned long HexAttribute(udev_device* device, const char* name) {
    const char* text = device == nullptr ? nullptr : udev_device_get_sysattr_value(device, name);
    return text == nullptr ? 0 : std::strtoul(text, nullptr, 16);
}

bool DescriptorFromNode(const std::string& devnode, std::vector<uint8_t>* descriptor) {
    // O_NONBLOCK keeps the open from waiting; opening needs read access to the node, which is why
    // the sysfs copy serves as a fallback.
    CUniqueFd fd(::open(devnode.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.Valid()) {
        return false;
    }
    int size = 0;
    // The size must fit the fixed array in hidraw_report_descriptor, which holds
    // HID_MAX_DESCRIPTOR_SIZE bytes.
    if (::ioctl(fd.Get(), HIDIOCGRDESCSIZE, &size) < 0 || size <= 0 ||
        size > HID_MAX_DESCRIPTOR_SIZE) {
        return false;
    }
    hidraw_report_descriptor rd{};
    rd.size = static_cast<uint32_t>(size);
    if (::ioctl(fd.Get(), HIDIOCGRDESC, &rd) < 0) {
        return false;
    }
    descriptor->assign(rd.value, rd.value + size);
    return true;
}

// The sysfs copy of the descriptor, readable where the node itself is not.
bool DescriptorFromSysfs(udev_device* hid, std::vector<uint8_t>* descriptor) {
    const char* syspath = hid == nullptr ? nullptr : udev_device_get_syspath(hid);
    if (syspath == nullptr) {
        return false;
    }
    const std::string file = std::string(syspath) + "/report_descriptor";
    CUniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        return false;
    }
    // Read until end of file or a full buffer, retrying reads cut short by a signal; an empty file
    // counts as failure.
    uint8_t buffer[HID_MAX_DESCRIPTOR_SIZE];
    size_t total = 0;
    while (total < sizeof buffer) {
        const ssize_t n = ::read(fd.Get(), buffer + total, sizeof buffer - total);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        total += static_cast<size_t>(n);
    }
    descriptor->assign(buffer, buffer + total);
    return total > 0;
}

// Gives nullopt when the sysname has no number, no HID parent has a parsable HID_ID, or neither
// source yields a descriptor; Enumerate then skips the node.
std::optional<NodeDescription> Describe(udev_device* device) {
    const char* sysname = udev_device_get_sysname(device);
    if (sysname == nullptr) {
        return std::nullopt;
    }
    // The sysname "hidraw7" becomes "#hidraw7", so the path parser reads 7.
    const std::optional<unsigned> number =
        hidraw::NodeFromPath(std::string("#") + sysname);  // "hidrawN"
    if (!number) {
        return std::nullopt;
    }
    NodeDescription node;
    node.number = *number;
    const char* devnode = udev_device_get_devnode(device);
    // Falls back to /dev/<sysname> when udev has no device node recorded.
    node.devnode = devnode != nullptr ? devnode : std::string("/dev/") + sysname;

    // Parents belong to the child; they are not released here.
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(device, "hid", nullptr);
    const char* hidId = hid == nullptr ? nullptr : udev_device_get_property_value(hid, "HID_ID");
    unsigned bus = 0;
    unsigned vendor = 0;
    unsigned product = 0;
    // HID_ID holds bus, vendor and product in hex: 0003:00001234:00005678 gives vendor 0x1234 and
    // product 0x5678; only 16 bits of each are kept below.
    if (hidId == nullptr || std::sscanf(hidId, "%x:%x:%x", &bus, &vendor, &product) != 3) {
        return std::nullopt;
    }
    node.attributes.vendorId = static_cast<uint16_t>(vendor);
    node.attributes.productId = static_cast<uint16_t>(product);
    // Version and interface number come from the USB parents; when a parent is missing,
    // HexAttribute gives 0.
    node.attributes.versionNumber = static_cast<uint16_t>(HexAttribute(
        udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device"), "bcdDevice"));
    node.interfaceNumber = static_cast<unsigned>(
        HexAttribute(udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_interface"),
                     "bInterfaceNumber"));
    // The node is tried first, then sysfs; a node whose descriptor cannot be read by either way is
    // left out.
    if (!DescriptorFromNode(node.devnode, &node.descriptor) &&
        !DescriptorFromSysfs(hid, &node.descriptor)) {
        return std::nullopt;
    }
    return node;
}

std::vector<hidraw::NodeInterface> Split(const NodeDescription& node) {
    return hidraw::SplitNode(node.attributes.vendorId, node.attributes.productId,
                             node.interfaceNumber, node.number, node.descriptor);
}

class CHidrawConnection final : public IHidConnection {
  public:
    CHidrawConnection(CUniqueFd fd, InterfaceInfo info, hidraw::NodeInterface iface,
                      const OpenOptions& options)
        : m_io(std::move(fd)),
          m_info(std::move(info)),
          m_iface(std::move(iface)),
          m_options(options),
          m_raw(kMaxHidrawReport) {}

    // Open checks this after construction and returns null when the wrapped descriptor is not
    // valid.
    bool Valid() const { return m_io.Valid(); }

    const InterfaceInfo& Info() const override { return m_info; }

    bool Read(uint8_t* buffer, size_t length, int timeoutMs, size_t* transferred) override {
        if (transferred != nullptr) {
            *transferred = 0;
        }
        // Fails at once when the connection was opened without read access.
        if (!m_options.read || buffer == nullptr || length == 0) {
            return false;
        }
        size_t got = 0;
        const bool ok = m_io.Transfer(POLLIN, timeoutMs, [&] {
            const ssize_t n = ::read(m_io.Get(), m_raw.data(), m_raw.size());
            if (n < 0) {
                return ErrnoIsTransient() ? Attempt::Again : Attempt::Failed;
            }
            // A read of 0 bytes ends the transfer as failed.
            if (n == 0) {
                return Attempt::Failed;
            }
            // Reports of other collections on the same node are dropped and the read is retried,
            // so this interface only ever sees its own.
            const std::optional<size_t> delivered = hidraw::DeliverInputReport(
                std::span<const uint8_t>(m_raw.data(), static_cast<size_t>(n)), m_iface,
                std::span<uint8_t>(buffer, length));
            if (!delivered) {
                return Attempt::Again;  // another collection's report
            }
            got = *delivered;
            return Attempt::Done;
        });
        if (ok && transferred != nullptr) {
            *transferred = got;
        }
        return ok;
    }

    bool Write(const uint8_t* buffer, size_t length, int timeoutMs, size_t* transferred) override {
        if (transferred != nullptr) {
            *transferred = 0;
        }
        if (!m_options.write || buffer == nullptr || length == 0) {
            return false;
        }
        // The first byte is the report id (0 without ids), as hidraw expects it.
        const bool ok = m_io.Transfer(POLLOUT, timeoutMs, [&] {
            const ssize_t n = ::write(m_io.Get(), buffer, length);
            if (n >= 0) {
                // A short write counts as failure; on success the whole length is reported as
                // transferred.
                return static_cast<size_t>(n) == length ? Attempt::Done : Attempt::Failed;
            }
            return ErrnoIsTransient() ? Attempt::Again : Attempt::Failed;
        });
        if (ok && transferred != nullptr) {
            *transferred = length;
        }
        return ok;
    }

    void Abort() override { m_io.Abort(); }

  private:
    CAbortableFd m_io;
    const InterfaceInfo m_info;
    const hidraw::NodeInterface m_iface;
    const OpenOptions m_options;
    std::vector<uint8_t> m_raw;  // one reader at a time
};

class CHidrawBackend final : public IHidBackend {
  public:
    // A fresh udev context per call; nodes that cannot be opened or described are skipped rather
    // than failing the whole enumeration.
    bool Enumerate(std::vector<std::string>& paths) override {
        paths.clear();
        const UdevPtr u(udev_new());
        if (!u) {
            return false;
        }
        const UdevEnumeratePtr e(udev_enumerate_new(u.get()));
        if (!e || udev_enumerate_add_match_subsystem(e.get(), "hidraw") < 0 ||
            udev_enumerate_scan_devices(e.get()) < 0) {
            return false;
        }
        std::vector<NodeDescription> nodes;
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e.get())) {
            const UdevDevicePtr device(
                udev_device_new_from_syspath(u.get(), udev_list_entry_get_name(entry)));
            if (!device) {
                continue;
            }
            if (std::optional<NodeDescription> node = Describe(device.get())) {
                nodes.push_back(std::move(*node));
            }
        }
        // Sorting by node number, then keeping collection order inside each node, gives the stable
        // order the interface promises.
        std::sort(nodes.begin(), nodes.end(),
                  [](const auto& a, const auto& b) { return a.number < b.number; });
        for (const NodeDescription& node : nodes) {
            for (hidraw::NodeInterface& iface : Split(node)) {
                paths.push_back(std::move(iface.path));
            }
        }
        return true;
    }

    // Find describes the node again from udev, so the descriptor and attributes are read afresh
    // rather than taken from the enumeration.
    std::unique_ptr<IHidConnection> Open(const std::string& path,
                                         const OpenOptions& options) override {
        std::optional<NodeDescription> node;
        std::optional<hidraw::NodeInterface> iface;
        if (!Find(path, &node, &iface)) {
            return nullptr;
        }
        // Read-only is used when write was not asked for, including when neither access was asked.
        int flags = O_CLOEXEC | O_NONBLOCK;
        if (options.read && options.write) {
            flags |= O_RDWR;
        } else if (options.write) {
            flags |= O_WRONLY;
        } else {
            flags |= O_RDONLY;
        }
        CUniqueFd fd(::open(node->devnode.c_str(), flags));
        if (!fd.Valid()) {
            return nullptr;
        }
        InterfaceInfo info;
        info.attributes = node->attributes;
        // The whole node descriptor goes to the connection; collectionIndex tells the capability
        // parser which collection belongs to this interface.
        info.reportDescriptor = std::move(node->descriptor);
        info.collectionIndex = iface->collectionIndex;
        auto connection = std::make_unique<CHidrawConnection>(std::move(fd), std::move(info),
                                                              std::move(*iface), options);
        if (!connection->Valid()) {
            return nullptr;
        }
        return connection;
    }

    bool Exists(const std::string& path) override {
        std::optional<NodeDescription> node;
        std::optional<hidraw::NodeInterface> iface;
        if (!Find(path, &node, &iface)) {
            return false;
        }
        // The temporary fd closes at the end of this expression. A node that exists but cannot be
        // opened for reading reports false.
        return CUniqueFd(::open(node->devnode.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)).Valid();
    }

    bool AccessDenied(const std::string& path) override {
        std::optional<NodeDescription> node;
        std::optional<hidraw::NodeInterface> iface;
        if (!Find(path, &node, &iface)) {
            return false;
        }
        // access checks with the real user and group ids; only EACCES or EPERM count as denied, so
        // a node that vanished reports false.
        return ::access(node->devnode.c_str(), R_OK | W_OK) != 0 &&
               (errno == EACCES || errno == EPERM);
    }

    // Only entries whose names start with "hidraw" wake the watch.
    std::unique_ptr<IHidChangeWatch> WatchChanges() override {
        // The nodes come and go in /dev; their access rights (the udev rule's) follow as a
        // change of attributes. No udev daemon is needed for either.
        return MakeFolderWatch("/dev",
                               [](std::string_view name) { return name.starts_with("hidraw"); });
    }

  private:
    // The node a path names, provided it still is the device the path was made for.
    static bool Find(const std::string& path, std::optional<NodeDescription>* node,
                     std::optional<hidraw::NodeInterface>* iface) {
        // The path is rebuilt from the node's current description, and only an exact match counts,
        // so a node number now used by another device or interface fails.
        const std::optional<unsigned> number = hidraw::NodeFromPath(path);
        if (!number) {
            return false;
        }
        const UdevPtr u(udev_new());
        if (!u) {
            return false;
        }
        // Node 12 is looked up as sysname "hidraw12" in the hidraw subsystem.
        const std::string sysname = "hidraw" + std::to_string(*number);
        const UdevDevicePtr device(
            udev_device_new_from_subsystem_sysname(u.get(), "hidraw", sysname.c_str()));
        if (!device) {
            return false;
        }
        *node = Describe(device.get());
        if (!*node) {
            return false;
        }
        for (hidraw::NodeInterface& candidate : Split(**node)) {
            if (candidate.path == path) {
                *iface = std::move(candidate);
                return true;
            }
        }
        return false;
    }
};

}  // namespace

// Each call returns a new backend, which holds no state of its own between calls.
std::shared_ptr<IHidBackend> MakeHidrawBackend() {
    return std::make_shared<CHidrawBackend>();
}

}  // namespace orvex::hid
