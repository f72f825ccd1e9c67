/*
 * Jobs posted from any thread wait in a deque under m_lock and run one at a time on m_worker;
 * m_running marks the job in progress, so Drain and Idle count it as well as queued ones.
 */
#include "profiles/apply/apply_queue.h"

namespace orvex {

CApplyQueue::CApplyQueue() : m_worker([this](std::stop_token stop) { Run(stop); }) {}

CApplyQueue::~CApplyQueue() {
    m_worker.request_stop();
    m_wake.notify_all();
}

void CApplyQueue::Post(Job job) {
    {
        const std::scoped_lock lock(m_lock);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void CApplyQueue::Drain() {
    std::unique_lock lock(m_lock);
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_running; });
}

bool CApplyQueue::Idle() const {
    const std::scoped_lock lock(m_lock);
    return m_jobs.empty() && !m_running;
}

void CApplyQueue::Run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        Job job;
        {
            std::unique_lock lock(m_lock);
            // Returns false only when a stop is requested with the queue empty; with jobs left it
            // hands one out, and the loop test ends after it.
            if (!m_wake.wait(lock, stop, [this] { return !m_jobs.empty(); })) {
                break;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_running = true;
        }
        job(stop);
        {
            const std::scoped_lock lock(m_lock);
            m_running = false;
        }
        m_idle.notify_all();
    }
    // Drops what is left and wakes Drain so no waiter blocks on a worker that has gone.
    const std::scoped_lock lock(m_lock);
    m_jobs.clear();
    m_running = false;
    m_idle.notify_all();
}

}  // namespace orvex
