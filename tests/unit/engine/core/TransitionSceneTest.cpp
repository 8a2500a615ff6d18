/*
 * Drives scene transitions frame by frame through the scene manager and checks which scene runs,
 * who receives input and when the old scene is let go. A fixture puts an outgoing scene on screen
 * and makes an incoming one; a test wraps the incoming scene in a transition, hands it to
 * replaceScene and steps frames. The swap happens in the next frame, not in the call, so a 0.5 s
 * transition enters in frame 1 and finishes in frame 31. Destruction is seen through counters
 * outside the scenes, since a raw scene pointer is no longer readable once its last holder lets
 * go.
 */
#include "CoreTestSupport.h"

#include <string>
#include <vector>

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/scene/TransitionScene.h"

namespace engine::test {
namespace {

// A transition that finishes through its own delay action and records the hooks it gets.
class ManualTransition : public TransitionScene {
public:
    static ManualTransition* create(float duration, Scene* incoming) {
        return engine::create<ManualTransition>(duration, incoming);
    }
    void onEnter() override {
        TransitionScene::onEnter();
        // The delay starts counting in the frame after the entering one: 0.5 s is 30 steps of 1/60
        // s, so finish() runs in frame 31.
        runAction(Sequence::create(
            {DelayTime::create(_duration), CallFunc::create([this] { finish(); })}));
    }
    std::vector<std::string> hooks;

protected:
    void sceneOrder() override {
        hooks.push_back("sceneOrder");
        TransitionScene::sceneOrder();
    }
    void initScenes() override {
        // The hook's name carries the incoming scene's state at the moment of the call, so one
        // string comparison checks both the order of the hooks and that the scene was started
        // before them.
        hooks.push_back(_inScene->isRunning() ? "initScenes:inRunning" : "initScenes");
    }
};

class TransitionSceneTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        outgoing = RecordingScene::create(&outDestroyed);
        manager().runWithScene(outgoing);
        // The outgoing scene needs a frame to become the running one; only then can a transition
        // pick it up as the scene to leave.
        frames(1);
        // Held by the transition each test makes in this same frame.
        incoming = RecordingScene::create(&inDestroyed);
    }
    // The scenes count their destruction here, so a test can still read the result when the scene
    // itself is gone.
    int outDestroyed = 0, inDestroyed = 0;
    RecordingScene* outgoing = nullptr;
    RecordingScene* incoming = nullptr;
};

// The transition itself is the running scene while it lasts, and both of its scenes run under it:
// the outgoing one has had no exit yet.
TEST_F(TransitionSceneTest, EnteringTurnsInputOffStartsTheIncomingSceneThenRunsTheHooks) {
    ManualTransition* transition = ManualTransition::create(1.f, incoming);
    manager().replaceScene(transition);
    frames(1);
    EXPECT_EQ(manager().getRunningScene(), transition);
    EXPECT_FALSE(manager().getEventDispatcher()->isInputEnabled());
    EXPECT_TRUE(incoming->isRunning());
    EXPECT_TRUE(outgoing->isRunning());
    EXPECT_EQ(outgoing->exits, 0);
    EXPECT_EQ(transition->getInScene(), incoming);
    EXPECT_EQ(transition->getOutScene(), outgoing);
    EXPECT_EQ(transition->hooks, (std::vector<std::string>{"sceneOrder", "initScenes:inRunning"}));
}

