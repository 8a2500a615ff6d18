/*
 * Queues touches, keys and custom events at the scene manager, draws frames to deliver them, and
 * compares what the listeners wrote with the expected order. Touches are offered to listeners by
 * fixed priority and by the drawing order of their nodes; a listener that claims a touch in
 * onTouchBegan gets its later phases, and one that also swallows it hides it from those behind.
 * Further tests change listeners and nodes in the middle of a dispatch, switch input off and on,
 * and let a listener throw. Most share the fixture's journal, which grows through a test, so later
 * expectations repeat the earlier entries.
 */
#include "CoreTestSupport.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"

namespace engine::test {
namespace {

// Listeners that log "<name>:<phase>" into one journal, on nodes of a running scene.
class EventDispatcherTest : public EngineTest {
protected:
    // The base SetUp resets the manager first; the scene run afterwards is the one whose nodes
    // receive input.
    void SetUp() override {
        EngineTest::SetUp();
        scene = runScene();
    }
    EventDispatcher& dispatcher() { return *manager().getEventDispatcher(); }

    // Makes a listener that is not yet registered. Its claim is the answer it gives in
    // onTouchBegan, and swallow takes effect only together with a claim.
    EventListenerTouchOneByOne* touchListener(const std::string& name, bool claim, bool swallow) {
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(swallow);
        // The name is captured by value because the callbacks run long after this function has
        // returned; the fixture outlives them.
        l->onTouchBegan = [this, name, claim](Touch*, Event*) {
            journal.push_back(name + ":began");
            return claim;
        };
        l->onTouchMoved = [this, name](Touch*, Event*) { journal.push_back(name + ":moved"); };
        l->onTouchEnded = [this, name](Touch*, Event*) { journal.push_back(name + ":ended"); };
        l->onTouchCancelled = [this, name](Touch*, Event*) {
            journal.push_back(name + ":cancelled");
        };
        return l;
    }
    // The scene owns the node; z places it among its siblings, and a higher z is drawn later and
    // so asked earlier.
    Node* nodeOnScene(int z = 0) {
        Node* node = Node::create();
        scene->addChild(node, z);
        return node;
    }
    // Down and up are queued together and delivered in order within one frame, so a claiming
    // listener logs both began and ended.
    void tap(int id = 0, Vec2 at = Vec2(100, 100)) {
        manager().queueTouchDownAt(id, at);
        manager().queueTouchUpAt(id, at);
        frames(1);
    }

