#include "lighting/light_stream.h"

#include "platform/trace.h"
#include "protocol/result_codes.h"

namespace orvex {

CChannelLightSink::CChannelLightSink(CCommandChannel& channel, std::function<bool()> controlled)
    : m_channel(channel), m_controlled(std::move(controlled)) {}

bool CChannelLightSink::Ready() const {
    // Nothing reaches a device through a wireless receiver: no need to build frames for it.
    return (!m_controlled || m_controlled()) && m_channel.IsOpen() && !m_channel.IsSlowMode();
}

int CChannelLightSink::Send(std::span<const uint8_t> bytes) {
    return m_channel.SendLightFrames(bytes);
}

CLightStream::CLightStream(const CLightEngine& engine, ILightSink& sink, SLightStreamTiming timing)
    : m_engine(engine), m_sink(sink), m_timing(timing) {}

CLightStream::~CLightStream() {
    Stop();
}

bool CLightStream::Start(ILightClock& clock) {
    if (m_thread.joinable()) {
        return false;
    }
    m_thread = std::jthread([this, &clock](const std::stop_token& stop) { Loop(stop, clock); });
    return true;
}

void CLightStream::Stop() {
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
    m_thread = std::jthread();
}

int CLightStream::SendOnce() {
    if (m_thread.joinable() || !m_armed.load() || !m_sink.Ready()) {
        return kResultNoReply;
    }
    return SendFrame();
}

int CLightStream::SendFrame() {
    const size_t size = m_engine.Encode(m_buffer);
    const int result = m_sink.Send(std::span<const uint8_t>(m_buffer).first(size));
    m_lastResult.store(result);
    if (result == kResultOk) {
        m_sent.fetch_add(1, std::memory_order_relaxed);
    } else {
        m_failed.fetch_add(1, std::memory_order_relaxed);
        m_failure.store(true);
    }
    return result;
}

void CLightStream::Loop(const std::stop_token& stop, ILightClock& clock) {
    while (!stop.stop_requested()) {
        if (!m_armed.load() || !m_sink.Ready()) {
            if (!clock.WaitFor(m_timing.idleWait, stop)) {
                break;
            }
            continue;
        }
        const int result = SendFrame();
        std::chrono::milliseconds wait = m_timing.period;
        if (result != kResultOk) {
            if (m_timing.traceFailures) {
                TraceF("鼠标灯光通讯失败————%d", result);
            }
            // The frame is lost; the next one goes out after the back-off.
            wait = m_timing.failureBackoff;
        }
        if (!clock.WaitFor(wait, stop)) {
            break;
        }
    }
}

}  // namespace orvex
