/*
 * Tests when the splash hands over to the home scene, which needs both the end of the jingle and a
 * finished catalogue worker. The tests let one or the other come last by holding the worker or
 * stepping frames, then read the transition's scene id and the platform log. The jingle runs on
 * virtual frames and the worker on a real thread, so waiting for the worker does not advance the
 * jingle.
 */
#include <gtest/gtest.h>

#include "Classes/scenes/SplashScene.h"
#include "Classes/scenes/TrelTransition.h"
#include "SceneFixture.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"
#include "engine/scene/SceneManager.h"

namespace {

class Splash : public SceneFixture {
protected:
    size_t homeRequests() { return platform().logStartingWith("design ScreenFlow:Home").size(); }
    // Rounds down: 2.51 s gives 150 frames.
    static int framesOf(double seconds) { return static_cast<int>(seconds * 60.0); }
    static double jingle() {
        // A missing or unreadable file counts as 0 s, which the length check in the first test
        // catches.
        return engine::VirtualAudioBackend::fileDuration("splash/music.wav").value_or(0.0);
    }
};

TEST_F(Splash, CatalogueReadyFirstWaitsForTheEndOfTheJingle) {
    // More than 0.5 s is at least 30 frames, so the subtraction of 10 below stays positive.
    ASSERT_GT(jingle(), 0.5);
    showSplash();
    ASSERT_TRUE(waitForStartUpWorker());
    // With the frame stepped by show(), this stops 9 frames short of the jingle's length; the next
    // 20 end 11 frames past it.
    frames(framesOf(jingle()) - 10);
    EXPECT_EQ(TrelTransition::getCurrentSceneId(), "");
    EXPECT_EQ(homeRequests(), 0u);
    frames(20);
    EXPECT_EQ(TrelTransition::getCurrentSceneId(), "HomeScene");
    frames(300);  // the update keeps running during the transition
    EXPECT_EQ(homeRequests(), 1u);
    EXPECT_EQ(settledSceneName(), "HomeScene");
}

TEST_F(Splash, JingleOverFirstKeepsTheLogosUntilTheCatalogueIsReady) {
    // Set before the splash is shown, because showing it starts the worker.
    platform().holdWorker(true);
    showSplash();
    frames(framesOf(jingle()) + 120);
    EXPECT_EQ(TrelTransition::getCurrentSceneId(), "");
    EXPECT_EQ(runningScene()->getName(), "SplashScene");
    ASSERT_TRUE(waitForStartUpWorker());
    frames(2);
    EXPECT_EQ(TrelTransition::getCurrentSceneId(), "HomeScene");
    frames(300);
    EXPECT_EQ(homeRequests(), 1u);
}

TEST_F(Splash, OnWindowsNoJinglePlaysAndTheSplashLeavesOnceTheCatalogueIsReady) {
    // Also set beforehand, as the jingle would start with the screen.
    platform().platformName = "Windows";
    showSplash();
    for (const auto& call : audio().getCallLog())
        EXPECT_NE(call.file, "splash/music.wav");
    ASSERT_TRUE(waitForStartUpWorker());
    frames(2);
    EXPECT_EQ(TrelTransition::getCurrentSceneId(), "HomeScene");
}

TEST_F(Splash, LogosPopOneAfterAnotherOnAWhiteBackground) {
    platform().holdWorker(true);  // the splash stays
    showSplash();
    const auto& children = screenLayer<SplashScene>()->getChildren();
    ASSERT_EQ(children.size(), 4u);  // the white backdrop, then the three logos
    const engine::Size visible = engine::SceneManager::getInstance().getVisibleSize();
    EXPECT_FLOAT_EQ(children[0]->getScaleX(), visible.width);
    EXPECT_FLOAT_EQ(children[0]->getScaleY(), visible.height);
    auto scales = [&] {
        return std::vector<bool>{children[1]->getScaleX() > 0.0f, children[2]->getScaleX() > 0.0f,
                                 children[3]->getScaleX() > 0.0f};
    };
    // Pops start 0.025 s, 0.725 s and 1.525 s after the screen was built.
    frames(5);
    // Counting the frame from show(), the three checks fall at 6, 48 and 96 frames: 0.1 s, 0.8 s
    // and 1.6 s, each shortly after one pop has started.
    EXPECT_EQ(scales(), (std::vector<bool>{true, false, false}));
    frames(42);
    EXPECT_EQ(scales(), (std::vector<bool>{true, true, false}));
    frames(48);
    EXPECT_EQ(scales(), (std::vector<bool>{true, true, true}));
    // Brings the total to 216 frames, 3.6 s, by which time the logos have settled at full size.
    frames(120);
    for (size_t i = 1; i < 4; ++i) EXPECT_NEAR(children[i]->getScaleX(), 1.0f, 0.01f);
    EXPECT_FLOAT_EQ(children[1]->getPositionX() - children[2]->getPositionX(), -295.0f);
}

TEST_F(Splash, TracksItselfAndPlaysTheJingleOnce) {
    showSplash();
    const auto log = platform().log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "design ScreenFlow:Splash 0");
    EXPECT_EQ(log[1].rfind("screen ", 0), 0u);
    EXPECT_NE(log[1].find(":Splash"), std::string::npos);
    // The flag is needed because the loop alone would pass if no music call had been logged.
    bool jinglePlayed = false;
    for (const auto& call : audio().getCallLog())
        if (call.kind == engine::AudioCall::Kind::PlayMusic && call.file == "splash/music.wav") {
            jinglePlayed = true;
            EXPECT_FALSE(call.loop);
        }
    EXPECT_TRUE(jinglePlayed);
}

}  // namespace
