// Streams of light frames to simulated devices: their pace, the channel's drop rules, the
// light-control switch, and devices that stop answering or go away.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <span>
#include <thread>

#include "lighting/light_engine.h"
#include "lighting/light_stream.h"
#include "manual_light_clock.h"
#include "platform/trace.h"
#include "protocol/command_channel.h"
#include "support/sim_bus.h"
#include "support/sim_frames.h"

namespace orvex {
namespace {

using namespace std::chrono_literals;

SLightRecord StaticRed() {
    SLightRecord r;
    r.effect = 1;
    r.brightness = 3;
    r.red = 255;
    return r;
}

class LightStreamTest : public ::testing::Test {
  protected:
    void Open(const char* model) {
        m_device = &m_bus.Plug(model);
        ASSERT_TRUE(m_channel.OpenTransport(m_device->CommandPath()));
        m_engine.SetRecord(StaticRed());
        for (int i = 0; i < 21; ++i) {
            m_engine.Pass(0);
        }
    }
    // Starts the stream's worker and waits until it sleeps.
    void StartStream(CLightStream& stream) {
        stream.SetArmed(true);
        ASSERT_TRUE(stream.Start(m_clock));
        ASSERT_TRUE(m_clock.Settle(1));
    }

    test::CSimBus m_bus;
    sim::CSimDevice* m_device = nullptr;
    CCommandChannel m_channel{m_bus.Backend()};
    CHubLightEngine m_engine{SLightThreadTiming{}};
    test::CManualLightClock m_clock;
};

TEST_F(LightStreamTest, FramesLeaveOnAFiveMillisecondGrid) {
    Open("hub");
    CChannelLightSink sink(m_channel);
    CLightStream stream(m_engine, sink);
    StartStream(stream);
    EXPECT_EQ(m_device->CompleteLightFrames(), 1u);  // the first one at once
    ASSERT_TRUE(m_clock.Advance(50ms, 1));
    EXPECT_EQ(m_device->CompleteLightFrames(), 11u);
    EXPECT_EQ(m_device->PartialLightFrames(), 0u);
    EXPECT_EQ(stream.SentFrames(), 11u);
    std::vector<uint8_t> red;
    for (int i = 0; i < 12; ++i) {
        red.insert(red.end(), {254, 0, 0});
    }
    EXPECT_EQ(m_device->LastLightFrame(), red);
    stream.Stop();
    EXPECT_FALSE(stream.IsRunning());
}

TEST_F(LightStreamTest, TheLightControlSwitchStopsAndResumesTheStream) {
    Open("hub");
    std::atomic<bool> control{true};
    CChannelLightSink sink(m_channel, [&] { return control.load(); });
    CLightStream stream(m_engine, sink);
    StartStream(stream);
    ASSERT_TRUE(m_clock.Advance(20ms, 1));
    EXPECT_EQ(m_device->CompleteLightFrames(), 5u);

    control = false;
    ASSERT_TRUE(m_clock.Advance(500ms, 1));
    EXPECT_EQ(m_device->LightFrameCount(), 5u) << "another program drives the LEDs now";

    // The stream sleeps without looking until told that its permission changed.
    control = true;
    ASSERT_TRUE(m_clock.Advance(100ms, 1));
    EXPECT_EQ(m_device->LightFrameCount(), 5u);
    stream.Wake();
    ASSERT_TRUE(m_clock.Settle(1));
    EXPECT_EQ(m_device->CompleteLightFrames(), 6u) << "the first frame leaves at once";
    ASSERT_TRUE(m_clock.Advance(100ms, 1));
    EXPECT_EQ(m_device->CompleteLightFrames(), 26u);
    EXPECT_EQ(m_device->PartialLightFrames(), 0u);

    // Disarming (the device went away, or the system suspends) stops it the same way.
    stream.SetArmed(false);
    ASSERT_TRUE(m_clock.Advance(10ms, 1));
    const unsigned frames = m_device->LightFrameCount();
    ASSERT_TRUE(m_clock.Advance(300ms, 1));
    EXPECT_EQ(m_device->LightFrameCount(), frames);
}

TEST_F(LightStreamTest, LightChunksAreDroppedWhileAConfigurationExchangeRuns) {
    Open("keyboard");
    CKeyboardLightEngine keyboard{SLightThreadTiming{}};
    CChannelLightSink sink(m_channel);
    CLightStream stream(keyboard, sink);
    stream.SetArmed(true);

    CTraceCapture trace;
    m_device->SetLatency(300ms);
    std::jthread command([&] {
        std::array<uint8_t, 4> bytes{};
        EXPECT_EQ(m_channel.ReadMemory(bytes, 0), kResultOk);
    });
    // The request has reached the device: the exchange waits for its reply now.
    ASSERT_TRUE(m_device->WaitForFrames(1, 5s));
    ASSERT_TRUE(m_channel.IsBusy());
    // Every chunk is dropped, and the transfer still counts as a success.
    EXPECT_EQ(stream.SendOnce(), kResultOk);
    command.join();
    EXPECT_EQ(m_device->LightFrameCount(), 0u);
    const auto lines = trace.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("放弃灯光数据")), 8);

