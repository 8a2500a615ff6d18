// The app's first start on Android, driven as the system drives it: the main activity's
// surface is created (the entry, System::init with the AndroidPlatform, the splash), the
// renderer thread draws frames, the start-up worker copies the local bundles out of the
// packaged assets through the asset-manager layer, and the splash hands over to home. Then
// input from the UI thread, and pause/resume.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "Classes/bundles/MediaBundles.h"
#include "Classes/scenes/HomeScene.h"
#include "Classes/system/System.h"
#include "JavaVm.h"
#include "engine/render/Image.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TransitionScene.h"
#include "tests/support/BundleService.h"

namespace {

namespace fs = std::filesystem;
using trel_test::callJava;
using trel_test::takeCalls;

/// The packaged assets as one tree, as an app's package holds them: the assets and the
/// bundles the build packed.
fs::path packagedAssets(const fs::path& dir) {
    const fs::path root = dir / "apk-assets";
    fs::create_directories(root);
    for (const auto& entry : fs::directory_iterator(TREL_SOURCE_DIR "/assets"))
        fs::create_directory_symlink(entry.path(), root / entry.path().filename());
    fs::create_directory_symlink(TREL_BINARY_DIR "/generated-assets/bundles", root / "bundles");
    return root;
}

void renderFrames(int count) {
    jvalue n;
    n.i = count;
    callJava("org/trel/app/TrelActivity", "renderFrames", "(I)V", &n);
}

std::string runningSceneName() {
    engine::Scene* scene = engine::SceneManager::getInstance().getRunningScene();
    if (scene == nullptr || dynamic_cast<engine::TransitionScene*>(scene)) return "";
    return scene->getName();
}

/// Frames until the running scene is `name` with no transition (at most `seconds`).
bool renderUntilScene(const std::string& name, int seconds) {
    for (int i = 0; i < seconds * 60; ++i) {
        if (runningSceneName() == name) return true;
        renderFrames(1);
    }
    return runningSceneName() == name;
}

bool contains(const std::vector<std::u16string>& calls, const std::u16string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

/// The app's directories (packaged assets, writable directory), made once per process, as the
/// app starts once, and removed when the process ends.
class FirstStartOnAndroid : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.empty()); }
    void TearDown() override {
        if (AppBundles::get()) AppBundles::get()->stopWorker();
    }

    struct ProcessDir {
        fs::path path;
        ProcessDir() {
            char pattern[] = "/tmp/trel-android-app-XXXXXX";
            if (mkdtemp(pattern) != nullptr) path = pattern;
        }
        ~ProcessDir() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    };
    static inline const ProcessDir processDir;
    const fs::path& dir = processDir.path;
};

/// The surface is created as the system creates it: the first call starts the app.
void createSurface(const fs::path& assets, const std::string& data) {
    JNIEnv* env = trel_test::mainEnv();
    jvalue args[4];
    args[0].i = 1280;
    args[1].i = 800;
    args[2].l = env->NewStringUTF(assets.c_str());
    args[3].l = env->NewStringUTF(data.c_str());
    callJava("org/trel/app/TrelActivity", "surfaceCreated",
             "(IILjava/lang/String;Ljava/lang/String;)V", args);
    env->DeleteLocalRef(args[2].l);
    env->DeleteLocalRef(args[3].l);
}

/// Waits (real time, at most 60 s) for the start-up worker, stepping no frame.
bool waitForStartUpWorker() {
    MediaBundles& bundles = *AppBundles::get();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!bundles.finishedStart() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return bundles.finishedStart();
}

/// Starts the app on its first start (once per process) and steps frames until home shows.
bool startAndReachHome(const fs::path& dir) {
    if (!System::getInstance()->getPlatform()) {
        const fs::path assets = packagedAssets(dir);
        trel_test::setAssetRoot(assets.string());
        trel_test::setConnected(false);
        createSurface(assets, (dir / "files").string() + "/");
        renderFrames(1);
    }
    return waitForStartUpWorker() && renderUntilScene("HomeScene", 30);
}

/// The centre of the running scene's node `name`, in pixels of the surface (top left origin).
engine::Vec2 pixelOf(const std::string& name) {
    const engine::Scene* scene = engine::SceneManager::getInstance().getRunningScene();
    const engine::Node* node = scene ? scene->findDescendantByName(name) : nullptr;
    if (node == nullptr) return {-1, -1};
    const engine::Size size = node->getContentSize();
    const engine::Vec2 world = node->convertToWorldSpace({size.width / 2, size.height / 2});
    return engine::SceneManager::getInstance().convertWorldToFramePoint(world);
}

