#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Classes/ui/ExplosionParticles.h"
#include "Classes/ui/FountainParticles.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Sprite.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

using engine::SceneManager;
using engine::Vec2;

namespace {

const char* SPARK = "commons/particles/spark.png";
constexpr int SEEN = 99;

// A running scene holding one emitter at (100, 50); touches in world design units.
class ParticlesTest : public ::testing::Test {
protected:
    void SetUp() override {
        SceneManager& manager = SceneManager::getInstance();
        manager.reset();
        manager.setFrameSize(engine::Size(1024.f, 768.f));
        engine::FileUtils::getInstance().setSearchPaths(
            {std::string(TREL_SOURCE_DIR) + "/tests/unit/particles/fixtures"});
        srand48(7);
        scene = engine::Scene::create();
        manager.runWithScene(scene.get());
    }
    void TearDown() override { SceneManager::getInstance().reset(); }

    template <class T>
    T* add(T* emitter) {
        emitter->setPosition(100.f, 50.f);
        scene->addChild(emitter);
        return emitter;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) SceneManager::getInstance().drawFrame(1.f / 60.f);
    }
    // Particles emitted during each of `n` frames (flying ones are marked as seen).
    std::vector<size_t> emissions(engine::Node* emitter, int n) {
        std::vector<size_t> out;
        for (int i = 0; i < n; ++i) {
            frames(1);
            size_t fresh = 0;
            for (engine::Node* particle : emitter->getChildren()) {
                if (particle->getTag() != SEEN) {
                    particle->setTag(SEEN);
                    ++fresh;
                }
            }
            out.push_back(fresh);
        }
        return out;
    }
    // Steps frames until the first emission (an emitter counts time from its creation).
    void untilEmitted(engine::Node* emitter) {
        for (int i = 0; i < 60 && emitter->getChildrenCount() == 0; ++i) frames(1);
        ASSERT_GT(emitter->getChildrenCount(), 0u);
    }
    static size_t total(const std::vector<size_t>& v) {
        size_t sum = 0;
        for (size_t x : v) sum += x;
        return sum;
    }
    static void down(int id, Vec2 at) { SceneManager::getInstance().queueTouchDownAt(id, at); }
    static void move(int id, Vec2 at) { SceneManager::getInstance().queueTouchMoveAt(id, at); }
    static void up(int id, Vec2 at) { SceneManager::getInstance().queueTouchUpAt(id, at); }

    engine::RefPtr<engine::Scene> scene;
};

TEST_F(ParticlesTest, ExplosionEmitsTwoAtTheFingerEveryFrameMoreThanItsPeriodAfterTheLast) {
    ExplosionParticles* emitter = add(ExplosionParticles::create(SPARK));
    EXPECT_TRUE(emitter->getFollowTouch());
    EXPECT_TRUE(emitter->getOnlyOnTouch());
    emitter->getParams()->speed = 0.f;  // particles stay where they start
    emitter->start();
    EXPECT_EQ(total(emissions(emitter, 30)), 0u);  // no finger: nothing

    down(0, Vec2(300.f, 200.f));
    const std::vector<size_t> first = emissions(emitter, 1);
    EXPECT_EQ(first[0], 2u);  // time kept counting: the first touch emits at once
    EXPECT_EQ(emitter->getEmisionPoint(), Vec2(200.f, 150.f));
    for (engine::Node* particle : emitter->getChildren()) {
        EXPECT_EQ(particle->getPosition(), Vec2(200.f, 150.f));
        EXPECT_EQ(particle->getColor(), (engine::Color3B{255, 233, 92}));
    }
    // 1/60 s frames: more than 0.03 s has passed every second frame.
    EXPECT_EQ(emissions(emitter, 8), (std::vector<size_t>{0, 2, 0, 2, 0, 2, 0, 2}));

    move(0, Vec2(500.f, 400.f));
    emissions(emitter, 2);
    EXPECT_EQ(emitter->getEmisionPoint(), Vec2(400.f, 350.f));
    up(0, Vec2(500.f, 400.f));
    emissions(emitter, 1);
    EXPECT_EQ(total(emissions(emitter, 20)), 0u);
}

TEST_F(ParticlesTest, FountainEmitsOneAtItsOwnPointAboutEveryEightyMillisecondsWhileTouched) {
    FountainParticles* emitter = add(FountainParticles::create(SPARK));
    EXPECT_FALSE(emitter->getFollowTouch());
    EXPECT_TRUE(emitter->getOnlyOnTouch());
    emitter->setEmisionPoint(Vec2(10.f, 20.f));
    emitter->start();
    EXPECT_EQ(total(emissions(emitter, 10)), 0u);

    down(0, Vec2(700.f, 600.f));
    std::vector<size_t> counts = emissions(emitter, 51);
    EXPECT_EQ(counts[0], 1u);
    counts.erase(counts.begin());
    // 0.08 s is 4.8 frames: one particle every fifth frame.
    EXPECT_EQ(total(counts), 10u);
    EXPECT_EQ(counts[4], 1u);
    EXPECT_EQ(emitter->getEmisionPoint(), Vec2(10.f, 20.f));

    up(0, Vec2(700.f, 600.f));
    frames(1);
    EXPECT_EQ(total(emissions(emitter, 30)), 0u);
}

