/*
 * Plays the whack game by stepping frames on an opened scene and touching puppets through their
 * menu items, then reads the result back from the scene's live puppets, progression counters and
 * named layout nodes. The frame counts work out at 60 per second, so a delay in seconds becomes a
 * number of steps that the checks bracket from both sides. The tests share one scene pointer,
 * which has to be set by opening the game before the node, waiting and hitting helpers may use it.
 * Layout edits come before the opening, so that the scene is built from the edited text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "Classes/games/puppets/WhackAPuppetScene.h"
#include "Classes/scenes/ParkSelectorScene.h"
#include "Classes/ui/UiBuilder.h"
#include "PuppetParkFixture.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"
#include "engine/render/MenuItem.h"
#include "engine/render/Sprite.h"

namespace {

using Puppet = WhackAPuppetScene::Puppet;

class WhackAPuppetSceneTest : public PuppetParkFixture {
protected:
    WhackAPuppetScene* openGame() {
        scene = open<WhackAPuppetScene>();
        return scene;
    }
    engine::Node* node(const std::string& id) const { return scene->getBuilder()->getNodeById(id); }

    /// Steps frames (at most `limit`) until a live puppet is in `state`; null when none gets there.
    Puppet* waitFor(Puppet::State state, int limit = 1200) {
        // The state is checked before the step, so a puppet already in the wanted state is
        // returned without a frame passing. With `<=` the last check comes after 1200 steps, which
        // is 20 s. The pointer returned is borrowed from the live list and may go stale once that
        // puppet is removed.
        for (int frame = 0; frame <= limit; ++frame) {
            for (const auto& puppet : scene->getLivePuppets())
                if (puppet->getState() == state) return puppet.get();
            frames(1);
        }
        return nullptr;
    }
    /// The finger lifts on the puppet: its item is activated as its menu does it.
    static void touch(Puppet* puppet) { puppet->getItem()->activate(); }
    /// Hits the next puppet that is up; false when none comes up within 20 s.
    bool hitNext() {
        Puppet* puppet = waitFor(Puppet::Up);
        if (!puppet) return false;
        touch(puppet);
        // Read in the same frame as the touch, while the puppet is still in the live list. A hit
        // puppet is no longer Up, so the following call waits for a different one.
        return puppet->isWhacked();
    }
    /// Removes the hole groups "hole" + i for the listed i from the layout.
    void removeHoles(std::initializer_list<int> removed) {
        // The group is found by its literal text, so id, x and y must match the layout character
        // for character. For i = 3 the text removed is the group "hole3" with x="-165" and
        // y="-255". A hole moved in the layout needs the same change in these two tables.
        useEditedWhackLayout([&](std::string& layout) {
            const char* x[] = {"-330", "0", "330", "-165", "165"};
            const char* y[] = {"-15", "-15", "-15", "-255", "-255"};
            for (int i : removed)
                replace(layout,
                        "<group id=\"hole" + std::to_string(i) + "\" x=\"" + x[i] + "\" y=\"" + y[i] + "\"/>",
                        "");
        });
    }

    // Not owned here. It is null until openGame() and has to be fetched again when a test leaves
    // the game and opens it anew.
    WhackAPuppetScene* scene = nullptr;
};

}  // namespace

TEST_F(WhackAPuppetSceneTest, OpensQuietAndSpawnsTheFirstPuppetAfterTwoAndAHalfSeconds) {
    ASSERT_NE(openGame(), nullptr);
    EXPECT_EQ(runningScene()->getName(), "WhackAPuppetScene");
    EXPECT_EQ(scene->getHoles().size(), 5u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FALSE(node("heart" + std::to_string(k))->isVisible());
        EXPECT_EQ(node("heartbg" + std::to_string(k))->getOpacity(), 0);
    }
    EXPECT_FALSE(scene->getRays()->isVisible());
    EXPECT_EQ(scene->getRays()->getChildrenCount(), 11u) << "a fan of 12 rays";
    EXPECT_EQ(platform().logStartingWith("design"), std::vector<std::string>{}) << "no tracking";
    EXPECT_EQ(platform().logStartingWith("screen"), std::vector<std::string>{}) << "no tracking";
    // 2.5 s are 150 frames. After 145 there must be no puppet yet, and after 155 exactly one,
    // which is still within its 0.5 s (30 frame) rise.
    frames(145);
    EXPECT_TRUE(scene->getLivePuppets().empty());
    frames(10);
    ASSERT_EQ(scene->getLivePuppets().size(), 1u);
    EXPECT_EQ(scene->getProgression().getSpawnedInStage(), 1);
    EXPECT_EQ(scene->getLivePuppets()[0]->getState(), Puppet::Rising);
}

TEST_F(WhackAPuppetSceneTest, HeartBackgroundFillsAndTheHeartPopsInOnTheFifthHit) {
    ASSERT_NE(openGame(), nullptr);
    // Opacity expected after each of the five hits of a wave. The first hit leaves it at 0, then
    // each adds 85, a third of 255, so the fourth hit fills the background and the fifth brings
    // the heart itself.
    const int opacities[5] = {0, 85, 170, 255, 255};
    for (int hit = 0; hit < 5; ++hit) {
        ASSERT_TRUE(hitNext()) << "hit " << hit + 1;
        // 20 frames are 0.33 s, enough for the 15 frames of the fade to end, so the opacity can be
        // compared exactly.
        frames(20);  // the background's 0.25 s fade
        EXPECT_EQ(node("heartbg0")->getOpacity(), opacities[hit]) << "after hit " << hit + 1;
        EXPECT_EQ(node("heart0")->isVisible(), hit == 4) << "after hit " << hit + 1;
        EXPECT_EQ(node("heartbg1")->getOpacity(), 0);
    }
    // Gives the pop-in time to settle. The scale is compared with a tolerance because an animation
    // sets it.
    frames(45);
    EXPECT_NEAR(node("heart0")->getScale(), 1.f, 0.01f);
    EXPECT_FALSE(node("heart1")->isVisible());
}

TEST_F(WhackAPuppetSceneTest, PuppetsIgnoreTouchesWhileRisingSpinningOrHiding) {
    ASSERT_NE(openGame(), nullptr);
    Puppet* puppet = waitFor(Puppet::Rising);
    ASSERT_NE(puppet, nullptr);
    touch(puppet);
    EXPECT_EQ(puppet->getState(), Puppet::Rising);
    EXPECT_FALSE(puppet->isWhacked());

    // Comparing with the earlier pointer shows that this very puppet went on to rise, so the early
    // touch neither stopped nor replaced it.
    ASSERT_EQ(waitFor(Puppet::Up), puppet);
    touch(puppet);
    EXPECT_EQ(puppet->getState(), Puppet::Whacked);
    EXPECT_TRUE(puppet->getWhackedSprite()->isVisible());
    EXPECT_FALSE(puppet->getNormalSprite()->isVisible());
    EXPECT_TRUE(playedEffect("/whackAPuppet/whack.wav"));
    frames(10);
    touch(puppet);  // spinning
    // The count is still 1 after two touches: the second one, during the spin, must not score the
    // same puppet twice.
    EXPECT_EQ(scene->getProgression().getWhackedInStage(), 1);

    ASSERT_EQ(waitFor(Puppet::Hiding, 60), puppet);
    touch(puppet);
    EXPECT_EQ(scene->getProgression().getWhackedInStage(), 1);
    EXPECT_EQ(puppet->getState(), Puppet::Hiding);
}

TEST_F(WhackAPuppetSceneTest, TwoPuppetsHitInTheSameFrameSparkleEachInItsOwnHole) {
    ASSERT_NE(openGame(), nullptr);
    std::vector<Puppet*> up;
    // Up to 3600 frames. The list is rebuilt after each step because a puppet collected earlier
    // may have ducked or been removed since, and a stale pointer must not be touched.
    for (int frame = 0; frame < 60 * 60 && up.size() < 2; ++frame) {
        frames(1);
        up.clear();
        for (const auto& puppet : scene->getLivePuppets())
            if (puppet->getState() == Puppet::Up) up.push_back(puppet.get());
    }
    ASSERT_GE(up.size(), 2u) << "two puppets up at once within a minute";
    touch(up[0]);  // two fingers lift in the same frame
    touch(up[1]);
    ASSERT_TRUE(up[0]->isWhacked() && up[1]->isWhacked());
    frames(1);
    // Two parents above the item is the hole's node, which getHitParticles() takes to pick the
    // particle set of that hole.
    const engine::Node* holes[2] = {up[0]->getItem()->getParent()->getParent(),
                                    up[1]->getItem()->getParent()->getParent()};
    for (int k = 0; k < 3; ++k) {
        for (const engine::Node* hole : holes)
            EXPECT_TRUE(scene->getHitParticles(hole, k)->isActive()) << k;
        // Each set sparkles over its own puppet.
        EXPECT_NEAR(scene->getHitParticles(holes[1], k)->getPositionX() -
                        scene->getHitParticles(holes[0], k)->getPositionX(),
                    holes[1]->getPositionX() - holes[0]->getPositionX(), 0.5f)
            << k;
    }
    for (int frame = 0; frame < 60 && !up[0]->isDead(); ++frame) frames(1);
    for (const engine::Node* hole : holes)
        for (int k = 0; k < 3; ++k) EXPECT_FALSE(scene->getHitParticles(hole, k)->isActive());
}

TEST_F(WhackAPuppetSceneTest, AnUntouchedPuppetDucksAwayAfterItsLifetime) {
    ASSERT_NE(openGame(), nullptr);
    ASSERT_NE(waitFor(Puppet::Rising), nullptr);
    const Puppet* puppet = scene->getLivePuppets().front().get();
    // Counted from the first rising frame: 60 frames are 1.0 s, inside the lifetime, and 32 more
    // make 92, or 1.53 s, just past the 90 frames of 1.5 s.
    frames(60);  // 0.5 s rise, then 0.5 s up
    EXPECT_EQ(puppet->getState(), Puppet::Up);
    frames(32);  // the 1.5 s lifetime is over
    EXPECT_EQ(puppet->getState(), Puppet::Hiding);
    frames(14);
    // The pointer is only compared here, not followed, since the puppet may already be destroyed.
    for (const auto& live : scene->getLivePuppets()) EXPECT_NE(live.get(), puppet) << "removed once dead";
    EXPECT_EQ(scene->getProgression().getWhackedInStage(), 0);
}

TEST_F(WhackAPuppetSceneTest, AStageOfFifteenHitsIsCelebratedAndTheHeartsEmptyAgain) {
    ASSERT_NE(openGame(), nullptr);
    for (int hit = 0; hit < 14; ++hit) ASSERT_TRUE(hitNext()) << "hit " << hit + 1;
    // Fourteen hits are two full waves of five and four hits of the third, so the stage is one hit
    // short of its end.
    EXPECT_EQ(scene->getProgression().getWavesDone(), 2);
    EXPECT_FALSE(scene->isStageEndPending());
    // Cleared so that the sound check further down sees only what was played from the fifteenth
    // hit on.
    audio().clearCallLog();
    ASSERT_TRUE(hitNext());

    EXPECT_TRUE(scene->isStageEndPending());
    EXPECT_FLOAT_EQ(scene->getTimeToSpawn(), WhackAPuppetScene::STAGE_PAUSE);
    EXPECT_TRUE(scene->getRays()->isVisible());
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(scene->getHeartParticles(k)->isActive());
    EXPECT_TRUE(node("heart2")->isVisible());
    // The celebration's 1.28 s are about 77 frames: 30 land in the middle of it, and the 60 that
    // follow bring the total to 90, past its end.
    frames(30);
    EXPECT_TRUE(scene->getCelebration().getTrelRef()->isVisible());
    EXPECT_NE(scene->getRays()->getRotation(), 0.f) << "the rays turn";
    frames(60);  // the celebration (1.28 s) is over
    EXPECT_FALSE(scene->getCelebration().getTrelRef()->isVisible());
    EXPECT_FALSE(scene->getRays()->isVisible());
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(scene->getHeartParticles(k)->isActive());
    EXPECT_TRUE(playedEffect("/commons/claroquesi.mp3"));
    EXPECT_TRUE(scene->getLivePuppets().empty() || scene->getLivePuppets().size() <= 1u)
        << "no spawns during the pause";

    frames(62 + 42);  // 2.5 s after the last hit the hearts shrink away
    EXPECT_FALSE(scene->isStageEndPending());
    for (int k = 0; k < 3; ++k) {
        EXPECT_FALSE(node("heart" + std::to_string(k))->isVisible());
        EXPECT_EQ(node("heartbg" + std::to_string(k))->getOpacity(), 0);
    }
    const int spawnedBefore = scene->getProgression().getSpawnedInStage();
    // 194 frames have passed since the last hit, and these make 214. The next stage starts at 200,
    // 2.5 s plus a third of that, and only its first spawner action sets the finished waves back
    // to 0.
    frames(20);  // 0.8333 s more: the next stage begins with its first spawner action
    EXPECT_EQ(scene->getProgression().getWavesDone(), 0);
    EXPECT_LE(scene->getProgression().getSpawnedInStage(), spawnedBefore + 1);
    // The interval starts at 2, so both 1.9 and 2.1 pass.
    EXPECT_NEAR(std::fabs(scene->getProgression().getInterval() - 2.f), 0.1f, 1e-5f)
        << "one step faster or slower";
}

TEST_F(WhackAPuppetSceneTest, NoPuppetSpawnsOverTheWholePauseAfterAStage) {
    ASSERT_NE(openGame(), nullptr);
    for (int hit = 0; hit < 15; ++hit) ASSERT_TRUE(hitNext()) << "hit " << hit + 1;
    ASSERT_TRUE(scene->isStageEndPending());

    // The pause: 2.5 s until the hearts reset, then a third of it more. Every frame of it is
    // watched for a spawner action (an attempt counted) and for a puppet that was not there.
    const int pauseFrames = static_cast<int>(WhackAPuppetScene::STAGE_PAUSE * 60.f * 4.f / 3.f);
    // Takes a snapshot of the puppets' addresses, to be compared between two frames and not
    // followed.
    auto live = [this] {
        std::set<const Puppet*> puppets;
        for (const auto& puppet : scene->getLivePuppets()) puppets.insert(puppet.get());
        return puppets;
    };
    int attempts = 0, appeared = 0, resetAt = -1;
    // pauseFrames is 2.5 * 60 * 4 / 3 = 200. The loop steps 199 frames and stops just short of the
    // one in which the next stage may begin.
    for (int frame = 1; frame < pauseFrames; ++frame) {
        const int spawned = scene->getProgression().getSpawnedInStage();
        const std::set<const Puppet*> before = live();
        frames(1);
        // Any change counts, a drop as well as a rise, so a stage that began too early and
        // restarted the counter would be noticed too.
        if (scene->getProgression().getSpawnedInStage() != spawned) ++attempts;
        for (const Puppet* puppet : live()) appeared += before.contains(puppet) ? 0 : 1;
        if (resetAt < 0 && !scene->isStageEndPending()) resetAt = frame;
    }
    EXPECT_EQ(attempts, 0);
    EXPECT_EQ(appeared, 0);
    EXPECT_NEAR(resetAt, 150, 1) << "the hearts reset 2.5 s after the last hit";
    EXPECT_TRUE(scene->getLivePuppets().empty()) << "the last puppets have ducked away";

    // Then the next stage begins at once: its first spawner action closes the old stage's
    // counts and brings a puppet.
    const int spawned = scene->getProgression().getSpawnedInStage();
    // Frames 200 to 202 after the last hit, which cover the first spawner action with a little
    // room for rounding.
    frames(3);
    EXPECT_NE(scene->getProgression().getSpawnedInStage(), spawned);
    EXPECT_EQ(scene->getProgression().getWavesDone(), 0);
    EXPECT_EQ(scene->getLivePuppets().size(), 1u);
}

TEST_F(WhackAPuppetSceneTest, SpawnAttemptsCountWhileEveryHoleIsFull) {
    removeHoles({1, 2, 3, 4});
    ASSERT_NE(openGame(), nullptr);
    ASSERT_EQ(scene->getHoles().size(), 1u);
    int attemptsWhileFull = 0;
    for (int frame = 0; frame < 60 * 40 && attemptsWhileFull == 0; ++frame) {
        const Puppet* before = scene->getLivePuppets().empty() ? nullptr : scene->getLivePuppets()[0].get();
        const int spawned = scene->getProgression().getSpawnedInStage();
        frames(1);
        ASSERT_LE(scene->getLivePuppets().size(), 1u);
        // An attempt without a free hole shows as the counter going up by one while the same
        // puppet stays in the only hole. A change of puppet in that frame would be an ordinary
        // spawn and is left out.
        if (before && scene->getProgression().getSpawnedInStage() == spawned + 1 &&
            !scene->getLivePuppets().empty() && scene->getLivePuppets()[0].get() == before)
            ++attemptsWhileFull;
    }
    EXPECT_GT(attemptsWhileFull, 0);
}

TEST_F(WhackAPuppetSceneTest, WithoutHolesNoPuppetEverAppears) {
    removeHoles({0, 1, 2, 3, 4});
    ASSERT_NE(openGame(), nullptr);
    frames(60 * 10);
    EXPECT_TRUE(scene->getLivePuppets().empty());
    // The empty live list alone would also fit a spawner that had stopped. The growing counter
    // shows that it keeps running without holes.
    EXPECT_GT(scene->getProgression().getSpawnedInStage(), 2);
}

TEST_F(WhackAPuppetSceneTest, FewerThanNinePuppetKindsAreRefusedAndTheParkSelectorStays) {
    useEditedWhackLayout(
        [](std::string& layout) { replace(layout, "id=\"puppetsCount\" value=\"9\"", "id=\"puppetsCount\" value=\"8\""); });
    show(screen::makeScene<ParkSelectorScene>());
    auto* selector = screenLayer<ParkSelectorScene>();
    ASSERT_NE(selector, nullptr);
    testing::internal::CaptureStderr();
    // The outcome is judged by the scene on screen and the log. The capture encloses just this
    // call, so the text searched below comes from the refused opening.
    selector->openGame("whack");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(settledSceneName(), "ParkSelectorScene");
    EXPECT_NE(log.find("puppetsCount is 8"), std::string::npos) << log;
    EXPECT_NE(log.find("at least 9"), std::string::npos) << log;
}

TEST_F(WhackAPuppetSceneTest, ExitAndBackKeyReturnToTheParkSelectorAndNothingIsKept) {
    ASSERT_NE(openGame(), nullptr);
    for (int hit = 0; hit < 3; ++hit) ASSERT_TRUE(hitNext());
    press(scene, "exit");
    EXPECT_EQ(settledSceneName(), "ParkSelectorScene");
    EXPECT_TRUE(playedEffect("commons/btn_home.wav"));

    ASSERT_TRUE(screenLayer<ParkSelectorScene>()->openGame("whack"));
    EXPECT_EQ(settledSceneName(), "WhackAPuppetScene");
    // Reopening built another scene, so the old pointer must be replaced before node() is used
    // again.
    scene = screenLayer<WhackAPuppetScene>();
    ASSERT_NE(scene, nullptr);
    const WhackAPuppetScene::Progression& progression = scene->getProgression();
    // Three hits were made before leaving. Had anything been kept, the counts would read 3 and the
    // first heart's background 170.
    EXPECT_EQ(progression.getWhackedInStage(), 0);
    EXPECT_EQ(progression.getWhackedInWave(), 0);
    EXPECT_FLOAT_EQ(progression.getInterval(), 2.f);
    EXPECT_EQ(node("heartbg0")->getOpacity(), 0);
    backKey();
    EXPECT_EQ(settledSceneName(), "ParkSelectorScene");
}
