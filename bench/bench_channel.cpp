// The command channel's cost: one command round trip against the simulator over the virtual
// bus, the same round trip on a bare socketpair (the floor), and the encoding of one light
// transfer into checksummed frames.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "protocol/command_channel.h"
#include "sim/sim_device.h"

namespace {

using namespace orvex;

// A simulated mouse plugged on a bus in a fresh temporary folder, with a command channel opened on
// its command path.
struct SimFixture {
    std::filesystem::path dir;
    std::unique_ptr<sim::CSimDevice> device;
    std::unique_ptr<CCommandChannel> channel;

    SimFixture() {
        // mkdtemp replaces the trailing XXXXXX in place, so the string must be writable and end in
        // exactly that. On failure `dir` stays empty and nothing is plugged.
        std::string pattern = (std::filesystem::temp_directory_path() / "orvex-bench-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        dir = pattern;
        device = sim::CSimDevice::Create("mouse");
        device->SetFrameLogLimit(16);
        device->Plug(dir);
        channel = std::make_unique<CCommandChannel>(hid::MakeVirtualBusBackend(dir.string()));
        channel->OpenTransport(device->CommandPath());
    }
    // The channel goes before the device it is connected to. The error_code overload keeps
    // remove_all from throwing.
    ~SimFixture() {
        channel.reset();
        device.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_CommandRoundTrip(benchmark::State& state) {
    SimFixture f;
    std::array<uint8_t, 8> dest{};
    // Each iteration is one full request and reply through the channel, including its own encoding
    // of the request.
    for (auto _ : state) {
        if (f.channel->ReadMemory(dest, 0) != kResultOk) {
            state.SkipWithError("command failed");
            break;
        }
    }
}
BENCHMARK(BM_CommandRoundTrip)->UseRealTime();

// The same request written and read on a bare socket connected to the simulator: the channel's
// own overhead is the difference to BM_CommandRoundTrip.
void BM_RawSimulatorRoundTrip(benchmark::State& state) {
    SimFixture f;
    // SOCK_SEQPACKET keeps message boundaries, so each send is one report and each recv takes one
    // whole reply.
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = f.device->CommandSocket().string();
    // sun_path needs room for a terminating NUL, which the zero-initialised address supplies only
    // if the path is shorter than the field.
    if (fd < 0 || socketPath.size() >= sizeof address.sun_path) {
        state.SkipWithError("socket");
        return;
    }
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("connect");
        close(fd);
        return;
    }
    // Built once outside the loop, so only the socket round trip is timed, not the encoding.
    const CommandFrame request = MakeChunkFrame(Command::ReadMemory, 8, 0, kMaxChunk, 0, {});
    std::array<uint8_t, 64> reply{};
    for (auto _ : state) {
        send(fd, request.data(), request.size(), 0);
        recv(fd, reply.data(), reply.size(), 0);
    }
    close(fd);
}
BENCHMARK(BM_RawSimulatorRoundTrip)->UseRealTime();

// A bare seqpacket socketpair with an echoing peer thread: one 64-byte write and read.
void BM_RawSocketRoundTrip(benchmark::State& state) {
    // fds[0] is the benchmark's end and fds[1] the echo thread's.
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds) != 0) {
        state.SkipWithError("socketpair");
        return;
    }
    // The thread sends each message back at its received length. It stops when recv returns 0 or
    // an error, or when a send comes up short.
    std::jthread echo([fd = fds[1]] {
        std::array<uint8_t, 64> buffer{};
        while (true) {
            const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0 || send(fd, buffer.data(), static_cast<size_t>(n), 0) != n) {
                return;
            }
        }
    });
    std::array<uint8_t, 64> frame{};
    for (auto _ : state) {
        send(fds[0], frame.data(), frame.size(), 0);
        recv(fds[0], frame.data(), frame.size(), 0);
    }
    // Shutting down fds[0] makes the echo thread's recv return 0, so the thread leaves its loop;
    // without this, join would wait forever. fds[1] is closed only once the thread no longer uses
    // it.
    shutdown(fds[0], SHUT_RDWR);
    close(fds[0]);
    echo.join();
    close(fds[1]);
}
BENCHMARK(BM_RawSocketRoundTrip)->UseRealTime();

void BM_EncodeLightTransfer(benchmark::State& state) {
    std::array<uint8_t, 396> source{};
    // Filled with i × 7 mod 256 so the chunks are not all zero: position 1 holds 7 and position 37
    // holds 3.
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<uint8_t>(i * 7);
    }
    for (auto _ : state) {
        // One frame per kMaxChunk bytes, so 396 bytes take 396 / kMaxChunk frames, rounded up.
        for (size_t position = 0; position < source.size(); position += kMaxChunk) {
            CommandFrame frame =
                MakeChunkFrame(Command::LightFrames, source.size(), position, kMaxChunk, 0, source);
            // Keeps the compiler from dropping the unused frame.
            benchmark::DoNotOptimize(frame);
        }
    }
}
BENCHMARK(BM_EncodeLightTransfer);

}  // namespace

BENCHMARK_MAIN();
