/*
 * Checks CApplyQueue from two sides. Jobs posted from two threads run one at a time, each poster's
 * jobs stay in posting order, and the queue is idle after Drain. Destroying the queue requests a
 * stop through the running job's stop_token, and a job still waiting never runs.
 */
#include "profiles/apply/apply_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace orvex {
namespace {

TEST(ApplyQueueTest, JobsRunOneAtATimeInTheOrderPosted) {
    CApplyQueue queue;
    // `inside` counts the jobs running right now. If fetch_add returns anything but 0, another job
    // was still inside when this one began.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<int> order;
    std::mutex orderLock;
    std::vector<std::jthread> posters;
    for (int t = 0; t < 2; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                queue.Post([&, t, i](std::stop_token) {
                    if (inside.fetch_add(1) != 0) {
                        overlapped = true;
                    }
                    {
                        const std::scoped_lock lock(orderLock);
                        order.push_back(t * 100 + i);
                    }
                    inside.fetch_sub(1);
                });
            }
        });
    }
    // Clearing the vector joins both jthreads, so all 100 posts are in the queue before Drain is
    // called.
    posters.clear();
    queue.Drain();
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 100u);
    // Each poster's jobs keep their order.
    for (int t = 0; t < 2; ++t) {
        int last = -1;
        for (const int v : order) {
            if (v / 100 == t) {
                EXPECT_GT(v % 100, last);
                last = v % 100;
            }
        }
    }
    EXPECT_TRUE(queue.Idle());
}

TEST(ApplyQueueTest, DestructionStopsTheRunningJobAndDropsTheRest) {
    std::atomic<bool> started{false};
    std::atomic<bool> sawStop{false};
    std::atomic<int> later{0};
    {
        CApplyQueue queue;
        queue.Post([&](std::stop_token stop) {
            started = true;
            while (!stop.stop_requested()) {
                std::this_thread::yield();
            }
            sawStop = true;
        });
        queue.Post([&](std::stop_token) { ++later; });
        // Waiting for the first job to start makes destruction meet it while it runs. The second
        // job is then still waiting, so `later` must stay 0.
        while (!started) {
            std::this_thread::yield();
        }
    }
    EXPECT_TRUE(sawStop);
    EXPECT_EQ(later, 0);
}

}  // namespace
}  // namespace orvex
