#pragma once
// Per-frame updates and timers, keyed by (target, key), plus a thread-safe queue of functions
// that run on the main thread at the start of the next frame.
//
// A target is any object address; nodes use themselves. A paused target's timers and updates
// neither fire nor count time. Nodes pause their target while outside the running scene and
// resume it when they enter (Node::onEnter / onExit), so timers set up before a node enters
// start counting when it enters.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "engine/base/UniqueFunction.h"

namespace engine {

class Scheduler {
public:
    using Callback = std::function<void(float dt)>;
    static constexpr unsigned REPEAT_FOREVER = std::numeric_limits<unsigned>::max();
    /// Seconds of tolerance for float sums of frame times: a timer or action due within it
    /// fires or ends in that frame, so durations are exact at frame boundaries.
    static constexpr double TIME_EPSILON = 1e-4;

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    /// Calls `callback` every `interval` seconds (0 = every frame) after an initial `delay`,
    /// `repeat` + 1 times in all (REPEAT_FOREVER = until unscheduled). The callback receives
    /// the time since its previous call. Scheduling an existing (target, key) replaces its
    /// callback, interval, repeat count and (while it still waits for it) delay, keeping its
    /// elapsed time. `paused` applies when the target is new.
    void schedule(Callback callback, void* target, const std::string& key, float interval,
                  unsigned repeat = REPEAT_FOREVER, float delay = 0.f, bool paused = false);
    void scheduleOnce(Callback callback, void* target, const std::string& key, float delay,
                      bool paused = false);
    void unschedule(void* target, const std::string& key);
    bool isScheduled(void* target, const std::string& key) const;

    /// Every-frame update; lower priority runs first, equal priorities in order of scheduling.
    /// Replaces an existing update of the target.
    void scheduleUpdate(Callback callback, void* target, int priority = 0, bool paused = false);
    void unscheduleUpdate(void* target);

    /// Removes every timer and the update of the target (and forgets its paused state).
    void unscheduleAllForTarget(void* target);
    /// Removes every timer and update of every target, forgets paused targets and drops the
    /// functions queued for the main thread (SceneManager::reset).
    void unscheduleAll();

    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(void* target) const;

    /// Any thread: `fn` runs on the main thread at the start of the next `update`. A
    /// function dropped unrun (unscheduleAll) is destroyed on the main thread, so what it
    /// owns is released there too.
    void performFunctionInMainThread(UniqueFunction fn);
    /// Runs and clears the queue (update() does this first; exposed for tests).
    void runFunctionsInMainThread();

    /// One frame: queued functions, then updates (by priority), then timers (in order of
    /// scheduling). Timers and updates added or removed during the frame are safe.
    void update(float dt);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
