#pragma once
#include "Classes/ui/TrelParticles.h"

/// Tunables of an explosion emitter (see ExplosionParticles::getParams).
struct ExplosionParams {
    float emitPeriod = 0.03f;  // seconds between emissions
    unsigned emitAmount = 2;   // particles per emission
    float duration = 1.f;      // seconds a particle flies
    float speed = 400.f;       // points per second, at most, along each axis
    float rotations = 4.f;     // turns, at most, over a flight
    float minScale = 1.f;
    float maxScale = 3.f;
    engine::Color3B color{255, 233, 92};
};

/// Throws particles outwards in every direction from the finger: it follows the finger and
/// emits only while one is down. Each particle flies in a straight line to a random point at
/// most speed × duration away along each axis, turning to a random angle, then goes away.
class ExplosionParticles : public TrelParticles {
public:
    /// Autoreleased emitter of the picture `file`; inactive until start().
    static ExplosionParticles* create(const std::string& file);

    /// The parameters, writable; changes apply to particles emitted afterwards.
    ExplosionParams* getParams() { return &params; }

protected:
    void setupEmitter() override;
    void setupParticle(engine::Sprite* sprite) override;
    float getEmitPeriod() override { return params.emitPeriod; }
    float getEmitAmount() override { return static_cast<float>(params.emitAmount); }

private:
    ExplosionParticles() = default;
    ExplosionParams params;
};