TEST_F(TransitionSceneTest, InputIsOffDuringTheTransitionAndOnAfterItsFinish) {
    std::vector<int> touchFrames;
    int frame = 0;
    auto* l = EventListenerTouchOneByOne::create();
    // The handler reads the loop's frame number by reference. Returning false declines the touch,
    // so a tap leaves one entry at most.
    l->onTouchBegan = [&](Touch*, Event*) {
        touchFrames.push_back(frame);
        return false;
    };
    manager().getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, incoming);
    manager().replaceScene(ManualTransition::create(0.5f, incoming));
    // One tap in every frame: the swap frame, 30 frames of transition, and beyond.
    for (frame = 1; frame <= 40; ++frame) {
        manager().queueTouchDownAt(0, Vec2(10, 10));
        manager().queueTouchUpAt(0, Vec2(10, 10));
        manager().drawFrame(kFrame);
    }
    ASSERT_FALSE(touchFrames.empty());
    // The transition enters in frame 1 (after input), its delay ends in frame 31: input is
    // back for frame 32's taps, which reach the incoming scene, now the running one.
    EXPECT_EQ(touchFrames.front(), 32);
    // Frames 32 to 40 inclusive give nine taps; none queued during the transition is delivered
    // late.
    EXPECT_EQ(touchFrames.size(), 9u);
    EXPECT_TRUE(manager().getEventDispatcher()->isInputEnabled());
}

TEST_F(TransitionSceneTest, FinishMakesTheIncomingSceneRunningAndReleasesTheOldOne) {
    // This reference keeps the transition alive after it has finished, so its state can be read
    // and its hold on the outgoing scene can be observed.
    RefPtr<ManualTransition> transition(ManualTransition::create(0.5f, incoming));
    manager().replaceScene(transition);
    frames(30);
    EXPECT_EQ(manager().getRunningScene(), transition.get());
    EXPECT_FALSE(transition->isFinished());
    frames(1);
    EXPECT_TRUE(transition->isFinished());
    EXPECT_EQ(manager().getRunningScene(), incoming);
    EXPECT_EQ(incoming->enters, 1);  // not entered a second time
    EXPECT_EQ(incoming->exits, 0);
    EXPECT_TRUE(incoming->isRunning());
    EXPECT_TRUE(incoming->isVisible());
    EXPECT_EQ(outgoing->exits, 1);
    EXPECT_EQ(outDestroyed, 0);  // the transition still holds it
    EXPECT_FALSE(transition->isRunning());
    // Dropping the last reference destroys the transition, which lets go of the outgoing scene;
    // the incoming one survives because the manager now runs it.
    transition = nullptr;
    EXPECT_EQ(outDestroyed, 1);
    EXPECT_EQ(inDestroyed, 0);
}

TEST_F(TransitionSceneTest, BothScenesRunTheirTimersDuringTheTransition) {
    int inTicks = 0, outTicks = 0;
    incoming->schedule([&](float) { ++inTicks; }, "k");
    outgoing->schedule([&](float) { ++outTicks; }, "k");
    manager().replaceScene(ManualTransition::create(0.5f, incoming));
    frames(1);  // enters
    frames(10);
    EXPECT_EQ(inTicks, 10);
    // The outgoing scene also ticked in the entering frame, before the swap, so it is one ahead: 1
    // + 10 = 11 against 10.
    EXPECT_EQ(outTicks, 11);
    frames(30);
    // 41 frames have passed. The incoming timer missed only the first, giving 40, while the
    // outgoing one stopped in frame 31.
    EXPECT_EQ(inTicks, 40);
    EXPECT_EQ(outTicks, 31);  // stopped with the old scene when the transition finished
}

TEST_F(TransitionSceneTest, ListenersOfBothScenesCountAsInTheRunningSceneForCustomEvents) {
    int got = 0;
    auto* l = EventListenerCustom::create("e", [&](EventCustom*) { ++got; });
    manager().getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, incoming);
    manager().replaceScene(ManualTransition::create(0.5f, incoming));
    frames(1);
    // The manager's running scene is the transition here, not the scene that the listener belongs
    // to, yet the event has to arrive.
    manager().getEventDispatcher()->dispatchCustomEvent("e");
    EXPECT_EQ(got, 1);
}

