/*
 * Checks how nodes order and own their children, compute their transforms, pass on colour, and
 * carry timers, actions and listeners in and out of the running scene. Time advances by drawn
 * frames of 1/60 s, so 30 frames are half a second, and the expected positions and call counts
 * follow from that. A new node is held only by a pool that a frame drains, so a test that needs a
 * node to survive frames outside a scene keeps it in a RefPtr. Drawing order is read from a list
 * that the visited nodes fill.
 */
#include "CoreTestSupport.h"

#include <string>
#include <vector>

#include "engine/actions/ActionInterval.h"
#include "engine/base/Scheduler.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/scene/Node.h"

// The core only forward-declares the renderer; drawing order is checked with a stand-in.
namespace engine {
// Completes the type engine::Renderer for this test program. Linking another definition of the
// same class into it would break the one-definition rule.
class Renderer {
public:
    std::vector<std::string> drawn;
};
}  // namespace engine

namespace engine::test {
namespace {

using NodeTest = EngineTest;

// A node that records the order of draw calls by name.
class DrawNodeStub : public Node {
public:
    static DrawNodeStub* create(const std::string& name) {
        auto* node = engine::create<DrawNodeStub>();
        node->setName(name);
        return node;
    }
    // visit calls this with the node's transform already combined with those above it; only the
    // latest one is kept.
    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override {
        renderer.drawn.push_back(getName());
        lastNodeToWorld = nodeToWorld;
    }
    AffineTransform lastNodeToWorld;
};

Node* named(const std::string& name) {
    Node* node = Node::create();
    node->setName(name);
    return node;
}

std::vector<std::string> names(const std::vector<Node*>& nodes) {
    std::vector<std::string> out;
    for (const Node* n : nodes) out.push_back(n->getName());
    return out;
}

// a and c share z 1 and stay in the order they were added, so sorting by z has to be stable.
TEST_F(NodeTest, ChildrenAreOrderedByZThenOrderOfAdding) {
    Node* parent = Node::create();
    parent->addChild(named("a"), 1);
    parent->addChild(named("b"), -1);
    parent->addChild(named("c"), 1);
    parent->addChild(named("d"), 0);
    EXPECT_EQ(names(parent->getChildren()), (std::vector<std::string>{"b", "d", "a", "c"}));
}

TEST_F(NodeTest, ReorderedChildDrawsAfterChildrenOfTheSameZ) {
    Node* parent = Node::create();
    Node* a = named("a");
    parent->addChild(a, 1);
    parent->addChild(named("b"), 1);
    parent->addChild(named("c"), 2);
    // The z is unchanged, yet the call has an effect: a goes behind b, its equal, and stays before
    // c with z 2.
    parent->reorderChild(a, 1);
    EXPECT_EQ(names(parent->getChildren()), (std::vector<std::string>{"b", "a", "c"}));
    // Setting z on the child also moves it within its parent's list, past c.
    a->setLocalZOrder(3);
    EXPECT_EQ(names(parent->getChildren()), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(a->getLocalZOrder(), 3);
}

// getChildByName looks at direct children only, so root misses the grandchild that
// findDescendantByName finds. The third argument of addChild is a tag or a name, depending on its
// type.
TEST_F(NodeTest, ChildrenAreFoundByTagAndName) {
    Node* root = Node::create();
    Node* child = Node::create();
    root->addChild(child, 0, 7);
    Node* grandchild = Node::create();
    child->addChild(grandchild, 0, "deep");
    EXPECT_EQ(root->getChildByTag(7), child);
    EXPECT_EQ(child->getChildByName("deep"), grandchild);
    EXPECT_EQ(root->getChildByName("deep"), nullptr);
    EXPECT_EQ(root->findDescendantByName("deep"), grandchild);
    EXPECT_EQ(root->getChildByTag(8), nullptr);
}

TEST_F(NodeTest, ParentRetainsItsChildrenAndReleasesThemOnRemoval) {
    int destroyed = 0;
    RefPtr<Node> parent(Node::create());
    // Used here as a node that counts its destruction; it is never run as a scene.
    RecordingScene* child = RecordingScene::create(&destroyed);
    parent->addChild(child);
    // Drains the pool, so the parent is left as the only owner. Without this frame the pool would
    // still hold the child after removeChild, and destroyed would stay 0.
    frames(1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(child->getParent(), parent.get());
    parent->removeChild(child);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
}

TEST_F(NodeTest, DestroyingAParentReleasesTheChildren) {
    int destroyed = 0;
    RefPtr<Node> parent(Node::create());
    parent->addChild(RecordingScene::create(&destroyed));
    parent->addChild(RecordingScene::create(&destroyed));
    frames(1);
    // This was the last reference to the parent, and the frame above left the children with no
    // other owner, so all three go here.
    parent = nullptr;
    EXPECT_EQ(destroyed, 2);
}

// position is where the anchor point lands in the parent's space. The anchor is a fraction of the
// size, and rotation is in degrees, clockwise.
struct BoxCase {
    // Also becomes the name of the generated test, so it has to be unique and free of spaces.
    const char* name;
    Vec2 position, anchor;
    Size size;
    float scaleX, scaleY, rotation;
    Rect expected;
};

class BoundingBoxTest : public EngineTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BoundingBoxTest, IsTheAxisAlignedBoxInTheParentSpace) {
    const BoxCase& c = GetParam();
    Node* node = Node::create();
    node->setContentSize(c.size);
    node->setPosition(c.position);
    node->setAnchorPoint(c.anchor);
    node->setScale(c.scaleX, c.scaleY);
    node->setRotation(c.rotation);
    const Rect box = node->getBoundingBox();
    EXPECT_NEAR(box.getMinX(), c.expected.getMinX(), 1e-3f);
    EXPECT_NEAR(box.getMinY(), c.expected.getMinY(), 1e-3f);
    EXPECT_NEAR(box.size.width, c.expected.size.width, 1e-3f);
    EXPECT_NEAR(box.size.height, c.expected.size.height, 1e-3f);
}

// In "scaled", 40 × 20 grows to 80 × 60 around its centre at (100, 100), so the box starts at (60,
// 70). In "mirrored", the width runs from 0 to -10, and the box is still given with a positive
// width, starting at -10. In "scaledAndTurned", the anchor is the lower-right corner: before the
// turn the box covers x 10 to 50 and y 50 to 60, and the half turn about (50, 50) takes it to x 50
// to 90 and y 40 to 50.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoundingBoxTest,
    ::testing::Values(
        BoxCase{"plain", {10, 20}, {0, 0}, {100, 50}, 1, 1, 0, {10, 20, 100, 50}},
        BoxCase{"centreAnchor", {100, 100}, {0.5f, 0.5f}, {40, 20}, 1, 1, 0, {80, 90, 40, 20}},
        BoxCase{"scaled", {100, 100}, {0.5f, 0.5f}, {40, 20}, 2, 3, 0, {60, 70, 80, 60}},
        BoxCase{"mirrored", {0, 0}, {0, 0}, {10, 10}, -1, 1, 0, {-10, 0, 10, 10}},
        // Clockwise quarter turn about the anchor: the wide box stands up.
        BoxCase{"quarterTurn", {100, 100}, {0.5f, 0.5f}, {40, 20}, 1, 1, 90, {90, 80, 20, 40}},
        // A 10 × 10 square turned 45° about its lower-left corner: a diamond below and right.
        BoxCase{"diagonal",
                {0, 0},
                {0, 0},
                {10, 10},
                1,
                1,
                45,
                {0, -7.0710678f, 14.142136f, 14.142136f}},
        BoxCase{"scaledAndTurned", {50, 50}, {1, 0}, {20, 10}, 2, 1, 180, {50, 40, 40, 10}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(NodeTest, RotationIsClockwise) {
    Node* node = Node::create();
    node->setRotation(90.f);
    // A turn the other way would give (0, 1), so the sign of y decides the test.
    const Vec2 p = node->getNodeToParentTransform().apply(Vec2(1, 0));
    EXPECT_NEAR(p.x, 0.f, 1e-5f);
    EXPECT_NEAR(p.y, -1.f, 1e-5f);
}

TEST_F(NodeTest, NodeAndWorldConversionsRoundTripThroughNestedTransforms) {
    Node* root = Node::create();
    root->setPosition(30, -12);
    root->setScale(1.5f);
    Node* middle = Node::create();
    middle->setContentSize(Size(200, 100));
    middle->setAnchorPoint(Vec2(0.5f, 0.5f));
    middle->setPosition(400, 300);
    middle->setRotation(33.f);
    middle->setScale(0.7f, 1.9f);
    root->addChild(middle);
    Node* leaf = Node::create();
    leaf->setContentSize(Size(10, 10));
    leaf->setAnchorPoint(Vec2(1, 0));
    leaf->setPosition(20, 40);
    leaf->setRotation(-120.f);
    middle->addChild(leaf);

    // Unequal scales combined with rotations make the order of multiplication matter. Both
    // conversions could still share an error and cancel it out, which is why the next test
    // compares with fixed positions. The tolerance is wide because rounding adds up over three
    // levels and coordinates of up to 901.
    for (const Vec2 world : {Vec2(0, 0), Vec2(512, 384), Vec2(-77.5f, 901.f)}) {
        const Vec2 back = leaf->convertToWorldSpace(leaf->convertToNodeSpace(world));
        EXPECT_NEAR(back.x, world.x, 1e-2f);
        EXPECT_NEAR(back.y, world.y, 1e-2f);
        const Vec2 backAR = leaf->convertToWorldSpaceAR(leaf->convertToNodeSpaceAR(world));
        EXPECT_NEAR(backAR.x, world.x, 1e-2f);
        EXPECT_NEAR(backAR.y, world.y, 1e-2f);
    }
}

TEST_F(NodeTest, WorldPositionOfAChildFollowsTheParents) {
    Node* parent = Node::create();
    parent->setPosition(100, 50);
    parent->setScale(2.f);
    Node* child = Node::create();
    child->setPosition(10, 5);
    parent->addChild(child);
    // The parent's scale applies to the child's position: 100 + 2 × 10 = 120 and 50 + 2 × 5 = 60.
    EXPECT_EQ(child->convertToWorldSpace(Vec2()), Vec2(120, 60));
    EXPECT_EQ(parent->convertToNodeSpace(Vec2(120, 60)), Vec2(10, 5));
    // Relative to the anchor point.
    parent->setContentSize(Size(40, 20));
    parent->setAnchorPoint(Vec2(0.5f, 0.5f));
    // The anchor point sits at the parent's position, so that point is zero relative to it.
    // Measured from the lower-left corner it would be (20, 10).
    EXPECT_EQ(parent->convertToNodeSpaceAR(Vec2(100, 50)), Vec2(0, 0));
}

TEST_F(NodeTest, OpacityAndColourCascadeOnlyWhenTheParentCascades) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    parent->setOpacity(128);
    parent->setColor(Color3B{255, 0, 128});
    // The child keeps full opacity and white, so whatever the parent passes on shows up unchanged.
    child->setOpacity(255);
    EXPECT_EQ(child->getDisplayedOpacity(), 255);
    EXPECT_EQ(child->getDisplayedColor(), Color3B::WHITE);
    // Switching the cascade on reaches existing children at once; the parent's opacity and colour
    // need not be set again.
    parent->setCascadeOpacityEnabled(true);
    parent->setCascadeColorEnabled(true);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    EXPECT_EQ(child->getDisplayedColor(), (Color3B{255, 0, 128}));
}

TEST_F(NodeTest, NodeRunsWhileInTheRunningScene) {
    Node* outside = Node::create();
    Node* child = Node::create();
    outside->addChild(child);
    EXPECT_FALSE(child->isRunning());
    Scene* scene = runScene();
    scene->addChild(outside);
    EXPECT_TRUE(outside->isRunning());
    EXPECT_TRUE(child->isRunning());
    // No frame is drawn in this test, so the pool still holds the nodes and child may be read
    // after the removal.
    outside->removeFromParent();
    EXPECT_FALSE(child->isRunning());
}

TEST_F(NodeTest, TimersSetUpBeforeTheNodeEntersStartCountingWhenItEnters) {
    RefPtr<Node> node(Node::create());
    int fired = -1, frame = 0, updates = 0;
    node->scheduleOnce([&](float) { fired = frame; }, 0.5f, "once");
    node->schedule([&](float) { ++updates; }, "every");
    for (; frame < 100;) {
        // Counted up before drawing, so a timer that fires inside drawFrame sees the number of the
        // frame being drawn.
        ++frame;
        manager().drawFrame(kFrame);
    }
    EXPECT_EQ(fired, -1);
    EXPECT_EQ(updates, 0);
    runScene()->addChild(node);
    for (int i = 0; i < 30; ++i) {
        ++frame;
        manager().drawFrame(kFrame);
    }
    // The node enters after frame 100, and 0.5 s is 30 frames, hence 130. Had the time outside
    // counted, the timer would have fired long before.
    EXPECT_EQ(fired, 130);
    EXPECT_EQ(updates, 30);
}

TEST_F(NodeTest, ActionsWaitUntilTheNodeEntersAndStopWhenItLeaves) {
    RefPtr<Node> node(Node::create());
    node->runAction(MoveBy::create(1.f, Vec2(60, 0)));
    frames(30);
    EXPECT_EQ(node->getPositionX(), 0.f);
    Scene* scene = runScene();
    scene->addChild(node);
    frames(30);
    // Half of the one-second move is done: 30 of 60. The 30 frames before the node entered added
    // nothing.
    EXPECT_NEAR(node->getPositionX(), 30.f, 1e-3f);
    node->removeFromParent(false);  // leaves without cleanup: paused, not stopped
    frames(30);
    EXPECT_NEAR(node->getPositionX(), 30.f, 1e-3f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    scene->addChild(node);
    frames(30);
    EXPECT_NEAR(node->getPositionX(), 60.f, 1e-3f);
}

TEST_F(NodeTest, PausedRunningNodeHoldsItsActionsAndTimersUntilResumed) {
    Node* node = Node::create();
    runScene()->addChild(node);
    // Paused before anything is scheduled, so timers and actions added to a paused node have to
    // start out paused, even though the node is in the running scene.
    node->pause();
    int calls = 0;
    node->schedule([&](float) { ++calls; }, "k");
    node->runAction(MoveBy::create(0.5f, Vec2(30, 0)));
    frames(30);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(node->getPositionX(), 0.f);
    node->resume();
    frames(30);
    // Missed frames are not made up for: 30 frames after resuming give 30 calls.
    EXPECT_EQ(calls, 30);
    EXPECT_NEAR(node->getPositionX(), 30.f, 1e-3f);
}

TEST_F(NodeTest, UpdateIsCalledEveryFrameWhileRunning) {
    class Counter : public Node {
    public:
        void update(float dt) override { total += dt; }
        float total = 0.f;
    };
    auto* counter = engine::create<Counter>();
    runScene()->addChild(counter);
    counter->scheduleUpdate();
    frames(60);
    // Sixty float steps of 1/60 add up to 1 only approximately, hence the tolerance.
    EXPECT_NEAR(counter->total, 1.f, 1e-4f);
    counter->unscheduleUpdate();
    frames(10);
    EXPECT_NEAR(counter->total, 1.f, 1e-4f);
}

TEST_F(NodeTest, RemovalWithCleanupStopsActionsAndTimers) {
    Scene* scene = runScene();
    RefPtr<Node> node(Node::create());
    scene->addChild(node);
    node->runAction(MoveBy::create(1.f, Vec2(10, 0)));
    int calls = 0;
    node->schedule([&](float) { ++calls; }, "k");
    // Cleans up by default; passing false, as the next test does, keeps the actions and timers.
    node->removeFromParent();
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_FALSE(node->isScheduled("k"));
    // Adding the node again shows that its timer and action are gone and not merely paused, since
    // a paused one would carry on here.
    scene->addChild(node);
    frames(5);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(node->getPositionX(), 0.f);
}

TEST_F(NodeTest, RemovalWithoutCleanupKeepsActionsTimersAndListenersForAReAdd) {
    // A node taken out without cleanup (to be reused, like an emitter moved between
    // squares) is paused while out and carries on where it was once it is added again.
    Scene* scene = runScene();
    RefPtr<Node> node(Node::create());
    scene->addChild(node);
    node->runAction(MoveBy::create(1.f, Vec2(60, 0)));
    int calls = 0;
    node->schedule([&](float) { ++calls; }, "k");
    int customEvents = 0;
    auto* listener = EventListenerCustom::create("ping", [&](EventCustom*) { ++customEvents; });
    manager().getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
    frames(30);
    const int callsBefore = calls;
    const float xBefore = node->getPositionX();

    node->removeFromParent(false);
    frames(10);
    // The listener is still registered, but its node is outside the running scene, so it is passed
    // over.
    manager().getEventDispatcher()->dispatchCustomEvent("ping");
    EXPECT_EQ(calls, callsBefore) << "out of the scene: paused";
    EXPECT_EQ(node->getPositionX(), xBefore);
    EXPECT_EQ(customEvents, 0);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    EXPECT_TRUE(node->isScheduled("k"));

    // The node comes back under a different parent, so what it kept belongs to the node and not to
    // its old place.
    Node* square = Node::create();
    scene->addChild(square);
    square->addChild(node);
    frames(30);
    manager().getEventDispatcher()->dispatchCustomEvent("ping");
    EXPECT_EQ(calls, callsBefore + 30);
    EXPECT_FLOAT_EQ(node->getPositionX(), 60.f) << "the move finished its remaining half";
    EXPECT_EQ(customEvents, 1);
}

TEST_F(NodeTest, DestroyedNodeLeavesNoTimersBehind) {
    int destroyed = 0;
    RecordingScene* node = RecordingScene::create(&destroyed);
    runScene()->addChild(node);
    node->schedule([](float) {}, "k");
    // node dangles once the frame has freed it. Its address is kept only as the key under which
    // the scheduler would still file a leftover timer.
    const void* address = node;
    node->removeFromParent(false);  // no cleanup asked for; freed when the pool drains
    frames(1);
    // Stops the test if the node is still alive, because the lookup below would then say nothing
    // about destruction.
    ASSERT_EQ(destroyed, 1);
    EXPECT_FALSE(manager().getScheduler()->isScheduled(const_cast<void*>(address), "k"));
}

TEST_F(NodeTest, VisitDrawsNegativeZChildrenThenTheNodeThenTheRest) {
    Renderer renderer;
    DrawNodeStub* parent = DrawNodeStub::create("parent");
    parent->addChild(DrawNodeStub::create("above"), 1);
    parent->addChild(DrawNodeStub::create("below"), -1);
    parent->addChild(DrawNodeStub::create("level"), 0);
    DrawNodeStub* hidden = DrawNodeStub::create("hidden");
    hidden->addChild(DrawNodeStub::create("hiddenChild"));
    hidden->setVisible(false);
    parent->addChild(hidden, 2);
    // Visiting works on a tree outside any scene. The invisible node is skipped together with its
    // child, although the child itself is visible.
    parent->visit(renderer, AffineTransform::identity());
    EXPECT_EQ(renderer.drawn, (std::vector<std::string>{"below", "parent", "level", "above"}));
}

TEST_F(NodeTest, VisitHandsEachNodeItsWorldTransform) {
    Renderer renderer;
    DrawNodeStub* parent = DrawNodeStub::create("parent");
    parent->setPosition(100, 0);
    DrawNodeStub* child = DrawNodeStub::create("child");
    child->setPosition(5, 7);
    parent->addChild(child);
    const AffineTransform world{1, 0, 0, 1, 0, 10};
    parent->visit(renderer, world);
    // The shifts add up along the way: x is 100 + 5 = 105, and y is 10 + 0 + 7 = 17.
    EXPECT_EQ(child->lastNodeToWorld.apply(Vec2()), Vec2(105, 17));
}

TEST_F(NodeTest, CollectInDrawingOrderListsRunningNodesIncludingInvisibleOnes) {
    Scene* scene = runScene();
    scene->setName("scene");
    Node* a = named("a");
    scene->addChild(a, 1);
    a->addChild(named("a-below"), -1);
    Node* b = named("b");
    b->setVisible(false);
    scene->addChild(b, 0);
    std::vector<Node*> order;
    scene->collectInDrawingOrder(order);
    // b has the lower z and so comes before a, though it was added later. It is listed despite
    // being invisible, which matches the dispatcher still serving listeners of hidden nodes.
    EXPECT_EQ(names(order), (std::vector<std::string>{"scene", "b", "a-below", "a"}));
    order.clear();
    // A node that is not running adds nothing to the list, not even itself.
    Node::create()->collectInDrawingOrder(order);
    EXPECT_TRUE(order.empty());
}

}  // namespace
}  // namespace engine::test
