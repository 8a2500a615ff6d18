/*
 * Runs a drag list frame by frame through the engine's scheduler and checks which item it selects,
 * how it eases that item to the centre and when it reports snapping. Touch moves shift the items
 * at once, while easing and snapping happen in the list's update, so tests alternate touch calls
 * with frames. Callbacks append their names to one shared event log, which tests clear after the
 * setup steps so that it holds just the events under study. Many tests settle the list first,
 * because a new list is not at rest.
 */
#include "Classes/ui/DragList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Classes/ui/HorizontalDragListItem.h"
#include "Classes/ui/RingHorizontalDragListItem.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Scheduler.h"
#include "engine/scene/Node.h"
#include "engine/scene/SceneManager.h"

using engine::Node;
using engine::RefPtr;
using engine::SceneManager;
using engine::Vec2;

namespace {

constexpr float FRAME = 1.f / 60.f;

// A list of straight items whose views start at the given x positions (center x = 0, so an
// item's value is minus its view's x), stepped by the engine's frames like a scene would.
class DragListTest : public ::testing::Test {
protected:
    // Resetting comes first because the table tests call SetUp again for each case, right after
    // the framework's own call and without a TearDown in between. Each call must therefore leave a
    // new scene manager state, an empty log and a new list.
    void SetUp() override {
        SceneManager::getInstance().reset();
        events.clear();
        root = Node::create();
        list = DragList::create();
        list->setSnapCallback([this] { events.push_back("snap"); });
        list->setUnSnapCallback([this] { events.push_back("unsnap"); });
        list->setSelectionChangedCallback([this] { events.push_back("selected"); });
        // The lambda reads the list member when a frame runs, and the raw list pointer is the key
        // for unscheduling. The update has to be unscheduled before the list is dropped, or the
        // next frame would call through an empty RefPtr.
        SceneManager::getInstance().getScheduler()->scheduleUpdate(
            [this](float dt) { list->update(dt); }, list.get());
    }
    void TearDown() override {
        SceneManager::getInstance().getScheduler()->unscheduleUpdate(list.get());
        SceneManager::getInstance().reset();
    }

    // The root keeps the views alive. Items are added in the order of the positions given, so an
    // index into xs is also the item's index in the list.
    void addStraightItems(const std::vector<float>& xs) {
        for (float x : xs) {
            Node* view = Node::create();
            view->setPosition(x, 0.f);
            root->addChild(view);
            list->addItem(HorizontalDragListItem::create(view, Vec2(0.f, 0.f)));
        }
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) SceneManager::getInstance().drawFrame(FRAME);
    }
    // Frames until the list rests (bounded).
    void settle() {
        // The bound is ten seconds of frames, so a list that never rests fails the assertion
        // instead of hanging. A list that is already snapped runs no frame at all. The assertion
        // leaves just this helper; the calling test goes on.
        for (int i = 0; i < 600 && !list->isSnapped(); ++i) frames(1);
        ASSERT_TRUE(list->isSnapped());
    }
    float viewX(int index) const { return list->getItems()[index]->getView()->getPositionX(); }
    int count(const std::string& event) const {
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }

    RefPtr<Node> root;
    RefPtr<DragList> list;
    std::vector<std::string> events;
};

