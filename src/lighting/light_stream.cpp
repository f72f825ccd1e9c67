#include "lighting/light_stream.h"

#include <optional>

#include "platform/thread_name.h"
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

CLightStream::CLightStream(CLightEngine& engine, ILightSink& sink, SLightStreamTiming timing)
    : m_engine(engine), m_sink(sink), m_timing(timing) {}

CLightStream::~CLightStream() {
    Stop();
}

bool CLightStream::Start(ILightClock& clock) {
    if (m_thread.joinable()) {
        return false;
    }
    m_clock.store(&clock);
    m_thread = std::jthread([this, &clock](const std::stop_token& stop) {
        SetThreadName(m_timing.threadName);
        Loop(stop, clock);
    });
    return true;
}

void CLightStream::Stop() {
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
    m_thread = std::jthread();
    m_clock.store(nullptr);
}

void CLightStream::SetArmed(bool armed) {
    m_armed.store(armed);
    Wake();
}

void CLightStream::Wake() {
    if (ILightClock* clock = m_clock.load()) {
        clock->Signal(m_wake);
    }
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
    const auto period = static_cast<uint32_t>(m_timing.period.count());
    // The next frame's slot on the grid; none while the stream may not send.
    std::optional<uint32_t> next;
    while (!stop.stop_requested()) {
        if (!m_armed.load() || !m_sink.Ready()) {
            next.reset();
            if (!clock.WaitUntil(std::nullopt, m_wake, stop)) {
                break;
            }
            continue;
        }
        const uint32_t now = clock.NowMs();
        if (!next) {
            next = now;
        }
        if (LightTimeBefore(now, *next)) {
            // Woken early (a state change): look again, then wait out the rest.
            if (!clock.WaitUntil(*next, m_wake, stop)) {
                break;
            }
            continue;
        }
        const int result = SendFrame();
        if (result == kResultOk) {
            *next += period;
            const uint32_t after = clock.NowMs();
            if (LightTimeBefore(*next, after)) {
                // The send overran the next slot (a slow wire): one frame at once, the grid
                // going on from it; the slots missed are not made up.
                *next = after;
            }
        } else {
            if (m_timing.traceFailures) {
                TraceF("鼠标灯光通讯失败————%d", result);
            }
            // The frame is lost; the grid starts again after the back-off.
            next = clock.NowMs() + static_cast<uint32_t>(m_timing.failureBackoff.count());
        }
    }
}

}  // namespace orvex
