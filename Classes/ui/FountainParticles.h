#pragma once
#include "Classes/ui/TunedParticles.h"

/// Tunables of a fountain emitter (see FountainParticles::getParams).
struct FountainParams {
    float emitPeriod = 0.08f;  // seconds between emissions
    unsigned emitAmount = 1;   // particles per emission
    float duration = 1.f;      // seconds a particle flies
    float speed = 400.f;       // points per second, at most, upwards
    float spread = 0.25f;      // sideways speed as a share of `speed`, at most
    float gravity = 200.f;     // points per second², pulling down
    float rotations = 4.f;     // turns, at most, over a flight
    float minScale = 1.f;
    float maxScale = 3.f;
    engine::Color3B color{255, 233, 92};
};

/// Throws particles up from a fixed emission point and lets them fall, while a finger is
/// down: each rises by up to speed × duration, drifts sideways by up to spread × speed ×
/// duration and is pulled down by gravity × duration² / 2, turning to a random angle.
class FountainParticles : public TunedParticles<FountainParams> {
public:
    /// Autoreleased emitter of the picture `file`; inactive until start().
    static FountainParticles* create(const std::string& file) {
        return createWith<FountainParticles>(file);
    }

protected:
    void setupEmitter() override;
    void setupParticle(engine::Sprite* sprite) override;

private:
    friend class TunedParticles<FountainParams>;
    friend struct engine::Factory;
    FountainParticles() = default;
};
