#pragma once
// Device side of one logical interface on the virtual HID bus: the "<name>.json" description
// and the "<name>.sock" seqpacket socket on which the device listens for hosts.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "sim/unique_fd.h"

namespace orvex::sim {

// What the "<name>.json" file of an interface says about it.
struct SInterfaceDescription {
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t version = 0;
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    std::vector<uint8_t> reportDescriptor;
    int inputReportLength = 0;
    int outputReportLength = 0;
    int featureReportLength = 0;
};

// The JSON object of a description, as written to the bus.
std::string DescriptionToJson(const SInterfaceDescription& description);

// Whether `name` may name an interface on the bus: letters, digits, '_', '-' and '.'.
bool IsValidInterfaceName(std::string_view name);

// Whether a device listens on the socket at `socketPath` (a connection is accepted).
bool IsSocketLive(const std::filesystem::path& socketPath);

using ConnectionId = uint64_t;

class CBusEndpoint {
  public:
    // Called on the endpoint's thread for every datagram a host sends. The stop token is
    // signalled when the endpoint unplugs, so a handler that waits can give up at once.
    using Handler = std::function<void(ConnectionId, std::span<const uint8_t>, std::stop_token)>;

    CBusEndpoint(std::string name, SInterfaceDescription description, Handler handler = {});
    ~CBusEndpoint();
    CBusEndpoint(const CBusEndpoint&) = delete;
    CBusEndpoint& operator=(const CBusEndpoint&) = delete;

    // Writes the JSON atomically, then binds and listens. Fails when already plugged, when the
    // name or directory is unusable, or when a live device already owns the socket; a stale
    // socket left by a device that went away is replaced.
    bool Plug(const std::filesystem::path& busDirectory);

    // Removes the socket, then the JSON, then closes every connection. May be called from the
    // handler itself (the endpoint's thread then ends after the handler returns).
    void Unplug();

    bool IsPlugged() const;

    // Sends one datagram on one connection; false when it is gone or the send fails.
    bool Send(ConnectionId connection, std::span<const uint8_t> bytes);

    // Sends one datagram on every connection (connections waiting to be accepted included);
    // returns how many received it.
    size_t Broadcast(std::span<const uint8_t> bytes);

    size_t ConnectionCount() const;

    // Hangs up every host connection while staying plugged (a host sees its reads fail at
    // once); returns how many there were.
    size_t HangUp();

    const std::string& Name() const { return m_name; }
    const SInterfaceDescription& Description() const { return m_description; }
    // Paths of the two files; empty before the first Plug.
    std::filesystem::path SocketPath() const;
    std::filesystem::path JsonPath() const;

  private:
    struct SConnection {
        ConnectionId id = 0;
        CUniqueFd fd;
    };

    void Run(std::stop_token stop);
    void Serve(const std::stop_token& stop);
    // Both need m_connectionLock held.
    void AcceptPendingLocked();
    void CloseAllLocked();
    void DropConnection(ConnectionId id);
    void RemoveFilesLocked();
    bool InOwnThread() const;

    const std::string m_name;
    const SInterfaceDescription m_description;
    const Handler m_handler;

    // Serialises Plug and Unplug from outside the endpoint's thread (never taken inside it).
    std::mutex m_controlLock;

    mutable std::mutex m_stateLock;  // guards the fields below up to m_connectionLock
    bool m_plugged = false;
    std::filesystem::path m_socketPath;
    std::filesystem::path m_jsonPath;
    std::thread::id m_threadId;

    mutable std::mutex m_connectionLock;  // guards the listening socket and the connections
    CUniqueFd m_listen;
    std::vector<SConnection> m_connections;
    ConnectionId m_nextId = 1;

    CUniqueFd m_wake;  // eventfd that interrupts the thread's poll
    std::jthread m_thread;
};

}  // namespace orvex::sim
