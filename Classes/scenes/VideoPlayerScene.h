#pragma once
// The stories screen: the bundles of type "video" on a ring carousel, with title and subtitle.

#include "Classes/scenes/VideoBrowserScene.h"

class VideoPlayerScene : public VideoBrowserScene {
public:
    static constexpr const char* SCENE_ID = "VideoPlayerScene";
    VideoPlayerScene();
};
