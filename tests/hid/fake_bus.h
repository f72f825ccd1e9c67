#pragma once
// A minimal device side of the virtual HID bus for the transport tests: a temporary bus
// directory and devices that describe themselves in JSON and listen on a seqpacket socket.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hid/fd_io.h"

namespace orvex::hid::test {

// The two descriptors the devices of the system use.
// Vendor command collection: usage page 0xFF1C, usage 0x92, report id 4, 64-byte reports.
inline const char* const kCommandDescriptorHex =
    "06 1C FF 09 92 A1 01 85 04 15 00 26 FF 00 75 08 95 3F 09 92 81 02 09 92 91 02 C0";
// Consumer event collection: report id 3, one 16-bit array field of event codes.
inline const char* const kEventDescriptorHex =
    "05 0C 09 01 A1 01 85 03 15 00 26 FF 07 19 00 2A FF 07 75 10 95 01 81 00 C0";

// Hex without blanks.
std::string Compact(const char* hex);

std::vector<uint8_t> FromHex(const std::string& hex);

class CTempDir {
  public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
};

struct FakeInterface {
    std::string name;  // file names <name>.json and <name>.sock
    std::string path = "\\\\?\\hid#vid_3938&pid_1176&mi_01&col04#7&1a2b&0&0003#{4d1e55b2}";
    uint16_t vendorId = 0x3938;
    uint16_t productId = 0x1176;
    uint16_t version = 0x0102;
    uint16_t usagePage = 0xFF1C;
    uint16_t usage = 0x92;
    std::string descriptorHex = Compact(kCommandDescriptorHex);
    uint16_t inputLength = 64;
    uint16_t outputLength = 64;
    uint16_t featureLength = 0;
};

// The JSON sidecar of an interface as the bus format describes it.
std::string DescribeJson(const FakeInterface& iface);

class CFakeDevice {
  public:
    // Plugs the interface in: writes its JSON, then binds and listens on its socket.
    CFakeDevice(std::string directory, FakeInterface iface);
    ~CFakeDevice();
    CFakeDevice(const CFakeDevice&) = delete;
    CFakeDevice& operator=(const CFakeDevice&) = delete;

    bool Plugged() const { return m_listener.Valid(); }
    const FakeInterface& Interface() const { return m_iface; }

    // Takes the next host connection (waits up to 5 s); its index, or -1.
    int Accept();
    bool Send(int connection, const std::vector<uint8_t>& report);
    // The next report from the host (waits up to 5 s).
    std::optional<std::vector<uint8_t>> Receive(int connection);
    // Closes one connection from the device side.
    void HangUp(int connection);
    // Removes the socket, then the JSON, then closes every connection.
    void Unplug();

  private:
    std::string m_directory;
    FakeInterface m_iface;
    CUniqueFd m_listener;
    std::vector<CUniqueFd> m_connections;
};

// Binds a socket address that may be longer than sockaddr_un holds (through the directory's
// descriptor). Used by the fake device; the host side has its own equivalent.
bool BindInDirectory(int fd, const std::string& directory, const std::string& file);

}  // namespace orvex::hid::test
