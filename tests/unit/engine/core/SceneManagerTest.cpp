/*
 * Drives the scene manager frame by frame and checks what each frame does to the visible area,
 * input, scenes, timers and the autorelease pool. Input and scene changes are only queued by their
 * calls and take effect inside a later frame, so the tests compare state before and after
 * frames(). Within a frame the order is main thread queue, input, timers, actions, scene swap,
 * drawing, and several expected counts depend on it. Callbacks report through counters and logs
 * captured by reference from the test body.
 */
#include "CoreTestSupport.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/actions/ActionInstant.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Scheduler.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"

namespace engine::test {
namespace {

using SceneManagerTest = EngineTest;

// A frame size in pixels and the visible width expected for it in world units. The visible height
// is not listed because it is 768 in each case.
struct FrameCase {
    float width, height, visibleWidth;
};

class VisibleSizeTest : public EngineTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(VisibleSizeTest, IsFixedHeightWithWidthRoundedUp) {
    const FrameCase& c = GetParam();
    manager().setFrameSize(Size(c.width, c.height));
    EXPECT_EQ(manager().getVisibleSize(), Size(c.visibleWidth, 768.f));
    EXPECT_EQ(manager().getWinSize(), Size(c.visibleWidth, 768.f));
    EXPECT_EQ(manager().getVisibleOrigin(), Vec2(0, 0));
    // The scale turns pixels into world units and comes from the height alone, so the rounding of
    // the width does not affect it. For 1920x1080 it is 768 / 1080, about 0.711.
    EXPECT_FLOAT_EQ(manager().getDesignScale(), 768.f / c.height);
}

// The width is 768 * width / height, rounded up. 1920x1080 gives 1365.33 and so 1366, 1280x800
// gives 1228.8 and so 1229, while 800x480 gives exactly 1280. The portrait case 768x1024 keeps the
// height at 768 and narrows the width to 576.
INSTANTIATE_TEST_SUITE_P(Frames, VisibleSizeTest,
                         ::testing::Values(FrameCase{1024, 768, 1024}, FrameCase{2048, 1536, 1024},
                                           FrameCase{1920, 1080, 1366}, FrameCase{800, 480, 1280},
                                           FrameCase{2960, 1440, 1579}, FrameCase{768, 1024, 576},
                                           FrameCase{1280, 800, 1229}),
                         [](const auto& testCase) {
                             // The casts keep a decimal point out of the name, since test names
                             // may hold only letters, digits and underscores. The first case
                             // becomes 1024x768.
                             return std::to_string(int(testCase.param.width)) + "x" +
                                    std::to_string(int(testCase.param.height));
                         });

TEST_F(SceneManagerTest, SceneAndLayerFillTheVisibleArea) {
    manager().setFrameSize(Size(1920, 1080));
    EXPECT_EQ(Scene::create()->getContentSize(), Size(1366, 768));
    EXPECT_EQ(Layer::create()->getContentSize(), Size(1366, 768));
    EXPECT_EQ(Layer::create()->getAnchorPoint(), Vec2(0, 0));
}

TEST_F(SceneManagerTest, FramePixelsAndWorldUnitsConvertBothWays) {
    manager().setFrameSize(Size(2048, 1536));
    EXPECT_EQ(manager().convertFramePointToWorld(Vec2(0, 0)), Vec2(0, 768));
    EXPECT_EQ(manager().convertFramePointToWorld(Vec2(2048, 1536)), Vec2(1024, 0));
    // Frame pixels count y downwards from the top and world units count it upwards from the
    // bottom. At a scale of 0.5, x is 200 * 0.5 = 100 and y is 768 - 1000 * 0.5 = 268.
    EXPECT_EQ(manager().convertFramePointToWorld(Vec2(200, 1000)), Vec2(100, 268));
    EXPECT_EQ(manager().convertWorldToFramePoint(Vec2(100, 268)), Vec2(200, 1000));
}

TEST_F(SceneManagerTest, QueuedTouchArrivesAtTheNextFrameInWorldAndViewUnits) {
    manager().setFrameSize(Size(2048, 1536));
    runScene();
    std::vector<std::string> log;
    Vec2 world, view, start, previous;
    int id = -1;
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch* t, Event*) {
        log.push_back("began");
        id = t->getId();
        return true;
    };
    l->onTouchMoved = [&](Touch* t, Event*) {
        log.push_back("moved");
        world = t->getLocation();
        view = t->getLocationInView();
        start = t->getStartLocation();
        previous = t->getPreviousLocation();
    };
    l->onTouchEnded = [&](Touch*, Event*) { log.push_back("ended"); };
    manager().getEventDispatcher()->addEventListenerWithFixedPriority(l, 1);

