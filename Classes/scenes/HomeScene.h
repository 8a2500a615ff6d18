#pragma once
// The hub: the logo with its ring, three animated character doors (stories, clips, games), a
// more-apps door and a grown-ups button behind the parental gate. The doors bob, the
// characters play their frame animations at random intervals, and on the first visit of a run
// the logo and ring fly in. The back key asks for the gate and then leaves the app.

#include <string>
#include <utility>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/scene/Scene.h"

namespace engine {
class Animation;
class Sprite;
}  // namespace engine
class UiBuilder;
class WaveMover;

class HomeScene : public engine::Layer {
public:
    static constexpr const char* SCENE_ID = "HomeScene";

    bool init() override;
    void update(float dt) override;

    bool isExitGateOpen() const { return exitGateOpen; }

private:
    void setupBackButton();
    void initGraphics();
    void animateCharacter(const std::string& name, engine::Sprite* sprite);
    static void animateSprite(engine::Sprite* sprite, engine::Animation* animation);
    void animate();
    void animateLogo();
    void setupButtonWaves();
    void hookWaveMover(engine::Node* node, float phase);

    void videoCallback(const std::string&);
    void clipsCallback(const std::string&);
    void gamesCallback(const std::string&);
    void navigateToMoreApps(const std::string&);
    void forParentsCallback(const std::string&);
    void logoCallback(const std::string&);

    const float logoAnimationTime = 3.7f;
    const float logoAnimationDelay = 1.5f;
    const float waveSize = 6.0f;
    const float waveSpeed = 2.5f;
    bool exitGateOpen = false;

    UiBuilder* builder = nullptr;  // child of the layer
    engine::Node* logo = nullptr;
    engine::Node* ring = nullptr;
    engine::Sprite* clipsRef = nullptr;
    engine::Sprite* historiasRef = nullptr;
    engine::Sprite* juegosRef = nullptr;
    engine::Vec2 logoTargetScale;
    engine::Vec2 logoTargetPosition;
    engine::Vec2 ringTargetPosition;
    /// Each mover is a child of its node, so the pair lives as long as the node.
    std::vector<std::pair<WaveMover*, engine::Node*>> waveMovers;
};
