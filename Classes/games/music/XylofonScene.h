#pragma once
// The xylophone: bars laid out as a fan around a common centre. A bar's touch area is not its
// picture's rectangle but a sector of a ring computed from the configuration, so a finger
// between two slanted bars hits exactly one of them (or, in the gap, none) and a finger
// outside the ring hits nothing. Each bar plays its own note; quick playing makes sparkles.
// The song button teaches a tune on the bars (SongMode).

#include <cstdint>
#include <map>
#include <memory>

#include "Classes/games/music/Instrument.h"
#include "Classes/games/music/SongMode.h"
#include "engine/base/Types.h"
#include "engine/scene/Scene.h"

class CfgReader;
class ExplosionParticles;
class UiBuilder;

class XylofonScene : public engine::Layer {
public:
    /// The ring sector of one bar, in world coordinates.
    struct XylofonCollisionArea {
        engine::Vec2 center;     // centre of the ring
        engine::Vec2 upperEdge;  // on the outer circle, on the sector's counter-clockwise edge
        engine::Vec2 lowerEdge;  // on the outer circle, on the sector's clockwise edge
        float innerRadius = 0.f;
        float outerRadius = 0.f;

        /// The area of bar `k` from the configuration keys "CollisionCenterKeyIndex",
        /// "CollisionCenterPointYOffset", "CollisionInternalRadious",
        /// "CollisionExternalRadious", "CollisionAngleWidth" and "CollisionAngleGap" (radians),
        /// with the ring's centre below the pressed node "key" + c + "p" of the layout.
        static XylofonCollisionArea create(const CfgReader& config, const UiBuilder& builder,
                                           int k);
        /// Strictly between the two radii and strictly between the two edge angles (atan2,
        /// −π..π: a sector must not contain the direction straight left of the centre).
        bool isInContact(const engine::Vec2& worldPoint) const;
    };

    static constexpr const char* SCENE_ID = "XylofonScene";
    static constexpr GameInfo GAME{"xylofon", Instrument::BUNDLE, "xylofon/xylofon.xml",
                                   true,      "Xylofon",          GameInfo::Tracking::Full};

    bool init() override;
    void update(float dt) override;

    /// The helper's contact test: `point` in the bar's parent's space.
    bool isInContact(const engine::Vec2& point, engine::Node* bar) const;

    const QuickRow& getRow() const { return row; }
    const std::map<engine::Node*, XylofonCollisionArea>& getCollisionAreas() const {
        return collisionAreas;
    }
    ExplosionParticles* getParticles() const { return particles; }
    const SongMode& getSong() const { return song; }

private:
    void playSnd(const std::string& sound, uint32_t index);
    void exitCallback();

    Instrument instrument;  // also keeps the configuration the areas were built from
    ExplosionParticles* particles = nullptr;  // child of the layer
    QuickRow row;
    SongMode song;
    std::map<engine::Node*, XylofonCollisionArea> collisionAreas;  // by bar node (observers)
    size_t keysCount = 0;                                          // counter index of `instrument`
};
