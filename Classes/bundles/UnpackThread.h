#pragma once
// The bundle service's own thread for the slow part of a download's unpacking: jobs run one
// after another, in the order given, so a big archive never holds up a frame. The thread starts
// with the first job. stop() (and the destruction) asks the running job to stop through the
// flag it is given, drops the jobs not begun and joins the thread, so no job outlives its
// owner.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class UnpackThread {
public:
    /// Runs on the thread; asks `stop` between pieces of work and returns soon once it is set.
    using Job = std::function<void(const std::atomic<bool>& stop)>;

    UnpackThread() = default;
    UnpackThread(const UnpackThread&) = delete;
    UnpackThread& operator=(const UnpackThread&) = delete;
    /// stop().
    ~UnpackThread();

    /// Queues `job` behind the others; starts the thread when none runs. Owner's thread.
    void add(Job job);
    /// Sets the stop flag, drops the jobs not begun and joins the thread; returns at once when
    /// none runs. A job added later starts the thread again. Owner's thread.
    void stop();
    /// True while stop() waits for the running job; any thread.
    bool stopRequested() const { return stopping; }

private:
    void run();

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;  // guarded by mutex
    bool ending = false;   // guarded by mutex
    std::atomic<bool> stopping{false};
    std::thread thread;
};