TEST_F(DragListTest, EasesAQuarterOfTheRemainingDistanceEachFrameThenSnapsOnce) {
    addStraightItems({-8.f, 300.f});
    // Selecting the item here puts the selection events before the clear, so the log later holds
    // the snap alone.
    list->gotoItemIndex(0);
    events.clear();

    std::vector<float> moves;
    float lastX = viewX(0);
    for (int i = 0; i < 40 && count("snap") == 0; ++i) {
        frames(1);
        // Frames that leave the view in place are not counted, so the size of moves is the number
        // of easing steps and shows that the snap itself moves nothing.
        if (viewX(0) != lastX) moves.push_back(viewX(0) - lastX);
        lastX = viewX(0);
    }
    // 8 × 0.75^k stays at or above 0.1 for k = 0..15: sixteen moves, then the snap.
    ASSERT_EQ(moves.size(), 16u);
    float expected = 2.f;
    for (float move : moves) {
        EXPECT_NEAR(move, expected, 1e-4f);
        expected *= 0.75f;
    }
    EXPECT_NEAR(moves[1], 1.5f, 1e-5f);
    EXPECT_NEAR(moves[2], 1.125f, 1e-5f);
    // Snapping leaves the rest of the distance in place: after sixteen steps 8 × 0.75^16, about
    // 0.08, remains.
    EXPECT_LT(std::fabs(list->getItems()[0]->getValue()), 0.1f);
    EXPECT_EQ(events, std::vector<std::string>{"snap"});
    // Every item moved together.
    EXPECT_NEAR(viewX(1) - viewX(0), 308.f, 1e-3f);

    frames(30);
    EXPECT_EQ(count("snap"), 1);
    EXPECT_TRUE(list->isSnapped());
}

TEST_F(DragListTest, NewListSelectsTheNearestItemOnItsFirstFrameAndEasesItIn) {
    addStraightItems({-200.f, 30.f, 260.f});
    // The first frame chooses the item by distance from the centre: 30 is nearer than 200 or 260.
    frames(1);
    EXPECT_EQ(list->getSelectedIndex(), 1);
    EXPECT_EQ(events.front(), "selected");
    settle();
    EXPECT_NEAR(viewX(1), 0.f, 0.1f);
    EXPECT_EQ(count("snap"), 1);
    EXPECT_EQ(count("selected"), 1);
}

// Releasing with two items at the same distance from the centre picks the earlier one.
TEST_F(DragListTest, ReleaseExactlyBetweenTwoItemsSelectsTheEarlierItem) {
    struct Case {
        std::vector<float> xs;
        int expected;
    };
    const std::vector<Case> cases = {
        {{-50.f, 50.f}, 0},
        {{50.f, -50.f}, 0},
        {{-300.f, 50.f, -50.f}, 1},
    };
    for (const auto& c : cases) {
        SetUp();
        addStraightItems(c.xs);
        list->onTouchBegan(Vec2(500.f, 300.f));
        // Moving out by 10 and back returns the items exactly to their starting positions, so the
        // two distances of 50 are still equal at the release.
        list->onTouchMoved(Vec2(510.f, 300.f));
        list->onTouchMoved(Vec2(500.f, 300.f));
        list->onTouchEnded(Vec2(500.f, 300.f));
        EXPECT_EQ(list->getSelectedIndex(), c.expected) << "first x " << c.xs[0];
        EXPECT_EQ(list->getSelectedItem(), list->getItems()[c.expected].get());
        EXPECT_EQ(list->getNearestItem(), list->getItems()[c.expected].get());
        TearDown();
    }
}

TEST_F(DragListTest, JitterOfOnePointKeepsASnappedListSnapped) {
    addStraightItems({0.f, 200.f});
    settle();
    events.clear();

    list->onTouchBegan(Vec2(400.f, 300.f));
    for (float x : {401.f, 400.f, 399.f, 400.f, 401.f}) {
        // The finger swings up to 40 points vertically while x stays within one point of the
        // start, both per step and in total. This shows that vertical movement has no part in
        // leaving the rest position.
        list->onTouchMoved(Vec2(x, 300.f + (x - 400.f) * 40.f));
        frames(1);
    }
    list->onTouchEnded(Vec2(401.f, 300.f));
    frames(20);

    EXPECT_TRUE(list->isSnapped());
    EXPECT_EQ(count("unsnap"), 0);
    EXPECT_EQ(count("snap"), 0);
    EXPECT_NEAR(viewX(0), 1.f, 1e-5f);  // the items followed the finger but were not eased
}

