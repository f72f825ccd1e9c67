#pragma once
// The seam between CHidDevice and the operating system. Two implementations exist: hidraw
// (real devices, libudev) and the virtual HID bus (simulator, demo, tests). Both speak in
// logical interfaces: one top-level collection each, named by a path in the Windows shape
// "\\?\hid#vid_VVVV&pid_PPPP&mi_II&colCC#<instance>#<class>" so that path parsing and the
// catalogue stay the same everywhere.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace orvex::hid {

struct HidAttributes {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t versionNumber = 0;
};

// What an opened logical interface reports about itself.
struct InterfaceInfo {
    HidAttributes attributes;
    // The report descriptor that describes this interface. For hidraw it is the whole descriptor
    // of the node, and `collectionIndex` (0-based, descriptor order) selects this interface's
    // top-level collection; for the virtual bus it describes only this interface (index 0).
    std::vector<uint8_t> reportDescriptor;
    int collectionIndex = 0;
    // Values the driver states outright (the virtual bus sidecar). When absent they are
    // derived from the descriptor.
    std::optional<uint16_t> usagePage;
    std::optional<uint16_t> usage;
    std::optional<uint16_t> inputReportByteLength;
    std::optional<uint16_t> outputReportByteLength;
    std::optional<uint16_t> featureReportByteLength;
};

// One open logical interface. Read and Write may run on two threads at once (one each);
// Abort may be called from any thread and wakes every waiter, now and until the connection is
// destroyed.
class IHidConnection {
  public:
    virtual ~IHidConnection() = default;

    virtual const InterfaceInfo& Info() const = 0;

    // Moves one report (report id first). timeoutMs < 0 waits without limit. Returns true when
    // a whole report was transferred; `transferred` receives the byte count (0 on failure).
    // A read delivers only reports that belong to this interface and copies at most `length`
    // bytes of it.
    virtual bool Read(uint8_t* buffer, size_t length, int timeoutMs, size_t* transferred) = 0;
    virtual bool Write(const uint8_t* buffer, size_t length, int timeoutMs,
                       size_t* transferred) = 0;

    // Ends any waiting Read/Write at once and makes later calls fail immediately.
    virtual void Abort() = 0;
};

// Sleeps until the set of interfaces may have changed (a device plugged in or out, its access
// rights given), so that discovery looks only then.
class IHidChangeWatch {
  public:
    virtual ~IHidChangeWatch() = default;
    // True when something may have changed; false after `timeout` (none: no limit) or when
    // stop was requested, which ends the wait at once.
    virtual bool Wait(std::optional<std::chrono::milliseconds> timeout,
                      const std::stop_token& stop) = 0;
    // Ends the current or the next Wait as a change would (any thread).
    virtual void Wake() = 0;
};

struct OpenOptions {
    bool read = true;
    bool write = true;
    bool overlapped = true;
    bool exclusive = false;
};

class IHidBackend {
  public:
    virtual ~IHidBackend() = default;

    // Paths of every logical interface present now, in a stable order. False when the system
    // could not be asked (the list is then empty).
    virtual bool Enumerate(std::vector<std::string>& paths) = 0;

    // Opens a logical interface; null when it cannot be opened.
    virtual std::unique_ptr<IHidConnection> Open(const std::string& path,
                                                 const OpenOptions& options) = 0;

    // Whether the path still opens (the device is still there), without keeping it open.
    virtual bool Exists(const std::string& path) = 0;

    // Whether the interface is there but this user may not open it (missing access rights),
    // so that the user can be told instead of seeing nothing happen.
    virtual bool AccessDenied(const std::string& /*path*/) { return false; }

    // A watch for changes of the interfaces; null when none can be made (the caller polls).
    virtual std::unique_ptr<IHidChangeWatch> WatchChanges() { return nullptr; }
};

// The backend chosen by the environment: the virtual bus in the directory named by
// ORVEX_HID_BUS when set, else hidraw. Programs that take --hid-bus set the variable first.
std::shared_ptr<IHidBackend> MakeDefaultBackend();

std::shared_ptr<IHidBackend> MakeHidrawBackend();
std::shared_ptr<IHidBackend> MakeVirtualBusBackend(const std::string& busDirectory);

}  // namespace orvex::hid