    manager().queueTouchDown(9, Vec2(200, 1000));
    manager().queueTouchMove(9, Vec2(400, 500));
    EXPECT_TRUE(log.empty());
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"began", "moved"}));
    EXPECT_EQ(id, 9);
    // View units are scaled like world units but keep y pointing down. The pixel (400, 500) is
    // therefore (200, 250) in the view and (200, 768 - 250) = (200, 518) in the world. With a
    // single move, the previous location is still the start location.
    EXPECT_EQ(world, Vec2(200, 518));
    EXPECT_EQ(view, Vec2(200, 250));
    EXPECT_EQ(start, Vec2(100, 268));
    EXPECT_EQ(previous, Vec2(100, 268));
    manager().queueTouchUp(9, Vec2(400, 500));
    frames(1);
    EXPECT_EQ(log.back(), "ended");
}

TEST_F(SceneManagerTest, TouchQueuedInWorldUnitsGetsItsViewLocation) {
    runScene();
    Vec2 view;
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch* t, Event*) {
        view = t->getLocationInView();
        return false;
    };
    manager().getEventDispatcher()->addEventListenerWithFixedPriority(l, 1);
    manager().queueTouchDownAt(0, Vec2(300, 700));
    frames(1);
    // The touch is queued in world units, so the view location is worked out backwards by flipping
    // y: 768 - 700 = 68.
    EXPECT_EQ(view, Vec2(300, 68));
}

TEST_F(SceneManagerTest, TouchEventsOfAFingerThatIsNotDownAreIgnored) {
    runScene();
    int calls = 0;
    auto* l = EventListenerTouchAllAtOnce::create();
    l->onTouchesMoved = [&](const std::vector<Touch*>&, Event*) { ++calls; };
    l->onTouchesEnded = [&](const std::vector<Touch*>&, Event*) { ++calls; };
    manager().getEventDispatcher()->addEventListenerWithFixedPriority(l, 1);
    // Finger 3 never went down, so neither the move nor the up has a touch to belong to. Both
    // handlers raise the same counter, so one stray call of either kind fails the test.
    manager().queueTouchMoveAt(3, Vec2(1, 1));
    manager().queueTouchUpAt(3, Vec2(1, 1));
    frames(1);
    EXPECT_EQ(calls, 0);
}

TEST_F(SceneManagerTest, ReplaceSceneSwapsAtTheNextFrameAndFreesTheOldScene) {
    int destroyed = 0;
    RecordingScene* first = RecordingScene::create(&destroyed);
    manager().runWithScene(first);
    EXPECT_EQ(first->enters, 1);
    EXPECT_EQ(manager().getRunningScene(), first);
    int oldTimer = 0;
    first->schedule([&](float) { ++oldTimer; }, "k");
    // This frame also drains the pool, which leaves the scene alive without its creation
    // reference. That is why the swap can destroy it later within a single frame.
    frames(1);
    RecordingScene* second = RecordingScene::create();
    manager().replaceScene(second);
    EXPECT_EQ(manager().getRunningScene(), first);
    EXPECT_EQ(second->enters, 0);
    frames(1);
    EXPECT_EQ(manager().getRunningScene(), second);
    EXPECT_EQ(second->enters, 1);
    EXPECT_TRUE(second->isRunning());
    EXPECT_EQ(destroyed, 1);
    // The old scene's timer ran in the swap frame too, because timers come before the swap: once
    // in the first frame and once in the second.
    EXPECT_EQ(oldTimer, 2);
}

TEST_F(SceneManagerTest, OnlyTheLastSceneAskedForIsShown) {
    runScene();
    // Held by a RefPtr so that its enter count can still be read after the frame, when the manager
    // has dropped it and the pool has been drained.
    RefPtr<RecordingScene> skipped(RecordingScene::create());
    RecordingScene* shown = RecordingScene::create();
    manager().replaceScene(skipped);
    manager().replaceScene(shown);
    frames(1);
    EXPECT_EQ(manager().getRunningScene(), shown);
    EXPECT_EQ(skipped->enters, 0);
}

TEST_F(SceneManagerTest, ReplacingWithTheRunningSceneChangesNothing) {
    RecordingScene* scene = RecordingScene::create();
    manager().runWithScene(scene);
    manager().replaceScene(RecordingScene::create());
    // Asking for the running scene cancels the replacement requested just before. The scene stays
    // without leaving and entering again, so its enter count remains 1.
    manager().replaceScene(scene);
    frames(1);
    EXPECT_EQ(manager().getRunningScene(), scene);
    EXPECT_EQ(scene->enters, 1);
    EXPECT_EQ(scene->exits, 0);
}

// Records the order of the steps of one frame.
class OrderRenderer : public FrameRenderer {
public:
    explicit OrderRenderer(std::vector<std::string>& log) : _log(log) {}
    // Logs the name of the scene handed to drawing, which shows whether the swap had already
    // happened. A null scene is logged as none.
    void renderFrame(Node* scene) override {
        _log.push_back(scene ? "draw:" + scene->getName() : "draw:none");
    }

private:
    std::vector<std::string>& _log;
};