    Scene* scene = nullptr;
    std::vector<std::string> journal;
};

using Journal = std::vector<std::string>;

// The listeners are added in the order bottom, top, middle, yet asked by z: 5, 1, 0. The top one
// is set to swallow but does not claim, so the touch goes on; the middle one does both, and the
// bottom one hears nothing.
TEST_F(EventDispatcherTest, NodeDrawnOnTopIsAskedFirstAndSwallowingStopsTheRest) {
    Node* bottom = nodeOnScene(0);
    Node* top = nodeOnScene(5);
    Node* middle = nodeOnScene(1);
    dispatcher().addEventListenerWithSceneGraphPriority(touchListener("bottom", true, false),
                                                        bottom);
    dispatcher().addEventListenerWithSceneGraphPriority(touchListener("top", false, true), top);
    dispatcher().addEventListenerWithSceneGraphPriority(touchListener("middle", true, true),
                                                        middle);
    tap();
    EXPECT_EQ(journal, (Journal{"top:began", "middle:began", "middle:ended"}));
}

// All three phases arrive in one frame, and each goes to both claimers, top first, before the next
// phase begins.
TEST_F(EventDispatcherTest, ClaimWithoutSwallowingLetsLowerListenersClaimToo) {
    Node* bottom = nodeOnScene(0);
    Node* top = nodeOnScene(1);
    dispatcher().addEventListenerWithSceneGraphPriority(touchListener("bottom", true, false),
                                                        bottom);
    dispatcher().addEventListenerWithSceneGraphPriority(touchListener("top", true, false), top);
    manager().queueTouchDownAt(0, Vec2(1, 1));
    manager().queueTouchMoveAt(0, Vec2(2, 2));
    manager().queueTouchUpAt(0, Vec2(3, 3));
    frames(1);
    EXPECT_EQ(journal, (Journal{"top:began", "bottom:began", "top:moved", "bottom:moved",
                                "top:ended", "bottom:ended"}));
}

// A child with z -1 is drawn before its parent, so it is asked after it. The listeners are added
// in the reverse of the expected order, so that order of adding cannot give the right result by
// chance.
TEST_F(EventDispatcherTest, ChildOfANodeDrawnAfterItsParentGoesFirstAndNegativeZAfter) {
    Node* parent = nodeOnScene();
    Node* above = Node::create();
    Node* below = Node::create();
    parent->addChild(above, 1);
    parent->addChild(below, -1);
    dispatcher().addEventListenerWithSceneGraphPriority(touchListener("below", false, false),
                                                        below);
    dispatcher().addEventListenerWithSceneGraphPriority(touchListener("parent", false, false),
                                                        parent);
    dispatcher().addEventListenerWithSceneGraphPriority(touchListener("above", false, false),
                                                        above);
    tap();
    EXPECT_EQ(journal, (Journal{"above:began", "parent:began", "below:began"}));
}

// Scene graph listeners take the place of priority 0: -5 and -1 come before them, 1 and 2 after.
// The two listeners of equal priority 1 keep the order in which they were added.
TEST_F(EventDispatcherTest, FixedPrioritiesGoAroundTheSceneGraphLowerFirst) {
    Node* node = nodeOnScene();
    dispatcher().addEventListenerWithFixedPriority(touchListener("plus2", false, false), 2);
    dispatcher().addEventListenerWithSceneGraphPriority(touchListener("scene", false, false), node);
    dispatcher().addEventListenerWithFixedPriority(touchListener("minus1", false, false), -1);
    dispatcher().addEventListenerWithFixedPriority(touchListener("plus1", false, false), 1);
    dispatcher().addEventListenerWithFixedPriority(touchListener("minus5", false, false), -5);
    dispatcher().addEventListenerWithFixedPriority(touchListener("plus1b", false, false), 1);
    tap();
    EXPECT_EQ(journal, (Journal{"minus5:began", "minus1:began", "scene:began", "plus1:began",
                                "plus1b:began", "plus2:began"}));
}

// The scene listener would claim the touch too, but the negative priority puts the other one
// ahead, and its swallowing covers the whole scene graph.
TEST_F(EventDispatcherTest, SwallowingFixedListenerHidesTheTouchFromTheSceneGraph) {
    Node* node = nodeOnScene();
    dispatcher().addEventListenerWithSceneGraphPriority(touchListener("scene", true, true), node);
    dispatcher().addEventListenerWithFixedPriority(touchListener("front", true, true), -1);
    tap();
    EXPECT_EQ(journal, (Journal{"front:began", "front:ended"}));
}

TEST_F(EventDispatcherTest, ListenerOfANodeOutsideTheRunningSceneGetsNothing) {
    // The node has no parent to own it, so the test keeps the reference until it joins the scene
    // further down.
    RefPtr<Node> detached(Node::create());
    Scene* other = Scene::create();
    Node* inOtherScene = Node::create();
    other->addChild(inOtherScene);
    dispatcher().addEventListenerWithSceneGraphPriority(touchListener("detached", true, false),
                                                        detached);
    dispatcher().addEventListenerWithSceneGraphPriority(touchListener("other", true, false),
                                                        inOtherScene);
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [this](KeyCode, Event*) { journal.push_back("key"); };
    dispatcher().addEventListenerWithSceneGraphPriority(keys, detached);
    tap();
    manager().queueKey(KeyCode::Back, false);
    frames(1);
    EXPECT_TRUE(journal.empty());
    // Joining the running scene is enough to make the listener active; it is not registered again.
    // The listener in the other scene stays silent.
    scene->addChild(detached);
    tap();
    EXPECT_EQ(journal, (Journal{"detached:began", "detached:ended"}));
}

// Visibility plays no part in delivery. Code that hides a node and wants it to ignore touches has
// to disable the listener or refuse the touch in onTouchBegan.
TEST_F(EventDispatcherTest, InvisibleNodeStillReceives) {
    Node* node = nodeOnScene();
    node->setVisible(false);
    dispatcher().addEventListenerWithSceneGraphPriority(touchListener("hidden", true, false), node);
    tap();
    EXPECT_EQ(journal, (Journal{"hidden:began", "hidden:ended"}));
}

// Both are asked when the touch goes down, but a refuses and is left out of the move and the end
// of that touch.
TEST_F(EventDispatcherTest, MovesAndEndsGoOnlyToTheClaimer) {
    Node* a = nodeOnScene(1);
    Node* b = nodeOnScene(0);
    dispatcher().addEventListenerWithSceneGraphPriority(touchListener("a", false, false), a);
    dispatcher().addEventListenerWithSceneGraphPriority(touchListener("b", true, false), b);
    manager().queueTouchDownAt(3, Vec2(1, 1));
    manager().queueTouchMoveAt(3, Vec2(2, 1));
    manager().queueTouchUpAt(3, Vec2(3, 1));
    frames(1);
    EXPECT_EQ(journal, (Journal{"a:began", "b:began", "b:moved", "b:ended"}));
}

TEST_F(EventDispatcherTest, AllAtOnceListenersGetTheTouchesNotSwallowed) {
    Node* node = nodeOnScene();
    auto* swallower = EventListenerTouchOneByOne::create();
    swallower->setSwallowTouches(true);
    // Claims finger 1 only, so finger 2 is left for the listener that takes all touches at once.
    swallower->onTouchBegan = [](Touch* t, Event*) { return t->getId() == 1; };
    dispatcher().addEventListenerWithSceneGraphPriority(swallower, node);
    std::vector<int> seen;
    auto* all = EventListenerTouchAllAtOnce::create();
    all->onTouchesBegan = [&](const std::vector<Touch*>& touches, Event*) {
        for (Touch* t : touches) seen.push_back(t->getId());
    };
    all->onTouchesEnded = [&](const std::vector<Touch*>& touches, Event*) {
        // Ended touches are noted as negative ids so that one list shows both phases: 2 for the
        // start, -2 for the end, and nothing for finger 1.
        for (Touch* t : touches) seen.push_back(-t->getId());
    };
    dispatcher().addEventListenerWithFixedPriority(all, 1);
    manager().queueTouchDownAt(1, Vec2(1, 1));
    manager().queueTouchDownAt(2, Vec2(2, 2));
    manager().queueTouchUpAt(1, Vec2(1, 1));
    manager().queueTouchUpAt(2, Vec2(2, 2));
    frames(1);
    EXPECT_EQ(seen, (std::vector<int>{2, -2}));
    EXPECT_TRUE(swallower->getClaimedTouches().empty());
}

TEST_F(EventDispatcherTest, QueuedInputDeliveredBetweenFramesReachesTheListenersAtOnce) {
    // A host waiting for the next frame hands touches over as they come: the listener hears
    // the touch before any frame, and the next frame does not deliver it twice.
    Node* node = nodeOnScene();
    dispatcher().addEventListenerWithSceneGraphPriority(touchListener("n", true, false), node);
    manager().queueTouchDownAt(0, Vec2(10, 10));
    // Empties the queue without drawing a frame, so the frame that follows finds no touch to
    // deliver.
    manager().deliverQueuedInput();
    EXPECT_EQ(journal, Journal{"n:began"});
    frames(1);
    EXPECT_EQ(journal, Journal{"n:began"});
    // The claim made outside a frame still holds: the end of the touch reaches the same listener
    // through an ordinary frame.
    manager().queueTouchUpAt(0, Vec2(10, 10));
    frames(1);
    EXPECT_EQ(journal, (Journal{"n:began", "n:ended"}));
}

TEST_F(EventDispatcherTest, AllAtOnceListenerFollowsEveryFingerAButtonDidNotSwallow) {
    // Several fingers on keys, one of them on a button above the keys: the keys' listener
    // sees every phase of the other fingers, frame after frame, and nothing of that one.
    Node* keys = nodeOnScene(0);
    Node* button = nodeOnScene(1);
    auto* buttonListener = EventListenerTouchOneByOne::create();
    buttonListener->setSwallowTouches(true);
    // The claim is decided by position alone: finger 2 at x 950 belongs to the button, fingers 1
    // and 3 at 100 and 300 do not.
    buttonListener->onTouchBegan = [](Touch* t, Event*) { return t->getLocation().x > 900; };
    dispatcher().addEventListenerWithSceneGraphPriority(buttonListener, button);
    Journal seen;
    auto* all = EventListenerTouchAllAtOnce::create();
    // Builds the handler for one phase. An entry reads as phase, finger and x, so finger 1 going
    // down at 100 gives "began1@100".
    auto log = [&](const char* phase) {
        return [&seen, phase](const std::vector<Touch*>& touches, Event*) {
            for (Touch* t : touches)
                seen.push_back(std::string(phase) + std::to_string(t->getId()) + "@" +
                               std::to_string(int(t->getLocation().x)));
        };
    };
    all->onTouchesBegan = log("began");
    all->onTouchesMoved = log("moved");
    all->onTouchesEnded = log("ended");
    dispatcher().addEventListenerWithSceneGraphPriority(all, keys);

    manager().queueTouchDownAt(1, Vec2(100, 50));
    manager().queueTouchDownAt(2, Vec2(950, 50));  // on the button
    frames(1);
    // A new finger goes down while two others move. The keys get the start of 3 before the move of
    // 1, as queued, and the move of 2 stays with the button that claimed it.
    manager().queueTouchDownAt(3, Vec2(300, 50));
    manager().queueTouchMoveAt(1, Vec2(150, 50));
    manager().queueTouchMoveAt(2, Vec2(960, 50));
    frames(1);
    manager().queueTouchUpAt(2, Vec2(960, 50));
    manager().queueTouchUpAt(1, Vec2(150, 50));
    manager().queueTouchMoveAt(3, Vec2(310, 50));
    frames(1);
    manager().queueTouchUpAt(3, Vec2(310, 50));
    frames(1);
    EXPECT_EQ(seen, (Journal{"began1@100", "began3@300", "moved1@150", "ended1@150", "moved3@310",
                             "ended3@310"}));
}

// The list holds the ids in the order they were claimed and carries over from frame to frame; the
// end of finger 4 takes out that id and leaves 7.
TEST_F(EventDispatcherTest, ClaimedTouchesAreTrackedUntilTheyEnd) {
    auto* l = touchListener("l", true, false);
    dispatcher().addEventListenerWithFixedPriority(l, 1);
    manager().queueTouchDownAt(4, Vec2());
    manager().queueTouchDownAt(7, Vec2());
    frames(1);
    EXPECT_EQ(l->getClaimedTouches(), (std::vector<int>{4, 7}));
    manager().queueTouchUpAt(4, Vec2());
    frames(1);
    EXPECT_EQ(l->getClaimedTouches(), (std::vector<int>{7}));
}

TEST_F(EventDispatcherTest, ListenerRemovedDuringDispatchGetsNothingMoreAndOthersCarryOn) {
    Node* top = nodeOnScene(2);
    Node* middle = nodeOnScene(1);
    Node* bottom = nodeOnScene(0);
    // The listener is looked at after its removal, when the dispatcher need not hold it any
    // longer, so the test keeps a reference.
    RefPtr<EventListenerTouchOneByOne> victim(touchListener("middle", true, false));
    auto* remover = EventListenerTouchOneByOne::create();
    remover->onTouchBegan = [&](Touch*, Event*) {
        journal.push_back("top:began");
        // The listener removes itself while its own callback is running, and also the one due next
        // for the same touch. The touch must still reach the bottom listener, and the second tap
        // must find neither of the two.
        dispatcher().removeEventListener(remover);
        dispatcher().removeEventListener(victim);
        return false;
    };
    dispatcher().addEventListenerWithSceneGraphPriority(remover, top);
    dispatcher().addEventListenerWithSceneGraphPriority(victim, middle);
    dispatcher().addEventListenerWithSceneGraphPriority(touchListener("bottom", true, false),
                                                        bottom);
    tap();
    tap();
    EXPECT_EQ(journal, (Journal{"top:began", "bottom:began", "bottom:ended", "bottom:began",
                                "bottom:ended"}));
    EXPECT_FALSE(victim->isRegistered());
}

// The bottom node's listener is next in line for this very touch when its node goes away, so the
// dispatcher must notice the removal before it calls it.
TEST_F(EventDispatcherTest, NodeRemovedDuringDispatchStopsItsListeners) {
    Node* top = nodeOnScene(1);
    Node* bottom = nodeOnScene(0);
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch*, Event*) {
        journal.push_back("top:began");
        bottom->removeFromParent();  // with cleanup: its listeners go, it is freed
        return false;
    };
    dispatcher().addEventListenerWithSceneGraphPriority(l, top);
    dispatcher().addEventListenerWithSceneGraphPriority(touchListener("bottom", true, false),
                                                        bottom);
    tap();
    EXPECT_EQ(journal, (Journal{"top:began"}));
}

TEST_F(EventDispatcherTest, ListenerAddedDuringDispatchGetsTheNextEvent) {
    auto* late = touchListener("late", true, false);
    auto* adder = EventListenerTouchOneByOne::create();
    adder->onTouchBegan = [&](Touch*, Event*) {
        // Priority 2 comes after the adder's 1, so a dispatch that read the list live would ask
        // the new listener for the same touch. The check keeps the second tap from adding it
        // twice.
        if (!late->isRegistered()) dispatcher().addEventListenerWithFixedPriority(late, 2);
        return false;
    };
    dispatcher().addEventListenerWithFixedPriority(adder, 1);
    tap(0);
    EXPECT_TRUE(journal.empty());
    tap(1);
    EXPECT_EQ(journal, (Journal{"late:began", "late:ended"}));
}

TEST_F(EventDispatcherTest, CleanupAndDestructionRemoveTheNodesListeners) {
    Node* node = nodeOnScene();
    auto* l = touchListener("l", true, false);
    dispatcher().addEventListenerWithSceneGraphPriority(l, node);
    // The listener is asked for its state after the node has let it go, so it needs an owner here.
    RefPtr<EventListener> keep(l);
    node->cleanup();
    EXPECT_FALSE(l->isRegistered());
    {
        RefPtr<Node> doomed(Node::create());
        RefPtr<EventListener> other(touchListener("other", true, false));
        dispatcher().addEventListenerWithSceneGraphPriority(other, doomed);
        // A frame is drawn before the node is let go, because clearing doomed has to drop the last
        // reference for the destructor to remove the listener.
        frames(1);
        doomed = nullptr;
        EXPECT_FALSE(other->isRegistered());
    }
}

// Disabling leaves the listener registered with its priority, so enabling it again is enough. The
// tap made in between is lost, not delivered later.
TEST_F(EventDispatcherTest, DisabledListenerGetsNothingUntilEnabled) {
    auto* l = touchListener("l", true, false);
    dispatcher().addEventListenerWithFixedPriority(l, 1);
    l->setEnabled(false);
    tap();
    EXPECT_TRUE(journal.empty());
    l->setEnabled(true);
    tap();
    EXPECT_EQ(journal, (Journal{"l:began", "l:ended"}));
}

// Touches and keys that arrive while input is off are dropped, not held back: after input is on
// again, only the new tap and key show up. The custom event passes either way.
TEST_F(EventDispatcherTest, InputOffDropsTouchesAndKeysButNotCustomEvents) {
    dispatcher().addEventListenerWithFixedPriority(touchListener("touch", true, false), 1);
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [this](KeyCode, Event*) { journal.push_back("key"); };
    dispatcher().addEventListenerWithFixedPriority(keys, 1);
    dispatcher().addCustomEventListener("ping",
                                        [this](EventCustom*) { journal.push_back("ping"); });
    dispatcher().setInputEnabled(false);
    tap();
    manager().queueKey(KeyCode::Back, false);
    manager().queueCustomEvent("ping");
    frames(1);
    EXPECT_EQ(journal, (Journal{"ping"}));
    dispatcher().setInputEnabled(true);
    tap();
    manager().queueKey(KeyCode::Back, false);
    frames(1);
    EXPECT_EQ(journal, (Journal{"ping", "touch:began", "touch:ended", "key"}));
}

TEST_F(EventDispatcherTest, SwitchingInputOffCancelsTouchesInProgress) {
    dispatcher().addEventListenerWithFixedPriority(touchListener("l", true, false), 1);
    manager().queueTouchDownAt(0, Vec2());
    frames(1);
    // The claimer is told at once with onTouchCancelled, and the finger's later lift is not
    // reported as an end. A listener that starts something in onTouchBegan has to finish it in
    // both callbacks.
    dispatcher().setInputEnabled(false);
    manager().queueTouchUpAt(0, Vec2());
    frames(1);
    dispatcher().setInputEnabled(true);
    // A finger that went down while input was off stays ignored until it lifts.
    dispatcher().setInputEnabled(false);
    manager().queueTouchDownAt(1, Vec2());
    frames(1);
    dispatcher().setInputEnabled(true);
    // Input is on again, but the start of this finger was dropped and so nobody claimed it; its
    // move and lift have no receiver.
    manager().queueTouchMoveAt(1, Vec2(5, 5));
    manager().queueTouchUpAt(1, Vec2(5, 5));
    frames(1);
    EXPECT_EQ(journal, (Journal{"l:began", "l:cancelled"}));
}

TEST_F(EventDispatcherTest, KeyboardListenersGetPressAndReleaseWithTheKeyCode) {
    std::vector<std::string> keys;
    auto* l = EventListenerKeyboard::create();
    l->onKeyPressed = [&](KeyCode code, Event*) {
        keys.push_back("down" + std::to_string(int(code)));
    };
    l->onKeyReleased = [&](KeyCode code, Event*) {
        keys.push_back("up" + std::to_string(int(code)));
    };
    // The scene itself can be the node of a listener. The last key is released without having been
    // pressed, and its release is delivered all the same.
    dispatcher().addEventListenerWithSceneGraphPriority(l, scene);
    manager().queueKey(KeyCode::Back, true);
    manager().queueKey(KeyCode::Back, false);
    manager().queueKey(KeyCode::Space, false);
    frames(1);
    EXPECT_EQ(keys, (std::vector<std::string>{"down8", "up8", "up32"}));
}

// The direct dispatch calls the listener before it returns, the queued one waits for the frame,
// which gives 42 twice. The payload is read inside the listener, so it has to live until that
// frame; the -1 would show an event reaching a listener of another name.
TEST_F(EventDispatcherTest, CustomEventsReachListenersOfTheirNameWithUserData) {
    int payload = 42;
    std::vector<int> got;
    dispatcher().addCustomEventListener(
        "score", [&](EventCustom* e) { got.push_back(*static_cast<int*>(e->getUserData())); });
    dispatcher().addCustomEventListener("other", [&](EventCustom*) { got.push_back(-1); });
    dispatcher().dispatchCustomEvent("score", &payload);
    manager().queueCustomEvent("score", &payload);
    frames(1);
    EXPECT_EQ(got, (std::vector<int>{42, 42}));
    dispatcher().removeCustomEventListeners("score");
    dispatcher().dispatchCustomEvent("score", &payload);
    EXPECT_EQ(got.size(), 2u);
}

TEST_F(EventDispatcherTest, ListenerThatThrowsLeavesTheDispatcherWorking) {
    dispatcher().addCustomEventListener("bad",
                                        [](EventCustom*) { throw std::runtime_error("bad"); });
    // The exception passes through the dispatcher to the caller. Listeners added during a dispatch
    // wait for the next event, so a dispatcher that still counted itself as busy after the throw
    // could hold back the one added below.
    EXPECT_THROW(dispatcher().dispatchCustomEvent("bad"), std::runtime_error);
    int got = 0;
    dispatcher().addCustomEventListener("good", [&](EventCustom*) { ++got; });
    dispatcher().dispatchCustomEvent("good");
    EXPECT_EQ(got, 1);
}

}  // namespace
}  // namespace engine::test
