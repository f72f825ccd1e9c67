#include "devices/device_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace orvex {
namespace {

// A job that holds the worker until the test lets it go (or it is asked to stop).
class CGate {
  public:
    CDeviceWorker::Job Hold() {
        return [this](const std::stop_token& stop) {
            std::unique_lock lock(m_lock);
            m_entered = true;
            m_changed.notify_all();
            m_changed.wait(lock, stop, [this] { return m_open; });
            m_sawStop = stop.stop_requested();
        };
    }
    void WaitEntered() {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [this] { return m_entered; });
    }
    void Open() {
        const std::scoped_lock lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    bool SawStop() {
        const std::scoped_lock lock(m_lock);
        return m_sawStop;
    }

  private:
    std::mutex m_lock;
    std::condition_variable_any m_changed;
    bool m_entered = false;
    bool m_open = false;
    bool m_sawStop = false;
};

struct SLog {
    std::mutex lock;
    std::vector<int> order;
    CDeviceWorker::Job Note(int value) {
        return [this, value](const std::stop_token&) {
            const std::scoped_lock guard(lock);
            order.push_back(value);
        };
    }
};

TEST(DeviceWorkerTest, UrgentJobsWaitForTheRunningOneAndGoAheadOfQueuedOnes) {
    CDeviceWorker worker;
    CGate gate;
    SLog log;
    worker.Post(1, gate.Hold());
    gate.WaitEntered();
    worker.Post(1, log.Note(10));  // e.g. the mouse's apply behind the keyboard's
    worker.Post(2, log.Note(20));
    worker.PostUrgent(CDeviceWorker::kEveryDevice, log.Note(1));  // a profile switch
    worker.PostUrgent(2, log.Note(2));                            // keeps its order after it
    EXPECT_EQ(worker.Running(), 1);
    EXPECT_TRUE(log.order.empty());
    gate.Open();
    worker.Drain();
    EXPECT_EQ(log.order, (std::vector<int>{1, 2, 10, 20}));
    EXPECT_TRUE(worker.Idle());
}

TEST(DeviceWorkerTest, CancellingADeviceDropsItsQueuedJobsAndStopsItsRunningOne) {
    CDeviceWorker worker;
    CGate gate;
    SLog log;
    worker.Post(3, gate.Hold());
    gate.WaitEntered();
    worker.Post(3, log.Note(30));
    worker.Post(4, log.Note(40));
    worker.Post(CDeviceWorker::kEveryDevice, log.Note(99));
    // The running one and the queued one of device 3; another device's and every device's
    // jobs stay.
    EXPECT_EQ(worker.Cancel(3), 2u);
    worker.Drain();
    EXPECT_TRUE(gate.SawStop());
    EXPECT_EQ(log.order, (std::vector<int>{40, 99}));
    EXPECT_EQ(worker.Cancel(3), 0u);
}

TEST(DeviceWorkerTest, StopDoesNotWaitForTheRunningJobToFinishItsWork) {
    CGate gate;
    SLog log;
    auto worker = std::make_unique<CDeviceWorker>();
    worker->Post(1, gate.Hold());
    gate.WaitEntered();
    worker->Post(1, log.Note(1));
    // The gate never opens: Stop returns only because the job saw its stop request.
    worker->Stop();
    EXPECT_TRUE(gate.SawStop());
    EXPECT_TRUE(log.order.empty());
    EXPECT_TRUE(worker->IsStopping());
    EXPECT_FALSE(worker->Post(1, log.Note(2)));
    worker.reset();
    EXPECT_TRUE(log.order.empty());
}

}  // namespace
}  // namespace orvex