TEST_F(SceneManagerTest, FrameRunsQueueThenInputThenTimersThenActionsThenSwapThenDrawing) {
    std::vector<std::string> log;
    OrderRenderer renderer(log);
    manager().setFrameRenderer(&renderer);
    Scene* scene = runScene();
    scene->setName("first");
    // The steps are set up in a different order from the one they run in, with the main thread
    // function added last but expected first. The expected log thus cannot come from the order of
    // registration.
    scene->scheduleOnce([&](float) { log.push_back("timer"); }, 0.f, "k");
    scene->runAction(CallFunc::create([&] {
        log.push_back("action");
        Scene* next = Scene::create();
        next->setName("second");
        // Requested during the action step of this frame, and already in place when the same frame
        // draws. The log therefore ends in draw:second and draw:first does not appear.
        manager().replaceScene(next);
    }));
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [&](KeyCode, Event*) { log.push_back("input"); };
    manager().getEventDispatcher()->addEventListenerWithFixedPriority(keys, 1);
    manager().queueKey(KeyCode::Enter, true);
    manager().getScheduler()->performFunctionInMainThread([&] { log.push_back("queue"); });
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"queue", "input", "timer", "action", "draw:second"}));
}

TEST_F(SceneManagerTest, ObjectsMadeDuringTheFrameAreFreedAfterDrawing) {
    int destroyed = 0;
    std::vector<std::string> log;
    OrderRenderer renderer(log);
    manager().setFrameRenderer(&renderer);
    // The object is born in the timer step, after the frame has begun. One frame must still free
    // it, so the pool has to be drained after the timers have run.
    runScene()->scheduleOnce([&](float) { Probe::create(&destroyed); }, 0.f, "k");
    frames(1);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(AutoreleasePool::getInstance().size(), 0u);
}

TEST_F(SceneManagerTest, StoppedAnimationOnlyRunsTheMainThreadQueue) {
    Scene* scene = runScene();
    int ticks = 0, queued = 0, keys = 0;
    scene->schedule([&](float) { ++ticks; }, "k");
    auto* l = EventListenerKeyboard::create();
    l->onKeyPressed = [&](KeyCode, Event*) { ++keys; };
    manager().getEventDispatcher()->addEventListenerWithFixedPriority(l, 1);
    manager().stopAnimation();
    EXPECT_FALSE(manager().isAnimating());
    manager().getScheduler()->performFunctionInMainThread([&] { ++queued; });
    // Input queued while stopped is kept, not dropped. It stays undelivered for three frames and
    // arrives in the first frame after startAnimation, whereas the main thread function runs while
    // stopped.
    manager().queueKey(KeyCode::Enter, true);
    frames(3);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(queued, 1);
    EXPECT_EQ(keys, 0);
    EXPECT_EQ(manager().getTotalFrames(), 0u);
    manager().startAnimation();
    frames(1);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(keys, 1);
}

TEST_F(SceneManagerTest, CountsFramesAndVirtualTime) {
    runScene();
    frames(90);
    EXPECT_EQ(manager().getTotalFrames(), 90u);
    // 90 frames of 1/60 s make 1.5 s. The tolerance allows for the rounding that builds up when
    // the steps are summed.
    EXPECT_NEAR(manager().getTotalTime(), 1.5, 1e-5);
    manager().setAnimationInterval(1.0 / 30.0);
    EXPECT_DOUBLE_EQ(manager().getAnimationInterval(), 1.0 / 30.0);
    manager().setContentScaleFactor(2.f);
    EXPECT_FLOAT_EQ(manager().getContentScaleFactor(), 2.f);
    manager().setContentScaleFactor(1.f);
}

TEST_F(SceneManagerTest, ResetEndsTheSceneAndDropsEverything) {
    int destroyed = 0;
    RecordingScene* scene = RecordingScene::create(&destroyed);
    manager().runWithScene(scene);
    int calls = 0;
    // This node is outside the scene and the RefPtr carries it across the reset. Its timer must
    // therefore be dropped by the reset itself, not by the node's destruction.
    RefPtr<Node> loose(Node::create());
    loose->schedule([&](float) { ++calls; }, "k");
    manager().getEventDispatcher()->addCustomEventListener("e", [&](EventCustom*) { ++calls; });
    manager().queueCustomEvent("e");
    manager().reset();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(manager().getRunningScene(), nullptr);
    runScene();
    // Resuming rules out a paused node as the reason for the zero count. The frames would likewise
    // deliver a leftover queued event, and the direct dispatch would reach a leftover listener.
    loose->resume();
    frames(2);
    manager().getEventDispatcher()->dispatchCustomEvent("e");
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace engine::test
