/*
 * Runs the home screen at 60 frames per second of scene time and judges it from outside: by node
 * positions, the audio call log, the platform log and the scene that ends up running. Each test
 * first shows a home scene, then steps frames, presses layout buttons or the back key, or sends
 * the event with which a gate reports its outcome. Ids of a screen change are readable as soon as
 * the change starts, while the scene itself is compared only after it has settled. The door tests
 * share one body and take their callback, sound and target screen from a table.
 */
#include <gtest/gtest.h>

#include "Classes/scenes/HomeScene.h"
#include "Classes/scenes/ParkSelectorScene.h"
#include "Classes/scenes/Screen.h"
#include "Classes/scenes/TrelTransition.h"
#include "Classes/ui/Capcha.h"
#include "Classes/ui/UiBuilder.h"
#include "SceneFixture.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"
#include "engine/events/EventDispatcher.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/scene/SceneManager.h"

namespace {

class Home : public SceneFixture {
protected:
    HomeScene* showHome() {
        show(screen::makeScene<HomeScene>());
        return screenLayer<HomeScene>();
    }
    // Looks at direct children only, so a gate must hang on the layer itself to be counted, and
    // one that has been taken off the layer no longer is.
    static int gates(engine::Node* layer) {
        int count = 0;
        for (engine::Node* child : layer->getChildren())
            if (dynamic_cast<Capcha*>(child)) ++count;
        return count;
    }
    // Reports a result on the gate's behalf by sending its custom event, so no puzzle has to be
    // solved. The frame stepped afterwards lets the scene finish reacting before the caller checks
    // it.
    static void gateOutcome(const char* event) {
        engine::SceneManager::getInstance().getEventDispatcher()->dispatchCustomEvent(event);
        frames(1);
    }
    // Searches the whole call log, so a false result covers everything since the log was last
    // cleared, not just the latest frame.
    bool effectPlayed(const std::string& file) {
        for (const auto& call : audio().getCallLog())
            if (call.kind == engine::AudioCall::Kind::PlayEffect && call.file == file) return true;
        return false;
    }
};

TEST_F(Home, FirstVisitFliesTheLogoInFromItsInitialState) {
    HomeScene* home = showHome();
    UiBuilder* builder = builderOf(home);
    engine::Node* logo = builder->getNodeById("logo");
    engine::Node* ring = builder->getNodeById("ring");
    const engine::Node* initial = builder->getNodeById("logoInitialState");
    // A second, separate build of the same layout supplies the target values. The scene's own logo
    // and ring can't, since they have already been moved to their starting places.
    UiBuilder* laidOut = UiBuilder::create("home/home.xml", "");
    const engine::Vec2 laidOutLogo = laidOut->getNodeById("logo")->getPosition();
    const float laidOutScale = laidOut->getNodeById("logo")->getScaleX();
    const engine::Vec2 laidOutRing = laidOut->getNodeById("ring")->getPosition();
    // The flag is set by showing the scene, well before the fly-in has run, so leaving early still
    // counts as a first visit.
    EXPECT_TRUE(appState().homeWasAnimated);
    EXPECT_EQ(logo->getPosition(), initial->getPosition());
    EXPECT_EQ(ring->getPosition(), builder->getNodeById("ringInitialPosition")->getPosition());
    EXPECT_FALSE(effectPlayed("home/menu_intro.wav"));
    frames(84);  // 1.42 s: still waiting out the 1.5 s delay
    EXPECT_FALSE(effectPlayed("home/menu_intro.wav"));
    EXPECT_EQ(logo->getPosition(), initial->getPosition());
    frames(11);  // 1.6 s: the fly-in has begun
    EXPECT_TRUE(effectPlayed("home/menu_intro.wav"));
    EXPECT_NE(logo->getPosition(), initial->getPosition());
    // 1.5 s + 3.7 s: logo and ring have arrived where the layout puts them.
    frames(60 * 4);
    // About 335 frames, or 5.6 s, have passed by now, which is later than the 5.2 s at which the
    // movement ends.
    EXPECT_NEAR(logo->getPositionY(), laidOutLogo.y, 0.5f);
    EXPECT_NEAR(logo->getScaleX(), laidOutScale, 0.01f);
    EXPECT_NEAR(ring->getPositionX(), laidOutRing.x, 0.5f);
}

TEST_F(Home, LaterVisitsShowTheLogoWhereTheLayoutPutsIt) {
    HomeScene* first = showHome();
    frames(60 * 6);  // delay and fly-in are over
    const engine::Vec2 laidOut = builderOf(first)->getNodeById("logo")->getPosition();
    const engine::Vec2 ringLaidOut = builderOf(first)->getNodeById("ring")->getPosition();

    // Leave home and come back through the app's own navigation.
    TrelTransition::changeScene<ParkSelectorScene>();
    ASSERT_EQ(settledSceneName(), "ParkSelectorScene");
    // The first visit logged the intro sound. Without clearing, the last check of this test would
    // find that old entry.
    audio().clearCallLog();
    TrelTransition::changeScene<HomeScene>();
    ASSERT_EQ(settledSceneName(), "HomeScene");
    HomeScene* again = screenLayer<HomeScene>();
    ASSERT_NE(again, nullptr);
    EXPECT_NEAR(builderOf(again)->getNodeById("logo")->getPositionX(), laidOut.x, 0.01f);
    EXPECT_NEAR(builderOf(again)->getNodeById("logo")->getPositionY(), laidOut.y, 0.01f);
    EXPECT_NEAR(builderOf(again)->getNodeById("ring")->getPositionX(), ringLaidOut.x, 0.01f);
    EXPECT_NEAR(builderOf(again)->getNodeById("ring")->getPositionY(), ringLaidOut.y, 0.01f);
    // Six seconds outlast both the 1.5 s delay and the fly-in, so an intro that was started again
    // would have left its sound in the log.
    frames(60 * 6);
    EXPECT_FALSE(effectPlayed("home/menu_intro.wav"));
}

TEST_F(Home, BackTwiceOpensOneExitGate) {
    HomeScene* home = showHome();
    backKey();
    // This second key arrives while the first gate is still open and must not stack another one on
    // top.
    backKey();
    EXPECT_EQ(gates(home), 1);
    EXPECT_TRUE(home->isExitGateOpen());
}

TEST_F(Home, PassingTheExitGateLeavesTheAppAndBackAsksAgain) {
    HomeScene* home = showHome();
    backKey();
    gateOutcome(Capcha::CAPCHA_SUCCEED_EVENT);
    // Leaving shows up here as a line in the platform log and the process runs on, which is why
    // the test can go on to press back again.
    EXPECT_EQ(platform().logStartingWith("exit").size(), 1u);
    EXPECT_FALSE(home->isExitGateOpen());
    EXPECT_EQ(gates(home), 0);
    backKey();
    EXPECT_EQ(gates(home), 1);
    EXPECT_EQ(runningScene()->getName(), "HomeScene");
}

TEST_F(Home, DismissingTheExitGateKeepsTheApp) {
    HomeScene* home = showHome();
    backKey();
    gateOutcome(Capcha::CLOSE_CAPCHA_EVENT);
    EXPECT_TRUE(platform().logStartingWith("exit").empty());
    EXPECT_FALSE(home->isExitGateOpen());
    EXPECT_EQ(gates(home), 0);
}

TEST_F(Home, GrownUpsButtonOpensAGateEveryTimeAndLeadsToTheParentsPage) {
    HomeScene* home = showHome();
    press(home, "forParents", "forParents");
    EXPECT_EQ(gates(home), 1);
    gateOutcome(Capcha::CLOSE_CAPCHA_EVENT);
    EXPECT_EQ(gates(home), 0);
    // An empty id means that no screen change has been started, not even one still in transition.
    EXPECT_EQ(TrelTransition::getCurrentSceneId(), "");
    // Pressing again after a dismissal shows that the closed gate has not left the button blocked.
    press(home, "forParents", "forParents");
    EXPECT_EQ(gates(home), 1);
    gateOutcome(Capcha::CAPCHA_SUCCEED_EVENT);
    EXPECT_EQ(settledSceneName(), "ForParentsScene");
}

// One table row. The callback text does triple duty as both arguments of the press and as the
// suffix of the test's name, so it must be unique and made of characters that GoogleTest accepts
// in names. The screen text must match both the recorded id and the scene's name.
struct Door {
    const char* callback;
    const char* sound;
    const char* screen;
};

class HomeDoors : public Home, public ::testing::WithParamInterface<Door> {};

TEST_P(HomeDoors, DoorPlaysItsSoundAndOpensItsScreen) {
    HomeScene* home = showHome();
    press(home, GetParam().callback, GetParam().callback);
    EXPECT_TRUE(effectPlayed(GetParam().sound));
    // Read before the scene settles, because the id has to be recorded when the change starts and
    // not when it ends.
    EXPECT_EQ(TrelTransition::getCurrentSceneId(), GetParam().screen);
    EXPECT_EQ(settledSceneName(), GetParam().screen);
}

INSTANTIATE_TEST_SUITE_P(Doors, HomeDoors,
                         ::testing::Values(Door{"video", "home/btn_chapters.wav", "VideoPlayerScene"},
                                           Door{"clips", "home/btn_clips.wav", "ClipsScene"},
                                           Door{"games", "home/btn_games.wav", "ParkSelectorScene"},
                                           Door{"moreApps", "home/btn_apps.wav", "MoreAppsScene"}),
                         [](const ::testing::TestParamInfo<Door>& param) {
                             return std::string(param.param.callback);
                         });

TEST_F(Home, LogoTapIsTracked) {
    HomeScene* home = showHome();
    press(home, "logo", "logo");
    EXPECT_EQ(platform().logStartingWith("event UserBehaviour").size(), 1u);
    EXPECT_EQ(platform().logStartingWith("event UserBehaviour")[0], "event UserBehaviour click LOGO 0");
}

TEST_F(Home, DoorsBobSixUnitsAroundTheirLaidOutHeight) {
    HomeScene* home = showHome();
    engine::Node* door = builderOf(home)->getNodeById("games");
    const float laidOut = door->getPositionY();
    float low = laidOut, high = laidOut;
    // 200 frames are about 3.3 s. Only the total spread is compared: 6 units up and 6 down make
    // 12, with half a unit of slack because sampling once a frame can miss the exact turning
    // points.
    for (int i = 0; i < 200; ++i) {
        frames(1);
        low = std::min(low, door->getPositionY());
        high = std::max(high, door->getPositionY());
    }
    EXPECT_NEAR(high - low, 12.0f, 0.5f);
}

TEST_F(Home, CharacterPlaysItsTwelveFramesThenWaitsTwoToTenSeconds) {
    HomeScene* home = showHome();
    auto* sprite = static_cast<engine::Sprite*>(builderOf(home)->getNodeById("historias_ref"));
    auto& cache = engine::SpriteFrameCache::getInstance();
    // Finds the shown picture by comparing it with the twelve cached frames. Any other picture
    // gives -1, which then forms a run of its own and upsets the sequence checks below.
    auto frameIndex = [&]() {
        for (int i = 0; i < 12; ++i)
            if (sprite->getSpriteFrame() ==
                cache.getSpriteFrameByName("historias_" + std::to_string(i) + ".png"))
                return i;
        return -1;
    };
    // Runs of equal frames over 25 s: long enough for at least two plays (each wait < 10 s).
    std::vector<std::pair<int, int>> runs{{frameIndex(), 1}};
    // Run-length encoding: a frame showing the same picture lengthens the last run, and a
    // different picture opens a new one. A frame held for 0.05 s thus becomes a pair such as (4,
    // 3).
    for (int i = 0; i < 60 * 25; ++i) {
        frames(1);
        const int index = frameIndex();
        if (index == runs.back().first)
            ++runs.back().second;
        else
            runs.emplace_back(index, 1);
    }
    ASSERT_EQ(runs.front().first, 0);
    // Two plays need 24 runs: the wait on frame 0, then frames 1 to 11, then 0 to 11 once more.
    // The second wait adds none, as it merges with the frame 11 that ended the first play.
    ASSERT_GE(runs.size(), 1u + 12u + 11u);
    // Waiting shows one frame 2 to 10 s (the first wait from frame 0, later ones from
    // frame 11, where the last play stopped); every play shows 0 … 11, 0.05 s each.
    size_t run = 0;
    int plays = 0;
    while (run + 12 <= runs.size()) {
        const int waited = runs[run].second;
        // In frames the wait is 120 to 600. Three more are allowed on either side, because the
        // animation frame with the same picture merges into the waiting run and 0.05 s is three
        // frames.
        EXPECT_GE(waited, 2 * 60 - 3) << "run " << run;
        EXPECT_LE(waited, 10 * 60 + 3) << "run " << run;
        const int first = run == 0 ? 1 : 0;  // the first play starts from the frame shown
        for (int i = first; i < 11; ++i) {
            const auto& [index, length] = runs[run + 1 + i - first];
            EXPECT_EQ(index, i);
            // 0.05 s is three frames at 60 per second; one more or less is accepted for rounding.
            EXPECT_GE(length, 2);
            EXPECT_LE(length, 4);
        }
        // Moves from one waiting run to the next. The first play adds 11, since its frame 0 is
        // part of the wait, and later plays add 12, so with 24 runs the index goes 0, 11, 23.
        run += 1 + 11 - first;
        ASSERT_EQ(runs[run].first, 11);
        ++plays;
    }
    EXPECT_GE(plays, 2);
}

TEST_F(Home, HomeMusicLoops) {
    showHome();
    EXPECT_EQ(audio().getBackgroundMusicFile(), "home/music.wav");
    EXPECT_TRUE(audio().isBackgroundMusicPlaying());
}

TEST_F(Home, OnlyTheExitGateSaysThatPassingItLeavesTheApp) {
    HomeScene* home = showHome();
    // Returns false for a missing gate as well as for a hidden or absent note. Both uses therefore
    // assert first that exactly one gate is open.
    auto noteShown = [home] {
        for (engine::Node* child : home->getChildren())
            if (auto* gate = dynamic_cast<Capcha*>(child))
                if (engine::Node* note = gate->findDescendantByName("exitNote"))
                    return note->isVisible();
        return false;
    };
    backKey();
    ASSERT_EQ(gates(home), 1);
    EXPECT_TRUE(noteShown());
    // The exit gate has to be gone before the next one opens, or the lambda could find the old
    // gate's note.
    gateOutcome(Capcha::CLOSE_CAPCHA_EVENT);
    press(home, "forParents", "forParents");
    ASSERT_EQ(gates(home), 1);
    EXPECT_FALSE(noteShown());
}

}  // namespace
