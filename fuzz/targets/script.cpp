// The headless script parser on arbitrary scripts, over a small scene with a named node: every
// input runs to its end or stops with a message naming the line.
//
// Scripts choose their own length ("wait 3600" is an hour of frames), so inputs whose numbers
// add up to more than 60 (a minute of waiting or dragging, 3600 frames) are skipped, and
// screenshots only go to the scratch directory (inputs naming a path with "/" are skipped).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "engine/base/AutoreleasePool.h"
#include "engine/host/HeadlessHost.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "fuzz/FuzzSupport.h"

namespace {

engine::HeadlessHost* host = nullptr;

/// False for inputs the note above skips.
bool boundedScript(const std::string& text) {
    if (text.find('/') != std::string::npos) return false;
    std::istringstream words(text);
    double total = 0;
    for (std::string word; words >> word;) {
        const double value = std::strtod(word.c_str(), nullptr);
        if (value > 0 || value != value) total += value;  // NaN makes the total NaN
    }
    return total <= 60;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::HeadlessHost::Options options;
    options.width = 128;
    options.height = 96;
    options.backend = engine::Renderer::Backend::Software;
    static auto made = engine::HeadlessHost::create(options);
    if (!made) std::abort();
    host = made.get();
    if (chdir(fuzz::scratchDir().c_str()) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!boundedScript(text)) return -1;  // not added to the corpus
    engine::SceneManager& scenes = engine::SceneManager::getInstance();
    engine::Scene* scene = engine::Scene::create();
    scene->setName("FuzzScene");
    engine::Node* button = engine::Node::create();
    button->setName("button");
    button->setContentSize(engine::Size(40, 30));
    button->setPosition(engine::Vec2(100, 100));
    scene->addChild(button);
    scenes.runWithScene(scene);
    host->runScriptText(text, "fuzz");
    scenes.reset();
    engine::AutoreleasePool::getInstance().clear();
    return 0;
}
