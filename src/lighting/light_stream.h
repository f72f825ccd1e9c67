#pragma once
// Streaming the frames of a light engine to a device: every frame goes out 5 ms after the
// previous send ended, on a worker thread of its own, so neither the user interface nor the
// engine ever waits for a device. A device that stops answering costs this thread its
// time-outs and a back-off, nothing else; the stream picks the device up again when it is
// back.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>
#include <thread>

#include "lighting/light_engine.h"
#include "protocol/command_channel.h"

namespace orvex {

// Where a stream's frames go.
class ILightSink {
  public:
    virtual ~ILightSink() = default;
    // Whether a frame may go out now (device present, this application controls the lights).
    virtual bool Ready() const = 0;
    // Sends one encoded frame; a result code (1 success).
    virtual int Send(std::span<const uint8_t> bytes) = 0;
};

// A device's command channel: light frames with the channel's own rules (chunks dropped while
// a command runs, nothing sent in slow mode).
class CChannelLightSink final : public ILightSink {
  public:
    // `controlled` tells whether this application controls the lights; empty: always.
    explicit CChannelLightSink(CCommandChannel& channel, std::function<bool()> controlled = {});
    bool Ready() const override;
    int Send(std::span<const uint8_t> bytes) override;

  private:
    CCommandChannel& m_channel;
    std::function<bool()> m_controlled;
};

struct SLightStreamTiming {
    // Between the end of one send and the start of the next.
    std::chrono::milliseconds period{5};
    // After a send that failed.
    std::chrono::milliseconds failureBackoff{200};
    // How often a stream that may not send looks again.
    std::chrono::milliseconds idleWait{100};
    // The mouse reports every failed send.
    bool traceFailures = false;
};

class CLightStream {
  public:
    // `engine` and `sink` must outlive the stream.
    CLightStream(const CLightEngine& engine, ILightSink& sink, SLightStreamTiming timing = {});
    ~CLightStream();
    CLightStream(const CLightStream&) = delete;
    CLightStream& operator=(const CLightStream&) = delete;

    // Starts the worker on `clock` (which must outlive it). False when running.
    bool Start(ILightClock& clock);
    // Requests stop and joins; a send in progress ends with its transfer.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

    // Frames go out only while armed (the device has been initialised) and the sink is ready.
    void SetArmed(bool armed) { m_armed.store(armed); }
    bool IsArmed() const { return m_armed.load(); }

    // One send on the caller's thread, when the worker is not running (tests, benchmarks):
    // the result code, or 0 when nothing could be sent.
    int SendOnce();

    uint64_t SentFrames() const { return m_sent.load(); }
    uint64_t FailedFrames() const { return m_failed.load(); }
    int LastResult() const { return m_lastResult.load(); }
    // Set by a failed send; cleared by the owner.
    bool HasFailed() const { return m_failure.load(); }
    void ClearFailure() { m_failure.store(false); }

  private:
    void Loop(const std::stop_token& stop, ILightClock& clock);
    // Encodes and sends one frame; the result code.
    int SendFrame();

    const CLightEngine& m_engine;
    ILightSink& m_sink;
    const SLightStreamTiming m_timing;
    std::array<uint8_t, kMaxLightOutput> m_buffer{};
    std::atomic<bool> m_armed{false};
    std::atomic<uint64_t> m_sent{0};
    std::atomic<uint64_t> m_failed{0};
    std::atomic<int> m_lastResult{0};
    std::atomic<bool> m_failure{false};
    std::jthread m_thread;
};

}  // namespace orvex
