// The layout builder on arbitrary layout files, with the software renderer: every input
// builds a tree or raises one of the two documented error kinds, and a built tree draws one
// frame (pictures and fonts come from the packaged assets).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "Classes/ui/UiBuilder.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initSystem();
    fuzz::initHeadless();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::writeScratch("layout.xml", data, size);
    engine::SceneManager& scenes = engine::SceneManager::getInstance();
    try {
        UiBuilder* builder = UiBuilder::create(path, "");
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(builder);
        scenes.runWithScene(scene);
        scenes.drawFrame(1.f / 60);
    } catch (const std::runtime_error&) {
    } catch (const std::string&) {  // "Invalid node NAME"
    }
    scenes.reset();
    engine::AutoreleasePool::getInstance().clear();
    fuzz::forgetPictures();
    fuzz::forgetEvents();
    return 0;
}
