// How the screens lay out their carousels and bob their doors, as one table each, and what a
// finger dragging a carousel leaves behind.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Classes/bundles/MediaBundles.h"
#include "Classes/scenes/ClipsScene.h"
#include "Classes/scenes/HomeScene.h"
#include "Classes/scenes/Park.h"
#include "Classes/scenes/ParkSelectorScene.h"
#include "Classes/scenes/Screen.h"
#include "Classes/scenes/VideoPlayerScene.h"
#include "Classes/system/System.h"
#include "Classes/ui/DepthModifier.h"
#include "Classes/ui/DragList.h"
#include "Classes/ui/DragListItem.h"
#include "Classes/ui/EllipticalDragListItem.h"
#include "Classes/ui/RingHorizontalDragListItem.h"
#include "Classes/ui/Skewer.h"
#include "Classes/ui/UiBuilder.h"
#include "Classes/ui/WaveMover.h"
#include "SceneFixture.h"
#include "engine/render/Label.h"
#include "engine/scene/SceneManager.h"

namespace {

// Answers the item's first modifier of type M, or null when it has none. The cast is made at run
// time, so a class derived from M matches too.
template <class M>
M* modifierOf(const DragListItem* item) {
    for (const auto& modifier : item->getModifiers())
        if (auto* found = dynamic_cast<M*>(modifier.get())) return found;
    return nullptr;
}

// One row of the table: the screen to open, how many bundles to put in the catalogue and the
// bundle type which that screen lists.
struct LayoutCase {
    const char* screen;  // "stories", "clips", "parks"
    int count;
    const char* type;
};

// Joins the scene fixture with the table's rows, so each row runs in a fixture of its own.
class CarouselLayout : public SceneFixture, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(CarouselLayout, SpacingRangeModifiersAndWavesFollowTheScreensRules) {
    const LayoutCase& c = GetParam();
    for (int i = 0; i < c.count; ++i)
        addBundle(std::string(c.type) + "_" + std::to_string(i), c.type, "T");
    DragList* list = nullptr;
    if (std::string(c.screen) == "parks") {
        show(screen::makeScene<ParkSelectorScene>());
        list = screenLayer<ParkSelectorScene>()->getDragList();
    } else if (std::string(c.screen) == "stories") {
        show(screen::makeScene<VideoPlayerScene>());
        list = screenLayer<VideoPlayerScene>()->getDragList();
    } else {
        show(screen::makeScene<ClipsScene>());
        list = screenLayer<ClipsScene>()->getDragList();
    }
    const float width = engine::SceneManager::getInstance().getVisibleSize().width;
    const auto& items = list->getItems();
    ASSERT_EQ(items.size(), static_cast<size_t>(c.count));
    // Neighbouring items overlap a little: they stand 85% of an item's width apart, so 200 wide
    // items would be 170 apart. The ranges below are multiples of this spacing.
    const float spacing = 0.85f * items.front()->getView()->getContentSize().width;
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        const DragListItem* item = items[i].get();
        auto* wave = modifierOf<WaveMover>(item);
        ASSERT_NE(wave, nullptr);
        EXPECT_FLOAT_EQ(wave->getSize(), 10.0f);
        EXPECT_GE(wave->getSpeed(), 0.5f);
        EXPECT_LT(wave->getSpeed(), 1.5f);
        // The product is formed in double and then narrowed, to round the way the expected phase
        // does; item 2 gets 3.14.
        EXPECT_FLOAT_EQ(wave->getInitialPhase(), static_cast<float>(static_cast<double>(i) * 1.57));
        if (std::string(c.screen) == "parks") {
            auto* ellipse = dynamic_cast<const EllipticalDragListItem*>(item);
            ASSERT_NE(ellipse, nullptr);
            // The ring of parks is never counted as shorter than three items: one or two parks
            // give 1.5 spacings either way, as three would, and five give 2.5.
            EXPECT_FLOAT_EQ(ellipse->getHalfRange(), std::max(c.count, 3) * spacing * 0.5f);
            EXPECT_FLOAT_EQ(ellipse->getFrontHalfWidth(), width * 0.425f);
            EXPECT_FLOAT_EQ(ellipse->getTurnRadius(), 200.0f);
            auto* depth = modifierOf<DepthModifier>(item);
            ASSERT_NE(depth, nullptr);
            EXPECT_FLOAT_EQ(depth->getRadius(), width * 0.85f);
            EXPECT_EQ(depth, modifierOf<DepthModifier>(items.front().get()));  // one, shared
        } else {
            auto* ring = dynamic_cast<const RingHorizontalDragListItem*>(item);
            ASSERT_NE(ring, nullptr);
            // No minimum applies here, so a single story has a half range of half a spacing.
            EXPECT_FLOAT_EQ(ring->getHalfRange(), c.count * spacing * 0.5f);
            auto* skewer = modifierOf<Skewer>(item);
            ASSERT_NE(skewer, nullptr);
            EXPECT_FLOAT_EQ(skewer->getRadius(), width);
            EXPECT_EQ(skewer, modifierOf<Skewer>(items.front().get()));  // one, shared
        }
    }
}

