/*
 * Simulates a device on a file-based bus. Plugging writes a JSON description of the interface and
 * opens a listening Unix seqpacket socket beside it; a worker thread then polls an eventfd, the
 * listener and every accepted connection, passing each received datagram to the handler with its
 * connection id. Send, Broadcast and HangUp act on connections under the connection lock, which
 * also guards the listener. A separate state lock guards the plugged flag, the file paths and the
 * worker's thread id, and the control lock serialises Plug and Unplug from outside threads. Unplug
 * from inside the handler only closes descriptors, and the next Plug or outside Unplug joins the
 * ended thread.
 */
#include "sim/bus_endpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <json/json.h>

#include "platform/thread_name.h"
#include "platform/trace.h"

namespace orvex::sim {
namespace {

// Larger than any report; a longer datagram arrives cut to this size and is still malformed.
constexpr size_t kReceiveBufferSize = 4096;
// Queue length passed to listen() for hosts that have connected but are not yet accepted.
constexpr int kListenBacklog = 16;

// Two uppercase hex digits per byte, high nibble first: bytes {0x05, 0xA1} give "05A1".
std::string HexText(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const uint8_t b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0x0F]);
    }
    return text;
}

// The address of a socket file. A path too long for sockaddr_un is reached through a
// descriptor of its directory, which `directoryHold` keeps open while the address is used.
bool FillSocketAddress(const std::filesystem::path& path, sockaddr_un& address,
                       CUniqueFd& directoryHold) {
    // Zeroing the whole address supplies the terminating NUL, since the copy below writes none and
    // the length check keeps at least one zero byte.
    address = {};
    address.sun_family = AF_UNIX;
    std::string text = path.native();
    // For example, with the directory opened as descriptor 7 and a file named pad.sock, the
    // address becomes /proc/self/fd/7/pad.sock, which fits as long as the file name is short.
    if (text.size() >= sizeof address.sun_path) {
        directoryHold.Reset(::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!directoryHold.Valid()) {
            return false;
        }
        text =
            "/proc/self/fd/" + std::to_string(directoryHold.Get()) + "/" + path.filename().native();
    }
    // Still too long, which happens when the file name alone is too long, or empty: no usable
    // address.
    if (text.empty() || text.size() >= sizeof address.sun_path) {
        return false;
    }
    std::copy(text.begin(), text.end(), address.sun_path);
    return true;
}

// Loops over partial writes and retries after EINTR; any other error returns false with part of
// the data possibly written.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Temporary file beside the target, then rename, so a host never reads half a file.
bool WriteFileAtomically(const std::filesystem::path& directory, const std::string& name,
                         const std::filesystem::path& target, std::string_view contents) {
    // mkostemp replaces the XXXXXX in `pattern` in place, so afterwards `pattern` names the
    // created temporary file used by rename and unlink below.
    std::string pattern = (directory / ("." + name + ".json.XXXXXX")).native();
    CUniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd.Valid()) {
        return false;
    }
    // Data reaches the disk before the rename makes the name point at it.
    const bool written = WriteAll(fd.Get(), contents) && ::fsync(fd.Get()) == 0;
    fd.Reset();
    if (!written || ::rename(pattern.c_str(), target.c_str()) != 0) {
        ::unlink(pattern.c_str());
        return false;
    }
    // Make the rename itself durable; failure here does not undo a visible file.
    const CUniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Valid()) {
        ::fsync(dir.Get());
    }
    return true;
}

}  // namespace

// Report descriptor bytes are stored as hex text; output uses two-space indentation and ends with
// a newline.
std::string DescriptionToJson(const SInterfaceDescription& description) {
    Json::Value root(Json::objectValue);
    root["path"] = description.path;
    root["vendor_id"] = description.vendorId;
    root["product_id"] = description.productId;
    root["version"] = description.version;
    root["usage_page"] = description.usagePage;
    root["usage"] = description.usage;
    root["report_descriptor"] = HexText(description.reportDescriptor);
    root["input_report_length"] = description.inputReportLength;
    root["output_report_length"] = description.outputReportLength;
    root["feature_report_length"] = description.featureReportLength;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    return Json::writeString(builder, root) + "\n";
}

