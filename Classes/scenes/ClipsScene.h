#pragma once
// The clips screen: the bundles of type "clip" on a ring carousel, with their title.

#include "Classes/scenes/VideoBrowserScene.h"

class ClipsScene : public VideoBrowserScene {
public:
    static constexpr const char* SCENE_ID = "ClipsScene";
    ClipsScene();
};
