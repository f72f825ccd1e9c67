#pragma once
// CDeviceWorker: the one thread on which the command sequences of a group of devices run, one
// after another. Whoever wants a device read or written posts a job and gets its result back
// through the job itself (for the window: a queued call); nothing waits for a device on the
// poster's thread.
//
// Every job names the device it speaks to. Jobs run in the order posted, so two sequences
// for one device never interleave (a profile switch queued behind an apply runs after it).
// A device that goes away cancels its queued jobs and asks its running one to stop; shutting
// down does the same for every job and never waits for more than the running job's current
// command, which the owner aborts by closing the channels between RequestStop and Stop.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace orvex {

class CDeviceWorker {
  public:
    using Job = std::function<void(std::stop_token)>;
    // Which device a job is for; jobs for several devices at once use kEveryDevice.
    using Target = int;
    static constexpr Target kEveryDevice = -1;

    // `name`: the thread's name (at most 15 characters).
    explicit CDeviceWorker(std::string name = "device-worker");
    // Stop(): a running job is asked to stop and joined, queued ones are dropped.
    ~CDeviceWorker();
    CDeviceWorker(const CDeviceWorker&) = delete;
    CDeviceWorker& operator=(const CDeviceWorker&) = delete;

    // False (the job dropped) once stopping.
    bool Post(Target target, Job job);
    // The same, ahead of every queued job that is not urgent itself (urgent jobs keep their
    // order): what the user asked for now, such as a profile switch, waits only for the
    // running job, not for applies queued behind it.
    bool PostUrgent(Target target, Job job);
    // Drops the queued jobs for `target` and asks a running one of them to stop (jobs for
    // every device go on: their steps for a device that went fail at once). Returns how many
    // were dropped or asked.
    size_t Cancel(Target target);
    // No job starts any more; the running one is asked to stop; queued ones are dropped.
    // Returns at once.
    void RequestStop();
    // RequestStop, then joins: returns once the running job has seen its stop request.
    void Stop();
    bool IsStopping() const;

    // Waits until every job posted so far has run or was dropped.
    void Drain();
    bool Idle() const;
    // The target of the job running now, if any.
    std::optional<Target> Running() const;

  private:
    struct SEntry {
        Target target;
        Job job;
        bool urgent = false;
    };
    bool Enqueue(SEntry entry);
    void Run(const std::stop_token& stop);

    mutable std::mutex m_lock;
    std::condition_variable_any m_wake;
    std::condition_variable m_idle;
    std::deque<SEntry> m_jobs;
    bool m_stopping = false;
    std::optional<Target> m_running;
    std::stop_source m_runningStop;  // the running job's own
    std::jthread m_thread;           // last: joined before the queue goes
};

}  // namespace orvex
