/*
 * Runs queued jobs one at a time: add() pushes under the mutex, and run() pops there but calls the
 * job unlocked, so adding never waits for a job.
 */
#include "Classes/bundles/UnpackThread.h"

#include <utility>

UnpackThread::~UnpackThread() {
    stop();
}

void UnpackThread::add(Job job) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        jobs.push_back(std::move(job));
    }
    if (!thread.joinable()) {
        thread = std::thread(&UnpackThread::run, this);
        return;
    }
    wake.notify_one();
}

void UnpackThread::stop() {
    if (!thread.joinable()) return;
    stopping = true;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ending = true;
        jobs.clear();
    }
    wake.notify_one();
    thread.join();
    // Reset only after the join: cleared earlier, run() could miss the request and wait on an
    // empty queue, hanging join().
    ending = false;
    stopping = false;
}

void UnpackThread::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return ending || !jobs.empty(); });
            if (ending) return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        job(stopping);
    }
}