// An emission needs strictly more than the period since the last one (or since creation);
// the count starts again from zero at each emission. Steps of 1/8 s add up exactly.
TEST_F(ParticlesTest, EmitsOnlyOnceMoreThanThePeriodHasPassed) {
    FountainParticles* emitter = add(FountainParticles::create(SPARK));
    emitter->getParams()->emitPeriod = 0.5f;
    emitter->setOnlyOnTouch(false);
    emitter->start();
    emitter->update(0.25f);
    emitter->update(0.25f);  // exactly the period
    EXPECT_EQ(emitter->getChildrenCount(), 0u);
    emitter->update(0.125f);
    EXPECT_EQ(emitter->getChildrenCount(), 1u);
    emitter->update(0.5f);  // exactly the period since that emission
    EXPECT_EQ(emitter->getChildrenCount(), 1u);
    emitter->update(0.125f);
    EXPECT_EQ(emitter->getChildrenCount(), 2u);
}

TEST_F(ParticlesTest, EmitterNotLimitedToTouchesEmitsContinuouslyOnlyWhileActive) {
    FountainParticles* emitter = add(FountainParticles::create(SPARK));
    emitter->setOnlyOnTouch(false);
    EXPECT_EQ(total(emissions(emitter, 20)), 0u);  // not started
    emitter->start();
    EXPECT_EQ(total(emissions(emitter, 50)), 10u);
    emitter->stop();
    EXPECT_EQ(total(emissions(emitter, 20)), 0u);
    frames(70);  // particles live 1 s and leave nothing behind
    EXPECT_EQ(emitter->getChildrenCount(), 0u);
}

TEST_F(ParticlesTest, EmissionPointFollowsTheFingerWithTheSmallestId) {
    ExplosionParticles* emitter = add(ExplosionParticles::create(SPARK));
    emitter->start();
    down(3, Vec2(600.f, 300.f));
    frames(1);
    down(1, Vec2(200.f, 100.f));
    frames(1);
    EXPECT_EQ(emitter->getEmisionPoint(), Vec2(100.f, 50.f));
    move(3, Vec2(650.f, 350.f));
    frames(1);
    EXPECT_EQ(emitter->getEmisionPoint(), Vec2(100.f, 50.f));
    up(1, Vec2(200.f, 100.f));
    frames(1);
    EXPECT_EQ(emitter->getEmisionPoint(), Vec2(550.f, 300.f));
}

TEST_F(ParticlesTest, LongerDurationAppliesOnlyToLaterParticles) {
    FountainParticles* emitter = add(FountainParticles::create(SPARK));
    emitter->setOnlyOnTouch(false);
    emitter->start();
    untilEmitted(emitter);
    ASSERT_EQ(emitter->getChildrenCount(), 1u);
    emitter->getParams()->duration = 2.5f;
    frames(5);
    ASSERT_EQ(emitter->getChildrenCount(), 2u);
    emitter->stop();
    frames(58);  // 64 frames: the first particle (1 s) is gone, the second (2.5 s) is not
    EXPECT_EQ(emitter->getChildrenCount(), 1u);
    frames(90);
    EXPECT_EQ(emitter->getChildrenCount(), 1u);
    frames(6);
    EXPECT_EQ(emitter->getChildrenCount(), 0u);
}

TEST_F(ParticlesTest, FingerThatWasNeverRecordedLeavesTheOthersDown) {
    down(5, Vec2(50.f, 50.f));  // before the emitter exists
    frames(1);
    ExplosionParticles* emitter = add(ExplosionParticles::create(SPARK));
    emitter->start();
    down(2, Vec2(300.f, 300.f));
    frames(1);
    up(5, Vec2(50.f, 50.f));
    frames(1);
    EXPECT_GT(total(emissions(emitter, 4)), 0u);
    EXPECT_EQ(emitter->getEmisionPoint(), Vec2(200.f, 250.f));
}

TEST_F(ParticlesTest, CancelledFingerStopsEmissionLikeALiftedOne) {
    ExplosionParticles* emitter = add(ExplosionParticles::create(SPARK));
    emitter->start();
    down(0, Vec2(300.f, 300.f));
    ASSERT_GT(total(emissions(emitter, 3)), 0u);
    // Pixels of the 1024 × 768 frame, origin top left: world (300, 300).
    SceneManager::getInstance().queueTouchCancel(0, Vec2(300.f, 468.f));
    emissions(emitter, 1);
    EXPECT_EQ(total(emissions(emitter, 20)), 0u);
}

