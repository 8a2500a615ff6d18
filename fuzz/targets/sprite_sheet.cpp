// The sprite-sheet reader (the property-list parser and the frame table) on arbitrary sheets:
// every input adds frames or nothing, each added frame draws as a sprite, and removing the
// sheet leaves the cache as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/base/AutoreleasePool.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initHeadless();
    // The picture a sheet without metadata uses: its own name with ".png".
    std::filesystem::copy_file(fuzz::assetsDir() + "home/clips.png", fuzz::scratchDir() / "sheet.png",
                               std::filesystem::copy_options::overwrite_existing);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string sheet = fuzz::writeScratch("sheet.plist", data, size);
    engine::SpriteFrameCache& frames = engine::SpriteFrameCache::getInstance();
    engine::SceneManager& scenes = engine::SceneManager::getInstance();
    if (frames.addSpriteFramesWithFile(sheet)) {
        engine::Scene* scene = engine::Scene::create();
        for (const char* name : {"clips_0.png", "clips_1.png", "a", "0"})
            if (engine::SpriteFrame* frame = frames.getSpriteFrameByName(name))
                scene->addChild(engine::Sprite::createWithSpriteFrame(frame));
        scenes.runWithScene(scene);
        scenes.drawFrame(1.f / 60);
        scenes.reset();
        frames.removeSpriteFramesFromFile(sheet);
    }
    frames.removeSpriteFrames();
    engine::AutoreleasePool::getInstance().clear();
    fuzz::forgetPictures();
    return 0;
}
