#pragma once
// A stand-in for a game screen (tests only), made the way every screen is: a bare layer whose
// scene carries the id "KeytarScene", and which notes what the navigation said while it was
// being built.

#include <string>

#include "Classes/scenes/TrelTransition.h"
#include "engine/scene/Scene.h"

class StandInGameScene : public engine::Layer {
public:
    static constexpr const char* SCENE_ID = "KeytarScene";

    bool init() override {
        prevSceneIdWhileBuilding = TrelTransition::getPrevSceneId();
        ++built;
        return Layer::init();
    }

    static inline std::string prevSceneIdWhileBuilding;
    static inline int built = 0;
};
