#pragma once
// The clips screen: the bundles of type "clip" on a ring carousel, with their title.

#include "Classes/scenes/VideoBrowserScene.h"

class ClipsScene : public VideoBrowserScene {
public:
    /// The scene with id "ClipsScene".
    static engine::Scene* createScene();
    static ClipsScene* create();

protected:
    ClipsScene();
};
