#include "Classes/platform/android/AndroidHost.h"

#include <atomic>

#include "Classes/GameApp.h"
#include "Classes/platform/android/AndroidMain.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/SceneManager.h"

namespace {

constexpr const char* kTag = "AndroidHost";

// The host and the app live until the process ends and are never deleted, as on a device the
// system ends the process: no destructor of theirs runs while the process's static objects
// (the HTTP client, the scene manager) are being destroyed in some other order. Set on the
// main thread, read by the UI thread's natives.
std::atomic<AndroidHost*> g_host{nullptr};

}  // namespace

AndroidHost* AndroidHost::getInstance() {
    return g_host.load();
}

AndroidHost::AndroidHost(std::unique_ptr<engine::Renderer> renderer, std::unique_ptr<GameApp> game)
    : Host(std::move(renderer)), app(std::move(game)) {
    GameApp* observed = app.get();
    setBackgroundCallback([observed] { observed->applicationDidEnterBackground(); });
    setForegroundCallback([observed] { observed->applicationWillEnterForeground(); });
}

AndroidHost::~AndroidHost() = default;

void AndroidHost::surfaceCreated(int width, int height, const std::string& assetRoot,
                                 const std::string& writableDir) {
    if (AndroidHost* host = getInstance()) {
        // The surface is made again after its GL context was lost: what render textures held
        // is gone, and the screens that keep drawings are told (after the pause and resume
        // waiting in the main thread's queue).
        host->getRenderer().resizeFrame(width, height);
        engine::SceneManager::getInstance().getScheduler()->performFunctionInMainThread(
            [host] { host->surfaceRecreated(); });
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
    auto* host = new AndroidHost(std::move(renderer), androidMain(nullptr));
    g_host.store(host);
    host->app->applicationDidFinishLaunching();
}

void AndroidHost::drawFrame() {
    stepFrame(nextFrameDelta());
}

float AndroidHost::nextFrameDelta() {
    return static_cast<float>(engine::SceneManager::getInstance().getAnimationInterval());
}

void AndroidHost::backKey() {
    queueBackKey(true);
    queueBackKey(false);
}

void AndroidHost::pause() {
    engine::SceneManager::getInstance().getScheduler()->performFunctionInMainThread(
        [this] { enterBackground(); });
}

void AndroidHost::resume() {
    engine::SceneManager::getInstance().getScheduler()->performFunctionInMainThread(
        [this] { enterForeground(); });
}
