#include "Classes/platform/android/AndroidHost.h"

#include <functional>

#include "Classes/GameApp.h"
#include "Classes/platform/android/AndroidMain.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/host/AppLifecycle.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneManager.h"

namespace {

constexpr const char* kTag = "AndroidHost";

// The host lives for the rest of the process once the surface exists, as the app does.
std::unique_ptr<AndroidHost>& theHost() {
    static std::unique_ptr<AndroidHost> host;
    return host;
}

/// Hands `work` to the main thread's queue (it runs at the start of the next frame).
void onMainThread(std::function<void(engine::SceneManager&)> work) {
    engine::SceneManager::getInstance().getScheduler()->performFunctionInMainThread(
        [work = std::move(work)] { work(engine::SceneManager::getInstance()); });
}

}  // namespace

AndroidHost* AndroidHost::getInstance() {
    return theHost().get();
}

AndroidHost::AndroidHost(std::unique_ptr<engine::Renderer> frameRenderer,
                         std::unique_ptr<GameApp> game)
    : renderer(std::move(frameRenderer)),
      app(std::move(game)),
      lifecycle(std::make_unique<engine::AppLifecycle>()) {
    engine::SceneManager::getInstance().setFrameRenderer(renderer.get());
    GameApp* observed = app.get();
    lifecycle->setBackgroundCallback([observed] { observed->applicationDidEnterBackground(); });
    lifecycle->setForegroundCallback([observed] { observed->applicationWillEnterForeground(); });
}

AndroidHost::~AndroidHost() {
    engine::SceneManager::getInstance().setFrameRenderer(nullptr);
}

void AndroidHost::surfaceCreated(int width, int height, const std::string& assetRoot,
                                 const std::string& writableDir) {
    if (AndroidHost* host = getInstance()) {
        host->renderer->resizeFrame(width, height);
        return;
    }
    auto& files = engine::FileUtils::getInstance();
    files.setSearchPaths({assetRoot});
    if (!files.setWritablePath(writableDir))
        ENGINE_LOGE(kTag, "the writable directory %s cannot be made", writableDir.c_str());
    std::unique_ptr<engine::Renderer> renderer = engine::Renderer::createHeadless(width, height);
    if (!renderer) {
        ENGINE_LOGE(kTag, "no renderer for a surface of %d x %d", width, height);
        return;
    }
    theHost().reset(new AndroidHost(std::move(renderer), androidMain(nullptr)));
    theHost()->app->applicationDidFinishLaunching();
}

void AndroidHost::drawFrame() {
    auto& manager = engine::SceneManager::getInstance();
    manager.drawFrame(static_cast<float>(manager.getAnimationInterval()));
}

void AndroidHost::touchDown(int id, const engine::Vec2& pixel) {
    onMainThread([id, pixel](engine::SceneManager& m) { m.queueTouchDown(id, pixel); });
}

void AndroidHost::touchMove(int id, const engine::Vec2& pixel) {
    onMainThread([id, pixel](engine::SceneManager& m) { m.queueTouchMove(id, pixel); });
}

void AndroidHost::touchUp(int id, const engine::Vec2& pixel) {
    onMainThread([id, pixel](engine::SceneManager& m) { m.queueTouchUp(id, pixel); });
}

void AndroidHost::touchCancel(int id, const engine::Vec2& pixel) {
    onMainThread([id, pixel](engine::SceneManager& m) { m.queueTouchCancel(id, pixel); });
}

void AndroidHost::backKey() {
    onMainThread([](engine::SceneManager& m) {
        m.queueKey(engine::KeyCode::Back, true);
        m.queueKey(engine::KeyCode::Back, false);
    });
}

void AndroidHost::pause() {
    engine::AppLifecycle* observed = lifecycle.get();
    onMainThread([observed](engine::SceneManager&) { observed->enterBackground(); });
}

void AndroidHost::resume() {
    engine::AppLifecycle* observed = lifecycle.get();
    onMainThread([observed](engine::SceneManager&) { observed->enterForeground(); });
}
