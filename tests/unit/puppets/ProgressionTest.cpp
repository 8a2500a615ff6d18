/*
 * Drives the spawn-timing rules by hand, without a scene: getTimeToSpawn stands for a spawn
 * attempt and puppetWhacked for a hit. A stage is three waves of five hits, and its share of hits
 * decides whether the interval shrinks or grows by 0.1 s. Waves and stages are closed by the next
 * getTimeToSpawn, not by the hit that completes them, so the order of the calls matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Classes/games/puppets/WhackAPuppetScene.h"

namespace {

using Progression = WhackAPuppetScene::Progression;

// One stage: `misses` spawn attempts nobody hits, then fifteen attempts each hit at once, then
// the attempt that closes the stage. Answers the interval afterwards.
float playStage(Progression& progression, int misses) {
    for (int k = 0; k < misses; ++k) progression.getTimeToSpawn();
    for (int k = 0; k < 15; ++k) {
        progression.getTimeToSpawn();
        progression.puppetWhacked();
    }
    // The third wave has its five hits but is not closed yet, hence 2 and not 3.
    EXPECT_EQ(progression.getWavesDone(), 2);
    progression.getTimeToSpawn();
    EXPECT_EQ(progression.getWavesDone(), 0) << "the stage was closed";
    EXPECT_EQ(progression.getSpawnedInStage(), 0);
    return progression.getInterval();
}

}  // namespace

TEST(Progression, StartsAtTwoSecondsAndWaitsLessThanTheInterval) {
    srand48(3);
    Progression progression;
    EXPECT_FLOAT_EQ(progression.getInterval(), 2.f);
    // With no hits no stage closes, so the interval stays at 2 s throughout.
    for (int k = 0; k < 200; ++k) {
        const float wait = progression.getTimeToSpawn();
        EXPECT_GE(wait, 0.f);
        EXPECT_LT(wait, 2.f);
    }
}

TEST(Progression, IntervalFallsToItsMinimumOverEighteenGoodStages) {
    Progression progression;
    for (int stage = 1; stage <= 17; ++stage) {
        EXPECT_NEAR(playStage(progression, 0), 2.f - 0.1f * static_cast<float>(stage), 1e-4f)
            << "stage " << stage;
    }
    // After 17 stages it is 2 - 1.7 = 0.3; another full step would give 0.2, so stage 18 is held
    // at 0.25.
    EXPECT_GT(progression.getInterval(), 0.25f);
    EXPECT_FLOAT_EQ(playStage(progression, 0), 0.25f) << "stage 18 reaches the minimum";
    EXPECT_FLOAT_EQ(playStage(progression, 0), 0.25f) << "and stays there";
}

TEST(Progression, ExactlyThreeQuartersIsNotPlayingWell) {
    struct Case {
        int misses;  // of 15 hits: 15/20 = 0.75 is not above the ratio, 15/19 is
        float interval;
    };
    // The closing attempt counts as well: 4 misses make 4 + 15 + 1 = 20 attempts, exactly 0.75,
    // and the interval rises; 3 misses make 19, about 0.79, and it falls.
    for (const Case& c : {Case{5, 2.1f}, Case{4, 2.1f}, Case{3, 1.9f}, Case{0, 1.9f}, Case{20, 2.1f}}) {
        Progression progression;
        EXPECT_NEAR(playStage(progression, c.misses), c.interval, 1e-5f) << c.misses << " misses";
    }
}

TEST(Progression, IntervalRisesToItsMaximumAfterBadStages) {
    Progression progression;
    // Ten steps of 0.1 lead from 2 to 3; the other five show that it goes no higher.
    for (int stage = 0; stage < 15; ++stage) playStage(progression, 10);
    EXPECT_FLOAT_EQ(progression.getInterval(), 3.f);
}

TEST(Progression, WaveProgressAndEndsOverOneStage) {
    Progression progression;
    // Progress is full after three hits, although the wave needs five.
    const float expected[5] = {0.f, 1.f / 3.f, 2.f / 3.f, 1.f, 1.f};
    for (int wave = 0; wave < 3; ++wave) {
        for (int hit = 0; hit < 5; ++hit) {
            EXPECT_FLOAT_EQ(progression.getWaveProgress(), expected[hit]);
            // The question is about the next hit: with four counted, the fifth will end the wave.
            EXPECT_EQ(progression.willWaveEnd(), hit == 4);
            EXPECT_EQ(progression.willStageEnd(), hit == 4 && wave == 2);
            progression.puppetWhacked();
        }
        // A hit after the wave's fifth, before the next spawner action, ends nothing more and
        // does not carry over into the next wave.
        EXPECT_FALSE(progression.willWaveEnd());
        progression.puppetWhacked();
        progression.getTimeToSpawn();
        // Closing the third wave closes the stage and resets the count to 0, which is checked
        // after the loop.
        if (wave < 2) {
            EXPECT_EQ(progression.getWavesDone(), wave + 1);
            EXPECT_EQ(progression.getWhackedInWave(), 0);
        }
    }
    EXPECT_EQ(progression.getWavesDone(), 0);
    EXPECT_EQ(progression.getWhackedInStage(), 0);
}
