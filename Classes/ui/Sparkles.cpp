/*
 * Builds an explosion emitter and copies one table row's numbers and touch flags onto it. The
 * emitter comes back inactive, so the caller still has to start it.
 */
#include "Classes/ui/Sparkles.h"

#include <optional>

namespace {

constexpr engine::Color3B WHITE{255, 255, 255};

struct Preset {
    Sparkle look;
    ExplosionParams params;
    std::optional<bool> followTouch;  // unset: the emitter's own
    std::optional<bool> onlyOnTouch;
};

// Numbers a row leaves out keep the ExplosionParams defaults: Horn names no emitPeriod or
// emitAmount, so it emits 2 particles every 0.03 seconds.
const Preset PRESETS[] = {
    {Sparkle::KeyRow, {}, {}, {}},
    {Sparkle::WhiteKeyRow, {.color = WHITE}, {}, {}},
    {Sparkle::Horn,
     {.duration = 1.5f, .speed = 100.f, .rotations = 1.f, .color = WHITE},
     false,
     {}},
    {Sparkle::Chip,
     {.emitPeriod = 0.2f,
      .emitAmount = 5,
      .duration = 0.75f,
      .speed = 200.f,
      .rotations = 1.f,
      .maxScale = 2.f,
      .color = WHITE},
     false,
     false},
    {Sparkle::Hit,
     {.emitPeriod = 0.25f,
      .emitAmount = 1,
      .duration = 0.25f,
      .speed = 300.f,
      .rotations = 0.01f,
      .maxScale = 1.f,
      .color = WHITE},
     false,
     false},
    {Sparkle::Heart,
     {.emitPeriod = 0.2f,
      .emitAmount = 3,
      .duration = 0.5f,
      .speed = 300.f,
      .rotations = 0.01f,
      .maxScale = 2.f,
      .color = WHITE},
     false,
     false},
};

}  // namespace

ExplosionParticles* makeSparkles(Sparkle look, const std::string& file) {
    ExplosionParticles* emitter = ExplosionParticles::create(file);
    for (const Preset& preset : PRESETS) {
        if (preset.look != look) continue;
        *emitter->getParams() = preset.params;
        // Tests whether the flag is set, not its value: Horn's false is applied here, while its
        // empty onlyOnTouch leaves the emitter's own setting.
        if (preset.followTouch) emitter->setFollowTouch(*preset.followTouch);
        if (preset.onlyOnTouch) emitter->setOnlyOnTouch(*preset.onlyOnTouch);
    }
    return emitter;
}
