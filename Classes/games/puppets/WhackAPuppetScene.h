#pragma once
// Whack-a-puppet: puppets pop out of the holes of a puppet-show stage for a short moment and
// the child touches them before they duck away. A hit spins the puppet, plays a "whack" and
// throws sparkles. Five hits make a wave and fill one of three hearts; three waves make a
// stage, celebrated with spinning rays, sparkling hearts and the celebration character; then
// the hearts empty and play goes on, faster when the child hit most puppets of the stage and
// slower otherwise. No score, no losing, no end; nothing is kept between visits.
//
// Layout "whackAPuppet/whackAPuppet.xml" of the bundle "PARK_PUPPETS": callback "exit"; the
// holes "hole" + i (i = 0, 1, … up to the first missing id, each a top-level node: a puppet
// starts at the hole's origin and rises 150 units); "raysRef" (at x = 0); "heart0"–"heart2"
// and "heartbg0"–"heartbg2" (top level); "trelRef". Its configuration: "puppetsCount" (at
// least 9: three puppet kinds per wave), "raysCount" (at least 1), "raysRotationSpeed"
// (turns per second).

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Classes/games/GamePrelude.h"
#include "Classes/games/puppets/CelebrationCharacter.h"
#include "Classes/ui/ExplosionParticles.h"
#include "engine/base/Ref.h"
#include "engine/render/MenuItem.h"
#include "engine/scene/Scene.h"

namespace engine {
class Sprite;
}
class CfgReader;
class UiBuilder;

class WhackAPuppetScene : public engine::Layer {
public:
    static constexpr const char* SCENE_ID = "WhackAPuppetScene";
    static constexpr GameInfo GAME{
        "whack", "PARK_PUPPETS",          "whackAPuppet/whackAPuppet.xml", true,
        "",      GameInfo::Tracking::None};
    /// Puppet kinds a wave picks from; wave w of a stage shows the kinds 3·w … 3·w + 2.
    static constexpr int KINDS_PER_WAVE = 3;
    /// Seconds from the screen's opening to the first spawner action.
    static constexpr float FIRST_SPAWN = 2.5f;
    /// Seconds without spawns after a stage's last hit (a third of it again after the hearts
    /// are reset).
    static constexpr float STAGE_PAUSE = 2.5f;
    /// Seconds a puppet lives from its creation (its 0.5 s rise included).
    static constexpr float PUPPET_LIFETIME = 1.5f;
    /// Units a puppet rises out of its hole.
    static constexpr float RISE = 150.f;

    /// The adaptive pace: hits count into waves and stages; after every stage the spawn
    /// interval shrinks by intervalStep when the child hit more than wellPlayedRatio of the
    /// spawn attempts, and grows by it otherwise, within [minInterval, maxInterval].
    class Progression {
    public:
        /// Seconds to wait before the next spawner action: counts a spawn attempt, closes a
        /// complete wave and, after the last wave, the stage (adjusting the interval); then a
        /// uniform random number in [0, 1) × interval (drand48).
        float getTimeToSpawn();
        /// Counts one hit in the wave and the stage.
        void puppetWhacked();
        /// The next hit completes the wave.
        bool willWaveEnd() const;
        /// The next hit completes the wave and with it the stage.
        bool willStageEnd() const;
        /// Hits ÷ spawn attempts of the stage strictly above wellPlayedRatio.
        bool playedWell() const;
        /// min(1, hits of the wave ÷ wavesPerStage): 0, 1/3, 2/3, 1, 1 over a wave's hits.
        float getWaveProgress() const;

        int getWavesDone() const { return wavesDone; }
        float getInterval() const { return interval; }
        int getWhackedInStage() const { return whackedInStage; }
        int getWhackedInWave() const { return whackedInWave; }
        int getSpawnedInStage() const { return spawnedInStage; }

    private:
        int32_t wavesDone = 0;
        float interval = 2.f;  // seconds
        float maxInterval = 3.f;
        float minInterval = 0.25f;
        int32_t whackedInStage = 0;
        int32_t whackedInWave = 0;
        int32_t spawnedInStage = 0;  // spawn attempts, also those that found every hole full
        int32_t puppetsPerWave = 5;
        int32_t wavesPerStage = 3;
        float wellPlayedRatio = 0.75f;
        float intervalStep = 0.1f;  // seconds
    };

