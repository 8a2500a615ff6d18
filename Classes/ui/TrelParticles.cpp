/*
 * Runs the emission clock: the touch listener fills the map, and update reads it to place the
 * emission point and decide whether to emit.
 */
#include "Classes/ui/TrelParticles.h"

#include <cmath>
#include <cstdlib>

#include "Classes/ui/FingerTracking.h"
#include "engine/render/Sprite.h"

bool TrelParticles::init(const std::string& file) {
    if (!Node::init()) return false;
    particleFile = file;
    elapsed = 0.f;
    active = followTouch = onlyOnTouch = false;

    trackFingers(this, touches);

    scheduleUpdate();
    // Must follow the clearing of the flags above, which would otherwise undo the subclass's
    // choices.
    setupEmitter();
    return true;
}

void TrelParticles::update(float dt) {
    elapsed += dt;
    if (!touches.empty() && followTouch) {
        // Converted anew each frame, so the point stays under the finger even when the emitter
        // moves.
        emissionPoint = convertToNodeSpace(touches.begin()->second);
    }
    if (elapsed > getEmitPeriod() && (!touches.empty() || !onlyOnTouch) && active) {
        // The overshoot is dropped: with period 0.03 and frames of 0.02, emission comes every 0.04
        // seconds.
        elapsed = 0.f;
        emit();
    }
}

void TrelParticles::emit() {
    for (int i = 0; i < getEmitAmount(); ++i) {
        engine::Sprite* sprite = engine::Sprite::create(particleFile);
        if (!sprite->getTexture()) return;  // the picture cannot load (the cache warned): nothing to fly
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
    // The test keeps the modulo from dividing by zero.
    return range > 0 ? static_cast<float>(lrand48() % range) : 0.f;
}
