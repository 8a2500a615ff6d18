/*
 * Runs the whack-a-puppet screen on one frame loop. Setup collects the holes from the layout,
 * checks the configuration and builds the sparkles and rays; after that each frame first lets the
 * spawner count down and then steps the live puppets. A touched puppet reports its hit back to the
 * scene, which fills the current heart, counts the hit and, on a stage's last one, starts the
 * celebration. Hits and spawner share the countdown and the pending stage end, so the hearts are
 * emptied only after the pause has run out.
 */
#include "Classes/games/puppets/WhackAPuppetScene.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "Classes/system/CfgReader.h"
#include "Classes/ui/Sparkles.h"
#include "Classes/ui/UiBuilder.h"
#include "engine/actions/Action.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/render/Menu.h"
#include "engine/render/MenuItem.h"
#include "engine/render/Sprite.h"
#include "engine/scene/SceneManager.h"

namespace {

constexpr int PARTICLES_Z_ORDER = 1;
constexpr int RAYS_ROTATION_TAG = 0x5241;  // the rays' endless turn, replaced on every start
constexpr int MIN_PUPPET_KINDS = 3 * WhackAPuppetScene::KINDS_PER_WAVE;
const char* const HIT_COLOURS[3] = {"pink", "green", "yellow"};

}  // namespace

WhackAPuppetScene::WhackAPuppetScene() = default;
WhackAPuppetScene::~WhackAPuppetScene() = default;

bool WhackAPuppetScene::init() {
    if (!Layer::init()) return false;
    // Has to come first: the layout lookups and the configuration reads below go through what the
    // prelude hands out.
    prelude.open(this, GAME, [this] { prelude.leave(); });
    builder = prelude.getBuilder();
    configuration = &prelude.getConfig();
    loadHoles();

    basePath = prelude.getBundleDir();
    const int32_t kinds = configuration->getInt("puppetsCount");
    if (kinds < MIN_PUPPET_KINDS) {
        // Every wave of a stage shows three kinds of its own: fewer than nine would read
        // past the pictures.
        throw std::runtime_error("puppetsCount is " + std::to_string(kinds) + " in " + GAME.layout +
                                 ", it must be at least " + std::to_string(MIN_PUPPET_KINDS) +
                                 " (three puppet kinds for each of the three waves)");
    }
    for (int32_t k = 0; k < kinds; ++k)
        puppetPictures.push_back(basePath + "/whackAPuppet/puppet" + std::to_string(k));
    scheduleUpdate();

    rays = static_cast<engine::Sprite*>(node("raysRef"));
    setupRaysAnimation();

    const engine::Size visible = engine::SceneManager::getInstance().getVisibleSize();
    // One set per hole under the same index, so the holes must already be loaded and their order
    // must not change afterwards.
    hitParticles.resize(holes.size());
    for (auto& sparkles : hitParticles) {
        for (size_t k = 0; k < sparkles.size(); ++k) {
            sparkles[k] = makeSparkles(
                Sparkle::Hit, "commons/particles/particle_" + std::string(HIT_COLOURS[k]) + ".png");
            addChild(sparkles[k].get(), PARTICLES_Z_ORDER);
        }
    }
    for (size_t k = 0; k < 3; ++k) {
        heartParticles[k] = makeSparkles(Sparkle::Heart);
        const std::string heart = "heart" + std::to_string(k);
        // The sparkles hang on the layer, so the heart's position is shifted by half the visible
        // size: at 1024x768 a heart at (-100, 200) gets its sparkles at (412, 584).
        heartParticles[k]->setPosition(node(heart)->getPosition() +
                                       engine::Vec2{visible.width / 2, visible.height / 2});
        addChild(heartParticles[k].get(), PARTICLES_Z_ORDER);
    }
    for (int k = 0; k < 3; ++k) {
        node("heart" + std::to_string(k))->setVisible(false);
        node("heartbg" + std::to_string(k))->setOpacity(0);
    }
    celebration.setupAnimation(static_cast<engine::Sprite*>(node("trelRef")), basePath);
    return true;
}

engine::Node* WhackAPuppetScene::node(const std::string& id) const { return builder->getNodeById(id); }

// Finds the hole's index by a linear search and uses it for the sparkles; an unknown hole gives
// null, while k is not checked and must be 0 to 2.
ExplosionParticles* WhackAPuppetScene::getHitParticles(const engine::Node* hole, int k) const {
    const auto at = std::find_if(holes.begin(), holes.end(),
                                 [hole](const auto& each) { return each.get() == hole; });
    if (at == holes.end()) return nullptr;
    return hitParticles[static_cast<size_t>(at - holes.begin())][static_cast<size_t>(k)].get();
}

void WhackAPuppetScene::loadHoles() {
    for (int i = 0;; ++i) {
        engine::Node* hole = node("hole" + std::to_string(i));
        if (!hole) break;
        holes.emplace_back(hole);
    }
}

void WhackAPuppetScene::setupRaysAnimation() {
    raysCount = configuration->getInt("raysCount");
    raysRotationSpeed = configuration->getFloat("raysRotationSpeed");
    const float step = 360.f / static_cast<float>(raysCount);
    rays->setAnchorPoint({0.5f, 0.f});
    // Starts at 1 because the layout's own sprite is the first ray. With 12 rays the step is 30
    // degrees and the copies stand at 30 to 330; as children they turn along with it.
    for (int32_t k = 1; k < raysCount; ++k) {
        engine::Sprite* ray = engine::Sprite::createWithTexture(rays->getTexture());
        ray->setAnchorPoint({0.5f, 0.f});
        ray->setPositionX(rays->getPositionX() + rays->getTextureRect().size.width / 2);
        ray->setRotation(static_cast<float>(k) * step);
        rays->addChild(ray);
    }
}