TEST_F(TransitionSceneTest, ReplacingAnUnfinishedTransitionEndsBothScenesAndTurnsInputOn) {
    manager().replaceScene(ManualTransition::create(1.f, incoming));
    frames(10);
    RecordingScene* third = RecordingScene::create();
    // The transition has used 10 of its 61 frames, so finish() never runs; switching input back on
    // and ending both scenes must happen as it is replaced.
    manager().replaceScene(third);
    frames(1);
    EXPECT_EQ(manager().getRunningScene(), third);
    EXPECT_TRUE(manager().getEventDispatcher()->isInputEnabled());
    EXPECT_EQ(outDestroyed, 1);
    EXPECT_EQ(inDestroyed, 1);
}

TEST_F(TransitionSceneTest, TransitionStartedDuringAnotherEndsWithOnlyItsOwnSceneRunning) {
    manager().replaceScene(ManualTransition::create(0.5f, incoming));
    frames(10);
    int thirdDestroyed = 0;
    RefPtr<RecordingScene> third(RecordingScene::create(&thirdDestroyed));
    // The second transition enters in frame 11, so its 60 delay frames end in frame 71. The first
    // one's end would fall in frame 31, inside the next 30 steps.
    manager().replaceScene(ManualTransition::create(1.f, third));
    frames(30);  // the first transition's own end passes while the second one shows it
    EXPECT_NE(manager().getRunningScene(), incoming);
    EXPECT_FALSE(manager().getEventDispatcher()->isInputEnabled());
    // This reaches frame 80, past the second transition's end in frame 71.
    frames(40);
    EXPECT_EQ(manager().getRunningScene(), third.get());
    EXPECT_EQ(third->enters, 1);
    EXPECT_TRUE(manager().getEventDispatcher()->isInputEnabled());
    EXPECT_EQ(outDestroyed, 1);
    EXPECT_EQ(inDestroyed, 1);
}

TEST_F(TransitionSceneTest, SlideInFromTheRightStartsOneWidthRightAndEndsInPlace) {
    // The size is set before the slide is made because the starting offset is one visible width,
    // 1366 units for this frame.
    manager().setFrameSize(Size(1920, 1080));
    RefPtr<TransitionSlideInR> slide(TransitionSlideInR::create(0.5f, incoming));
    manager().replaceScene(slide);
    frames(1);
    EXPECT_FALSE(slide->isInSceneOnTop());
    EXPECT_NEAR(incoming->getPositionX(), 1366.f, 1e-3f);
    // Half of the 30 moving frames: a linear slide would stand at 683, an eased-out one is already
    // closer to 0.
    frames(15);
    EXPECT_GT(incoming->getPositionX(), 0.f);
    EXPECT_LT(incoming->getPositionX(), 1366.f * 0.5f);  // eased out: more than half way
    EXPECT_LT(outgoing->getPositionX(), -1366.f * 0.5f);
    frames(15);
    EXPECT_EQ(manager().getRunningScene(), incoming);
    EXPECT_EQ(incoming->getPosition(), Vec2(0, 0));
    EXPECT_TRUE(manager().getEventDispatcher()->isInputEnabled());
}

TEST_F(TransitionSceneTest, HideOutShowInPutsTheIncomingSceneOnTop) {
    RefPtr<TransitionSlideInR> slide(TransitionSlideInR::create(1.f, incoming));
    manager().replaceScene(slide);
    frames(1);
    slide->hideOutShowIn();
    EXPECT_TRUE(slide->isInSceneOnTop());
    EXPECT_TRUE(incoming->isVisible());
    EXPECT_FALSE(outgoing->isVisible());
    std::vector<Node*> order;
    slide->collectInDrawingOrder(order);
    // Stops the test before the indexing below if fewer nodes were collected. Later entries are
    // drawn on top, so the incoming scene must follow the outgoing one.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], outgoing);
    EXPECT_EQ(order[1], incoming);
    EXPECT_EQ(order.back(), slide.get());
}

}  // namespace
}  // namespace engine::test
