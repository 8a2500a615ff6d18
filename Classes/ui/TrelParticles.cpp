#include "Classes/ui/TrelParticles.h"

#include <cmath>
#include <cstdlib>

#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/render/Sprite.h"

bool TrelParticles::init(const std::string& file) {
    if (!Node::init()) return false;
    particleFile = file;
    elapsed = 0.f;
    active = followTouch = onlyOnTouch = false;

    auto* listener = engine::EventListenerTouchAllAtOnce::create();
    const auto record = [this](const std::vector<engine::Touch*>& all, engine::Event*) {
        for (engine::Touch* touch : all) touches[touch->getId()] = touch->getLocation();
    };
    // A cancelled finger is gone just like a lifted one; keeping it would emit forever.
    const auto forget = [this](const std::vector<engine::Touch*>& all, engine::Event*) {
        for (engine::Touch* touch : all) touches.erase(touch->getId());
    };
    listener->onTouchesBegan = record;
    listener->onTouchesMoved = record;
    listener->onTouchesEnded = forget;
    listener->onTouchesCancelled = forget;
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);

    scheduleUpdate();
    setupEmitter();
    return true;
}

void TrelParticles::update(float dt) {
    elapsed += dt;
    if (!touches.empty() && followTouch) {
        emissionPoint = convertToNodeSpace(touches.begin()->second);
    }
    if (elapsed > getEmitPeriod() && (!touches.empty() || !onlyOnTouch) && active) {
        elapsed = 0.f;
        emit();
    }
}

void TrelParticles::emit() {
    for (int i = 0; i < getEmitAmount(); ++i) {
        engine::Sprite* sprite = engine::Sprite::create(particleFile);
        if (!sprite) {
            ENGINE_LOGW("TrelParticles", "cannot load particle picture %s", particleFile.c_str());
            return;
        }
        setupParticle(sprite);
        addChild(sprite);
    }
}

void TrelParticles::removeParticle(engine::Sprite* sprite) {
    removeChild(sprite, true);
}

float TrelParticles::uniform() {
    return static_cast<float>(drand48());
}

float TrelParticles::signedUniform() {
    return static_cast<float>(1.0 - 2.0 * drand48());
}

float TrelParticles::randomAngle(float rotations) {
    const long range = static_cast<long>(std::trunc(rotations * 360.f));
    return range > 0 ? static_cast<float>(lrand48() % range) : 0.f;
}
