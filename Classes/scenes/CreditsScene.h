#pragma once
// The credits: one tall picture that rolls upwards at constant speed and starts again from its
// laid-out position every `scrollTime` seconds. Back (and its button) lead to the grown-ups
// page.

#include "engine/scene/Scene.h"

class UiBuilder;

class CreditsScene : public engine::Layer {
public:
    static constexpr const char* SCENE_ID = "CreditsScene";

    bool init() override;

    engine::Node* getCreditsSprite() const { return creditsSprite; }
    const engine::Vec2& getStartPosition() const { return startPosition; }

private:
    void resetSpriteAnim();

    const float scrollTime = 20.0f;
    UiBuilder* builder = nullptr;           // child of the layer
    engine::Node* creditsSprite = nullptr;  // the layout node "creditsSprite"
    engine::Vec2 startPosition;
};