// A touch on a list that is easing but already within 0.1 of the centre snaps it, so the
// jitter of that touch does not count as leaving a rest position either.
TEST_F(DragListTest, TouchOnAnEasingListAlreadyAtTheCentreSnapsIt) {
    addStraightItems({0.f, 200.f});
    settle();
    // Going to an item clears the snapped state even when that item is already selected and
    // centred.
    list->gotoItemIndex(0);  // easing again, though nothing is left to ease
    ASSERT_FALSE(list->isSnapped());
    events.clear();

    list->onTouchBegan(Vec2(400.f, 300.f));
    EXPECT_TRUE(list->isSnapped());
    list->onTouchMoved(Vec2(400.5f, 300.f));
    frames(3);
    list->onTouchEnded(Vec2(400.5f, 300.f));
    frames(10);
    EXPECT_EQ(count("unsnap"), 0);
    EXPECT_EQ(count("snap"), 0);
    EXPECT_TRUE(list->isSnapped());
}

// A snapped list stays snapped through a new touch even when an earlier jitter left its item
// up to one point off the centre; it is not eased back.
TEST_F(DragListTest, SnappedListLeftOffCentreByJitterStaysSnappedOnTheNextTouch) {
    addStraightItems({0.f, 200.f});
    settle();
    list->onTouchBegan(Vec2(400.f, 300.f));
    list->onTouchMoved(Vec2(401.f, 300.f));
    list->onTouchEnded(Vec2(401.f, 300.f));
    frames(2);
    events.clear();

    // The touch starts 200 points from where the last one ended. The items do not jump, because
    // they follow movement within a touch and not the finger's position.
    list->onTouchBegan(Vec2(600.f, 300.f));
    EXPECT_TRUE(list->isSnapped());
    frames(2);
    list->onTouchEnded(Vec2(600.f, 300.f));
    frames(20);
    EXPECT_TRUE(list->isSnapped());
    EXPECT_EQ(count("unsnap"), 0);
    EXPECT_EQ(count("snap"), 0);
    EXPECT_FLOAT_EQ(viewX(0), 1.f);
}

TEST_F(DragListTest, MoveOfMoreThanOnePointUnsnapsAndNotifiesOnceOnTheNextFrame) {
    addStraightItems({0.f, 200.f});
    settle();
    events.clear();

    list->onTouchBegan(Vec2(400.f, 300.f));
    // A move of 1.5 clears the snapped state immediately, but the callback waits for the next
    // update. Code that reads the state between the two sees the list unsnapped before it has been
    // told.
    list->onTouchMoved(Vec2(401.5f, 300.f));
    EXPECT_FALSE(list->isSnapped());
    EXPECT_EQ(count("unsnap"), 0);
    frames(1);
    EXPECT_EQ(count("unsnap"), 1);
    // The drag goes on far past the limit without a second notice. Item 0 is now at −20 and item 1
    // at 180, so the release returns to item 0.
    list->onTouchMoved(Vec2(380.f, 300.f));
    frames(3);
    EXPECT_EQ(count("unsnap"), 1);
    list->onTouchEnded(Vec2(380.f, 300.f));
    settle();
    EXPECT_EQ(count("snap"), 1);
    EXPECT_EQ(list->getSelectedIndex(), 0);
    EXPECT_NEAR(viewX(0), 0.f, 0.1f);
}

TEST_F(DragListTest, ReleaseWithAnItemAtTheCentreSnapsOnTheNextFrame) {
    addStraightItems({0.f, 200.f});
    settle();
    list->onTouchBegan(Vec2(400.f, 300.f));
    list->onTouchMoved(Vec2(200.05f, 300.f));  // items move by −199.95: item 1 at 0.05
    frames(1);
    list->onTouchEnded(Vec2(200.05f, 300.f));
    // What the drag and the release reported is dropped here, leaving the next frame to account
    // for the snap alone.
    events.clear();
    frames(1);
    EXPECT_EQ(events, std::vector<std::string>{"snap"});
    EXPECT_EQ(list->getSelectedIndex(), 1);
    EXPECT_NEAR(viewX(1), 0.05f, 1e-3f);  // no easing step was needed
}

