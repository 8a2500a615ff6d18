/*
 * Checks when, how often and in what order the scheduler runs callbacks, timers, per-frame updates
 * and functions handed over from another thread. The tests register callbacks, step the fixture's
 * scheduler by a fixed frame time and compare the recorded frame numbers or counts with
 * hand-worked ones. Callbacks write to test locals through references, while the scheduler lives
 * until the fixture is destroyed, so no update may run after a test body has returned.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/base/Scheduler.h"

namespace engine {
namespace {

constexpr float kFrame = 1.f / 60.f;

// A scheduler of its own, stepped at 1/60 s; records the frames in which callbacks fire.
class SchedulerTest : public ::testing::Test {
protected:
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            // Counted before the update, so a callback fired by the first step records 1, not 0.
            // If a callback throws, the loop ends with that frame already counted.
            ++frame;
            scheduler.update(kFrame);
        }
    }
    Scheduler scheduler;
    int frame = 0;
    int targetA = 0, targetB = 0;  // addresses used as targets
};

TEST_F(SchedulerTest, RepeatingTimerFiresExactlyOnFrameBoundaries) {
    std::vector<int> fired;
    // 0.5 s is 30 frames, but 1/60 has no exact float value, so thirty added steps need not make
    // exactly 0.5. The exact list catches a call that comes a frame late and any drift over later
    // calls.
    scheduler.schedule([&](float) { fired.push_back(frame); }, &targetA, "tick", 0.5f);
    frames(120);
    EXPECT_EQ(fired, (std::vector<int>{30, 60, 90, 120}));
}

TEST_F(SchedulerTest, RepeatCountGivesOneCallMoreThanTheRepeats) {
    int calls = 0;
    scheduler.schedule([&](float) { ++calls; }, &targetA, "k", 0.1f, 2);
    // At 6 frames per interval the calls fall by frame 18; the remaining frames leave room for an
    // unwanted fourth at 24.
    frames(60);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(scheduler.isScheduled(&targetA, "k"));
}

TEST_F(SchedulerTest, DelayComesBeforeTheFirstCallThenTheInterval) {
    std::vector<int> fired;
    // The delay of 1 s ends at frame 60 and replaces the first interval; 0.25 s is 15 frames,
    // giving 75 and 90. A call too many would show at 105.
    scheduler.schedule([&](float) { fired.push_back(frame); }, &targetA, "k", 0.25f, 2, 1.f);
    frames(150);
    EXPECT_EQ(fired, (std::vector<int>{60, 75, 90}));
}

TEST_F(SchedulerTest, ScheduleOnceFiresOnceAfterItsDelay) {
    std::vector<int> fired;
    scheduler.scheduleOnce([&](float) { fired.push_back(frame); }, &targetA, "once", 2.f);
    frames(200);
    EXPECT_EQ(fired, (std::vector<int>{120}));
}

TEST_F(SchedulerTest, CallbackReceivesTheTimeSinceItsPreviousCall) {
    std::vector<float> received;
    scheduler.schedule([&](float dt) { received.push_back(dt); }, &targetA, "k", 0.5f);
    frames(60);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_NEAR(received[0], 0.5f, 1e-4f);
    EXPECT_NEAR(received[1], 0.5f, 1e-4f);
}

TEST_F(SchedulerTest, EveryFrameTimerReceivesTheFrameTime) {
    std::vector<float> received;
    scheduler.schedule([&](float dt) { received.push_back(dt); }, &targetA, "k", 0.f);
    frames(3);
    // Compared exactly, since with interval 0 the frame time has to arrive unchanged, not as a
    // difference of sums.
    EXPECT_EQ(received, (std::vector<float>{kFrame, kFrame, kFrame}));
}

TEST_F(SchedulerTest, UpdatesRunEveryFrameLowerPriorityFirst) {
    std::vector<char> order;
    // Registered with the higher number first, so running in order of registration would give b
    // before a.
    scheduler.scheduleUpdate([&](float) { order.push_back('b'); }, &targetB, 5);
    scheduler.scheduleUpdate([&](float) { order.push_back('a'); }, &targetA, -1);
    frames(2);
    EXPECT_EQ(order, (std::vector<char>{'a', 'b', 'a', 'b'}));
}

TEST_F(SchedulerTest, SchedulingAnUpdateAgainReplacesIt) {
    int first = 0, second = 0;
    scheduler.scheduleUpdate([&](float) { ++first; }, &targetA);
    scheduler.scheduleUpdate([&](float) { ++second; }, &targetA);
    frames(2);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 2);
}

TEST_F(SchedulerTest, PausedTargetNeitherFiresNorCountsTime) {
    std::vector<int> fired;
    // Repeat 0 makes this a single call. Had the 100 paused frames counted, it would fire at frame
    // 101 instead of 100 + 30 = 130.
    scheduler.schedule([&](float) { fired.push_back(frame); }, &targetA, "k", 0.5f, 0, 0.f, true);
    frames(100);
    EXPECT_TRUE(fired.empty());
    scheduler.resumeTarget(&targetA);
    frames(30);
    EXPECT_EQ(fired, (std::vector<int>{130}));
}

TEST_F(SchedulerTest, PausedFlagOnlyAppliesToANewTarget) {
    int calls = 0;
    // This update makes the target known and running, so the paused flag passed with the timer
    // below has no effect.
    scheduler.scheduleUpdate([](float) {}, &targetA);
    scheduler.schedule([&](float) { ++calls; }, &targetA, "k", 0.f, Scheduler::REPEAT_FOREVER, 0.f,
                       true);
    frames(1);
    EXPECT_EQ(calls, 1);
}

TEST_F(SchedulerTest, ReschedulingAKeyChangesTheIntervalAndKeepsElapsedTime) {
    std::vector<int> fired;
    scheduler.schedule([&](float) { fired.push_back(frame); }, &targetA, "k", 1.f);
    frames(30);
    // 0.5 s has already elapsed, so the new 0.75 s interval ends at frame 45. Starting from zero
    // would give frame 75, after the test has ended.
    scheduler.schedule([&](float) { fired.push_back(frame); }, &targetA, "k", 0.75f);
    frames(30);
    EXPECT_EQ(fired, (std::vector<int>{45}));
}

TEST_F(SchedulerTest, ReschedulingAWaitingOneShotChangesItsDelayAndKeepsElapsedTime) {
    std::vector<int> fired;
    scheduler.scheduleOnce([&](float) { fired.push_back(frame); }, &targetA, "k", 1.f);
    frames(30);
    // The negative sign shows that the new callback runs as well as the new delay: 30 frames
    // waited plus 15 more give -45.
    scheduler.scheduleOnce([&](float) { fired.push_back(-frame); }, &targetA, "k", 0.75f);
    frames(60);
    EXPECT_EQ(fired, (std::vector<int>{-45}));
}

TEST_F(SchedulerTest, UnschedulingInsideACallbackIsSafe) {
    int self = 0, other = 0;
    scheduler.schedule(
        [&](float) {
            ++self;
            // The timer removes itself while its own callback is running, then removes one that is
            // still due in this frame.
            scheduler.unschedule(&targetA, "self");
            scheduler.unschedule(&targetB, "other");
        },
        &targetA, "self", 0.f);
    scheduler.schedule([&](float) { ++other; }, &targetB, "other", 0.f);
    frames(3);
    EXPECT_EQ(self, 1);
    EXPECT_EQ(other, 0);  // removed before its turn in the same frame
}

TEST_F(SchedulerTest, TimerAddedDuringAFrameStartsInTheNext) {
    int late = 0;
    scheduler.scheduleOnce(
        [&](float) { scheduler.schedule([&](float) { ++late; }, &targetB, "late", 0.f); }, &targetA,
        "first", 0.f);
    frames(1);
    EXPECT_EQ(late, 0);
    frames(1);
    EXPECT_EQ(late, 1);
}

TEST_F(SchedulerTest, OneShotCallbackMayScheduleItsOwnKeyAgain) {
    std::vector<int> fired;
    std::function<void(float)> again = [&](float) {
        fired.push_back(frame);
        // The key is scheduled again while its one-shot is still firing, so finishing the old
        // timer must not remove the new one. The size is tested after the push, which stops the
        // chain at three calls.
        if (fired.size() < 3) scheduler.scheduleOnce(again, &targetA, "k", 0.5f);
    };
    scheduler.scheduleOnce(again, &targetA, "k", 0.5f);
    frames(200);
    EXPECT_EQ(fired, (std::vector<int>{30, 60, 90}));
}

TEST_F(SchedulerTest, UnscheduleAllForTargetLeavesOtherTargets) {
    int a = 0, b = 0;
    scheduler.schedule([&](float) { ++a; }, &targetA, "k", 0.f);
    scheduler.scheduleUpdate([&](float) { ++a; }, &targetA);
    scheduler.schedule([&](float) { ++b; }, &targetB, "k", 0.f);
    scheduler.pauseTarget(&targetA);
    scheduler.unscheduleAllForTarget(&targetA);
    // The pause was set before the removal, so this shows that it is forgotten together with the
    // target's timers.
    EXPECT_FALSE(scheduler.isTargetPaused(&targetA));
    frames(2);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 2);
}

TEST_F(SchedulerTest, FunctionsFromOtherThreadsRunOnTheNextUpdateInOrder) {
    std::vector<int> ran;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            scheduler.performFunctionInMainThread([&ran, i] { ran.push_back(i); });
    });
    // After the join only the test thread touches the list, and it is still empty because queued
    // functions wait for an update.
    worker.join();
    EXPECT_TRUE(ran.empty());
    frames(1);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

TEST_F(SchedulerTest, CallbackThatThrowsLeavesTheSchedulerWorking) {
    scheduler.scheduleOnce([](float) { throw std::runtime_error("bad"); }, &targetA, "bad", 0.f);
    EXPECT_THROW(frames(1), std::runtime_error);
    int calls = 0;
    // Adding, removing and adding the same key after the throw must take effect normally. Two
    // calls in two frames show that neither registration was lost or doubled.
    scheduler.schedule([&](float) { ++calls; }, &targetB, "good", 0.f);
    scheduler.unschedule(&targetB, "good");
    scheduler.schedule([&](float) { ++calls; }, &targetB, "good", 0.f);
    frames(2);
    EXPECT_EQ(calls, 2);
}

TEST_F(SchedulerTest, UnscheduleAllDropsEverythingIncludingQueuedFunctions) {
    int calls = 0;
    scheduler.schedule([&](float) { ++calls; }, &targetA, "k", 0.f);
    scheduler.performFunctionInMainThread([&] { ++calls; });
    scheduler.unscheduleAll();
    frames(2);
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace engine