TEST_F(ParticlesTest, FountainParticleIsPulledDownByHalfGravityTimesDurationSquared) {
    FountainParticles* emitter = add(FountainParticles::create(SPARK));
    FountainParams* params = emitter->getParams();
    params->speed = 0.f;  // no throw, no drift: only the fall is left
    params->gravity = 300.f;
    params->rotations = 0.f;
    emitter->setEmisionPoint(Vec2(40.f, 500.f));
    emitter->setOnlyOnTouch(false);
    emitter->start();
    untilEmitted(emitter);  // the particle makes its first step in the frame it is made
    emitter->stop();
    ASSERT_EQ(emitter->getChildrenCount(), 1u);
    engine::Node* particle = emitter->getChildren().front();
    EXPECT_GE(particle->getScale(), 1.f);
    EXPECT_LT(particle->getScale(), 3.f);
    frames(58);  // one frame before the end of its 1 s flight
    ASSERT_EQ(emitter->getChildrenCount(), 1u);
    EXPECT_FLOAT_EQ(particle->getPositionX(), 40.f);
    // The fall is eased out with rate 0.5: progress t², so 150 × (59/60)² below the start.
    EXPECT_NEAR(particle->getPositionY(), 500.f - 150.f * std::pow(59.f / 60.f, 2.f), 0.05f);
    frames(1);
    EXPECT_EQ(emitter->getChildrenCount(), 0u);
}

// A particle draws its random numbers in a fixed order, so a seeded run repeats itself: the
// direction first (explosion: s1 then s2; fountain: the sideways s, then the upward u), then
// the scale's u, then the angle.
struct Draws {
    float first, second, scale;
};

// The first three numbers after seeding with `seed` (as s, u, u); the source is seeded again.
Draws drawsAfterSeed(long seed) {
    srand48(seed);
    Draws d{};
    d.first = static_cast<float>(1.0 - 2.0 * drand48());
    d.second = static_cast<float>(drand48());
    d.scale = static_cast<float>(drand48());
    srand48(seed);
    return d;
}

// Lets `emitter` make one particle at (300, 200); answers its scale and its position one frame
// before the end of its 1 s flight.
struct Flight {
    float scale;
    Vec2 nearEnd;
};

class ParticleDrawsTest : public ParticlesTest {
protected:
    Flight fly(TrelParticles* emitter) {
        emitter->setEmisionPoint(Vec2(300.f, 200.f));
        emitter->setOnlyOnTouch(false);
        emitter->start();
        untilEmitted(emitter);
        emitter->stop();
        EXPECT_EQ(emitter->getChildrenCount(), 1u);
        engine::Node* particle = emitter->getChildren().front();
        const float scale = particle->getScale();
        frames(58);
        EXPECT_EQ(emitter->getChildrenCount(), 1u);
        return {scale, particle->getPosition()};
    }
};

TEST_F(ParticleDrawsTest, ExplosionParticleDrawsItsTwoDirectionsThenItsScale) {
    ExplosionParticles* emitter = add(ExplosionParticles::create(SPARK));
    emitter->getParams()->emitAmount = 1;
    const Draws d = drawsAfterSeed(42);
    const Flight f = fly(emitter);
    EXPECT_FLOAT_EQ(f.scale, 1.f + d.scale * 2.f);
    EXPECT_NEAR(f.nearEnd.x, 300.f + d.first * 400.f * 59.f / 60.f, 0.5f);
    EXPECT_NEAR(f.nearEnd.y, 200.f + (1.f - 2.f * d.second) * 400.f * 59.f / 60.f, 0.5f);
}

TEST_F(ParticleDrawsTest, FountainParticleDrawsItsSidewaysThenUpwardShareThenItsScale) {
    FountainParticles* emitter = add(FountainParticles::create(SPARK));
    emitter->getParams()->gravity = 0.f;
    const Draws d = drawsAfterSeed(42);
    const Flight f = fly(emitter);
    EXPECT_FLOAT_EQ(f.scale, 1.f + d.scale * 2.f);
    EXPECT_NEAR(f.nearEnd.x, 300.f + d.first * 0.25f * 400.f * 59.f / 60.f, 0.5f);
    EXPECT_NEAR(f.nearEnd.y, 200.f + d.second * 400.f * 59.f / 60.f, 0.5f);
}

TEST_F(ParticlesTest, ExplosionParticlesSpreadWithinSpeedTimesDuration) {
    ExplosionParticles* emitter = add(ExplosionParticles::create(SPARK));
    emitter->getParams()->emitAmount = 40;
    emitter->setOnlyOnTouch(false);
    emitter->start();
    untilEmitted(emitter);
    emitter->stop();
    ASSERT_EQ(emitter->getChildrenCount(), 40u);
    frames(29);  // half way: at most speed × duration / 2 = 200 along each axis
    float spread = 0.f;
    for (engine::Node* particle : emitter->getChildren()) {
        const Vec2 offset = particle->getPosition() - emitter->getEmisionPoint();
        EXPECT_LE(std::fabs(offset.x), 200.5f);
        EXPECT_LE(std::fabs(offset.y), 200.5f);
        EXPECT_GE(particle->getScale(), 1.f);
        EXPECT_LT(particle->getScale(), 3.f);
        spread = std::max(spread, offset.length());
    }
    EXPECT_GT(spread, 100.f);  // they do fly apart
    frames(30);
    EXPECT_EQ(emitter->getChildrenCount(), 0u);
}

}  // namespace
