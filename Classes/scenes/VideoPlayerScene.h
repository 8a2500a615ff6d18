#pragma once
// The stories screen: the bundles of type "video" on a ring carousel, with title and subtitle.

#include "Classes/scenes/VideoBrowserScene.h"

class VideoPlayerScene : public VideoBrowserScene {
public:
    /// The scene with id "VideoPlayerScene".
    static engine::Scene* createScene();
    static VideoPlayerScene* create();

protected:
    VideoPlayerScene();
};
