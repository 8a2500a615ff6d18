/*
 * Configures the shared carousel through settings alone; the base class stores them here and reads
 * them in init, where hasSubtitle makes it look up the subtitle label.
 */
#include "Classes/scenes/VideoPlayerScene.h"

#include "Classes/scenes/Screen.h"
#include "Classes/scenes/TrelTransition.h"

VideoPlayerScene::VideoPlayerScene()
    : VideoBrowserScene({.trackingName = "Histories",
                         .layout = "videos/videos.xml",
                         .defaultThumb = "videos/thumb.png",
                         .bundleType = "video",
                         .eventPrefix = "Video",
                         .music = "videos/music.mp3",
                         .hasSubtitle = true}) {}
