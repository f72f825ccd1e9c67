#pragma once
// Streaming the frames of a light engine to a device: frames leave on a fixed 5 ms grid (each
// deadline is the previous one plus the period, not the end of the send plus the period). A
// send that overruns the next slot is followed by one frame at once, from which the grid goes
// on: slots missed are never made up in a burst. Frames go out from a worker thread of its own, so
// neither the user interface nor the engine ever waits for a device. The engine computes each frame
// as it is taken. A device that stops answering costs this thread its time-outs and a back-off,
// nothing else. While it may not send, the stream sleeps until Wake: no periodic look.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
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
    // Between the starts of two sends.
    std::chrono::milliseconds period{5};
    // After a send that failed.
    std::chrono::milliseconds failureBackoff{200};
    // The mouse reports every failed send.
    bool traceFailures = false;
    // The worker thread's name (at most 15 characters).
    std::string threadName = "light";
};

class CLightStream {
  public:
    // `engine` and `sink` must outlive the stream.
    CLightStream(CLightEngine& engine, ILightSink& sink, SLightStreamTiming timing = {});
    ~CLightStream();
    CLightStream(const CLightStream&) = delete;
    CLightStream& operator=(const CLightStream&) = delete;

    // Starts the worker on `clock` (which must outlive it). False when running.
    bool Start(ILightClock& clock);
    // Requests stop and joins; a send in progress ends with its transfer.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

    // Frames go out only while armed (the device has been initialised) and the sink is ready.
    void SetArmed(bool armed);
    bool IsArmed() const { return m_armed.load(); }
    // Something the sink's readiness depends on changed (light control, suspend, presence):
    // a sleeping worker looks again.
    void Wake();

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

    CLightEngine& m_engine;
    ILightSink& m_sink;
    const SLightStreamTiming m_timing;
    std::array<uint8_t, kMaxLightOutput> m_buffer{};
    std::atomic<bool> m_armed{false};
    std::atomic<uint64_t> m_sent{0};
    std::atomic<uint64_t> m_failed{0};
    std::atomic<int> m_lastResult{0};
    std::atomic<bool> m_failure{false};
    SLightWake m_wake;
    std::atomic<ILightClock*> m_clock{nullptr};  // while the worker runs
    std::jthread m_thread;
};

}  // namespace orvex