// The rows with one and two parks lie below the minimum of three and the row with five above it; a
// single story covers the ring without a minimum.
INSTANTIATE_TEST_SUITE_P(
    Screens, CarouselLayout,
    ::testing::Values(LayoutCase{"stories", 1, "video"}, LayoutCase{"stories", 5, "video"},
                      LayoutCase{"clips", 4, "clip"}, LayoutCase{"parks", 1, "park"},
                      LayoutCase{"parks", 2, "park"}, LayoutCase{"parks", 5, "park"}),
    [](const auto& test) {
        // Names such as stories1 or parks5; GoogleTest wants them unique and without spaces or
        // punctuation, so no two rows may share both screen and count.
        return std::string(test.param.screen) + std::to_string(test.param.count);
    });

// Gives the door test a suite name of its own; it adds nothing to the scene fixture.
class HomeDoors : public SceneFixture {};

TEST_F(HomeDoors, EachDoorAndCharacterBobsWithItsOwnPhase) {
    struct DoorCase {
        const char* node;
        float phase;
    };
    // Six units either way, 2.5 radians a second (a bob every 2.51 s), a quarter turn of
    // phase apart from door to door; each character bobs with its door.
    const DoorCase doors[] = {{"video", 0.0f},           {"games", 0.785398f},
                              {"clip", 1.570796f},       {"historias_ref", 0.0f},
                              {"juegos_ref", 0.785398f}, {"clips_ref", 1.570796f}};
    show(screen::makeScene<HomeScene>());
    UiBuilder* builder = builderOf(screenLayer<HomeScene>());
    for (const DoorCase& door : doors) {
        SCOPED_TRACE(door.node);
        engine::Node* node = builder->getNodeById(door.node);
        ASSERT_NE(node, nullptr);
        WaveMover* wave = nullptr;
        // Here the mover hangs on the node as a child, unlike the carousel items, which keep
        // theirs among their modifiers.
        for (engine::Node* child : node->getChildren())
            if (auto* found = dynamic_cast<WaveMover*>(child)) wave = found;
        ASSERT_NE(wave, nullptr);
        EXPECT_FLOAT_EQ(wave->getSize(), 6.0f);
        EXPECT_FLOAT_EQ(wave->getSpeed(), 2.5f);
        EXPECT_NEAR(2.0 * M_PI / wave->getSpeed(), 2.513, 0.001);
        EXPECT_FLOAT_EQ(wave->getInitialPhase(), door.phase);
    }
}