void WhackAPuppetScene::startRaysAnimation() {
    rays->setVisible(true);
    // One endless turn at a time: a turn left from an earlier stage would add its speed.
    rays->stopActionByTag(RAYS_ROTATION_TAG);
    engine::Action* turn =
        engine::RepeatForever::create(engine::RotateBy::create(1.f / raysRotationSpeed, 360.f));
    turn->setTag(RAYS_ROTATION_TAG);
    rays->runAction(turn);
}

// Only hides the rays; the turn action stays on them until the next start replaces it.
void WhackAPuppetScene::stopRaysAnimation() { rays->setVisible(false); }

void WhackAPuppetScene::update(float dt) {
    puppetSpawner(dt);
    for (auto it = livePuppets.begin(); it != livePuppets.end(); ++it) {
        Puppet& puppet = **it;
        puppet.update(dt);
        if (!puppet.isDead()) continue;
        // The puppet's menu leaves its hole (freeing it); one puppet is removed per frame.
        puppet.getItem()->getParent()->removeFromParent(true);
        // Comes after the menu's removal because it destroys the puppet, and it invalidates the
        // iterator, so the loop must end here.
        livePuppets.erase(it);
        break;
    }
}

void WhackAPuppetScene::puppetSpawner(float dt) {
    timeToSpawn -= dt;
    if (timeToSpawn > 0.f) return;
    if (stageEndPending) {
        for (int k = 0; k < 3; ++k) {
            node("heart" + std::to_string(k))
                ->runAction(engine::Sequence::create(
                    {engine::EaseElasticIn::create(engine::ScaleTo::create(0.666f, 0.1f), 0.333f),
                     engine::Hide::create()}));
            node("heartbg" + std::to_string(k))->runAction(engine::FadeTo::create(0.666f, 0));
        }
        stageEndPending = false;
        // With a pause of 2.5 s this is about 0.83 s, enough for the 0.666 s shrinking and fading
        // to finish before a puppet appears.
        timeToSpawn = stagePause / 3.f;
        ENGINE_LOGD("puppets", "whack-a-puppet: hearts reset, the next stage begins");
        return;
    }
    // Must precede the spawn: this call closes a completed wave or stage, and the spawn picks its
    // kind by the number of waves done.
    timeToSpawn = progression.getTimeToSpawn();
    spawnPuppet();
}

void WhackAPuppetScene::spawnPuppet() {
    // Without this guard the search for a free hole would never end with all holes taken, and
    // would divide by zero with no holes at all.
    if (livePuppets.size() >= holes.size()) return;
    // In the second wave a draw of 7 gives 7 % 3 + 3 * 1 = 4, so puppet4 is shown.
    const long kind = lrand48() % KINDS_PER_WAVE + KINDS_PER_WAVE * progression.getWavesDone();
    const std::string& picture = puppetPictures[static_cast<size_t>(kind)];
    auto puppet = std::make_unique<Puppet>(picture + ".png", picture + "_1.png", picture + "_2.png",
                                           PUPPET_LIFETIME, this);
    engine::Menu* menu = engine::Menu::create();
    menu->setPosition(0.f, 0.f);
    menu->setAnchorPoint({0.f, 0.f});
    // The menu is what marks the hole as taken, since a free hole is one without children.
    getFreeHole()->addChild(menu);
    menu->addChild(puppet->getItem());
    puppet->getItem()->setVisible(false);
    puppet->show();
    livePuppets.push_back(std::move(puppet));
}

engine::Node* WhackAPuppetScene::getFreeHole() const {
    // spawnPuppet only asks while a hole is free.
    for (;;) {
        engine::Node* hole = holes[static_cast<size_t>(lrand48()) % holes.size()].get();
        if (hole->getChildrenCount() == 0) return hole;
    }
}

void WhackAPuppetScene::whackAPuppet() {
    const int wave = progression.getWavesDone();
    engine::Node* heart = node("heart" + std::to_string(wave));
    engine::Node* background = node("heartbg" + std::to_string(wave));
    if (progression.willWaveEnd()) {
        // Set explicitly because before the first reset the heart still has its layout scale.
        heart->setScale(0.1f);
        heart->setVisible(true);
        heart->runAction(engine::EaseElasticOut::create(engine::ScaleTo::create(1.f, 1.f), 0.333f));
        background->runAction(engine::FadeTo::create(0.25f, 255));
    } else {
        // The progress leaves out the hit in hand, so the first four hits of a wave aim at
        // opacities 0, 85, 170 and 255, and the fifth brings the heart.
        const auto opacity = static_cast<uint8_t>(progression.getWaveProgress() * 255.f);
        background->runAction(engine::FadeTo::create(0.25f, opacity));
    }
    if (progression.willStageEnd()) {
        stageEndPending = true;
        animateTrelTrel();
        // Replaces whatever was left of the countdown, so the full pause passes before the spawner
        // resets the hearts.
        timeToSpawn = stagePause;
    }
    // Counted last, because the questions above ask about the hit that is still to be counted.
    progression.puppetWhacked();
}

void WhackAPuppetScene::animateTrelTrel() {
    ENGINE_LOGD("puppets", "whack-a-puppet: stage complete, celebrating");
    startRaysAnimation();
    for (auto& particles : heartParticles) particles->start();
    // Rays and heart sparkles have no end time of their own here; they run until the celebration
    // calls back.
    celebration.animateTrelTrel([this] {
        stopRaysAnimation();
        for (auto& particles : heartParticles) particles->stop();
    });
}
