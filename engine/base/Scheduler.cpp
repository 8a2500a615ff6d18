/*
 * Runs per-frame callbacks and timers for the main loop and carries functions from other threads
 * over to it. update() first empties the function queue, then calls the per-frame entries and
 * after them the timers that are due. Both lists are walked as copies, and removal sets a flag
 * that the walk checks, so a callback may schedule or unschedule while a walk is in progress.
 * compact() takes the flagged entries out once no walk is running. The queue has a mutex; the
 * lists and the paused map have none and belong to the main thread.
 */
#include "engine/base/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/base/Assert.h"
#include "engine/base/ScopedCounter.h"

namespace engine {
namespace {

struct Timer {
    void* target = nullptr;
    std::string key;
    std::shared_ptr<const Scheduler::Callback> callback;
    float interval = 0.f;
    unsigned repeat = Scheduler::REPEAT_FOREVER;
    float delay = 0.f;
    bool waitingForDelay = false;
    double elapsed = 0.0;    // towards the next due time
    double sinceCall = 0.0;  // handed to the callback
    unsigned timesFired = 0;
    bool removed = false;
};

struct UpdateEntry {
    void* target = nullptr;
    int priority = 0;
    std::shared_ptr<const Scheduler::Callback> callback;
    bool removed = false;
};

}  // namespace

struct Scheduler::Impl {
    std::vector<std::shared_ptr<Timer>> timers;         // in order of scheduling
    std::vector<std::shared_ptr<UpdateEntry>> updates;  // by priority, then scheduling
    std::unordered_map<void*, bool> targets;            // known targets -> paused
    // Above zero while update() walks the lists; compact() leaves them alone then. It is a count,
    // so a nested update() does not end the outer one's protection.
    int updating = 0;

    std::mutex queueMutex;
    std::vector<UniqueFunction> queue;

    bool isPaused(void* target) const {
        auto it = targets.find(target);
        return it != targets.end() && it->second;
    }
    // try_emplace leaves a known target's entry as it is, so scheduling one more timer on a paused
    // target does not wake it.
    void noteTarget(void* target, bool paused) { targets.try_emplace(target, paused); }

    std::shared_ptr<Timer> findTimer(void* target, const std::string& key) const {
        for (const auto& t : timers)
            if (!t->removed && t->target == target && t->key == key) return t;
        return nullptr;
    }

    // The frame's steps iterate over snapshots: entries added during the frame start in the
    // next one, removed ones are skipped at once.
    void runUpdates(float dt) {
        const auto snapshot = updates;
        for (const auto& u : snapshot) {
            if (u->removed || isPaused(u->target)) continue;
            const auto callback = u->callback;
            (*callback)(dt);
        }
    }

    void runTimers(float dt) {
        const auto snapshot = timers;
        for (const auto& t : snapshot) {
            // Skipping comes before time is added, so a paused timer keeps its elapsed time and
            // goes on from there.
            if (t->removed || isPaused(t->target)) continue;
            t->elapsed += dt;
            t->sinceCall += dt;
            // The delay takes the place of the first interval: delay 1 and interval 0.5 fire at
            // 1.0, 1.5, 2.0. Without a delay the first call comes after one interval.
            const double due = t->waitingForDelay ? t->delay : t->interval;
            if (t->elapsed + Scheduler::TIME_EPSILON < due) continue;
            // Keep the remainder so the average period is exact, but never fire twice in a
            // frame.
            t->elapsed = std::max(0.0, t->elapsed - due);
            // A remainder of a whole interval or more is dropped instead of being caught up. With
            // interval 0.5 and nothing elapsed, a frame of 0.7 leaves 0.2 for the next period,
            // while a frame of 1.2 would leave 0.7 and so restarts at 0.
            if (t->interval <= 0.f || t->elapsed >= t->interval) t->elapsed = 0.0;
            t->waitingForDelay = false;
            const float sinceCall = static_cast<float>(t->sinceCall);
            t->sinceCall = 0.0;
            ++t->timesFired;
            // Marked before the call, so the callback may schedule the same key afresh.
            if (t->repeat != Scheduler::REPEAT_FOREVER && t->timesFired > t->repeat)
                t->removed = true;
            // This copy of the pointer keeps the function alive while it runs, even if it
            // reschedules its own key and schedule() replaces t->callback.
            const auto callback = t->callback;
            (*callback)(sinceCall);
        }
    }