    m_device->SetLatency(0ms);
    EXPECT_EQ(stream.SendOnce(), kResultOk);
    EXPECT_EQ(m_device->CompleteLightFrames(), 1u);
}

TEST_F(LightStreamTest, AFrameCutShortCountsAsPartialAndFailsTheSend) {
    Open("keyboard");
    CKeyboardLightEngine keyboard{SLightThreadTiming{}};
    CChannelLightSink sink(m_channel);
    CLightStream stream(keyboard, sink);
    stream.SetArmed(true);
    // The device refuses the second chunk: the rest of that frame is not sent.
    m_device->SetFault(sim::Fault::StatusFF, 18, 1, 1);
    EXPECT_EQ(stream.SendOnce(), kResultStatusFF);
    EXPECT_EQ(m_device->LightFrameCount(), 1u);
    EXPECT_EQ(stream.SendOnce(), kResultOk);
    EXPECT_EQ(m_device->PartialLightFrames(), 1u);
    EXPECT_EQ(m_device->CompleteLightFrames(), 1u);
    EXPECT_EQ(stream.FailedFrames(), 1u);
    EXPECT_EQ(stream.SentFrames(), 1u);
}

TEST_F(LightStreamTest, NothingIsSentToADeviceBehindAWirelessReceiver) {
    Open("receiver");
    m_channel.SetMode(2);
    CMouseLightEngine mouse{SLightThreadTiming{}};
    CChannelLightSink sink(m_channel);
    CLightStream stream(mouse, sink);
    StartStream(stream);
    ASSERT_TRUE(m_clock.Advance(300ms, 1));
    EXPECT_EQ(m_device->FrameCount(), 0u);
    // The channel's own rule holds as well for a caller that sends anyway.
    EXPECT_EQ(m_channel.SendLightFrames(std::vector<uint8_t>(78, 1)), kResultOk);
    EXPECT_EQ(m_device->FrameCount(), 0u);
}

TEST_F(LightStreamTest, ADeviceThatStopsAnsweringOrGoesAwayCostsABackOffAndTheStreamResumes) {
    Open("hub");
    CTraceCapture trace;
    CChannelLightSink sink(m_channel);
    CLightStream stream(m_engine, sink, SLightStreamTiming{5ms, 200ms, true});
    // The next light frame gets no reply: the send waits out the channel's time-out.
    m_device->SetFault(sim::Fault::Silent, 18, 1);
    StartStream(stream);
    EXPECT_EQ(stream.FailedFrames(), 1u);
    EXPECT_TRUE(stream.HasFailed());
    const auto lines = trace.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("鼠标灯光通讯失败————0")),
              lines.end());
    const unsigned before = m_device->LightFrameCount();
    ASSERT_TRUE(m_clock.Advance(199ms, 1));
    EXPECT_EQ(m_device->LightFrameCount(), before);
    ASSERT_TRUE(m_clock.Advance(1ms, 1));
    EXPECT_EQ(m_device->LightFrameCount(), before + 1);

    // Unplugged: the owner closes the channel, the stream idles; plugged in again and
    // reopened, frames flow again.
    m_device->Unplug();
    m_channel.CloseTransport();
    ASSERT_TRUE(m_clock.Advance(300ms, 1));
    const unsigned whileAway = m_device->LightFrameCount();
    ASSERT_TRUE(m_device->Plug(m_bus.Dir()));
    ASSERT_TRUE(m_channel.OpenTransport(m_device->CommandPath()));
    stream.Wake();
    ASSERT_TRUE(m_clock.Advance(10ms, 1));
    EXPECT_GT(m_device->LightFrameCount(), whileAway);
    EXPECT_EQ(stream.FailedFrames(), 1u);
}

