#pragma once
// The drum kit: every drumhead and cymbal is a key that plays its own sound and bounces when
// hit. Drumming fast fades a coloured kit in over the plain one — the longer the quick row,
// the stronger, complete at "KeysInRowToParticle" hits — and beyond that sparkles burst from
// the finger; after a pause of "RowTime" seconds the colour fades out by "FadeSpeed" per frame.

#include <cstdint>
#include <map>

#include "Classes/games/music/Instrument.h"
#include "engine/scene/Scene.h"

class ExplosionParticles;

class DrumScene : public engine::Layer {
public:
    enum DrumsMode : uint8_t {
        Plain = 0,    // the group "bodynormal"
        Colored = 1,  // the group "bodycolor"
    };

    static constexpr const char* SCENE_ID = "DrumScene";
    static constexpr GameInfo GAME{"drum", Instrument::BUNDLE,      "drum/drum.xml", true,
                                   "Drum", GameInfo::Tracking::Full};

    bool init() override;
    void update(float dt) override;

    /// A key of either group starts being touched: the quick row, the colour's target, the
    /// sparkles, and the bounce of `pressed` (the key itself).
    void touchDrum(engine::Node* key, engine::Node* pressed);

    int16_t getTargetOpacity() const { return targetOpacity; }
    int16_t getCurrentOpacity() const { return currentOpacity; }
    const QuickRow& getRow() const { return row; }
    ExplosionParticles* getParticles() const { return particles; }

private:
    void setupKeys(const std::string& prefix, const std::string& sound, bool playsSound);
    void playSound(const std::string& sound, uint32_t index);
    void setupDrumsOpacity();
    void setDrumsOpacity();
    void applyDrumsOpacity();
    void exitCallback();

    Instrument instrument;
    ExplosionParticles* particles = nullptr;  // child of the layer
    QuickRow row;
    std::map<DrumsMode, engine::Node*> modeNodes;  // observers, layout groups
    int16_t targetOpacity = 0;
    int16_t currentOpacity = 0;
    float scaleDelta = 0.f;  // a hit drum shrinks to 1 − scaleDelta
    float pulseTime = 0.f;   // seconds of one bounce
    int16_t fadeSpeed = 0;   // opacity change per frame
    size_t drumCounters[3] = {};
};
