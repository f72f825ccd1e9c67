// Software lighting streamed to every kind of device at once, against simulators that model
// the USB wire (1 ms per report each way, or none): the frames per second that reach each
// device, as a share of what the 5 ms grid and the wire allow, and the CPU time per delivered
// frame against the bare cost of writing and reading the same number of reports, measured in
// the same run. BM_BareReport gives that bare cost alone (bench/measure_app.py uses it).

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
#include <fstream>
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

constexpr auto kRunTime = 3s;

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU of the threads whose names start with `prefix` (the streams are named "light-...").
double ThreadsCpuSeconds(const std::string& prefix) {
    double total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind(prefix, 0) != 0) {
            continue;
        }
        std::ifstream schedstat(task.path() / "schedstat");
        uint64_t ns = 0;
        schedstat >> ns;
        total += static_cast<double>(ns) * 1e-9;
    }
    return total;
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
    explicit CStreamFixture(std::chrono::microseconds reportTime) : m_reportTime(reportTime) {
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
        t.device->SetReportTime(m_reportTime);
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

    const std::chrono::microseconds m_reportTime;
    std::filesystem::path m_dir;
    std::shared_ptr<hid::IHidBackend> m_backend;
    std::vector<STarget> m_targets;
    bool m_ok = true;
};

// One report written and read on a bare socket: what a light report costs at the least.
int BareConnect(const sim::CSimDevice& device) {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = device.CommandSocket().string();
    std::copy(path.begin(), path.end(), address.sun_path);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The same number of light reports, written and read on bare sockets to the same simulators,
// one thread per device as the streams run; the CPU of those threads alone.
double RawCpuSeconds(std::vector<STarget>& targets, const std::vector<unsigned>& reports) {
    std::vector<double> cpu(targets.size(), 0.0);
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < targets.size(); ++i) {
        threads.emplace_back([&, i] {
            const int fd = BareConnect(*targets[i].device);
            if (fd < 0) {
                return;
            }
            const std::array<uint8_t, 56> payload{};
            const CommandFrame request =
                MakeChunkFrame(Command::LightFrames, payload.size(), 0, kMaxChunk, 0, payload);
            std::array<uint8_t, 64> reply{};
            const double start = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            for (unsigned n = 0; n < reports[i]; ++n) {
                send(fd, request.data(), request.size(), 0);
                recv(fd, reply.data(), reply.size(), 0);
            }
            cpu[i] = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
            close(fd);
        });
    }
    threads.clear();
    double total = 0;
    for (const double c : cpu) {
        total += c;
    }
    return total;
}

void BM_BareReport(benchmark::State& state) {
    CStreamFixture fixture(0us);
    if (!fixture.Ok()) {
        state.SkipWithError("simulator");
        return;
    }
    const int fd = BareConnect(*fixture.Targets().front().device);
    const std::array<uint8_t, 56> payload{};
    const CommandFrame request =
        MakeChunkFrame(Command::LightFrames, payload.size(), 0, kMaxChunk, 0, payload);
    std::array<uint8_t, 64> reply{};
    const double start = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (auto _ : state) {
        send(fd, request.data(), request.size(), 0);
        recv(fd, reply.data(), reply.size(), 0);
    }
    state.counters["cpu us/report"] = 1e6 * (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start) /
                                      static_cast<double>(state.iterations());
    close(fd);
}
BENCHMARK(BM_BareReport)->Iterations(20000);

// range(0): the period in ms; range(1): the wire time of one report in microseconds.
void BM_StreamAllKinds(benchmark::State& state) {
    const auto period = std::chrono::milliseconds(state.range(0));
    const auto reportTime = std::chrono::microseconds(state.range(1));
    for (auto _ : state) {
        CStreamFixture fixture(reportTime);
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
            timing.threadName = "light-bench";
            t.stream = std::make_unique<CLightStream>(*t.engine, *t.sink, timing);
            t.stream->SetArmed(true);
        }
        const auto wallStart = std::chrono::steady_clock::now();
        for (STarget& t : targets) {
            t.engine->Start(clock);
            t.stream->Start(clock);
        }
        std::this_thread::sleep_for(kRunTime);
        // The streams' own threads: sending, and computing the frames they send.
        const double cpuStream = ThreadsCpuSeconds("light-bench");
        for (STarget& t : targets) {
            t.stream->Stop();
            t.engine->Stop();
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

        unsigned frames = 0;
        std::vector<unsigned> reports;
        double worstShare = 1e9;
        for (STarget& t : targets) {
            const unsigned complete = t.device->CompleteLightFrames();
            frames += complete;
            reports.push_back(complete * static_cast<unsigned>(t.Chunks()));
            // A chunk costs a report each way; frames leave every period, or back to back
            // when the wire takes longer than the period.
            const double wireMs = 2.0 * static_cast<double>(t.Chunks()) * 1e-3 *
                                  static_cast<double>(reportTime.count());
            const double frameMs = std::max(wireMs, static_cast<double>(period.count()));
            const double limit = frameMs > 0 ? 1000.0 / frameMs : 0;
            const double fps = complete / wall;
            const double share = limit > 0 ? fps / limit : 0;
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
    ->ArgNames({"period_ms", "report_us"})
    ->Args({5, 0})
    ->Args({5, 1000})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
