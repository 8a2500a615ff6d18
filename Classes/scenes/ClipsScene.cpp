/*
 * Supplies only the settings for the clips screen, from layout and bundle type to music and no
 * subtitle; all behaviour comes from the shared browser base.
 */
#include "Classes/scenes/ClipsScene.h"

#include "Classes/scenes/Screen.h"
#include "Classes/scenes/TrelTransition.h"

ClipsScene::ClipsScene()
    : VideoBrowserScene({.trackingName = "Clips",
                         .layout = "clips/clips.xml",
                         .defaultThumb = "clips/thumb.png",
                         .bundleType = "clip",
                         .eventPrefix = "Clips",
                         .music = "clips/music.mp3",
                         .hasSubtitle = false}) {}
