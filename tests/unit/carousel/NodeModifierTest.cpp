/*
 * Checks the modifiers that change a view's scale, opacity or height as its item moves. They
 * differ in what they read: the skewer measures the view's own x against its center, the depth
 * modifier uses the value it is handed, and the wave mover takes its amplitude from the view's
 * distance in moveBy and then shifts the height in update. Tests therefore call moveBy first and,
 * for the wave, update afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Classes/ui/DepthModifier.h"
#include "Classes/ui/RingHorizontalDragListItem.h"
#include "Classes/ui/Skewer.h"
#include "Classes/ui/WaveMover.h"
#include "engine/scene/Node.h"
#include "engine/scene/SceneManager.h"

using engine::Node;
using engine::RefPtr;
using engine::Vec2;

namespace {

class NodeModifierTest : public ::testing::Test {
protected:
    void SetUp() override { node = Node::create(); }
    void TearDown() override { engine::SceneManager::getInstance().reset(); }
    RefPtr<Node> node;
};

TEST_F(NodeModifierTest, SkewerShrinksWithDistanceDownToSixtyPercent) {
    struct Case {
        float x;
        float scale;
    };
    RefPtr<Skewer> skewer = Skewer::create(Vec2(50.f, 0.f), 1000.f);
    // The scale is 1 − |x − 50| / 1000 with a floor of 0.6. At 150 the distance of 100 gives 0.9,
    // at 450 the floor is just reached, and at 650 the plain result of 0.4 is raised to 0.6.
    for (const Case& c : std::vector<Case>{{150.f, 0.9f},
                                           {-50.f, 0.9f},
                                           {650.f, 0.6f},
                                           {450.f, 0.6f},
                                           {50.f, 1.f},
                                           {-2000.f, 0.6f}}) {
        node->setPosition(c.x, 0.f);
        skewer->moveBy(node.get(), 12345.f);  // the handed value is not used
        EXPECT_NEAR(node->getScaleX(), c.scale, 1e-6f) << "x " << c.x;
        EXPECT_NEAR(node->getScaleY(), c.scale, 1e-6f) << "x " << c.x;
    }
}

TEST_F(NodeModifierTest, DepthModifierShrinksAndFadesWithTheOffset) {
    struct Case {
        float value;
        float scale;
        uint8_t opacity;
    };
    RefPtr<DepthModifier> depth = DepthModifier::create(Vec2(), 400.f);
    // Scale and opacity share the factor 1 − |value| / 400. For 100 it is 0.75, and 255 × 0.75 =
    // 191.25 is stored as 191. At 900 the factor would be negative and is held at 0.
    for (const Case& c : std::vector<Case>{{100.f, 0.75f, 191},
                                           {-100.f, 0.75f, 191},
                                           {0.f, 1.f, 255},
                                           {400.f, 0.f, 0},
                                           {900.f, 0.f, 0}}) {
        node->setPosition(-777.f, 0.f);  // the view's own position is not used
        depth->moveBy(node.get(), c.value);
        EXPECT_FLOAT_EQ(node->getScale(), c.scale) << "value " << c.value;
        EXPECT_EQ(node->getOpacity(), c.opacity) << "value " << c.value;
    }
}

// Bobbing range of a view over one full period of a wave mover placed `distance` from it.
std::pair<float, float> bobRange(Node* node, float distance) {
    RefPtr<WaveMover> mover = WaveMover::create(Vec2(0.f, 0.f), 10.f, 2.f, 0.3f);
    // The height is put back to 100 as well, because the previous run leaves the node wherever its
    // wave had taken it.
    node->setPosition(distance, 100.f);
    // This call sets the amplitude from the distance; without it the mover would stay still during
    // the updates.
    mover->moveBy(node, 0.f);
    float low = 100.f, high = 100.f;
    for (int i = 0; i < 400; ++i) {  // 400 / 60 s > one period of π s
        mover->update(node, 1.f / 60.f);
        low = std::min(low, node->getPositionY());
        high = std::max(high, node->getPositionY());
    }
    return {low, high};
}

TEST_F(NodeModifierTest, WaveMoverBobsByTheDistanceUpToItsSize) {
    const auto [low4, high4] = bobRange(node.get(), 4.f);
    // The amplitude is the smaller of distance and size: 4 for a distance of 4, but 10 for −50.
    // Frames are 2/60 rad apart, so a sampled peak falls short by about 0.001 at most, well inside
    // the tolerance.
    EXPECT_NEAR(low4, 96.f, 0.01f);
    EXPECT_NEAR(high4, 104.f, 0.01f);
    const auto [low50, high50] = bobRange(node.get(), -50.f);
    EXPECT_NEAR(low50, 90.f, 0.01f);
    EXPECT_NEAR(high50, 110.f, 0.01f);
}

TEST_F(NodeModifierTest, WaveMoverAppliesOnlyItsChangeSoOtherVerticalMovesAddUp) {
    RefPtr<WaveMover> mover = WaveMover::create(Vec2(), 10.f, 1.f, 0.f);
    node->setPosition(20.f, 0.f);
    mover->moveBy(node.get(), 0.f);
    mover->update(node.get(), 0.5f);
    const float first = 10.f * std::sin(0.5f);
    EXPECT_FLOAT_EQ(node->getPositionY(), first);
    node->setPositionY(node->getPositionY() + 30.f);  // someone else moves it up
    // The second update adds 10 · (sin 1 − sin 0.5) to the current height. Setting an absolute
    // height instead would lose the 30 added from outside.
    mover->update(node.get(), 0.5f);
    EXPECT_NEAR(node->getPositionY(), 30.f + 10.f * std::sin(1.f), 1e-4f);
}

TEST_F(NodeModifierTest, NewWaveMoverStaysStillUntilTheItemFirstMoves) {
    RefPtr<WaveMover> mover = WaveMover::create(Vec2(), 10.f, 3.f, 1.f);
    node->setPosition(50.f, 5.f);
    // The amplitude is zero before the first moveBy, so the starting phase of 1 does not shift the
    // view either.
    for (int i = 0; i < 60; ++i) mover->update(node.get(), 1.f / 60.f);
    EXPECT_FLOAT_EQ(node->getPositionY(), 5.f);
    EXPECT_FLOAT_EQ(mover->getAmplitude(), 0.f);
}

// A ring item hands its offset to a shared skewer, which measures the view itself.
TEST_F(NodeModifierTest, SharedSkewerScalesEveryRingItemByItsOwnPosition) {
    RefPtr<Node> a = Node::create(), b = Node::create();
    a->setPosition(-100.f, 0.f);
    b->setPosition(300.f, 0.f);
    // One skewer can serve several items because the scale is worked out from the view passed in:
    // distances of 100 and 300 give 0.9 and 0.7.
    RefPtr<Skewer> skewer = Skewer::create(Vec2(), 1000.f);
    RefPtr<RingHorizontalDragListItem> ia =
        RingHorizontalDragListItem::create(a.get(), Vec2(), 500.f);
    RefPtr<RingHorizontalDragListItem> ib =
        RingHorizontalDragListItem::create(b.get(), Vec2(), 500.f);
    ia->addModifier(skewer.get());
    ib->addModifier(skewer.get());
    // A move by zero leaves the view in place but still runs the modifiers, which is enough to
    // apply the scale.
    ia->moveBy(0.f);
    ib->moveBy(0.f);
    EXPECT_FLOAT_EQ(a->getScale(), 0.9f);
    EXPECT_FLOAT_EQ(b->getScale(), 0.7f);
}

}  // namespace
