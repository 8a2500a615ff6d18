/*
 * Gives each test a new app context on top of a headless engine that outlives it. SetUp points
 * file access at a fresh temporary directory before building the context; TearDown stops the
 * bundle worker, drops the context and only then deletes the directory. The scene helpers share
 * the one SceneManager, which SetUp resets so no scene carries over between tests.
 */
#include "EngineOnJvm.h"

#include <filesystem>
#include <memory>

#include "Classes/app/AppContext.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/platform/android/AndroidPlatform.h"
#include "Classes/platform/android/WebDelegate.h"
#include "Classes/system/System.h"
#include "engine/audio/AudioEngine.h"
#include "engine/host/HeadlessHost.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "tests/support/BundleService.h"

namespace {
constexpr float kFrame = 1.0f / 60.0f;
}  // namespace

// The header only forward-declares AppContext, so both are defined here, where unique_ptr can see
// the complete type it may have to delete.
EngineOnJvm::EngineOnJvm() = default;
EngineOnJvm::~EngineOnJvm() = default;

void EngineOnJvm::SetUp() {
    static std::unique_ptr<engine::HeadlessHost> host;
    static WebDelegate delegate;
    // mkdtemp replaces the X characters in place, so this must be a writable array, not a pointer
    // to a literal.
    char pattern[] = "/tmp/trel-android-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    data = dir + "/data/";
    auto& files = engine::FileUtils::getInstance();
    files.setSearchPaths({TREL_SOURCE_DIR "/assets", TREL_BINARY_DIR "/generated-assets"});
    ASSERT_TRUE(files.setWritablePath(data));
    if (trel_test::javaAvailable()) {
        trel_test::setAssetRoot(TREL_BINARY_DIR "/generated-assets");
        trel_test::setConnected(false);
    }
    if (!host) {
        host = engine::HeadlessHost::create({1280, 800});
        ASSERT_NE(host, nullptr);
    }
    engine::SceneManager::getInstance().reset();
    engine::AudioEngine::getInstance().useVirtualBackend();
    context = std::make_unique<AppContext>(std::make_unique<AndroidPlatform>());
    context->system().webDelegate = &delegate;
    // Discards calls recorded during set-up, so a test's first takeCalls returns only what came
    // after.
    if (trel_test::javaAvailable()) trel_test::takeCalls();
}

void EngineOnJvm::TearDown() {
    AppBundles::get()->stopWorker();
    context.reset();
    // With an error code, remove_all does not throw when a file cannot be deleted.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void EngineOnJvm::frames(int count) {
    for (int i = 0; i < count; ++i) engine::SceneManager::getInstance().drawFrame(kFrame);
}

engine::Scene* EngineOnJvm::runningScene() {
    return engine::SceneManager::getInstance().getRunningScene();
}

std::string EngineOnJvm::runningSceneName() {
    engine::Scene* scene = runningScene();
    return scene ? scene->getName() : std::string();
}

engine::Scene* EngineOnJvm::showPlainScene(const std::string& name) {
    auto& manager = engine::SceneManager::getInstance();
    if (manager.getRunningScene()) manager.reset();  // drains the pool: before the new scene
    engine::Scene* scene = engine::Scene::create();
    scene->setName(name);
    manager.runWithScene(scene);
    frames(1);
    return scene;
}
