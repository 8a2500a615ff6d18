/*
 * Runs actions on one node of the running scene and checks the node's values after counted frames
 * of 1/60 s, so a duration of 0.5 s means 30 calls of drawFrame. Timing is the main subject: an
 * action must end in the exact frame its duration names, pass leftover time on, and lose no frame
 * when it repeats or starts another. Later tests stop actions or remove nodes from inside a
 * running action and watch who keeps the objects alive. One test bypasses the manager and steps a
 * sequence by hand.
 */
#include "CoreTestSupport.h"

#include <functional>
#include <vector>

#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/actions/ActionManager.h"

namespace engine::test {
namespace {

// Actions on a node in the running scene, stepped frame by frame.
class ActionTest : public EngineTest {
protected:
    // The base SetUp resets the manager, so it has to run before the scene is made. The scene owns
    // the node; the fixture keeps a plain pointer.
    void SetUp() override {
        EngineTest::SetUp();
        node = Node::create();
        runScene()->addChild(node);
    }
    void step(int count) {
        for (int i = 0; i < count; ++i) {
            // Counted before the frame is drawn, so a callback that runs inside the first frame
            // reads 1, not 0.
            ++frame;
            manager().drawFrame(kFrame);
        }
    }
    Node* node = nullptr;
    int frame = 0;
};

// Half a second is 30 frames: after 15 of them half of (30, -60) is added to (10, 10), giving (25,
// -20). Frame 29 must leave the action running and frame 30 must end it.
TEST_F(ActionTest, MoveByEndsExactlyAtItsDurationInFrames) {
    node->setPosition(10, 10);
    Action* move = node->runAction(MoveBy::create(0.5f, Vec2(30, -60)));
    // The action's target is read after the action has ended, so the test holds a reference of its
    // own.
    RefPtr<Action> keep(move);
    step(15);
    EXPECT_NEAR(node->getPositionX(), 25.f, 1e-3f);
    EXPECT_NEAR(node->getPositionY(), -20.f, 1e-3f);
    step(14);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    step(1);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_NEAR(node->getPositionX(), 40.f, 1e-3f);
    EXPECT_NEAR(node->getPositionY(), -50.f, 1e-3f);
    EXPECT_EQ(move->getTarget(), nullptr);  // stopped when done
}

// At frame 30 the long move has added half of its 100 to x while the short one has finished its 40
// in y; neither overwrites the other's share.
TEST_F(ActionTest, SimultaneousMoveBysAddUp) {
    node->runAction(MoveBy::create(1.f, Vec2(100, 0)));
    node->runAction(MoveBy::create(0.5f, Vec2(0, 40)));
    step(30);
    EXPECT_NEAR(node->getPositionX(), 50.f, 1e-3f);
    EXPECT_NEAR(node->getPositionY(), 40.f, 1e-3f);
    step(30);
    EXPECT_NEAR(node->getPositionX(), 100.f, 1e-3f);
    EXPECT_NEAR(node->getPositionY(), 40.f, 1e-3f);
}

// The node stands at 30 when it is pushed to 1030, and the second half of the move adds the other
// 30. A move that wrote positions counted from its start would end at 60.
TEST_F(ActionTest, MoveByAddsToMovesMadeByOtherCodeMeanwhile) {
    node->runAction(MoveBy::create(1.f, Vec2(60, 0)));
    step(30);
    node->setPositionX(node->getPositionX() + 1000.f);
    step(30);
    EXPECT_NEAR(node->getPositionX(), 1060.f, 1e-3f);
}

TEST_F(ActionTest, MoveToReachesItsPositionFromWhereItStarts) {
    node->setPosition(100, 100);
    node->runAction(MoveTo::create(0.25f, Vec2(0, 200)));
    step(15);
    EXPECT_NEAR(node->getPositionX(), 0.f, 1e-3f);
    EXPECT_NEAR(node->getPositionY(), 200.f, 1e-3f);
}

TEST_F(ActionTest, SequenceOfThreeHalfSecondStepsFinishesExactlyAtFrame90) {
    std::vector<int> stepEnds;
    // Each callback notes the frame it ran in. The result 30, 60, 90 shows that it runs in the
    // very frame the move before it ends, and that 90 additions of 1/60 s do not slip by a frame.
    auto mark = [&] { stepEnds.push_back(frame); };
    node->runAction(Sequence::create({MoveBy::create(0.5f, Vec2(10, 0)), CallFunc::create(mark),
                                      MoveBy::create(0.5f, Vec2(10, 0)), CallFunc::create(mark),
                                      MoveBy::create(0.5f, Vec2(10, 0)), CallFunc::create(mark)}));
    step(89);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    EXPECT_LT(node->getPositionX(), 30.f - 1e-3f);
    step(1);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_NEAR(node->getPositionX(), 30.f, 1e-3f);
    EXPECT_EQ(stepEnds, (std::vector<int>{30, 60, 90}));
}

TEST_F(ActionTest, SequenceHandsLeftoverTimeToTheNextStep) {
    RefPtr<Sequence> sequence(
        Sequence::create({MoveBy::create(0.1f, Vec2(10, 0)), MoveBy::create(0.2f, Vec2(0, 20))}));
    // No manager is involved here, so the test starts the sequence on its target itself before the
    // first step, and the RefPtr keeps it alive.
    sequence->startWithTarget(node);
    sequence->step(0.2f);  // 0.1 s of the first step, 0.1 s of the second
    EXPECT_NEAR(node->getPositionX(), 10.f, 1e-3f);
    EXPECT_NEAR(node->getPositionY(), 10.f, 1e-3f);
    EXPECT_FALSE(sequence->isDone());
    sequence->step(0.1f);
    EXPECT_TRUE(sequence->isDone());
    EXPECT_NEAR(node->getPositionY(), 20.f, 1e-3f);
}

// The first callback, Hide and the second callback all happen in frame 1, and the delay begins to
// count in that frame too. Its 0.1 s is 6 frames, so Show and the last callback fall in frame 6,
// not 7.
TEST_F(ActionTest, InstantActionsInASequenceTakeNoFrameOfTheirOwn) {
    std::vector<int> calls;
    node->runAction(Sequence::create(
        {CallFunc::create([&] { calls.push_back(frame); }), Hide::create(),
         CallFunc::create([&] { calls.push_back(frame); }), DelayTime::create(0.1f), Show::create(),
         CallFunc::create([&] { calls.push_back(frame); })}));
    step(1);
    EXPECT_FALSE(node->isVisible());
    step(5);
    EXPECT_TRUE(node->isVisible());
    EXPECT_EQ(calls, (std::vector<int>{1, 1, 6}));
}

TEST_F(ActionTest, RepeatForeverRestartsAndNeverEnds) {
    std::vector<int> calls;
    node->runAction(RepeatForever::create(Sequence::create(
        {RotateBy::create(0.5f, 90.f), CallFunc::create([&] { calls.push_back(frame); })})));
    // 75 frames are 1.25 s, or two and a half rounds of 90 degrees: 225. After 600 frames exactly
    // 20 rounds of 30 frames have ended, so no time is lost between rounds.
    step(75);
    EXPECT_NEAR(node->getRotation(), 225.f, 1e-2f);
    step(525);
    EXPECT_EQ(calls.size(), 20u);
    EXPECT_EQ(calls.front(), 30);
    EXPECT_EQ(calls.back(), 600);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
}

// A round without duration uses up no time, so repeating until the frame's time is spent would not
// end; one round per frame is the limit.
TEST_F(ActionTest, RepeatForeverOfAnInstantRoundRunsOncePerFrame) {
    int calls = 0;
    node->runAction(RepeatForever::create(Sequence::create({CallFunc::create([&] { ++calls; })})));
    step(3);
    EXPECT_EQ(calls, 3);
}

TEST_F(ActionTest, SpawnRunsTogetherAndLastsAsLongAsTheLongest) {
    RefPtr<Action> spawn(node->runAction(
        Spawn::create({MoveBy::create(0.5f, Vec2(50, 0)), ScaleTo::create(1.f, 3.f)})));
    // The spawn lasts max(0.5, 1) s and counts as one running action, even after its shorter
    // member has finished at frame 30.
    EXPECT_FLOAT_EQ(static_cast<Spawn*>(spawn.get())->getDuration(), 1.f);
    step(30);
    EXPECT_NEAR(node->getPositionX(), 50.f, 1e-3f);
    EXPECT_NEAR(node->getScale(), 2.f, 1e-3f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    step(30);
    EXPECT_NEAR(node->getScale(), 3.f, 1e-3f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, TimedActionsReachTheirEndValues) {
    node->setScale(2.f);
    node->setRotation(350.f);
    node->setOpacity(200);
    node->runAction(Sequence::create(
        {ScaleTo::create(0.1f, 3.f, 1.f), RotateTo::create(0.1f, 10.f), FadeOut::create(0.1f)}));
    step(6);
    EXPECT_NEAR(node->getScaleX(), 3.f, 1e-4f);
    EXPECT_NEAR(node->getScaleY(), 1.f, 1e-4f);
    step(3);
    // RotateTo turns the short way: 20 degrees forward, not 340 back.
    EXPECT_NEAR(node->getRotation(), 360.f, 1e-2f);
    // The end angle is 350 + 20 = 370 and is not wrapped to 10; code that compares rotations has
    // to allow for that.
    step(3);
    EXPECT_EQ(node->getRotation(), 370.f);
    step(6);
    EXPECT_EQ(node->getOpacity(), 0);
    node->runAction(Sequence::create({FadeTo::create(0.1f, 100), FadeIn::create(0.1f)}));
    step(6);
    EXPECT_EQ(node->getOpacity(), 100);
    step(6);
    EXPECT_EQ(node->getOpacity(), 255);
}

// From 10 to 300 is 290 degrees forward, more than half a turn, so the turn goes 70 back: 10 - 35
// = -25 half way, then -60.
TEST_F(ActionTest, RotateToTurnsTheShortWayBackwardsToo) {
    node->setRotation(10.f);
    node->runAction(RotateTo::create(0.5f, 300.f));
    step(15);
    EXPECT_NEAR(node->getRotation(), -25.f, 1e-3f);
    step(15);
    EXPECT_NEAR(node->getRotation(), -60.f, 1e-3f);  // 300 is 70 degrees back from 10
}

TEST_F(ActionTest, RemoveSelfInASequenceRemovesTheNodeSafely) {
    int destroyed = 0;
    // A RecordingScene serves as an ordinary child here because it counts its own destruction.
    RecordingScene* child = RecordingScene::create(&destroyed);
    node->addChild(child);
    bool after = false;
    child->runAction(Sequence::create(
        {DelayTime::create(0.1f), RemoveSelf::create(), CallFunc::create([&] { after = true; })}));
    step(6);
    EXPECT_EQ(node->getChildrenCount(), 0u);
    EXPECT_FALSE(after);  // removal with cleanup stopped the rest of the sequence
    step(1);
    EXPECT_EQ(destroyed, 1);
}

// The move was added first and so takes its 30th step before the callback stops everything: x
// stays at 50. The sequence is stopped while it is running, and its last move must not begin, so y
// is exactly 0.
TEST_F(ActionTest, StoppingAllActionsFromInsideAnActionIsSafe) {
    node->runAction(MoveBy::create(1.f, Vec2(100, 0)));
    node->runAction(Sequence::create({DelayTime::create(0.5f),
                                      CallFunc::create([&] { node->stopAllActions(); }),
                                      MoveBy::create(1.f, Vec2(0, 100))}));
    step(60);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_NEAR(node->getPositionX(), 50.f, 1e-3f);
    EXPECT_EQ(node->getPositionY(), 0.f);
}

TEST_F(ActionTest, ActionsAreFoundAndStoppedByTag) {
    Action* a = MoveBy::create(1.f, Vec2(10, 0));
    a->setTag(4);
    node->runAction(a);
    node->runAction(MoveBy::create(1.f, Vec2(0, 10)));
    EXPECT_EQ(node->getActionByTag(4), a);
    EXPECT_EQ(node->getActionByTag(5), nullptr);
    // Stopped before a frame is drawn, so x stays exactly 0 while the untagged move runs to its
    // end.
    node->stopActionByTag(4);
    EXPECT_EQ(node->getActionByTag(4), nullptr);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    step(60);
    EXPECT_EQ(node->getPositionX(), 0.f);
    EXPECT_NEAR(node->getPositionY(), 10.f, 1e-3f);
}

// The new move is not stepped in frame 1, so it needs 30 frames more and ends in frame 31.
TEST_F(ActionTest, ActionStartedDuringTheActionUpdateBeginsInTheNextFrame) {
    Node* other = Node::create();
    node->getParent()->addChild(other);
    node->runAction(CallFunc::create([&] { other->runAction(MoveBy::create(0.5f, Vec2(30, 0))); }));
    step(1);
    EXPECT_EQ(other->getPositionX(), 0.f);
    step(30);
    EXPECT_NEAR(other->getPositionX(), 30.f, 1e-3f);
    EXPECT_EQ(other->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, PulseWhoseLastStepStartsTheNextPulseOnTheSameNodeRunsBackToBack) {
    // A pulse (grow, shrink back, then start again while asked to), as a horn that keeps
    // pulsing while notes sound: the pulse started by the last step is first stepped in the
    // next frame, so the pulses follow each other without a lost frame.
    int pulses = 0;
    bool keepGoing = true;
    // The function is named by the callback it creates and captures it by reference, so it must
    // outlive the actions it starts.
    std::function<void()> pulse = [&] {
        if (!keepGoing) return;
        ++pulses;
        node->runAction(Sequence::create({EaseOut::create(ScaleTo::create(0.25f, 1.5f), 0.5f),
                                          EaseIn::create(ScaleTo::create(0.25f, 1.f), 0.5f),
                                          CallFunc::create([&] { pulse(); })}));
    };
    pulse();
    step(15);
    EXPECT_NEAR(node->getScaleX(), 1.5f, 1e-4f) << "top of the first pulse";
    step(15);
    EXPECT_NEAR(node->getScaleX(), 1.f, 1e-4f);
    EXPECT_EQ(pulses, 2) << "the next pulse started as the first ended";
    step(15);
    EXPECT_NEAR(node->getScaleX(), 1.5f, 1e-4f) << "no frame lost between the pulses";
    // Cleared at the top of the second pulse. That pulse still shrinks back, and its last step
    // then calls pulse(), which returns without starting a third.
    keepGoing = false;
    step(15);
    EXPECT_NEAR(node->getScaleX(), 1.f, 1e-4f);
    step(10);
    EXPECT_EQ(pulses, 2);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u) << "the pulse ends when no longer asked";
}

TEST_F(ActionTest, WiggleForeverThenStoppedAndTurnedBackEndsUpright) {
    node->runAction(RepeatForever::create(
        Sequence::create({EaseInOut::create(RotateTo::create(0.2f, 8.f), 1.f),
                          EaseInOut::create(RotateTo::create(0.2f, -8.f), 1.f)})));
    step(12);
    EXPECT_NEAR(node->getRotation(), 8.f, 1e-3f);
    step(12);
    EXPECT_NEAR(node->getRotation(), -8.f, 1e-3f);
    step(12 * 5 + 6);  // two rounds and three quarters later: half way down again
    EXPECT_NEAR(node->getRotation(), 0.f, 1e-3f);
    step(6);
    EXPECT_NEAR(node->getRotation(), -8.f, 1e-3f);
    // Stopping leaves the node at the angle it had, here -8, so a turn of its own brings it back
    // to 0.
    node->stopAllActions();
    node->runAction(EaseInOut::create(RotateTo::create(0.2f, 0.f), 1.f));
    step(12);
    EXPECT_NEAR(node->getRotation(), 0.f, 1e-4f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, ManagerRetainsTheActionAndTargetWhileItRuns) {
    int destroyed = 0;
    RecordingScene* target = RecordingScene::create(&destroyed);
    node->addChild(target);
    target->runAction(MoveBy::create(0.2f, Vec2(1, 0)));
    // The raw pointer stays usable after this line because the action still holds the node.
    // Dropping the action releases the last reference, and the node is destroyed at once.
    node->removeChild(target, false);  // off the scene: paused, still owned by its action
    step(2);
    EXPECT_EQ(destroyed, 0);
    manager().getActionManager()->removeAllActionsFromTarget(target);
    EXPECT_EQ(destroyed, 1);
}

// This ease is symmetric about the middle, so half the time gives half the way whatever the rate.
TEST_F(ActionTest, EasedMoveEndsAtItsTarget) {
    node->runAction(EaseInOut::create(MoveBy::create(0.5f, Vec2(100, 0)), 3.f));
    step(15);
    EXPECT_NEAR(node->getPositionX(), 50.f, 1e-3f);
    step(15);
    EXPECT_NEAR(node->getPositionX(), 100.f, 1e-3f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// The callback sits at the very end of the sequence, so it runs only if the eased time reaches the
// full duration.
TEST_F(ActionTest, EasedSequenceRunsItsStepsToTheEnd) {
    bool called = false;
    node->runAction(EaseIn::create(Sequence::create({MoveBy::create(0.5f, Vec2(10, 0)),
                                                     CallFunc::create([&] { called = true; })}),
                                   2.f));
    step(30);
    EXPECT_TRUE(called);
    EXPECT_NEAR(node->getPositionX(), 10.f, 1e-3f);
}

}  // namespace
}  // namespace engine::test
