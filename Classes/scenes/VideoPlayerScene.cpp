#include "Classes/scenes/VideoPlayerScene.h"

#include "Classes/scenes/Screen.h"
#include "Classes/scenes/TrelTransition.h"

engine::Scene* VideoPlayerScene::createScene() {
    static const std::string sceneId = "VideoPlayerScene";
    return TrelTransition::wrapInScene(create(), &sceneId);
}

VideoPlayerScene* VideoPlayerScene::create() { return screen::adopt(new VideoPlayerScene()); }

VideoPlayerScene::VideoPlayerScene()
    : VideoBrowserScene({.trackingName = "Histories",
                         .layout = "videos/videos.xml",
                         .defaultThumb = "videos/thumb.png",
                         .bundleType = "video",
                         .eventPrefix = "Video",
                         .music = "videos/music.mp3",
                         .hasSubtitle = true}) {}