    // Drops removed entries unless a frame is iterating. The removed entries are handed to
    // `graveyard` so their callbacks are destroyed after the containers are consistent again
    // (a callback's captures may own objects whose destructors call back into the scheduler).
    void compact(std::vector<std::shared_ptr<void>>& graveyard) {
        if (updating) return;
        auto sweep = [&graveyard](auto& list) {
            auto keep =
                std::partition(list.begin(), list.end(), [](const auto& e) { return !e->removed; });
            graveyard.insert(graveyard.end(), keep, list.end());
            list.erase(keep, list.end());
        };
        sweep(timers);
        sweep(updates);
    }
};

Scheduler::Scheduler() : _impl(std::make_unique<Impl>()) {}
Scheduler::~Scheduler() = default;

void Scheduler::schedule(Callback callback, void* target, const std::string& key, float interval,
                         unsigned repeat, float delay, bool paused) {
    ENGINE_ASSERT(target, "Scheduler::schedule: null target");
    _impl->noteTarget(target, paused);
    auto cb = std::make_shared<const Callback>(std::move(callback));
    if (auto existing = _impl->findTimer(target, key)) {
        existing->callback = std::move(cb);
        existing->interval = interval;
        existing->repeat = repeat;
        if (existing->waitingForDelay) existing->delay = delay;
        return;
    }
    auto timer = std::make_shared<Timer>();
    timer->target = target;
    timer->key = key;
    timer->callback = std::move(cb);
    timer->interval = interval;
    timer->repeat = repeat;
    timer->delay = delay;
    timer->waitingForDelay = delay > 0.f;
    _impl->timers.push_back(std::move(timer));
}

void Scheduler::scheduleOnce(Callback callback, void* target, const std::string& key, float delay,
                             bool paused) {
    // Repeat 0 retires the timer at its first call, when timesFired becomes 1. With no delay it is
    // due in the next pass over the timers.
    schedule(std::move(callback), target, key, 0.f, 0, delay, paused);
}

void Scheduler::unschedule(void* target, const std::string& key) {
    std::vector<std::shared_ptr<void>> graveyard;
    if (auto timer = _impl->findTimer(target, key)) timer->removed = true;
    _impl->compact(graveyard);
}

bool Scheduler::isScheduled(void* target, const std::string& key) const {
    return _impl->findTimer(target, key) != nullptr;
}

void Scheduler::scheduleUpdate(Callback callback, void* target, int priority, bool paused) {
    ENGINE_ASSERT(target, "Scheduler::scheduleUpdate: null target");
    std::vector<std::shared_ptr<void>> graveyard;
    _impl->noteTarget(target, paused);
    for (auto& u : _impl->updates)
        if (u->target == target) u->removed = true;
    auto entry = std::make_shared<UpdateEntry>();
    entry->target = target;
    entry->priority = priority;
    entry->callback = std::make_shared<const Callback>(std::move(callback));
    auto& updates = _impl->updates;
    auto at = std::upper_bound(updates.begin(), updates.end(), priority,
                               [](int p, const auto& e) { return p < e->priority; });
    updates.insert(at, std::move(entry));
    _impl->compact(graveyard);
}

void Scheduler::unscheduleUpdate(void* target) {
    std::vector<std::shared_ptr<void>> graveyard;
    for (auto& u : _impl->updates)
        if (u->target == target) u->removed = true;
    _impl->compact(graveyard);
}

void Scheduler::unscheduleAllForTarget(void* target) {
    std::vector<std::shared_ptr<void>> graveyard;
    for (auto& t : _impl->timers)
        if (t->target == target) t->removed = true;
    for (auto& u : _impl->updates)
        if (u->target == target) u->removed = true;
    // The paused state goes too: if the target, or a new object at the same address, schedules
    // again, its `paused` argument counts afresh.
    _impl->targets.erase(target);
    _impl->compact(graveyard);
}

void Scheduler::unscheduleAll() {
    std::vector<std::shared_ptr<void>> graveyard;
    for (auto& t : _impl->timers) t->removed = true;
    for (auto& u : _impl->updates) u->removed = true;
    _impl->targets.clear();
    // The functions are destroyed at the end of this method, with the mutex released: a destructor
    // that queued another function under the lock would deadlock.
    std::vector<UniqueFunction> dropped;
    {
        std::lock_guard<std::mutex> lock(_impl->queueMutex);
        dropped.swap(_impl->queue);
    }
    _impl->compact(graveyard);
}

void Scheduler::pauseTarget(void* target) {
    // Also records a target that has nothing scheduled yet, so what it schedules later starts
    // paused.
    _impl->targets[target] = true;
}

void Scheduler::resumeTarget(void* target) {
    auto it = _impl->targets.find(target);
    if (it != _impl->targets.end()) it->second = false;
}

bool Scheduler::isTargetPaused(void* target) const {
    return _impl->isPaused(target);
}

void Scheduler::performFunctionInMainThread(UniqueFunction fn) {
    std::lock_guard<std::mutex> lock(_impl->queueMutex);
    _impl->queue.push_back(std::move(fn));
}

void Scheduler::runFunctionsInMainThread() {
    std::vector<UniqueFunction> functions;
    {
        std::lock_guard<std::mutex> lock(_impl->queueMutex);
        // Taking the whole queue keeps the lock off while the functions run. One of them may
        // therefore queue another, which waits for the next call.
        functions.swap(_impl->queue);
    }
    for (auto& fn : functions) fn();
}

void Scheduler::update(float dt) {
    runFunctionsInMainThread();
    {
        // This scope must close before compact() below, which does nothing while the count is
        // above zero. Queued functions run before it, so what they schedule is part of this frame.
        const ScopedCounter iterating(_impl->updating);
        _impl->runUpdates(dt);
        _impl->runTimers(dt);
    }
    std::vector<std::shared_ptr<void>> graveyard;
    _impl->compact(graveyard);
}

}  // namespace engine
