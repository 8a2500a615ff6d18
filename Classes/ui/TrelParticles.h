#pragma once
// A sparkle emitter: while switched on, every emit period it makes a few short-lived sprites
// from one picture and animates them (the subclass decides how); each particle removes itself
// when its flight ends. Where particles start can follow the finger (the one with the smallest
// touch id), and emission can be limited to the time a finger is down. The emitter watches
// touches without claiming them, so the rest of the scene sees them too.
//
// Randomness comes from drand48/lrand48, so seeding srand48 makes the sparkles reproducible.

#include <map>
#include <string>

#include "engine/base/Types.h"
#include "engine/scene/Node.h"

namespace engine {
class Sprite;
}

class TrelParticles : public engine::Node {
public:
    /// Switches emission on / off; particles already flying finish their flight.
    virtual void start() { active = true; }
    virtual void stop() { active = false; }

    /// Where particles start, in the emitter's own space.
    void setEmisionPoint(const engine::Vec2& point) { emissionPoint = point; }
    const engine::Vec2& getEmisionPoint() const { return emissionPoint; }
    /// While a finger is down the emission point follows it.
    void setFollowTouch(bool follow) { followTouch = follow; }
    bool getFollowTouch() const { return followTouch; }
    /// Emit only while a finger is down.
    void setOnlyOnTouch(bool only) { onlyOnTouch = only; }
    bool getOnlyOnTouch() const { return onlyOnTouch; }
    bool isActive() const { return active; }

    /// Frame step: follows the finger, and emits when more than the emit period has passed
    /// since the last emission (time keeps counting while nothing is emitted).
    void update(float dt) override;

protected:
    TrelParticles() = default;
    /// Shared initialisation: the picture, the touch watcher, the per-frame update, then
    /// setupEmitter().
    using Node::init;
    bool init(const std::string& file);

    /// Sets the subclass's flags (followTouch, onlyOnTouch).
    virtual void setupEmitter() = 0;
    /// Places and animates one new particle (added to the emitter after this call).
    virtual void setupParticle(engine::Sprite* sprite) = 0;
    /// Seconds between emissions.
    virtual float getEmitPeriod() = 0;
    /// Particles per emission.
    virtual float getEmitAmount() = 0;

    /// Ends a particle's flight: removes it from the emitter, with clean-up.
    void removeParticle(engine::Sprite* sprite);
    /// u: uniform in [0, 1).
    static float uniform();
    /// s: uniform in (−1, 1].
    static float signedUniform();
    /// A: a whole number of degrees uniform in [0, trunc(rotations × 360)); 0 when that is empty.
    static float randomAngle(float rotations);

    engine::Vec2 emissionPoint;
    bool followTouch = false;
    bool onlyOnTouch = false;
    std::map<int, engine::Vec2> touches;  // touch id → location in world space
    std::string particleFile;
    float elapsed = 0.f;
    bool active = false;

private:
    void emit();
};