    /// One puppet in a hole: a touchable menu item holding its normal and its hit look.
    /// Owned by the scene; its item is a child of a small menu in the hole.
    class Puppet {
    public:
        enum State : int32_t { Created = 0, Rising, Up, Whacked, Hiding, Dead };

        /// `itemPicture` is the item's picture (normal and pressed), `normalPicture` and
        /// `whackedPicture` the two looks laid over it; `lifetime` in seconds.
        Puppet(const std::string& itemPicture, const std::string& normalPicture,
               const std::string& whackedPicture, float lifetime, WhackAPuppetScene* scene);
        Puppet(const Puppet&) = delete;
        Puppet& operator=(const Puppet&) = delete;

        /// Rises out of the hole (0.5 s), then stays up until its lifetime is over.
        void show();
        /// Ducks away (0.2 s) and is then Dead; stops its hole's hit sparkles.
        void hide();
        /// The hit: counts it with the scene, shows the hit look, spins, plays the whack, hides.
        void whack();
        /// The item was touched: a hit while Up, ignored in every other state.
        void callback();
        /// Frame step: the lifetime runs down; an Up puppet whose time is over hides.
        void update(float dt);
        bool isDead() const { return state == Dead; }

        State getState() const { return state; }
        bool isWhacked() const { return whacked; }
        engine::MenuItem* getItem() const { return item.get(); }
        engine::Sprite* getNormalSprite() const { return normalSprite; }
        engine::Sprite* getWhackedSprite() const { return whackedSprite; }

    private:
        engine::RefPtr<engine::MenuItem> item;
        bool whacked = false;
        engine::Sprite* normalSprite = nullptr;   // children of item
        engine::Sprite* whackedSprite = nullptr;
        WhackAPuppetScene* scene;  // the owner
        State state = Created;
        float lifetime;  // seconds left
    };

    WhackAPuppetScene();
    ~WhackAPuppetScene() override;
    /// Raises std::runtime_error when "puppetsCount" is below 9 (so the game is not opened).
    bool init() override;
    void update(float dt) override;

    const Progression& getProgression() const { return progression; }
    const std::vector<std::unique_ptr<Puppet>>& getLivePuppets() const { return livePuppets; }
    const std::vector<engine::RefPtr<engine::Node>>& getHoles() const { return holes; }
    UiBuilder* getBuilder() const { return builder; }
    engine::Sprite* getRays() const { return rays; }
    float getTimeToSpawn() const { return timeToSpawn; }
    bool isStageEndPending() const { return stageEndPending; }
    const CelebrationCharacter& getCelebration() const { return celebration; }
    /// The hit sparkles of `hole` (one of getHoles()), k = 0 … 2: every hole has its own, so
    /// puppets hit at once each sparkle, and one ducking away stops only its own.
    ExplosionParticles* getHitParticles(const engine::Node* hole, int k) const;
    ExplosionParticles* getHeartParticles(int k) const {
        return heartParticles[static_cast<size_t>(k)].get();
    }

private:
    void loadHoles();
    void setupRaysAnimation();
    void startRaysAnimation();
    void stopRaysAnimation();
    void puppetSpawner(float dt);
    void spawnPuppet();
    engine::Node* getFreeHole() const;
    /// Counts a hit (called by the puppet before it changes its look).
    void whackAPuppet();
    void animateTrelTrel();
    engine::Node* node(const std::string& id) const;

    // Pink, green and yellow, of each hole in the order of `holes`.
    std::vector<std::array<engine::RefPtr<ExplosionParticles>, 3>> hitParticles;
    std::array<engine::RefPtr<ExplosionParticles>, 3> heartParticles;  // at the hearts
    GamePrelude prelude;
    UiBuilder* builder = nullptr;              // the prelude's, child of the layer
    const CfgReader* configuration = nullptr;  // the prelude's
    std::vector<engine::RefPtr<engine::Node>> holes;
    std::string basePath;
    CelebrationCharacter celebration;
    engine::Sprite* rays = nullptr;  // layout node "raysRef"
    int32_t raysCount = 1;
    float raysRotationSpeed = 0.f;  // turns per second
    std::vector<std::unique_ptr<Puppet>> livePuppets;
    std::vector<std::string> puppetPictures;  // picture prefix of each kind
    float timeToSpawn = FIRST_SPAWN;
    Progression progression;
    bool stageEndPending = false;
    float stagePause = STAGE_PAUSE;
};
