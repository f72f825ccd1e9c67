#pragma once
// Runs applies one after another on a thread of their own, so that a profile written to a
// device never holds up the window, and two triggers at once (a profile button during an
// arrival) never interleave their commands on one device.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace orvex {

class CApplyQueue {
  public:
    using Job = std::function<void(std::stop_token)>;

    CApplyQueue();
    // Stops the worker: the running job is asked to stop through its token, queued ones are
    // dropped.
    ~CApplyQueue();
    CApplyQueue(const CApplyQueue&) = delete;
    CApplyQueue& operator=(const CApplyQueue&) = delete;

    void Post(Job job);
    // Waits until every job posted so far has run.
    void Drain();
    bool Idle() const;

  private:
    void Run(std::stop_token stop);

    mutable std::mutex m_lock;
    std::condition_variable_any m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_running = false;
    std::jthread m_worker;  // last: stopped and joined before the queue goes
};

}  // namespace orvex
