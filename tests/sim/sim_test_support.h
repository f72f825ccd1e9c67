#pragma once
// A raw host for the simulator tests: connects to an interface socket and exchanges datagrams,
// with no code of the host side of the bus in between.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/sim_device.h"
#include "sim/unique_fd.h"

namespace orvex::sim::test {

using Frame = std::array<uint8_t, kCommandReportLength>;
using Bytes = std::vector<uint8_t>;

// Long enough never to fire on a working device; it only turns a hang into a failure.
inline constexpr std::chrono::milliseconds kGiveUp{5000};

// A request frame with its checksum in place.
inline Frame MakeRequest(uint8_t command, uint8_t length = 0, uint16_t offset = 0,
                         std::span<const uint8_t> payload = {}) {
    Frame frame{};
    frame[0] = kCommandReportId;
    frame[3] = command;
    frame[4] = length;
    frame[5] = static_cast<uint8_t>(offset & 0xFF);
    frame[6] = static_cast<uint8_t>(offset >> 8);
    std::copy_n(payload.begin(), std::min(payload.size(), kMaxChunk), frame.begin() + 8);
    const uint16_t sum = FrameChecksum(frame);
    frame[1] = static_cast<uint8_t>(sum & 0xFF);
    frame[2] = static_cast<uint8_t>(sum >> 8);
    return frame;
}

inline Frame MakeRequest(Command command, uint8_t length = 0, uint16_t offset = 0,
                         std::span<const uint8_t> payload = {}) {
    return MakeRequest(static_cast<uint8_t>(command), length, offset, payload);
}

class CRawClient {
  public:
    bool Connect(const std::filesystem::path& socketPath) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string text = socketPath.native();
        CUniqueFd directory;
        if (text.size() >= sizeof address.sun_path) {
            // Too long for an address: go through a descriptor of the directory.
            directory.Reset(::open(socketPath.parent_path().c_str(), O_PATH | O_DIRECTORY));
            text = "/proc/self/fd/" + std::to_string(directory.Get()) + "/" +
                   socketPath.filename().native();
        }
        if (text.size() >= sizeof address.sun_path) {
            return false;
        }
        std::copy(text.begin(), text.end(), address.sun_path);
        m_fd.Reset(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        return m_fd.Valid() && ::connect(m_fd.Get(), reinterpret_cast<const sockaddr*>(&address),
                                         sizeof address) == 0;
    }

    bool Send(std::span<const uint8_t> bytes) {
        return ::send(m_fd.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    // The next datagram; nullopt when the device closed the connection (or nothing came
    // within kGiveUp).
    std::optional<Bytes> Receive() {
        pollfd fd{m_fd.Get(), POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(kGiveUp.count())) <= 0) {
            return std::nullopt;
        }
        Bytes buffer(4096);
        const ssize_t got = ::recv(m_fd.Get(), buffer.data(), buffer.size(), 0);
        if (got <= 0) {
            return std::nullopt;  // the device never sends empty datagrams: this is the end
        }
        buffer.resize(static_cast<size_t>(got));
        return buffer;
    }

    // True when the device closed the connection.
    bool ClosedByDevice() {
        pollfd fd{m_fd.Get(), POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(kGiveUp.count())) <= 0) {
            return false;
        }
        // End of stream, or a reset when the device went before it accepted the connection.
        uint8_t byte = 0;
        const ssize_t got = ::recv(m_fd.Get(), &byte, 1, 0);
        return got == 0 || (got < 0 && errno == ECONNRESET);
    }

    std::optional<Bytes> Exchange(std::span<const uint8_t> request) {
        if (!Send(request)) {
            return std::nullopt;
        }
        return Receive();
    }

    void Close() { m_fd.Reset(); }

  private:
    CUniqueFd m_fd;
};

// A private bus directory, removed with everything in it.
class CTempBus {
  public:
    CTempBus() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvex-sim-XXXXXX");
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~CTempBus() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CTempBus(const CTempBus&) = delete;
    CTempBus& operator=(const CTempBus&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

inline Bytes Payload(const Bytes& reply, size_t length) {
    if (reply.size() < kPayloadOffset + length) {
        return {};
    }
    return Bytes(reply.begin() + kPayloadOffset, reply.begin() + kPayloadOffset + length);
}

}  // namespace orvex::sim::test
