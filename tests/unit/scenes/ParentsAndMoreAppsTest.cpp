/*
 * Checks how the parents' page scrolls, how the credits roll, and how the gate guards the store
 * link of the more-apps screen. Scrolling is tested at two levels: moveContentBy is called
 * directly for the limits, and queued touches with counted frames show the drag and the glide
 * after it. The gate is never solved; gateOutcome sends the event it would end with. What leaves
 * the app, such as links and events, is read back from the fake platform's log, where the order of
 * the lines matters.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Classes/scenes/CreditsScene.h"
#include "Classes/scenes/ForParentsScene.h"
#include "Classes/scenes/MoreAppsScene.h"
#include "Classes/scenes/Screen.h"
#include "Classes/scenes/TrelTransition.h"
#include "Classes/system/Config.h"
#include "Classes/ui/Capcha.h"
#include "SceneFixture.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"
#include "Classes/ui/UiBuilder.h"
#include "engine/events/EventDispatcher.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/SceneManager.h"

namespace {

class Parents : public SceneFixture {
protected:
    // Returns the page once it has settled, with its content resting at the lower limit, from
    // which the tests below measure.
    ForParentsScene* showParents() {
        show(screen::makeScene<ForParentsScene>());
        settle();
        return screenLayer<ForParentsScene>();
    }
    // Stands in for the gate by sending one of Capcha's outcome events, then steps a frame so that
    // the screen can act on it.
    static void gateOutcome(const char* event) {
        engine::SceneManager::getInstance().getEventDispatcher()->dispatchCustomEvent(event);
        frames(1);
    }
};

TEST_F(Parents, PageStaysBetweenItsLimits) {
    ForParentsScene* page = showParents();
    ASSERT_GT(page->getMaxY(), page->getMinY());  // the page is taller than the screen
    // The distance is far larger than the page, so the move ends wherever the limit stops it.
    page->moveContentBy({0.0f, 100000.0f});
    EXPECT_FLOAT_EQ(page->getContent()->getPositionY(), page->getMaxY());
    page->moveContentBy({0.0f, -100000.0f});
    EXPECT_FLOAT_EQ(page->getContent()->getPositionY(), page->getMinY());
}

TEST_F(Parents, PageShorterThanTheScreenEndsEveryMoveAtItsUpperLimit) {
    // The folder holds a short version of the page. It has to be added before the page is built,
    // because the layout is read then.
    engine::FileUtils::getInstance().addSearchPath(TREL_SOURCE_DIR "/tests/unit/scenes/fixtures", true);
    ForParentsScene* page = showParents();
    // On a short page the limits are crossed and no position satisfies both, so one must win. With
    // a lower limit of 100 and an upper one of 40, every move, even one of 0 or downwards, ends at
    // 40.
    ASSERT_LT(page->getMaxY(), page->getMinY());
    for (const float dy : {-50.0f, 0.0f, 50.0f, 5000.0f}) {
        page->moveContentBy({0.0f, dy});
        EXPECT_FLOAT_EQ(page->getContent()->getPositionY(), page->getMaxY()) << dy;
    }
}

TEST_F(Parents, PageMovesOnlyVertically) {
    ForParentsScene* page = showParents();
    const float x = page->getContent()->getPositionX();
    page->moveContentBy({250.0f, 30.0f});
    EXPECT_FLOAT_EQ(page->getContent()->getPositionX(), x);
    EXPECT_FLOAT_EQ(page->getContent()->getPositionY(), page->getMinY() + 30.0f);
}

TEST_F(Parents, FlickGlidesOnSlowingByFifteenPercentAFrame) {
    ForParentsScene* page = showParents();
    auto& manager = engine::SceneManager::getInstance();
    const engine::Vec2 start(manager.getVisibleSize().width * 0.5f, 200.0f);
    manager.queueTouchDownAt(0, start);
    frames(1);
    // The finger moves 20 units in each of three frames, 60 in all, so the speed at release is 20
    // a frame.
    for (int i = 1; i <= 3; ++i) {
        manager.queueTouchMoveAt(0, start + engine::Vec2(0.0f, 20.0f * static_cast<float>(i)));
        frames(1);
    }
    const float released = page->getContent()->getPositionY();
    EXPECT_FLOAT_EQ(released, page->getMinY() + 60.0f);
    manager.queueTouchUpAt(0, start + engine::Vec2(0.0f, 60.0f));
    // The glide begins in the frame that handles the release: 20 * 0.85 = 17 units, then 14.45 in
    // the next.
    frames(1);
    const float first = page->getContent()->getPositionY();
    EXPECT_NEAR(first - released, 20.0f * 0.85f, 0.01f);
    frames(1);
    EXPECT_NEAR(page->getContent()->getPositionY() - first, 20.0f * 0.85f * 0.85f, 0.01f);
    frames(200);
    // The steps form a geometric series with the sum 17 / 0.15, about 113.3 units. After 200
    // frames what is left of it is far below the tolerance. The page needs at least 173 units
    // between its limits, or the clamp would cut the glide short.
    EXPECT_NEAR(page->getContent()->getPositionY() - released, 20.0f * 0.85f / 0.15f, 0.05f);
}

TEST_F(Parents, DraggingPastTheTopStopsThereWithoutGlidingBeyond) {
    ForParentsScene* page = showParents();
    // Leaves 10 units of room, so the drag of 50 would overshoot by 40. The speed left at release
    // must not carry the page past the limit either.
    page->moveContentBy({0.0f, page->getMaxY() - page->getMinY() - 10.0f});
    auto& manager = engine::SceneManager::getInstance();
    const engine::Vec2 start(12.0f, 200.0f);  // beside the page's buttons
    manager.queueTouchDownAt(0, start);
    frames(1);
    manager.queueTouchMoveAt(0, start + engine::Vec2(0.0f, 50.0f));
    frames(1);
    EXPECT_FLOAT_EQ(page->getContent()->getPositionY(), page->getMaxY());
    manager.queueTouchUpAt(0, start + engine::Vec2(0.0f, 50.0f));
    frames(60);
    EXPECT_FLOAT_EQ(page->getContent()->getPositionY(), page->getMaxY());
}

TEST_F(Parents, LinksOpenTheWebsiteAndThePrivacyPage) {
    ForParentsScene* page = showParents();
    press(page, "trelPageCallback");
    press(page, "policyPageCallback");
    const auto urls = platform().logStartingWith("url ");
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0], "url " + Config::getString("TrelWebsiteUrl"));
    // The privacy page is a path below the configured website address, so it follows when that
    // setting changes.
    EXPECT_EQ(urls[1], urls[0] + "/es/politica-de-privacidad");
}

TEST_F(Parents, CreditsButtonOpensTheCreditsAndTheirButtonComesBack) {
    ForParentsScene* page = showParents();
    press(page, "creditsCallback");
    EXPECT_EQ(settledSceneName(), "CreditsScene");
    // The layer is looked up anew after each change, since each change builds a new screen.
    press(screenLayer<CreditsScene>(), "parentsCallback");
    EXPECT_EQ(settledSceneName(), "ForParentsScene");
    press(screenLayer<ForParentsScene>(), "homeCallback");
    EXPECT_EQ(settledSceneName(), "HomeScene");
}

TEST_F(Parents, CreditsRollUpAndRestartAtTheLaidOutPositionEveryTwentySeconds) {
    show(screen::makeScene<CreditsScene>());
    auto* credits = screenLayer<CreditsScene>();
    const engine::Vec2 start = credits->getStartPosition();
    // One trip covers the picture's height plus the screen's, so the credits pass completely. It
    // takes 1200 frames: after 600 they are half the rise above the start, and after 1200 they are
    // back. The tolerance of 1% equals 12 frames of movement. There is no settle() before, as its
    // frames would shift the count.
    const float rise = credits->getCreditsSprite()->getContentSize().height +
                       engine::SceneManager::getInstance().getVisibleSize().height;
    frames(600);
    EXPECT_NEAR(credits->getCreditsSprite()->getPositionY(), start.y + rise * 0.5f, rise * 0.01f);
    frames(600);
    EXPECT_NEAR(credits->getCreditsSprite()->getPositionY(), start.y, rise * 0.01f);
    EXPECT_FLOAT_EQ(credits->getCreditsSprite()->getPositionX(), start.x);
}

TEST(MoreAppsLayout, LayoutIsNamedAfterThePlatform) {
    EXPECT_EQ(MoreAppsScene::layoutFile("Android"), "moreapps/moreAppsAndroid.xml");
    EXPECT_EQ(MoreAppsScene::layoutFile("Linux"), "moreapps/moreAppsLinux.xml");
}

class MoreApps : public Parents {};

TEST_F(MoreApps, DismissedGateSendsNothingAndOpensNothing) {
    show(screen::makeScene<MoreAppsScene>());
    press(screenLayer<MoreAppsScene>(), "store");
    gateOutcome(Capcha::CLOSE_CAPCHA_EVENT);
    // Showing the screen logs "design ScreenFlow:MoreApps", which does not begin with this prefix
    // and so does not disturb the check.
    EXPECT_TRUE(platform().logStartingWith("design MoreApps").empty());
    EXPECT_TRUE(platform().logStartingWith("event MoreApps").empty());
    EXPECT_TRUE(platform().logStartingWith("url ").empty());
    EXPECT_EQ(runningScene()->getName(), "MoreAppsScene");
}

TEST_F(MoreApps, PassedGateSendsBothEventsBeforeOpeningTheStore) {
    show(screen::makeScene<MoreAppsScene>());
    press(screenLayer<MoreAppsScene>(), "store");
    // Pressing the button only raises the gate; the events must wait for its outcome.
    EXPECT_TRUE(platform().logStartingWith("design MoreApps").empty());
    gateOutcome(Capcha::CAPCHA_SUCCEED_EVENT);
    std::vector<std::string> tail;
    // Keeps the lines about this screen and any link, then drops the two kinds that merely showing
    // the screen writes. The rest is compared as a whole, so an extra line or a link opened before
    // the events fails the test.
    for (const std::string& line : platform().log())
        if (line.find("MoreApps") != std::string::npos || line.rfind("url ", 0) == 0)
            if (line.rfind("screen ", 0) != 0 && line != "design ScreenFlow:MoreApps 0")
                tail.push_back(line);
    const std::vector<std::string> expected{"design MoreApps:open:trelgala 0",
                                            "event MoreApps open trelgala 0",
                                            "url " + Config::getString("TrelGalaUrl")};
    EXPECT_EQ(tail, expected);
}

TEST_F(MoreApps, AndroidBuildsItsOwnLayout) {
    // The layout file is chosen from the platform's name when the screen is built, so the name
    // must be set first.
    platform().platformName = "Android";
    show(screen::makeScene<MoreAppsScene>());
    auto* screen = screenLayer<MoreAppsScene>();
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(builderOf(screen)->getNodeById("store"), nullptr);
}

TEST_F(MoreApps, PlaysItsMusicAndItsHomeButtonGoesHome) {
    show(screen::makeScene<MoreAppsScene>());
    EXPECT_EQ(audio().getBackgroundMusicFile(), "moreapps/music.mp3");
    press(screenLayer<MoreAppsScene>(), "home");
    EXPECT_EQ(settledSceneName(), "HomeScene");
}

TEST_F(Parents, ScrollHintBouncesUntilThePageFirstMoves) {
    ForParentsScene* page = showParents();
    engine::Node* hint = page->getScrollHint();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    // The hint may be at any point of its bounce here, so the range is collected over 60 frames
    // rather than read from two fixed ones.
    float low = hint->getPositionY();
    float high = low;
    for (int i = 0; i < 60; ++i) {
        frames(1);
        low = std::min(low, hint->getPositionY());
        high = std::max(high, hint->getPositionY());
    }
    EXPECT_GT(high - low, 10.0f);  // it bounces

    page->moveContentBy({0.0f, -5.0f});  // at the lower limit already: the page did not move
    EXPECT_EQ(page->getScrollHint(), hint);
    // The page gives up its pointer as soon as it moves, but the node lives on until it has
    // disappeared, which is why the old pointer can still be asked about visibility 30 frames
    // later.
    page->moveContentBy({0.0f, 40.0f});
    EXPECT_EQ(page->getScrollHint(), nullptr);
    frames(30);
    EXPECT_FALSE(hint->isVisible());
}

// The window sizes the app is run at: two 4:3 screens (the narrowest shape), a 2:1 one and a
// tablet's 4:3.
class ParentsAtSize : public Parents, public ::testing::WithParamInterface<engine::Size> {
protected:
    // The size is set before the page is built, so that the layout is made for it. The old size is
    // read first, after the base set-up has run.
    void SetUp() override {
        Parents::SetUp();
        frameBefore = engine::SceneManager::getInstance().getFrameSize();
        engine::SceneManager::getInstance().setFrameSize(GetParam());
    }
    // Undoes SetUp in reverse: the scene manager is a singleton, and a size left behind would
    // reach the tests that follow.
    void TearDown() override {
        engine::SceneManager::getInstance().setFrameSize(frameBefore);
        Parents::TearDown();
    }

private:
    engine::Size frameBefore;
};

// Takes the node's content box through its full transform, so that scale, anchor and the parents'
// positions are included and boxes from different parents can be compared.
engine::Rect worldBox(const engine::Node* node) {
    const engine::Size size = node->getContentSize();
    return node->getNodeToWorldTransform().apply(engine::Rect(0.0f, 0.0f, size.width, size.height));
}

TEST_P(ParentsAtSize, ScrollHintBouncesInViewBesideThePageOffItsTextAndTheButtons) {
    ForParentsScene* page = showParents();
    engine::Node* hint = page->getScrollHint();
    ASSERT_NE(hint, nullptr);
    UiBuilder* builder = builderOf(page);
    const engine::Size visible = engine::SceneManager::getInstance().getVisibleSize();
    // The hint moves with the bounce, so a single frame could miss the point where it touches the
    // page or a button.
    for (int frame = 0; frame < 60; ++frame) {  // more than a whole bounce
        frames(1);
        const engine::Rect box = worldBox(hint);
        EXPECT_GE(box.getMinX(), 0.0f);
        EXPECT_GE(box.getMinY(), 0.0f);
        EXPECT_LE(box.getMaxX(), visible.width);
        EXPECT_LE(box.getMaxY(), visible.height);
        for (const char* id : {"page", "home", "settings"})
            EXPECT_FALSE(box.intersectsRect(worldBox(builder->getNodeById(id)))) << id;
    }
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, ParentsAtSize,
                         ::testing::Values(engine::Size(1024.0f, 768.0f),
                                           engine::Size(800.0f, 600.0f),
                                           engine::Size(1600.0f, 800.0f),
                                           engine::Size(2732.0f, 2048.0f)),
                         [](const ::testing::TestParamInfo<engine::Size>& size) {
                             // The cast to int matters: std::to_string on a float gives
                             // "1024.000000", and GoogleTest does not accept a dot in a test name.
                             // The first case ends in "1024x768".
                             return std::to_string(static_cast<int>(size.param.width)) + "x" +
                                    std::to_string(static_cast<int>(size.param.height));
                         });

}  // namespace
