#include "Classes/scenes/ClipsScene.h"

#include "Classes/scenes/Screen.h"
#include "Classes/scenes/TrelTransition.h"

engine::Scene* ClipsScene::createScene() {
    static const std::string sceneId = "ClipsScene";
    return TrelTransition::wrapInScene(create(), &sceneId);
}

ClipsScene* ClipsScene::create() { return screen::adopt(new ClipsScene()); }

ClipsScene::ClipsScene()
    : VideoBrowserScene({.trackingName = "Clips",
                         .layout = "clips/clips.xml",
                         .defaultThumb = "clips/thumb.png",
                         .bundleType = "clip",
                         .eventPrefix = "Clips",
                         .music = "clips/music.mp3",
                         .hasSubtitle = false}) {}
