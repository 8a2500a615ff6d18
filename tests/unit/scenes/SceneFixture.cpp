#include "SceneFixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Classes/app/AppContext.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/scenes/Screen.h"
#include "Classes/scenes/SplashScene.h"
#include "Classes/system/System.h"
#include "Classes/ui/UiBuilder.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TransitionScene.h"
#include "tests/support/BundleService.h"

std::unique_ptr<engine::HeadlessHost> SceneFixture::host;

namespace {
/// Ends the headless host, made once per process, while the engine's singletons it uses (the
/// scene manager, the texture cache, the audio engine) are still alive: left to the static
/// teardown, it would be destroyed after them.
class SceneProcessEnd : public ::testing::Environment {
public:
    void TearDown() override { SceneFixture::endProcess(); }
};
// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// environment, so it must not be deleted here.
[[maybe_unused]] const ::testing::Environment* const sceneProcessEnd =
    ::testing::AddGlobalTestEnvironment(new SceneProcessEnd);
}  // namespace

void SceneFixture::endProcess() { host.reset(); }

namespace {
constexpr float FRAME = 1.0f / 60.0f;

/// A directory, made once per process and removed when it ends, holding the packaged
/// commons/config.xml with BundlesSite on port 9 of 127.0.0.1, where no content server listens:
/// the packaged port is one a developer's own server may be using, and a download a test
/// starts must fail at once instead of reaching it.
std::string processConfigRoot() {
    // Built on the first call through the static local below and destroyed at process exit. If
    // mkdtemp fails, dir stays empty, which SetUp reports through its check of the returned path.
    struct Root {
        std::filesystem::path dir;
        Root() {
            // mkdtemp writes the generated name over the X characters, so this has to be a
            // writable array and not a string literal pointer.
            char pattern[] = "/tmp/trel-scenes-config-XXXXXX";
            if (mkdtemp(pattern) == nullptr) return;
            dir = pattern;
            std::string text =
                engine::FileUtils::getInstance().getStringFromFile(TREL_SOURCE_DIR "/assets/commons/config.xml");
            const std::string key = "id=\"BundlesSite\" value=\"";
            const size_t at = text.find(key);
            if (at != std::string::npos) {
                const size_t from = at + key.size();
                // Replaces just the text between the quotes: from points behind the opening quote,
                // and the count runs up to the next one. The rest of the file stays as packaged.
                text.replace(from, text.find('"', from) - from, "http://127.0.0.1:9");
            }
            std::filesystem::create_directories(dir / "commons");
            std::ofstream(dir / "commons/config.xml", std::ios::binary) << text;
        }
        ~Root() {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    };
    static const Root root;
    return root.dir.string();
}
}  // namespace

void SceneFixture::SetUp() {
    char pattern[] = "/tmp/trel-scenes-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    auto& files = engine::FileUtils::getInstance();
    const std::string configRoot = processConfigRoot();
    ASSERT_FALSE(configRoot.empty());
    files.setSearchPaths({configRoot, TREL_SOURCE_DIR "/assets", TREL_BINARY_DIR "/generated-assets"});
    ASSERT_TRUE(files.setWritablePath(dir + "/data"));

    if (!host) {
        host = engine::HeadlessHost::create();
        ASSERT_NE(host, nullptr);
    }
    auto made = std::make_unique<RecordingPlatform>();
    recording = made.get();
    context = std::make_unique<AppContext>(std::move(made));
    virtualAudio = engine::AudioEngine::getInstance().getVirtualBackend();
    ASSERT_NE(virtualAudio, nullptr);
    srand48(7);
}

void SceneFixture::TearDown() {
    // A splash's start-up worker is let go, so that the context's end can join it before the
    // data directory goes.
    if (recording) recording->holdWorker(false);
    context.reset();
    recording = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

AppState& SceneFixture::appState() { return System::getInstance()->appState; }

void SceneFixture::frames(int count) {
    for (int i = 0; i < count; ++i) engine::SceneManager::getInstance().drawFrame(FRAME);
}

engine::Scene* SceneFixture::runningScene() {
    return engine::SceneManager::getInstance().getRunningScene();
}

// Steps a frame before the first check, so a scene change that was just requested can begin. It
// gives up silently after 600 frames.
void SceneFixture::settle() {
    for (int i = 0; i < 600; ++i) {
        frames(1);
        if (!dynamic_cast<engine::TransitionScene*>(runningScene())) return;
    }
}

std::string SceneFixture::settledSceneName() {
    settle();
    engine::Scene* scene = runningScene();
    return scene ? scene->getName() : std::string();
}

void SceneFixture::show(engine::Scene* scene) {
    engine::SceneManager::getInstance().runWithScene(scene);
    frames(1);
}

void SceneFixture::showSplash() {
    show(screen::makeScene<SplashScene>());
}

bool SceneFixture::waitForStartUpWorker() {
    recording->holdWorker(false);
    MediaBundles& bundles = *AppBundles::get();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!bundles.finishedStart()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Looks at direct children only and returns null when none is a builder.
UiBuilder* SceneFixture::builderOf(engine::Node* layer) {
    for (engine::Node* child : layer->getChildren())
        if (auto* builder = dynamic_cast<UiBuilder*>(child)) return builder;
    return nullptr;
}

// Calls the builder's callback directly with a null sender, so no touch position or button
// visibility is involved.
void SceneFixture::press(engine::Node* layer, const std::string& name, const std::string& id) {
    UiBuilder* builder = builderOf(layer);
    ASSERT_NE(builder, nullptr);
    builder->processCallback(nullptr, name, id);
}

void SceneFixture::backKey() {
    auto& manager = engine::SceneManager::getInstance();
    // Press and release are both queued before the single frame is stepped.
    manager.queueKey(engine::KeyCode::Back, true);
    manager.queueKey(engine::KeyCode::Back, false);
    frames(1);
}

void SceneFixture::addBundle(const std::string& id, const std::string& type,
                             const std::string& title, bool unpacked) {
    BundleInfo info;
    info.id = id;
    info.file = id + ".zip";
    info.type = type;
    info.unpacked = unpacked;
    info.attributes["title"] = title;
    AppBundles::get()->catalogue().record(id) = info;
}