TEST_F(FirstStartOnAndroid, ReachesHomeWithTheLocalBundlesReadThroughTheAssetLayer) {
    TREL_REQUIRE_JAVA();
    ASSERT_EQ(System::getInstance()->getPlatform(), nullptr) << "the app started before this test";
    const fs::path assets = packagedAssets(dir);
    const std::string data = (dir / "files").string() + "/";
    trel_test::setAssetRoot(assets.string());
    trel_test::setConnected(false);
    takeCalls();

    createSurface(assets, data);
    ASSERT_EQ(System::getInstance()->getPlatformString(), "Android");
    renderFrames(1);
    EXPECT_EQ(runningSceneName(), "SplashScene");

    // The worker runs in real time beside the frames; the splash leaves once it is done.
    ASSERT_TRUE(waitForStartUpWorker());
    ASSERT_TRUE(renderUntilScene("HomeScene", 30));
    MediaBundles& bundles = *AppBundles::get();

    int local = 0;
    for (const std::string& id : bundles.catalogue().ids()) {
        const BundleInfo& info = bundles.catalogue().at(id);
        if (!info.local) continue;
        ++local;
        EXPECT_TRUE(info.unpacked) << id;
        EXPECT_TRUE(fs::is_directory(trel_test::bundlePaths().bundlePath(id))) << id;
    }
    EXPECT_EQ(local, 6);  // three parks, their pictures, one story and one clip
    EXPECT_EQ(trel_test::bundlePaths().bundlePath("PARK_MUSIC").rfind(data, 0), 0u);

    const std::vector<std::string> threads = trel_test::callThreads();
    const std::vector<std::u16string> calls = takeCalls();
    EXPECT_TRUE(contains(calls, u"Platform.designEvent(ScreenFlow:Splash|0.0)"));
    EXPECT_TRUE(contains(calls, u"Platform.designEvent(ScreenFlow:Home|0.0)"));
    const auto manager = std::find(calls.begin(), calls.end(), u"Platform.getAssetManager()");
    ASSERT_NE(manager, calls.end());
    EXPECT_NE(threads[static_cast<size_t>(manager - calls.begin())], "main");  // the worker's

    // What the child sees, through the platform's screenshot (kept in the build tree to look at).
    renderFrames(6 * 60);
    System::getInstance()->takeScreenshot();
    renderFrames(1);
    const std::string picture = data + "capturaTrel.jpg";
    EXPECT_EQ(takeCalls().back(), u"TrelActivity.saveToGallery(" +
                                      std::u16string(picture.begin(), picture.end()) + u")");
    engine::Image home;
    ASSERT_TRUE(home.initWithImageFile(picture));
    EXPECT_EQ(home.getWidth(), 1280);
    EXPECT_EQ(home.getHeight(), 800);
    std::set<uint32_t> colours;
    for (int y = 0; y < 800; y += 40)
        for (int x = 0; x < 1280; x += 40) {
            const engine::Color4B p = home.getPixel(x, y);
            colours.insert((p.r >> 4) << 8 | (p.g >> 4) << 4 | (p.b >> 4));
        }
    EXPECT_GT(colours.size(), 20u);  // a drawn screen, not a blank one
    EXPECT_TRUE(home.saveToFile(TREL_BINARY_DIR "/tests/android/first-start-home.png"));
}

TEST_F(FirstStartOnAndroid, UiThreadInputAndPauseReachTheApp) {
    TREL_REQUIRE_JAVA();
    ASSERT_TRUE(startAndReachHome(dir));
    renderFrames(6 * 60);  // the logo's fly-in is over
    takeCalls();

    const engine::Vec2 logo = pixelOf("logo");
    callJava("org/trel/app/TrelActivity", "tapOnUiThread", "(FF)V",
             std::array<jvalue, 2>{jvalue{.f = logo.x}, jvalue{.f = logo.y}}.data());
    EXPECT_TRUE(takeCalls().empty());  // queued: delivered by the next frame
    renderFrames(1);
    EXPECT_EQ(takeCalls(),
              std::vector<std::u16string>{u"Platform.trackEvent(UserBehaviour|click|LOGO|0)"});

    auto* home = dynamic_cast<HomeScene*>(
        engine::SceneManager::getInstance().getRunningScene()->getChildren().front());
    ASSERT_NE(home, nullptr);
    callJava("org/trel/app/TrelActivity", "backKeyOnUiThread");
    renderFrames(1);
    EXPECT_TRUE(home->isExitGateOpen());

    auto& manager = engine::SceneManager::getInstance();
    callJava("org/trel/app/TrelActivity", "pauseOnUiThread");
    EXPECT_TRUE(manager.isAnimating());  // takes effect on the renderer's thread
    renderFrames(1);
    EXPECT_FALSE(manager.isAnimating());
    callJava("org/trel/app/TrelActivity", "resumeOnUiThread");
    renderFrames(1);
    EXPECT_TRUE(manager.isAnimating());
}

}  // namespace