// Non-empty and only letters, digits, underscore, hyphen and dot, so the name cannot contain '/'
// and its files stay inside the bus directory.
bool IsValidInterfaceName(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.';
    });
}

// Probes with a non-blocking connect: a stale socket file with no listener is refused, and a
// missing one is not found, so both give false. The probe connection closes when `fd` goes out of
// scope.
bool IsSocketLive(const std::filesystem::path& socketPath) {
    sockaddr_un address;
    CUniqueFd directoryHold;
    if (!FillSocketAddress(socketPath, address, directoryHold)) {
        return false;
    }
    const CUniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.Valid()) {
        return false;
    }
    const int rc = ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // A full backlog still means somebody listens.
    return rc == 0 || errno == EAGAIN;
}

// Only stores its arguments; nothing appears on the bus until Plug.
CBusEndpoint::CBusEndpoint(std::string name, SInterfaceDescription description, Handler handler)
    : m_name(std::move(name)),
      m_description(std::move(description)),
      m_handler(std::move(handler)) {}

CBusEndpoint::~CBusEndpoint() {
    Unplug();
}

// Compares against the worker's id, which Run sets on start and clears before the thread ends.
bool CBusEndpoint::InOwnThread() const {
    const std::lock_guard state(m_stateLock);
    return m_threadId == std::this_thread::get_id();
}

// Refused from the worker thread, which would otherwise try to join itself below, and refused
// while already plugged.
bool CBusEndpoint::Plug(const std::filesystem::path& busDirectory) {
    if (InOwnThread()) {
        return false;
    }
    const std::lock_guard control(m_controlLock);
    {
        const std::lock_guard state(m_stateLock);
        if (m_plugged) {
            return false;
        }
    }
    // A thread that ended through an unplug from its own handler is collected here.
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
    if (!IsValidInterfaceName(m_name) || busDirectory.empty()) {
        return false;
    }
    const std::filesystem::path socketPath = busDirectory / (m_name + ".sock");
    const std::filesystem::path jsonPath = busDirectory / (m_name + ".json");
    sockaddr_un address;
    CUniqueFd directoryHold;
    if (!FillSocketAddress(socketPath, address, directoryHold)) {
        TraceF("devsim: unusable socket path: %s", socketPath.c_str());
        return false;
    }
    // Checked before the unlink so a socket another running device is serving is never removed.
    if (IsSocketLive(socketPath)) {
        TraceF("devsim: %s is in use by another device", socketPath.c_str());
        return false;
    }
    // A socket left by a device that went away would make the JSON look present.
    ::unlink(socketPath.c_str());

    // The description file is in place before the socket is bound, so a host that finds the socket
    // can already read it.
    if (!WriteFileAtomically(busDirectory, m_name, jsonPath, DescriptionToJson(m_description))) {
        TraceF("devsim: cannot write %s", jsonPath.c_str());
        return false;
    }
    CUniqueFd listenFd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    CUniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    // The JSON is removed on failure; both descriptors close as their holders go out of scope.
    if (!listenFd.Valid() || !wake.Valid() ||
        ::bind(listenFd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::unlink(jsonPath.c_str());
        TraceF("devsim: cannot bind %s", socketPath.c_str());
        return false;
    }
    // After a successful bind the socket file exists, so both files are removed.
    if (::listen(listenFd.Get(), kListenBacklog) != 0) {
        ::unlink(socketPath.c_str());
        ::unlink(jsonPath.c_str());
        return false;
    }
    {
        const std::lock_guard connections(m_connectionLock);
        // Published under the connection lock because Serve, Broadcast and an unplug from the
        // handler read or reset it there.
        m_listen = std::move(listenFd);
    }
    {
        const std::lock_guard state(m_stateLock);
        m_plugged = true;
        m_socketPath = socketPath;
        m_jsonPath = jsonPath;
    }
    // Set before the thread starts, which then reads it without a lock.
    m_wake = std::move(wake);
    m_thread = std::jthread([this](std::stop_token stop) {
        SetThreadName("sim-" + m_name);
        Run(std::move(stop));
    });
    TraceF("devsim: plugged %s", m_name.c_str());
    return true;
}

// Caller holds m_stateLock, which guards the two paths.
void CBusEndpoint::RemoveFilesLocked() {
    ::unlink(m_socketPath.c_str());
    ::unlink(m_jsonPath.c_str());
}

// Caller holds m_connectionLock; the closed listener is what Serve checks to detect an unplug made
// from the handler.
void CBusEndpoint::CloseAllLocked() {
    m_listen.Reset();
    m_connections.clear();
}

void CBusEndpoint::Unplug() {
    // Takes the state lock, then the connection lock while still holding it; that order avoids
    // deadlock only if no path takes them the other way round.
    if (InOwnThread()) {
        // Inside the handler: the loop notices the closed listening socket and ends.
        const std::lock_guard state(m_stateLock);
        if (!m_plugged) {
            return;
        }
        m_plugged = false;
        RemoveFilesLocked();
        const std::lock_guard connections(m_connectionLock);
        CloseAllLocked();
        TraceF("devsim: unplugged %s", m_name.c_str());
        return;
    }
    const std::lock_guard control(m_controlLock);
    if (m_thread.joinable()) {
        m_thread.request_stop();
        // A stop request alone does not interrupt the poll, which waits without timeout, so one
        // count is written to the eventfd to wake it.
        if (m_wake.Valid()) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t ignored = ::write(m_wake.Get(), &one, sizeof one);
        }
    }
    bool wasPlugged = false;
    {
        // Files are removed before the join so hosts stop finding the device while the thread
        // winds down.
        const std::lock_guard state(m_stateLock);
        wasPlugged = m_plugged;
        if (m_plugged) {
            m_plugged = false;
            RemoveFilesLocked();
        }
    }
    // Descriptors close only after the join, so the worker never polls or reads a descriptor that
    // has been closed under it.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    {
        const std::lock_guard connections(m_connectionLock);
        CloseAllLocked();
    }
    // Reset after the join because the worker reads m_wake on every round.
    m_wake.Reset();
    if (wasPlugged) {
        TraceF("devsim: unplugged %s", m_name.c_str());
    }
}

