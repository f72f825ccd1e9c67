/*
 * A single jthread runs posted jobs one at a time from a deque guarded by m_lock. Post and
 * PostUrgent enqueue and wake the thread. Run pops the front entry, records its target in
 * m_running with a fresh stop source, and runs the job unlocked. It then clears m_running and
 * signals m_idle for Drain. Cancel and RequestStop drop queued entries and stop the running job's
 * token; RequestStop also makes Enqueue refuse further jobs.
 */
#include "devices/device_worker.h"

#include <algorithm>
#include <utility>

#include "platform/thread_name.h"

namespace orvex {

CDeviceWorker::CDeviceWorker(std::string name)
    : m_thread([this, name = std::move(name)](const std::stop_token& stop) {
          SetThreadName(name);
          Run(stop);
      }) {}

CDeviceWorker::~CDeviceWorker() {
    Stop();
}

bool CDeviceWorker::Post(Target target, Job job) {
    return Enqueue(SEntry{target, std::move(job), false});
}

bool CDeviceWorker::PostUrgent(Target target, Job job) {
    return Enqueue(SEntry{target, std::move(job), true});
}

bool CDeviceWorker::Enqueue(SEntry entry) {
    {
        const std::scoped_lock lock(m_lock);
        if (m_stopping) {
            return false;
        }
        // An urgent entry goes before the first plain one, behind earlier urgent ones: [U1, P1,
        // P2] plus U2 gives [U1, U2, P1, P2].
        if (entry.urgent) {
            const auto firstPlain = std::find_if(m_jobs.begin(), m_jobs.end(),
                                                 [](const SEntry& e) { return !e.urgent; });
            m_jobs.insert(firstPlain, std::move(entry));
        } else {
            m_jobs.push_back(std::move(entry));
        }
    }
    // The wake-up is sent after the lock is released.
    m_wake.notify_one();
    return true;
}

size_t CDeviceWorker::Cancel(Target target) {
    size_t cancelled = 0;
    {
        const std::scoped_lock lock(m_lock);
        const auto hits = [target](Target t) { return t == target; };
        cancelled = std::erase_if(m_jobs, [&](const SEntry& e) { return hits(e.target); });
        // The running job is not interrupted; only its token is stopped, so it ends when it next
        // checks that token. It still counts once in the result.
        if (m_running && hits(*m_running)) {
            m_runningStop.request_stop();
            ++cancelled;
        }
    }
    // Dropping queued entries can empty the queue, so Drain waiters must re-check their condition.
    m_idle.notify_all();
    return cancelled;
}

void CDeviceWorker::RequestStop() {
    {
        const std::scoped_lock lock(m_lock);
        m_stopping = true;
        m_jobs.clear();
        if (m_running) {
            m_runningStop.request_stop();
        }
    }
    // Stopping the thread's own token ends the wait in Run. The queue was already cleared, so the
    // loop breaks instead of taking another job.
    m_thread.request_stop();
    m_wake.notify_all();
    m_idle.notify_all();
}

void CDeviceWorker::Stop() {
    RequestStop();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool CDeviceWorker::IsStopping() const {
    const std::scoped_lock lock(m_lock);
    return m_stopping;
}

void CDeviceWorker::Drain() {
    std::unique_lock lock(m_lock);
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_running; });
}

bool CDeviceWorker::Idle() const {
    const std::scoped_lock lock(m_lock);
    return m_jobs.empty() && !m_running;
}

std::optional<CDeviceWorker::Target> CDeviceWorker::Running() const {
    const std::scoped_lock lock(m_lock);
    return m_running;
}

void CDeviceWorker::Run(const std::stop_token& stop) {
    while (true) {
        SEntry entry;
        std::stop_token jobStop;
        {
            std::unique_lock lock(m_lock);
            if (!m_wake.wait(lock, stop, [this] { return !m_jobs.empty(); })) {
                break;
            }
            entry = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_running = entry.target;
            // Each job gets a new stop source, so a stop requested for an earlier job never
            // reaches the next one.
            m_runningStop = std::stop_source();
            jobStop = m_runningStop.get_token();
        }
        // The job runs without the lock, so Post, Cancel and Drain can proceed on other threads
        // while a device command is in progress.
        entry.job(jobStop);
        {
            const std::scoped_lock lock(m_lock);
            m_running.reset();
        }
        m_idle.notify_all();
    }
    // Wakes any Drain still waiting after the thread has left its loop.
    const std::scoped_lock lock(m_lock);
    m_jobs.clear();
    m_running.reset();
    m_idle.notify_all();
}

}  // namespace orvex