TEST_F(DragListTest, DragThenReleaseSelectsTheItemNearestTheCentre) {
    addStraightItems({0.f, 200.f, 400.f});
    settle();
    list->onTouchBegan(Vec2(600.f, 300.f));
    // The first pass repeats the starting point and moves nothing; nine steps of −30 follow. The
    // views end at −270, −70 and 130, and the middle one is nearest.
    for (float x = 600.f; x >= 330.f; x -= 30.f) list->onTouchMoved(Vec2(x, 300.f));
    list->onTouchEnded(Vec2(330.f, 300.f));  // items moved by −270: values 270, 70, −130
    EXPECT_EQ(list->getSelectedIndex(), 1);
    settle();
    EXPECT_NEAR(viewX(1), 0.f, 0.1f);
}

TEST_F(DragListTest, GotoItemIndexTakesOutOfRangeIndicesIntoTheList) {
    struct Case {
        int index;
        int expected;
    };
    const int n = 5;
    // The two directions differ. Indices past the end wrap by remainder, so 7 in a list of 5 gives
    // 2, while a negative index gives the last item: −5 leads to 4, where a remainder would give
    // 0.
    for (const Case& c : std::vector<Case>{{-5, n - 1}, {-1, n - 1}, {n + 2, 2}, {n, 0}, {3, 3}}) {
        SetUp();
        addStraightItems({0.f, 200.f, 400.f, 600.f, 800.f});
        settle();
        events.clear();
        list->gotoItemIndex(c.index);
        EXPECT_EQ(list->getSelectedIndex(), c.expected) << "index " << c.index;
        // Both callbacks run inside the call, with the unsnap first. No frame is needed, unlike
        // the unsnap caused by a drag.
        EXPECT_EQ(events, (std::vector<std::string>{"unsnap", "selected"}));
        EXPECT_FALSE(list->isSnapped());
        settle();
        EXPECT_NEAR(viewX(c.expected), 0.f, 0.1f) << "index " << c.index;
        EXPECT_EQ(count("snap"), 1);
        TearDown();
    }
}

TEST_F(DragListTest, NextAndPreviousStopAtTheEndsUnlessLooping) {
    addStraightItems({0.f, 200.f, 400.f});
    settle();
    list->gotoItemIndex(2);
    ASSERT_TRUE(list->isLastItem());
    events.clear();
    // At the end of a list that does not loop the call changes nothing, so not even an unsnap is
    // reported.
    list->gotoNextItem();
    EXPECT_EQ(list->getSelectedIndex(), 2);
    EXPECT_TRUE(events.empty());

    list->setInfiniteLooping(true);
    list->gotoNextItem();
    EXPECT_EQ(list->getSelectedIndex(), 0);
    EXPECT_TRUE(list->isFirstItem());
    list->gotoPrevItem();
    EXPECT_EQ(list->getSelectedIndex(), 2);

    list->setInfiniteLooping(false);
    // Choosing an index directly does not depend on looping; it serves here to reach the first
    // item before the lower end is tested.
    list->gotoItemIndex(0);
    events.clear();
    list->gotoPrevItem();
    EXPECT_EQ(list->getSelectedIndex(), 0);
    EXPECT_TRUE(events.empty());
    list->gotoNextItem();
    EXPECT_EQ(list->getSelectedIndex(), 1);
}

TEST_F(DragListTest, SelectedItemClearedByATouchIsRecomputedWithOneCallback) {
    addStraightItems({-120.f, 0.f, 150.f});
    settle();
    list->onTouchBegan(Vec2(10.f, 10.f));
    events.clear();
    // Beginning a touch clears the selection, so this getter has a side effect: it picks the
    // nearest item and runs the selection callback. The second call below finds the stored item
    // and stays silent.
    DragListItem* item = list->getSelectedItem();
    EXPECT_EQ(item, list->getItems()[1].get());
    EXPECT_EQ(list->getSelectedItem(), item);
    EXPECT_EQ(events, std::vector<std::string>{"selected"});
}

