#pragma once
// The first screen: three partner logos pop onto a white background while a jingle plays and
// the bundle catalogue's start-up worker runs. It moves on to the home screen once, when the
// catalogue is ready and the jingle is over. No back key, no buttons.

#include <array>

#include "engine/scene/Scene.h"

namespace engine {
class Sprite;
}

class SplashScene : public engine::Layer {
public:
    static constexpr const char* SCENE_ID = "SplashScene";

    bool init() override;
    void update(float dt) override;


private:
    void createSplashAnimation();
    void startSplashAnimation();
    void animateLogo0();
    void animateLogo1();
    void animateLogo2();
    static void scaleLogo(engine::Sprite* logo);

    std::array<engine::Sprite*, 3> logos{};  // children of the layer
    bool leaving = false;
};
