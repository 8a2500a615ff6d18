/*
 * Drives horizontal, ring and elliptical drag list items with a bare view and checks three results
 * of each move: the view's x, the item's value and what the modifiers receive. An item's value is
 * its center's x minus the view's x, so a view moving right lowers it. Tests place the view before
 * they create the item, because the starting value is taken from that position. The fixture
 * supplies a new parent and view for each test, and a recording modifier keeps the arguments it is
 * handed so that they can be compared afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "Classes/ui/EllipticalDragListItem.h"
#include "Classes/ui/HorizontalDragListItem.h"
#include "Classes/ui/RingHorizontalDragListItem.h"
#include "Classes/ui/Skewer.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/scene/Node.h"
#include "engine/scene/SceneManager.h"

using engine::Node;
using engine::RefPtr;
using engine::Vec2;

namespace {

// Records what an item hands to its modifiers.
class RecordingModifier : public NodeModifier {
public:
    static RecordingModifier* create() {
        auto* m = new RecordingModifier();
        m->autorelease();
        return m;
    }
    void moveBy(Node*, float value) override { floats.push_back(value); }
    // Passing the point on to the base matters: the base calls the virtual float form with the
    // point's x, so one point movement also adds an entry to floats. Without it the horizontal
    // test would see a single 12 instead of two.
    void moveBy(Node* node, const Vec2& point) override {
        points.push_back(point);
        NodeModifier::moveBy(node, point);
    }
    void update(Node*, float dt) override { updates.push_back(dt); }
    using NodeModifier::update;

    std::vector<float> floats;
    std::vector<Vec2> points;
    std::vector<float> updates;
};

class DragListItemTest : public ::testing::Test {
protected:
    // The parent's child list keeps the view alive, which is why a raw pointer is enough for it
    // and why a test can clear the autorelease pool in the middle.
    void SetUp() override {
        parent = Node::create();
        view = Node::create();
        parent->addChild(view);
    }
    void TearDown() override { engine::SceneManager::getInstance().reset(); }

    RefPtr<Node> parent;
    Node* view = nullptr;
};

TEST_F(DragListItemTest, HorizontalItemMovesItsViewAndHandsModifiersTheMovement) {
    view->setPosition(30.f, 7.f);
    RefPtr<HorizontalDragListItem> item = HorizontalDragListItem::create(view, Vec2(100.f, 0.f));
    RefPtr<RecordingModifier> modifier = RecordingModifier::create();
    item->addModifier(modifier.get());
    EXPECT_FLOAT_EQ(item->getValue(), 70.f);

    // The view goes from 30 to 42 and the value from 100 − 30 = 70 to 100 − 42 = 58. The y part of
    // the movement does not reach the view but is still handed to the modifier in the point form.
    item->moveBy(Vec2(12.f, 5.f));
    EXPECT_FLOAT_EQ(view->getPositionX(), 42.f);
    EXPECT_FLOAT_EQ(view->getPositionY(), 7.f);
    EXPECT_FLOAT_EQ(item->getValue(), 58.f);
    // The movement as a number, then the point form (which the base turns into its x).
    EXPECT_EQ(modifier->floats, (std::vector<float>{12.f, 12.f}));
    EXPECT_EQ(modifier->points, (std::vector<Vec2>{Vec2(12.f, 5.f)}));

    item->update(0.25f);
    EXPECT_EQ(modifier->updates, std::vector<float>{0.25f});
}

TEST_F(DragListItemTest, RingItemNearTheLeftEndWrapsToTheRightEnd) {
    view->setPosition(-290.f, 0.f);
    RefPtr<RingHorizontalDragListItem> item =
        RingHorizontalDragListItem::create(view, Vec2(0.f, 0.f), 300.f);
    ASSERT_FLOAT_EQ(item->getValue(), 290.f);
    RefPtr<RecordingModifier> modifier = RecordingModifier::create();
    item->addModifier(modifier.get());

    // The view would reach −310, which gives value 310. That is past the half range of 300, so one
    // full ring of 600 is taken off: the value becomes −290 and the view jumps to 290.
    item->moveBy(-20.f);
    EXPECT_FLOAT_EQ(item->getValue(), -290.f);
    EXPECT_FLOAT_EQ(view->getPositionX(), 290.f);
    EXPECT_EQ(modifier->floats, std::vector<float>{-290.f});  // the offset, not the movement

    // The same seam crossed the other way: the view at 310 gives −310, and adding 600 brings the
    // value back to 290.
    item->moveBy(Vec2(20.f, 40.f));  // the point form moves by x only
    EXPECT_FLOAT_EQ(item->getValue(), 290.f);
    EXPECT_FLOAT_EQ(view->getPositionX(), -290.f);
    EXPECT_TRUE(modifier->points.empty());
}

TEST_F(DragListItemTest, RingItemValueStaysInItsHalfOpenRange) {
    struct Case {
        float start;  // view x, center 0
        float dx;
        float expected;
    };
    // With half range 100 the ring is 200 long and values belong in [−100, 100). For the last case
    // 0 − (−450) = 450, and taking off a single 200 leaves 250.
    const std::vector<Case> cases = {
        {0.f, -100.f, -100.f},  // value 100 exactly at the end wraps to −100
        {0.f, 100.f, -100.f},   // −100 is inside
        {0.f, 101.f, 99.f},     // below −100 wraps up
        {50.f, 0.f, -50.f},
        {-150.f, 0.f, -50.f},  // created outside the range: moveBy(0) wraps it
        {0.f, -450.f, 250.f},  // one wrap per call: a move longer than the ring stays outside
    };
    for (const auto& c : cases) {
        view->setPosition(c.start, 0.f);
        RefPtr<RingHorizontalDragListItem> item =
            RingHorizontalDragListItem::create(view, Vec2(), 100.f);
        item->moveBy(c.dx);
        EXPECT_FLOAT_EQ(item->getValue(), c.expected) << c.start << " by " << c.dx;
        EXPECT_FLOAT_EQ(view->getPositionX(), -c.expected);
    }
}

TEST_F(DragListItemTest, EllipticalItemTurnsBehindAndVanishesAtTheCentreLine) {
    struct Case {
        float value;
        float offset;  // center.x − view's x
        int z;
        bool visible;
    };
    const float a = 200.f, g = 100.f;
    // In a turn the offset is a/2 · cos((|value| − a) / g) + a/2, with the sign of the value. For
    // 357 the angle is 157/100 = 1.57 rad, whose cosine is about 0.0008, so the offset is about
    // 100.08.
    const float turnHalf = static_cast<float>(a / 2 * std::cos(157.0 / g) + a / 2);
    const std::vector<Case> cases = {
        {357.f, turnHalf, 1, true},    // halfway through the right turn: about 100
        {-357.f, -turnHalf, 1, true},  // the same on the left
        {515.f, 0.f, 1, false},        // past 200 + 100π: hidden at the centre line
        {-515.f, 0.f, 1, false},
        {12.7f, 12.f, 2, true},  // front band, truncated
        {-12.7f, -12.f, 2, true},
        {200.9f, 200.f, 2, true},  // truncation keeps it in the front band
        {201.f, static_cast<float>(a / 2 * std::cos(0.01) + a / 2), 1, true},
    };
    const Vec2 center(40.f, 0.f);
    for (const auto& c : cases) {
        // Placing the view at center.x − value makes the item start with exactly the value of the
        // case, here with a center away from zero so that a forgotten center would show.
        view->setPosition(center.x - c.value, 0.f);
        // The view is shared by all cases, so order and visibility are put back. The 515 cases
        // hide it, and the front band cases after them would otherwise find it still hidden, since
        // that band does not show a view.
        view->setLocalZOrder(0);
        view->setVisible(true);
        // Creating the item already lays out the view, so no move is needed. The value keeps the
        // untruncated input, 12.7 for instance, although the view is then placed at offset 12.
        RefPtr<EllipticalDragListItem> item =
            EllipticalDragListItem::create(view, center, 1000.f, a, g);
        EXPECT_FLOAT_EQ(item->getValue(), c.value);
        EXPECT_NEAR(center.x - view->getPositionX(), c.offset, 1e-3f) << "value " << c.value;
        EXPECT_EQ(view->getLocalZOrder(), c.z) << "value " << c.value;
        EXPECT_EQ(view->isVisible(), c.visible) << "value " << c.value;
    }
    EXPECT_NEAR(turnHalf, 100.f, 0.2f);
}

TEST_F(DragListItemTest, EllipticalItemReappearsInTheTurnAndKeepsThatInTheFrontBand) {
    view->setPosition(-515.f, 0.f);
    RefPtr<EllipticalDragListItem> item =
        EllipticalDragListItem::create(view, Vec2(), 1000.f, 200.f, 100.f);
    ASSERT_FALSE(view->isVisible());
    item->moveBy(100.f);  // value 415: back inside the turn
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->getLocalZOrder(), 1);
    // The value drops from 415 to 0, inside the front band. The view is visible there because the
    // turn had shown it in the previous step.
    item->moveBy(415.f);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->getLocalZOrder(), 2);
    EXPECT_FLOAT_EQ(view->getPositionX(), 0.f);
}

// Only the turns show or hide a view: a jump from behind straight to the front leaves the view
// as the turn left it.
TEST_F(DragListItemTest, EllipticalFrontBandNeverChangesVisibility) {
    view->setPosition(-515.f, 0.f);
    RefPtr<EllipticalDragListItem> item =
        EllipticalDragListItem::create(view, Vec2(), 1000.f, 200.f, 100.f);
    ASSERT_FALSE(view->isVisible());
    item->moveBy(515.f);
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(view->getLocalZOrder(), 2);
}

TEST_F(DragListItemTest, RemoveModifierDropsOnlyTheFirstOccurrenceAndIgnoresStrangers) {
    RefPtr<HorizontalDragListItem> item = HorizontalDragListItem::create(view, Vec2());
    RefPtr<Skewer> held = Skewer::create(Vec2(), 1000.f);
    RefPtr<Skewer> stranger = Skewer::create(Vec2(), 1000.f);
    // Creation leaves a reference in the autorelease pool. Clearing the pool first makes the
    // counts exact: one for the local RefPtr plus one for each time the item holds the modifier.
    engine::AutoreleasePool::getInstance().clear();
    item->addModifier(held.get());
    item->addModifier(held.get());
    EXPECT_EQ(held->getReferenceCount(), 3u);

    item->removeModifier(stranger.get());
    EXPECT_EQ(item->getModifiers().size(), 2u);
    EXPECT_EQ(stranger->getReferenceCount(), 1u);

    // The modifier was added twice and one entry goes, so the count falls from 3 to 2: the local
    // reference and the remaining entry.
    item->removeModifier(held.get());
    EXPECT_EQ(item->getModifiers().size(), 1u);
    EXPECT_EQ(held->getReferenceCount(), 2u);
}

TEST_F(DragListItemTest, ParameterlessFactoriesMakeEmptyItems) {
    RefPtr<RingHorizontalDragListItem> ring = RingHorizontalDragListItem::create();
    RefPtr<EllipticalDragListItem> loop = EllipticalDragListItem::create();
    EXPECT_EQ(ring->getView(), nullptr);
    EXPECT_FLOAT_EQ(ring->getValue(), 0.f);
    EXPECT_FLOAT_EQ(loop->getHalfRange(), 0.f);
    EXPECT_FLOAT_EQ(loop->getTurnRadius(), 0.f);
    ring->setBundleId("PARK_MUSIC");
    EXPECT_EQ(ring->getBundleId(), "PARK_MUSIC");
}

}  // namespace