TEST_F(DragListTest, NearestItemToAPositionComparesViewPositions) {
    addStraightItems({-120.f, 10.f, 150.f, 170.f});
    // The argument is an x position to compare with the views, not an item value. Both 150 and 170
    // are 10 away from 160.
    EXPECT_EQ(list->getNearestItem(160.f), list->getItems()[2].get());  // tie: earlier one
    EXPECT_EQ(list->getNearestItem(-1000.f), list->getItems()[0].get());
    EXPECT_EQ(list->getItemIndex(list->getItems()[3].get()), 3);
    RefPtr<HorizontalDragListItem> stranger = HorizontalDragListItem::create();
    EXPECT_EQ(list->getItemIndex(stranger.get()), -1);
}

TEST_F(DragListTest, EmptyListHasNoSelectionAndIgnoresNavigation) {
    // With no items neither a frame, a navigation call nor a touch may produce an event, which the
    // empty log at the end confirms.
    frames(3);
    list->gotoItemIndex(3);
    list->gotoNextItem();
    list->gotoPrevItem();
    list->onTouchBegan(Vec2());
    list->onTouchEnded(Vec2());
    EXPECT_EQ(list->getSelectedItem(), nullptr);
    EXPECT_EQ(list->getNearestItem(), nullptr);
    EXPECT_EQ(list->getNearestItem(0.f), nullptr);
    EXPECT_FALSE(list->shouldSnap());
    EXPECT_TRUE(events.empty());
}

TEST_F(DragListTest, DestroyingTheListReleasesItsItems) {
    RefPtr<HorizontalDragListItem> item = HorizontalDragListItem::create(root.get(), Vec2());
    list->addItem(item.get());
    // The pool's pending reference has to go before counting; what remains is the local RefPtr and
    // the list.
    engine::AutoreleasePool::getInstance().clear();
    EXPECT_EQ(item->getReferenceCount(), 2u);
    // The scheduled lambda dereferences the list, so it is removed before the list goes away.
    SceneManager::getInstance().getScheduler()->unscheduleUpdate(list.get());
    list.reset();
    EXPECT_EQ(item->getReferenceCount(), 1u);
}

// A ring carousel wraps: going from the last item to the first eases the shortest way round,
// and no item ever leaves the ring's range.
TEST_F(DragListTest, RingListWrapsAroundWhenLoopingPastTheLastItem) {
    const float spacing = 200.f;
    const int n = 4;
    // The ring is twice the half range, 800, which equals four items of spacing 200. The gap
    // across the seam is therefore the same as the gaps between neighbours.
    const float halfRange = n * spacing * 0.5f;  // 400
    for (int i = 0; i < n; ++i) {
        Node* view = Node::create();
        // The extra point keeps item 0 off the centre, so the first settle has to move the items.
        // That move also wraps items 2 and 3, whose starting values of −401 and −601 lie outside
        // the ring's range.
        view->setPosition(1.f + i * spacing, 0.f);
        root->addChild(view);
        list->addItem(RingHorizontalDragListItem::create(view, Vec2(), halfRange));
    }
    list->setInfiniteLooping(true);
    settle();
    ASSERT_EQ(list->getSelectedIndex(), 0);
    list->gotoItemIndex(n - 1);
    settle();
    EXPECT_NEAR(list->getItems()[n - 1]->getValue(), 0.f, 0.1f);

    list->gotoNextItem();
    ASSERT_EQ(list->getSelectedIndex(), 0);
    // Item 0 sits one spacing to the right of the centre after the wrap: value −200.
    EXPECT_NEAR(list->getItems()[0]->getValue(), -spacing, 0.2f);
    float first = list->getItems()[0]->getValue();
    for (int i = 0; i < 600 && !list->isSnapped(); ++i) {
        frames(1);
        for (const auto& item : list->getItems()) {
            ASSERT_GE(item->getValue(), -halfRange);
            ASSERT_LT(item->getValue(), halfRange);
        }
        // The value must climb from about −200 to 0. A fall would mean that the list had set off
        // on the long way round, some 600 points in the other direction.
        EXPECT_GE(list->getItems()[0]->getValue(), first - 1e-3f);  // never the long way
        first = list->getItems()[0]->getValue();
    }
    EXPECT_TRUE(list->isSnapped());
    EXPECT_NEAR(viewX(0), 0.f, 0.1f);
}

}  // namespace