bool CBusEndpoint::IsPlugged() const {
    const std::lock_guard state(m_stateLock);
    return m_plugged;
}

std::filesystem::path CBusEndpoint::SocketPath() const {
    const std::lock_guard state(m_stateLock);
    return m_socketPath;
}

std::filesystem::path CBusEndpoint::JsonPath() const {
    const std::lock_guard state(m_stateLock);
    return m_jsonPath;
}

size_t CBusEndpoint::ConnectionCount() const {
    const std::lock_guard connections(m_connectionLock);
    return m_connections.size();
}

// Returns how many connections were shut down, not how many are left afterwards.
size_t CBusEndpoint::HangUp() {
    const std::lock_guard connections(m_connectionLock);
    // Shut down, not closed: the endpoint's poll still holds the descriptors and drops them
    // when it sees the hang-up.
    for (const SConnection& c : m_connections) {
        ::shutdown(c.fd.Get(), SHUT_RDWR);
    }
    return m_connections.size();
}

// Accepts until accept4 fails, which on the non-blocking listener is EAGAIN once the queue is
// empty; each accepted host gets the next id.
void CBusEndpoint::AcceptPendingLocked() {
    if (!m_listen.Valid()) {
        return;
    }
    for (;;) {
        const int fd = ::accept4(m_listen.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        m_connections.push_back(SConnection{m_nextId++, CUniqueFd(fd)});
    }
}

// Erasing the entry closes its descriptor through CUniqueFd; an unknown id does nothing.
void CBusEndpoint::DropConnection(ConnectionId id) {
    const std::lock_guard connections(m_connectionLock);
    std::erase_if(m_connections, [id](const SConnection& c) { return c.id == id; });
}

// False for an unknown id or when the report was not sent whole; MSG_NOSIGNAL keeps a vanished
// host from raising SIGPIPE.
bool CBusEndpoint::Send(ConnectionId connection, std::span<const uint8_t> bytes) {
    const std::lock_guard connections(m_connectionLock);
    const auto it = std::find_if(m_connections.begin(), m_connections.end(),
                                 [connection](const SConnection& c) { return c.id == connection; });
    if (it == m_connections.end()) {
        return false;
    }
    // Never block the device on a host that does not read: the report is lost, as on a wire.
    const ssize_t sent =
        ::send(it->fd.Get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return sent == static_cast<ssize_t>(bytes.size());
}

// Returns how many hosts took the whole report; the others miss it without being dropped.
size_t CBusEndpoint::Broadcast(std::span<const uint8_t> bytes) {
    const std::lock_guard connections(m_connectionLock);
    // A host whose connect() returned must receive the report even if the thread has not yet
    // accepted it.
    AcceptPendingLocked();
    size_t reached = 0;
    for (const SConnection& c : m_connections) {
        const ssize_t sent =
            ::send(c.fd.Get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent == static_cast<ssize_t>(bytes.size())) {
            ++reached;
        }
    }
    return reached;
}

void CBusEndpoint::Run(std::stop_token stop) {
    {
        const std::lock_guard state(m_stateLock);
        m_threadId = std::this_thread::get_id();
    }
    Serve(stop);
    // Forget the id before the thread ends: a later thread may be given the same one.
    const std::lock_guard state(m_stateLock);
    m_threadId = {};
}

void CBusEndpoint::Serve(const std::stop_token& stop) {
    // The receive buffer is allocated once per thread, not once per datagram.
    const auto buffer = std::make_unique<uint8_t[]>(kReceiveBufferSize);
    std::vector<pollfd> fds;
    std::vector<ConnectionId> ids;
    // The poll set is rebuilt each round from the current list: fds[0] is the eventfd, fds[1] the
    // listener, and fds[i + 2] belongs to ids[i].
    while (!stop.stop_requested()) {
        fds.clear();
        ids.clear();
        fds.push_back(pollfd{m_wake.Get(), POLLIN, 0});
        {
            const std::lock_guard connections(m_connectionLock);
            if (!m_listen.Valid()) {
                break;  // unplugged from the handler
            }
            fds.push_back(pollfd{m_listen.Get(), POLLIN, 0});
            for (const SConnection& c : m_connections) {
                fds.push_back(pollfd{c.fd.Get(), POLLIN | POLLRDHUP, 0});
                ids.push_back(c.id);
            }
        }
        // Waits without timeout; only the eventfd, the listener or a connection can end the wait.
        const int ready = ::poll(fds.data(), fds.size(), -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            TraceF("devsim: poll failed on %s", m_name.c_str());
            break;
        }
        // The wake is handled first, and the loop condition then sees the stop request.
        if (fds[0].revents != 0) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t ignored = ::read(m_wake.Get(), &count, sizeof count);
            continue;  // woken to stop
        }
        if ((fds[1].revents & POLLIN) != 0) {
            const std::lock_guard connections(m_connectionLock);
            AcceptPendingLocked();
        }
        // Hosts accepted this round are not in `ids` and are polled from the next round.
        for (size_t i = 0; i < ids.size(); ++i) {
            const short revents = fds[i + 2].revents;
            if (revents == 0) {
                continue;
            }
            const bool hungUp = (revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
            // Events without readable data mean only hang-up or error, so the connection goes.
            if ((revents & POLLIN) == 0) {
                DropConnection(ids[i]);
                continue;
            }
            // One datagram per call; one longer than the buffer arrives truncated to its size.
            const ssize_t got = ::recv(fds[i + 2].fd, buffer.get(), kReceiveBufferSize, 0);
            if (got < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    DropConnection(ids[i]);
                }
                continue;
            }
            // Zero bytes with a hang-up means the host closed; zero bytes without one is an empty
            // datagram and reaches the handler.
            if (got == 0 && hungUp) {
                DropConnection(ids[i]);
                continue;
            }
            // Called with no lock held, so the handler may Send, Broadcast, HangUp or Unplug.
            if (m_handler) {
                m_handler(ids[i], std::span<const uint8_t>(buffer.get(), static_cast<size_t>(got)),
                          stop);
            }
            const std::lock_guard connections(m_connectionLock);
            // Checked after each handler call, before any further descriptor from this round is
            // used.
            if (!m_listen.Valid()) {
                return;  // the handler unplugged: the descriptors in fds are closed
            }
        }
    }
}

}  // namespace orvex::sim
