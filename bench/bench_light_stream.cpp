// Software lighting streamed to every kind of device at once, against simulators that model
// the USB wire (1 ms per report each way): the frames per second that reach each device as a
// share of what the wire allows, and the CPU time per delivered frame against the bare cost
// of writing and reading the same number of reports, measured in the same run.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lighting/light_engine.h"
#include "lighting/light_stream.h"
#include "protocol/command_channel.h"
#include "protocol/command_frame.h"
#include "sim/sim_device.h"

namespace {

using namespace orvex;
using namespace std::chrono_literals;

constexpr auto kReportTime = 1000us;
constexpr auto kRunTime = 3s;

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct STarget {
    const char* name;
    const char* model;
    std::unique_ptr<sim::CSimDevice> device;
    std::unique_ptr<CCommandChannel> channel;
    std::unique_ptr<CLightEngine> engine;
    std::unique_ptr<CChannelLightSink> sink;
    std::unique_ptr<CLightStream> stream;
    size_t Chunks() const { return (engine->OutputSize() + kMaxChunk - 1) / kMaxChunk; }
};

class CStreamFixture {
  public:
    CStreamFixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvex-bench-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        m_dir = pattern;
        m_backend = hid::MakeVirtualBusBackend(m_dir.string());
        SLightThreadTiming timing;
        timing.startDelay = 0ms;
        timing.exitTrace = "";
        Add("keyboard", "keyboard", std::make_unique<CKeyboardLightEngine>(timing));
        Add("mouse", "mouse", std::make_unique<CMouseLightEngine>(timing));
        Add("mousepad", "mousepad", std::make_unique<CMousePadLightEngine>(timing));
        Add("hub", "hub", std::make_unique<CHubLightEngine>(timing));
        Add("mouse object", "rx520",
            std::make_unique<CObjectLightEngine>(EObjectFamily::Mouse, 19, timing));
        Add("mousepad object", "mousepad",
            std::make_unique<CObjectLightEngine>(EObjectFamily::MousePad, 15, timing));
    }
    ~CStreamFixture() {
        m_targets.clear();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::vector<STarget>& Targets() { return m_targets; }
    bool Ok() const { return !m_dir.empty() && m_ok; }

  private:
    void Add(const char* name, const char* model, std::unique_ptr<CLightEngine> engine) {
        STarget t{name,    model,  sim::CSimDevice::Create(model), nullptr, std::move(engine),
                  nullptr, nullptr};
        t.device->SetFrameLogLimit(16);
        t.device->SetReportTime(kReportTime);
        t.device->SetLightFrameSize(t.engine->OutputSize());
        m_ok = m_ok && t.device->Plug(m_dir);
        t.channel = std::make_unique<CCommandChannel>(m_backend);
        m_ok = m_ok && t.channel->OpenTransport(t.device->CommandPath());
        SLightRecord record;
        record.effect = 0;  // a moving effect on every kind
        record.brightness = 3;
        record.speed = 2;
        record.multiColor = 1;
        t.engine->SetRecord(record);
        t.engine->SetConnected(true);
        m_targets.push_back(std::move(t));
    }

    std::filesystem::path m_dir;
    std::shared_ptr<hid::IHidBackend> m_backend;
    std::vector<STarget> m_targets;
    bool m_ok = true;
};

// The same number of light reports, written and read on bare sockets to the same simulators,
// one thread per device as the streams run.
double RawCpuSeconds(std::vector<STarget>& targets, const std::vector<unsigned>& reports) {
    const double start = ProcessCpuSeconds();
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < targets.size(); ++i) {
        threads.emplace_back([&, i] {
            const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string path = targets[i].device->CommandSocket().string();
            std::copy(path.begin(), path.end(), address.sun_path);
            if (fd < 0 ||
                connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                return;
            }
            const std::array<uint8_t, 56> payload{};
            const CommandFrame request =
                MakeChunkFrame(Command::LightFrames, payload.size(), 0, kMaxChunk, 0, payload);
            std::array<uint8_t, 64> reply{};
            for (unsigned n = 0; n < reports[i]; ++n) {
                send(fd, request.data(), request.size(), 0);
                recv(fd, reply.data(), reply.size(), 0);
            }
            close(fd);
        });
    }
    threads.clear();
    return ProcessCpuSeconds() - start;
}

void BM_StreamAllKinds(benchmark::State& state) {
    const auto period = std::chrono::milliseconds(state.range(0));
    for (auto _ : state) {
        CStreamFixture fixture;
        if (!fixture.Ok()) {
            state.SkipWithError("simulator");
            return;
        }
        CSteadyLightClock clock;
        auto& targets = fixture.Targets();
        for (STarget& t : targets) {
            t.sink = std::make_unique<CChannelLightSink>(*t.channel);
            SLightStreamTiming timing;
            timing.period = period;
            t.stream = std::make_unique<CLightStream>(*t.engine, *t.sink, timing);
            t.stream->SetArmed(true);
        }
        const double cpuStart = ProcessCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        for (STarget& t : targets) {
            t.engine->Start(clock);
            t.stream->Start(clock);
        }
        std::this_thread::sleep_for(kRunTime);
        for (STarget& t : targets) {
            t.stream->Stop();
            t.engine->Stop();
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        const double cpuStream = ProcessCpuSeconds() - cpuStart;

        unsigned frames = 0;
        std::vector<unsigned> reports;
        double worstShare = 1e9;
        for (STarget& t : targets) {
            const unsigned complete = t.device->CompleteLightFrames();
            frames += complete;
            reports.push_back(complete * static_cast<unsigned>(t.Chunks()));
            // A chunk costs a report each way; the period follows the end of every send.
            const double frameMs =
                2.0 * static_cast<double>(t.Chunks()) * 1e-3 *
                    static_cast<double>(
                        std::chrono::duration_cast<std::chrono::microseconds>(kReportTime)
                            .count()) +
                static_cast<double>(period.count());
            const double limit = 1000.0 / frameMs;
            const double fps = complete / wall;
            const double share = fps / limit;
            worstShare = std::min(worstShare, share);
            state.counters[std::string(t.name) + " fps"] = fps;
            state.counters[std::string(t.name) + " share"] = share;
            state.counters[std::string(t.name) + " partial"] = t.device->PartialLightFrames();
        }
        const double cpuRaw = RawCpuSeconds(targets, reports);
        state.counters["worst share"] = worstShare;
        state.counters["cpu us/frame"] = frames > 0 ? 1e6 * cpuStream / frames : 0;
        state.counters["cpu vs raw"] = cpuRaw > 0 ? cpuStream / cpuRaw : 0;
    }
}
BENCHMARK(BM_StreamAllKinds)
    ->ArgName("period_ms")
    ->Arg(5)
    ->Arg(0)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
