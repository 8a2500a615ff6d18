#pragma once
#include "Classes/ui/TunedParticles.h"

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
class ExplosionParticles : public TunedParticles<ExplosionParams> {
public:
    /// Autoreleased emitter of the picture `file`; inactive until start().
    static ExplosionParticles* create(const std::string& file) {
        return createWith<ExplosionParticles>(file);
    }

protected:
    void setupEmitter() override;
    void setupParticle(engine::Sprite* sprite) override;

private:
    friend class TunedParticles<ExplosionParams>;
    friend struct engine::Factory;
    ExplosionParticles() = default;
};
