/*
 * Runs a one-layer scene on the SceneManager singleton so that gate tests can send it touches and
 * step its frames. The constructor resets the manager, sets frame size and search paths, then
 * makes the app context, and only after that runs the scene and draws a first frame. Touches are
 * queued and handled by the frame drawn next, so a swipe costs two frames.
 */
#include "GateTestScene.h"

#include "Classes/app/AppContext.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/SceneManager.h"
#include "tests/unit/system/SystemTestEnv.h"

using engine::SceneManager;

GateTestScene::GateTestScene(const std::vector<std::string>& roots) {
    SceneManager& manager = SceneManager::getInstance();
    manager.reset();
    manager.setFrameSize(engine::Size(1024.f, 768.f));
    std::vector<std::string> searched = roots;
    searched.push_back(trel_test::processAssetRoot().string());
    engine::FileUtils::getInstance().setSearchPaths(searched);
    // Configuration readers ask System for the platform's name: a test platform serves.
    _context = std::make_unique<AppContext>(std::make_unique<trel_test::FakePlatform>());
    _scene = engine::Scene::create();
    _screen = engine::Layer::create();
    _scene->addChild(_screen.get());
    manager.runWithScene(_scene.get());
    frames(1);
}

GateTestScene::~GateTestScene() {
    // Members are destroyed only after this body, so the manager is reset while the context still
    // exists.
    SceneManager::getInstance().reset();
}

void GateTestScene::frames(int n) {
    for (int i = 0; i < n; ++i) SceneManager::getInstance().drawFrame(1.f / 60.f);
}

void GateTestScene::swipe(engine::Vec2 from, engine::Vec2 to) {
    SceneManager::getInstance().queueTouchDownAt(0, from);
    frames(1);
    SceneManager::getInstance().queueTouchUpAt(0, to);
    frames(1);
}

std::string gateFixtureDir() {
    return std::string(TREL_SOURCE_DIR) + "/tests/unit/gate/fixtures";
}

// The listener keeps a reference to `counter`, which must therefore outlive it.
void GateTestScene::countTouchesOnScreen(int& counter) {
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&counter](engine::Touch*, engine::Event*) {
        ++counter;
        return true;
    };
    _screen->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, _screen.get());
}