TEST_F(LightStreamTest, AnUnpluggedDeviceWhoseChannelStaysOpenFailsFastAndNeverStallsTheStream) {
    Open("hub");
    CChannelLightSink sink(m_channel);
    CLightStream stream(m_engine, sink);
    StartStream(stream);
    m_device->Unplug();
    ASSERT_TRUE(m_clock.Advance(1000ms, 1));
    EXPECT_GE(stream.FailedFrames(), 1u);
    stream.Stop();
}

// Lets a send through only when the test says so: the stream's thread is then busy for as
// long as the test wants, whatever the manual clock does meanwhile.
class CGatedSink final : public ILightSink {
  public:
    explicit CGatedSink(ILightSink& inner) : m_inner(inner) {}
    bool Ready() const override { return m_inner.Ready(); }
    int Send(std::span<const uint8_t> bytes) override {
        std::unique_lock lock(m_lock);
        ++m_entered;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open > 0; });
        --m_open;
        lock.unlock();
        return m_inner.Send(bytes);
    }
    void Open(int sends) {
        const std::lock_guard lock(m_lock);
        m_open += sends;
        m_changed.notify_all();
    }
    void WaitEntered(int count) {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [&] { return m_entered >= count; });
    }

  private:
    ILightSink& m_inner;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_entered = 0;
    int m_open = 0;
};

TEST_F(LightStreamTest, ASendThatOverrunsItsSlotsIsFollowedByOneFrameNotABurst) {
    Open("hub");
    CChannelLightSink channelSink(m_channel);
    CGatedSink sink(channelSink);
    CLightStream stream(m_engine, sink);
    sink.Open(1);
    stream.SetArmed(true);
    ASSERT_TRUE(stream.Start(m_clock));
    ASSERT_TRUE(m_clock.Settle(1));
    EXPECT_EQ(stream.SentFrames(), 1u);  // at 0 ms

    // The frame of the 5 ms slot takes until 17 ms: the slots of 10 and 15 ms are gone, one
    // frame follows at once and the grid goes on from it.
    ASSERT_TRUE(m_clock.Advance(4ms, 1));
    ASSERT_TRUE(m_clock.Advance(1ms, 0));
    sink.WaitEntered(2);
    ASSERT_TRUE(m_clock.Advance(12ms, 0));
    sink.Open(100);
    ASSERT_TRUE(m_clock.Settle(1));
    EXPECT_EQ(stream.SentFrames(), 3u);
    ASSERT_TRUE(m_clock.Advance(4ms, 1));
    EXPECT_EQ(stream.SentFrames(), 3u) << "no frame made up for a missed slot";
    ASSERT_TRUE(m_clock.Advance(1ms, 1));
    EXPECT_EQ(stream.SentFrames(), 4u) << "the grid goes on at 22 ms";
    ASSERT_TRUE(m_clock.Advance(100ms, 1));
    EXPECT_EQ(stream.SentFrames(), 24u);
    stream.Stop();
}

TEST_F(LightStreamTest, ADisarmedStreamSleepsUntilArmedAndTheFirstFrameLeavesAtOnce) {
    Open("hub");
    CChannelLightSink sink(m_channel);
    CLightStream stream(m_engine, sink);
    ASSERT_TRUE(stream.Start(m_clock));
    ASSERT_TRUE(m_clock.Settle(1));
    ASSERT_TRUE(m_clock.Advance(1000ms, 1));
    EXPECT_EQ(m_device->LightFrameCount(), 0u);
    stream.SetArmed(true);
    ASSERT_TRUE(m_clock.Settle(1));
    EXPECT_EQ(m_device->CompleteLightFrames(), 1u);
    stream.Stop();
}

}  // namespace
}  // namespace orvex
