/*
 * Checks a popup's life on a screen layer: setup puts it there with its message, it holds back
 * touches while shown, and its close button takes it away. The tests find nodes by name in the
 * loaded layout, turn their positions into world points and tap those through GateTestScene, so
 * closing goes through the input queue rather than a direct call.
 */
#include "Classes/ui/Popup.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "Classes/ui/UiBuilder.h"
#include "GateTestScene.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Label.h"
#include "engine/scene/SceneManager.h"

namespace {

class PopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A new world for each test sets the search paths afresh, whatever an earlier test emptied
        // or added.
        world = std::make_unique<GateTestScene>(std::vector{gateFixtureDir()});
    }

    // World position of the popup's close button.
    static engine::Vec2 closeButtonOf(Popup* popup) {
        engine::Node* item = popup->findDescendantByName("closeButton");
        EXPECT_NE(item, nullptr);
        // A node's position is measured in its parent, so the parent converts it to the world
        // point a tap needs.
        return item->getParent()->convertToWorldSpace(item->getPosition());
    }
    static std::string textOf(Popup* popup) {
        auto* label = dynamic_cast<engine::Label*>(popup->findDescendantByName("text"));
        EXPECT_NE(label, nullptr);
        // An absent or non-label node records a failure and gives an empty string, so the caller's
        // comparison still runs.
        return label ? label->getString() : "";
    }

    std::unique_ptr<GateTestScene> world;
};

TEST_F(PopupTest, ShowsTheMessageOverTheScreenAtTheGivenZ) {
    Popup* popup = Popup::setup("No internet connection", world->screen(), 7);
    EXPECT_EQ(popup->getParent(), world->screen());
    EXPECT_EQ(popup->getLocalZOrder(), 7);
    EXPECT_EQ(textOf(popup), "No internet connection");
    world->frames(2);
    EXPECT_EQ(popup->getParent(), world->screen());
}

TEST_F(PopupTest, OnePopupAtATimeAndItsCloseRemovesOnlyIt) {
    engine::Node* screenState = engine::Node::create();
    screenState->setName("carousel");
    screenState->setPosition(123.f, 45.f);
    world->screen()->addChild(screenState, 0);
    Popup* first = Popup::setup("first", world->screen(), 0);
    // A second request while one shows (another tap on play) answers the one there.
    EXPECT_EQ(Popup::setup("second", world->screen(), 1), first);
    EXPECT_EQ(Popup::shownBy(world->screen()), first);
    ASSERT_EQ(world->screen()->getChildrenCount(), 2u);
    EXPECT_EQ(textOf(first), "first");

    world->tap(closeButtonOf(first));
    EXPECT_EQ(world->screen()->getChildrenCount(), 1u);
    EXPECT_EQ(world->screen()->getChildren().front(), screenState);
    EXPECT_EQ(screenState->getPosition(), engine::Vec2(123.f, 45.f));
    EXPECT_EQ(Popup::shownBy(world->screen()), nullptr);

    // Once closed, the next request shows a new popup.
    Popup* again = Popup::setup("again", world->screen(), 0);
    EXPECT_EQ(textOf(again), "again");
}

TEST_F(PopupTest, WhileItShowsNothingBehindItGetsATouch) {
    int behind = 0;
    world->countTouchesOnScreen(behind);
    world->tap({20.f, 20.f});
    ASSERT_EQ(behind, 1);

    // The RefPtr keeps the popup alive after its close button detaches it, so getParent can still
    // be asked.
    engine::RefPtr<Popup> popup = Popup::setup("modal", world->screen(), 0);
    world->tap({20.f, 20.f});
    world->tap({500.f, 400.f});
    EXPECT_EQ(behind, 1);
    world->tap(closeButtonOf(popup.get()));  // its own button still works
    EXPECT_EQ(popup->getParent(), nullptr);
    world->tap({20.f, 20.f});
    // Two, not three: the tap that closed the popup did not reach the screen either.
    EXPECT_EQ(behind, 2);
}

TEST_F(PopupTest, TouchOutsideTheCloseButtonKeepsThePopup) {
    Popup* popup = Popup::setup("stay", world->screen(), 0);
    world->tap({20.f, 20.f});
    EXPECT_EQ(popup->getParent(), world->screen());
}

TEST_F(PopupTest, MissingLayoutRaisesTheBuilderMessage) {
    // With no search paths even the fixture layout can't be found, so setup throws; the child
    // count below checks that no half-built popup stays on the screen.
    engine::FileUtils::getInstance().setSearchPaths({});
    try {
        Popup::setup("x", world->screen(), 0);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "File commons/popup/popup.xml not found");
    }
    EXPECT_EQ(world->screen()->getChildrenCount(), 0u);
}

TEST_F(PopupTest, PackagedPopupShowsTheMessageAndClosesWithItsButton) {
    engine::FileUtils::getInstance().addSearchPath(std::string(TREL_SOURCE_DIR) + "/assets", true);
    Popup* popup = Popup::setup("No internet", world->screen(), 0);
    EXPECT_EQ(textOf(popup), "No internet");
    // This layout calls its button "close", not "closeButton" as in the fixtures, so closeButtonOf
    // does not serve here.
    engine::Node* item = popup->findDescendantByName("close");
    ASSERT_NE(item, nullptr);
    world->tap(item->getParent()->convertToWorldSpace(item->getPosition()));
    EXPECT_EQ(world->screen()->getChildrenCount(), 0u);
}

}  // namespace
