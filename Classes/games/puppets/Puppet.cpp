// WhackAPuppetScene::Puppet: one puppet rising out of a hole, hit or ducking away.
#include "Classes/games/puppets/WhackAPuppetScene.h"
#include "Classes/scenes/Screen.h"
#include "Classes/ui/ExplosionParticles.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/render/MenuItemImage.h"
#include "engine/render/Sprite.h"
#include "engine/scene/SceneManager.h"

using Puppet = WhackAPuppetScene::Puppet;

namespace {
constexpr float RISE_SECONDS = 0.5f;
constexpr float HIDE_SECONDS = 0.2f;
constexpr float HIDDEN_SCALE = 0.01f;

// Anchor and position at the lower left corner make the picture start at the item's own origin.
// The item keeps the sprite as its child.
engine::Sprite* look(const std::string& file, engine::Node* item) {
    engine::Sprite* sprite = engine::Sprite::create(file);
    sprite->setAnchorPoint({0.f, 0.f});
    sprite->setPosition(0.f, 0.f);
    item->addChild(sprite);
    return sprite;
}
}  // namespace

Puppet::Puppet(const std::string& itemPicture, const std::string& normalPicture,
               const std::string& whackedPicture, float lifetime_, WhackAPuppetScene* scene_)
    : scene(scene_), lifetime(lifetime_) {
    // The item's callback and the actions below hold `this`, so the puppet must stay at its
    // address for as long as the item can be touched or animated.
    engine::MenuItem::Callback touched = [this](engine::Ref*) { callback(); };
    if (engine::MenuItem* image = engine::MenuItemImage::create(itemPicture, itemPicture, touched)) {
        item = image;
    } else {
        // Without its picture the puppet is still there, as large as its normal look.
        ENGINE_LOGW("puppets", "picture %s cannot be loaded", itemPicture.c_str());
        item = engine::MenuItem::create(touched);
    }
    normalSprite = look(normalPicture, item.get());
    whackedSprite = look(whackedPicture, item.get());
    whackedSprite->setVisible(false);
    // An item without a size takes that of the normal look, so there is an area to touch.
    if (item->getContentSize().width <= 0.f) item->setContentSize(normalSprite->getContentSize());
}

// Scaling and moving are separate actions that run together. Until the first ends after 0.5 s the
// state is Rising, and callback ignores touches.
void Puppet::show() {
    state = Rising;
    item->setScale(HIDDEN_SCALE);
    item->setVisible(true);
    item->runAction(engine::Sequence::create(
        {engine::EaseElasticOut::create(engine::ScaleTo::create(RISE_SECONDS, 1.f), 0.5f),
         engine::CallFunc::create([this] { state = Up; })}));
    item->runAction(engine::EaseElasticOut::create(engine::MoveBy::create(RISE_SECONDS, {0.f, RISE}), 0.5f));
}

void Puppet::update(float dt) {
    lifetime -= dt;
    // Time also runs while the puppet rises: with a lifetime of 0.3 s it still gets fully up at
    // 0.5 s and hides at the next update. A whacked puppet is left alone, since whack brings its
    // own hide.
    if (lifetime <= 0.f && state == Up) hide();
}

void Puppet::callback() {
    if (state != Up) return;
    const engine::Size half = engine::SceneManager::getInstance().getVisibleSize() * 0.5f;
    // The item must hang two levels below its hole, here and in hide.
    const engine::Node* hole = item->getParent()->getParent();
    // The hole's and the item's positions are added up and shifted by half the visible size, then
    // lowered by a fifth of the item's height: 40 units for an item 200 high.
    const engine::Vec2 at = hole->getPosition() + item->getPosition() +
                            engine::Vec2{half.width, half.height - 0.2f * item->getBoundingBox().size.height};
    for (int k = 0; k < 3; ++k) {
        ExplosionParticles* emitter = scene->getHitParticles(hole, k);
        emitter->setPosition(at);
        emitter->start();
    }
    whack();
}

void Puppet::whack() {
    scene->whackAPuppet();
    whacked = true;
    // Leaving Up makes further touches count for nothing, so one puppet scores once.
    state = Whacked;
    normalSprite->setVisible(false);
    whackedSprite->setVisible(true);
    // The swing takes 0.05 s and the return 0.5 s, so hiding begins 0.55 s after the hit.
    item->runAction(engine::Sequence::create(
        {engine::EaseIn::create(engine::RotateTo::create(0.05f, 45.f), 0.5f),
         engine::EaseElasticOut::create(engine::RotateTo::create(0.5f, 0.f), 0.1f),
         engine::CallFunc::create([this] { hide(); })}));
    screen::playEffect(scene->basePath + "/whackAPuppet/whack.wav");
}

void Puppet::hide() {
    const engine::Node* hole = item->getParent()->getParent();
    for (int k = 0; k < 3; ++k) scene->getHitParticles(hole, k)->stop();
    state = Hiding;
    item->runAction(engine::Sequence::create(
        {engine::EaseOut::create(engine::ScaleTo::create(HIDE_SECONDS, HIDDEN_SCALE), 1.f),
         engine::CallFunc::create([this] { state = Dead; })}));
    // Takes back exactly the distance that show moved the item up.
    item->runAction(engine::EaseOut::create(engine::MoveBy::create(HIDE_SECONDS, {0.f, -RISE}), 0.5f));
}
