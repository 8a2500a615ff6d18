/*
 * Launches each sprite on several moves that run at once, with the removal callback chained to the
 * sideways one.
 */
#include "Classes/ui/FountainParticles.h"

#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/render/Sprite.h"

void FountainParticles::setupEmitter() {
    // The finger only opens and closes the flow; the emission point stays where it was set.
    followTouch = false;
    onlyOnTouch = true;
}

void FountainParticles::setupParticle(engine::Sprite* sprite) {
    const float h = signedUniform() * params.spread;
    // Unsigned, unlike h, so the throw is never downwards. With the defaults, v = 0.5 lifts by 200
    // and gravity takes 100 back, ending 100 above the start.
    const float v = uniform();
    const float d = params.duration;
    sprite->setPosition(emissionPoint);
    sprite->setColor(params.color);
    sprite->setScale(params.minScale + uniform() * (params.maxScale - params.minScale));
    const float angle = randomAngle(params.rotations);
    // The three moves add up: sideways drift, the throw upwards, and the fall.
    sprite->runAction(engine::Spawn::create({
        engine::Sequence::create(
            {engine::MoveBy::create(d, engine::Vec2(h * params.speed * d, 0.f)),
             engine::CallFunc::create([this, sprite] { removeParticle(sprite); })}),
        engine::MoveBy::create(d, engine::Vec2(0.f, v * params.speed * d)),
        engine::EaseOut::create(
            engine::MoveBy::create(d, engine::Vec2(0.f, -0.5f * params.gravity * d * d)), 0.5f),
        engine::RotateTo::create(d, angle),
    }));
}