// Drags a carousel by queueing touches with the scene manager and lets it come to rest before the
// selection is read. Each helper steps frames itself, so a test needs just the sequence drag,
// wait, check.
class CarouselDrag : public SceneFixture {
protected:
    /// A finger on the screen's layer: down, moved in steps of 1/60 s, up.
    static void dragBy(const engine::Vec2& from, float dx) {
        auto& manager = engine::SceneManager::getInstance();
        manager.queueTouchDownAt(0, from);
        frames(1);
        // Ten equal steps with a frame after each, so the list sees a moving finger and not one
        // jump: a dx of -300 moves it 30 to the left each time.
        for (int step = 1; step <= 10; ++step) {
            manager.queueTouchMoveAt(
                0, from + engine::Vec2(dx * static_cast<float>(step) / 10.0f, 0.0f));
            frames(1);
        }
        manager.queueTouchUpAt(0, from + engine::Vec2(dx, 0.0f));
        frames(1);
    }
    static void untilSnapped(DragList* list) {
        // Gives up after 900 frames (15 s) without reporting it, so the test has to check the
        // selection afterwards.
        for (int i = 0; i < 900 && !list->isSnapped(); ++i) frames(1);
    }
    static engine::Vec2 centre() {
        const auto& manager = engine::SceneManager::getInstance();
        // The visible area need not begin at zero, so its origin is added to half its size.
        return manager.getVisibleOrigin() + engine::Vec2(manager.getVisibleSize().width * 0.5f,
                                                         manager.getVisibleSize().height * 0.5f);
    }
};

TEST_F(CarouselDrag, ParkSelectorKeepsTheDraggedToParkAndUnsnapsAfterEveryRest) {
    for (const char* id : {"PARK_COLORS", "PARK_MUSIC", "PARK_PUPPETS"})
        addBundle(id, "park", id, true);
    show(screen::makeScene<ParkSelectorScene>());
    auto* selector = screenLayer<ParkSelectorScene>();
    DragList* list = selector->getDragList();
    int unSnaps = 0;
    list->setUnSnapCallback([&unSnaps, selector] {
        ++unSnaps;
        selector->getCurrentPark()->gameButtonsHide();
    });
    untilSnapped(list);
    ASSERT_EQ(list->getSelectedIndex(), 0);
    // One spacing, the 85% of the item width checked in the layout test, so a drag this long
    // should end on the neighbouring park. A negative dx leads to the higher index.
    const float step = selector->getParks().front()->getView()->getContentSize().width * 0.85f;

    for (int expected : {1, 2}) {
        SCOPED_TRACE("drag to park " + std::to_string(expected));
        // The count is compared with its value before the drag, so an unsnap reported while the
        // list first settled does not matter.
        const int before = unSnaps;
        dragBy(engine::Vec2(centre().x, 60.0f), -step);  // below the park's game buttons
        untilSnapped(list);
        EXPECT_EQ(unSnaps, before + 1);  // reported again after the last rest
        EXPECT_EQ(list->getSelectedIndex(), expected);
        // Half a second more, in which a late snap back after the release would change the
        // selection.
        frames(30);
        EXPECT_EQ(list->getSelectedIndex(), expected);  // the release kept it
        EXPECT_EQ(appState().lastPark, expected);
    }
}

TEST_F(CarouselDrag, StoriesKeepTheDraggedToStoryAndShowItsTitle) {
    addBundle("story_a", "video", "Story A");
    addBundle("story_b", "video", "Story B");
    addBundle("story_c", "video", "Story C");
    show(screen::makeScene<VideoPlayerScene>());
    auto* stories = screenLayer<VideoPlayerScene>();
    DragList* list = stories->getDragList();
    untilSnapped(list);
    // One spacing again, so a single drag leads from Story A to Story B and not as far as Story C.
    const float step = list->getItems().front()->getView()->getContentSize().width * 0.85f;
    auto* title = static_cast<engine::Label*>(builderOf(stories)->getNodeById("title"));
    ASSERT_EQ(title->getString(), "Story A");
    dragBy(centre() + engine::Vec2(0.0f, -40.0f), -step);
    untilSnapped(list);
    frames(30);
    EXPECT_EQ(list->getSelectedIndex(), 1);
    // The title has to follow the item at rest, not merely the list's index.
    EXPECT_EQ(title->getString(), "Story B");
}

}  // namespace
