/*
 * Implements the device side of the fake HID bus. Each CFakeDevice publishes a JSON sidecar
 * describing its interface and listens on a seqpacket Unix socket in the bus directory, where host
 * code finds and connects to it. Accept returns a connection index that Send, Receive and HangUp
 * take. Unplug, also run by the destructor, removes both files and closes the listener and every
 * connection. Hex helpers turn spaced descriptor strings into compact text or bytes.
 */
#include "fake_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace orvex::hid::test {

std::string Compact(const char* hex) {
    std::string out;
    for (const char* p = hex; *p != '\0'; ++p) {
        if (*p != ' ') {
            out.push_back(*p);
        }
    }
    return out;
}

std::vector<uint8_t> FromHex(const std::string& hex) {
    const std::string compact = Compact(hex.c_str());
    std::vector<uint8_t> bytes;
    // Consumes digits two at a time; an odd trailing digit is dropped, so "0A 1" gives one byte,
    // 0x0A. std::stoul throws on a pair that is not hex.
    for (size_t i = 0; i + 1 < compact.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(compact.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

CTempDir::CTempDir() {
    // A local char array because mkdtemp rewrites the pattern in place; if it fails, m_path stays
    // empty.
    char pattern[] = "/tmp/orvex-hid-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) {
        m_path = pattern;
    }
}

CTempDir::~CTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string DescribeJson(const FakeInterface& iface) {
    std::string path;
    for (char c : iface.path) {
        // Backslashes and quotes in the path are escaped so the string stays valid JSON; the
        // descriptor hex is inserted as given.
        if (c == '\\' || c == '"') {
            path.push_back('\\');
        }
        path.push_back(c);
    }
    char numbers[512];
    std::snprintf(numbers, sizeof numbers,
                  "\"vendor_id\": %u, \"product_id\": %u, \"version\": %u, \"usage_page\": %u, "
                  "\"usage\": %u, \"input_report_length\": %u, \"output_report_length\": %u, "
                  "\"feature_report_length\": %u",
                  iface.vendorId, iface.productId, iface.version, iface.usagePage, iface.usage,
                  iface.inputLength, iface.outputLength, iface.featureLength);
    return "{\"path\": \"" + path + "\", " + numbers + ", \"report_descriptor\": \"" +
           iface.descriptorHex + "\"}\n";
}

bool BindInDirectory(int fd, const std::string& directory, const std::string& file) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string target = directory + "/" + file;
    CUniqueFd dirFd;
    // sun_path is a fixed array that needs room for the terminator, hence >=. A longer target is
    // reached through /proc/self/fd/N of an O_PATH descriptor of the directory, kept open in dirFd
    // until bind returns.
    if (target.size() >= sizeof address.sun_path) {
        dirFd = CUniqueFd(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        target = "/proc/self/fd/" + std::to_string(dirFd.Get()) + "/" + file;
    }
    std::memcpy(address.sun_path, target.c_str(), target.size() + 1);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

CFakeDevice::CFakeDevice(std::string directory, FakeInterface iface)
    : m_directory(std::move(directory)), m_iface(std::move(iface)) {
    const std::string json = m_directory + "/" + m_iface.name + ".json";
    const std::string temporary = json + ".tmp";
    // Written to a .tmp file and then renamed, so a reader of the directory sees either no sidecar
    // or a complete one.
    if (FILE* f = std::fopen(temporary.c_str(), "w")) {
        const std::string text = DescribeJson(m_iface);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        std::rename(temporary.c_str(), json.c_str());
    }
    CUniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    // m_listener is set only when socket, bind and listen all succeed, so Plugged reports false
    // otherwise.
    if (fd.Valid() && BindInDirectory(fd.Get(), m_directory, m_iface.name + ".sock") &&
        ::listen(fd.Get(), 16) == 0) {
        m_listener = std::move(fd);
    }
}

CFakeDevice::~CFakeDevice() {
    Unplug();
}

int CFakeDevice::Accept() {
    pollfd p{m_listener.Get(), POLLIN, 0};
    // Waits up to 5000 ms; returns -1 when there is no listener, on timeout or on poll error.
    if (!m_listener.Valid() || ::poll(&p, 1, 5000) != 1) {
        return -1;
    }
    CUniqueFd fd(::accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!fd.Valid()) {
        return -1;
    }
    m_connections.push_back(std::move(fd));
    // Indexes stay stable because HangUp resets a connection in place instead of erasing it.
    return static_cast<int>(m_connections.size()) - 1;
}

bool CFakeDevice::Send(int connection, const std::vector<uint8_t>& report) {
    const int fd = m_connections.at(static_cast<size_t>(connection)).Get();
    // MSG_NOSIGNAL makes a send to a closed peer fail instead of raising SIGPIPE. Success means
    // the whole report went out as one packet.
    return ::send(fd, report.data(), report.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(report.size());
}

std::optional<std::vector<uint8_t>> CFakeDevice::Receive(int connection) {
    const int fd = m_connections.at(static_cast<size_t>(connection)).Get();
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) {
        return std::nullopt;
    }
    // A seqpacket recv returns one report; anything beyond 4096 bytes is cut off, and 0 means the
    // host closed.
    std::vector<uint8_t> report(4096);
    const ssize_t n = ::recv(fd, report.data(), report.size(), 0);
    if (n <= 0) {
        return std::nullopt;
    }
    report.resize(static_cast<size_t>(n));
    return report;
}

void CFakeDevice::HangUp(int connection) {
    m_connections.at(static_cast<size_t>(connection)).Reset();
}

void CFakeDevice::Unplug() {
    // An invalid listener means the device is already unplugged, so a second call, such as the
    // destructor after an explicit Unplug, does nothing.
    if (!m_listener.Valid()) {
        return;
    }
    ::unlink((m_directory + "/" + m_iface.name + ".sock").c_str());
    ::unlink((m_directory + "/" + m_iface.name + ".json").c_str());
    m_listener.Reset();
    m_connections.clear();
}

}  // namespace orvex::hid::test
