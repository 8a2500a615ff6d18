/*
 * Draws a random scale, target and angle for a new sprite, then starts the flight and the turn
 * together; a callback after the flight hands the sprite back to removeParticle.
 */
#include "Classes/ui/ExplosionParticles.h"

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/render/Sprite.h"

void ExplosionParticles::setupEmitter() {
    followTouch = true;
    onlyOnTouch = true;
}

void ExplosionParticles::setupParticle(engine::Sprite* sprite) {
    const float s1 = signedUniform();
    const float s2 = signedUniform();
    const float d = params.duration;
    sprite->setPosition(emissionPoint);
    sprite->setColor(params.color);
    sprite->setScale(params.minScale + uniform() * (params.maxScale - params.minScale));
    // With speed 400 and duration 1, s1 = 0.5 and s2 = -1 put the target 200 right and 400 down.
    const engine::Vec2 target =
        emissionPoint + engine::Vec2(s1 * params.speed * d, s2 * params.speed * d);
    const float angle = randomAngle(params.rotations);
    sprite->runAction(engine::Spawn::create({
        engine::Sequence::create(
            {engine::MoveTo::create(d, target),
             engine::CallFunc::create([this, sprite] { removeParticle(sprite); })}),
        engine::RotateTo::create(d, angle),
    }));
}
