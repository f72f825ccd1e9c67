/*
 * Runs a minimal HTTP peer on a kernel-chosen loopback port in a background jthread, so a client
 * test can aim at Url() and afterwards read the raw bytes it sent through Requests(). The
 * constructor binds and listens before it starts the thread, so the port is known and connections
 * can queue as soon as the object exists. Serve accepts one connection at a time. Handle reads the
 * header block plus any Content-Length body, records those bytes under the mutex and then answers
 * according to the mode. Destruction requests a stop, which the 20 ms poll slices notice, and
 * joins the thread before the listener is closed.
 */
#pragma once
// A scripted HTTP peer on a loopback socket, for client tests: it records the exact bytes
// of each request and answers as told: a fixed answer, slowly, never, endlessly, or by
// closing mid-answer. It reads a request only as far as tests need (the header block and
// the Content-Length body); it is not a server.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace orvex::test {

class CTestPeer {
  public:
    // Answer sends m_answer in one send call. Slow sends it one byte every 2 ms. Silent only reads
    // until the client closes. Endless sends a header and then an unbounded body. CutShort
    // announces a body twice the length it sends.
    enum class EMode { Answer, Slow, Silent, Endless, CutShort };

    // The answer defaults to empty; Silent and Endless never read it.
    CTestPeer(EMode mode, std::string answer = {}) : m_mode(mode), m_answer(std::move(answer)) {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // sin_port stays 0 from the value-initialisation, so the kernel picks a free port, which
        // getsockname reads back below.
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listener, 16);
        socklen_t size = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        // The thread is started last, so Serve only runs once m_listener and m_port are set.
        m_thread = std::jthread([this](std::stop_token stop) { Serve(stop); });
    }
    ~CTestPeer() {
        // Without the stop request, Serve would stay in Wait forever and join would never return.
        m_thread.request_stop();
        m_thread.join();
        // The listener is closed only after the join, so the thread never polls a closed
        // descriptor.
        close(m_listener);
    }
    CTestPeer(const CTestPeer&) = delete;
    CTestPeer& operator=(const CTestPeer&) = delete;

    std::string Url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // Returns a copy taken under the lock, since the peer thread may append at the same moment.
    std::vector<std::string> Requests() const {
        std::lock_guard lock(m_lock);
        return m_requests;
    }

    // "HTTP/1.1 <status>" with a body and its length.
    static std::string Reply(int status, const std::string& body) {
        // For example, Reply(404, "no") gives "HTTP/1.1 404 X\r\nContent-Length: 2\r\nConnection:
        // close\r\n\r\nno".
        return "HTTP/1.1 " + std::to_string(status) +
               " X\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

  private:
    // Returns true as soon as poll reports any event on fd, and false only once a stop is
    // requested. Polling in 20 ms slices bounds how late a stop is noticed.
    static bool Wait(int fd, short events, std::stop_token& stop) {
        while (!stop.stop_requested()) {
            pollfd entry{fd, events, 0};
            if (poll(&entry, 1, 20) > 0) {
                return true;
            }
        }
        return false;
    }

    void Serve(std::stop_token stop) {
        // Connections are handled one after another; a second client waits in the backlog of 16
        // until the first one is closed.
        while (Wait(m_listener, POLLIN, stop)) {
            const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            Handle(fd, stop);
            // Closing the connection is what ends the answer for the client, which matches the
            // "Connection: close" header that Reply writes.
            close(fd);
        }
    }

    void Handle(int fd, std::stop_token& stop) {
        std::string request;
        char buffer[4096];
        // Stays npos until the blank line is seen; after that it holds the total length of the
        // request in bytes.
        size_t expected = std::string::npos;
        while (expected == std::string::npos || request.size() < expected) {
            if (!Wait(fd, POLLIN, stop)) {
                // A stop in the middle of a request returns without recording that request.
                return;
            }
            const ssize_t count = recv(fd, buffer, sizeof buffer, 0);
            // If the client closes or recv fails, whatever has arrived so far is still recorded.
            if (count <= 0) {
                break;
            }
            request.append(buffer, static_cast<size_t>(count));
            // The whole buffer is searched again each time, because the terminator can straddle
            // two reads.
            const auto end = request.find("\r\n\r\n");
            // The expected length is computed once, at the first read in which the header block is
            // complete.
            if (end != std::string::npos && expected == std::string::npos) {
                size_t length = 0;
                const auto at = request.find("Content-Length: ");
                // Only a match before the blank line counts. The match is case-sensitive and needs
                // exactly one space, so "content-length:" leaves the body length at 0. Example:
                // end is 40 and the header says 5, so expected is 40 + 4 + 5 = 49.
                if (at != std::string::npos && at < end) {
                    // stoul stops at the first non-digit, so the "\r\n" that follows ends the
                    // number.
                    length = std::stoul(request.substr(at + 16));
                }
                expected = end + 4 + length;
            }
        }
        {
            // Requests() may be running on the test thread, so the append happens under the lock.
            std::lock_guard lock(m_lock);
            m_requests.push_back(request);
        }
        // The result is true only when a single send takes every byte. MSG_NOSIGNAL makes a
        // vanished client fail the send instead of raising SIGPIPE.
        auto sendAll = [fd](const std::string& bytes) {
            return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                   static_cast<ssize_t>(bytes.size());
        };
        switch (m_mode) {
            case EMode::Answer:
                sendAll(m_answer);
                break;
            case EMode::Slow:
                // A 100-byte answer takes about 200 ms. The loop ends at the first failed byte or
                // at a stop request.
                for (const char c : m_answer) {
                    if (stop.stop_requested() || !sendAll(std::string(1, c))) {
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                break;
            case EMode::Silent:
                // Holds the connection open until the client gives up.
                while (Wait(fd, POLLIN, stop) && recv(fd, buffer, sizeof buffer, 0) > 0) {
                }
                break;
            case EMode::Endless: {
                // There is no Content-Length, so the body only ends at close: a "[" followed by 64
                // KiB chunks of '1' until a send fails or a stop is requested.
                sendAll("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n[");
                const std::string chunk(65536, '1');
                while (!stop.stop_requested() && sendAll(chunk)) {
                }
                break;
            }
            case EMode::CutShort:
                // Announces twice what it sends, then hangs up.
                sendAll(
                    "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(m_answer.size() * 2) +
                    "\r\n\r\n" + (request.rfind("HEAD", 0) == 0 ? "" : m_answer));
                break;
        }
    }

    EMode m_mode;
    std::string m_answer;
    // Holds -1 until the constructor creates the socket.
    int m_listener = -1;
    int m_port = 0;
    // mutable so that the const Requests() can lock it.
    mutable std::mutex m_lock;
    std::vector<std::string> m_requests;
    std::jthread m_thread;
};

}  // namespace orvex::test
